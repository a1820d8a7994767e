#pragma once
// The engine: owns every scene object, runs the frame and keeps the services.
// A frame runs the steps of FrameStep in order (see there).
#include "eng/core/CallbackList.h"
#include "eng/core/Component.h"
#include "eng/core/GameObject.h"
#include "eng/core/Routine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace eng {

namespace detail {
// The concrete classes met so far that are not a T, for the scene scans (findFirst, findAll):
// a scan casts every component of the scene, thousands, and a failed cast walks the class's
// bases each time; a class known not to be a T is passed over after one look-up here. The
// answer for a class never changes, so the scan finds exactly what the casts alone would.
template <class T>
class NotA {
public:
    static bool known(const std::type_info* type) {
        const Table& t = table();
        for (size_t i = slotOf(type);; i = (i + 1) & (kSlots - 1)) {
            if (t.slots[i] == type) return true;
            if (!t.slots[i]) return false;
        }
    }
    static void add(const std::type_info* type) {
        Table& t = table();
        if (t.used >= kSlots / 2) return; // that many classes: the rest are cast every time
        size_t i = slotOf(type);
        while (t.slots[i] && t.slots[i] != type) i = (i + 1) & (kSlots - 1);
        if (!t.slots[i]) ++t.used;
        t.slots[i] = type;
    }

private:
    static constexpr size_t kSlots = 256;
    struct Table {
        const std::type_info* slots[kSlots] = {};
        size_t used = 0;
    };
    static Table& table() {
        thread_local Table t;
        return t;
    }
    static size_t slotOf(const std::type_info* type) {
        return (reinterpret_cast<uintptr_t>(type) >> 4) * 0x9E3779B97F4A7C15ull >> 56;
    }
};

// `c` as a T, or null; a class once found not to be a T is not cast again.
template <class T>
T* componentAs(Component* c) {
    const std::type_info* type = &typeid(*c);
    if (NotA<T>::known(type)) return nullptr;
    T* t = dynamic_cast<T*>(c);
    if (!t) NotA<T>::add(type);
    return t;
}
} // namespace detail

// One frame, in this order. At each step the engine does its own work of the step (if any), then
// calls the hooks added at it; Render and Overlay are skipped by a headless engine.
enum class FrameStep {
    WindowPump, // the window's events are read and handed to the input service
    Input, // queued events become this frame's input (keys, fingers, pause, quit)
    AsyncLoads, // template copies asked for a few frames ahead are built when due
    FirstFrames, // engine: first frames of components that have not had theirs
    Physics, // fixed steps; contacts delivered after each
    Gestures, // finger reports to the touch-gesture handlers
    UiPointer, // pointer events to the UI
    WorldPointer, // pointer events to colliders
    FrameSteps, // engine: first frames again, then every component's per-frame step
    Routines, // engine: routines resume (seconds, unscaled seconds, next frame, condition)
    DelayedCalls, // engine: delayed calls fire
    Navigation, // agents move
    Tweens, // engine: tweens advance
    LateSteps, // engine: every component's late step
    Camera, // the camera brain follows its virtual cameras
    UiLayout, // the UI lays out and builds its draw lists
    Render, // the scene, particles and the UI are drawn
    Overlay, // the developer overlay
    EndOfFrameWaits, // engine: routines waiting for the end of the frame resume
    Vibration, // vibration patterns advance
    EndOfFrame, // end-of-frame hooks of tools and tests
    Audio, // voices advance; sounds are mixed
    Present, // requested screenshots are written, then the frame is shown
    Replay, // a replayed recording sets the next frame's time
    Destroy, // engine: destroyed objects and components are freed
    SceneLoad, // engine: a requested scene load (the last request of the frame wins)
    Count
};

// Where a hook runs within its step: Before runs ahead of the step's work and its other hooks,
// After behind them (timers and counters around a step). Within a place, hooks run in the order
// they were added.
enum class HookPlace { Before, At, After };

