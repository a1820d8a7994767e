// The audio source component, the engine's audio and vibration services.
#include "support/TestEngine.h"

#include "eng/audio/AudioService.h"
#include "eng/audio/AudioSource.h"
#include "eng/audio/Synth.h"
#include "eng/audio/VibrationService.h"
#include "eng/core/Content.h"
#include "eng/core/Log.h"
#include "eng/core/Reflection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace eng;

namespace {

// A mono clip that holds one value throughout. 0.5 s gives 22050 frames, and any output sample
// taken while it plays is simply that value times the gains, which lets a test work out the mix by
// hand.
SoundClipPtr level(const char* name, float seconds, float value = 0.5f) {
    return std::make_shared<const SoundClip>(
        SoundClip::fromFloat(name, 1, 44100, std::vector<float>(static_cast<size_t>(seconds * 44100.0f), value)));
}

// The base with the engine is constructed before this member, so the engine already exists when
// the audio service is fetched.
struct Audio : test::EngineFixture, ::testing::Test {
    AudioService& audio = AudioService::get();
    void SetUp() override {
        // Registered by name, so that scene files and the clip field can refer to them. "half"
        // lasts 30 frames and runs out within a test; "long" lasts 600 and outlives the tests that
        // use it.
        audio.addClip(level("half", 0.5f));
        audio.addClip(level("long", 10.0f));
    }
};

} // namespace

TEST_F(Audio, SceneSourcePlaysOnAwakeAndStops) {
    auto roots = load(R"({"objects": [
        {"id": "a", "components": [{"type": "AudioSource", "clip": "half", "volume": 0.5, "pitch": 1,
                                    "playOnAwake": true, "outputGroup": "Master/Effects"}]},
        {"id": "b", "components": [{"type": "AudioSource", "clip": "half"}]}
    ]})");
    auto* a = roots[0]->getComponent<AudioSource>();
    auto* b = roots[1]->getComponent<AudioSource>();
    EXPECT_TRUE(a->isPlaying()); // started on enabling, before any frame
    EXPECT_FALSE(b->isPlaying()); // no play-on-awake
    // 29 frames are 0.483 s, just short of the clip's 0.5 s; the next one reaches the end.
    frames(29);
    EXPECT_TRUE(a->isPlaying());
    frames(1);
    EXPECT_FALSE(a->isPlaying()); // 0.5 s of frames
    frames(2);
    EXPECT_FALSE(b->isPlaying());
    // The volume of 0.5 times a group chain at gain 1. The gain can be read although the clip has
    // ended.
    EXPECT_NEAR(a->effectiveGain(), 0.5f, 1e-6f);
}

TEST_F(Audio, SourceAddedAtRunTimeStartsOnceConfigured) {
    GameObject* o = engine.createObject("Sfx");
    auto* s = o->addComponent<AudioSource>();
    s->clip = "half";
    s->loop = true;
    s->playOnAwake = true;
    // The fields are set only after addComponent has returned, so play-on-awake can't act there;
    // it waits for the next frame, when the clip is known.
    EXPECT_FALSE(s->isPlaying());
    frames(1);
    EXPECT_TRUE(s->isPlaying());
    // 2 s, four times the length of the clip.
    frames(120);
    EXPECT_TRUE(s->isPlaying()); // loops

    // Configured without play-on-awake: stays quiet until asked.
    auto* quiet = o->addComponent<AudioSource>();
    quiet->clip = "half";
    frames(1);
    EXPECT_FALSE(quiet->isPlaying());
    quiet->play();
    EXPECT_TRUE(quiet->isPlaying());
}

TEST_F(Audio, OneShotsOverlapAndStopEndsAll) {
    GameObject* o = engine.createObject("Sfx");
    auto* s = o->addComponent<AudioSource>();
    s->clip = "long";
    s->play();
    s->playOneShot("half");
    s->playOneShot(level("short", 0.1f), 0.5f);
    // One voice for play() and one for each one-shot.
    EXPECT_EQ(audio.system().activeVoices(), 3);
    // 0.167 s: the 0.1 s one-shot has ended, while "half" and "long" go on.
    frames(10);
    EXPECT_EQ(audio.system().activeVoices(), 2);
    s->play(); // restarts the clip, the one-shot goes on
    // Still 2, since play() replaces the source's own voice instead of adding another.
    EXPECT_EQ(audio.system().activeVoices(), 2);
    EXPECT_NEAR(s->time(), 0.0f, 1e-6f);
    s->stop();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(audio.system().activeVoices(), 0);
}

