#include "eng/audio/Synth.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace eng {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kMaxClipSeconds = 30.0f;

std::string fmt(float v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

std::string soundLabel(const SynthRecipe& r) { return "sound '" + (r.name.empty() ? std::string("?") : r.name) + "'"; }

[[noreturn]] void fail(const SynthRecipe& r, const std::string& what) { throw SynthError(soundLabel(r) + ": " + what); }

void checkRange(const SynthRecipe& r, const std::string& where, const char* field, float v, float lo, float hi) {
    if (!std::isfinite(v) || v < lo || v > hi)
        fail(r, where + field + " is " + fmt(v) + ", expected " + fmt(lo) + " to " + fmt(hi));
}

// Deterministic noise source.
struct XorShift {
    uint32_t s;
    explicit XorShift(uint32_t seed) : s(seed ? seed : 0x6d2b79f5u) {}
    float next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return static_cast<float>(s) * (2.0f / 4294967295.0f) - 1.0f;
    }
};

// Band-limiting correction for the steps of square and saw waves.
double polyBlep(double t, double dt) {
    if (dt <= 0.0) return 0.0;
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

double sweepValue(double a, double b, double u, SweepCurve curve) {
    if (a == b) return a;
    if (curve == SweepCurve::Exponential && a > 0.0 && b > 0.0) return a * std::pow(b / a, u);
    return a + (b - a) * u;
}

double envelopeLevel(const SynthEnvelope& e, double gate, double t) {
    auto held = [&](double x) {
        if (x < e.attack) return e.attack > 0.0 ? x / e.attack : 1.0;
        x -= e.attack;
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
    return held(gate) * k * k;
}

// Frequency tuned to a whole number of cycles in `period` seconds, so that a loop wraps in phase.
double tuneToPeriod(double f, double period) {
    if (f <= 0.0 || period <= 0.0) return f;
    return std::max(1.0, std::round(f * period)) / period;
}

struct LayerRender {
    const SynthRecipe& recipe;
    std::vector<float>& buf;
    int32_t totalFrames;
    double loopSeconds;    // > 0 for loop clips
    double tailSeconds;    // loop cross-fade tail beyond the loop end
};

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
        held = startSec <= 0.0 && startSec + gate >= ctx.loopSeconds - 1e-4;
        if (held) gate = ctx.loopSeconds + ctx.tailSeconds;
        if (f0 == f1 && layer.wave != Waveform::Noise) f0 = f1 = tuneToPeriod(f0, ctx.loopSeconds);
        vibRate = tuneToPeriod(vibRate, ctx.loopSeconds);
        tremRate = tuneToPeriod(tremRate, ctx.loopSeconds);
    }
    const double sounding = gate + (held ? 0.0 : layer.envelope.release);
    const double sweepT = layer.sweepTime > 0.0f ? layer.sweepTime : sounding;
    const int64_t first = std::llround(startSec * sr);
    const int64_t count = static_cast<int64_t>(std::ceil(sounding * sr));
    const double nyquistGuard = sr * 0.45;

    double gl = 1.0, gr = 1.0;
    if (ch == 2) {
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
        if (frame >= ctx.totalFrames) break;
        const double t = static_cast<double>(i) / sr;
        const double u = std::min(t / sweepT, 1.0);
        double f = sweepValue(f0, f1, u, layer.sweep);
        if (layer.vibrato.depth != 0.0f && vibRate > 0.0)
            f *= std::exp2(layer.vibrato.depth * std::sin(kTwoPi * vibRate * t) / 12.0);
        f = std::min(f, nyquistGuard);
        const double dt = f / sr;

        double x;
        switch (layer.wave) {
        case Waveform::Sine: x = std::sin(kTwoPi * phase); break;
        case Waveform::Square: {
            const double duty = layer.duty;
            x = (phase < duty ? 1.0 : -1.0) + polyBlep(phase, dt) - polyBlep(std::fmod(phase + 1.0 - duty, 1.0), dt);
            break;
        }
        case Waveform::Saw: x = 2.0 * phase - 1.0 - polyBlep(phase, dt); break;
        case Waveform::Triangle: x = 4.0 * std::fabs(phase - 0.5) - 1.0; break;
        case Waveform::Noise:
        default: x = f > 0.0 ? hold : rng.next(); break;
        }
        phase += dt;
        if (phase >= 1.0) {
            phase -= std::floor(phase);
            if (layer.wave == Waveform::Noise) hold = rng.next();
        }

        if (hasLp) {
            const double fc = lpFixed ? layer.lowPassStart : sweepValue(layer.lowPassStart, layer.lowPassEnd, u, layer.sweep);
            if (fc > 0.0 && fc < nyquistGuard) {
                lp += (lpFixed ? lpFixedCoef : coef(fc)) * (x - lp);
                x = lp;
            } else {
                lp = x;
            }
        }
        if (hasHp) {
            const double fc = hpFixed ? layer.highPassStart : sweepValue(layer.highPassStart, layer.highPassEnd, u, layer.sweep);
            if (fc > 0.0) {
                hpLow += (hpFixed ? hpFixedCoef : coef(fc)) * (x - hpLow);
                x -= hpLow;
            }
        }
        double amp = layer.gain * (held ? 1.0 : envelopeLevel(layer.envelope, gate, t));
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

void applyEcho(const SynthRecipe& r, std::vector<float>& buf, int32_t frames) {
    const SynthEcho& e = r.echo;
    if (e.delay <= 0.0f || e.mix <= 0.0f) return;
    const int32_t ch = r.channels;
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

void validateSynthRecipe(const SynthRecipe& r) {
    if (r.name.empty()) throw SynthError("sound without a name");
    if (r.channels != 1 && r.channels != 2)
        fail(r, "channels is " + std::to_string(r.channels) + ", expected 1 or 2");
    if (r.sampleRate < 8000 || r.sampleRate > 192000)
        fail(r, "rate is " + std::to_string(r.sampleRate) + " Hz, expected 8000 to 192000");
    checkRange(r, "", "length", r.length, 0.0f, kMaxClipSeconds);
    if (r.loop && r.length <= 0.0f) fail(r, "a loop needs a length above 0");
    checkRange(r, "", "gain", r.gain, 0.0f, 16.0f);
    checkRange(r, "", "normalize", r.normalize, 0.0f, 1.0f);
    checkRange(r, "echo.", "delay", r.echo.delay, 0.0f, 2.0f);
    checkRange(r, "echo.", "feedback", r.echo.feedback, 0.0f, 0.95f);
    checkRange(r, "echo.", "mix", r.echo.mix, 0.0f, 2.0f);
    if (r.layers.empty()) fail(r, "no layers, expected at least one");
    const float nyquist = static_cast<float>(r.sampleRate) * 0.5f;
    for (size_t i = 0; i < r.layers.size(); ++i) {
        const SynthLayer& l = r.layers[i];
        const std::string w = "layers[" + std::to_string(i) + "].";
        checkRange(r, w, "start", l.start, 0.0f, kMaxClipSeconds);
        if (!(l.duration > 0.0f)) fail(r, w + "duration is " + fmt(l.duration) + " s, expected above 0");
        checkRange(r, w, "duration", l.duration, 0.0f, kMaxClipSeconds);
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
        if (r.echo.feedback > 0.0f)
            repeats += std::ceil(std::log(0.001 / std::max(0.001, static_cast<double>(r.echo.mix))) /
                                 std::log(static_cast<double>(r.echo.feedback)));
        end += std::min(3.0, r.echo.delay * std::clamp(repeats, 1.0, 40.0));
    }
    return static_cast<float>(std::min<double>(end, kMaxClipSeconds));
}

SoundClip renderSynth(const SynthRecipe& r, const std::atomic<bool>* cancel) {
    validateSynthRecipe(r);
    const int32_t ch = r.channels;
    const double seconds = synthClipLength(r);
    const int32_t frames = std::max<int32_t>(1, static_cast<int32_t>(std::llround(seconds * r.sampleRate)));
    int32_t tail = 0;
    if (r.loop) tail = std::min<int32_t>(frames / 4, r.sampleRate / 2);
    const int32_t total = frames + tail;

    std::vector<float> buf(static_cast<size_t>(total) * ch, 0.0f);
    LayerRender ctx{r, buf, total, r.loop ? static_cast<double>(frames) / r.sampleRate : 0.0,
                    static_cast<double>(tail) / r.sampleRate};
    for (size_t li = 0; li < r.layers.size(); ++li) {
        const SynthLayer& l = r.layers[li];
        const uint32_t base = r.seed * 0x9e3779b9u ^ (l.seed + static_cast<uint32_t>(li) * 7919u);
        auto stopIfCancelled = [&] {
            if (cancel && cancel->load(std::memory_order_relaxed)) throw SynthCancelled(soundLabel(r) + ": render cancelled");
        };
        stopIfCancelled();
        if (l.sequence.empty()) {
            renderNote(ctx, l, l.start, l.freqStart, l.freqEnd, base);
        } else {
            const double ratio = l.freqStart > 0.0f ? static_cast<double>(l.freqEnd) / l.freqStart : 1.0;
            for (size_t k = 0; k < l.sequence.size(); ++k) {
                const double f = l.sequence[k];
                stopIfCancelled();
                renderNote(ctx, l, l.start + static_cast<double>(k) * l.step, f, f * ratio,
                           base + static_cast<uint32_t>(k) * 104729u);
            }
        }
    }
    applyEcho(r, buf, total);
    if (tail > 0) {
        // Fold the tail beyond the end into the start so the loop wraps seamlessly.
        for (int32_t i = 0; i < tail; ++i) {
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
    if (r.normalize > 0.0f && peak > 0.0f) {
        const float k = r.normalize / peak;
        for (float& v : buf) v *= k;
    }
    if (r.format == SampleFormat::Float32) {
        for (float& v : buf) v = std::clamp(v, -1.0f, 1.0f);
        return SoundClip::fromFloat(r.name, ch, r.sampleRate, std::move(buf));
    }
    std::vector<int16_t> pcm(buf.size());
    for (size_t i = 0; i < buf.size(); ++i)
        pcm[i] = static_cast<int16_t>(std::lrint(std::clamp(buf[i], -1.0f, 1.0f) * 32767.0f));
    return SoundClip::fromInt16(r.name, ch, r.sampleRate, std::move(pcm));
}

SoundClip renderSynthLater(const SynthRecipe& r) {
    validateSynthRecipe(r);
    const int32_t frames = std::max<int32_t>(1, static_cast<int32_t>(std::llround(static_cast<double>(synthClipLength(r)) * r.sampleRate)));
    return SoundClip::deferred(r.name, r.channels, r.sampleRate, r.format, frames, [r] { return renderSynth(r); });
}

float noteFrequency(std::string_view note) {
    auto bad = [&]() -> SynthError {
        return SynthError("note '" + std::string(note) + "': expected a letter A to G, an optional # or b and an octave -1 to 9, like \"A4\" or \"C#5\"");
    };
    if (note.size() < 2) throw bad();
    static constexpr int kSemis[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G from C
    const char letter = static_cast<char>(note[0] & ~0x20);
    if (letter < 'A' || letter > 'G') throw bad();
    int semi = kSemis[letter - 'A'];
    size_t i = 1;
    if (note[i] == '#') { ++semi; ++i; }
    else if (note[i] == 'b') { --semi; ++i; }
    bool neg = false;
    if (i < note.size() && note[i] == '-') { neg = true; ++i; }
    if (i + 1 != note.size() || note[i] < '0' || note[i] > '9') throw bad();
    const int octave = (note[i] - '0') * (neg ? -1 : 1);
    if (octave < -1) throw bad();
    const int midi = (octave + 1) * 12 + semi;
    return static_cast<float>(440.0 * std::exp2((midi - 69) / 12.0));
}

// ---------------------------------------------------------------------------------------------
// JSON reading

namespace {

using nlohmann::json;

struct Reader {
    std::string where;  // file name
    std::string path;   // JSON location, like sounds[2].layers[0]

    [[noreturn]] void error(const std::string& at, const std::string& what) const {
        throw SynthError(where + ": " + (at.empty() ? std::string("top level") : at) + ": " + what);
    }
    std::string at(const std::string& key) const { return path.empty() ? key : path + "." + key; }

    static std::string typeName(const json& j) { return j.type_name(); }

    void checkKeys(const json& obj, std::initializer_list<const char*> allowed) const {
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            bool ok = false;
            for (const char* a : allowed) ok = ok || it.key() == a;
            if (!ok) {
                std::string list;
                for (const char* a : allowed) list += std::string(list.empty() ? "" : ", ") + a;
                error(at(it.key()), "unknown key, expected one of: " + list);
            }
        }
    }
    void needObject(const json& j, const std::string& loc) const {
        if (!j.is_object()) error(loc, "expected an object, got " + typeName(j));
    }
    float number(const json& j, const std::string& loc) const {
        if (!j.is_number()) error(loc, "expected a number, got " + typeName(j));
        const double v = j.get<double>();
        if (!std::isfinite(v)) error(loc, "expected a finite number");
        return static_cast<float>(v);
    }
    float numberOr(const json& obj, const char* key, float fallback) const {
        auto it = obj.find(key);
        return it == obj.end() ? fallback : number(*it, at(key));
    }
    // A number, or a [start, end] pair.
    void ramp(const json& obj, const char* key, float& a, float& b) const {
        auto it = obj.find(key);
        if (it == obj.end()) return;
        if (it->is_array()) {
            if (it->size() != 2) error(at(key), "expected [start, end], got " + std::to_string(it->size()) + " values");
            a = number((*it)[0], at(key) + "[0]");
            b = number((*it)[1], at(key) + "[1]");
        } else if (it->is_number()) {
            a = b = number(*it, at(key));
        } else {
            error(at(key), "expected a number or [start, end], got " + typeName(*it));
        }
    }
    float note(const json& j, const std::string& loc) const {
        if (j.is_number()) return number(j, loc);
        if (!j.is_string()) error(loc, "expected a note name like \"C5\" or a frequency in Hz, got " + typeName(j));
        try {
            return noteFrequency(j.get<std::string>());
        } catch (const SynthError& e) {
            error(loc, e.what());
        }
    }
    template <typename Enum>
    Enum choice(const json& obj, const char* key, Enum fallback,
                std::initializer_list<std::pair<const char*, Enum>> names) const {
        auto it = obj.find(key);
        if (it == obj.end()) return fallback;
        std::string list;
        for (const auto& n : names) list += std::string(list.empty() ? "" : ", ") + n.first;
        if (!it->is_string()) error(at(key), "expected one of " + list + ", got " + typeName(*it));
        const std::string v = it->get<std::string>();
        for (const auto& n : names)
            if (v == n.first) return n.second;
        error(at(key), "'" + v + "' is not one of " + list);
    }
    void lfo(const json& obj, const char* key, SynthLfo& out) const {
        auto it = obj.find(key);
        if (it == obj.end()) return;
        Reader sub{where, at(key)};
        sub.needObject(*it, at(key));
        sub.checkKeys(*it, {"rate", "depth"});
        out.rate = sub.numberOr(*it, "rate", 0.0f);
        out.depth = sub.numberOr(*it, "depth", 0.0f);
    }
};

SynthLayer readLayer(const Reader& rd, const json& j) {
    rd.needObject(j, rd.path);
    rd.checkKeys(j, {"wave", "start", "duration", "freq", "note", "notes", "step", "sweep", "sweepTime", "gain", "pan",
                     "duty", "envelope", "lowPass", "highPass", "vibrato", "tremolo", "seed"});
    SynthLayer l;
    if (!j.contains("wave")) rd.error(rd.path, "missing \"wave\" (sine, square, saw, triangle or noise)");
    l.wave = rd.choice(j, "wave", Waveform::Sine,
                       {{"sine", Waveform::Sine}, {"square", Waveform::Square}, {"saw", Waveform::Saw},
                        {"triangle", Waveform::Triangle}, {"noise", Waveform::Noise}});
    if (!j.contains("duration")) rd.error(rd.path, "missing \"duration\" (seconds)");
    l.duration = rd.numberOr(j, "duration", l.duration);
    l.start = rd.numberOr(j, "start", 0.0f);
    if (l.wave == Waveform::Noise) l.freqStart = l.freqEnd = 0.0f;
    const int pitchKeys = int(j.contains("freq")) + int(j.contains("note")) + int(j.contains("notes"));
    if (pitchKeys > 1) rd.error(rd.path, "give only one of \"freq\", \"note\" and \"notes\"");
    rd.ramp(j, "freq", l.freqStart, l.freqEnd);
    if (auto it = j.find("note"); it != j.end()) {
        const std::string loc = rd.at("note");
        if (it->is_array()) {
            if (it->size() != 2) rd.error(loc, "expected [start, end] notes, got " + std::to_string(it->size()) + " values");
            l.freqStart = rd.note((*it)[0], loc + "[0]");
            l.freqEnd = rd.note((*it)[1], loc + "[1]");
        } else {
            l.freqStart = l.freqEnd = rd.note(*it, loc);
        }
    }
    if (auto it = j.find("notes"); it != j.end()) {
        const std::string loc = rd.at("notes");
        if (!it->is_array() || it->empty()) rd.error(loc, "expected a list of notes or frequencies");
        for (size_t k = 0; k < it->size(); ++k) l.sequence.push_back(rd.note((*it)[k], loc + "[" + std::to_string(k) + "]"));
        l.freqStart = l.freqEnd = l.sequence.front();
        if (!j.contains("step")) rd.error(rd.path, "\"notes\" needs \"step\" (seconds between notes)");
    } else if (j.contains("step")) {
        rd.error(rd.at("step"), "\"step\" only goes with \"notes\"");
    }
    l.step = rd.numberOr(j, "step", l.step);
    l.sweep = rd.choice(j, "sweep", SweepCurve::Exponential,
                        {{"exp", SweepCurve::Exponential}, {"linear", SweepCurve::Linear}});
    l.sweepTime = rd.numberOr(j, "sweepTime", 0.0f);
    l.gain = rd.numberOr(j, "gain", 1.0f);
    l.pan = rd.numberOr(j, "pan", 0.0f);
    l.duty = rd.numberOr(j, "duty", 0.5f);
    if (auto it = j.find("envelope"); it != j.end()) {
        Reader sub{rd.where, rd.at("envelope")};
        sub.needObject(*it, sub.path);
        sub.checkKeys(*it, {"attack", "decay", "sustain", "release"});
        l.envelope.attack = sub.numberOr(*it, "attack", l.envelope.attack);
        l.envelope.decay = sub.numberOr(*it, "decay", l.envelope.decay);
        l.envelope.sustain = sub.numberOr(*it, "sustain", l.envelope.sustain);
        l.envelope.release = sub.numberOr(*it, "release", l.envelope.release);
    }
    rd.ramp(j, "lowPass", l.lowPassStart, l.lowPassEnd);
    rd.ramp(j, "highPass", l.highPassStart, l.highPassEnd);
    rd.lfo(j, "vibrato", l.vibrato);
    rd.lfo(j, "tremolo", l.tremolo);
    if (auto it = j.find("seed"); it != j.end()) {
        if (!it->is_number_unsigned()) rd.error(rd.at("seed"), "expected a whole number 0 or above");
        l.seed = it->get<uint32_t>();
    }
    return l;
}

SynthRecipe readRecipe(const Reader& rd, const json& j) {
    rd.needObject(j, rd.path);
    rd.checkKeys(j, {"name", "channels", "format", "rate", "length", "loop", "gain", "normalize", "seed", "layers", "echo"});
    SynthRecipe r;
    auto name = j.find("name");
    if (name == j.end() || !name->is_string() || name->get<std::string>().empty())
        rd.error(rd.path, "missing \"name\" (a non-empty text)");
    r.name = name->get<std::string>();
    auto whole = [&](const char* key, int32_t fallback) {
        auto it = j.find(key);
        if (it == j.end()) return fallback;
        if (!it->is_number_integer()) rd.error(rd.at(key), "expected a whole number, got " + Reader::typeName(*it));
        return static_cast<int32_t>(std::clamp<int64_t>(it->get<int64_t>(), INT32_MIN, INT32_MAX));
    };
    r.channels = whole("channels", 1);
    r.sampleRate = whole("rate", SoundClip::kDefaultRate);
    r.format = rd.choice(j, "format", SampleFormat::Int16, {{"s16", SampleFormat::Int16}, {"f32", SampleFormat::Float32}});
    r.length = rd.numberOr(j, "length", 0.0f);
    if (auto it = j.find("loop"); it != j.end()) {
        if (!it->is_boolean()) rd.error(rd.at("loop"), "expected true or false, got " + Reader::typeName(*it));
        r.loop = it->get<bool>();
    }
    r.gain = rd.numberOr(j, "gain", 1.0f);
    r.normalize = rd.numberOr(j, "normalize", 0.0f);
    if (auto it = j.find("seed"); it != j.end()) {
        if (!it->is_number_unsigned()) rd.error(rd.at("seed"), "expected a whole number 0 or above");
        r.seed = it->get<uint32_t>();
    }
    if (auto it = j.find("echo"); it != j.end()) {
        Reader sub{rd.where, rd.at("echo")};
        sub.needObject(*it, sub.path);
        sub.checkKeys(*it, {"delay", "feedback", "mix"});
        r.echo.delay = sub.numberOr(*it, "delay", 0.0f);
        r.echo.feedback = sub.numberOr(*it, "feedback", 0.0f);
        r.echo.mix = sub.numberOr(*it, "mix", 0.5f);
    }
    auto layers = j.find("layers");
    if (layers == j.end() || !layers->is_array() || layers->empty())
        rd.error(rd.at("layers"), "expected a non-empty list of layers");
    for (size_t i = 0; i < layers->size(); ++i)
        r.layers.push_back(readLayer(Reader{rd.where, rd.at("layers[" + std::to_string(i) + "]")}, (*layers)[i]));
    try {
        validateSynthRecipe(r);
    } catch (const SynthError& e) {
        rd.error(rd.path, e.what());
    }
    return r;
}

json parseText(std::string_view text, std::string_view where) {
    try {
        return json::parse(text.begin(), text.end());
    } catch (const json::parse_error& e) {
        // Turn the byte offset into a line and column.
        size_t line = 1, col = 1;
        const size_t end = std::min<size_t>(e.byte > 0 ? e.byte - 1 : 0, text.size());
        for (size_t i = 0; i < end; ++i) {
            if (text[i] == '\n') { ++line; col = 1; } else { ++col; }
        }
        throw SynthError(std::string(where) + ":" + std::to_string(line) + ":" + std::to_string(col) +
                         ": not valid JSON: " + e.what());
    }
}

} // namespace

SynthRecipe parseSynthRecipe(std::string_view jsonText, std::string_view where) {
    const json j = parseText(jsonText, where);
    return readRecipe(Reader{std::string(where), ""}, j);
}

std::vector<SynthRecipe> parseSoundFile(std::string_view jsonText, std::string_view where, std::vector<std::string>* skipped) {
    const json j = parseText(jsonText, where);
    Reader rd{std::string(where), ""};
    rd.needObject(j, "");
    rd.checkKeys(j, {"sounds"});
    auto sounds = j.find("sounds");
    if (sounds == j.end() || !sounds->is_array()) rd.error("sounds", "expected a list of sounds");
    std::vector<SynthRecipe> out;
    std::set<std::string> names;
    for (size_t i = 0; i < sounds->size(); ++i) {
        const std::string loc = "sounds[" + std::to_string(i) + "]";
        try {
            SynthRecipe r = readRecipe(Reader{rd.where, loc}, (*sounds)[i]);
            if (!names.insert(r.name).second) rd.error(loc, "a second sound named '" + r.name + "'; names must be unique");
            out.push_back(std::move(r));
        } catch (const SynthError& e) {
            if (!skipped) throw;
            skipped->push_back(e.what());
        }
    }
    return out;
}

std::vector<SynthRecipe> loadSoundFile(const std::string& path, std::vector<std::string>* skipped) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SynthError(path + ": cannot open the sound file");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parseSoundFile(text, path, skipped);
}

} // namespace eng
