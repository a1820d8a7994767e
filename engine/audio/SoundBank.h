#pragma once
// The game's sounds, rendered once from their recipes and looked up by name.
#include "eng/audio/Synth.h"

#include <string>
#include <string_view>
#include <vector>

namespace eng {

class SoundBank {
public:
    SoundBank() = default;
    // Renders every recipe. Throws SynthError for a bad recipe or a repeated name.
    explicit SoundBank(const std::vector<SynthRecipe>& recipes);
    // Reads and renders a sound file (see loadSoundFile). Throws SynthError with the path.
    static SoundBank loadFile(const std::string& path);

    // Adds or replaces one sound.
    void add(const SynthRecipe& recipe);
    // The clip with this exact name, or null.
    SoundClipPtr find(std::string_view name) const;
    std::vector<std::string> names() const;
    size_t size() const { return clips_.size(); }

private:
    std::vector<SoundClipPtr> clips_; // in file order
};

} // namespace eng
