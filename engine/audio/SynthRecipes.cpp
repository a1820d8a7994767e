// Sound recipes read from JSON: one broken recipe is named with its file and place.
#include "eng/audio/Synth.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace eng {

// ---------------------------------------------------------------------------------------------
// JSON reading

namespace {

using nlohmann::json;

// Typed access to one JSON object that knows where the object sits, so an error can name the file
// and the place. Nested objects get a Reader of their own with a longer path. Problems are thrown
// as SynthError, so a helper that returns has a usable value.
struct Reader {
    std::string where; // file name
    std::string path; // JSON location, like sounds[2].layers[0]

    // Does not return, which is why callers need no return statement after it.
    [[noreturn]] void error(const std::string& at, const std::string& what) const {
        throw SynthError(where + ": " + (at.empty() ? std::string("top level") : at) + ": " + what);
    }
    // Adds a key to the path: gain inside sounds[2].layers[0] becomes sounds[2].layers[0].gain.
    std::string at(const std::string& key) const { return path.empty() ? key : path + "." + key; }

    static std::string typeName(const json& j) { return j.type_name(); }

    // Refuses unknown keys, since a misspelt one would otherwise leave its default in force
    // without a word. Callers run needObject first, because the keys of other JSON types cannot be
    // read.
    void checkKeys(const json& obj, std::initializer_list<const char*> allowed) const {
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            bool ok = false;
            for (const char* a : allowed) ok = ok || it.key() == a;
            if (!ok) {
                std::string list;
                for (const char* a : allowed) list += std::string(list.empty() ? "" : ", ") + a;
                error(at(it.key()), "unknown key, expected one of: " + list);
            }
        }
    }
    void needObject(const json& j, const std::string& loc) const {
        if (!j.is_object()) error(loc, "expected an object, got " + typeName(j));
    }
    // Checks the type only; the permitted range is left to validateSynthRecipe.
    float number(const json& j, const std::string& loc) const {
        if (!j.is_number()) error(loc, "expected a number, got " + typeName(j));
        const double v = j.get<double>();
        if (!std::isfinite(v)) error(loc, "expected a finite number");
        return static_cast<float>(v);
    }
    // The fallback covers a missing key only. A key that is present with the wrong type, null
    // included, is an error.
    float numberOr(const json& obj, const char* key, float fallback) const {
        auto it = obj.find(key);
        return it == obj.end() ? fallback : number(*it, at(key));
    }
    // A number, or a [start, end] pair.
    void ramp(const json& obj, const char* key, float& a, float& b) const {
        auto it = obj.find(key);
        // Leaves both values alone, so defaults set by the caller before the call stay in force.
        if (it == obj.end()) return;
        if (it->is_array()) {
            if (it->size() != 2) error(at(key), "expected [start, end], got " + std::to_string(it->size()) + " values");
            a = number((*it)[0], at(key) + "[0]");
            b = number((*it)[1], at(key) + "[1]");
        } else if (it->is_number()) {
            // Equal ends mean no sweep.
            a = b = number(*it, at(key));
        } else {
            error(at(key), "expected a number or [start, end], got " + typeName(*it));
        }
    }
    float note(const json& j, const std::string& loc) const {
        // A bare number is a frequency in Hz, not a note number.
        if (j.is_number()) return number(j, loc);
        if (!j.is_string()) error(loc, "expected a note name like \"C5\" or a frequency in Hz, got " + typeName(j));
        try {
            return noteFrequency(j.get<std::string>());
        } catch (const SynthError& e) {
            // Throws again with the location, which noteFrequency does not know.
            error(loc, e.what());
        }
    }
    // Looks the text up in a list of names; the match is exact, upper and lower case included. A
    // missing key gives the fallback.
    template <typename Enum>
    Enum choice(const json& obj, const char* key, Enum fallback,
                std::initializer_list<std::pair<const char*, Enum>> names) const {
        auto it = obj.find(key);
        if (it == obj.end()) return fallback;
        // Put together up front because both errors below quote it.
        std::string list;
        for (const auto& n : names) list += std::string(list.empty() ? "" : ", ") + n.first;
        if (!it->is_string()) error(at(key), "expected one of " + list + ", got " + typeName(*it));
        const std::string v = it->get<std::string>();
        for (const auto& n : names)
            if (v == n.first) return n.second;
        error(at(key), "'" + v + "' is not one of " + list);
    }
    // Rate and depth both default to 0, and renderNote skips an effect unless both are set, so
    // giving only one of them has no audible result.
    void lfo(const json& obj, const char* key, SynthLfo& out) const {
        auto it = obj.find(key);
        if (it == obj.end()) return;
        // With its own path, a bad inner value is reported as vibrato.rate and not just rate.
        Reader sub{where, at(key)};
        sub.needObject(*it, at(key));
        sub.checkKeys(*it, {"rate", "depth"});
        out.rate = sub.numberOr(*it, "rate", 0.0f);
        out.depth = sub.numberOr(*it, "depth", 0.0f);
    }
};

