/*
 * Runs the one engine of the process, which owns the objects and drives them through the steps of
 * each frame. runFrame settles the frame time and then takes the steps in enum order, each with
 * its hooks around the built-in work. Components are created by startObjects, get their first
 * frame from a queue, and after that are called from step lists sorted by creation order.
 * Destroying only marks things dead; collectGarbage frees them later, so pointers stay usable
 * until then. A scene request is likewise stored and carried out in its own step.
 */
#include "eng/core/Engine.h"

#include "eng/core/Content.h"
#include "eng/core/Event.h"
#include "eng/core/Log.h"
#include "eng/core/Random.h"
#include "eng/core/SceneLoader.h"
#include "eng/core/Time.h"
#include "eng/core/Tween.h"

#include <algorithm>
#include <cassert>
#include <chrono>

namespace eng {

static Engine* g_engine = nullptr;

namespace detail {
uint64_t currentFrameForWaits() { return g_engine ? g_engine->frameCount() : 0; }

namespace {
// Frames in classes of 64 bytes up to 4 KiB; a freed frame holds the link to the next free one.
constexpr std::size_t kFrameGrain = 64;
constexpr std::size_t kFrameClasses = 64;
// One list per size class, shared by the process and without a lock, so routines have to be
// created and freed on one thread.
void* g_freeFrames[kFrameClasses] = {};
// Rounds up: 100 bytes gives (100 + 63) / 64 = class 2.
std::size_t frameClass(std::size_t size) { return (size + kFrameGrain - 1) / kFrameGrain; }
} // namespace

void* allocateRoutineFrame(std::size_t size) {
    const std::size_t c = frameClass(size);
    if (c >= kFrameClasses) return ::operator new(size);
    if (void* f = g_freeFrames[c]) {
        g_freeFrames[c] = *static_cast<void**>(f);
        return f;
    }
    // The whole class size is allocated, not just the request, so that any later frame of the
    // class fits: a 100-byte frame gets 128 bytes.
    return ::operator new(c* kFrameGrain);
}

// The size must be the one given at allocation, since it alone tells a pooled block from a heap
// block and picks the list.
void freeRoutineFrame(void* frame, std::size_t size) noexcept {
    const std::size_t c = frameClass(size);
    if (c >= kFrameClasses) {
        ::operator delete(frame);
        return;
    }
    *static_cast<void**>(frame) = g_freeFrames[c];
    g_freeFrames[c] = frame;
}
} // namespace detail

Engine::Engine(EngineOptions options) : options_(std::move(options)) {
    assert(!g_engine && "only one engine at a time");
    g_engine = this;
    Random::seed(options_.seed);
    // Without a root in the options, one set earlier or found by the search stays in force.
    if (!options_.contentRoot.empty()) Content::setRoot(options_.contentRoot);
    // Tweens and scene channels live outside the engine, so leftovers of a previous one are
    // dropped.
    Tweens::clearAll();
    SceneChannels::clear();
}

Engine::~Engine() {
    // Components die first (they may still talk to services), then services, newest first.
    for (auto& o : objects_)
        if (o->alive())
            for (auto& c : o->components_)
                if (c->alive() && c->created_) c->onDestroy();
    // Destroying a suspended routine runs the destructors of its locals, so it happens while the
    // objects they may refer to still exist.
    for (auto& r : routines_)
        if (r.handle) r.handle.destroy();
    routines_.clear();
    delayed_.clear();
    Tweens::clearAll();
    notifyScene(SceneEvent::BeforeUnload);
    // The lists of plain pointers are emptied before the objects that own the targets are freed.
    roots_.clear();
    components_.clear();
    frameSteps_.items.clear();
    lateSteps_.items.clear();
    // Children before parents so no transform points at a freed parent while it is torn down.
    std::vector<std::unique_ptr<GameObject>> objs = std::move(objects_);
    for (auto& o : objs) o->transform_.parent_ = nullptr, o->transform_.children_.clear();
    objs.clear();
    for (auto it = serviceOrder_.rbegin(); it != serviceOrder_.rend(); ++it) {
        serviceEpoch_ = nextServiceEpoch(); // a service asked for while it goes reads as absent
        services_.erase(*it);
        serviceEpoch_ = nextServiceEpoch();
    }
    services_.clear();
    serviceEpoch_ = nextServiceEpoch();
    SceneChannels::clear();
    // Cleared last, so code run by the teardown above can still reach the engine.
    g_engine = nullptr;
}

// The counter belongs to the process and not to one engine, so an epoch noted under an earlier
// engine never matches a later one.
uint64_t Engine::nextServiceEpoch() {
    static uint64_t epoch = 0;
    return ++epoch;
}

Engine& Engine::get() {
    assert(g_engine && "no engine is running");
    return *g_engine;
}

Engine* Engine::tryGet() { return g_engine; }

// --- objects -------------------------------------------------------------------------------

GameObject* Engine::createObject(const std::string& name, GameObject* parent) {
    auto o = std::unique_ptr<GameObject>(new GameObject(name, nextCreationIndex_++));
    GameObject* raw = o.get();
    // objects_ owns the object; the pointer returned is valid until the object is destroyed and
    // collected.
    objects_.push_back(std::move(o));
    roots_.push_back(raw);
    if (parent) raw->transform().setParent(&parent->transform(), false);
    return raw;
}

void Engine::registerComponent(Component* c) {
    // The number decides the component's place in the step lists and must not change while it is
    // listed there.
    c->order_ = nextComponentOrder_++;
    ++componentGeneration_;
    components_.push_back(c);
}

// Returns the first numbers of the range. With counters at 10 and 40, reserving 3 objects and 5
// components returns {10, 40} and moves the counters to 13 and 45.
Engine::CreationNumbers Engine::reserveCreationNumbers(uint64_t objects, uint64_t components) {
    CreationNumbers first{nextCreationIndex_, nextComponentOrder_};
    nextCreationIndex_ += objects;
    nextComponentOrder_ += components;
    return first;
}

// Winds the counters back into a reserved range, so that what is built next gets those numbers.
// The counters and list sizes of this moment are kept for endReservedBuild, which must follow.
Engine::ReservedBuild Engine::beginReservedBuild(CreationNumbers from) {
    ReservedBuild b{{nextCreationIndex_, nextComponentOrder_}, objects_.size(), components_.size()};
    nextCreationIndex_ = from.object;
    nextComponentOrder_ = from.component;
    return b;
}

Engine::CreationNumbers Engine::endReservedBuild(const ReservedBuild& b) {
    CreationNumbers reached{nextCreationIndex_, nextComponentOrder_};
    // The larger value wins, so no number is handed out twice: with 50 saved and 13 reached, the
    // counter goes back to 50.
    nextCreationIndex_ = std::max(b.saved.object, reached.object);
    nextComponentOrder_ = std::max(b.saved.component, reached.component);
    // The new ones were appended; both lists are kept in creation order.
    if (b.objectsBefore < objects_.size() && b.objectsBefore > 0) {
        const auto first = objects_.begin() + static_cast<std::ptrdiff_t>(b.objectsBefore);
        const uint64_t index = (*first)->creationIndex();
        auto at =
            std::upper_bound(objects_.begin(), first, index,
                             [](uint64_t i, const std::unique_ptr<GameObject>& o) { return i < o->creationIndex(); });
        // Moves the new block as a whole to the place of its first index: 0 1 2 20 21 | 3 4
        // becomes 0 1 2 3 4 20 21. This holds only if no older object has a number inside the
        // block's range.
        std::rotate(at, first, objects_.end());
    }
    if (b.componentsBefore < components_.size() && b.componentsBefore > 0) {
        const auto first = components_.begin() + static_cast<std::ptrdiff_t>(b.componentsBefore);
        const uint64_t order = (*first)->order_;
        auto at = std::upper_bound(components_.begin(), first, order,
                                   [](uint64_t o, const Component* c) { return o < c->order_; });
        std::rotate(at, first, components_.end());
    }
    return reached;
}

// Keeps the list sorted by order_, also while walkSteps is going through it.
void Engine::insertStep(StepList& list, Component* c) {
    auto it = std::upper_bound(list.items.begin(), list.items.end(), c,
                               [](const Component* a, const Component* b) { return a->order_ < b->order_; });
    const auto at = static_cast<size_t>(it - list.items.begin());
    list.items.insert(it, c);
    if (!list.walking) return;
    // An earlier component (already passed, or the one running) moves the walk along; a later
    // one still runs in this walk; one made during the walk waits for the next frame.
    if (at <= list.walk) {
        // With walk 2 and end 5, an insert at 1 pushes the running component to 3, so both move up
        // by one and it isn't called twice. An insert at 4 only raises end to 6; one at 5 leaves
        // end alone.
        ++list.walk;
        ++list.end;
    } else if (at < list.end) {
        ++list.end;
    }
}

// The flags mark membership. A component switched off and on again before the next prune is still
// listed and must not be added twice.
void Engine::enlist(Component* c) {
    if ((c->handlers_ & Component::FrameHandler) && !c->inFrameSteps_) {
        c->inFrameSteps_ = true;
        insertStep(frameSteps_, c);
    }
    if ((c->handlers_ & Component::LateFrameHandler) && !c->inLateSteps_) {
        c->inLateSteps_ = true;
        insertStep(lateSteps_, c);
    }
}

// Goes by index, since a step may enable components and make the list grow or move. Nothing may
// prune the list during the walk, as that would shift the items under the index.
void Engine::walkSteps(StepList& l, void (Component::*step)()) {
    l.walking = true;
    l.end = l.items.size();
    for (l.walk = 0; l.walk < l.end; ++l.walk) {
        Component* c = l.items[l.walk];
        // Checked at the moment of the call: an earlier step may have disabled or destroyed this
        // one, and a component without its first frame isn't called yet.
        if (c->live_ && c->started_ && c->alive()) (c->*step)();
    }
    l.walking = false;
}

void Engine::pruneSteps() {
    auto prune = [](StepList& l, bool Component::*flag) {
        size_t w = 0;
        for (Component* c : l.items) {
            // Survivors slide forward in order, so the list stays sorted for insertStep. Clearing
            // the flag of a dropped one lets enlist take it in again.
            if (c->alive() && c->live_) l.items[w++] = c;
            else c->*flag = false;
        }
        l.items.resize(w);
    };
    prune(frameSteps_, &Component::inFrameSteps_);
    prune(lateSteps_, &Component::inLateSteps_);
}

void Engine::registerObject(std::unique_ptr<GameObject> o) { objects_.push_back(std::move(o)); }

void Engine::addRoot(GameObject* o) {
    if (std::find(roots_.begin(), roots_.end(), o) == roots_.end()) roots_.push_back(o);
}

void Engine::removeRoot(GameObject* o) {
    auto it = std::find(roots_.begin(), roots_.end(), o);
    if (it != roots_.end()) roots_.erase(it);
}

int Engine::rootIndexOf(const GameObject* o) const {
    auto it = std::find(roots_.begin(), roots_.end(), o);
    return it == roots_.end() ? -1 : static_cast<int>(it - roots_.begin());
}

void Engine::setRootIndex(GameObject* o, int index) {
    // Taken out first, so the index counts the other roots: moving A to 2 in A B C gives B C A,
    // and an index of 9 is clamped to the same place.
    removeRoot(o);
    index = std::clamp(index, 0, static_cast<int>(roots_.size()));
    roots_.insert(roots_.begin() + index, o);
}

// Gives a list with parents before children, taken before any callback can change the hierarchy.
static void collectSubtree(GameObject* o, std::vector<GameObject*>& out) {
    out.push_back(o);
    for (Transform* c : o->transform().children()) collectSubtree(&c->gameObject(), out);
}

void Engine::destroy(GameObject* object) {
    if (!object || !object->alive()) return;
    std::vector<GameObject*> all;
    collectSubtree(object, all);
    // Disabling, then destruction moments, children last; then everything is dead at once.
    for (GameObject* o : all)
        for (auto& c : o->components_)
            if (c->live_ && c->alive()) {
                // Cleared before the call, so a nested destroy from onDisable doesn't disable it
                // again.
                c->live_ = false;
                c->onDisable();
            }
    for (GameObject* o : all)
        for (auto& c : o->components_)
            if (c->alive()) {
                // A component that never had onCreate gets no onDestroy either.
                if (c->created_) c->onDestroy();
                c->markDead();
            }
    for (GameObject* o : all) {
        o->activeInHierarchy_ = false;
        o->markDead();
    }
    // Nothing is freed here, because the caller may be a method of the very object being
    // destroyed.
    garbage_ = true;
}

void Engine::destroy(Component* component) {
    if (!component || !component->alive()) return;
    if (component->live_) {
        component->live_ = false;
        component->onDisable();
    }
    if (component->created_) component->onDestroy();
    component->markDead();
    garbage_ = true;
}

// The first match in creation order wins. Inactive objects aren't found, and the search goes
// through the whole list.
GameObject* Engine::find(const std::string& name) const {
    for (auto& o : objects_)
        if (o->alive() && o->activeInHierarchy() && o->name == name) return o.get();
    return nullptr;
}

size_t Engine::objectCount() const {
    size_t n = 0;
    // Dead objects that still wait for collection don't count.
    for (auto& o : objects_) n += o->alive();
    return n;
}

// --- moments -------------------------------------------------------------------------------

void Engine::queueFirstFrame(Component* c) {
    // Called whenever a component becomes live: it joins the per-frame walks.
    enlist(c);
    // The first frame comes once in a lifetime, and the second flag prevents double entries when a
    // component is toggled before the queue runs.
    if (c->started_ || c->firstQueued_) return;
    c->firstQueued_ = true;
    firstFrameQueue_.push_back(Ref<Component>(c));
}

// An inactive object hides its whole subtree.
static void collectActive(GameObject* o, std::vector<GameObject*>& out) {
    if (!o->alive() || !o->activeInHierarchy()) return;
    out.push_back(o);
    for (Transform* c : o->transform().children()) collectActive(&c->gameObject(), out);
}

void Engine::startObjects(const std::vector<GameObject*>& roots) {
    // Scene order, depth-first; components with a lower priority first, stable otherwise.
    std::vector<GameObject*> objs;
    for (GameObject* r : roots) collectActive(r, objs);
    std::vector<Ref<Component>> order;
    for (GameObject* o : objs)
        for (auto& c : o->components_)
            if (!c->created_) order.push_back(Ref<Component>(c.get()));
    // Priorities 0, -5, 0 for A, B, C give B, A, C. All references are alive here, as no callback
    // has run since they were collected.
    std::stable_sort(order.begin(), order.end(), [](const Ref<Component>& a, const Ref<Component>& b) {
        return a->executionPriority() < b->executionPriority();
    });
    for (auto& r : order) {
        Component* c = r.get();
        if (!c || c->created_) continue; // dead, or started by an activation meanwhile
        GameObject& o = c->gameObject();
        // An earlier onCreate may have switched the object off; its components then stay
        // uncreated.
        if (!o.activeInHierarchy()) continue;
        // Set before the call, so an activation made inside onCreate doesn't create it a second
        // time.
        c->created_ = true;
        c->onCreate();
        // onCreate may have destroyed, disabled or already enabled the component, so everything is
        // tested again.
        if (c->alive() && c->enabled_ && o.activeInHierarchy() && !c->live_) {
            c->live_ = true;
            queueFirstFrame(c);
            c->onEnable();
        }
    }
}

void Engine::runFirstFrames() {
    // Components that become active during this pass get their first frame in it too.
    for (int guard = 0; guard < 64 && !firstFrameQueue_.empty(); ++guard) {
        firstFrameScratch_.clear();
        // The swap lets onFirstFrame queue more components without disturbing this loop. They are
        // handled in the next round, and after 64 rounds the rest wait for the next call.
        std::swap(firstFrameScratch_, firstFrameQueue_);
        bool ranAny = false;
        for (auto& r : firstFrameScratch_) {
            Component* c = r.get();
            if (!c) continue;
            if (c->started_) {
                c->firstQueued_ = false;
                continue;
            }
            if (!c->live_) {
                c->firstQueued_ = false; // queued again when it is next enabled
                continue;
            }
            // Set before the call, so the component isn't queued again if it is toggled inside its
            // own first frame.
            c->started_ = true;
            c->firstQueued_ = false;
            ranAny = true;
            c->onFirstFrame();
        }
        if (!ranAny) break;
    }
}

// --- hooks ---------------------------------------------------------------------------------

Connection Engine::addHook(FrameStep step, Hook hook, HookPlace place) {
    // The hooks lie in one flat array, kPlaces slots for each step; runStep relies on the same
    // layout.
    return hooks_[static_cast<int>(step) * kPlaces + static_cast<int>(place)].connect(std::move(hook));
}

Connection Engine::addSceneListener(SceneListener fn) { return sceneListeners_.connect(std::move(fn)); }

Connection Engine::addSceneListener(Component* owner, SceneListener fn) {
    return sceneListeners_.connect(owner, std::move(fn));
}

void Engine::notifyScene(SceneEvent e) { sceneListeners_.raise(e); }

// --- frame ---------------------------------------------------------------------------------

void Engine::setPaused(PauseReason reason, bool on) {
    const uint32_t bit = static_cast<uint32_t>(reason);
    const uint32_t before = pauseReasons_;
    // Each reason is a bit of its own, so the pauses overlap: with bits 1 and 2 set, lifting 1
    // leaves 2 and the game stays paused.
    pauseReasons_ = on ? (before | bit) : (before & ~bit);
    if (pauseReasons_ == before) return;
    if (reason != PauseReason::Application) return;
    // The application's own notice, for the application reason only.
    const bool paused = on;
    // Goes by index, since a callback may add components and move the list.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i];
        if (c && c->alive() && c->created_ && c->gameObject().activeInHierarchy()) c->onApplicationPause(paused);
    }
}

