// The crowd's own corridor against the navigation library's: the same way, the same moves and
// the same queries give the same positions, heights, polygons and corners, bit for bit, both
// where an agent stays in its polygon (no walk, a height look-up on level ground or on a slope)
// and where it crosses into the next.
#include "engine/nav/NavWorldImpl.h"

#include <DetourPathCorridor.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

using eng::Vec3;

// A road 8 wide: level for 20 m, a slope up 2 m over the next 10, level again; a pillar on the
// first stretch so that the way has corners.
eng::NavGeometry roadWithSlope() {
    eng::NavGeometry g;
    auto quad = [&](float z0, float y0, float z1, float y1) {
        g.addTriangle(Vec3(-4.0f, y0, z0), Vec3(-4.0f, y1, z1), Vec3(4.0f, y0, z0));
        g.addTriangle(Vec3(4.0f, y0, z0), Vec3(-4.0f, y1, z1), Vec3(4.0f, y1, z1));
    };
    quad(0.0f, 0.0f, 20.0f, 0.0f);
    quad(20.0f, 0.0f, 30.0f, 2.0f);
    quad(30.0f, 2.0f, 40.0f, 2.0f);
    g.addBox(Vec3(0.5f, 1.0f, 10.0f), Vec3(1.0f, 1.0f, 1.0f));
    return g;
}

bool sameBits(const float* a, const float* b) { return std::memcmp(a, b, sizeof(float) * 3) == 0; }

void expectSame(const dtPathCorridor& lib, const eng::nav::NavCorridor& ours, int step) {
    ASSERT_TRUE(sameBits(lib.getPos(), ours.getPos()))
        << "step " << step << ": position (" << lib.getPos()[0] << ", " << lib.getPos()[1] << ", " << lib.getPos()[2]
        << ") against (" << ours.getPos()[0] << ", " << ours.getPos()[1] << ", " << ours.getPos()[2] << ")";
    ASSERT_TRUE(sameBits(lib.getTarget(), ours.getTarget())) << "step " << step << ": path end";
    ASSERT_EQ(lib.getPathCount(), ours.getPathCount()) << "step " << step;
    for (int i = 0; i < lib.getPathCount(); ++i) ASSERT_EQ(lib.getPath()[i], ours.getPath()[i]) << "step " << step;
}

// The library's corridor and ours, on the same way.
struct Corridors {
    dtPathCorridor lib;
    std::vector<dtPolyRef> store = std::vector<dtPolyRef>(eng::nav::kMaxCorridor);
    eng::nav::NavCorridor ours;
    Corridors() {
        lib.init(eng::nav::kMaxCorridor);
        ours.attach(store.data(), eng::nav::kMaxCorridor);
    }
    void set(dtPolyRef startRef, const float* start, const float* end, const dtPolyRef* path, int npath) {
        lib.reset(startRef, start);
        ours.reset(startRef, start);
        lib.setCorridor(end, path, npath);
        ours.setCorridor(end, path, npath);
    }
};

struct CorridorRoad : ::testing::Test {
    eng::NavWorld::Impl world{eng::NavCrowdSettings{}};
    dtNavMeshQuery* query = nullptr;
    const dtQueryFilter& filter = world.filter;
    const float half[3] = {2.0f, 4.0f, 2.0f};
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(world.buildMesh(roadWithSlope(), eng::NavBuildSettings{}, &error)) << error;
        query = world.query.get();
    }
};

