#pragma once
// The mix: a tree of groups addressed by paths ("Master", "Master/Effects"), each with a volume
// in decibels, and named parameters exposed for game code ("Volume" on the master).
// A group's gain is 10^(dB/20), with -80 dB and below meaning silence; gains multiply down the
// tree, so muting the master mutes everything routed below it.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// Decibels at or below which a gain is silence.
constexpr float kSilenceDb = -80.0f;

float decibelsToGain(float dB);
// The inverse; a gain of 0 (or below) gives kSilenceDb.
float gainToDecibels(float gain);

class AudioMixerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class MixerGroup {
public:
    const std::string& name() const { return name_; }
    const std::string& path() const { return path_; }
    MixerGroup* parent() const { return parent_; }
    const std::vector<MixerGroup*>& children() const { return children_; }

    float volumeDb() const { return volumeDb_; }
    // Non-finite values are refused with a warning.
    void setVolumeDb(float dB);
    // This group's own gain, and the product of the gains from here up to the root.
    float gain() const { return decibelsToGain(volumeDb_); }
    float chainGain() const;

private:
    friend class AudioMixer;
    std::string name_, path_;
    MixerGroup* parent_ = nullptr;
    std::vector<MixerGroup*> children_;
    float volumeDb_ = 0.0f;
};

class AudioMixer {
public:
    // A mixer with only its root group.
    explicit AudioMixer(std::string_view rootName = "Master");
    AudioMixer(AudioMixer&&) noexcept = default;
    AudioMixer& operator=(AudioMixer&&) noexcept = default;
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // The running engine's mixer (see AudioService), started on first use.
    static AudioMixer& get();

    // The game's layout: Master with Effects and Ambient below it, "Volume" exposed on Master.
    static AudioMixer standardLayout();
    // A layout from JSON: {"root": {"name": "Master", "volume": 0, "children": [...]},
    // "exposed": [{"name": "Volume", "group": "Master"}]}. Throws AudioMixerError with `where`
    // and the JSON location.
    static AudioMixer parseLayout(std::string_view jsonText, std::string_view where);
    static AudioMixer loadLayout(const std::string& path);

    MixerGroup& root() { return *groups_.front(); }
    const MixerGroup& root() const { return *groups_.front(); }
    // Adds a group below the group at parentPath, after its existing children. Throws
    // AudioMixerError when the parent is unknown, the name is empty or holds '/', or a sibling
    // has the same name.
    MixerGroup& addGroup(std::string_view parentPath, std::string_view name);
    MixerGroup* findGroup(std::string_view path) const;
    // The group at `path` followed by every group below it, in mixer order (depth first, children
    // in the order they were added). An unknown path gives an empty list.
    std::vector<MixerGroup*> findMatchingGroups(std::string_view path) const;
    // Every group, in mixer order; the root comes first.
    std::vector<MixerGroup*> groups() const;

    // Exposes a group's volume under a parameter name. Throws AudioMixerError when the name is
    // already taken.
    void exposeVolume(std::string_view parameter, MixerGroup& group);
    // Sets an exposed parameter (decibels for volumes). Returns false, with a warning in the log,
    // for an unknown name or a non-finite value.
    bool setFloat(std::string_view parameter, float value);
    // Reads an exposed parameter; false for an unknown name.
    bool getFloat(std::string_view parameter, float& value) const;

private:
    struct Exposed {
        std::string name;
        MixerGroup* group;
    };
    std::vector<std::unique_ptr<MixerGroup>> groups_; // mixer order
    std::vector<Exposed> exposed_;
};

} // namespace eng
