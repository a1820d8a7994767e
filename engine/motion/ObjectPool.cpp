/*
 * Reuses copies of templates instead of creating a new one for each spawn. Templates are told
 * apart by path; each gets a kind with a list of free copies, while entries_ records by object
 * slot which kind a copy belongs to and whether it is free. spawn goes through take(), which wakes
 * a free copy or instantiates one, and returnToPool puts it to sleep again. The pool holds
 * references that turn null when a copy is destroyed elsewhere, so lookups and counts check for
 * that.
 */
#include "eng/motion/ObjectPool.h"

#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/core/SceneLoader.h"

namespace eng {

RS_COMPONENT(ObjectPool) {
    t.field("prewarm", &ObjectPool::prewarm);
    t.field("initialSize", &ObjectPool::initialSize);
}

void ObjectPool::onCreate() {
    if (initialSize < 0) {
        Log::error("ObjectPool on \"" + gameObject().path() + "\": initialSize must not be negative, it is " +
                   std::to_string(initialSize));
        return;
    }
    // With an initialSize of 0 the templates are still registered as kinds, but no copies are
    // made.
    for (const AssetRef& t : prewarm) {
        try {
            prewarmCopies(t, initialSize);
        } catch (const std::exception& e) {
            Engine::get().failRun("ObjectPool on \"" + gameObject().path() + "\": cannot prepare copies: " + e.what());
        }
    }
}

// Only the records are cleared; this does not destroy copies that are out in the scene.
void ObjectPool::onDestroy() {
    kinds_.clear();
    kindIndex_.clear();
    entries_.clear();
}

GameObject* ObjectPool::store() {
    if (GameObject* s = store_.get()) return s;
    GameObject* s = Engine::get().createObject("PoolStore", &gameObject());
    // The store is inactive, so prewarmed copies below it stay asleep whatever their own flag
    // says.
    s->setActive(false);
    store_ = Ref<GameObject>(s);
    return s;
}

// Adds the template when it is new, unlike findKind. The result is an index because references
// into kinds_ break when the vector grows.
int ObjectPool::kindOf(const AssetRef& templ) {
    auto it = kindIndex_.find(templ.path);
    if (it != kindIndex_.end()) return it->second;
    int k = static_cast<int>(kinds_.size());
    kinds_.push_back({templ, {}});
    kindIndex_.emplace(templ.path, k);
    return k;
}

const ObjectPool::Kind* ObjectPool::findKind(const AssetRef& templ) const {
    auto it = kindIndex_.find(templ.path);
    return it == kindIndex_.end() ? nullptr : &kinds_[static_cast<size_t>(it->second)];
}

const ObjectPool::Entry* ObjectPool::entryOf(const GameObject* copy) const {
    if (!copy) return nullptr;
    auto it = entries_.find(copy->slot());
    // The slot alone is no proof: the entry may be left over from a destroyed copy, so the pointer
    // has to match as well.
    if (it == entries_.end() || it->second.copy.get() != copy) return nullptr;
    return &it->second;
}

void ObjectPool::dropDead() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (!it->second.copy) {
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    for (Kind& k : kinds_) std::erase_if(k.free, [](const Ref<GameObject>& r) { return !r; });
    // The next sweep waits until the table has roughly doubled, which keeps the average cost per
    // new copy low: 100 entries left means sweeping again at 264.
    sweepAt_ = entries_.size() * 2 + 64;
}

void ObjectPool::prewarmCopies(const AssetRef& templ, int count) {
    int k = kindOf(templ);
    GameObject* s = store();
    for (int i = 0; i < count; ++i) {
        GameObject* copy = SceneLoader::instantiate(templ, s);
        entries_[copy->slot()] = {Ref<GameObject>(copy), k, true};
        kinds_[static_cast<size_t>(k)].free.push_back(Ref<GameObject>(copy));
    }
}

GameObject* ObjectPool::take(const AssetRef& templ, const Vec3* position, const Quat* rotation, GameObject* parent) {
    int k = kindOf(templ);
    Kind& kind = kinds_[static_cast<size_t>(k)];
    GameObject* copy = nullptr;
    // Takes the copy returned last. Destroyed ones come out as null and are discarded until a live
    // one turns up or the list is empty.
    while (!kind.free.empty() && !copy) {
        copy = kind.free.back().get();
        kind.free.pop_back();
    }
    if (copy) {
        entries_[copy->slot()].free = false;
        // Inactive while it moves, so its moments see the new placement. A copy that waited
        // under the store keeps its template placement relative to its new parent.
        copy->setActive(false);
        GameObject* s = store_.get();
        // returnToPool does not move a copy back, so one used before is normally still under its
        // last parent and does not count as coming from the store.
        bool fromStore = s && copy->transform().parent() == &s->transform();
        Transform* to = parent ? &parent->transform() : nullptr;
        if (copy->transform().parent() != to) copy->transform().setParent(to, !fromStore);
        if (position) copy->transform().setPosition(*position);
        if (rotation) copy->transform().setRotation(*rotation);
        copy->setActive(true);
        return copy;
    }
    // Dead entries are cleared only here, just before a new one is added, so reusing a free copy
    // never pays for a sweep.
    if (entries_.size() >= sweepAt_) dropDead();
    copy = position ? SceneLoader::instantiate(templ, *position, rotation ? *rotation : Quat(1, 0, 0, 0), parent)
                    : SceneLoader::instantiate(templ, parent);
    if (!copy->activeSelf()) copy->setActive(true);
    // Overwrites any stale entry that a destroyed copy left under the same slot.
    entries_[copy->slot()] = {Ref<GameObject>(copy), k, false};
    return copy;
}

GameObject* ObjectPool::spawn(const AssetRef& templ, GameObject* parent) {
    return take(templ, nullptr, nullptr, parent);
}

GameObject* ObjectPool::spawn(const AssetRef& templ, const Vec3& position, const Quat& rotation, GameObject* parent) {
    return take(templ, &position, &rotation, parent);
}

void ObjectPool::returnToPool(GameObject* copy) {
    if (!copy || !copy->alive()) return;
    auto it = entries_.find(copy->slot());
    if (it == entries_.end() || it->second.copy.get() != copy) {
        Log::warning("ObjectPool on \"" + gameObject().path() + "\": \"" + copy->path() +
                     "\" is not a copy from this pool; it is left as it is");
        return;
    }
    Entry& e = it->second;
    if (e.free) return;
    // Set before the copy is disabled: if its disabling code returns it again, the check above
    // stops it from entering the free list twice.
    e.free = true;
    copy->setActive(false);
    // Its disabling moments may have destroyed it.
    if (copy->alive()) kinds_[static_cast<size_t>(e.kind)].free.push_back(Ref<GameObject>(copy));
}

int ObjectPool::freeCount(const AssetRef& templ) const {
    const Kind* k = findKind(templ);
    if (!k) return 0;
    int n = 0;
    // Copies destroyed while waiting stay in the list until a sweep or a take, so they are skipped
    // here.
    for (auto& r : k->free) n += r ? 1 : 0;
    return n;
}

// Counts live copies both free and in use; an unknown template gives 0 and is not registered.
int ObjectPool::copyCount(const AssetRef& templ) const {
    auto it = kindIndex_.find(templ.path);
    if (it == kindIndex_.end()) return 0;
    int n = 0;
    for (auto& [slot, e] : entries_) n += (e.kind == it->second && e.copy) ? 1 : 0;
    return n;
}

bool ObjectPool::owns(const GameObject* copy) const { return entryOf(copy) != nullptr; }

bool ObjectPool::isFree(const GameObject* copy) const {
    const Entry* e = entryOf(copy);
    return e && e->free;
}

// Uses the first pool found in the engine, or creates one on an object of its own.
ObjectPool& ObjectPool::get() {
    Engine& e = Engine::get();
    if (ObjectPool* p = e.findFirst<ObjectPool>()) return *p;
    return *e.createObject("ObjectPool")->addComponent<ObjectPool>();
}

} // namespace eng
