/*
 * Renders recipes into shared clips kept in one flat list, which is scanned by exact name; a name
 * occurs in it at most once.
 */
#include "engine/audio/SoundBank.h"

#include <memory>

namespace eng {

SoundBank::SoundBank(const std::vector<SynthRecipe>& recipes) {
    for (const SynthRecipe& r : recipes) {
        // add would quietly replace the earlier clip, so a repeat has to be caught first.
        if (find(r.name)) throw SynthError("sound '" + r.name + "' is defined twice");
        add(r);
    }
}

SoundBank SoundBank::loadFile(const std::string& path) {
    // Errors from this call already start with the path, so it stays outside the try.
    const std::vector<SynthRecipe> recipes = loadSoundFile(path);
    try {
        return SoundBank(recipes);
    } catch (const SynthError& e) {
        throw SynthError(path + ": " + e.what());
    }
}

void SoundBank::add(const SynthRecipe& recipe) {
    // Rendered before the list is touched, so a throw leaves the bank unchanged.
    auto clip = std::make_shared<const SoundClip>(renderSynth(recipe));
    for (SoundClipPtr& c : clips_)
        if (c->name() == recipe.name) {
            c = std::move(clip);
            return;
        }
    clips_.push_back(std::move(clip));
}

SoundClipPtr SoundBank::find(std::string_view name) const {
    for (const SoundClipPtr& c : clips_)
        if (c->name() == name) return c;
    return nullptr;
}

std::vector<std::string> SoundBank::names() const {
    std::vector<std::string> out;
    for (const SoundClipPtr& c : clips_) out.push_back(c->name());
    return out;
}

} // namespace eng