// Called around scene loads (services drop per-scene state, game code clears its channels).
// DeferredBuild: objects held back at the load were built (a lazy object switched on).
enum class SceneEvent { BeforeUnload, AfterUnload, AfterBuild, AfterLoad, DeferredBuild };

// Why game time is stopped. Any reason stops it; it runs again when the last one is lifted.
//   Application  the window is minimised, hidden or has lost the focus: nothing moves, not even
//                unscaled time, and the application hears onApplicationPause.
//   Game         the game asked (a pause menu): scaled time stops, unscaled time (the menu's own
//                animations) goes on.
// While stopped, every frame still pumps events, lays out and draws the interface and answers its
// buttons, but the frame time is 0: physics takes no step, waits and tweens on scaled time do not
// advance, navigation stands, per-frame steps see a zero delta, the touch-gesture handlers and
// collider pointer events get nothing, and the sounds that were playing hold where they are.
enum class PauseReason : uint32_t { Application = 1u << 0, Game = 1u << 1 };

struct EngineOptions {
    bool headless = true;
    // Fixed frame time in seconds; 0 measures real time.
    float fixedFrameTime = 1.0f / 60.0f;
    float maxFrameTime = 0.1f;
    uint64_t seed = 1;
    // Content folder; empty finds it (see Content.h).
    std::string contentRoot;
};

class Engine {
public:
    explicit Engine(EngineOptions options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& get();
    static Engine* tryGet();

    const EngineOptions& options() const { return options_; }
    bool headless() const { return options_.headless; }

    // --- objects -------------------------------------------------------------------------
    GameObject* createObject(const std::string& name = "Object", GameObject* parent = nullptr);
    // Dead at once (references read empty), freed at the end of the frame.
    void destroy(GameObject* object);
    void destroy(Component* component);
    // The first object active in the scene with the name.
    GameObject* find(const std::string& name) const;
    const std::vector<GameObject*>& roots() const { return roots_; }
    size_t objectCount() const;

    template <class T>
    T* findFirst(bool includeInactive = false) const {
        for (Component* c : components_)
            if (c && c->alive()) {
                if (!includeInactive && !c->gameObject().activeInHierarchy()) continue;
                if (auto* t = detail::componentAs<T>(c)) return t;
            }
        return nullptr;
    }
    template <class T>
    void findAll(std::vector<T*>& out, bool includeInactive = false) const {
        for (Component* c : components_)
            if (c && c->alive()) {
                if (!includeInactive && !c->gameObject().activeInHierarchy()) continue;
                if (auto* t = detail::componentAs<T>(c)) out.push_back(t);
            }
    }

    // --- frame ---------------------------------------------------------------------------
    void runFrame();
    // Runs the creation and enabling moments of every component on the active objects given,
    // in scene order with the execution priorities (used after building a scene).
    void startObjects(const std::vector<GameObject*>& roots);
    // While building (a scene load or a template copy), new objects and components get no
    // moments; endBuild() leaves that state, and startObjects then starts what was built.
    void beginBuild() { ++building_; }
    void endBuild() { --building_; }
    bool building() const { return building_ > 0; }
    // True while a scene unload runs the destruction moments: every object that is not kept
    // across loads goes in this same pass (services can skip work for what goes with it).
    bool tearingDown() const { return tearingDown_; }

    // Hooks and scene listeners are callback lists: the returned connection removes them when it
    // is dropped (CallbackList.h has the rule for changes during a step).
    using Hook = std::function<void()>;
    using SceneListener = std::function<void(SceneEvent)>;
    Connection addHook(FrameStep step, Hook hook, HookPlace place = HookPlace::At);
    Connection addSceneListener(SceneListener fn);
    // A listener of a component: skipped once the component is destroyed.
    Connection addSceneListener(Component* owner, SceneListener fn);

    // --- scenes --------------------------------------------------------------------------
    // The build list (content/build.json) names scenes by index.
    void setBuildList(std::vector<std::string> scenePaths);
    const std::vector<std::string>& buildList() const { return buildList_; }
    int sceneCount() const { return static_cast<int>(buildList_.size()); }
    int activeSceneIndex() const { return activeScene_; }
    // Deferred to the end of the frame; several requests in one frame collapse into the last.
    void requestLoadScene(int index);
    bool loadPending() const { return pendingScene_ >= 0; }
    // Loads now (outside a frame: start-up and tests). Throws LoadError on a broken file.
    void loadSceneNow(int index);
    uint64_t loadCount() const { return loadCount_; }

    // --- time ----------------------------------------------------------------------------
    float deltaTime() const { return dt_; }
    float unscaledDeltaTime() const { return unscaledDt_; }
    float timeScale() const { return timeScale_; }
    void setTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }
    double time() const { return time_; }
    double unscaledTime() const { return unscaledTime_; }
    uint64_t frameCount() const { return frame_; }
    float fixedDeltaTime() const { return fixedDelta_; }
    void setFixedDeltaTime(float d) { fixedDelta_ = d; }
    // Overrides the next frame's unscaled time (headless runs with a varying frame time).
    void setNextFrameTime(float seconds) { nextFrameTime_ = seconds; }

