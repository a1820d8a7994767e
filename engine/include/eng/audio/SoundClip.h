#pragma once
// A block of PCM audio: mono or stereo, interleaved frames, 16-bit integer or 32-bit float samples.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace eng {

enum class SampleFormat { Int16, Float32 };

class SoundClip {
public:
    static constexpr int32_t kDefaultRate = 44100;

    SoundClip() = default;
    // Both throw std::invalid_argument naming the clip when the channel count is not 1 or 2,
    // the rate lies outside 8000..192000 Hz or the sample count is not a whole number of frames.
    static SoundClip fromFloat(std::string name, int32_t channels, int32_t sampleRate, std::vector<float> samples);
    static SoundClip fromInt16(std::string name, int32_t channels, int32_t sampleRate, std::vector<int16_t> samples);
    // A clip whose samples are made by `render` the first time anything reads them (once, from
    // whichever thread reads first); its shape is known at once. `render` must make a clip of
    // exactly this shape. A run that never mixes the sound (headless) never renders it.
    static SoundClip deferred(std::string name, int32_t channels, int32_t sampleRate, SampleFormat format,
                              int32_t frames, std::function<SoundClip()> render);
    // The samples are there (always, but for a deferred clip not read yet).
    bool rendered() const;

    const std::string& name() const { return name_; }
    int32_t channels() const { return channels_; }
    int32_t sampleRate() const { return rate_; }
    SampleFormat format() const { return format_; }
    int32_t frameCount() const { return frames_; }
    bool empty() const { return frames_ == 0; }
    // Seconds.
    float length() const { return rate_ > 0 ? static_cast<float>(frames_) / static_cast<float>(rate_) : 0.0f; }

    // One sample in [-1, 1]; frame and channel must be in range.
    float sample(int32_t frame, int32_t channel) const {
        const size_t i = static_cast<size_t>(frame) * static_cast<size_t>(channels_) + static_cast<size_t>(channel);
        return format_ == SampleFormat::Float32 ? f32()[i] : static_cast<float>(s16()[i]) * (1.0f / 32768.0f);
    }
    const float* floatData() const { return format_ == SampleFormat::Float32 ? f32().data() : nullptr; }
    const int16_t* int16Data() const { return format_ == SampleFormat::Int16 ? s16().data() : nullptr; }

    // Largest absolute sample and root mean square over all samples.
    float peak() const;
    float rms() const;
    // RMS of one window, [startFrame, startFrame + frames), clamped to the clip.
    float rms(int32_t startFrame, int32_t frames) const;

    // Writes a RIFF WAVE file (16-bit PCM or 32-bit float, as stored). On failure returns false
    // and, when error is given, tells what went wrong and where.
    bool saveWav(const std::string& path, std::string* error = nullptr) const;

private:
    std::string name_;
    int32_t channels_ = 1;
    int32_t rate_ = kDefaultRate;
    int32_t frames_ = 0;
    SampleFormat format_ = SampleFormat::Int16;
    std::vector<float> f32_;
    std::vector<int16_t> s16_;
    struct Deferred;
    std::shared_ptr<Deferred> deferred_;
    const std::vector<float>& f32() const { return deferred_ ? deferredF32() : f32_; }
    const std::vector<int16_t>& s16() const { return deferred_ ? deferredS16() : s16_; }
    const std::vector<float>& deferredF32() const;
    const std::vector<int16_t>& deferredS16() const;
};

using SoundClipPtr = std::shared_ptr<const SoundClip>;

} // namespace eng
