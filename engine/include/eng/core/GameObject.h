#pragma once
// A scene object: name, tag, layer, active flag, a transform and a list of components.
#include "eng/core/Handle.h"
#include "eng/core/Transform.h"

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace eng {

class Component;
class Engine;

class GameObject : public Object {
public:
    std::string name;
    std::string tag = "Untagged";
    int32_t layer = 0;

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    bool activeSelf() const { return activeSelf_; }
    // The object and all of its ancestors are active.
    bool activeInHierarchy() const { return activeInHierarchy_ && alive(); }
    // Sets the object's own flag. Components that become active get their creation and
    // enabling moments inside this call; components that stop get their disabling moment.
    void setActive(bool active);

    template <class T>
    T* getComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && isLiveComponent(c.get())) return t;
        return nullptr;
    }
    template <class T>
    void getComponents(std::vector<T*>& out) const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && isLiveComponent(c.get())) out.push_back(t);
    }
    // Depth-first in child order, this object first.
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (T* t = getComponent<T>()) return t;
        for (Transform* c : transform_.children())
            if (T* t = c->gameObject().getComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    void getComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return;
        getComponents<T>(out);
        for (Transform* c : transform_.children()) c->gameObject().getComponentsInChildren<T>(out, includeInactive);
    }
    template <class T>
    T* getComponentInParent() const {
        for (const Transform* t = &transform_; t; t = t->parent())
            if (T* c = t->gameObject().getComponent<T>()) return c;
        return nullptr;
    }

    template <class T, class... Args>
    T* addComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        noteHandlers(*raw); // found through T's base (Component.h)
        attachComponent(std::move(c));
        return raw;
    }
    // Adds a component by its registered type name; nullptr if the name is unknown.
    Component* addComponentByName(const std::string& typeName);

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Keeps the object (and its hierarchy) alive across scene loads. Applies to the root.
    void keepAcrossLoads();
    bool keptAcrossLoads() const;

    Ref<GameObject> ref() { return Ref<GameObject>(this); }
    uint64_t creationIndex() const { return creationIndex_; }

    // Children made later: `build` runs once, just before the object is first active in the
    // scene (the loader's "lazy" objects), or when buildDeferredChildren() is called. Until then
    // the object has no children. A build that throws on activation is logged as an error.
    void deferChildren(std::function<void(GameObject&)> build);
    bool childrenDeferred() const { return deferredChildren_ != nullptr; }
    // Builds the deferred children now (they stay inactive while this object is); throws what
    // the build throws (tools that check every object of a scene).
    void buildDeferredChildren();

    // Path of names from the root, for messages ("Stage1/Path/Ground").
    std::string path() const;

    ~GameObject() override;

private:
    friend class Engine;
    friend class Transform;
    friend class Component;
    explicit GameObject(std::string objectName, uint64_t creationIndex);
    void attachComponent(std::unique_ptr<Component> c);
    static bool isLiveComponent(const Component* c);
    void onParentChanged(bool wasActive);
    void onRootChanged(bool isRoot);
    int rootIndex() const;
    void setRootIndex(int index);
    void refreshActive(bool parentActive, std::vector<GameObject*>& becameActive,
                       std::vector<GameObject*>& becameInactive);
    void applyActivation(const std::vector<GameObject*>& becameActive, const std::vector<GameObject*>& becameInactive);

    Transform transform_{*this};
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool kept_ = false;
    uint64_t creationIndex_ = 0;
    std::unique_ptr<std::function<void(GameObject&)>> deferredChildren_;
};

} // namespace eng
