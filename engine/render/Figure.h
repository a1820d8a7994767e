#pragma once
// A figure made of primitives (body, head, two arms, two legs), posed by name (FigurePoses):
// the state of an Animator on its object or a parent when there is one ("Run", "Dance",
// "PanicRun", ...), otherwise its own `pose`. Render-only: it never moves its object.
// Disabling the component hides the figure.
#include "eng/core/Component.h"
#include "eng/core/Math.h"
#include "eng/render/FigurePose.h"

#include <string>

namespace eng {

class Animator;

class Figure : public Component {
public:
    Color skinColor{1.0f, 0.82f, 0.68f, 1};
    Color shirtColor{0.25f, 0.55f, 0.95f, 1};
    Color legColor{0.2f, 0.25f, 0.4f, 1};
    // Used when no Animator drives the figure.
    std::string pose = "Idle";
    // Animation rate (1 = as authored).
    float speed = 1.0f;
    // Seconds added to the clock of looping poses so that a crowd does not move in step;
    // below 0 picks one from the object.
    float phase = -1.0f;

    // The pose name shown now and the seconds into it (times the speed).
    const std::string& currentPose() const;
    float poseTime() const;
    // The pose shown this frame (the phase of a looping one applied).
    FigurePose currentFigurePose() const;
    // Placement of every part in world space this frame.
    void limbTransforms(Mat4 out[kFigurePartCount]) const;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    Animator* animator() const;
    mutable Ref<Animator> animator_;
    mutable bool searched_ = false;
};

} // namespace eng
