/*
 * Takes the place of a sound device by turning elapsed time into whole frames and rendering that
 * many, into a growing buffer while capturing and without a buffer otherwise.
 */
#include "eng/audio/AudioBackend.h"

#include <algorithm>
#include <cmath>

namespace eng {

NullAudioBackend::NullAudioBackend(int32_t rate, int32_t channels)
    : rate_(std::max(1, rate)), channels_(std::clamp(channels, 1, 8)) {}

void NullAudioBackend::update(float dt) {
    if (!voices_ || !(dt > 0.0f)) return;
    const double want = static_cast<double>(dt) * rate_ + carry_;
    // A step of 1/64 s at 44100 Hz wants 689.0625 frames: 689 are rendered and 0.0625 is carried
    // over. The small addend absorbs rounding just below a whole frame.
    const int64_t frames = static_cast<int64_t>(std::floor(want + 1e-6));
    carry_ = std::max(0.0, want - static_cast<double>(frames));
    if (frames <= 0) return;
    if (!capture_) {
        voices_->render(nullptr, static_cast<int32_t>(std::min<int64_t>(frames, INT32_MAX)));
        return;
    }
    const size_t at = captured_.size();
    captured_.resize(at + static_cast<size_t>(frames) * static_cast<size_t>(channels_));
    voices_->render(captured_.data() + at, static_cast<int32_t>(frames));
}

} // namespace eng
