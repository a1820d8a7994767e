/*
 * Turns a sound recipe into a clip. The recipe is validated, its length worked out, and every note
 * of every layer is added into one interleaved float buffer; echo, loop cross-fade, gain,
 * normalizing and conversion to the output format follow in that order. The steps after validation
 * rely on its ranges and do not repeat the checks. Noise comes from seeded generators, so a recipe
 * gives the same noise on each render. Rendering can also be put off until the samples are needed,
 * and note names can be turned into frequencies.
 */
#include "eng/audio/Synth.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace eng {
namespace {

constexpr double kTwoPi = 6.283185307179586;
// Limits the times in a recipe as well as the length worked out from its layers, and so the size
// of the render buffer.
constexpr float kMaxClipSeconds = 30.0f;

std::string fmt(float v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

std::string soundLabel(const SynthRecipe& r) { return "sound '" + (r.name.empty() ? std::string("?") : r.name) + "'"; }

[[noreturn]] void fail(const SynthRecipe& r, const std::string& what) { throw SynthError(soundLabel(r) + ": " + what); }

// Both bounds are allowed. NaN fails neither comparison, so it needs the isfinite test.
void checkRange(const SynthRecipe& r, const std::string& where, const char* field, float v, float lo, float hi) {
    if (!std::isfinite(v) || v < lo || v > hi)
        fail(r, where + field + " is " + fmt(v) + ", expected " + fmt(lo) + " to " + fmt(hi));
}

// Deterministic noise source.
struct XorShift {
    uint32_t s;
    // A state of 0 would stay 0 through every shift and xor, so seed 0 is swapped for a fixed
    // non-zero value.
    explicit XorShift(uint32_t seed) : s(seed ? seed : 0x6d2b79f5u) {}
    float next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        // Scales the 32-bit state to the range -1 to 1.
        return static_cast<float>(s) * (2.0f / 4294967295.0f) - 1.0f;
    }
};

// Band-limiting correction for the steps of square and saw waves.
double polyBlep(double t, double dt) {
    // Here t is the phase from 0 to 1 and dt the phase step per sample. Only samples within one
    // step of the wrap are changed.
    if (dt <= 0.0) return 0.0;
    if (t < dt) {
        // Just after the step: t 0.005 with dt 0.01 becomes 0.5 and returns -0.25, which softens a
        // square's 1 to 0.75.
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        // Just before the step, the mirror case: t 0.995 with dt 0.01 becomes -0.5 and returns
        // 0.25, so -1 turns into -0.75.
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// The exponential curve moves by equal ratios: halfway from 200 to 800 it gives 400, where the
// linear one gives 500. A ratio needs both ends above 0, so a sweep from or to 0 is linear
// whatever the recipe says.
double sweepValue(double a, double b, double u, SweepCurve curve) {
    if (a == b) return a;
    if (curve == SweepCurve::Exponential && a > 0.0 && b > 0.0) return a * std::pow(b / a, u);
    return a + (b - a) * u;
}

// Level at t seconds after the note starts. Attack rises in a straight line, decay and release
// fall along a squared curve, and the release begins when the gate closes.
double envelopeLevel(const SynthEnvelope& e, double gate, double t) {
    auto held = [&](double x) {
        if (x < e.attack) return e.attack > 0.0 ? x / e.attack : 1.0;
        x -= e.attack;
        // With a decay of 0 this is false, which also keeps the division below from dividing by 0.
        if (x < e.decay) {
            const double k = 1.0 - x / e.decay;
            return e.sustain + (1.0 - e.sustain) * k * k;
        }
        return static_cast<double>(e.sustain);
    };
    if (t < gate) return held(t);
    if (e.release <= 0.0) return 0.0;
    const double x = (t - gate) / e.release;
    if (x >= 1.0) return 0.0;
    const double k = 1.0 - x;
    // The release starts from the level reached at the gate, so a short note does not jump. With
    // attack 0.1 and gate 0.05 it starts at 0.5, and halfway through the release the level is
    // 0.125.
    return held(gate) * k * k;
}

// Frequency tuned to a whole number of cycles in `period` seconds, so that a loop wraps in phase.
double tuneToPeriod(double f, double period) {
    // 440.3 Hz over 0.5 s is 220.15 cycles, rounded to 220, giving 440 Hz. At least one cycle is
    // kept, so a slow 0.2 Hz modulation in a 1 s loop becomes 1 Hz. A rate of 0 stays 0 and so
    // stays off.
    if (f <= 0.0 || period <= 0.0) return f;
    return std::max(1.0, std::round(f * period)) / period;
}

// What the notes of one render share. It only refers to the recipe and the buffer, which must
// outlive it; the buffer holds totalFrames times the channel count.
struct LayerRender {
    const SynthRecipe& recipe;
    std::vector<float>& buf;
    int32_t totalFrames;
    double loopSeconds; // > 0 for loop clips
    double tailSeconds; // loop cross-fade tail beyond the loop end
};

// Adds one note to the buffer. Phase, filter state and noise generator are local, so notes do not
// disturb each other and a layer's notes may overlap.
void renderNote(const LayerRender& ctx, const SynthLayer& layer, double startSec, double f0, double f1, uint32_t seed) {
    const SynthRecipe& r = ctx.recipe;
    const double sr = r.sampleRate;
    const int32_t ch = r.channels;
    double gate = layer.duration;
    double vibRate = layer.vibrato.rate, tremRate = layer.tremolo.rate;
    // In a loop, a layer that spans the whole loop is held steady (no envelope) and keeps
    // sounding across the wrap; its tones and modulations are tuned to repeat with the loop.
    bool held = false;
    if (ctx.loopSeconds > 0.0) {
        // The small tolerance lets a layer count as spanning the loop when rounding to whole
        // frames made the loop slightly longer than the layer.
        held = startSec <= 0.0 && startSec + gate >= ctx.loopSeconds - 1e-4;
        // Sounds on through the tail, because the cross-fade needs real signal from beyond the
        // loop end.
        if (held) gate = ctx.loopSeconds + ctx.tailSeconds;
        // A sweep has no single frequency to tune, and for noise the value is only the rate of new
        // random values, so both are left alone.
        if (f0 == f1 && layer.wave != Waveform::Noise) f0 = f1 = tuneToPeriod(f0, ctx.loopSeconds);
        vibRate = tuneToPeriod(vibRate, ctx.loopSeconds);
        tremRate = tuneToPeriod(tremRate, ctx.loopSeconds);
    }
    const double sounding = gate + (held ? 0.0 : layer.envelope.release);
    // Without a sweep time the sweep lasts as long as the note sounds, release included; with one,
    // the pitch stays at its end value afterwards.
    const double sweepT = layer.sweepTime > 0.0f ? layer.sweepTime : sounding;
    const int64_t first = std::llround(startSec * sr);
    const int64_t count = static_cast<int64_t>(std::ceil(sounding * sr));
    // Highest tone frequency and low-pass cut-off in use, a little below half the sample rate:
    // 19845 Hz at 44100.
    const double nyquistGuard = sr * 0.45;

    double gl = 1.0, gr = 1.0;
    if (ch == 2) {
        // Maps pan from -1 to 1 onto a quarter circle, which keeps the total power equal. In the
        // centre cosine and sine are both 0.707, and the factor of root 2 makes each gain 1; hard
        // left gives 1.414 and 0.
        const double a = (static_cast<double>(layer.pan) + 1.0) * (kTwoPi / 8.0);
        gl = std::cos(a) * std::sqrt(2.0);
        gr = std::sin(a) * std::sqrt(2.0);
    }
    XorShift rng(seed);
    double phase = 0.0;
    float hold = rng.next();
    double lp = 0.0, hpLow = 0.0;
    const bool hasLp = layer.lowPassStart > 0.0f || layer.lowPassEnd > 0.0f;
    const bool hasHp = layer.highPassStart > 0.0f || layer.highPassEnd > 0.0f;
    // One-pole coefficient for a cut-off; worked out once when the cut-off does not move.
    auto coef = [&](double fc) { return 1.0 - std::exp(-kTwoPi * std::min(fc, nyquistGuard) / sr); };
    const bool lpFixed = layer.lowPassStart == layer.lowPassEnd, hpFixed = layer.highPassStart == layer.highPassEnd;
    const double lpFixedCoef = coef(layer.lowPassStart), hpFixedCoef = coef(layer.highPassStart);

    for (int64_t i = 0; i < count; ++i) {
        const int64_t frame = first + i;
        // A note that runs past the clip is cut here, which also keeps the buffer index in range.
        if (frame >= ctx.totalFrames) break;
        const double t = static_cast<double>(i) / sr;
        const double u = std::min(t / sweepT, 1.0);
        double f = sweepValue(f0, f1, u, layer.sweep);
        // Depth is in semitones, hence the 12 per octave: a depth of 12 swings the pitch between
        // half and double.
        if (layer.vibrato.depth != 0.0f && vibRate > 0.0)
            f *= std::exp2(layer.vibrato.depth * std::sin(kTwoPi * vibRate * t) / 12.0);
        // Applied after the vibrato, which can push the pitch above the limit.
        f = std::min(f, nyquistGuard);
        const double dt = f / sr;

        double x;
        switch (layer.wave) {
        case Waveform::Sine: x = std::sin(kTwoPi * phase); break;
        case Waveform::Square: {
            const double duty = layer.duty;
            // The second correction smooths the falling edge. Shifting the phase by 1 minus duty
            // puts that edge at 0: with duty 0.25, phase 0.25 maps to 0.
            x = (phase < duty ? 1.0 : -1.0) + polyBlep(phase, dt) - polyBlep(std::fmod(phase + 1.0 - duty, 1.0), dt);
            break;
        }
        // The saw drops at the wrap where the square rises, so its correction is subtracted.
        case Waveform::Saw: x = 2.0 * phase - 1.0 - polyBlep(phase, dt); break;
        case Waveform::Triangle: x = 4.0 * std::fabs(phase - 0.5) - 1.0; break;
        case Waveform::Noise:
        // With a frequency above 0 the random value is held until the phase wraps, so a lower
        // frequency sounds coarser. At 0 each sample gets a fresh value.
        default: x = f > 0.0 ? hold : rng.next(); break;
        }
        phase += dt;
        if (phase >= 1.0) {
            phase -= std::floor(phase);
            if (layer.wave == Waveform::Noise) hold = rng.next();
        }

        if (hasLp) {
            const double fc =
                lpFixed ? layer.lowPassStart : sweepValue(layer.lowPassStart, layer.lowPassEnd, u, layer.sweep);
            // A cut-off of 0 or above the limit lets the signal through unfiltered.
            if (fc > 0.0 && fc < nyquistGuard) {
                lp += (lpFixed ? lpFixedCoef : coef(fc)) * (x - lp);
                x = lp;
            } else {
                // Follows the signal while bypassed, so that a sweep that brings the filter back
                // in does not start from a stale value.
                lp = x;
            }
        }
        if (hasHp) {
            const double fc =
                hpFixed ? layer.highPassStart : sweepValue(layer.highPassStart, layer.highPassEnd, u, layer.sweep);
            if (fc > 0.0) {
                // Tracks the part below the cut-off and takes it away, which leaves the highs.
                hpLow += (hpFixed ? hpFixedCoef : coef(fc)) * (x - hpLow);
                x -= hpLow;
            }
        }
        double amp = layer.gain * (held ? 1.0 : envelopeLevel(layer.envelope, gate, t));
        // Tremolo only lowers the level: a depth of 0.5 moves it between 0.5 and 1.
        if (layer.tremolo.depth > 0.0f && tremRate > 0.0)
            amp *= 1.0 - layer.tremolo.depth * 0.5 * (1.0 + std::sin(kTwoPi * tremRate * t));
        const double y = x * amp;
        float* out = &ctx.buf[static_cast<size_t>(frame) * static_cast<size_t>(ch)];
        if (ch == 2) {
            out[0] += static_cast<float>(y * gl);
            out[1] += static_cast<float>(y * gr);
        } else {
            out[0] += static_cast<float>(y);
        }
    }
}

// Feeds the signal through a circular delay line. With feedback and mix of 0.5, a single sample of
// 1 comes back as 0.5, 0.25, 0.125 and so on.
void applyEcho(const SynthRecipe& r, std::vector<float>& buf, int32_t frames) {
    const SynthEcho& e = r.echo;
    if (e.delay <= 0.0f || e.mix <= 0.0f) return;
    const int32_t ch = r.channels;
    // The line counts samples of all channels, so left feeds left and right feeds right: 0.25 s at
    // 44100 Hz in stereo is 22050 entries. The minimum of one frame keeps the line from being
    // empty.
    const size_t d = static_cast<size_t>(std::max<int64_t>(1, std::llround(e.delay * r.sampleRate))) * ch;
    std::vector<float> line(d, 0.0f);
    size_t idx = 0;
    const size_t n = static_cast<size_t>(frames) * ch;
    for (size_t i = 0; i < n; ++i) {
        const float delayed = line[idx];
        const float x = buf[i];
        line[idx] = x + e.feedback * delayed;
        buf[i] = x + e.mix * delayed;
        if (++idx == d) idx = 0;
    }
}

} // namespace

// Throws at the first value out of range. Both ways of rendering call it before they compute
// anything.
void validateSynthRecipe(const SynthRecipe& r) {
    if (r.name.empty()) throw SynthError("sound without a name");
    if (r.channels != 1 && r.channels != 2) fail(r, "channels is " + std::to_string(r.channels) + ", expected 1 or 2");
    if (r.sampleRate < 8000 || r.sampleRate > 192000)
        fail(r, "rate is " + std::to_string(r.sampleRate) + " Hz, expected 8000 to 192000");
    checkRange(r, "", "length", r.length, 0.0f, kMaxClipSeconds);
    // A length of 0 means that it is worked out from the layers, which is not accepted for a loop.
    if (r.loop && r.length <= 0.0f) fail(r, "a loop needs a length above 0");
    checkRange(r, "", "gain", r.gain, 0.0f, 16.0f);
    checkRange(r, "", "normalize", r.normalize, 0.0f, 1.0f);
    checkRange(r, "echo.", "delay", r.echo.delay, 0.0f, 2.0f);
    // Staying below 1 makes the repeats die away, and gives synthClipLength a logarithm that is
    // not 0.
    checkRange(r, "echo.", "feedback", r.echo.feedback, 0.0f, 0.95f);
    checkRange(r, "echo.", "mix", r.echo.mix, 0.0f, 2.0f);
    if (r.layers.empty()) fail(r, "no layers, expected at least one");
    const float nyquist = static_cast<float>(r.sampleRate) * 0.5f;
    for (size_t i = 0; i < r.layers.size(); ++i) {
        const SynthLayer& l = r.layers[i];
        const std::string w = "layers[" + std::to_string(i) + "].";
        checkRange(r, w, "start", l.start, 0.0f, kMaxClipSeconds);
        // Written as a negated test so that NaN is refused too. A duration of 0 could leave
        // renderNote dividing by a sweep time of 0.
        if (!(l.duration > 0.0f)) fail(r, w + "duration is " + fmt(l.duration) + " s, expected above 0");
        checkRange(r, w, "duration", l.duration, 0.0f, kMaxClipSeconds);
        // Noise may have a frequency of 0, which means a new value for each sample.
        const float fMin = l.wave == Waveform::Noise ? 0.0f : 1.0f;
        checkRange(r, w, "freq start", l.freqStart, fMin, nyquist);
        checkRange(r, w, "freq end", l.freqEnd, fMin, nyquist);
        for (size_t k = 0; k < l.sequence.size(); ++k)
            checkRange(r, w, ("notes[" + std::to_string(k) + "]").c_str(), l.sequence[k], 1.0f, nyquist);
        if (!l.sequence.empty()) checkRange(r, w, "step", l.step, 0.0f, kMaxClipSeconds);
        checkRange(r, w, "sweepTime", l.sweepTime, 0.0f, kMaxClipSeconds);
        checkRange(r, w, "gain", l.gain, 0.0f, 16.0f);
        checkRange(r, w, "pan", l.pan, -1.0f, 1.0f);
        checkRange(r, w, "duty", l.duty, 0.05f, 0.95f);
        checkRange(r, w, "envelope.attack", l.envelope.attack, 0.0f, kMaxClipSeconds);
        checkRange(r, w, "envelope.decay", l.envelope.decay, 0.0f, kMaxClipSeconds);
        checkRange(r, w, "envelope.sustain", l.envelope.sustain, 0.0f, 1.0f);
        checkRange(r, w, "envelope.release", l.envelope.release, 0.0f, kMaxClipSeconds);
        checkRange(r, w, "lowPass start", l.lowPassStart, 0.0f, 96000.0f);
        checkRange(r, w, "lowPass end", l.lowPassEnd, 0.0f, 96000.0f);
        checkRange(r, w, "highPass start", l.highPassStart, 0.0f, 96000.0f);
        checkRange(r, w, "highPass end", l.highPassEnd, 0.0f, 96000.0f);
        checkRange(r, w, "vibrato.rate", l.vibrato.rate, 0.0f, 100.0f);
        checkRange(r, w, "vibrato.depth", l.vibrato.depth, 0.0f, 24.0f);
        checkRange(r, w, "tremolo.rate", l.tremolo.rate, 0.0f, 100.0f);
        checkRange(r, w, "tremolo.depth", l.tremolo.depth, 0.0f, 1.0f);
    }
}

// A given length wins. Otherwise the clip ends with the last layer to fall silent: start 0.1, four
// notes 0.2 apart, duration 0.15 and release 0.05 end at 0.9 s.
float synthClipLength(const SynthRecipe& r) {
    if (r.length > 0.0f) return r.length;
    double end = 0.0;
    for (const SynthLayer& l : r.layers) {
        const size_t notes = std::max<size_t>(1, l.sequence.size());
        const double lastStart = l.start + (l.sequence.empty() ? 0.0 : static_cast<double>(notes - 1) * l.step);
        end = std::max(end, lastStart + l.duration + l.envelope.release);
    }
    if (r.echo.delay > 0.0f && r.echo.mix > 0.0f) {
        // Repeats until they are 60 dB below the dry sound.
        double repeats = 1.0;
        // With feedback and mix of 0.5, log 0.002 over log 0.5 is 8.97, rounded up to 9, so 10
        // repeats; a 0.2 s delay then adds 2 s. The result is capped at 3 s.
        if (r.echo.feedback > 0.0f)
            repeats += std::ceil(std::log(0.001 / std::max(0.001, static_cast<double>(r.echo.mix))) /
                                 std::log(static_cast<double>(r.echo.feedback)));
        end += std::min(3.0, r.echo.delay * std::clamp(repeats, 1.0, 40.0));
    }
    return static_cast<float>(std::min<double>(end, kMaxClipSeconds));
}

// Throws SynthError for a bad recipe and SynthCancelled once the optional cancel flag is seen set.
SoundClip renderSynth(const SynthRecipe& r, const std::atomic<bool>* cancel) {
    validateSynthRecipe(r);
    const int32_t ch = r.channels;
    const double seconds = synthClipLength(r);
    // Even the shortest sound gets one frame. renderSynthLater repeats this formula, so change
    // both together.
    const int32_t frames = std::max<int32_t>(1, static_cast<int32_t>(std::llround(seconds * r.sampleRate)));
    int32_t tail = 0;
    // The cross-fade takes a quarter of the loop, but at most half a second: a 4 s loop at 44100
    // Hz gets 22050 frames.
    if (r.loop) tail = std::min<int32_t>(frames / 4, r.sampleRate / 2);
    const int32_t total = frames + tail;

    std::vector<float> buf(static_cast<size_t>(total) * ch, 0.0f);
    // The loop time comes from the rounded frame count rather than the recipe, so tones are tuned
    // to the real wrap point.
    LayerRender ctx{r, buf, total, r.loop ? static_cast<double>(frames) / r.sampleRate : 0.0,
                    static_cast<double>(tail) / r.sampleRate};
    for (size_t li = 0; li < r.layers.size(); ++li) {
        const SynthLayer& l = r.layers[li];
        // Mixes recipe, layer and layer index so that layers get differing noise; unsigned
        // overflow simply wraps.
        const uint32_t base = r.seed * 0x9e3779b9u ^ (l.seed + static_cast<uint32_t>(li) * 7919u);
        auto stopIfCancelled = [&] {
            // Polled before each note, so a note under way is finished first. Relaxed order is
            // enough because the flag guards no other data.
            if (cancel && cancel->load(std::memory_order_relaxed))
                throw SynthCancelled(soundLabel(r) + ": render cancelled");
        };
        stopIfCancelled();
        if (l.sequence.empty()) {
            renderNote(ctx, l, l.start, l.freqStart, l.freqEnd, base);
        } else {
            // Each note of a sequence sweeps by the layer's ratio: 400 to 200 makes every note
            // fall an octave, equal ends keep the pitch steady.
            const double ratio = l.freqStart > 0.0f ? static_cast<double>(l.freqEnd) / l.freqStart : 1.0;
            for (size_t k = 0; k < l.sequence.size(); ++k) {
                const double f = l.sequence[k];
                stopIfCancelled();
                renderNote(ctx, l, l.start + static_cast<double>(k) * l.step, f, f * ratio,
                           base + static_cast<uint32_t>(k) * 104729u);
            }
        }
    }
    // Runs before the fold and over the tail as well, so echoes that ring past the loop end are
    // carried into its start.
    applyEcho(r, buf, total);
    if (tail > 0) {
        // Fold the tail beyond the end into the start so the loop wraps seamlessly.
        for (int32_t i = 0; i < tail; ++i) {
            // At frame 0 the weight is 0, so the start is exactly the sample that follows the last
            // frame. It then fades back to the original: a tail of 4 uses 0, 0.25, 0.5 and 0.75.
            const float w = static_cast<float>(i) / static_cast<float>(tail);
            for (int32_t c = 0; c < ch; ++c) {
                float& head = buf[static_cast<size_t>(i) * ch + c];
                head = w * head + (1.0f - w) * buf[static_cast<size_t>(frames + i) * ch + c];
            }
        }
        buf.resize(static_cast<size_t>(frames) * ch);
    }
    float peak = 0.0f;
    for (float& v : buf) {
        v *= r.gain;
        peak = std::max(peak, std::fabs(v));
    }
    // The peak is taken after the gain, so normalizing sets the final level: a peak of 0.4 with a
    // target of 0.8 doubles every sample. A silent clip is skipped, as it would divide by 0.
    if (r.normalize > 0.0f && peak > 0.0f) {
        const float k = r.normalize / peak;
        for (float& v : buf) v *= k;
    }
    if (r.format == SampleFormat::Float32) {
        for (float& v : buf) v = std::clamp(v, -1.0f, 1.0f);
        return SoundClip::fromFloat(r.name, ch, r.sampleRate, std::move(buf));
    }
    // Clamping first and scaling by 32767 keeps both ends, 32767 and -32767, inside the 16-bit
    // range.
    std::vector<int16_t> pcm(buf.size());
    for (size_t i = 0; i < buf.size(); ++i)
        pcm[i] = static_cast<int16_t>(std::lrint(std::clamp(buf[i], -1.0f, 1.0f) * 32767.0f));
    return SoundClip::fromInt16(r.name, ch, r.sampleRate, std::move(pcm));
}

// Validates now, so a bad recipe throws here and not at first playback. The frame count must equal
// the one renderSynth arrives at, or the deferred clip refuses the samples.
SoundClip renderSynthLater(const SynthRecipe& r) {
    validateSynthRecipe(r);
    const int32_t frames = std::max<int32_t>(
        1, static_cast<int32_t>(std::llround(static_cast<double>(synthClipLength(r)) * r.sampleRate)));
    // The callback owns a copy of the recipe, so the caller's may go away.
    return SoundClip::deferred(r.name, r.channels, r.sampleRate, r.format, frames, [r] { return renderSynth(r); });
}

float noteFrequency(std::string_view note) {
    auto bad = [&]() -> SynthError {
        return SynthError(
            "note '" + std::string(note) +
            "': expected a letter A to G, an optional # or b and an octave -1 to 9, like \"A4\" or \"C#5\"");
    };
    if (note.size() < 2) throw bad();
    static constexpr int kSemis[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G from C
    // Clearing this bit turns a lower-case ASCII letter into upper case; other characters still
    // fall outside A to G.
    const char letter = static_cast<char>(note[0] & ~0x20);
    if (letter < 'A' || letter > 'G') throw bad();
    int semi = kSemis[letter - 'A'];
    size_t i = 1;
    if (note[i] == '#') {
        ++semi;
        // Only a b in second place means flat, so bb4 reads as B flat 4.
        ++i;
    } else if (note[i] == 'b') {
        --semi;
        ++i;
    }
    bool neg = false;
    if (i < note.size() && note[i] == '-') {
        neg = true;
        ++i;
    }
    // Exactly one digit must remain. The length is compared first, so a text like C# that ends
    // early is not read past its end.
    if (i + 1 != note.size() || note[i] < '0' || note[i] > '9') throw bad();
    const int octave = (note[i] - '0') * (neg ? -1 : 1);
    if (octave < -1) throw bad();
    // Numbers semitones so that A4 is 69 and an octave is 12. C#5 gives 6 * 12 + 1 = 73, four
    // above A4, or about 554.4 Hz. Cb4 gives 59, which is B3.
    const int midi = (octave + 1) * 12 + semi;
    return static_cast<float>(440.0 * std::exp2((midi - 69) / 12.0));
}

} // namespace eng
