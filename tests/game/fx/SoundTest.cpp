// The sound manager: lookup, fades, the mixer routing and the sound and vibration settings.
#include "support/TestEngine.h"

#include "eng/audio/AudioMixer.h"
#include "eng/audio/AudioService.h"
#include "eng/audio/AudioSource.h"
#include "eng/audio/VibrationService.h"
#include "eng/core/Log.h"
#include "eng/prefs/PrefStore.h"
#include "game/core/PrefKeys.h"
#include "game/core/SaveData.h"
#include "game/fx/MixerController.h"
#include "game/fx/SfxManager.h"

#include <gtest/gtest.h>

#include <optional>

using game::PrefKeys;

namespace {

// Builds a mono clip of constant samples; only its length matters here, so 0.2 seconds gives about
// 8820 samples. The name is what a list entry's "Clip" refers to.
eng::SoundClipPtr tone(const char* name, float seconds) {
    return std::make_shared<const eng::SoundClip>(
        eng::SoundClip::fromFloat(name, 1, 44100, std::vector<float>(static_cast<size_t>(seconds * 44100.0f), 0.5f)));
}

struct Sound : test::EngineFixture, ::testing::Test {
    eng::PrefStore& store = eng::PrefStore::get();
    game::SfxManager* sfx = nullptr;

    // The store is shared between tests, so it is opened in memory here and again on the way out,
    // which keeps settings from leaking into the next test. The ten-second clips outlast each fade
    // below, while "short" ends before a half-second wait is over.
    Sound() {
        store.openInMemory();
        auto& audio = eng::AudioService::get();
        audio.addClip(tone("a", 10));
        audio.addClip(tone("b", 10));
        audio.addClip(tone("short", 0.2f));
    }
    ~Sound() override { store.openInMemory(); }

    // The sound manager with its list; the setting as stored before the scene starts.
    void start(std::optional<int32_t> soundSetting = std::nullopt, std::string list = "") {
        // Tests address these entries by position through source(i), so their order matters. The
        // two "hit" entries differ in clip and volume to show which one a lookup picks.
        if (list.empty())
            list = R"([{"name": "hit", "Clip": "a", "Volume": 0.8},
                       {"name": "hit", "Clip": "b", "Volume": 0.3},
                       {"name": "wind", "Clip": "b", "loop": true, "group": "ambient"},
                       {"name": "blip", "Clip": "short", "Volume": 0.5}])";
        // Without a value the store is left as it is, so a test can start a second scene on the
        // settings that the first one left behind.
        if (soundSetting) store.set(PrefKeys::GetSettingPrefKey(PrefKeys::Setting::Sound), *soundSetting);
        load(R"({"objects": [{"id": "save", "components": [{"type": "SaveData"}]},
            {"id": "sfx", "components": [{"type": "SfxManager", "soundsArray": )" +
             list + R"(},
                                         {"type": "MixerController"}]}]})");
        // The pointer is looked up again on each start, because a test may have destroyed the
        // previous manager.
        sfx = engine.findFirst<game::SfxManager>();
        frames(1);
    }
    eng::AudioSource* source(int i) { return sfx->soundsArray[static_cast<size_t>(i)].Source.get(); }
    float masterVolume() {
        // 123 is a level no test expects, so a failed read cannot pass for a real volume.
        float v = 123;
        EXPECT_TRUE(eng::AudioMixer::get().getFloat("Volume", v));
        return v;
    }
};

TEST_F(Sound, EachEntryGetsItsOwnConfiguredSourceRoutedIntoTheMixer) {
    start();
    ASSERT_EQ(sfx->soundsArray.size(), 4u);
    for (int i = 0; i < 4; ++i) ASSERT_NE(source(i), nullptr);
    EXPECT_EQ(source(0)->gameObject().name, sfx->gameObject().name);
    EXPECT_EQ(source(0)->clip, "a");
    EXPECT_FLOAT_EQ(source(1)->volume, 0.3f);
    EXPECT_TRUE(source(2)->loop);
    // An entry that names no group goes to the effects group; "ambient" has to be asked for.
    EXPECT_EQ(source(0)->outputGroup, "Master/Effects");
    EXPECT_EQ(source(2)->outputGroup, "Master/Ambient");
}

