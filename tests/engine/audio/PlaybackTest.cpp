#include "eng/audio/AudioSystem.h"
#include "eng/core/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace eng;

namespace {

// A clip holding one level for `seconds`, so mixed output shows the gain directly.
SoundClipPtr level(float seconds, float value = 0.5f, int32_t rate = 44100) {
    const auto frames = static_cast<size_t>(std::lround(seconds * static_cast<float>(rate)));
    return std::make_shared<const SoundClip>(SoundClip::fromFloat("level", 1, rate, std::vector<float>(frames, value)));
}

struct Headless : ::testing::Test {
    NullAudioBackend* null = nullptr;
    std::unique_ptr<AudioSystem> audio;
    void SetUp() override {
        auto b = std::make_unique<NullAudioBackend>(44100, 2);
        null = b.get();
        audio = std::make_unique<AudioSystem>(std::move(b));
    }
    // Runs frames of 1/60 s until `seconds` have passed.
    void run(float seconds) {
        for (int i = 0, n = static_cast<int>(std::lround(seconds * 60.0f)); i < n; ++i) audio->update(1.0f / 60.0f);
    }
    MixerGroup* group(const char* path) { return audio->mixer().findGroup(path); }
    float lastOutput() const { return null->captured().empty() ? 0.0f : null->captured().back(); }
};

} // namespace

TEST_F(Headless, PlayStopsWhenTheClipEnds) {
    SoundEmitter e(*audio);
    e.setClip(level(0.5f));
    EXPECT_FALSE(e.isPlaying());
    e.play();
    EXPECT_TRUE(e.isPlaying());
    run(0.25f);
    EXPECT_NEAR(e.time(), 0.25f, 0.001f);
    run(0.2333f); // 0.483 s
    EXPECT_TRUE(e.isPlaying());
    run(0.0333f); // 0.517 s
    EXPECT_FALSE(e.isPlaying());
    EXPECT_EQ(e.time(), 0.0f);
    EXPECT_EQ(audio->activeVoices(), 0);
}

TEST_F(Headless, PitchChangesSpeed) {
    SoundEmitter e(*audio);
    e.setClip(level(0.5f));
    e.setPitch(2.0f);
    e.play();
    run(0.2333f);
    EXPECT_TRUE(e.isPlaying());
    run(0.0333f);
    EXPECT_FALSE(e.isPlaying());

    // A clip at another rate plays for its own length.
    SoundEmitter slow(*audio);
    slow.setClip(level(0.5f, 0.5f, 22050));
    slow.play();
    run(0.4833f);
    EXPECT_TRUE(slow.isPlaying());
    run(0.0333f);
    EXPECT_FALSE(slow.isPlaying());
}

TEST_F(Headless, LoopKeepsPlayingUntilStopped) {
    SoundEmitter e(*audio);
    e.setClip(level(0.5f));
    e.setLoop(true);
    e.play();
    run(1.25f);
    EXPECT_TRUE(e.isPlaying());
    EXPECT_NEAR(e.time(), 0.25f, 0.002f);
    // Turning the loop off lets the current pass finish.
    e.setLoop(false);
    run(0.2f);
    EXPECT_TRUE(e.isPlaying());
    run(0.1f);
    EXPECT_FALSE(e.isPlaying());

    e.setLoop(true);
    e.play();
    run(2.0f);
    e.stop();
    EXPECT_FALSE(e.isPlaying());
}

TEST_F(Headless, PlayRestartsAndOneShotsOverlap) {
    SoundEmitter e(*audio);
    e.setClip(level(0.5f));
    e.play();
    run(0.3f);
    e.play(); // from the start again, still one voice
    EXPECT_EQ(audio->activeVoices(), 1);
    EXPECT_NEAR(e.time(), 0.0f, 1e-6f);

    e.playOneShot();
    e.playOneShot(level(1.0f));
    EXPECT_EQ(audio->activeVoices(), 3);
    run(0.5333f); // the restarted clip and the first one-shot are over
    EXPECT_EQ(audio->activeVoices(), 1);
    EXPECT_TRUE(e.isPlaying()); // the long one-shot still sounds
    e.play(); // play() does not cut the one-shot
    EXPECT_EQ(audio->activeVoices(), 2);
    e.stop(); // stop() does
    EXPECT_FALSE(e.isPlaying());
    EXPECT_EQ(audio->activeVoices(), 0);
}

TEST_F(Headless, EffectiveGainIsVolumeTimesGroupChain) {
    SoundEmitter e(*audio);
    e.setVolume(0.5f);
    EXPECT_FLOAT_EQ(e.effectiveGain(), 0.5f); // no group: the root
    e.setOutputGroup(group("Master/Effects"));
    group("Master/Effects")->setVolumeDb(-6.0206f);
    audio->mixer().setFloat("Volume", -20.0f);
    EXPECT_NEAR(e.effectiveGain(), 0.5f * 0.5f * 0.1f, 1e-5f);
    audio->mixer().setFloat("Volume", -80.0f);
    EXPECT_EQ(e.effectiveGain(), 0.0f);
    e.setVolume(3.0f);
    EXPECT_EQ(e.volume(), 1.0f);
}

