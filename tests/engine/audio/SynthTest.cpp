/*
 * Renders small synth recipes and the game's own sound file to clips, then measures the samples:
 * rising zero crossings stand for pitch, rms and peak for level. Most synthetic cases start from a
 * plain one-layer recipe and change only the fields under test, so a failed measurement points at
 * one stage. The parser is tested apart from the renderer, with inline JSON for accepted, rejected
 * and partly skipped input. Game sounds go through both, from file to recipes to clips or a bank.
 * Frame positions assume 44100 frames per second, so 441 frames are 10 ms.
 */
#include "engine/audio/SoundBank.h"
#include "eng/audio/Synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace eng;

namespace {

// Builds a mono-style baseline whose envelope, in the order attack, decay, sustain, release, is
// flat at full level. The clip therefore lasts exactly `duration` and its level comes from the
// waveform alone. The sample rate stays at the recipe's default, which the frame counts below rely
// on.
SynthRecipe tone(Waveform wave, float f0, float f1, float duration) {
    SynthRecipe r;
    r.name = "test";
    r.format = SampleFormat::Float32;
    SynthLayer l;
    l.wave = wave;
    l.freqStart = f0;
    l.freqEnd = f1;
    l.duration = duration;
    l.envelope = {0.0f, 0.0f, 1.0f, 0.0f};
    r.layers.push_back(l);
    return r;
}

// Rising zero crossings of channel 0 in [a, b) seconds, as a frequency.
float crossingRate(const SoundClip& c, float a, float b) {
    // Keep the window inside the clip. The loop stops at the last frame, but the count is still
    // divided by the whole of b - a, so a window that runs past the end reads low.
    const int32_t fa = static_cast<int32_t>(a * c.sampleRate()), fb = static_cast<int32_t>(b * c.sampleRate());
    int n = 0;
    // Starts one frame in because each test looks at the sample before. A result moves in steps of
    // 1 / (b - a): 10 Hz for a 0.1 s window, 5 Hz for 0.2 s, so tolerances must be wider than
    // that.
    for (int32_t f = fa + 1; f < fb && f < c.frameCount(); ++f)
        if (c.sample(f - 1, 0) < 0.0f && c.sample(f, 0) >= 0.0f) ++n;
    return static_cast<float>(n) / (b - a);
}

// The test reads the sound file from the source content directory, through a path macro set by the
// build.
std::string soundFile() { return std::string(RS_SOURCE_CONTENT_DIR) + "/audio/sounds.json"; }

} // namespace

TEST(Synth, OscillatorsHitTheirPitch) {
    for (Waveform w : {Waveform::Sine, Waveform::Square, Waveform::Saw, Waveform::Triangle}) {
        // 441 Hz at 44100 frames per second is exactly 100 frames a cycle. The crossing at frame 0
        // has no earlier sample and is not counted, which the 2 Hz tolerance absorbs.
        const SoundClip c = renderSynth(tone(w, 441.0f, 441.0f, 1.0f));
        EXPECT_EQ(c.frameCount(), 44100);
        EXPECT_NEAR(crossingRate(c, 0.0f, 1.0f), 441.0f, 2.0f) << static_cast<int>(w);
        // One floor for all four shapes: at full scale a saw or triangle has an rms near 0.58, a
        // sine 0.71 and a square 1.
        EXPECT_GT(c.rms(), 0.3f);
    }
    const SoundClip sine = renderSynth(tone(Waveform::Sine, 441.0f, 441.0f, 1.0f));
    EXPECT_NEAR(sine.rms(), std::sqrt(0.5f), 0.01f);
    EXPECT_NEAR(sine.peak(), 1.0f, 0.001f);
}

