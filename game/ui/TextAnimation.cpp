/*
 * Tweens a text object's scale; on completion ShrinkLater waits half a second and calls Scale
 * again with a target of zero.
 */
#include "game/ui/TextAnimation.h"

#include "eng/core/Tween.h"

namespace game {

void TextAnimation::Scale(eng::GameObject* _text, const eng::Vec3& targetScale, float _duration) {
    if (!_text) return;
    eng::Tweens::cancelAll(*_text);
    // Both Refs are tested when the tween ends, as either object may be gone by then.
    eng::Ref<TextAnimation> self(this);
    eng::Ref<eng::GameObject> text(_text);
    eng::Tweens::scaleTo(*_text, targetScale, _duration).onComplete([self, text] {
        if (auto* s = self.get()) s->startRoutine(s->ShrinkLater(text));
    });
}

eng::Routine TextAnimation::ShrinkLater(eng::Ref<eng::GameObject> text) {
    co_await eng::waitSeconds(0.5f);
    if (auto* t = text.get()) Scale(t, eng::Vec3(0.0f), 1.0f);
}

RS_COMPONENT(TextAnimation) { t.method("Control", &TextAnimation::Control); }

} // namespace game