// What reaches the output follows the mixer: level x volume x chain, silence at -80 dB, and
// changes made while a sound plays take effect at the next update.
TEST_F(Headless, OutputFollowsTheMixer) {
    null->setCapture(true);
    SoundEmitter e(*audio);
    e.setClip(level(2.0f, 0.5f));
    e.setVolume(0.8f);
    e.setOutputGroup(group("Master/Effects"));
    e.play();
    run(0.1f);
    EXPECT_NEAR(lastOutput(), 0.4f, 1e-4f);

    group("Master/Effects")->setVolumeDb(-6.0206f);
    run(0.05f);
    EXPECT_NEAR(lastOutput(), 0.2f, 1e-4f);

    audio->mixer().setFloat("Volume", -80.0f);
    null->clearCapture();
    run(0.1f);
    float loudest = 0;
    for (size_t i = 735 * 2; i < null->captured().size(); ++i)
        loudest = std::max(loudest, std::fabs(null->captured()[i]));
    EXPECT_EQ(loudest, 0.0f); // after the first block's glide, silence
    EXPECT_TRUE(e.isPlaying()); // muted, not stopped

    audio->mixer().setFloat("Volume", 0.0f);
    e.setVolume(0.25f);
    run(0.05f);
    EXPECT_NEAR(lastOutput(), 0.0625f, 1e-4f);

    // Two emitters add up; a one-shot takes its volume scale on top.
    SoundEmitter other(*audio);
    other.playOneShot(level(1.0f, 0.5f), 0.5f);
    run(0.05f);
    EXPECT_NEAR(lastOutput(), 0.0625f + 0.25f, 1e-4f);
}

TEST_F(Headless, GlideAvoidsClicks) {
    null->setCapture(true);
    SoundEmitter e(*audio);
    e.setClip(level(1.0f, 1.0f));
    e.play();
    run(0.05f);
    null->clearCapture();
    e.setVolume(0.0f);
    audio->update(1.0f / 60.0f);
    const auto& out = null->captured();
    ASSERT_EQ(out.size(), 735u * 2);
    float step = 0;
    for (size_t i = 2; i < out.size(); i += 2) step = std::max(step, std::fabs(out[i] - out[i - 2]));
    EXPECT_LT(step, 0.01f);
    EXPECT_LT(out.back(), 0.01f);
}

TEST_F(Headless, VoicesAreStolenOldestOneShotFirst) {
    LogCapture log;
    SoundEmitter music(*audio);
    music.setClip(level(5.0f));
    music.play();
    SoundEmitter sfx(*audio);
    for (int i = 0; i < VoiceMixer::kMaxVoices + 10; ++i) sfx.playOneShot(level(5.0f));
    EXPECT_EQ(audio->activeVoices(), VoiceMixer::kMaxVoices);
    EXPECT_TRUE(music.isPlaying()); // the looping bed is not the one to give way
    EXPECT_TRUE(log.contains(LogLevel::Debug, "voices busy"));
}

TEST_F(Headless, EmittersAndSystemEndSafely) {
    {
        SoundEmitter e(*audio);
        e.setClip(level(1.0f));
        e.setLoop(true);
        e.play();
        EXPECT_EQ(audio->activeVoices(), 1);
    }
    EXPECT_EQ(audio->activeVoices(), 0); // a destroyed emitter falls silent

    LogCapture log;
    SoundEmitter withoutClip(*audio);
    withoutClip.play();
    EXPECT_FALSE(withoutClip.isPlaying());
    EXPECT_TRUE(log.contains(LogLevel::Warning, "without a clip"));

    auto late = std::make_unique<SoundEmitter>(*audio);
    late->setClip(level(1.0f));
    late->play();
    audio.reset();
    EXPECT_FALSE(late->isPlaying());
    late->play(); // inert, no crash
    late.reset();
}

// The device backend opens (with SDL's dummy driver when there is no sound card) and keeps real
// time: a short clip finishes by itself.
TEST(DeviceAudio, OpensAndPlaysInRealTime) {
    std::string error;
    auto backend = openDeviceAudioBackend(&error);
    ASSERT_NE(backend, nullptr) << error;
    EXPECT_GT(backend->outputRate(), 0);
    AudioSystem audio(std::move(backend));
    SoundEmitter e(audio);
    e.setClip(level(0.1f));
    e.play();
    EXPECT_TRUE(e.isPlaying());
    const auto start = std::chrono::steady_clock::now();
    while (e.isPlaying() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        audio.update(0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(e.isPlaying());
    EXPECT_GT(audio.outputTime(), 0.09);
}