void Engine::runFrame() {
    inFrame_ = true;
    // Time.
    float frameTime;
    // A time set for one frame only goes first, then the fixed one, then the clock. Zero is a
    // valid set time, and -1 means none.
    if (nextFrameTime_ >= 0) {
        frameTime = nextFrameTime_;
        nextFrameTime_ = -1;
    } else if (options_.fixedFrameTime > 0) {
        frameTime = options_.fixedFrameTime;
    } else {
        int64_t now =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        // The first measured frame has nothing to compare with and takes 1/60. Later 20000
        // microseconds become 0.02 seconds.
        frameTime = lastTicks_ < 0 ? 1.0f / 60.0f : static_cast<float>(now - lastTicks_) * 1e-6f;
        lastTicks_ = now;
    }
    // After a long stall the game goes on with a limited step and not one huge jump.
    if (frameTime > options_.maxFrameTime) frameTime = options_.maxFrameTime;
    if (frameTime < 0) frameTime = 0;
    // Raised before any step runs, so waits and delayed calls noted in the last frame count as
    // older.
    ++frame_;
    // The frame's events first (a recorder there notes the measured frame time): a pause or a
    // resume they bring counts from this frame on.
    unscaledDt_ = frameTime;
    static_assert(static_cast<int>(FrameStep::WindowPump) == 0 && static_cast<int>(FrameStep::Input) == 1,
                  "the window and the input come first in the frame");
    runStep(FrameStep::WindowPump);
    runStep(FrameStep::Input);
    // Stopped game time: a paused application stops every clock, a paused game the scaled one.
    if (paused(PauseReason::Application)) frameTime = 0;
    unscaledDt_ = frameTime;
    // With 0.02 seconds and a scale of 0.5, dt_ is 0.01 and unscaledDt_ 0.02. A game pause makes
    // only dt_ zero; an application pause makes both zero.
    dt_ = paused() ? 0.0f : frameTime * timeScale_;
    unscaledTime_ += unscaledDt_;
    time_ += dt_;

    for (int step = static_cast<int>(FrameStep::Input) + 1; step < static_cast<int>(FrameStep::Count); ++step)
        runStep(static_cast<FrameStep>(step));
}

