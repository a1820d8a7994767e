/*
 * Checks a mixer whose named groups form a tree: decibel conversion, lookup by path, gains and
 * layouts read from JSON. Each test that builds on the standard layout makes its own, so groups
 * and volumes changed in one don't reach another. Volumes are set on a group directly or through
 * the exposed name "Volume", which acts on the master, and both show in chainGain(), the product
 * of the gains up to the root. Bad group names and bad layouts throw AudioMixerError, while a
 * refused parameter read or write returns false.
 */
#include "eng/audio/AudioMixer.h"
#include "eng/core/Log.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace eng;

namespace {
// Turns groups into their paths, so that one comparison checks both members and order and a
// failure prints names instead of pointers.
std::vector<std::string> paths(const std::vector<MixerGroup*>& groups) {
    std::vector<std::string> out;
    for (const MixerGroup* g : groups) out.push_back(g->path());
    return out;
}
} // namespace

TEST(AudioMixer, DecibelsToGain) {
    struct Case {
        float dB, gain;
    };
    for (const Case& c : {Case{0.0f, 1.0f}, Case{-6.0206f, 0.5f}, Case{-20.0f, 0.1f}, Case{-40.0f, 0.01f},
                          Case{6.0206f, 2.0f}, Case{-79.9f, 1.0116e-4f}, Case{-80.0f, 0.0f}, Case{-200.0f, 0.0f}}) {
        // The tolerance is 0.1% of the gain plus 1e-9. Where 0 is expected only the 1e-9 is left,
        // so -80 dB must really be cut to silence: the plain formula would give 1e-4, as -79.9 dB
        // nearly does.
        EXPECT_NEAR(decibelsToGain(c.dB), c.gain, c.gain * 1e-3f + 1e-9f) << c.dB << " dB";
    }
    EXPECT_NEAR(gainToDecibels(0.5f), -6.0206f, 1e-3f);
    EXPECT_EQ(gainToDecibels(0.0f), kSilenceDb);
    // By the formula this would be -180 dB; the result stops at the silence level.
    EXPECT_EQ(gainToDecibels(1e-9f), kSilenceDb);
}

TEST(AudioMixer, GroupsKeepMixerOrderAndMatchByPath) {
    AudioMixer m = AudioMixer::standardLayout();
    // A grandchild added late still sits right after its parent's subtree position.
    m.addGroup("Master/Effects", "Guns");
    m.addGroup("Master", "Music");
    m.addGroup("Master/Effects/Guns", "Heavy");

    // Each group is followed by its whole subtree before its next sibling. Guns and Heavy thus
    // come before Ambient although they were added later, and Music, the newest child of Master,
    // comes last.
    EXPECT_EQ(paths(m.findMatchingGroups("Master")),
              (std::vector<std::string>{"Master", "Master/Effects", "Master/Effects/Guns", "Master/Effects/Guns/Heavy",
                                        "Master/Ambient", "Master/Music"}));
    EXPECT_EQ(paths(m.findMatchingGroups("Master/Effects")),
              (std::vector<std::string>{"Master/Effects", "Master/Effects/Guns", "Master/Effects/Guns/Heavy"}));
    EXPECT_EQ(paths(m.findMatchingGroups("Master/Ambient")), (std::vector<std::string>{"Master/Ambient"}));
    // Whole path segments only: "Master/Eff" is no group.
    EXPECT_TRUE(m.findMatchingGroups("Master/Eff").empty());
    // A path starts at the root, so the bare name of a group doesn't match.
    EXPECT_TRUE(m.findMatchingGroups("Effects").empty());
    EXPECT_EQ(m.findGroup("Master/Effects/Guns")->parent(), m.findGroup("Master/Effects"));
}

TEST(AudioMixer, AddGroupRefusesBadNames) {
    AudioMixer m = AudioMixer::standardLayout();
    // In turn: a name its parent already has, a parent that doesn't exist, an empty name, a name
    // with the path separator in it, and a parameter name already exposed by the standard layout.
    EXPECT_THROW(m.addGroup("Master", "Effects"), AudioMixerError);
    EXPECT_THROW(m.addGroup("Nowhere", "X"), AudioMixerError);
    EXPECT_THROW(m.addGroup("Master", ""), AudioMixerError);
    EXPECT_THROW(m.addGroup("Master", "a/b"), AudioMixerError);
    EXPECT_THROW(m.exposeVolume("Volume", m.root()), AudioMixerError);
}

