#pragma once
// The physics world's broadphase: a hashed grid over x and z, built again at a step when a proxy
// was made, removed or moved into other cells. Built for a world laid out along a track, where a
// crowd of hundreds runs together:
// - Pairs are looked for only around proxies that moved (or were made) since the last step, and
//   only among proxies on layers their own layers meet: members of a crowd whose layer does not
//   meet itself are never tested against each other, so there is no pair to refuse.
// - Making and removing a proxy costs the same however many there are (a sorted broadphase moves
//   a new proxy's ends past every other one): a crowd switched between kinematic and dynamic, or
//   its colliders switched on, at once costs the crowd's size, not its square.
// - Removal is batched: a removed proxy's pairs go in one pass over the pairs at the next step.
// Pairs are exactly those of overlapping bounds (in all three axes) whose layers meet and that the
// pair cache's filter accepts, as with any broadphase; only their order in the cache differs.
#include <btBulletCollisionCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace eng::phys {

class GridBroadphase final : public btBroadphaseInterface {
public:
    explicit GridBroadphase(float cellSize = 2.0f);
    ~GridBroadphase() override;
    GridBroadphase(const GridBroadphase&) = delete;
    GridBroadphase& operator=(const GridBroadphase&) = delete;

    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                   int collisionFilterGroup, int collisionFilterMask,
                                   btDispatcher* dispatcher) override;
    void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                 btDispatcher* dispatcher) override;
    void getAabb(btBroadphaseProxy* proxy, btVector3& aabbMin, btVector3& aabbMax) const override;
    void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
                 const btVector3& aabbMin = btVector3(0, 0, 0), const btVector3& aabbMax = btVector3(0, 0, 0)) override;
    void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) override;
    void calculateOverlappingPairs(btDispatcher* dispatcher) override;
    btOverlappingPairCache* getOverlappingPairCache() override;
    const btOverlappingPairCache* getOverlappingPairCache() const override;
    void getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const override;
    void printStats() override {}

    int32_t proxyCount() const { return static_cast<int32_t>(live_.size()); }

    struct Proxy;
    class PairCache;

private:
    void flushRemovals(btDispatcher* dispatcher);
    void buildGrid();
    int32_t classOf(int group);
    bool place(Proxy& p) const;
    template <class F>
    void forEachNear(const Proxy& p, int mask, F&& f);

    float cell_, inv_;
    std::unique_ptr<PairCache> pairs_;
    std::vector<Proxy*> live_; // in creation order
    std::vector<std::unique_ptr<Proxy>> storage_; // every proxy ever made
    std::vector<Proxy*> pool_; // removed ones, free to be made again
    std::vector<Proxy*> dead_; // removed since the last step
    int uniqueIds_ = 1;
    uint32_t stamp_ = 0;
    bool gridStale_ = true;
    // The grid: cell keys hashed to buckets; each bucket's proxies lie together (a counting sort).
    std::vector<int32_t> bucketStart_; // buckets + 1
    std::vector<Proxy*> entries_;
    std::vector<uint32_t> entryBucket_;
    std::vector<Proxy*> big_; // proxies over too many cells, tested against every query
    std::vector<int> classGroups_; // the filter groups met so far, each a class of its own
    uint32_t bucketMask_ = 0;
    btDispatcher* lastDispatcher_ = nullptr;
};

} // namespace eng::phys
