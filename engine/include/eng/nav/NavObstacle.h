#pragma once
// An obstacle the crowd keeps clear of while the component is enabled: a box (turned with its
// object about +Y) or an upright cylinder, placed by its object's transform. Changes (enabling,
// moving, resizing) count from the next navigation phase. It never affects the NavAgent on its
// own object, so a figure standing with both can start walking out of it.
#include "eng/core/Component.h"
#include "eng/nav/NavWorld.h"

namespace eng {

class NavObstacle : public Component {
public:
    NavShape shape = NavShape::Box;
    Vec3 center{0.0f, 0.5f, 0.0f}; // in the object's frame
    Vec3 size{1.0f, 1.0f, 1.0f}; // box, in the object's frame
    float radius = 0.5f; // cylinder
    float height = 1.0f; // cylinder
    // Cut a hole into the mesh while standing still, so paths go round; agents avoid it anyway.
    bool carve = true;

    // The volume in world space for the object's current placement.
    NavVolume worldVolume() const;
    NavObstacleId obstacleId() const { return id_; }

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    ~NavObstacle() override;

private:
    friend class Navigation;
    void sync(NavWorld& world);
    void leave();

    NavObstacleId id_;
    NavVolume sentVolume_;
    bool sentCarve_ = true;
};

} // namespace eng