TEST_F(Audio, DisablingOrDestroyingSilences) {
    LogCapture log;
    GameObject* o = engine.createObject("Sfx");
    auto* s = o->addComponent<AudioSource>();
    s->clip = "long";
    s->play();
    s->setEnabled(false);
    EXPECT_FALSE(s->isPlaying());
    // A disabled source refuses to play, and the warning names its object.
    s->play();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(log.contains(LogLevel::Warning, "Sfx"));
    s->setEnabled(true);
    s->play();
    EXPECT_TRUE(s->isPlaying());
    engine.destroy(o);
    // A frame runs between destroy and the count, so the voice only has to be gone by then.
    frames(1);
    EXPECT_EQ(audio.system().activeVoices(), 0);
}

TEST_F(Audio, MixerServiceRoutesAndMutes) {
    AudioMixer* mixer = engine.service<AudioMixer>();
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(mixer, &AudioMixer::get());
    const auto groups = mixer->findMatchingGroups("Master");
    ASSERT_GE(groups.size(), 3u);

    NullAudioBackend* out = audio.nullBackend();
    ASSERT_NE(out, nullptr);
    // Capture is switched on before anything plays; back() is then the latest sample that was put
    // out.
    out->setCapture(true);
    GameObject* o = engine.createObject("Sfx");
    auto* s = o->addComponent<AudioSource>();
    s->clip = "long";
    s->volume = 0.5f;
    s->setOutputGroup(groups[1]);
    EXPECT_EQ(s->outputGroup, groups[1]->path());
    s->play();
    frames(2);
    // Clip value 0.5 times volume 0.5, then the gains from the group up to the master.
    EXPECT_NEAR(out->captured().back(), 0.25f * groups[1]->chainGain(), 1e-4f);

    mixer->setFloat("Volume", -80.0f);
    // Compared exactly: -80 dB is silence with a gain of 0, not merely a small one.
    EXPECT_EQ(s->effectiveGain(), 0.0f);
    frames(2);
    EXPECT_EQ(out->captured().back(), 0.0f);
    mixer->setFloat("Volume", 0.0f);
    s->volume = 1.0f; // a field change is heard from the next audio update
    frames(2);
    EXPECT_NEAR(out->captured().back(), 0.5f * groups[1]->chainGain(), 1e-4f);

    LogCapture log;
    s->outputGroup = "Master/Nowhere";
    // The group is a plain field here, so a bad path is noticed at the next update and not at the
    // assignment.
    frames(1);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "Master/Nowhere"));
}

