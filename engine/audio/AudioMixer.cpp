/*
 * Keeps a tree of volume groups and turns their decibel settings into linear gain. One flat list
 * owns the groups, and parent links, child links and exposed parameters are plain pointers to
 * them, so a group keeps its address when the list grows or the mixer is moved. A tree comes from
 * code through addGroup() or from a JSON layout, whose reader calls the same functions and so
 * meets the same name checks. Structural mistakes throw AudioMixerError, while a bad value at run
 * time is logged and refused.
 */
#include "eng/audio/AudioMixer.h"

#include "eng/core/Log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <fstream>
#include <iterator>

namespace eng {

float decibelsToGain(float dB) {
    // The negated test also catches NaN, which compares false with everything, so it ends as
    // silence.
    if (!(dB > kSilenceDb)) return 0.0f;
    return std::pow(10.0f, dB / 20.0f);
}

float gainToDecibels(float gain) {
    // Zero, negative and NaN gains stop here, before log10. A gain of 10 gives 20 * log10(10) = 20
    // dB.
    if (!(gain > 0.0f)) return kSilenceDb;
    return std::max(kSilenceDb, 20.0f * std::log10(gain));
}

// Finite values are stored unclamped; a non-finite one leaves the old volume in place.
void MixerGroup::setVolumeDb(float dB) {
    if (!std::isfinite(dB)) {
        Log::warning("mixer group '" + path_ + "': volume must be a finite number of decibels; kept " +
                     std::to_string(volumeDb_));
        return;
    }
    volumeDb_ = dB;
}

// Multiplies the linear gains from this group up to the root, so two levels at 0.5 give 0.25 and a
// zero anywhere silences everything below it. Nothing is cached here, so a parent's change counts
// at the next call.
float MixerGroup::chainGain() const {
    float g = 1.0f;
    for (const MixerGroup* p = this; p; p = p->parent_) g *= p->gain();
    return g;
}

AudioMixer::AudioMixer(std::string_view rootName) {
    // A slash separates the levels of a path, so a name containing one could be mistaken for a
    // parent and child.
    if (rootName.empty() || rootName.find('/') != std::string_view::npos)
        throw AudioMixerError("mixer root name '" + std::string(rootName) + "': expected a non-empty name without '/'");
    auto g = std::make_unique<MixerGroup>();
    g->name_ = rootName;
    g->path_ = rootName;
    groups_.push_back(std::move(g));
}

AudioMixer AudioMixer::standardLayout() {
    AudioMixer m("Master");
    m.addGroup("Master", "Effects");
    m.addGroup("Master", "Ambient");
    m.exposeVolume("Volume", m.root());
    return m;
}

// Every check comes before the first change, so a refused group leaves the tree as it was. Sibling
// names must differ because paths identify groups.
MixerGroup& AudioMixer::addGroup(std::string_view parentPath, std::string_view name) {
    MixerGroup* parent = findGroup(parentPath);
    if (!parent)
        throw AudioMixerError("mixer: no group '" + std::string(parentPath) + "' to add '" + std::string(name) +
                              "' to");
    if (name.empty() || name.find('/') != std::string_view::npos)
        throw AudioMixerError("mixer group name '" + std::string(name) + "' under '" + parent->path_ +
                              "': expected a non-empty name without '/'");
    for (const MixerGroup* c : parent->children_)
        if (c->name_ == name)
            throw AudioMixerError("mixer: '" + parent->path_ + "' already has a group named '" + std::string(name) +
                                  "'");
    // Keep mixer order: the new group goes after the parent's last descendant.
    size_t at = 0;
    while (groups_[at].get() != parent) ++at;
    // The trailing slash keeps a sibling such as "Master/Effects2" from passing as a descendant of
    // "Master/Effects".
    const std::string prefix = parent->path_ + "/";
    // With Master, Master/Effects, Master/Ambient and a new child of Effects, the scan starts at
    // index 2, finds that Ambient does not match and inserts there.
    ++at;
    while (at < groups_.size() && groups_[at]->path_.compare(0, prefix.size(), prefix) == 0) ++at;
    auto g = std::make_unique<MixerGroup>();
    g->name_ = name;
    g->path_ = prefix + std::string(name);
    g->parent_ = parent;
    // Taken before the move below empties g.
    MixerGroup* raw = g.get();
    parent->children_.push_back(raw);
    groups_.insert(groups_.begin() + static_cast<std::ptrdiff_t>(at), std::move(g));
    return *raw;
}

// Compares the full path from the root name down: "Effects" alone does not find "Master/Effects".
// Gives null when nothing matches.
MixerGroup* AudioMixer::findGroup(std::string_view path) const {
    for (const auto& g : groups_)
        if (g->path_ == path) return g.get();
    return nullptr;
}

// Returns the group at the path and all its descendants in mixer order, or an empty list for an
// unknown path.
std::vector<MixerGroup*> AudioMixer::findMatchingGroups(std::string_view path) const {
    std::vector<MixerGroup*> out;
    const MixerGroup* top = findGroup(path);
    if (!top) return out;
    const std::string prefix = top->path_ + "/";
    for (const auto& g : groups_)
        if (g.get() == top || g->path_.compare(0, prefix.size(), prefix) == 0) out.push_back(g.get());
    return out;
}

std::vector<MixerGroup*> AudioMixer::groups() const {
    std::vector<MixerGroup*> out;
    out.reserve(groups_.size());
    for (const auto& g : groups_) out.push_back(g.get());
    return out;
}

// Only the group's address is kept, so the group must live as long as this mixer. A parameter name
// can be used once, but one group may have several names.
void AudioMixer::exposeVolume(std::string_view parameter, MixerGroup& group) {
    if (parameter.empty()) throw AudioMixerError("mixer: an exposed parameter needs a name");
    for (const Exposed& e : exposed_)
        if (e.name == parameter)
            throw AudioMixerError("mixer: parameter '" + std::string(parameter) + "' is already exposed");
    exposed_.push_back({std::string(parameter), &group});
}

bool AudioMixer::setFloat(std::string_view parameter, float value) {
    for (Exposed& e : exposed_) {
        if (e.name != parameter) continue;
        // Checked here as well as in setVolumeDb(), which returns nothing and so could not tell
        // the caller of the refusal.
        if (!std::isfinite(value)) {
            Log::warning("mixer parameter '" + e.name + "': value must be a finite number");
            return false;
        }
        e.group->setVolumeDb(value);
        return true;
    }
    Log::warning("mixer: no exposed parameter named '" + std::string(parameter) + "'");
    return false;
}

// Leaves value untouched and logs nothing when the name is unknown, so it can be used to probe for
// a parameter.
bool AudioMixer::getFloat(std::string_view parameter, float& value) const {
    for (const Exposed& e : exposed_)
        if (e.name == parameter) {
            value = e.group->volumeDb();
            return true;
        }
    return false;
}

// ---------------------------------------------------------------------------------------------

namespace {
using nlohmann::json;

[[noreturn]] void layoutError(std::string_view where, const std::string& at, const std::string& what) {
    throw AudioMixerError(std::string(where) + ": " + at + ": " + what);
}

// Rejects unknown keys so that a misspelt "volume" is an error and not a silently ignored setting.
// The caller must already know that j is an object.
void checkKeys(std::string_view where, const std::string& at, const json& j,
               std::initializer_list<const char*> allowed) {
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool ok = false;
        for (const char* a : allowed) ok = ok || it.key() == a;
        if (!ok) layoutError(where, at + "." + it.key(), "unknown key");
    }
}

// Checks the shape of a group and returns its name. Empty names and slashes are left to addGroup()
// and the constructor.
std::string groupName(std::string_view where, const std::string& at, const json& j) {
    if (!j.is_object()) layoutError(where, at, std::string("expected a group object, got ") + j.type_name());
    checkKeys(where, at, j, {"name", "volume", "children"});
    auto n = j.find("name");
    if (n == j.end() || !n->is_string()) layoutError(where, at, "missing \"name\" (text)");
    return n->get<std::string>();
}

// Expects g to exist already and j to have passed groupName(). Each child is added before its own
// body is read, because addGroup() finds the parent by path.
void readGroupBody(AudioMixer& m, MixerGroup& g, std::string_view where, const std::string& at, const json& j) {
    if (auto v = j.find("volume"); v != j.end()) {
        if (!v->is_number()) layoutError(where, at + ".volume", "expected decibels (a number)");
        g.setVolumeDb(v->get<float>());
    }
    auto kids = j.find("children");
    if (kids == j.end()) return;
    if (!kids->is_array()) layoutError(where, at + ".children", "expected a list of groups");
    for (size_t i = 0; i < kids->size(); ++i) {
        // Grows with the nesting, for example "root.children[0].children[2]", so an error points
        // to the exact entry.
        const std::string cat = at + ".children[" + std::to_string(i) + "]";
        const std::string name = groupName(where, cat, (*kids)[i]);
        MixerGroup* child;
        try {
            child = &m.addGroup(g.path(), name);
        } catch (const AudioMixerError& e) {
            // Rethrown to add the layout's name and the position, which addGroup() does not know.
            layoutError(where, cat, e.what());
        }
        readGroupBody(m, *child, where, cat, (*kids)[i]);
    }
}
} // namespace

