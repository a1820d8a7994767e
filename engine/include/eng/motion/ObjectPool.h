#pragma once
// Reusable copies of templates (projectiles and the like). spawn() hands out an active copy: a
// free one when there is one, else a new copy of the template. returnToPool() deactivates a copy
// and makes it free again. A reused copy is activated again, so its components get their enabling
// moment again, but their first frame happens once in the copy's life; it keeps whatever state
// it had (children moved away stay away).
//
// The pool lives on a scene object and dies with the scene. Copies destroyed by anyone else drop
// out of the pool on their own; a free list never hands out a destroyed copy.
//
// Copies made in advance (prewarm, initialSize of each) wait under an inactive child of the pool,
// so they get no moments at all until they are first spawned.
#include "eng/core/Component.h"
#include "eng/core/Math.h"
#include "eng/core/Reflection.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace eng {

class ObjectPool : public Component {
public:
    // Templates to copy in advance when the pool is created, initialSize copies of each.
    std::vector<AssetRef> prewarm;
    int32_t initialSize = 10;

    // An active copy, placed under parent (a root object when null). A new copy keeps the
    // template's placement, a reused one its last world placement. Throws LoadError when the
    // template cannot be copied.
    GameObject* spawn(const AssetRef& templ, GameObject* parent = nullptr);
    // Same, placed at a world position and rotation before its moments run.
    GameObject* spawn(const AssetRef& templ, const Vec3& position, const Quat& rotation, GameObject* parent = nullptr);
    // Deactivates the copy and makes it free. A copy that is already free is left alone; an
    // object that is not from this pool is left alone with a warning.
    void returnToPool(GameObject* copy);

    // Makes count more free copies now (they get no moments until spawned).
    void prewarmCopies(const AssetRef& templ, int count);

    int freeCount(const AssetRef& templ) const;
    // Copies of the template alive in the pool, free or handed out.
    int copyCount(const AssetRef& templ) const;
    bool owns(const GameObject* copy) const;
    bool isFree(const GameObject* copy) const;

    // The first active pool in the scene; one is made on a new scene object when there is none.
    static ObjectPool& get();

    void onCreate() override;
    void onDestroy() override;

private:
    struct Kind {
        AssetRef templ;
        std::vector<Ref<GameObject>> free;
    };
    struct Entry {
        Ref<GameObject> copy;
        int kind = 0;
        bool free = false;
    };
    int kindOf(const AssetRef& templ);
    const Kind* findKind(const AssetRef& templ) const;
    GameObject* take(const AssetRef& templ, const Vec3* position, const Quat* rotation, GameObject* parent);
    GameObject* store();
    const Entry* entryOf(const GameObject* copy) const;
    void dropDead();

    std::vector<Kind> kinds_;
    std::unordered_map<std::string, int> kindIndex_;
    std::unordered_map<uint32_t, Entry> entries_; // by object slot
    Ref<GameObject> store_;
    size_t sweepAt_ = 64;
};

} // namespace eng