TEST_F(Audio, PlaysInRealTimeWhateverTheTimeScale) {
    GameObject* o = engine.createObject("Sfx");
    auto* s = o->addComponent<AudioSource>();
    s->clip = "half";
    s->play();
    // Game time stands still, yet 30 frames still use up the 0.5 s clip.
    engine.setTimeScale(0.0f);
    frames(30);
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(Audio, GameSoundsByNameAndUnknownNames) {
    LogCapture log;
    SoundClipPtr coin = audio.clip("coin");
    ASSERT_NE(coin, nullptr);
    EXPECT_EQ(audio.clip("coin"), coin); // rendered once
    EXPECT_GT(coin->rms(), 0.05f);
    EXPECT_EQ(audio.clip("no such sound"), nullptr);
    EXPECT_EQ(audio.clip("no such sound"), nullptr);
    // Two lookups of the same unknown name give one warning. The count is taken before the source
    // below asks for that name as well.
    EXPECT_EQ(log.count(LogLevel::Warning), 1);

    GameObject* o = engine.createObject("Sfx");
    auto* s = o->addComponent<AudioSource>();
    s->clip = "no such sound";
    s->play();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(log.contains(LogLevel::Warning, "no clip named 'no such sound'"));
}

TEST_F(Audio, RegisteredForSceneFilesAndCode) {
    const ComponentType* t = ComponentRegistry::find("AudioSource");
    ASSERT_NE(t, nullptr);
    // Scene files set these fields by name, so a field missing from the registration couldn't be
    // set from a scene.
    for (const char* f : {"clip", "volume", "pitch", "loop", "playOnAwake", "outputGroup"})
        EXPECT_NE(t->findField(f), nullptr) << f;
    EXPECT_NE(t->findMethod("play"), nullptr);
    GameObject* o = engine.createObject("Sfx");
    EXPECT_NE(dynamic_cast<AudioSource*>(o->addComponentByName("AudioSource")), nullptr);
}

TEST_F(Audio, VibrationLogsAndShakesBriefly) {
    LogCapture log;
    VibrationService& v = VibrationService::get();
    float told = 0;
    v.onShake = [&](float d) { told = d; };
    EXPECT_EQ(v.shakeAmount(), 0.0f);
    v.vibrate();
    EXPECT_TRUE(log.contains(LogLevel::Debug, "vibrat"));
    EXPECT_EQ(told, VibrationService::kShakeDuration);
    EXPECT_EQ(v.shakeAmount(), 1.0f);
    frames(4); // 0.067 s
    // The shake fades linearly over 0.15 s: after 0.067 s, 1 - 0.444 leaves 0.556.
    EXPECT_NEAR(v.shakeAmount(), 1.0f - (4.0f / 60.0f) / 0.15f, 1e-4f);
    const Vec3 off = v.shakeOffset();
    EXPECT_GT(glm::length(off), 0.0f);
    // The limit of the offset shrinks together with the shake amount.
    EXPECT_LE(std::fabs(off.x), VibrationService::kShakeOffset * v.shakeAmount());
    frames(5); // 0.15 s in all
    EXPECT_EQ(v.shakeAmount(), 0.0f);
    EXPECT_EQ(v.shakeOffset(), Vec3(0.0f));

    v.setEnabled(false);
    v.vibrate();
    EXPECT_EQ(v.shakeAmount(), 0.0f);
    // Only the first call counts; the one made while disabled neither shakes nor adds to the
    // count.
    EXPECT_EQ(v.vibrationCount(), 1);
}

TEST_F(Audio, SoundsRenderedOnTheWorkerMatchADirectRender) {
    // Asked for from the last to the first: some are the worker's, some made here; either way
    // a sound is exactly its recipe's render.
    audio.renderAhead();
    const std::vector<SynthRecipe> recipes = loadSoundFile(Content::path("audio/sounds.json"));
    ASSERT_GT(recipes.size(), 3u);
    // The index is unsigned, so it is tested before it is lowered: the loop ends after 0 without
    // wrapping round.
    for (size_t k = recipes.size(); k-- > 0;) {
        SoundClipPtr c = audio.clip(recipes[k].name);
        ASSERT_NE(c, nullptr) << recipes[k].name;
        const SoundClip direct = renderSynth(recipes[k]);
        ASSERT_EQ(c->frameCount(), direct.frameCount()) << recipes[k].name;
        // Samples are compared exactly, since both renders follow the same recipe. Every 97th
        // frame is checked, to keep the loop short.
        for (int32_t f = 0; f < direct.frameCount(); f += 97)
            ASSERT_EQ(c->sample(f, 0), direct.sample(f, 0)) << recipes[k].name << " frame " << f;
    }
    // Another sound file while the worker may still be busy: the old renders are dropped.
    const auto dir = std::filesystem::temp_directory_path() / ("rs-sounds-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "sounds.json")
        << R"({"sounds": [{"name": "beep", "layers": [{"wave": "sine", "freq": 440, "duration": 0.1}]}]})";
    LogCapture log;
    audio.setSoundFile((dir / "sounds.json").string());
    // The old names go with the old file, even one whose sound was already handed out above.
    EXPECT_EQ(audio.clip(recipes[0].name), nullptr);
    EXPECT_NE(audio.clip("beep"), nullptr);
    std::filesystem::remove_all(dir);
}
