/*
 * Carries an object's state changes to its components and children. An activation runs in two
 * passes: refreshActive walks the subtree, updates activeInHierarchy_ and collects the objects
 * that changed; applyActivation then calls onDisable on those switched off, and after that
 * onCreate and onEnable on those switched on. While the engine is building, only the first pass
 * runs. Moments may change objects again, so flags are set before the calls and conditions are
 * tested again after onCreate.
 */
#include "eng/core/GameObject.h"

#include "eng/core/Component.h"
#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/core/Reflection.h"

namespace eng {

GameObject::GameObject(std::string objectName, uint64_t creationIndex)
    : name(std::move(objectName)), creationIndex_(creationIndex) {}

GameObject::~GameObject() = default;

bool GameObject::isLiveComponent(const Component* c) { return c->alive(); }

void GameObject::attachComponent(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->object_ = this;
    components_.push_back(std::move(c));
    Engine& e = Engine::get();
    e.registerComponent(raw);
    // Added to an object that is already active: it starts at once.
    if (activeInHierarchy() && !e.building()) {
        // Set before the call, so an activation started inside onCreate does not create the
        // component a second time.
        raw->created_ = true;
        raw->onCreate();
        // onCreate may have killed or disabled the component, switched the object off, or already
        // led to its onEnable through a nested activation; live_ rules out the last.
        if (raw->alive() && raw->enabled_ && activeInHierarchy() && !raw->live_) {
            raw->live_ = true;
            e.queueFirstFrame(raw);
            raw->onEnable();
        }
    }
}

Component* GameObject::addComponentByName(const std::string& typeName) {
    const ComponentType* t = ComponentRegistry::find(typeName);
    if (!t) return nullptr;
    auto c = t->create();
    Component* raw = c.get();
    attachComponent(std::move(c));
    return raw;
}

// The flag is stored on the root of the hierarchy, and keptAcrossLoads reads it there, so marking
// a child keeps the whole tree.
void GameObject::keepAcrossLoads() {
    Transform* r = transform_.root();
    r->gameObject().kept_ = true;
}

bool GameObject::keptAcrossLoads() const {
    const Transform* t = &transform_;
    while (t->parent()) t = t->parent();
    return t->gameObject().kept_;
}

void GameObject::deferChildren(std::function<void(GameObject&)> build) {
    deferredChildren_ = build ? std::make_unique<std::function<void(GameObject&)>>(std::move(build)) : nullptr;
}

void GameObject::buildDeferredChildren() {
    if (!deferredChildren_) return;
    // Taken out of the member first, so a nested call finds nothing to build and the function
    // stays alive while it runs. If it throws, it is gone and is not tried again.
    auto build = std::move(deferredChildren_);
    (*build)(*this);
    if (Engine* e = Engine::tryGet()) e->notifyScene(SceneEvent::DeferredBuild);
}

std::string GameObject::path() const {
    std::string p = name;
    // Climbs from the parent to the root, putting each name in front: "Gun" becomes "Tank/Gun",
    // then "World/Tank/Gun".
    for (const Transform* t = transform_.parent(); t; t = t->parent()) p = t->gameObject().name + "/" + p;
    return p;
}

namespace {
// The lists of objects an activation switches, reused: an activation inside the moments of
// another one takes the next pair down, so none is cleared while in use.
struct ActivationLists {
    std::vector<GameObject*> on, off;
};
// Held by pointer, so when a nested activation makes this vector grow, the lists that outer
// activations are still using stay where they are.
std::vector<std::unique_ptr<ActivationLists>> g_activationLists;
size_t g_activationDepth = 0;

struct ActivationScratch {
    ActivationLists* lists;
    ActivationScratch() {
        if (g_activationLists.size() <= g_activationDepth)
            g_activationLists.push_back(std::make_unique<ActivationLists>());
        lists = g_activationLists[g_activationDepth++].get();
        lists->on.clear();
        lists->off.clear();
    }
    ~ActivationScratch() { --g_activationDepth; }
    ActivationScratch(const ActivationScratch&) = delete;
    ActivationScratch& operator=(const ActivationScratch&) = delete;
};
} // namespace

void GameObject::refreshActive(bool parentActive, std::vector<GameObject*>& becameActive,
                               std::vector<GameObject*>& becameInactive) {
    // A dead object counts as inactive whatever its own flag says, and its children receive that
    // as their parentActive.
    bool now = parentActive && activeSelf_ && alive();
    if (now && !activeInHierarchy_ && deferredChildren_) {
        // Built while this object still reads as inactive, so the new children join this walk.
        try {
            buildDeferredChildren();
        } catch (const std::exception& e) {
            if (Engine* eng = Engine::tryGet()) eng->failRun(path() + ": its children could not be built: " + e.what());
            else Log::error(path() + ": its children could not be built: " + e.what());
        }
    }
    if (now != activeInHierarchy_) {
        activeInHierarchy_ = now;
        (now ? becameActive : becameInactive).push_back(this);
    }
    // Walk a copy: moments run later, but keep the walk safe against reordering.
    for (Transform* c : transform_.children()) c->gameObject().refreshActive(now, becameActive, becameInactive);
}

void GameObject::applyActivation(const std::vector<GameObject*>& becameActive,
                                 const std::vector<GameObject*>& becameInactive) {
    Engine& e = Engine::get();
    for (GameObject* o : becameInactive) {
        // Goes by index and reads the size each time round, because a moment may add components
        // and make the vector reallocate.
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            ++c->epoch_; // ends its routines and delayed calls
            if (c->live_) {
                c->live_ = false;
                if (c->alive()) c->onDisable();
            }
        }
    }
    for (GameObject* o : becameActive) {
        if (!o->activeInHierarchy()) continue; // changed again by an earlier moment
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            // Tested for each component, since the moment of an earlier one may have switched the
            // object off again.
            if (!c->alive() || !o->activeInHierarchy()) continue;
            if (!c->created_) {
                c->created_ = true;
                c->onCreate();
            }
            // A component with enabled_ off still gets onCreate on the first activation, but no
            // onEnable.
            if (c->alive() && c->enabled_ && o->activeInHierarchy() && !c->live_) {
                c->live_ = true;
                e.queueFirstFrame(c);
                c->onEnable();
            }
        }
    }
}

