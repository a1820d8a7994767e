#pragma once
// What the fuzz targets share: a scratch folder per process (a copy of fuzz/content and a data
// folder, so nothing of the user's is touched), a quiet log, the oracle for loader errors, and a
// fresh engine per input.
#include "eng/core/Engine.h"
#include "eng/core/Json.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Once per process (LLVMFuzzerInitialize): makes the scratch folder and points the content
// root and the data folders into it. The content is a copy of fuzz/content, or of the game's
// own content folder (for targets that need its templates). RS_FUZZ_LOG=1 keeps the engine log
// on the console.
enum class ContentSource { Fuzz, Game };
void setUp(ContentSource source = ContentSource::Fuzz);
const std::string& scratchDir();
const std::string& contentDir();

std::string bytes(const uint8_t* data, size_t size);
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

// Ends the run as a finding: the message goes to stderr and libFuzzer keeps the input.
[[noreturn]] void finding(const std::string& what);

// A loader error has to be one line that names the file, the place in it and what was wrong:
// "<file>: at /json/pointer: ..." or "<file>: line L, column C: ...". `file` is the name the
// input was loaded under; errors about other content files name those instead.
void checkLoadError(const eng::LoadError& e, const std::string& file);

// A headless engine at a fixed frame time, with the scratch content's build list.
class EngineRun {
public:
    EngineRun();
    eng::Engine& engine() { return engine_; }
    // Builds the scene and starts it as a load does. False when the loader refused it (the
    // error is checked with checkLoadError); then nothing of it is left in the engine.
    bool loadScene(const std::string& text, const std::string& file);
    void frames(int n);

private:
    eng::Engine engine_;
};

// Runs `fn`, turning any exception other than a LoadError into a finding.
template <class Fn>
void guarded(const char* what, Fn&& fn) {
    try {
        fn();
    } catch (const eng::LoadError& e) {
        finding(std::string(what) + ": a LoadError escaped: " + e.what());
    } catch (const std::exception& e) {
        finding(std::string(what) + ": unexpected exception: " + e.what());
    } catch (...) {
        finding(std::string(what) + ": unexpected exception of an unknown type");
    }
}

} // namespace fuzz