void Engine::runStep(FrameStep step) {
    // Headless runs skip these steps together with their hooks.
    if (options_.headless && (step == FrameStep::Render || step == FrameStep::Overlay)) return;
    CallbackList<void()>* hooks = &hooks_[static_cast<int>(step) * kPlaces];
    hooks[static_cast<int>(HookPlace::Before)].raise();
    runStepWork(step);
    hooks[static_cast<int>(HookPlace::At)].raise();
    hooks[static_cast<int>(HookPlace::After)].raise();
}

void Engine::runStepWork(FrameStep step) {
    switch (step) {
    case FrameStep::FirstFrames: runFirstFrames(); break;
    case FrameStep::FrameSteps:
        // Catches components enabled since the FirstFrames step, which the walk would otherwise
        // skip as not started.
        runFirstFrames();
        walkSteps(frameSteps_, &Component::onFrame);
        break;
    case FrameStep::Routines: resumeRoutines(false); break;
    case FrameStep::DelayedCalls: runDelayedCalls(); break;
    case FrameStep::Tweens: Tweens::update(dt_, unscaledDt_, frame_); break;
    case FrameStep::LateSteps: walkSteps(lateSteps_, &Component::onLateFrame); break;
    case FrameStep::EndOfFrameWaits: resumeRoutines(true); break;
    case FrameStep::Destroy:
        collectGarbage();
        inFrame_ = false;
        break;
    case FrameStep::SceneLoad:
        if (pendingScene_ >= 0) {
            int index = pendingScene_;
            // Cleared before the load, so a scene requested while the new one starts is kept for a
            // later frame.
            pendingScene_ = -1;
            try {
                loadSceneNow(index);
            } catch (const std::exception& e) {
                // The old scene may already be gone when the load throws, so the run ends and
                // doesn't go on half built.
                failRun(std::string("scene load failed: ") + e.what());
            }
        }
        break;
    default: break; // the step's work is its hooks
    }
}

