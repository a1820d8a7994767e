// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/ui/TextAnimation.h"

namespace game {

void TextAnimation::Scale(eng::GameObject * _text, const eng::Vec3 & targetScale, float _duration) {}
eng::Routine TextAnimation::ShrinkLater(eng::Ref<eng::GameObject> text) { return {}; }

} // namespace game
