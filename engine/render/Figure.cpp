/*
 * Turns a pose name and a clock into world matrices for the figure's parts. Name and time come
 * from an Animator on the object or a parent if there is one, else from the pose field and engine
 * clock. The pose is evaluated anew on each call; only the Animator lookup is cached.
 */
#include "engine/render/Figure.h"

#include "eng/anim/Animator.h"
#include "eng/core/Engine.h"
#include "eng/core/Reflection.h"
#include "eng/render/RenderScene.h"

namespace eng {

RS_COMPONENT(Figure) {
    t.field("skinColor", &Figure::skinColor);
    t.field("shirtColor", &Figure::shirtColor);
    t.field("legColor", &Figure::legColor);
    t.field("pose", &Figure::pose);
    t.field("speed", &Figure::speed);
    t.field("phase", &Figure::phase);
}

void Figure::onEnable() {
    // Lets a figure that found no Animator search again after being enabled.
    searched_ = false;
    RenderScene::get().add(this);
}

void Figure::onDisable() {
    if (RenderScene* s = RenderScene::tryGet()) s->remove(this);
}

void Figure::onDestroy() { onDisable(); }

Animator* Figure::animator() const {
    Animator* a = animator_.get();
    // Looked up once, and again when the one found has gone (a skin brings a new model).
    if (!a && (!searched_ || animator_.wasSet())) {
        searched_ = true;
        a = gameObject().getComponentInParent<Animator>();
        animator_ = a;
    }
    return a;
}

const std::string& Figure::currentPose() const {
    if (const Animator* a = animator()) return a->state();
    return pose;
}

float Figure::poseTime() const {
    float t = 0;
    if (const Animator* a = animator()) t = a->stateTime();
    else if (Engine* e = Engine::tryGet()) t = static_cast<float>(e->time());
    // Speed scales the whole elapsed time, so changing it makes the pose jump: at 10 seconds,
    // going from 1 to 1.1 skips to 11.
    return t * speed;
}

FigurePose Figure::currentFigurePose() const {
    const std::string& name = currentPose();
    float t = poseTime();
    const FigurePoses::Entry& entry = FigurePoses::find(name);
    if (entry.loops) {
        float offset = phase;
        // Spreads figures over 0 to 1.998 seconds by slot, the same each frame: slot 1 gives 761 *
        // 0.002 = 1.522.
        if (offset < 0) offset = static_cast<float>((gameObject().slot() * 2654435761u) % 1000u) * 0.002f;
        t += offset;
    }
    return entry.fn(t, FigurePoses::variantOf(name));
}

void Figure::limbTransforms(Mat4 out[kFigurePartCount]) const {
    Mat4 local[kFigurePartCount];
    figureLimbs(currentFigurePose(), local);
    const Mat4& root = transform().localToWorld();
    for (int i = 0; i < kFigurePartCount; ++i) out[i] = root * local[i];
}

} // namespace eng