// Reads one layer and checks types, required keys and keys that exclude each other. Ranges are
// checked later, when readRecipe validates the whole recipe.
SynthLayer readLayer(const Reader& rd, const json& j) {
    rd.needObject(j, rd.path);
    rd.checkKeys(j, {"wave", "start", "duration", "freq", "note", "notes", "step", "sweep", "sweepTime", "gain", "pan",
                     "duty", "envelope", "lowPass", "highPass", "vibrato", "tremolo", "seed"});
    SynthLayer l;
    // Tested here because choice would quietly fall back to a sine.
    if (!j.contains("wave")) rd.error(rd.path, "missing \"wave\" (sine, square, saw, triangle or noise)");
    l.wave = rd.choice(j, "wave", Waveform::Sine,
                       {{"sine", Waveform::Sine},
                        {"square", Waveform::Square},
                        {"saw", Waveform::Saw},
                        {"triangle", Waveform::Triangle},
                        {"noise", Waveform::Noise}});
    if (!j.contains("duration")) rd.error(rd.path, "missing \"duration\" (seconds)");
    l.duration = rd.numberOr(j, "duration", l.duration);
    l.start = rd.numberOr(j, "start", 0.0f);
    // Makes noise draw a new value for each sample by default. It has to come before the pitch
    // keys, which may override it.
    if (l.wave == Waveform::Noise) l.freqStart = l.freqEnd = 0.0f;
    const int pitchKeys = int(j.contains("freq")) + int(j.contains("note")) + int(j.contains("notes"));
    // Without this check a later key would overwrite the pitch set by an earlier one.
    if (pitchKeys > 1) rd.error(rd.path, "give only one of \"freq\", \"note\" and \"notes\"");
    rd.ramp(j, "freq", l.freqStart, l.freqEnd);
    if (auto it = j.find("note"); it != j.end()) {
        const std::string loc = rd.at("note");
        if (it->is_array()) {
            if (it->size() != 2)
                rd.error(loc, "expected [start, end] notes, got " + std::to_string(it->size()) + " values");
            l.freqStart = rd.note((*it)[0], loc + "[0]");
            l.freqEnd = rd.note((*it)[1], loc + "[1]");
        } else {
            l.freqStart = l.freqEnd = rd.note(*it, loc);
        }
    }
    if (auto it = j.find("notes"); it != j.end()) {
        const std::string loc = rd.at("notes");
        if (!it->is_array() || it->empty()) rd.error(loc, "expected a list of notes or frequencies");
        for (size_t k = 0; k < it->size(); ++k)
            l.sequence.push_back(rd.note((*it)[k], loc + "[" + std::to_string(k) + "]"));
        // Equal ends give a ratio of 1 in renderSynth, so each note of the sequence holds its
        // pitch.
        l.freqStart = l.freqEnd = l.sequence.front();
        if (!j.contains("step")) rd.error(rd.path, "\"notes\" needs \"step\" (seconds between notes)");
    } else if (j.contains("step")) {
        // A step on its own would have no effect, so it is reported instead of ignored.
        rd.error(rd.at("step"), "\"step\" only goes with \"notes\"");
    }
    l.step = rd.numberOr(j, "step", l.step);
    l.sweep = rd.choice(j, "sweep", SweepCurve::Exponential,
                        {{"exp", SweepCurve::Exponential}, {"linear", SweepCurve::Linear}});
    l.sweepTime = rd.numberOr(j, "sweepTime", 0.0f);
    l.gain = rd.numberOr(j, "gain", 1.0f);
    l.pan = rd.numberOr(j, "pan", 0.0f);
    l.duty = rd.numberOr(j, "duty", 0.5f);
    // Fields left out of the envelope keep the defaults of SynthEnvelope.
    if (auto it = j.find("envelope"); it != j.end()) {
        Reader sub{rd.where, rd.at("envelope")};
        sub.needObject(*it, sub.path);
        sub.checkKeys(*it, {"attack", "decay", "sustain", "release"});
        l.envelope.attack = sub.numberOr(*it, "attack", l.envelope.attack);
        l.envelope.decay = sub.numberOr(*it, "decay", l.envelope.decay);
        l.envelope.sustain = sub.numberOr(*it, "sustain", l.envelope.sustain);
        l.envelope.release = sub.numberOr(*it, "release", l.envelope.release);
    }
    rd.ramp(j, "lowPass", l.lowPassStart, l.lowPassEnd);
    rd.ramp(j, "highPass", l.highPassStart, l.highPassEnd);
    rd.lfo(j, "vibrato", l.vibrato);
    rd.lfo(j, "tremolo", l.tremolo);
    if (auto it = j.find("seed"); it != j.end()) {
        // The JSON library stores whole numbers from 0 up as unsigned, so -1 and 1.5 are both
        // refused here.
        if (!it->is_number_unsigned()) rd.error(rd.at("seed"), "expected a whole number 0 or above");
        l.seed = it->get<uint32_t>();
    }
    return l;
}