TEST(Synth, PitchSweepsExponentiallyOrLinearly) {
    // Three octaves in one second, so the exponential pitch is 200 * 8^t: about 222 Hz at 0.05 s,
    // 566 Hz at 0.5 s and 1442 Hz at 0.95 s. The linear sweep has the same ends and differs most
    // clearly in the middle, at (200 + 1600) / 2 = 900 Hz.
    SynthRecipe r = tone(Waveform::Sine, 200.0f, 1600.0f, 1.0f);
    const SoundClip expo = renderSynth(r);
    EXPECT_NEAR(crossingRate(expo, 0.0f, 0.1f), 220.0f, 25.0f);
    EXPECT_NEAR(crossingRate(expo, 0.45f, 0.55f), 566.0f, 40.0f); // geometric middle
    EXPECT_NEAR(crossingRate(expo, 0.9f, 1.0f), 1450.0f, 80.0f);
    r.layers[0].sweep = SweepCurve::Linear;
    const SoundClip lin = renderSynth(r);
    EXPECT_NEAR(crossingRate(lin, 0.45f, 0.55f), 900.0f, 40.0f); // arithmetic middle
}

TEST(Synth, EnvelopeShapesTheLevel) {
    SynthRecipe r = tone(Waveform::Sine, 1000.0f, 1000.0f, 0.4f);
    // Attack ends at 0.1 s, decay at 0.2 s, the gate at 0.4 s, and the release adds 0.2 s after
    // the gate, which gives the 0.6 s length.
    r.layers[0].envelope = {0.1f, 0.1f, 0.5f, 0.2f};
    const SoundClip c = renderSynth(r);
    EXPECT_NEAR(c.length(), 0.6f, 0.001f); // gate + release
    const int32_t w = 441; // 10 ms windows
    // Centres the window on t and multiplies the rms by the square root of 2 to get a sine's
    // amplitude. At 1000 Hz the 10 ms window holds ten whole cycles, so the phase at its start
    // does not sway the reading.
    auto level = [&](float t) { return c.rms(static_cast<int32_t>(t * 44100) - w / 2, w) * std::sqrt(2.0f); };
    EXPECT_NEAR(level(0.05f), 0.5f, 0.05f); // half way up the attack
    EXPECT_NEAR(level(0.1f), 1.0f, 0.05f); // top
    EXPECT_NEAR(level(0.3f), 0.5f, 0.03f); // sustain
    // A straight release from 0.5 would still stand at 0.125 here, three quarters of the way
    // through. The bound therefore also asks for a curve that drops faster than a line.
    EXPECT_LT(level(0.55f), 0.05f); // nearly released
    EXPECT_LT(std::fabs(c.sample(c.frameCount() - 1, 0)), 0.01f);
}

TEST(Synth, FiltersCutTheirSide) {
    SynthRecipe r = tone(Waveform::Noise, 0.0f, 0.0f, 0.5f);
    const float white = renderSynth(r).rms();
    // Equal start and end hold the cutoff still. White noise spreads its power evenly up to 22050
    // Hz, so an ideal cut at 500 Hz would keep about 2% of the power, or 15% of the rms; the 0.3
    // bound leaves room for a gentler slope.
    r.layers[0].lowPassStart = r.layers[0].lowPassEnd = 500.0f;
    const float low = renderSynth(r).rms();
    EXPECT_LT(low, white * 0.3f);

    SynthRecipe bass = tone(Waveform::Sine, 100.0f, 100.0f, 0.5f);
    const float open = renderSynth(bass).rms();
    bass.layers[0].highPassStart = bass.layers[0].highPassEnd = 2000.0f;
    EXPECT_LT(renderSynth(bass).rms(), open * 0.1f);
    // Zero switches the high pass off again. Without this reset the 100 Hz tone would stay cut and
    // the low pass check below could not pass.
    bass.layers[0].highPassStart = bass.layers[0].highPassEnd = 0.0f;
    bass.layers[0].lowPassStart = bass.layers[0].lowPassEnd = 5000.0f;
    EXPECT_GT(renderSynth(bass).rms(), open * 0.95f); // far above the tone: passes
}

