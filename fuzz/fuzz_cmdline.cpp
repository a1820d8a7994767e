// The command-line parser on arbitrary argument lists (the bytes split on NUL and newline).
// It must never crash; a bad line gives one line of error; a good line gives values inside the
// ranges the usage text documents.
#include "game/CommandLine.h"
#include "fuzz/FuzzSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool ok, const char* what) {
    if (!ok) fuzz::finding(std::string("a line the parser accepted has ") + what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args;
    std::string cur;
    for (size_t i = 0; i < size; ++i) {
        char c = static_cast<char>(data[i]);
        if (c == '\0' || c == '\n') {
            args.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (size > 0) args.push_back(cur);

    game::CommandLine cl = game::CommandLine::parse(args);
    if (!cl.error.empty()) {
        // The message is printed as one readable line before the usage text.
        for (unsigned char c : cl.error)
            if (c < 0x20 || c == 0x7f) fuzz::finding("an error message holds a control character: " + cl.error);
        return 0;
    }
    check(cl.frames == -1 || (cl.frames >= 0 && cl.frames <= 1000000000), "--frames out of range");
    check(cl.levels == -1 || (cl.levels >= 1 && cl.levels <= 100000), "--levels out of range");
    check(cl.fixedDtValue >= 0.001f && cl.fixedDtValue <= 1.0f, "--fixed-dt out of range");
    check(cl.width >= 64 && cl.width <= 8192 && cl.height >= 64 && cl.height <= 8192, "--size out of range");
    check(cl.screenshotAt == -1 || (cl.screenshotAt >= 0 && cl.screenshotAt <= 1000000000),
          "--screenshot-at out of range");
    check(cl.recordPath.empty() || cl.replayPath.empty(), "both --record and --replay");
    check(cl.levels == -1 || cl.autoplay, "--levels without --autoplay");
    check(cl.csvPath.empty() || cl.autoplay, "--csv without --autoplay");
    check(cl.screenshotAt == -1 || !cl.screenshotPath.empty(), "--screenshot-at without --screenshot");
    // Every path that was given names something.
    bool dataGiven = false, contentGiven = false, shotGiven = false, recordGiven = false, replayGiven = false,
         csvGiven = false, seedGiven = false;
    for (const std::string& a : args) {
        dataGiven |= a == "--data-dir";
        contentGiven |= a == "--content";
        shotGiven |= a == "--screenshot";
        recordGiven |= a == "--record";
        replayGiven |= a == "--replay";
        csvGiven |= a == "--csv";
        seedGiven |= a == "--seed";
    }
    check(!dataGiven || !cl.dataDir.empty(), "an empty --data-dir");
    check(!contentGiven || !cl.contentDir.empty(), "an empty --content");
    check(!shotGiven || !cl.screenshotPath.empty(), "an empty --screenshot");
    check(!recordGiven || !cl.recordPath.empty(), "an empty --record");
    check(!replayGiven || !cl.replayPath.empty(), "an empty --replay");
    check(!csvGiven || !cl.csvPath.empty(), "an empty --csv");
    check(seedGiven == cl.seedGiven, "--seed given but not marked as given");
    // The program then checks the paths it names; that only looks, and must cope with any text.
    std::string files = cl.checkFiles();
    for (unsigned char c : files)
        if (c < 0x20 || c == 0x7f) fuzz::finding("a path error holds a control character: " + files);
    return 0;
}