// Builds a complete recipe or throws. Types are checked while reading and ranges once at the end,
// so the limits are kept in a single place.
SynthRecipe readRecipe(const Reader& rd, const json& j) {
    rd.needObject(j, rd.path);
    rd.checkKeys(
        j, {"name", "channels", "format", "rate", "length", "loop", "gain", "normalize", "seed", "layers", "echo"});
    SynthRecipe r;
    auto name = j.find("name");
    // The order matters: asking the library for text from another type would throw its own
    // exception, not a SynthError.
    if (name == j.end() || !name->is_string() || name->get<std::string>().empty())
        rd.error(rd.path, "missing \"name\" (a non-empty text)");
    r.name = name->get<std::string>();
    auto whole = [&](const char* key, int32_t fallback) {
        auto it = j.find(key);
        if (it == j.end()) return fallback;
        // A value written as 2.0 counts as a fraction and is refused too.
        if (!it->is_number_integer()) rd.error(rd.at(key), "expected a whole number, got " + Reader::typeName(*it));
        // Clamped, not cut to 32 bits, so an oversized number still fails validation: 4294967297
        // channels would otherwise wrap round to 1.
        return static_cast<int32_t>(std::clamp<int64_t>(it->get<int64_t>(), INT32_MIN, INT32_MAX));
    };
    r.channels = whole("channels", 1);
    r.sampleRate = whole("rate", SoundClip::kDefaultRate);
    r.format =
        rd.choice(j, "format", SampleFormat::Int16, {{"s16", SampleFormat::Int16}, {"f32", SampleFormat::Float32}});
    // Left at 0, the length is worked out from the layers by synthClipLength.
    r.length = rd.numberOr(j, "length", 0.0f);
    if (auto it = j.find("loop"); it != j.end()) {
        if (!it->is_boolean()) rd.error(rd.at("loop"), "expected true or false, got " + Reader::typeName(*it));
        r.loop = it->get<bool>();
    }
    r.gain = rd.numberOr(j, "gain", 1.0f);
    r.normalize = rd.numberOr(j, "normalize", 0.0f);
    if (auto it = j.find("seed"); it != j.end()) {
        if (!it->is_number_unsigned()) rd.error(rd.at("seed"), "expected a whole number 0 or above");
        r.seed = it->get<uint32_t>();
    }
    if (auto it = j.find("echo"); it != j.end()) {
        Reader sub{rd.where, rd.at("echo")};
        sub.needObject(*it, sub.path);
        sub.checkKeys(*it, {"delay", "feedback", "mix"});
        r.echo.delay = sub.numberOr(*it, "delay", 0.0f);
        r.echo.feedback = sub.numberOr(*it, "feedback", 0.0f);
        // Half strength by default, so an echo with only a delay is heard as a single repeat.
        // Without a delay the echo stays off.
        r.echo.mix = sub.numberOr(*it, "mix", 0.5f);
    }
    auto layers = j.find("layers");
    if (layers == j.end() || !layers->is_array() || layers->empty())
        rd.error(rd.at("layers"), "expected a non-empty list of layers");
    for (size_t i = 0; i < layers->size(); ++i)
        r.layers.push_back(readLayer(Reader{rd.where, rd.at("layers[" + std::to_string(i) + "]")}, (*layers)[i]));
    // validateSynthRecipe names the sound but not the file, so its message is wrapped with the
    // file and path.
    try {
        validateSynthRecipe(r);
    } catch (const SynthError& e) {
        rd.error(rd.path, e.what());
    }
    return r;
}

