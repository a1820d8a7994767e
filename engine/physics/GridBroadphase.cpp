#include "engine/physics/GridBroadphase.h"

#include <LinearMath/btAabbUtil2.h>

#include <algorithm>
#include <cmath>

namespace eng::phys {

namespace {
// A proxy over more cells than this is kept aside and tested against every query (the ground of
// a stage, a long wall): listing it in hundreds of cells would cost more than testing it.
constexpr float kMaxCellsPerProxy = 16.0f;
// A query over more cells than this walks every proxy instead.
constexpr float kMaxCellsPerQuery = 256.0f;
} // namespace

struct GridBroadphase::Proxy : btBroadphaseProxy {
    int32_t index = 0; // in live_
    uint32_t stamp = 0; // the last walk that met it
    int32_t x0 = 0, z0 = 0, x1 = -1, z1 = -1; // cells covered, when not big
    int32_t cls = 0; // its filter group's class
    bool big = false;
    bool moved = true; // made or moved since the last step
    bool dead = false; // removed; its pairs go at the next step
    bool cleanPending = false;
};

// The library's hashed pair cache, with the cleaning of a removed proxy's pairs put off to the
// next step's one pass over the pairs (the library cleans by walking every pair per removal).
class GridBroadphase::PairCache final : public btHashedOverlappingPairCache {
public:
    void cleanProxyFromPairs(btBroadphaseProxy* proxy, btDispatcher*) override {
        auto* p = static_cast<Proxy*>(proxy);
        if (!p->cleanPending) {
            p->cleanPending = true;
            toClean.push_back(p);
        }
    }
    std::vector<Proxy*> toClean;
};

namespace {
bool overlaps(const btBroadphaseProxy& a, const btBroadphaseProxy& b) {
    return a.m_aabbMin.x() <= b.m_aabbMax.x() && b.m_aabbMin.x() <= a.m_aabbMax.x() &&
           a.m_aabbMin.y() <= b.m_aabbMax.y() && b.m_aabbMin.y() <= a.m_aabbMax.y() &&
           a.m_aabbMin.z() <= b.m_aabbMax.z() && b.m_aabbMin.z() <= a.m_aabbMax.z();
}
// Whether the grid lists a proxy: one on no layer (a body with no solid, as every follower
// of a running crowd carries) is met by no walk, so listing it would only cost the build.
bool listed(const btBroadphaseProxy& p) {
    return !static_cast<const GridBroadphase::Proxy&>(p).dead && p.m_collisionFilterGroup != 0;
}
bool layersMeet(const btBroadphaseProxy& a, const btBroadphaseProxy& b) {
    return (a.m_collisionFilterGroup & b.m_collisionFilterMask) && (b.m_collisionFilterGroup & a.m_collisionFilterMask);
}
// A cell of one class of proxies (those of one filter group): the classes hash apart, so a
// walk for one proxy visits only the classes its layers meet.
uint32_t cellHash(int32_t x, int32_t z, int32_t cls) {
    return static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(z) * 19349663u ^
           static_cast<uint32_t>(cls) * 83492791u;
}

// Calls f(pair) for every pair; f returns true to remove the pair.
template <class F>
void forEachPair(btOverlappingPairCache& cache, btDispatcher* dispatcher, F&& f) {
    struct Walk final : btOverlapCallback {
        F* fn;
        bool processOverlap(btBroadphasePair& pair) override { return (*fn)(pair); }
    } walk;
    walk.fn = &f;
    cache.processAllOverlappingPairs(&walk, dispatcher);
}
} // namespace

GridBroadphase::GridBroadphase(float cellSize)
    : cell_(cellSize > 0.0f ? cellSize : 2.0f), inv_(1.0f / cell_), pairs_(std::make_unique<PairCache>()) {}

GridBroadphase::~GridBroadphase() {
    // The world removed its objects before this: their pairs (and the library's algorithms on
    // them) go now, while the dispatcher that made them still stands.
    if (lastDispatcher_) forEachPair(*pairs_, lastDispatcher_, [](btBroadphasePair&) { return true; });
}

btBroadphaseProxy* GridBroadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int, void* userPtr,
                                               int collisionFilterGroup, int collisionFilterMask, btDispatcher*) {
    Proxy* p;
    if (!pool_.empty()) {
        p = pool_.back();
        pool_.pop_back();
        *p = Proxy{};
    } else {
        storage_.push_back(std::make_unique<Proxy>());
        p = storage_.back().get();
    }
    p->m_clientObject = userPtr;
    p->m_collisionFilterGroup = collisionFilterGroup;
    p->m_collisionFilterMask = collisionFilterMask;
    p->m_aabbMin = aabbMin;
    p->m_aabbMax = aabbMax;
    p->m_uniqueId = uniqueIds_++;
    p->cls = classOf(collisionFilterGroup);
    place(*p);
    p->index = static_cast<int32_t>(live_.size());
    live_.push_back(p);
    gridStale_ = true;
    return p;
}

void GridBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    auto* p = static_cast<Proxy*>(proxy);
    if (p->dead) return;
    p->dead = true;
    dead_.push_back(p);
    lastDispatcher_ = dispatcher;
    gridStale_ = true;
}

void GridBroadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                             btDispatcher*) {
    auto* p = static_cast<Proxy*>(proxy);
    p->m_aabbMin = aabbMin;
    p->m_aabbMax = aabbMax;
    p->moved = true;
    // The grid lists cells, not bounds: a proxy that moved within its cells leaves it as it is.
    if (place(*p)) gridStale_ = true;
}

void GridBroadphase::getAabb(btBroadphaseProxy* proxy, btVector3& aabbMin, btVector3& aabbMax) const {
    aabbMin = proxy->m_aabbMin;
    aabbMax = proxy->m_aabbMax;
}

btOverlappingPairCache* GridBroadphase::getOverlappingPairCache() { return pairs_.get(); }
const btOverlappingPairCache* GridBroadphase::getOverlappingPairCache() const { return pairs_.get(); }

void GridBroadphase::getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const {
    aabbMin.setValue(-BT_LARGE_FLOAT, -BT_LARGE_FLOAT, -BT_LARGE_FLOAT);
    aabbMax.setValue(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
}

// Removed proxies' pairs, and the cleaning put off for others, in one pass over the pairs.
void GridBroadphase::flushRemovals(btDispatcher* dispatcher) {
    if (dead_.empty() && pairs_->toClean.empty()) return;
    lastDispatcher_ = dispatcher;
    forEachPair(*pairs_, dispatcher, [&](btBroadphasePair& pair) {
        auto* a = static_cast<Proxy*>(pair.m_pProxy0);
        auto* b = static_cast<Proxy*>(pair.m_pProxy1);
        if (a->dead || b->dead) return true;
        if (a->cleanPending || b->cleanPending) pairs_->cleanOverlappingPair(pair, dispatcher);
        return false;
    });
    for (Proxy* p : pairs_->toClean) p->cleanPending = false;
    pairs_->toClean.clear();
    if (dead_.empty()) return;
    size_t kept = 0;
    for (Proxy* p : live_) {
        if (p->dead) continue;
        p->index = static_cast<int32_t>(kept);
        live_[kept++] = p;
    }
    live_.resize(kept);
    pool_.insert(pool_.end(), dead_.begin(), dead_.end());
    dead_.clear();
    gridStale_ = true;
}

int32_t GridBroadphase::classOf(int group) {
    for (size_t c = 0; c < classGroups_.size(); ++c)
        if (classGroups_[c] == group) return static_cast<int32_t>(c);
    classGroups_.push_back(group);
    return static_cast<int32_t>(classGroups_.size() - 1);
}

// The cells a proxy covers, worked out when it is made or moved (not at every build); true when
// they differ from those it covered before.
bool GridBroadphase::place(Proxy& p) const {
    const float fx0 = std::floor(p.m_aabbMin.x() * inv_), fx1 = std::floor(p.m_aabbMax.x() * inv_);
    const float fz0 = std::floor(p.m_aabbMin.z() * inv_), fz1 = std::floor(p.m_aabbMax.z() * inv_);
    const float cells = (fx1 - fx0 + 1.0f) * (fz1 - fz0 + 1.0f);
    const bool wasBig = p.big;
    p.big = !(cells <= kMaxCellsPerProxy); // a NaN bound is big too
    if (p.big) return !wasBig;
    const int32_t x0 = static_cast<int32_t>(fx0), x1 = static_cast<int32_t>(fx1);
    const int32_t z0 = static_cast<int32_t>(fz0), z1 = static_cast<int32_t>(fz1);
    const bool changed = wasBig || x0 != p.x0 || x1 != p.x1 || z0 != p.z0 || z1 != p.z1;
    p.x0 = x0;
    p.x1 = x1;
    p.z0 = z0;
    p.z1 = z1;
    return changed;
}

void GridBroadphase::buildGrid() {
    gridStale_ = false;
    big_.clear();
    entries_.clear();
    entryBucket_.clear();
    size_t count = 0;
    for (Proxy* p : live_) {
        if (!listed(*p)) continue;
        if (p->big) {
            big_.push_back(p);
            continue;
        }
        count += static_cast<size_t>((p->x1 - p->x0 + 1) * (p->z1 - p->z0 + 1));
    }
    uint32_t buckets = 64;
    while (buckets < 2 * count) buckets <<= 1;
    bucketMask_ = buckets - 1;
    // Room doubles past what this build needs: a crowd that spreads over more cells as a level
    // goes on would otherwise take a little more heap at each new widest step.
    auto room = [](auto& v, size_t n) {
        if (v.capacity() < n) v.reserve(2 * n);
    };
    room(bucketStart_, size_t{buckets} + 1);
    room(entryBucket_, count);
    room(entries_, count);
    bucketStart_.assign(buckets + 1, 0);
    for (Proxy* p : live_) {
        if (!listed(*p) || p->big) continue;
        for (int32_t z = p->z0; z <= p->z1; ++z)
            for (int32_t x = p->x0; x <= p->x1; ++x) {
                const uint32_t b = cellHash(x, z, p->cls) & bucketMask_;
                entryBucket_.push_back(b);
                ++bucketStart_[b + 1];
            }
    }
    for (uint32_t b = 0; b < buckets; ++b) bucketStart_[b + 1] += bucketStart_[b];
    entries_.resize(entryBucket_.size());
    // Filled in creation order, so every bucket lists its proxies in that order.
    size_t e = 0;
    for (Proxy* p : live_) {
        if (!listed(*p) || p->big) continue;
        for (int32_t z = p->z0; z <= p->z1; ++z)
            for (int32_t x = p->x0; x <= p->x1; ++x)
                entries_[static_cast<size_t>(bucketStart_[entryBucket_[e++]]++)] = p;
    }
    // bucketStart_[b] now holds the end of bucket b: shift back so bucket b is [start[b], start[b+1]).
    for (uint32_t b = buckets; b > 0; --b) bucketStart_[b] = bucketStart_[b - 1];
    bucketStart_[0] = 0;
}

// Every live proxy but p that shares a cell with it or is big, each once, among those whose
// filter group meets `mask`.
template <class F>
void GridBroadphase::forEachNear(const Proxy& p, int mask, F&& f) {
    ++stamp_;
    if (p.big) {
        for (Proxy* q : live_)
            if (q != &p && !q->dead && (q->m_collisionFilterGroup & mask)) f(*q);
        return;
    }
    for (int32_t c = 0; c < static_cast<int32_t>(classGroups_.size()); ++c) {
        if (!(classGroups_[static_cast<size_t>(c)] & mask)) continue;
        for (int32_t z = p.z0; z <= p.z1; ++z)
            for (int32_t x = p.x0; x <= p.x1; ++x) {
                const uint32_t b = cellHash(x, z, c) & bucketMask_;
                for (int32_t i = bucketStart_[b], end = bucketStart_[b + 1]; i < end; ++i) {
                    Proxy* q = entries_[static_cast<size_t>(i)];
                    if (q == &p || q->stamp == stamp_) continue;
                    q->stamp = stamp_;
                    f(*q);
                }
            }
    }
    for (Proxy* q : big_)
        if (q != &p && (q->m_collisionFilterGroup & mask)) f(*q);
}

void GridBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
    flushRemovals(dispatcher);
    if (gridStale_) buildGrid();
    bool anyMoved = false;
    for (Proxy* p : live_) {
        if (!p->moved) continue;
        anyMoved = true;
        forEachNear(*p, p->m_collisionFilterMask, [&](Proxy& q) {
            // A pair of two moved proxies is found from the one made first.
            if (q.moved && q.index < p->index) return;
            if (!layersMeet(*p, q) || !overlaps(*p, q)) return;
            pairs_->addOverlappingPair(p, &q);
        });
    }
    if (anyMoved)
        forEachPair(*pairs_, dispatcher, [](btBroadphasePair& pair) {
            const auto* a = static_cast<Proxy*>(pair.m_pProxy0);
            const auto* b = static_cast<Proxy*>(pair.m_pProxy1);
            return (a->moved || b->moved) && !overlaps(*a, *b);
        });
    for (Proxy* p : live_) p->moved = false;
}

void GridBroadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) {
    Proxy query;
    query.m_aabbMin = aabbMin;
    query.m_aabbMax = aabbMax;
    const float fx0 = std::floor(aabbMin.x() * inv_), fx1 = std::floor(aabbMax.x() * inv_);
    const float fz0 = std::floor(aabbMin.z() * inv_), fz1 = std::floor(aabbMax.z() * inv_);
    if (!((fx1 - fx0 + 1.0f) * (fz1 - fz0 + 1.0f) <= kMaxCellsPerQuery)) {
        for (Proxy* q : live_)
            if (!q->dead && overlaps(query, *q)) callback.process(q);
        return;
    }
    if (gridStale_) buildGrid();
    query.x0 = static_cast<int32_t>(fx0);
    query.x1 = static_cast<int32_t>(fx1);
    query.z0 = static_cast<int32_t>(fz0);
    query.z1 = static_cast<int32_t>(fz1);
    forEachNear(query, ~0, [&](Proxy& q) {
        if (overlaps(query, q)) callback.process(&q);
    });
}

void GridBroadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
                             const btVector3& aabbMin, const btVector3& aabbMax) {
    (void)rayTo;
    for (Proxy* q : live_) {
        if (q->dead) continue;
        const btVector3 bounds[2] = {q->m_aabbMin - aabbMax, q->m_aabbMax - aabbMin};
        btScalar lambda = 0;
        if (btRayAabb2(rayFrom, rayCallback.m_rayDirectionInverse, rayCallback.m_signs, bounds, lambda, 0,
                       rayCallback.m_lambda_max))
            rayCallback.process(q);
    }
}

} // namespace eng::phys
