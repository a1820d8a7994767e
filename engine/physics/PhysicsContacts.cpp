/*
 * Decides which objects may meet, keeps the broadphase bounds up to date and turns a step's
 * overlaps into enter, stay and exit events. needBroadphaseCollision filters pairs by layer, owner
 * and kind. nearCallback then sends pairs with a trigger to testTriggerPair, which records hits in
 * triggerHits, and leaves the others to the library's manifolds. collectContacts joins both
 * sources, sorts them and compares them with pairs, the list its previous call left. Serials
 * identify a collider beyond the reuse of its slot, and epochs tell whether an old contact still
 * counts.
 */
#include "engine/physics/PhysicsWorldImpl.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace eng {

using namespace phys;

// The user index tells which kind of record the second index points to. A trigger on a body
// reports that body as owner, which lets the filter refuse it against the body's own solids.
PhysicsWorld::Impl::Side PhysicsWorld::Impl::sideOf(const btCollisionObject* o) const {
    Side s;
    const int id = o->getUserIndex2();
    if (o->getUserIndex() == kLooseCollider) {
        const ColliderRec& c = colliders[id];
        s.owner = c.body;
        s.group = c.group;
        s.trigger = c.trigger;
    } else {
        const BodyRec& b = bodies[id];
        s.owner = id;
        s.dynamic = !b.kinematic;
        s.empty = b.solids.empty();
    }
    return s;
}

bool PhysicsWorld::Impl::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    // Layers that never meet, from the proxies themselves (their group holds the layers of
    // their colliders, their mask the layers those meet; the table is symmetric).
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask)) return false;
    // Group and mask of a body are unions over its solids, so passing them does not mean that each
    // solid's layer meets the other side; testTriggerPair and collectContacts check the single
    // colliders again.
    const Side a = sideOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
    const Side b = sideOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
    if (a.empty || b.empty) return false;
    if (a.owner != kNoBody && a.owner == b.owner) return false;
    // A shared group of 0 or more only separates colliders that both have no body.
    if (a.group >= 0 && a.group == b.group && a.owner == kNoBody && b.owner == kNoBody) return false;
    if (a.trigger || b.trigger) return true;
    // Between solids at least one side must be dynamic; static and kinematic ones do not push each
    // other.
    return a.dynamic || b.dynamic;
}

// Bounds already queued (a step's kinematic moves queue their triggers') go with the marked ones.
void PhysicsWorld::Impl::flushAabbs() {
    // Clearing aabbDirty at the first visit makes a repeated id harmless. The record is checked
    // again because the collider may have been destroyed, or lost its object, since it was marked.
    for (ColliderId id : dirtyColliderAabbs) {
        ColliderRec& c = colliders[id];
        if (c.used && c.aabbDirty && c.object) queueBounds(c.object.get());
        c.aabbDirty = false;
    }
    dirtyColliderAabbs.clear();
    for (BodyId id : dirtyBodyAabbs) {
        BodyRec& b = bodies[id];
        // A body without solids carries a placeholder that pairs with nothing (the filter
        // says so), so its bounds need no refresh: half the broadphase work of a crowd whose
        // members only carry triggers.
        if (b.used && b.aabbDirty && b.rb && !b.solids.empty()) queueBounds(b.rb.get());
        b.aabbDirty = false;
    }
    dirtyBodyAabbs.clear();
    for (const BoundsUpdate& u : boundsUpdates)
        broadphase.setAabb(u.object->getBroadphaseHandle(), u.min, u.max, &dispatcher);
    boundsUpdates.clear();
}

