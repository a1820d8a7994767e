/*
 * Mixes a fixed pool of voices into one interleaved float buffer. The public calls take the same
 * mutex, so starting, stopping and rendering can come from different threads. A started voice is
 * known by its slot plus a generation number, and later calls look it up by both. Rendering adds
 * up the active voices that are not held and marks the ended ones inactive; their clips stay
 * referenced until they are collected or the slot is reused.
 */
#include "eng/audio/VoiceMixer.h"

#include "eng/core/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace eng {

VoiceMixer::VoiceMixer(int32_t outputRate, int32_t outputChannels) : rate_(outputRate), channels_(outputChannels) {}

// The rate is a divisor in mixVoice, so it is kept at 1 or more.
void VoiceMixer::setOutputFormat(int32_t rate, int32_t channels) {
    std::lock_guard lock(mutex_);
    rate_ = std::max(1, rate);
    channels_ = std::clamp(channels, 1, 8);
}

// Call with the mutex held. An id whose slot was since given to another voice fails the generation
// test, so stale ids find nothing.
const VoiceMixer::Voice* VoiceMixer::find(VoiceId id) const {
    if (id.index < 0 || id.index >= kMaxVoices) return nullptr;
    const Voice& v = voices_[static_cast<size_t>(id.index)];
    return v.active && v.generation == id.generation ? &v : nullptr;
}
VoiceMixer::Voice* VoiceMixer::find(VoiceId id) {
    return const_cast<Voice*>(static_cast<const VoiceMixer*>(this)->find(id));
}

VoiceId VoiceMixer::start(const VoiceStart& s) {
    if (!s.clip || s.clip->empty()) return {};
    std::lock_guard lock(mutex_);
    int32_t slot = -1;
    for (int32_t i = 0; i < kMaxVoices && slot < 0; ++i)
        if (!voices_[static_cast<size_t>(i)].active) slot = i;
    if (slot < 0) {
        // Steal: the oldest one-shot, else the oldest voice.
        uint64_t best = UINT64_MAX;
        // The first pass looks at one-shots only, and the second at every voice if the first found
        // none. With a loop of serial 5 and one-shots of serials 7 and 9, the voice with serial 7
        // goes although 5 is older.
        for (int pass = 0; pass < 2 && slot < 0; ++pass)
            for (int32_t i = 0; i < kMaxVoices; ++i) {
                const Voice& v = voices_[static_cast<size_t>(i)];
                if ((pass == 1 || v.oneShot) && v.serial < best) {
                    best = v.serial;
                    slot = i;
                }
            }
        if (Log::wants(LogLevel::Debug))
            Log::debug("audio: all " + std::to_string(kMaxVoices) + " voices busy; '" +
                       voices_[static_cast<size_t>(slot)].clip->name() + "' gives way to '" + s.clip->name() + "'");
    }
    Voice& v = voices_[static_cast<size_t>(slot)];
    // Read before the reset below wipes it. The higher number makes ids of the slot's previous
    // voice stale.
    const uint32_t gen = v.generation + 1;
    v = Voice{};
    v.clip = s.clip;
    v.pitch = s.pitch;
    // Both gains start equal, so a new voice begins at its full gain instead of ramping up.
    v.gain = v.targetGain = s.gain;
    v.scale = s.scale;
    v.owner = s.owner;
    v.generation = gen;
    v.serial = ++serial_;
    v.active = true;
    v.loop = s.loop;
    v.oneShot = s.oneShot;
    return {slot, gen};
}

void VoiceMixer::stop(VoiceId id) {
    std::lock_guard lock(mutex_);
    if (Voice* v = find(id)) v->active = false;
}

void VoiceMixer::stopOwner(int32_t owner) {
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_)
        if (v.active && v.owner == owner) v.active = false;
}

bool VoiceMixer::playing(VoiceId id) const {
    std::lock_guard lock(mutex_);
    return find(id) != nullptr;
}

bool VoiceMixer::ownerPlaying(int32_t owner) const {
    std::lock_guard lock(mutex_);
    for (const Voice& v : voices_)
        if (v.active && v.owner == owner) return true;
    return false;
}

float VoiceMixer::position(VoiceId id) const {
    std::lock_guard lock(mutex_);
    const Voice* v = find(id);
    // The position counts clip frames, so dividing by the clip's own rate gives seconds: frame
    // 22050 of a 44100 Hz clip is 0.5, whatever the pitch.
    return v ? static_cast<float>(v->pos / v->clip->sampleRate()) : 0.0f;
}

void VoiceMixer::setLoop(VoiceId id, bool loop) {
    std::lock_guard lock(mutex_);
    if (Voice* v = find(id)) v->loop = loop;
}

