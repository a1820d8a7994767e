#pragma once
// The sound synthesizer: renders clips from short recipes made of layered oscillators.
//
// A recipe is plain data (SynthRecipe) and can also be read from a small JSON object, see
// docs/audio.md for the format. Each layer is one voice: an oscillator (sine, square, saw,
// triangle or noise) with a pitch sweep, an ADSR envelope, optional one-pole low/high-pass
// filters with sweeping cut-offs, vibrato and tremolo, placed at a start time in the clip and
// panned in stereo. A layer with a note sequence plays once per note, `step` seconds apart
// (arpeggios). The layers are summed, then an optional echo, gain and peak normalisation apply.
// Rendering is deterministic: the same recipe always gives the same samples.
#include "eng/audio/SoundClip.h"

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// A recipe or sound file that cannot be used; the message says which sound, where and why.
class SynthError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Waveform { Sine, Square, Saw, Triangle, Noise };
enum class SweepCurve { Exponential, Linear };

struct SynthEnvelope {
    float attack = 0.002f; // seconds from silence to full level
    float decay = 0.05f; // seconds from full level down to the sustain level
    float sustain = 1.0f; // level held until the gate closes, 0..1
    float release = 0.05f; // seconds from the level at gate close down to silence
};

// A periodic modulation: rate in Hz, depth in semitones (vibrato) or 0..1 (tremolo).
struct SynthLfo {
    float rate = 0.0f;
    float depth = 0.0f;
};

struct SynthLayer {
    Waveform wave = Waveform::Sine;
    float start = 0.0f; // seconds from the clip start
    float duration = 0.1f; // gate time; the release follows it
    // Oscillator frequency in Hz, swept from start to end over sweepTime. For noise, a frequency
    // above 0 is a sample-and-hold rate (grainy, pitched noise); 0 is white noise.
    float freqStart = 440.0f;
    float freqEnd = 440.0f;
    SweepCurve sweep = SweepCurve::Exponential;
    float sweepTime = 0.0f; // 0: the whole sounding time (duration + release)
    float gain = 1.0f;
    float pan = 0.0f; // -1 left .. +1 right (stereo clips)
    float duty = 0.5f; // square wave high fraction, 0.05..0.95
    SynthEnvelope envelope;
    // One-pole filter cut-offs in Hz, swept like the pitch; 0 means no filter.
    float lowPassStart = 0.0f, lowPassEnd = 0.0f;
    float highPassStart = 0.0f, highPassEnd = 0.0f;
    SynthLfo vibrato;
    SynthLfo tremolo;
    // Arpeggio: when not empty, the layer plays once per frequency (replacing freqStart, with the
    // sweep's end scaled by the same ratio), note i starting at start + i * step.
    std::vector<float> sequence;
    float step = 0.1f;
    uint32_t seed = 0; // mixed with the recipe seed for noise
};

struct SynthEcho {
    float delay = 0.0f; // seconds; 0 means no echo
    float feedback = 0.0f; // 0..0.95, how much of each repeat comes back
    float mix = 0.0f; // level of the repeats against the dry sound
};

struct SynthRecipe {
    std::string name;
    int32_t channels = 1;
    SampleFormat format = SampleFormat::Int16;
    int32_t sampleRate = SoundClip::kDefaultRate;
    // Clip length in seconds; 0 means until the last layer has died away (plus the echo's tail).
    float length = 0.0f;
    // A loop clip is exactly `length` long and wraps without a click: a layer spanning the whole
    // loop is held steady (its envelope is not applied), steady tones and modulation rates are
    // tuned to a whole number of cycles per loop, and the sound just past the end is cross-faded
    // into the start.
    bool loop = false;
    float gain = 1.0f;
    float normalize = 0.0f; // above 0: scale so that the peak sample equals this level
    uint32_t seed = 1;
    std::vector<SynthLayer> layers;
    SynthEcho echo;
};

// Throws SynthError naming the recipe, the layer and the value when something is out of range.
void validateSynthRecipe(const SynthRecipe& recipe);
// The length in seconds the clip will have.
float synthClipLength(const SynthRecipe& recipe);
// Validates, then renders. Deterministic. When `cancel` turns true the render stops between
// notes and throws SynthCancelled.
SoundClip renderSynth(const SynthRecipe& recipe, const std::atomic<bool>* cancel = nullptr);
// The same clip, checked and shaped at once, its samples rendered when first read (a run that
// never mixes them, headless, never pays for them).
SoundClip renderSynthLater(const SynthRecipe& recipe);

class SynthCancelled : public SynthError {
public:
    using SynthError::SynthError;
};

// Frequency of a note name in Hz: letter A..G, optional # or b, octave -1..9 ("A4" = 440,
// "C#5", "Bb3"). Throws SynthError for anything else.
float noteFrequency(std::string_view note);

// One recipe from a JSON object. `where` names the source in error messages (a file name).
// Errors give the JSON location and what was expected.
SynthRecipe parseSynthRecipe(std::string_view jsonText, std::string_view where);
// A sound file: {"sounds": [recipe, ...]} with unique names, in file order. Without `skipped`
// the first broken recipe throws; with it a broken recipe is left out and its error added there,
// so one bad sound silences that sound only (the file as a whole must still read).
std::vector<SynthRecipe> parseSoundFile(std::string_view jsonText, std::string_view where,
                                        std::vector<std::string>* skipped = nullptr);
std::vector<SynthRecipe> loadSoundFile(const std::string& path, std::vector<std::string>* skipped = nullptr);

} // namespace eng