void Engine::collectGarbage() {
    // The step lists drop what stopped being live (and what died, before it is freed below).
    pruneSteps();
    // Disabled components leave the step lists even in a frame without garbage, which is why the
    // pruning comes before this test.
    if (!garbage_) return;
    garbage_ = false;
    // Drop dead components from their objects and from the frame list.
    components_.erase(std::remove_if(components_.begin(), components_.end(), [](Component* c) { return !c->alive(); }),
                      components_.end());
    // These erases free components, so the plain pointers in components_ had to go first.
    // Components of dead objects are freed along with them.
    for (auto& o : objects_) {
        if (!o->alive()) continue;
        auto& cs = o->components_;
        cs.erase(std::remove_if(cs.begin(), cs.end(), [](const std::unique_ptr<Component>& c) { return !c->alive(); }),
                 cs.end());
    }
    // Unlink dead objects from the hierarchy, then free them.
    for (auto& o : objects_) {
        if (o->alive()) continue;
        Transform& t = o->transform_;
        // A dead parent needs no detaching, since its own child list is cleared in this loop.
        if (t.parent_ && t.parent_->owner_.alive()) t.parent_->detachChild(&t);
        if (!t.parent_) removeRoot(o.get());
        t.parent_ = nullptr;
        for (Transform* c : t.children_) c->parent_ = nullptr;
        t.children_.clear();
    }
    // Freed only after the loop has cut all links, because dead objects may still be linked to
    // each other.
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                  [](const std::unique_ptr<GameObject>& o) { return !o->alive(); }),
                   objects_.end());
}