// Turns the library's parse error into a SynthError, so callers have one type to catch.
json parseText(std::string_view text, std::string_view where) {
    try {
        return json::parse(text.begin(), text.end());
    } catch (const json::parse_error& e) {
        // Turn the byte offset into a line and column.
        size_t line = 1, col = 1;
        const size_t end = std::min<size_t>(e.byte > 0 ? e.byte - 1 : 0, text.size());
        for (size_t i = 0; i < end; ++i) {
            if (text[i] == '\n') {
                ++line;
                col = 1;
            } else {
                ++col;
            }
        }
        throw SynthError(std::string(where) + ":" + std::to_string(line) + ":" + std::to_string(col) +
                         ": not valid JSON: " + e.what());
    }
}

} // namespace

// Reads a text that holds a single recipe. The path starts empty, so keys are reported bare and
// faults of the object itself as top level.
SynthRecipe parseSynthRecipe(std::string_view jsonText, std::string_view where) {
    const json j = parseText(jsonText, where);
    return readRecipe(Reader{std::string(where), ""}, j);
}

// Without a skipped list the first bad sound throws. With one, its message is stored and the
// remaining sounds are still read. Faults of the file itself, such as broken JSON or no sounds
// list, throw either way. An empty list gives an empty result.
std::vector<SynthRecipe> parseSoundFile(std::string_view jsonText, std::string_view where,
                                        std::vector<std::string>* skipped) {
    const json j = parseText(jsonText, where);
    Reader rd{std::string(where), ""};
    rd.needObject(j, "");
    rd.checkKeys(j, {"sounds"});
    auto sounds = j.find("sounds");
    if (sounds == j.end() || !sounds->is_array()) rd.error("sounds", "expected a list of sounds");
    std::vector<SynthRecipe> out;
    std::set<std::string> names;
    for (size_t i = 0; i < sounds->size(); ++i) {
        const std::string loc = "sounds[" + std::to_string(i) + "]";
        try {
            SynthRecipe r = readRecipe(Reader{rd.where, loc}, (*sounds)[i]);
            // A name is taken only once its recipe has been read in full, so a broken sound does
            // not block a later one of the same name. Among valid repeats the first wins, and the
            // others are handled like any bad sound.
            if (!names.insert(r.name).second)
                rd.error(loc, "a second sound named '" + r.name + "'; names must be unique");
            out.push_back(std::move(r));
        } catch (const SynthError& e) {
            if (!skipped) throw;
            skipped->push_back(e.what());
        }
    }
    return out;
}

std::vector<SynthRecipe> loadSoundFile(const std::string& path, std::vector<std::string>* skipped) {
    // Binary mode keeps the bytes unchanged, so error positions match the file on disk.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SynthError(path + ": cannot open the sound file");
    // The extra parentheses stop the compiler from reading this line as a function declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The path serves as the file name in every message from the parser.
    return parseSoundFile(text, path, skipped);
}

} // namespace eng