// The whole group tree is built before "exposed" is read, since those entries look up groups by
// full path. Any error throws, so a caller never gets a half-read mixer.
AudioMixer AudioMixer::parseLayout(std::string_view jsonText, std::string_view where) {
    json j;
    try {
        j = json::parse(jsonText.begin(), jsonText.end());
    } catch (const json::parse_error& e) {
        throw AudioMixerError(std::string(where) + ": not valid JSON: " + e.what());
    }
    if (!j.is_object()) layoutError(where, "top level", "expected an object");
    checkKeys(where, "top level", j, {"root", "exposed"});
    auto root = j.find("root");
    if (root == j.end()) layoutError(where, "top level", "missing \"root\" (the top group)");
    const std::string rootName = groupName(where, "root", *root);
    // Optional, so that construction can happen inside the try block while the mixer outlives it.
    std::optional<AudioMixer> m;
    try {
        m.emplace(rootName);
    } catch (const AudioMixerError& e) {
        layoutError(where, "root", e.what());
    }
    readGroupBody(*m, m->root(), where, "root", *root);
    if (auto ex = j.find("exposed"); ex != j.end()) {
        if (!ex->is_array()) layoutError(where, "exposed", "expected a list of {\"name\", \"group\"}");
        for (size_t i = 0; i < ex->size(); ++i) {
            const std::string at = "exposed[" + std::to_string(i) + "]";
            const json& e = (*ex)[i];
            if (!e.is_object()) layoutError(where, at, "expected {\"name\", \"group\"}");
            checkKeys(where, at, e, {"name", "group"});
            auto n = e.find("name");
            auto g = e.find("group");
            if (n == e.end() || !n->is_string() || g == e.end() || !g->is_string())
                layoutError(where, at, "expected text fields \"name\" and \"group\"");
            MixerGroup* group = m->findGroup(g->get<std::string>());
            if (!group) layoutError(where, at + ".group", "no group at path '" + g->get<std::string>() + "'");
            try {
                m->exposeVolume(n->get<std::string>(), *group);
            } catch (const AudioMixerError& err) {
                layoutError(where, at, err.what());
            }
        }
    }
    // The mixer sits inside the optional, so a plain return would ask for a copy, which its
    // uniquely owned groups rule out.
    return std::move(*m);
}

AudioMixer AudioMixer::loadLayout(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw AudioMixerError(path + ": cannot open the mixer layout");
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parseLayout(text, path);
}

} // namespace eng