// The library's bounds (with its contact threshold), queued for the broadphase; kept loose
// by boundsSlack, so that only a shape leaving its bounds moves them.
void PhysicsWorld::Impl::queueBounds(btCollisionObject* o) {
    btBroadphaseProxy* proxy = o->getBroadphaseHandle();
    if (!proxy) return;
    btVector3 mn, mx;
    o->getCollisionShape()->getAabb(o->getWorldTransform(), mn, mx);
    const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
    mn -= threshold;
    mx += threshold;
    const float slack = settings.libraryDefaults ? 0.0f : settings.boundsSlack;
    // With slack 0.1 and the threshold left out, bounds 0..1 are stored as -0.1..1.1. A move of
    // 0.05 gives 0.05..1.05, which still fits, and the broadphase is left alone. A move of 0.2
    // gives 0.2..1.2, which does not, so 0.1..1.3 is queued.
    if (slack > 0.0f) {
        const btVector3& have0 = proxy->m_aabbMin;
        const btVector3& have1 = proxy->m_aabbMax;
        if (mn.x() >= have0.x() && mn.y() >= have0.y() && mn.z() >= have0.z() && mx.x() <= have1.x() &&
            mx.y() <= have1.y() && mx.z() <= have1.z())
            return;
        const btVector3 s(slack, slack, slack);
        mn -= s;
        mx += s;
    }
    // The queue holds a plain pointer, so the object must stay alive until flushAabbs has run.
    boundsUpdates.push_back({o, mn, mx});
}

int32_t PhysicsWorld::Impl::colliderOf(const btCollisionObject* o, int index) const {
    const int id = o->getUserIndex2();
    if (o->getUserIndex() == kLooseCollider) return id;
    const BodyRec& b = bodies[id];
    // A single solid has no compound around it, so the index is not needed. Otherwise it is the
    // compound's child index, which matches b.solids because rebuildShape adds the children in
    // that order.
    if (b.solids.size() == 1) return b.solids[0];
    if (index >= 0 && index < static_cast<int>(b.solids.size())) return b.solids[index];
    return -1;
}

btVector3 PhysicsWorld::Impl::velocityAt(const btCollisionObject* o, const btVector3& p) const {
    if (o->getUserIndex() != kBodyObject) return btVector3(0, 0, 0);
    const BodyRec& b = bodies[o->getUserIndex2()];
    // A point on a turning body gains speed with its distance: with angular velocity (0, 0, 2), a
    // point 1 along x from preOrigin gains (0, 2, 0). Colliders with their own object count as
    // still.
    return b.preLinear + b.preAngular.cross(p - b.preOrigin);
}

// Tells whether a recorded pair still means the same two colliders in the same state. The serials
// catch a slot that was reused, the epochs a change that ended the contact.
bool PhysicsWorld::Impl::pairValid(const PairRec& p) const {
    const ColliderRec& a = colliders[p.a];
    const ColliderRec& b = colliders[p.b];
    return a.used && b.used && a.serial == p.sa && b.serial == p.sb && a.epoch == p.ea && b.epoch == p.eb &&
           a.enabled && b.enabled;
}

ContactEvent PhysicsWorld::Impl::makeEvent(ContactType type, const PairRec& p) const {
    ContactEvent e;
    e.type = type;
    e.a = p.a;
    e.b = p.b;
    e.userA = colliders[p.a].user;
    e.userB = colliders[p.b].user;
    return e;
}

// ---- trigger pairs
// A pair with a trigger only needs to know whether the two shapes overlap: it is tested here,
// exactly, instead of building contact manifolds for it.
void PhysicsWorld::Impl::nearCallback(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info) {
    auto* self = static_cast<Impl*>(static_cast<Dispatcher&>(d).world);
    if (!self->testTriggerPair(pair)) btCollisionDispatcher::defaultNearCallback(pair, d, info);
}

bool PhysicsWorld::Impl::isTriggerObject(const btCollisionObject* o) const {
    return o->getUserIndex() == kLooseCollider && colliders[o->getUserIndex2()].trigger;
}