TEST(Synth, LayersEchoPanAndSequence) {
    // A 10 ms blip with one echo at 0.2 s at half level.
    SynthRecipe r = tone(Waveform::Sine, 1000.0f, 1000.0f, 0.01f);
    // Delay, feedback, mix. With no feedback there is a single repeat, so the clip ends at 0.2 +
    // 0.01 = 0.21 s.
    r.echo = {0.2f, 0.0f, 0.5f};
    const SoundClip e = renderSynth(r);
    EXPECT_NEAR(e.length(), 0.21f, 0.001f);
    // Frame 8820 is 0.2 s, where the echo starts; both windows cover the 10 ms of the blip. The
    // next check listens from 0.1 to 0.15 s, between blip and echo.
    EXPECT_NEAR(e.rms(8820, 441), e.rms(0, 441) * 0.5f, 0.01f);
    EXPECT_LT(e.rms(4410, 2205), 1e-6f); // silence between

    // Hard left in stereo leaves the right channel silent.
    SynthRecipe s = tone(Waveform::Sine, 500.0f, 500.0f, 0.1f);
    s.channels = 2;
    s.layers[0].pan = -1.0f;
    const SoundClip st = renderSynth(s);
    float right = 0, left = 0;
    for (int32_t f = 0; f < st.frameCount(); ++f) {
        right = std::max(right, std::fabs(st.sample(f, 1)));
        left = std::max(left, std::fabs(st.sample(f, 0)));
    }
    EXPECT_LT(right, 1e-6f);
    EXPECT_GT(left, 0.99f); // the pan law's +3 dB at the side, clamped to full scale

    // Three notes a step apart, each at its own pitch.
    SynthRecipe q = tone(Waveform::Sine, 1.0f, 1.0f, 0.2f);
    // The sequence takes the place of the 1 Hz given to tone(). Notes start at 0, 0.25 and 0.5 s
    // and each lasts 0.2 s, so the clip ends at 2 * 0.25 + 0.2 = 0.7 s.
    q.layers[0].sequence = {300.0f, 600.0f, 1200.0f};
    q.layers[0].step = 0.25f;
    const SoundClip qc = renderSynth(q);
    EXPECT_NEAR(qc.length(), 0.7f, 0.001f);
    EXPECT_NEAR(crossingRate(qc, 0.0f, 0.2f), 300.0f, 10.0f);
    EXPECT_NEAR(crossingRate(qc, 0.25f, 0.45f), 600.0f, 10.0f);
    EXPECT_NEAR(crossingRate(qc, 0.5f, 0.7f), 1200.0f, 10.0f);
    // Frames from 0.21 s to about 0.233 s lie in the 50 ms gap between the first two notes.
    EXPECT_LT(qc.rms(static_cast<int32_t>(0.21f * 44100), 1000), 1e-6f);
}

TEST(Synth, SixteenBitAndNormalised) {
    SynthRecipe r = tone(Waveform::Saw, 220.0f, 220.0f, 0.2f);
    r.format = SampleFormat::Int16;
    // Sets the peak that the finished clip is scaled to. The tolerance is far above one 16-bit
    // step, about 0.00003, so rounding to integers cannot fail the check.
    r.normalize = 0.5f;
    const SoundClip c = renderSynth(r);
    ASSERT_NE(c.int16Data(), nullptr);
    EXPECT_NEAR(c.peak(), 0.5f, 1e-3f);
}

TEST(Synth, NoteNames) {
    struct Case {
        const char* note;
        float hz;
    };
    // Equal temperament from A4 = 440 Hz, with the octave number changing at C: C4 lies nine
    // semitones below A4, 440 * 2^(-9/12) = 261.626. The tolerance is relative, so the low C-1 is
    // held as tightly as E6.
    for (const Case& c : {Case{"A4", 440.0f}, Case{"A5", 880.0f}, Case{"C4", 261.626f}, Case{"C#5", 554.365f},
                          Case{"Bb3", 233.082f}, Case{"E6", 1318.51f}, Case{"C-1", 8.1758f}})
        EXPECT_NEAR(noteFrequency(c.note), c.hz, c.hz * 1e-4f) << c.note;
    // Covers an empty name, an unknown letter, a missing octave, a two-digit octave, swapped order
    // and trailing text.
    for (const char* bad : {"", "H4", "A", "A10", "A#", "4A", "A4x"})
        EXPECT_THROW(noteFrequency(bad), SynthError) << bad;
}

