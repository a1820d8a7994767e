#pragma once
// Engine types the game's headers refer to. Game headers hold references to these (eng::Ref)
// and include the engine headers only in their .cpp files.
#include "eng/core/ActionList.h"
#include "eng/core/Component.h"
#include "eng/core/Event.h"
#include "eng/core/Handle.h"
#include "eng/core/Layers.h"
#include "eng/core/Math.h"
#include "eng/core/Reflection.h"
#include "eng/core/Routine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace eng {
class Animator;
class AudioSource;
class BoxCollider;
class Button;
class Camera;
class CameraBrain;
class Canvas;
class Collider;
class Image;
class Joystick;
class MeshRenderer;
class NavAgent;
class NavObstacle;
class NavSurface;
class ParabolaFollower;
class ParticleEffect;
class PathFollower;
class PathNode;
class RectTransform;
class RigidBody;
class SplinePath;
class Text;
class VirtualCamera;
} // namespace eng

namespace game {
// A transform set in the scene is a reference to its object; use ->transform().
using TransformRef = eng::Ref<eng::GameObject>;
using ObjectRef = eng::Ref<eng::GameObject>;
} // namespace game
