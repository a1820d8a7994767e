/*
 * Builds sound clips of interleaved float or 16-bit samples, measures their loudness and writes
 * them as WAV files. Each way of building a clip checks its shape before storing anything. A
 * deferred clip knows its shape at once but gets its samples from a callback on first access, and
 * the result must match the promised shape. That render is guarded so that several threads can ask
 * for the samples together.
 */
#include "eng/audio/SoundClip.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace eng {
namespace {

// The channel count is tested first because the later checks divide by it.
void checkShape(const std::string& name, int32_t channels, int32_t rate, size_t samples) {
    if (channels != 1 && channels != 2)
        throw std::invalid_argument("sound clip '" + name + "': " + std::to_string(channels) +
                                    " channels, expected 1 (mono) or 2 (stereo)");
    if (rate < 8000 || rate > 192000)
        throw std::invalid_argument("sound clip '" + name + "': sample rate " + std::to_string(rate) +
                                    " Hz, expected 8000 to 192000");
    if (samples % static_cast<size_t>(channels) != 0)
        throw std::invalid_argument("sound clip '" + name + "': " + std::to_string(samples) +
                                    " samples is not a whole number of " + std::to_string(channels) +
                                    "-channel frames");
    // The frame count is stored as an int32_t, so a larger one would not survive the cast.
    if (samples / static_cast<size_t>(channels) > static_cast<size_t>(INT32_MAX))
        throw std::invalid_argument("sound clip '" + name + "': too many frames");
}

// Lowest byte first, as WAV requires, whatever the byte order of the machine: 44100 is 0xAC44 and
// goes out as 44 AC 00 00.
void putU32(std::vector<unsigned char>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xff));
}
void putU16(std::vector<unsigned char>& out, uint16_t v) {
    out.push_back(static_cast<unsigned char>(v & 0xff));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

} // namespace

SoundClip SoundClip::fromFloat(std::string name, int32_t channels, int32_t sampleRate, std::vector<float> samples) {
    // Has to run before the name is moved away, since the error messages quote it.
    checkShape(name, channels, sampleRate, samples.size());
    SoundClip c;
    c.name_ = std::move(name);
    c.channels_ = channels;
    c.rate_ = sampleRate;
    c.format_ = SampleFormat::Float32;
    c.frames_ = static_cast<int32_t>(samples.size() / static_cast<size_t>(channels));
    c.f32_ = std::move(samples);
    return c;
}

// Render state held through a shared pointer, so that clips sharing it also share one render and
// one set of samples.
struct SoundClip::Deferred {
    std::once_flag once;
    std::atomic<bool> done{false};
    std::function<SoundClip()> render;
    std::vector<float> f32;
    std::vector<int16_t> s16;
    // Threads that arrive during a render wait for it. If the callback throws or the shape is
    // wrong, the exception reaches the caller, the once flag stays unset and the callback is kept,
    // so the next access tries again.
    void make(const SoundClip& shape) {
        std::call_once(once, [&] {
            SoundClip c = render();
            // Readers size their loops by the promised frame count; a shorter buffer would be read
            // past its end.
            if (c.channels_ != shape.channels_ || c.rate_ != shape.rate_ || c.format_ != shape.format_ ||
                c.frames_ != shape.frames_)
                throw std::logic_error("sound clip '" + shape.name_ +
                                       "': the rendered samples do not have the clip's shape");
            f32 = std::move(c.f32_);
            s16 = std::move(c.s16_);
            // Frees what the callback captured, such as its copy of a recipe.
            render = nullptr;
            // Must come last: a thread that sees true through an acquire load also sees the filled
            // vectors.
            done.store(true, std::memory_order_release);
        });
    }
};

SoundClip SoundClip::deferred(std::string name, int32_t channels, int32_t sampleRate, SampleFormat format,
                              int32_t frames, std::function<SoundClip()> render) {
    // A negative frame count is taken as 0. Channels are raised to 1 only for this product, so a
    // negative count cannot turn into a huge size; checkShape still gets the raw value and refuses
    // it.
    checkShape(name, channels, sampleRate,
               static_cast<size_t>(std::max(0, frames)) * static_cast<size_t>(std::max(1, channels)));
    SoundClip c;
    c.name_ = std::move(name);
    c.channels_ = channels;
    c.rate_ = sampleRate;
    c.format_ = format;
    c.frames_ = std::max(0, frames);
    c.deferred_ = std::make_shared<Deferred>();
    c.deferred_->render = std::move(render);
    return c;
}

