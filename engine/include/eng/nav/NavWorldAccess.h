#pragma once
// Engine-private access to the library objects behind a NavWorld, for benchmarks that compare our
// crowd with the library's own on the very same mesh. Game code never includes this header.
#include "eng/nav/NavWorld.h"

class dtNavMesh;
class dtNavMeshQuery;

namespace eng {

struct NavWorldAccess {
    static dtNavMesh* navMesh(NavWorld& world);
};

} // namespace eng