    // --- application ---------------------------------------------------------------------
    // The application reason (focus and minimise; kept for the window's side).
    void setPaused(bool paused) { setPaused(PauseReason::Application, paused); }
    void setPaused(PauseReason reason, bool on);
    // Game time is stopped, for any reason.
    bool paused() const { return pauseReasons_ != 0; }
    bool paused(PauseReason reason) const { return (pauseReasons_ & static_cast<uint32_t>(reason)) != 0; }
    void requestQuit() { quit_ = true; }
    bool quitRequested() const { return quit_; }
    // Content that failed to load while the run went on (a scene, a stage, a template): the
    // line is logged, the run quits at the end of the frame, and failure() keeps the first line
    // so the program can exit with an error code.
    void failRun(const std::string& why);
    const std::string& failure() const { return failure_; }

    // --- services ------------------------------------------------------------------------
    // Every engine service is reached the same way: Service::get() returns a reference (made on
    // first use where a default makes sense), Service::tryGet() a pointer, null while there is none.
    // Looked up once per type and kept until the services change (the per-frame paths ask often).
    template <class T>
    T* service() const {
        struct Cache {
            uint64_t epoch = 0;
            T* ptr = nullptr;
        };
        static Cache cache;
        if (cache.epoch == serviceEpoch_) return cache.ptr;
        auto it = services_.find(std::type_index(typeid(T)));
        T* found = it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
        cache = {serviceEpoch_, found};
        return found;
    }
    template <class T>
    T* setService(std::shared_ptr<T> s) {
        T* raw = s.get();
        serviceEpoch_ = nextServiceEpoch();
        services_[std::type_index(typeid(T))] = std::shared_ptr<void>(std::move(s));
        serviceEpoch_ = nextServiceEpoch();
        serviceOrder_.push_back(std::type_index(typeid(T)));
        return raw;
    }
    template <class T>
    T& ensureService() {
        if (T* s = service<T>()) return *s;
        return *setService(std::make_shared<T>());
    }

    // --- routines and delayed calls (used through Component) ------------------------------
    RoutineId startRoutine(Component& owner, Routine routine);
    void invokeLater(Component& owner, std::function<void()> fn, float delay);
    size_t routineCount() const { return routines_.size(); }
    // Moves on whenever a component is made (for caches of what the components of an object do).
    uint64_t componentGeneration() const { return componentGeneration_; }