bool SoundClip::rendered() const { return !deferred_ || deferred_->done.load(std::memory_order_acquire); }

const std::vector<float>& SoundClip::deferredF32() const {
    // Once the samples exist, this test avoids the cost of call_once.
    if (!deferred_->done.load(std::memory_order_acquire)) deferred_->make(*this);
    return deferred_->f32;
}

const std::vector<int16_t>& SoundClip::deferredS16() const {
    if (!deferred_->done.load(std::memory_order_acquire)) deferred_->make(*this);
    return deferred_->s16;
}

SoundClip SoundClip::fromInt16(std::string name, int32_t channels, int32_t sampleRate, std::vector<int16_t> samples) {
    checkShape(name, channels, sampleRate, samples.size());
    SoundClip c;
    c.name_ = std::move(name);
    c.channels_ = channels;
    c.rate_ = sampleRate;
    c.format_ = SampleFormat::Int16;
    c.frames_ = static_cast<int32_t>(samples.size() / static_cast<size_t>(channels));
    c.s16_ = std::move(samples);
    return c;
}

float SoundClip::peak() const {
    float p = 0.0f;
    const size_t n = static_cast<size_t>(frames_) * static_cast<size_t>(channels_);
    for (size_t i = 0; i < n; ++i) {
        // Dividing by 32768 brings the lowest value, -32768, to exactly -1, so an integer clip
        // peaks at 1 at most.
        const float v = format_ == SampleFormat::Float32 ? f32()[i] : static_cast<float>(s16()[i]) / 32768.0f;
        p = std::max(p, std::fabs(v));
    }
    return p;
}

float SoundClip::rms() const { return rms(0, frames_); }

float SoundClip::rms(int32_t startFrame, int32_t frames) const {
    // The end is counted from the clamped start, so a start of -10 with 100 frames measures frames
    // 0 to 99. The sum is done in 64 bits because start plus length may exceed int32_t. An empty
    // range gives 0.
    const int32_t a = std::clamp(startFrame, 0, frames_);
    const int32_t b = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(a) + frames, a, frames_));
    if (b <= a) return 0.0f;
    double sum = 0.0;
    for (int32_t f = a; f < b; ++f)
        for (int32_t c = 0; c < channels_; ++c) {
            const double v = sample(f, c);
            sum += v * v;
        }
    return static_cast<float>(std::sqrt(sum / (static_cast<double>(b - a) * channels_)));
}

// Builds the whole file in memory and then writes it in one go. A failed write can leave a partial
// file behind; the error text is optional.
bool SoundClip::saveWav(const std::string& path, std::string* error) const {
    const bool isFloat = format_ == SampleFormat::Float32;
    const uint16_t bits = isFloat ? 32 : 16;
    const uint32_t blockAlign = static_cast<uint32_t>(channels_) * (bits / 8);
    const uint32_t dataBytes = static_cast<uint32_t>(frames_) * blockAlign;
    std::vector<unsigned char> out;
    out.reserve(44 + dataBytes);
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    tag("RIFF");
    // The RIFF size leaves out its own 8-byte start: 44 header bytes less 8 is 36.
    putU32(out, 36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    putU32(out, 16);
    putU16(out, isFloat ? 3 : 1); // 3: IEEE float, 1: integer PCM
    putU16(out, static_cast<uint16_t>(channels_));
    putU32(out, static_cast<uint32_t>(rate_));
    // Bytes per second: 44100 Hz in 16-bit stereo has 4-byte frames, which gives 176400.
    putU32(out, static_cast<uint32_t>(rate_) * blockAlign);
    putU16(out, static_cast<uint16_t>(blockAlign));
    putU16(out, bits);
    tag("data");
    putU32(out, dataBytes);
    const size_t n = static_cast<size_t>(frames_) * static_cast<size_t>(channels_);
    for (size_t i = 0; i < n; ++i) {
        if (isFloat) {
            uint32_t u;
            // Copies the bit pattern; reading the float through an integer pointer would break the
            // aliasing rules.
            std::memcpy(&u, &f32()[i], 4);
            putU32(out, u);
        } else {
            putU16(out, static_cast<uint16_t>(s16()[i]));
        }
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        if (error) *error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // Closed even after a failed write, to release the handle. Buffered bytes may only reach the
    // disk here, so its result counts too.
    const bool closed = std::fclose(f) == 0;
    if (!ok || !closed) {
        if (error) *error = "writing '" + path + "' failed: " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace eng
