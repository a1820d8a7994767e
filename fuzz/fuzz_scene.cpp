// Scene files from arbitrary text: each input is built as a scene in a fresh engine, started,
// and run for a few frames. A LoadError (with file, place and what was expected) is a normal
// outcome; a crash, hang, sanitizer report or any other exception is a finding.
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = fuzz::bytes(data, size);
    fuzz::guarded("scene", [&] {
        fuzz::EngineRun run;
        if (run.loadScene(text, "fuzz-scene.json")) run.frames(3);
    });
    return 0;
}