TEST_F(Sound, LookupTakesTheFirstEntryOfANameAndUnknownNamesPlayNothing) {
    start();
    eng::LogCapture log;
    sfx->Play("hit");
    EXPECT_TRUE(source(0)->isPlaying());
    EXPECT_FALSE(source(1)->isPlaying()); // same name, later in the list: never found

    source(0)->stop();
    // The baseline is taken after the stop, so any later difference comes from the calls that
    // follow.
    int voices = eng::AudioService::get().system().activeVoices();
    sfx->Play("Hit"); // case matters
    sfx->Play("nope", 1.0f);
    sfx->PlayOneShot("nope");
    // With four entries, 4 is one past the end and -1 is before the start; the third call pairs a
    // valid index with a null source. Each of the six bad calls logs one warning and starts no
    // voice.
    sfx->PlayOneShot(source(0), 4);
    sfx->PlayOneShot(source(0), -1);
    sfx->PlayOneShot(nullptr, 0);
    EXPECT_EQ(eng::AudioService::get().system().activeVoices(), voices);
    EXPECT_EQ(log.count(eng::LogLevel::Warning), 6);
    EXPECT_TRUE(log.contains(eng::LogLevel::Warning, "\"Hit\""));
    EXPECT_TRUE(log.contains(eng::LogLevel::Warning, "index 4"));

    // One-shots overlap what the source plays.
    sfx->Play("hit");
    sfx->PlayOneShot("hit");
    sfx->PlayOneShot(source(0), 3);
    // The three voices are the source's own playback, the one-shot by name and the one-shot of
    // entry 3 on the same source.
    EXPECT_EQ(eng::AudioService::get().system().activeVoices(), voices + 3);
}

TEST_F(Sound, FadeLastsAboutASecondAndRestoresTheConfiguredVolume) {
    start();
    // The second argument is the wait before the fade, counted here at sixty frames a second: 0.5
    // takes 30 frames and the fade about 60 more. After 61 frames the volume is near 0.8 * 0.5 =
    // 0.4, and by frame 93 the source has stopped and has its volume back.
    sfx->Play("hit", 0.5f);
    frames(30); // the wait
    EXPECT_FLOAT_EQ(source(0)->volume, 0.8f);
    frames(31); // half way through the fade
    EXPECT_NEAR(source(0)->volume, 0.4f, 0.03f);
    EXPECT_TRUE(source(0)->isPlaying());
    frames(32);
    EXPECT_FALSE(source(0)->isPlaying());
    EXPECT_FLOAT_EQ(source(0)->volume, 0.8f);

    // A fade of 0 starts at once.
    sfx->Play("hit", 0.0f);
    frames(58);
    EXPECT_TRUE(source(0)->isPlaying());
    frames(6);
    EXPECT_FALSE(source(0)->isPlaying());

    // A clip shorter than the wait ends by itself; the fade then runs silently and restores the volume.
    sfx->Play("blip", 0.5f);
    // Twenty frames are about 0.33 seconds, longer than the 0.2-second clip but still inside the
    // wait. The further 100 pass frame 90, where the fade ends.
    frames(20);
    EXPECT_FALSE(source(3)->isPlaying());
    frames(100);
    EXPECT_FLOAT_EQ(source(3)->volume, 0.5f);
}

TEST_F(Sound, ASecondFadeReplacesTheRunningOneAndTheVolumeComesBackInFull) {
    start();
    sfx->Play("hit", 0.2f);
    frames(12 + 30); // half way through the first fade
    EXPECT_LT(source(0)->volume, 0.6f);
    sfx->Play("hit", 1.0f);
    EXPECT_FLOAT_EQ(source(0)->volume, 0.8f); // the new play starts at the entry's volume
    // The first fade would have ended around frame 72 and this reaches frame 77. The new play is
    // only 35 frames into its 60-frame wait, so anything below full volume would come from the old
    // fade.
    frames(35); // past the end of the first fade: it no longer acts on the source
    EXPECT_TRUE(source(0)->isPlaying());
    EXPECT_FLOAT_EQ(source(0)->volume, 0.8f);
    // 35 + 55 = 90 frames, which is the 60 of the wait and 30 of the fade.
    frames(55); // half way through the second fade
    EXPECT_TRUE(source(0)->isPlaying());
    EXPECT_NEAR(source(0)->volume, 0.4f, 0.03f);
    frames(35);
    EXPECT_FALSE(source(0)->isPlaying());
    EXPECT_FLOAT_EQ(source(0)->volume, 0.8f);
}