    // Creation numbers held back for objects built later (children built on first activation),
    // so that a later build numbers its objects and components exactly as if it had been made
    // in place: the same creation order, the same places in the engine's lists.
    struct CreationNumbers {
        uint64_t object = 0, component = 0;
    };
    CreationNumbers reserveCreationNumbers(uint64_t objects, uint64_t components);
    // Between these two, new objects and components are numbered from `from`; at the end they move
    // to their places in creation order and the numbers reached are returned.
    struct ReservedBuild {
        CreationNumbers saved;
        size_t objectsBefore = 0, componentsBefore = 0;
    };
    ReservedBuild beginReservedBuild(CreationNumbers from);
    CreationNumbers endReservedBuild(const ReservedBuild& build);

    // Internal: moments.
    void queueFirstFrame(Component* c);
    void registerComponent(Component* c);
    void registerObject(std::unique_ptr<GameObject> o);
    void addRoot(GameObject* o);
    void removeRoot(GameObject* o);
    int rootIndexOf(const GameObject* o) const;
    void setRootIndex(GameObject* o, int index);

private:
    struct RoutineEntry {
        Routine::Handle handle;
        Ref<Component> owner;
        RoutineId id;
        uint32_t epoch;
    };
    struct DelayedCall {
        Ref<Component> owner;
        std::function<void()> fn;
        float delay;
        float elapsed;
        uint64_t frame;
        uint32_t epoch;
    };
    // The components with a per-frame (or late) step that have been live, by creation order:
    // the frame walks these instead of every component of the scene. Entries that stop being
    // live stay until the end of the frame; a walk in progress is kept in step with insertions.
    struct StepList {
        std::vector<Component*> items;
        size_t walk = 0, end = 0;
        bool walking = false;
    };
    void enlist(Component* c);
    static void insertStep(StepList& list, Component* c);
    void pruneSteps();
    // One walk of a step list (a component made during it waits for the next frame).
    void walkSteps(StepList& list, void (Component::*step)());

    void runFirstFrames();
    void resumeRoutines(bool endOfFrame);
    void runDelayedCalls();
    void runStep(FrameStep step);
    void runStepWork(FrameStep step);
    void collectGarbage();
    void unloadScene();
    friend class GameObject; // a lazy object's build tells the scene listeners
    void notifyScene(SceneEvent e);
    bool routineMayRun(const RoutineEntry& r) const;

    EngineOptions options_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<GameObject*> roots_;
    std::vector<Component*> components_;
    StepList frameSteps_, lateSteps_;
    uint64_t nextComponentOrder_ = 1;
    uint64_t componentGeneration_ = 1;
    std::vector<Ref<Component>> firstFrameQueue_, firstFrameScratch_;
    std::vector<RoutineEntry> routines_;
    std::vector<DelayedCall> delayed_;
    static constexpr int kPlaces = 3;
    CallbackList<void()> hooks_[static_cast<int>(FrameStep::Count) * kPlaces];
    CallbackList<void(SceneEvent)> sceneListeners_;
    RoutineId nextRoutineId_ = 1;
    bool garbage_ = false;
    uint64_t nextCreationIndex_ = 1;

    std::vector<std::string> buildList_;
    int activeScene_ = -1;
    int pendingScene_ = -1;
    uint64_t loadCount_ = 0;

    float dt_ = 0, unscaledDt_ = 0, timeScale_ = 1, fixedDelta_ = 1.0f / 60.0f;
    float nextFrameTime_ = -1;
    double time_ = 0, unscaledTime_ = 0;
    uint64_t frame_ = 0;
    int64_t lastTicks_ = -1;
    uint32_t pauseReasons_ = 0;
    bool quit_ = false;
    std::string failure_;
    bool inFrame_ = false;
    int building_ = 0;
    bool tearingDown_ = false;

    // Unique across engines: a new engine (or a changed set of services) never meets an old cache.
    static uint64_t nextServiceEpoch();
    uint64_t serviceEpoch_ = nextServiceEpoch();
    std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
    std::vector<std::type_index> serviceOrder_;
};

} // namespace eng