// Every sound of the game renders, is audible, has a sane length, is deterministic and
// (unless it loops) dies away before its end so it never stops with a click.
TEST(Synth, GameSoundsRender) {
    const std::vector<SynthRecipe> recipes = loadSoundFile(soundFile());
    const std::vector<std::string> expected = {"shot", "recruit", "hit",  "lever", "rise",
                                               "coin", "win",     "lose", "click", "ambient"};
    std::vector<std::string> names;
    for (const SynthRecipe& r : recipes) names.push_back(r.name);
    // Compares order as well as content, so adding, renaming or moving a sound in the file means
    // updating this list.
    EXPECT_EQ(names, expected);

    for (const SynthRecipe& r : recipes) {
        SCOPED_TRACE(r.name);
        const SoundClip a = renderSynth(r);
        // A second render of the same recipe must match sample for sample, noise layers included.
        // ASSERT stops at the first difference instead of reporting thousands.
        const SoundClip b = renderSynth(r);
        ASSERT_EQ(a.frameCount(), b.frameCount());
        for (int32_t f = 0; f < a.frameCount(); ++f)
            for (int32_t ch = 0; ch < a.channels(); ++ch) ASSERT_EQ(a.sample(f, ch), b.sample(f, ch));
        EXPECT_GT(a.length(), 0.01f);
        EXPECT_LT(a.length(), r.loop ? 30.0f : 2.0f);
        EXPECT_GT(a.rms(), 0.05f);
        EXPECT_GT(a.peak(), 0.3f);
        EXPECT_LE(a.peak(), 1.0f);
        if (!r.loop) {
            for (int32_t ch = 0; ch < a.channels(); ++ch) EXPECT_LT(std::fabs(a.sample(a.frameCount() - 1, ch)), 0.02f);
            // The last sample alone could happen to be a zero crossing, so the rms of the final 10
            // ms must also be below 2% of the peak.
            EXPECT_LT(a.rms(a.frameCount() - 441, 441), a.peak() * 0.02f);
        }
    }
    // Short effects stay short; the jingles take their time.
    const SoundBank bank(recipes);
    EXPECT_LT(bank.find("click")->length(), 0.1f);
    EXPECT_LT(bank.find("shot")->length(), 0.25f);
    EXPECT_GT(bank.find("win")->length(), 0.6f);
    EXPECT_GT(bank.find("lose")->length(), 0.6f);
    EXPECT_EQ(bank.find("ambient")->channels(), 2);
    EXPECT_EQ(bank.find("nothing"), nullptr);
}

// The lose sound falls and the rise climbs.
TEST(Synth, GameSoundsMoveTheRightWay) {
    const SoundBank bank = SoundBank::loadFile(soundFile());
    const SoundClip& lose = *bank.find("lose");
    // The later window is 0.4 s long, so the clip has to reach 1.3 s for its count to be fair. The
    // factor 1.1 asks for a real fall, not a difference of one crossing.
    EXPECT_GT(crossingRate(lose, 0.0f, 0.2f), crossingRate(lose, 0.9f, 1.3f) * 1.1f);
    // The whoosh gets brighter: more crossings late than early.
    const SoundClip& rise = *bank.find("rise");
    EXPECT_GT(crossingRate(rise, 0.6f, 0.7f), crossingRate(rise, 0.05f, 0.15f) * 2.0f);
    // Compares 50 ms of sound from 0.55 s with the first 50 ms: the whoosh must swell as well as
    // brighten.
    EXPECT_GT(rise.rms(static_cast<int32_t>(0.55f * 44100), 2205), rise.rms(0, 2205) * 3.0f);
}

