/*
 * Answers box, sphere and ray queries against the colliders as they stand now. A query first
 * brings pending shapes and bounds up to date, has the broadphase find objects whose bounds touch
 * a search box, unfolds them into colliders on the wanted layers, and tests those shapes exactly.
 * Candidates come in the broadphase's own order, so overlap lists are sorted by serial and ray
 * ties go to the lower serial.
 */
#include "engine/physics/PhysicsWorldImpl.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace eng {

using namespace phys;

void PhysicsWorld::Impl::flushForQuery() {
    rebuildDirtyShapes();
    // runStep leaves this set, since the library moves dynamic bodies after finding their
    // contacts, so their bounds lag behind. The first query after a step pays for the refresh.
    if (dynamicAabbsStale) {
        for (int32_t i = 0; i < static_cast<int32_t>(bodies.size()); ++i)
            if (bodies[i].used && !bodies[i].kinematic && !bodies[i].solids.empty())
                world.updateSingleAabb(bodies[i].rb.get());
        dynamicAabbsStale = false;
    }
    flushAabbs();
}

template <class F>
void PhysicsWorld::Impl::forEachCandidate(const btVector3& aabbMin, const btVector3& aabbMax, uint32_t mask, F&& f) {
    struct Callback : btBroadphaseAabbCallback {
        Impl* impl;
        uint32_t mask;
        F* fn;
        bool process(const btBroadphaseProxy* proxy) override {
            const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            const int id = o->getUserIndex2();
            if (o->getUserIndex() == kLooseCollider) {
                const ColliderRec& c = impl->colliders[id];
                if (layerBit(c.layer) & mask) (*fn)(id, c, o->getWorldTransform());
            } else {
                // One proxy covers all the body's solids, so a solid handed on here may lie
                // outside the search box; the caller's exact test decides.
                const BodyRec& b = impl->bodies[id];
                const btTransform& t = o->getWorldTransform();
                for (ColliderId cid : b.solids) {
                    const ColliderRec& c = impl->colliders[cid];
                    if (layerBit(c.layer) & mask) (*fn)(cid, c, t * c.inBody);
                }
            }
            return true;
        }
    } cb;
    cb.impl = this;
    cb.mask = mask;
    cb.fn = &f;
    broadphase.aabbTest(aabbMin, aabbMax, cb);
}

// ---- queries

void PhysicsWorld::overlapBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation, uint32_t layerMask,
                              std::vector<ColliderId>& out) {
    Impl& w = *impl_;
    out.clear();
    w.flushForQuery();
    const Mat3 basis = glm::mat3_cast(glm::normalize(rotation));
    const Vec3 he = glm::abs(halfExtents);
    // Half size of the upright box around the rotated one. Half extents (2, 1, 1) turned 90
    // degrees about y give a reach of (1, 1, 2).
    const Vec3 reach = glm::abs(basis[0]) * he.x + glm::abs(basis[1]) * he.y + glm::abs(basis[2]) * he.z;
    w.queryHits.clear();
    w.forEachCandidate(toBt(center - reach), toBt(center + reach), layerMask,
                       [&](ColliderId id, const ColliderRec& c, const btTransform& frame) {
                           if (phys::boxOverlaps(center, basis, he, shapeRef(c.shape, frame)))
                               w.queryHits.emplace_back(c.serial, id);
                       });
    std::sort(w.queryHits.begin(), w.queryHits.end());
    for (const auto& hit : w.queryHits) out.push_back(hit.second);
}

std::vector<ColliderId> PhysicsWorld::overlapBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation,
                                                 uint32_t layerMask) {
    std::vector<ColliderId> out;
    overlapBox(center, halfExtents, rotation, layerMask, out);
    return out;
}

bool PhysicsWorld::checkSphere(const Vec3& center, float radius, uint32_t layerMask) {
    Impl& w = *impl_;
    w.flushForQuery();
    const float r = std::fabs(radius);
    bool found = false;
    w.forEachCandidate(toBt(center - Vec3(r)), toBt(center + Vec3(r)), layerMask,
                       [&](ColliderId, const ColliderRec& col, const btTransform& frame) {
                           // A hit does not end the walk; the flag only spares the remaining exact
                           // tests.
                           if (!found && phys::sphereOverlaps(center, r, shapeRef(col.shape, frame))) found = true;
                       });
    return found;
}

namespace {
constexpr float kRayReach = 1e5f; // the longest ray a query follows
} // namespace

bool PhysicsWorld::raycast(const Vec3& origin, const Vec3& direction, float maxDistance, uint32_t layerMask,
                           bool includeTriggers, RayHit& hit) {
    Impl& w = *impl_;
    const float len = glm::length(direction);
    // Written as negated comparisons so that NaN is refused too, along with a zero direction. On
    // false, hit is left untouched.
    if (!(len > 0.0f) || !(maxDistance >= 0.0f)) return false;
    const Vec3 d = direction / len;
    // An infinite distance is allowed: the limit keeps the end point finite, where infinity times
    // a zero component of d would give NaN.
    const float reach = std::min(maxDistance, kRayReach);
    w.flushForQuery();
    const Vec3 end = origin + d * reach;
    bool found = false;
    uint64_t bestSerial = 0;
    w.forEachCandidate(toBt(glm::min(origin, end)), toBt(glm::max(origin, end)), layerMask,
                       [&](ColliderId id, const ColliderRec& c, const btTransform& frame) {
                           if (c.trigger && !includeTriggers) return;
                           float t;
                           if (!phys::rayHits(origin, d, reach, shapeRef(c.shape, frame), t)) return;
                           // hit.distance doubles as the best distance so far and means nothing
                           // until found is set. With serial 9 hit at 4.0, serial 7 at 4.0
                           // replaces it, while serial 12 at 4.0 does not.
                           if (found && (t > hit.distance || (t == hit.distance && c.serial > bestSerial))) return;
                           found = true;
                           bestSerial = c.serial;
                           hit.collider = id;
                           hit.distance = t;
                       });
    if (found) hit.point = origin + d * hit.distance;
    return found;
}

} // namespace eng