TEST(AudioMixer, GainsMultiplyDownTheTree) {
    AudioMixer m = AudioMixer::standardLayout();
    MixerGroup& guns = m.addGroup("Master/Effects", "Guns");
    m.findGroup("Master/Effects")->setVolumeDb(-6.0206f);
    guns.setVolumeDb(-20.0f);
    // -6.02 dB on Effects is 0.5 and -20 dB on Guns is 0.1, which makes 0.05. Halving the master
    // below gives 0.025.
    EXPECT_NEAR(guns.chainGain(), 0.05f, 1e-5f);
    EXPECT_NEAR(m.findGroup("Master/Ambient")->chainGain(), 1.0f, 1e-6f);

    ASSERT_TRUE(m.setFloat("Volume", -6.0206f));
    EXPECT_NEAR(guns.chainGain(), 0.025f, 1e-5f);
    float v = 0;
    ASSERT_TRUE(m.getFloat("Volume", v));
    EXPECT_FLOAT_EQ(v, -6.0206f);

    // -80 on the master silences everything below it; 0 brings it back.
    ASSERT_TRUE(m.setFloat("Volume", -80.0f));
    for (MixerGroup* g : m.groups()) EXPECT_EQ(g->chainGain(), 0.0f) << g->path();
    ASSERT_TRUE(m.setFloat("Volume", 0.0f));
    // Effects is back at its own 0.5: silencing the master left the volumes of the groups below it
    // as they were.
    EXPECT_NEAR(m.findGroup("Master/Effects")->chainGain(), 0.5f, 1e-5f);
}

TEST(AudioMixer, BadParameterWritesAreRefused) {
    LogCapture log;
    AudioMixer m = AudioMixer::standardLayout();
    EXPECT_FALSE(m.setFloat("volume", 0.0f)); // names are case-sensitive
    EXPECT_TRUE(log.contains(LogLevel::Warning, "volume"));
    EXPECT_FALSE(m.setFloat("Volume", NAN));
    // Starts at 1, so the 0 expected below must have been written by getFloat; it also shows that
    // the refused NaN left the old value in place.
    float v = 1;
    EXPECT_TRUE(m.getFloat("Volume", v));
    EXPECT_EQ(v, 0.0f);
    EXPECT_FALSE(m.getFloat("Pitch", v));
}

TEST(AudioMixer, LayoutFileOfTheGame) {
    AudioMixer m = AudioMixer::loadLayout(std::string(RS_SOURCE_CONTENT_DIR) + "/audio/mixer.json");
    const auto groups = m.findMatchingGroups("Master");
    // The audio source tests pick a group by index from this list, so its length and its first
    // entry matter.
    ASSERT_GE(groups.size(), 3u);
    EXPECT_EQ(groups[0]->path(), "Master");
    float v = 1;
    EXPECT_TRUE(m.getFloat("Volume", v));
    EXPECT_EQ(v, 0.0f);
}

TEST(AudioMixer, LayoutErrorsSayWhere) {
    struct Case {
        const char* json;
        const char* fragment;
    };
    // Each fragment is what the message must contain, for a bad entry its place in the file.
    // Indices count from 0, so the second "A" is root.children[1].
    const Case cases[] = {
        {"{", "not valid JSON"},
        {R"({"groups": {}})", "groups"},
        {R"({"root": {"name": "Master", "children": [{"name": "A"}, {"name": "A"}]}})", "root.children[1]"},
        {R"({"root": {"name": "Master", "children": [{"nam": "A"}]}})", "root.children[0].nam"},
        {R"({"root": {"name": "Master", "volume": "loud"}})", "root.volume"},
        {R"({"root": {"name": "Master"}, "exposed": [{"name": "Volume", "group": "Master/Nope"}]})",
         "exposed[0].group"},
    };
    for (const Case& c : cases) {
        try {
            // The second argument is the name that messages give for the source; every error has
            // to carry it.
            AudioMixer::parseLayout(c.json, "mix.json");
            // Reached only when the layout was accepted. An exception of another type isn't caught
            // below and fails the test too.
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const AudioMixerError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find("mix.json"), std::string::npos) << msg;
            EXPECT_NE(msg.find(c.fragment), std::string::npos) << msg;
        }
    }
    EXPECT_THROW(AudioMixer::loadLayout("/nonexistent/mixer.json"), AudioMixerError);
}