TEST(Synth, LoopWrapsWithoutAJump) {
    const SoundBank bank = SoundBank::loadFile(soundFile());
    const SoundClip& amb = *bank.find("ambient");
    const int32_t n = amb.frameCount();
    EXPECT_EQ(n, 8 * 44100);
    for (int32_t ch = 0; ch < amb.channels(); ++ch) {
        float largest = 0;
        for (int32_t f = 1; f < n; ++f)
            largest = std::max(largest, std::fabs(amb.sample(f, ch) - amb.sample(f - 1, ch)));
        // Played in a loop, the last frame is followed by the first. That step may be no larger
        // than the largest step between neighbours inside the clip.
        const float seam = std::fabs(amb.sample(0, ch) - amb.sample(n - 1, ch));
        EXPECT_LE(seam, largest) << "channel " << ch;
        // The level just before the wrap matches the level just after it.
        EXPECT_NEAR(amb.rms(n - 2205, 2205), amb.rms(0, 2205), 0.15f * amb.rms(0, 2205));
    }

    // A held tone in a loop is tuned to whole cycles, so the wrap is as smooth as any sample.
    SynthRecipe r = tone(Waveform::Sine, 443.3f, 443.3f, 1.0f);
    // 443.3 Hz would leave 0.3 of a cycle over at the end of one second, which would jump at the
    // wrap unless the pitch is adjusted. The layer's duration equals the loop length, so it sounds
    // throughout.
    r.length = 1.0f;
    r.loop = true;
    r.layers[0].lowPassStart = r.layers[0].lowPassEnd = 2000.0f;
    r.layers[0].envelope = {0.5f, 0.0f, 1.0f, 0.5f}; // not applied to a held layer
    const SoundClip c = renderSynth(r);
    EXPECT_EQ(c.frameCount(), 44100);
    // With the 0.5 s attack applied, the first 50 ms would be far quieter than the middle. Equal
    // levels show that the envelope is ignored and that the low pass has already settled at frame
    // 0.
    EXPECT_NEAR(c.rms(0, 2205), c.rms(22050, 2205), 0.01f);
    float largest = 0;
    for (int32_t f = 1; f < c.frameCount(); ++f)
        largest = std::max(largest, std::fabs(c.sample(f, 0) - c.sample(f - 1, 0)));
    // The seam can fall on the steepest part of the sine, where its step equals the largest one,
    // hence the 1% of slack.
    EXPECT_LE(std::fabs(c.sample(0, 0) - c.sample(c.frameCount() - 1, 0)), largest * 1.01f);
}

TEST(Synth, ParsesARecipe) {
    // Mixes the accepted forms on purpose: `note` with a pair is a sweep, `notes` is a sequence
    // that may hold names and plain frequencies, and a filter takes either one number or a start
    // and end.
    const SynthRecipe r = parseSynthRecipe(R"({
        "name": "blip", "channels": 2, "format": "f32", "normalize": 0.5, "seed": 7,
        "echo": {"delay": 0.1, "feedback": 0.3, "mix": 0.2},
        "layers": [
          {"wave": "square", "duty": 0.25, "note": ["C5", "C6"], "sweep": "linear", "duration": 0.1,
           "envelope": {"attack": 0.01, "decay": 0.02, "sustain": 0.5, "release": 0.03},
           "lowPass": [8000, 2000], "highPass": 100, "pan": 0.5, "gain": 0.8,
           "vibrato": {"rate": 5, "depth": 0.5}, "tremolo": {"rate": 3, "depth": 0.2}},
          {"wave": "noise", "start": 0.05, "duration": 0.02},
          {"wave": "sine", "notes": ["A4", 880], "step": 0.1, "duration": 0.05}
        ]})",
                                           "inline");
    EXPECT_EQ(r.name, "blip");
    EXPECT_EQ(r.channels, 2);
    EXPECT_EQ(r.format, SampleFormat::Float32);
    EXPECT_EQ(r.seed, 7u);
    EXPECT_FLOAT_EQ(r.echo.feedback, 0.3f);
    ASSERT_EQ(r.layers.size(), 3u);
    const SynthLayer& a = r.layers[0];
    EXPECT_EQ(a.wave, Waveform::Square);
    EXPECT_NEAR(a.freqStart, 523.25f, 0.01f);
    EXPECT_NEAR(a.freqEnd, 1046.5f, 0.02f);
    EXPECT_EQ(a.sweep, SweepCurve::Linear);
    EXPECT_FLOAT_EQ(a.envelope.sustain, 0.5f);
    EXPECT_FLOAT_EQ(a.lowPassStart, 8000.0f);
    EXPECT_FLOAT_EQ(a.lowPassEnd, 2000.0f);
    // The single number 100 fills both ends, giving a fixed cutoff, while the low pass pair above
    // keeps its two values.
    EXPECT_FLOAT_EQ(a.highPassStart, 100.0f);
    EXPECT_FLOAT_EQ(a.highPassEnd, 100.0f);
    EXPECT_FLOAT_EQ(a.tremolo.depth, 0.2f);
    EXPECT_EQ(r.layers[1].wave, Waveform::Noise);
    EXPECT_EQ(r.layers[1].freqStart, 0.0f); // white noise unless a rate is given
    EXPECT_EQ(r.layers[2].sequence, (std::vector<float>{440.0f, 880.0f}));
}