// Voices end by a cleared flag alone, so without this call a finished clip stays referenced until
// its slot is taken again.
void VoiceMixer::collect() {
    // Take the finished clips out under the lock, release them after it.
    std::array<SoundClipPtr, kMaxVoices> dropped;
    {
        std::lock_guard lock(mutex_);
        for (size_t i = 0; i < voices_.size(); ++i)
            if (!voices_[i].active && voices_[i].clip) dropped[i] = std::move(voices_[i].clip);
    }
}

int32_t VoiceMixer::activeCount() const {
    std::lock_guard lock(mutex_);
    int32_t n = 0;
    for (const Voice& v : voices_) n += v.active ? 1 : 0;
    return n;
}

int64_t VoiceMixer::renderedFrames() const {
    std::lock_guard lock(mutex_);
    return rendered_;
}

// A null buffer moves the voices on without producing sound. The early return also keeps a zero
// frame count away from the division in mixVoice.
void VoiceMixer::render(float* out, int32_t frames) {
    if (frames <= 0) return;
    std::lock_guard lock(mutex_);
    // Voices are added onto the buffer, so it must start silent. The size depends on the channel
    // count, which is why this happens under the lock.
    if (out) std::memset(out, 0, sizeof(float) * static_cast<size_t>(frames) * static_cast<size_t>(channels_));
    for (Voice& v : voices_)
        if (v.active && !v.held) mixVoice(v, out, frames);
    rendered_ += frames;
}

// Marks the voices active right now. They keep their slots and positions while render passes over
// them, and still count as playing.
void VoiceMixer::holdAll() {
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_)
        if (v.active) v.held = true;
}

void VoiceMixer::releaseHeld() {
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_) v.held = false;
}

int32_t VoiceMixer::heldCount() const {
    std::lock_guard lock(mutex_);
    int32_t n = 0;
    for (const Voice& v : voices_) n += v.active && v.held;
    return n;
}

void VoiceMixer::mixVoice(Voice& v, float* out, int32_t frames) {
    const SoundClip& c = *v.clip;
    const int32_t n = c.frameCount();
    // Clip frames to advance per output frame: a 22050 Hz clip at pitch 1 on a 44100 Hz output
    // gives 0.5.
    const double step = static_cast<double>(v.pitch) * c.sampleRate() / rate_;
    const double end = static_cast<double>(n);
    if (!out) {
        // Advance only.
        v.pos += step * frames;
        if (v.pos >= end) {
            // The remainder keeps the overshoot: position 130 in a loop of 100 frames continues at
            // 30.
            if (v.loop) v.pos = std::fmod(v.pos, end);
            else v.active = false;
        }
        v.gain = v.targetGain;
        return;
    }
    const float g0 = v.gain;
    // The gain moves in equal steps across the block: from 0 to 1 over 4 frames it is 0, 0.25,
    // 0.5, 0.75, and the target itself is set after the loop.
    const float dg = (v.targetGain - g0) / static_cast<float>(frames);
    const int32_t inCh = c.channels();
    for (int32_t f = 0; f < frames; ++f) {
        if (v.pos >= end) {
            if (!v.loop) {
                v.active = false;
                break;
            }
            v.pos = std::fmod(v.pos, end);
        }
        const int32_t i0 = static_cast<int32_t>(v.pos);
        int32_t i1 = i0 + 1;
        // Past the last frame a loop blends towards its first frame, which avoids a jump at the
        // seam, while other voices repeat the last one.
        if (i1 >= n) i1 = v.loop ? 0 : i0;
        // Weight of the second frame: at position 10.25 the result is three quarters of frame 10
        // and one quarter of frame 11.
        const float t = static_cast<float>(v.pos - i0);
        const float g = g0 + dg * static_cast<float>(f);
        float* o = out + static_cast<size_t>(f) * static_cast<size_t>(channels_);
        if (inCh == 1) {
            const float s = (c.sample(i0, 0) + (c.sample(i1, 0) - c.sample(i0, 0)) * t) * g;
            for (int32_t k = 0; k < channels_; ++k) o[k] += s;
        } else {
            // Clips with more than one channel use their first two. A mono output gets the
            // average, and outputs beyond the second get nothing from them.
            const float l = (c.sample(i0, 0) + (c.sample(i1, 0) - c.sample(i0, 0)) * t) * g;
            const float r = (c.sample(i0, 1) + (c.sample(i1, 1) - c.sample(i0, 1)) * t) * g;
            if (channels_ == 1) {
                o[0] += 0.5f * (l + r);
            } else {
                o[0] += l;
                o[1] += r;
            }
        }
        v.pos += step;
    }
    // Catches a voice that ran out exactly with the block, so it stops counting as playing now and
    // not one render later.
    if (v.pos >= end && !v.loop) v.active = false;
    v.gain = v.targetGain;
}

} // namespace eng