TEST_F(CorridorRoad, TheCorridorMovesAndAnswersAsTheLibrarysDoes) {
    dtNavMeshQuery& query = *this->query;
    Corridors both;
    dtPathCorridor& lib = both.lib;
    eng::nav::NavCorridor& ours = both.ours;

    std::mt19937 rng(5);
    std::uniform_real_distribution<float> across(-3.5f, 3.5f), along(0.5f, 39.5f), unit(-1.0f, 1.0f);
    int stayed = 0, stayedOnSlope = 0, crossed = 0, shortcuts = 0, corners = 0;
    for (int trip = 0; trip < 120; ++trip) {
        const float from[3] = {across(rng), 3.0f, along(rng)}, to[3] = {across(rng), 3.0f, along(rng)};
        dtPolyRef startRef = 0, endRef = 0;
        float start[3], end[3];
        ASSERT_TRUE(dtStatusSucceed(query.findNearestPoly(from, half, &filter, &startRef, start)) && startRef);
        ASSERT_TRUE(dtStatusSucceed(query.findNearestPoly(to, half, &filter, &endRef, end)) && endRef);
        dtPolyRef path[eng::nav::kMaxCorridor];
        int npath = 0;
        query.findPath(startRef, endRef, start, end, &filter, path, &npath, eng::nav::kMaxCorridor);
        ASSERT_GT(npath, 0);
        if (trip % 2 == 1) {
            // A way with a detour (over a point off to the side), as a way found before the
            // ground changed may be: shortcuts have something to cut.
            const float aside[3] = {across(rng), 3.0f, along(rng)};
            dtPolyRef viaRef = 0;
            float via[3];
            query.findNearestPoly(aside, half, &filter, &viaRef, via);
            int nfirst = 0, nsecond = 0;
            query.findPath(startRef, viaRef, start, via, &filter, path, &nfirst, eng::nav::kMaxCorridor / 2);
            query.findPath(viaRef, endRef, via, end, &filter, path + nfirst - 1, &nsecond, eng::nav::kMaxCorridor / 2);
            npath = nfirst + nsecond - 1;
        }
        both.set(startRef, start, end, path, npath);
        expectSame(lib, ours, 0);
        for (int step = 1; step < 200; ++step) {
            // Mostly a running crowd's small steps towards the first corner, now and then a long one.
            float verts[4 * 3], ourVerts[4 * 3];
            unsigned char flags[4], ourFlags[4];
            dtPolyRef polys[4], ourPolys[4];
            const int n = lib.findCorners(verts, flags, polys, 4, &query, &filter);
            ASSERT_EQ(n, ours.findCorners(ourVerts, ourFlags, ourPolys, 4, query)) << "step " << step;
            ASSERT_EQ(0, std::memcmp(verts, ourVerts, sizeof(float) * 3 * static_cast<size_t>(n)));
            ASSERT_EQ(0, std::memcmp(flags, ourFlags, static_cast<size_t>(n)));
            ASSERT_EQ(0, std::memcmp(polys, ourPolys, sizeof(dtPolyRef) * static_cast<size_t>(n)));
            corners += n;
            if (n == 0) break;
            const float* p = lib.getPos();
            const float stride = step % 23 == 0 ? 1.5f : 0.06f;
            float dx = verts[0] - p[0] + unit(rng) * 0.3f, dz = verts[2] - p[2] + unit(rng) * 0.3f;
            const float len = std::sqrt(dx * dx + dz * dz);
            if (len > stride) dx *= stride / len, dz *= stride / len;
            const float next[3] = {p[0] + dx, p[1], p[2] + dz};
            const dtPolyRef first = lib.getFirstPoly();
            const float y = p[1];
            ASSERT_EQ(lib.movePosition(next, &query, &filter), ours.movePosition(next, query, filter));
            if (lib.getFirstPoly() == first) {
                ++stayed;
                if (lib.getPos()[1] != y) ++stayedOnSlope;
            } else {
                ++crossed;
            }
            expectSame(lib, ours, step);
            if (step % 7 == 0) {
                const float moved[3] = {end[0] + unit(rng) * 0.4f, end[1], end[2] + unit(rng) * 0.4f};
                ASSERT_EQ(lib.moveTargetPosition(moved, &query, &filter), ours.moveTargetPosition(moved, query, filter));
                expectSame(lib, ours, step);
            }
            if (step % 5 == 1) {
                const int before = lib.getPathCount();
                const float* toward = step % 10 == 1 ? end : &verts[(n - 1) * 3];
                lib.optimizePathVisibility(toward, 9.0f, &query, &filter);
                ours.optimizePathVisibility(toward, 9.0f, query, filter);
                shortcuts += before != lib.getPathCount();
                expectSame(lib, ours, step);
            }
            if (step % 11 == 3) {
                const int before = lib.getPathCount();
                ASSERT_EQ(lib.optimizePathTopology(&query, &filter), ours.optimizePathTopology(query, filter));
                shortcuts += before != lib.getPathCount();
                expectSame(lib, ours, step);
            }
        }
    }
    // Every kind of move was made, and often.
    EXPECT_GT(stayed, 1000);
    EXPECT_GT(stayedOnSlope, 50);
    EXPECT_GT(crossed, 100);
    EXPECT_GT(shortcuts, 5);
    EXPECT_GT(corners, 1000);
}

TEST_F(CorridorRoad, TheCorridorKeepsTheValidPartOfItsWayAsTheLibrarysDoes) {
    dtNavMeshQuery& query = *this->query;
    const float from[3] = {-2.0f, 1.0f, 1.0f}, to[3] = {2.0f, 3.0f, 38.0f};
    dtPolyRef startRef = 0, endRef = 0;
    float start[3], end[3];
    query.findNearestPoly(from, half, &filter, &startRef, start);
    query.findNearestPoly(to, half, &filter, &endRef, end);
    dtPolyRef path[eng::nav::kMaxCorridor];
    int npath = 0;
    query.findPath(startRef, endRef, start, end, &filter, path, &npath, eng::nav::kMaxCorridor);
    ASSERT_GT(npath, 3);

    // Polygons the filter no longer lets through stand for polygons a rebuilt tile took away:
    // one in the middle of the way, then the first.
    dtNavMesh& mesh = *world.navMesh;
    for (int cut : {npath / 2, 0}) {
        Corridors both;
        both.set(startRef, start, end, path, npath);
        dtPathCorridor& lib = both.lib;
        eng::nav::NavCorridor& ours = both.ours;
        unsigned short flags = 0;
        mesh.getPolyFlags(path[cut], &flags);
        mesh.setPolyFlags(path[cut], 0);
        EXPECT_FALSE(lib.isValid(npath, &query, &filter));
        EXPECT_FALSE(ours.isValid(npath, query, filter));
        EXPECT_EQ(lib.isValid(cut, &query, &filter), ours.isValid(cut, query, filter));
        const float safe[3] = {0.0f, 0.0f, 0.5f};
        lib.trimInvalidPath(startRef, safe, &query, &filter);
        ours.trimInvalidPath(startRef, safe, query, filter);
        expectSame(lib, ours, cut);
        EXPECT_EQ(ours.getPathCount(), cut == 0 ? 1 : cut);
        mesh.setPolyFlags(path[cut], flags);
    }
}

} // namespace