// Each case holds one mistake, paired with a piece of the message it must cause. The fragments pin
// the path to the bad field, with indexes counted from 0, or the value that was refused.
TEST(Synth, BadRecipesSayWhatAndWhere) {
    struct Case {
        const char* json;
        const char* fragment;
    };
    const Case cases[] = {
        {R"({"sounds": [)", "sounds.json:1:"},
        {R"({"sound": []})", "unknown key"},
        {R"({"sounds": [{"layers": [{"wave": "sine", "duration": 1}]}]})", "sounds[0]: missing \"name\""},
        {R"({"sounds": [{"name": "a", "layers": []}]})", "sounds[0].layers"},
        {R"({"sounds": [{"name": "a", "layers": [{"duration": 1}]}]})", "sounds[0].layers[0]: missing \"wave\""},
        {R"({"sounds": [{"name": "a", "layers": [{"wave": "organ", "duration": 1}]}]})", "'organ' is not one of"},
        {R"({"sounds": [{"name": "a", "layers": [{"wave": "sine"}]}]})", "missing \"duration\""},
        {R"({"sounds": [{"name": "a", "layers": [{"wave": "sine", "duration": 1, "feq": 3}]}]})",
         "layers[0].feq: unknown key"},
        {R"({"sounds": [{"name": "a", "layers": [{"wave": "sine", "duration": "long"}]}]})",
         "layers[0].duration: expected a number"},
        {R"({"sounds": [{"name": "a", "layers": [{"wave": "sine", "duration": 1, "freq": [1, 2, 3]}]}]})",
         "expected [start, end]"},
        {R"({"sounds": [{"name": "a", "layers": [{"wave": "sine", "duration": 1, "note": "Q4"}]}]})",
         "layers[0].note: note 'Q4'"},
        {R"({"sounds": [{"name": "a", "layers": [{"wave": "sine", "duration": 1, "freq": 30000}]}]})",
         "freq start is 30000"},
        {R"({"sounds": [{"name": "a", "layers": [{"wave": "sine", "duration": 0}]}]})", "duration is 0"},
        {R"({"sounds": [{"name": "a", "layers": [{"wave": "sine", "duration": 1, "envelope": {"sustain": 2}}]}]})",
         "envelope.sustain is 2"},
        {R"({"sounds": [{"name": "a", "loop": true, "layers": [{"wave": "sine", "duration": 1}]}]})",
         "a loop needs a length"},
        {R"({"sounds": [{"name": "a", "channels": 6, "layers": [{"wave": "sine", "duration": 1}]}]})", "channels is 6"},
        {R"({"sounds": [{"name": "a", "echo": {"delay": 0.1, "feedback": 1.5}, "layers": [{"wave": "sine", "duration": 1}]}]})",
         "echo.feedback"},
        {R"({"sounds": [{"name": "a", "layers": [{"wave": "sine", "duration": 1, "notes": ["C4"]}]}]})",
         "needs \"step\""},
        {R"({"sounds": [{"name": "a", "layers": [{"wave": "sine", "duration": 1}]},
                        {"name": "a", "layers": [{"wave": "sine", "duration": 1}]}]})",
         "sounds[1]: a second sound named 'a'"},
    };
    for (const Case& c : cases) {
        try {
            parseSoundFile(c.json, "sounds.json");
            // Non-fatal, so the remaining cases still run after one is wrongly accepted.
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const SynthError& e) {
            const std::string msg = e.what();
            // rfind with position 0 matches only at the start: every message must open with the
            // source name passed to the parser.
            EXPECT_EQ(msg.rfind("sounds.json", 0), 0u) << msg;
            EXPECT_NE(msg.find(c.fragment), std::string::npos) << "wanted '" << c.fragment << "' in: " << msg;
        }
    }
    EXPECT_THROW(loadSoundFile("/nonexistent/sounds.json"), SynthError);
}

