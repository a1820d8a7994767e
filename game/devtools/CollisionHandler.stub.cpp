// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/devtools/CollisionHandler.h"

namespace game {

void CollisionHandler::onCollisionEnter(const eng::Collision & c) {}
void CollisionHandler::onCollisionStay(const eng::Collision & c) {}
void CollisionHandler::onCollisionExit(const eng::Collision & c) {}
void CollisionHandler::onTriggerEnter(eng::Collider & other) {}
void CollisionHandler::onTriggerStay(eng::Collider & other) {}
void CollisionHandler::onTriggerExit(eng::Collider & other) {}
void CollisionHandler::RelayCollision(bool from3D, const std::string & otherTag, game::CollisionHandler::Moment m) {}
void CollisionHandler::RelayTrigger(bool from3D, const std::string & otherTag, game::CollisionHandler::Moment m) {}

} // namespace game