void GameObject::setActive(bool active) {
    // Without a change there is nothing to walk; a dead object only records the flag and calls no
    // moments.
    if (activeSelf_ == active || !alive()) {
        activeSelf_ = active;
        return;
    }
    activeSelf_ = active;
    bool parentActive = transform_.parent() ? transform_.parent()->gameObject().activeInHierarchy() : true;
    ActivationScratch scratch;
    refreshActive(parentActive, scratch.lists->on, scratch.lists->off);
    // Objects that were never started by a scene load get their moments from startObjects.
    if (Engine::get().building()) return;
    applyActivation(scratch.lists->on, scratch.lists->off);
}

// Moving under an inactive parent switches the subtree off, and moving under an active one or to
// the root can switch it on. The walk compares with each object's stored state, so wasActive is
// not needed here.
void GameObject::onParentChanged(bool wasActive) {
    bool parentActive = transform_.parent() ? transform_.parent()->gameObject().activeInHierarchy() : true;
    ActivationScratch scratch;
    refreshActive(parentActive, scratch.lists->on, scratch.lists->off);
    if (Engine::get().building()) return;
    applyActivation(scratch.lists->on, scratch.lists->off);
}

void GameObject::onRootChanged(bool isRoot) {
    Engine* e = Engine::tryGet();
    if (!e) return;
    if (isRoot) e->addRoot(this);
    else e->removeRoot(this);
}

int GameObject::rootIndex() const { return Engine::get().rootIndexOf(this); }

void GameObject::setRootIndex(int index) { Engine::get().setRootIndex(this, index); }

} // namespace eng