// --- scenes --------------------------------------------------------------------------------

void Engine::setBuildList(std::vector<std::string> scenePaths) { buildList_ = std::move(scenePaths); }

void Engine::failRun(const std::string& why) {
    Log::error(why);
    // The first failure is kept as the reason; later ones are only logged.
    if (failure_.empty()) failure_ = why;
    quit_ = true;
}

void Engine::requestLoadScene(int index) {
    if (index < 0 || index >= sceneCount()) {
        // Nothing would ever load: the run would wait for ever on the scene it is in.
        failRun("scene index " + std::to_string(index) + " is not in the build list (" + std::to_string(sceneCount()) +
                " scenes)");
        return;
    }
    // Only noted here, so the caller finishes in its own scene. A second request before the load
    // replaces the first.
    pendingScene_ = index;
}

void Engine::unloadScene() {
    notifyScene(SceneEvent::BeforeUnload);
    // Objects of the old scene get their destruction moment but no disabling moment.
    std::vector<GameObject*> doomed;
    // Collected first, since onDestroy may create objects and make objects_ grow.
    for (auto& o : objects_)
        if (o->alive() && !o->keptAcrossLoads()) doomed.push_back(o.get());
    tearingDown_ = true;
    for (GameObject* o : doomed)
        for (auto& c : o->components_)
            if (c->alive()) {
                c->live_ = false;
                if (c->created_) c->onDestroy();
            }
    tearingDown_ = false;
    // Marked dead in a second pass, so during every onDestroy the other objects of the scene still
    // read as alive.
    for (GameObject* o : doomed) {
        for (auto& c : o->components_) c->markDead();
        o->activeInHierarchy_ = false;
        o->markDead();
    }
    garbage_ = true;
    // Collected at once and not in the Destroy step, so the old scene is freed before the new one
    // is built. This must not happen inside a step walk.
    collectGarbage();
    SceneChannels::clear();
    notifyScene(SceneEvent::AfterUnload);
}