TEST_F(Sound, StoredSettingDecidesTheMixAndAFreshInstallStoresSoundOn) {
    struct Case {
        std::optional<int32_t> stored;
        float volume;
        int32_t after;
    };
    // Only a stored 1 or an absent setting is audible. A 2 mutes like 0 but is kept as it is, and
    // only the absent setting gets written.
    const Case cases[] = {{std::nullopt, 0.0f, 1}, {0, -80.0f, 0}, {1, 0.0f, 1}, {2, -80.0f, 2}};
    for (const Case& c : cases) {
        // Clearing comes first because start() writes nothing for an absent value, and an earlier
        // case's setting would otherwise remain.
        store.deleteAll();
        start(c.stored);
        EXPECT_FLOAT_EQ(masterVolume(), c.volume) << (c.stored ? std::to_string(*c.stored) : "absent");
        EXPECT_EQ(store.get(PrefKeys::GetSettingPrefKey(PrefKeys::Setting::Sound)), c.after);
        // The old manager has to go before the next start(), whose search by type could otherwise
        // return it.
        engine.destroy(&sfx->gameObject());
        frames(1);
    }
}

TEST_F(Sound, RestrictSoundsMutesWithoutStoringAndTheTogglesStoreTheirSettings) {
    start(1);
    std::string soundKey(PrefKeys::GetSettingPrefKey(PrefKeys::Setting::Sound));
    std::string vibrationKey(PrefKeys::GetSettingPrefKey(PrefKeys::Setting::Vibration));
    // The argument says whether sound is allowed: false mutes and true brings the mix back.
    sfx->RestrictSounds(false);
    EXPECT_FLOAT_EQ(masterVolume(), -80.0f);
    sfx->RestrictSounds(true);
    EXPECT_FLOAT_EQ(masterVolume(), 0.0f);
    EXPECT_EQ(store.get(soundKey), 1);

    sfx->ToggleSound();
    EXPECT_FLOAT_EQ(masterVolume(), -80.0f);
    EXPECT_EQ(store.get(soundKey), 0);
    EXPECT_FALSE(sfx->SoundOn());
    sfx->ToggleSound();
    EXPECT_FLOAT_EQ(masterVolume(), 0.0f);
    EXPECT_EQ(store.get(soundKey), 1);

    auto& vibration = eng::VibrationService::get();
    EXPECT_TRUE(vibration.enabled()); // never stored: on
    EXPECT_TRUE(sfx->VibrationOn());
    sfx->ToggleVibration();
    EXPECT_EQ(store.get(vibrationKey), 0);
    EXPECT_FALSE(vibration.enabled());
    // A disabled service does not count the request, so an unchanged count shows that it was
    // dropped.
    int before = vibration.vibrationCount();
    vibration.vibrate();
    EXPECT_EQ(vibration.vibrationCount(), before);

    // The next scene start honours the stored choice.
    vibration.setEnabled(true);
    engine.destroy(&sfx->gameObject());
    frames(1);
    start();
    EXPECT_FALSE(vibration.enabled());
    sfx->SetVibrationSetting(true);
    EXPECT_TRUE(vibration.enabled());
    EXPECT_EQ(store.get(vibrationKey), 1);
}

TEST_F(Sound, RoutingNeedsEnoughGroupsUnderTheMasterPath) {
    start();
    auto* mixer = sfx->mixerController.get();
    ASSERT_NE(mixer, nullptr);
    // This source belongs to no list entry, so only the SetMixer calls below decide its group.
    auto* src = sfx->gameObject().addComponent<eng::AudioSource>();
    mixer->SetMixer(game::MixerController::SoundType::ambient, src);
    EXPECT_EQ(src->outputGroup, "Master/Ambient");
    eng::LogCapture log;
    mixer->masterMixer = "Master/Effects"; // only one group matches
    // A successful call would have moved the source to the effects group; keeping the ambient
    // route shows that a failed lookup logs an error and leaves the source alone.
    mixer->SetMixer(game::MixerController::SoundType::effect, src);
    EXPECT_EQ(src->outputGroup, "Master/Ambient");
    EXPECT_TRUE(log.contains(eng::LogLevel::Error, "Master/Effects"));
    mixer->SetMixer(static_cast<game::MixerController::SoundType>(7), src);
    EXPECT_EQ(src->outputGroup, "Master/Ambient");
}

} // namespace
