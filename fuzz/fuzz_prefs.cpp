// The saved-progress store opened on a file of arbitrary bytes. It must never crash; it must
// either use the file or move it aside with its bytes untouched, and in both cases go on saving
// to the same path (a value written survives a reopen).
#include "fuzz/FuzzSupport.h"

#include "eng/prefs/PrefStore.h"

#include <filesystem>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string dir = fuzz::scratchDir() + "/prefs";
    const std::string file = dir + "/progress.db";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    const std::string input = fuzz::bytes(data, size);
    fuzz::writeFile(file, input);

    fuzz::guarded("prefs", [&] {
        eng::PrefStore store;
        bool saving = store.open(file);
        const std::string aside = store.movedAside();
        if (!aside.empty()) {
            if (fuzz::readFile(aside) != input || fs::file_size(aside) != input.size())
                fuzz::finding("the file moved aside does not hold the original bytes (" + aside + ")");
            if (aside.rfind(dir + "/", 0) != 0) fuzz::finding("the file was moved out of its folder: " + aside);
        }
        if (!saving) fuzz::finding("the store neither used the file nor moved it aside; progress would not be saved");
        // Whatever was in the file, reads give numbers and writes go to disk.
        (void)store.get("Coin");
        (void)store.has("Level");
        if (!store.setMany({{"Coin", 250}, {"Level", 3}}))
            fuzz::finding("a write failed on a store that opened for saving");
        if (store.get("Coin") != 250) fuzz::finding("a value written does not read back");
        store.close();
        eng::PrefStore again;
        if (!again.open(file) || !again.movedAside().empty())
            fuzz::finding("the file the store wrote is not accepted on the next open");
        if (again.get("Coin") != 250 || again.get("Level") != 3)
            fuzz::finding("a committed value was lost across a reopen");
    });
    return 0;
}