template <class F>
void PhysicsWorld::Impl::forEachShape(const btCollisionObject* o, F&& f) {
    const int id = o->getUserIndex2();
    if (o->getUserIndex() == kLooseCollider) {
        f(id, stepShape(id, o));
        return;
    }
    for (ColliderId cid : bodies[id].solids) f(cid, stepShape(cid, o));
}

// A collider's shape in world space as this step's tests see it (o: its collision object,
// the collider's own or its body's), worked out once per step.
const phys::ShapeRef& PhysicsWorld::Impl::stepShape(ColliderId id, const btCollisionObject* o) {
    ColliderRec& c = colliders[id];
    // Computed at the first request in a step and reused for the rest of it, so objects must not
    // move between the tests of one step. shapeChangedAt moves only when the result differs; a
    // collider at rest keeps an old value, and testTriggerPair can reuse its last answer.
    if (c.stepShapeAt != steps) {
        const phys::ShapeRef now = o->getUserIndex() == kLooseCollider
                                       ? shapeRef(c.shape, o->getWorldTransform())
                                       : shapeRef(c.shape, o->getWorldTransform() * c.inBody);
        if (c.stepShapeAt < 0 || !(now == c.stepShape)) c.shapeChangedAt = steps;
        c.stepShape = now;
        c.stepShapeAt = steps;
    }
    return c.stepShape;
}

// The one collider a collision object stands for, or -1 (a body with several solids).
ColliderId PhysicsWorld::Impl::singleCollider(const btCollisionObject* o) const {
    const int id = o->getUserIndex2();
    if (o->getUserIndex() == kLooseCollider) return id;
    const BodyRec& b = bodies[id];
    return b.solids.size() == 1 ? b.solids[0] : -1;
}

bool PhysicsWorld::Impl::testTriggerPair(btBroadphasePair& pair) {
    const auto* o0 = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const auto* o1 = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if (!isTriggerObject(o0) && !isTriggerObject(o1)) return false;
    const ColliderId s0 = singleCollider(o0), s1 = singleCollider(o1);
    if (s0 >= 0 && s1 >= 0) {
        // These calls come before shapeChangedAt is read below, because stepShape updates it.
        const phys::ShapeRef& a = stepShape(s0, o0);
        const phys::ShapeRef& b = stepShape(s1, o1);
        // The pair's spare pointer stores the last test: the step plus one in the upper bits, the
        // answer in the lowest two, which are 0 if there was none. A hit in step 5 is stored as (6
        // << 2) | kHit and read back as tested = 5. The answer holds as long as neither shape
        // changed after step 5.
        const auto memo = reinterpret_cast<uintptr_t>(pair.m_internalInfo1);
        const auto tested = static_cast<int64_t>(memo >> 2) - 1;
        bool hit;
        if ((memo & 3u) != 0 && colliders[s0].shapeChangedAt <= tested && colliders[s1].shapeChangedAt <= tested) {
            hit = (memo & 3u) == kHit;
        } else {
            hit = layersMeet(colliders[s0].layer, colliders[s1].layer) && phys::shapesPenetrate(a, b);
            pair.m_internalInfo1 =
                reinterpret_cast<void*>((static_cast<uintptr_t>(steps + 1) << 2) | (hit ? kHit : kNoHit));
        }
        if (hit) triggerHits.emplace_back(s0, s1);
        return true;
    }
    // With several solids on a side each combination is tested and reported, and nothing is
    // remembered in the pair.
    forEachShape(o0, [&](ColliderId c0, const phys::ShapeRef& s0) {
        forEachShape(o1, [&](ColliderId c1, const phys::ShapeRef& s1) {
            if (layersMeet(colliders[c0].layer, colliders[c1].layer) && phys::shapesPenetrate(s0, s1))
                triggerHits.emplace_back(c0, c1);
        });
    });
    return true;
}