void Engine::loadSceneNow(int index) {
    // Tested before the unload, so a bad index leaves the current scene in place.
    if (index < 0 || index >= sceneCount())
        throw LoadError("scene index " + std::to_string(index) + " is not in the build list");
    unloadScene();
    activeScene_ = index;
    ++loadCount_;
    std::vector<GameObject*> built;
    beginBuild();
    try {
        built = SceneLoader::buildScene(Content::path(buildList_[index]));
    } catch (...) {
        // endBuild has to match beginBuild on this path too, before the error goes on to the
        // caller.
        endBuild();
        throw;
    }
    endBuild();
    notifyScene(SceneEvent::AfterBuild);
    // AfterBuild listeners see the objects before this starts them, and AfterLoad follows their
    // onCreate and onEnable. First frames come later, from the queue.
    startObjects(built);
    notifyScene(SceneEvent::AfterLoad);
}

// --- Time ----------------------------------------------------------------------------------

float Time::delta() { return g_engine ? g_engine->deltaTime() : 0.0f; }
float Time::unscaledDelta() { return g_engine ? g_engine->unscaledDeltaTime() : 0.0f; }
// Without an engine the scale reads as 1 and the clocks as 0, and setting the scale does nothing.
float Time::scale() { return g_engine ? g_engine->timeScale() : 1.0f; }
void Time::setScale(float s) {
    if (g_engine) g_engine->setTimeScale(s);
}
double Time::now() { return g_engine ? g_engine->time() : 0.0; }
double Time::unscaledNow() { return g_engine ? g_engine->unscaledTime() : 0.0; }
uint64_t Time::frameCount() { return g_engine ? g_engine->frameCount() : 0; }
float Time::fixedDelta() { return g_engine ? g_engine->fixedDeltaTime() : 1.0f / 60.0f; }

} // namespace eng