TEST(Synth, ABrokenRecipeSilencesThatSoundOnlyWhenTheGameReadsTheFile) {
    const char* file = R"({"sounds": [{"name": "a", "layers": [{"wave": "sine", "duration": 0.1}]},
                                      {"name": "b", "layers": [{"wave": "organ", "duration": 0.1}]},
                                      {"name": "c", "layers": [{"wave": "sine", "duration": 0.1}]}]})";
    EXPECT_THROW(parseSoundFile(file, "sounds.json"), SynthError) << "the content check stays strict";
    std::vector<std::string> skipped;
    // Passing a list changes the policy: a bad sound adds its message to the list and is left out,
    // while the sounds before and after it are kept in order. Without the list the same text
    // throws.
    auto recipes = parseSoundFile(file, "sounds.json", &skipped);
    ASSERT_EQ(recipes.size(), 2u);
    EXPECT_EQ(recipes[0].name, "a");
    EXPECT_EQ(recipes[1].name, "c");
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_NE(skipped[0].find("sounds[1]"), std::string::npos) << skipped[0];
    // A file that does not read at all still fails as a whole.
    EXPECT_THROW(parseSoundFile(R"({"sounds": [)", "sounds.json", &skipped), SynthError);
}

TEST(Synth, EveryGameSoundRenderedWhenFirstReadMatchesOneRenderedAtOnce) {
    const std::vector<SynthRecipe> recipes = loadSoundFile(soundFile());
    ASSERT_FALSE(recipes.empty());
    for (const SynthRecipe& r : recipes) {
        SCOPED_TRACE(r.name);
        const SoundClip now = renderSynth(r);
        const SoundClip later = renderSynthLater(r);
        // Must come before any sample is read, since the first read renders the clip. Frame count,
        // channels, format and length have to be available without triggering that.
        EXPECT_FALSE(later.rendered());
        EXPECT_EQ(later.frameCount(), now.frameCount());
        EXPECT_EQ(later.channels(), now.channels());
        EXPECT_EQ(later.format(), now.format());
        EXPECT_FLOAT_EQ(later.length(), now.length());
        EXPECT_FALSE(later.rendered()) << "the shape is known without rendering";
        // Checks every 97th frame to keep long sounds quick. The first sample() call does the
        // rendering, and the comparison is exact because both paths must give identical samples.
        for (int32_t f = 0; f < now.frameCount(); f += 97)
            for (int32_t c = 0; c < now.channels(); ++c)
                ASSERT_EQ(later.sample(f, c), now.sample(f, c)) << "frame " << f;
        EXPECT_TRUE(later.rendered());
        EXPECT_EQ(later.peak(), now.peak());
    }
    // A copy made before the first read reads the same samples.
    const SoundClip later = renderSynthLater(recipes.front());
    // Copies share the deferred render: reading the copy's rms also makes the original report
    // itself rendered.
    const SoundClip copy = later;
    EXPECT_EQ(copy.rms(), renderSynth(recipes.front()).rms());
    EXPECT_TRUE(later.rendered());
    // A recipe that cannot be rendered is refused at once, as renderSynth refuses it.
    SynthRecipe bad = recipes.front();
    // An empty name makes the recipe invalid. The error must come from this call, not from a later
    // read in the middle of playback.
    bad.name.clear();
    EXPECT_THROW(renderSynthLater(bad), SynthError);
}