void PhysicsWorld::Impl::collectContacts() {
    candidates.clear();
    for (const auto& [c0, c1] : triggerHits) {
        const ColliderRec& r0 = colliders[c0];
        const ColliderRec& r1 = colliders[c1];
        // The collider with the lower serial becomes a, whatever order the broadphase gave, so the
        // same two colliders form the same pair in each step.
        const bool first = r0.serial < r1.serial;
        const ColliderRec& ra = first ? r0 : r1;
        const ColliderRec& rb = first ? r1 : r0;
        Candidate cand;
        cand.pair = {ra.serial, rb.serial, first ? c0 : c1, first ? c1 : c0, ra.epoch, rb.epoch, true};
        candidates.push_back(cand);
    }
    triggerHits.clear();
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const int points = m->getNumContacts();
        if (points == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        for (int j = 0; j < points; ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            const int32_t c0 = colliderOf(o0, pt.m_index0);
            const int32_t c1 = colliderOf(o1, pt.m_index1);
            if (c0 < 0 || c1 < 0) continue;
            const ColliderRec& r0 = colliders[c0];
            const ColliderRec& r1 = colliders[c1];
            if (!layersMeet(r0.layer, r1.layer)) continue; // a body's solid on a layer that does not meet
            const bool trigger = r0.trigger || r1.trigger;
            const float d = pt.getDistance();
            // Distance is negative for overlapping shapes. Solids still count as touching up to
            // kSolidContactSlop apart.
            if (d > (trigger ? 0.0f : kSolidContactSlop)) continue;
            Candidate cand;
            const bool first = r0.serial < r1.serial;
            cand.aIsBody0 = first;
            const ColliderRec& ra = first ? r0 : r1;
            const ColliderRec& rb = first ? r1 : r0;
            cand.pair = {ra.serial, rb.serial, first ? c0 : c1, first ? c1 : c0, ra.epoch, rb.epoch, trigger};
            cand.distance = d;
            cand.manifold = m;
            cand.point = j;
            candidates.push_back(cand);
        }
    }
    // Sorted through small keys (the candidates themselves are large to move about).
    // Ordered by pair (the two serials as one 64-bit key while they fit in 32 bits each,
    // about four billion colliders made), then by distance: a stable radix sort on the key's
    // bytes that vary, then the few runs of one pair by distance.
    sortKeys.clear();
    bool narrow = true;
    uint64_t used = 0;
    for (uint32_t i = 0; i < static_cast<uint32_t>(candidates.size()); ++i) {
        const Candidate& c = candidates[i];
        // Serials 2 and 5 give the key 0x0000000200000005. A serial of 2^32 or more would be cut
        // off, so a single such candidate sends the whole list to the comparison sort.
        narrow = narrow && c.pair.sa < (1ull << 32) && c.pair.sb < (1ull << 32);
        const uint64_t key = (c.pair.sa << 32) | (c.pair.sb & 0xffffffffull);
        used |= key;
        sortKeys.push_back({key, c.distance, i});
    }
    if (narrow) {
        sortScratch.resize(sortKeys.size());
        for (int byte = 0; byte < 8; ++byte) {
            const int shift = byte * 8;
            // A byte that is zero in all keys cannot change the order. With serials below 256 only
            // bytes 0 and 4 need a pass.
            if (((used >> shift) & 0xff) == 0) continue;
            size_t count[257] = {};
            // Counting each value one place higher makes the sums below give the start of its
            // block. Keys are then copied in their present order, which keeps the pass stable;
            // without that, later bytes would undo the order of earlier ones.
            for (const SortKey& k : sortKeys) ++count[((k.pair >> shift) & 0xff) + 1];
            for (int b = 0; b < 256; ++b) count[b + 1] += count[b];
            for (const SortKey& k : sortKeys) sortScratch[count[(k.pair >> shift) & 0xff]++] = k;
            sortKeys.swap(sortScratch);
        }
        for (size_t i = 0; i < sortKeys.size();) {
            size_t j = i + 1;
            while (j < sortKeys.size() && sortKeys[j].pair == sortKeys[i].pair) ++j;
            if (j - i > 1)
                std::sort(sortKeys.begin() + static_cast<std::ptrdiff_t>(i),
                          sortKeys.begin() + static_cast<std::ptrdiff_t>(j), [](const SortKey& x, const SortKey& y) {
                              // The index breaks ties, so equal distances keep the order in which
                              // the candidates were collected.
                              return x.distance != y.distance ? x.distance < y.distance : x.index < y.index;
                          });
            i = j;
        }
    } else {
        std::sort(sortKeys.begin(), sortKeys.end(), [this](const SortKey& x, const SortKey& y) {
            const PairRec& a = candidates[x.index].pair;
            const PairRec& b = candidates[y.index].pair;
            if (a.sa != b.sa) return a.sa < b.sa;
            if (a.sb != b.sb) return a.sb < b.sb;
            if (x.distance != y.distance) return x.distance < y.distance;
            return x.index < y.index;
        });
    }
    sortedCandidates.clear();
    for (const SortKey& k : sortKeys) sortedCandidates.push_back(candidates[k.index]);
    candidates.swap(sortedCandidates);

    // Both lists are in pair order, so one walk compares them. With (1,2) and (1,5) before and
    // (1,2) and (2,3) now, (1,2) stays, (1,5) is passed and exits, and (2,3) enters. nextPairs is
    // filled in the same order, ready for the next call.
    nextPairs.clear();
    size_t prev = 0;
    auto exitOrDrop = [&](const PairRec& p) {
        // No exit is reported for a collider that was destroyed, disabled or given a new epoch.
        if (pairValid(p))
            events.push_back(makeEvent(p.trigger ? ContactType::TriggerExit : ContactType::CollisionExit, p));
    };
    for (size_t i = 0; i < candidates.size();) {
        const Candidate& c = candidates[i]; // the deepest point of this pair
        size_t j = i + 1;
        while (j < candidates.size() && candidates[j].pair.sa == c.pair.sa && candidates[j].pair.sb == c.pair.sb) ++j;
        while (prev < pairs.size() && pairs[prev] < c.pair) exitOrDrop(pairs[prev++]);
        bool stay = false;
        if (prev < pairs.size() && !(c.pair < pairs[prev])) {
            // A changed epoch or trigger state turns a known pair into a new enter, with no exit
            // for the old one.
            stay = pairs[prev].ea == c.pair.ea && pairs[prev].eb == c.pair.eb && pairs[prev].trigger == c.pair.trigger;
            ++prev;
        }
        ContactType type;
        if (c.pair.trigger) type = stay ? ContactType::TriggerStay : ContactType::TriggerEnter;
        else type = stay ? ContactType::CollisionStay : ContactType::CollisionEnter;
        ContactEvent e = makeEvent(type, c.pair);
        if (!c.pair.trigger) {
            const btManifoldPoint& pt = c.manifold->getContactPoint(c.point);
            // The point lies midway between the contact points on the two surfaces. Bullet's
            // normal points from its second body to its first, so it is turned round when a is the
            // second; the event's normal thus points from b towards a, and relativeVelocity is
            // that of a as seen from b.
            const btVector3 p = (pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f;
            const btCollisionObject* oa = c.aIsBody0 ? c.manifold->getBody0() : c.manifold->getBody1();
            const btCollisionObject* ob = c.aIsBody0 ? c.manifold->getBody1() : c.manifold->getBody0();
            e.point = toVec(p);
            e.normal = toVec(c.aIsBody0 ? pt.m_normalWorldOnB : -pt.m_normalWorldOnB);
            e.relativeVelocity = toVec(velocityAt(oa, p) - velocityAt(ob, p));
        }
        events.push_back(e);
        nextPairs.push_back(c.pair);
        i = j;
    }
    while (prev < pairs.size()) exitOrDrop(pairs[prev++]);
    pairs.swap(nextPairs);
}
} // namespace eng
