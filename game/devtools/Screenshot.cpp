#include "game/devtools/Screenshot.h"

#include "eng/core/Log.h"
#include "eng/input/Input.h"
#include "eng/platform/OutputFiles.h"
#include "eng/platform/Paths.h"
#include "eng/render/Graphics.h"

#include <cstdio>
#include <filesystem>
#include <random>

namespace game {

namespace {
// A version 4 GUID from the machine's own entropy: pressing K draws nothing from the game's
// seeded random numbers, and two runs with the same seed still name their files differently.
std::string freshGuid() {
    static std::mt19937_64 gen{(static_cast<uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}()};
    uint64_t hi = gen(), lo = gen();
    hi = (hi & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;
    lo = (lo & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;
    char buf[37];
    std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(hi >> 32),
                  static_cast<unsigned>((hi >> 16) & 0xFFFF), static_cast<unsigned>(hi & 0xFFFF),
                  static_cast<unsigned>(lo >> 48), static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFull));
    return buf;
}
} // namespace

std::string Screenshot::FolderPath() const {
    std::filesystem::path rel(path);
    if (rel.is_absolute()) {
        eng::Log::error(gameObject().path() + ": Screenshot.path \"" + path +
                        "\" is absolute; it must be a folder inside the data directory");
        return {};
    }
    for (const auto& part : rel)
        if (part == "..") {
            eng::Log::error(gameObject().path() + ": Screenshot.path \"" + path +
                            "\" leaves the data directory (\"..\"); it must be a folder inside it");
            return {};
        }
    std::string data = eng::Paths::dataDir();
    if (data.empty()) {
        eng::Log::error(gameObject().path() + ": Screenshot has no data directory to write into");
        return {};
    }
    return (std::filesystem::path(data) / rel).lexically_normal().string();
}

std::string Screenshot::TargetPath(const std::string& name) const {
    std::string folder = FolderPath();
    if (folder.empty()) return {};
    return (std::filesystem::path(folder) / name).string();
}

std::string Screenshot::NewFileName() { return "screenshot " + freshGuid() + ".png"; }

void Screenshot::onFrame() {
    if (eng::Input::get().keyWentDown(eng::Key::K)) Capture();
}

void Screenshot::Capture() {
    std::string folder = FolderPath();
    if (folder.empty()) return; // the error is logged
    // A link in the data folder could lead the pictures anywhere (over another program's files):
    // the folder is used only when it is a real one, and the file is opened without following one.
    if (std::string link = eng::OutputFiles::linkBetween(eng::Paths::dataDir(), folder); !link.empty()) {
        eng::Log::error(gameObject().path() + ": no screenshot: " + link);
        return;
    }
    eng::DirCheck dir = eng::Paths::ensureDir(folder);
    if (!dir.writable) {
        eng::Log::error(gameObject().path() + ": no screenshot: " + dir.error);
        return;
    }
    // Each press makes a new file; an existing one is never overwritten.
    std::string target;
    std::error_code ec;
    do {
        fileName = NewFileName();
        target = TargetPath(fileName);
    } while (std::filesystem::exists(target, ec));
    // A capture that fails (no window, a size too large) is logged by the renderer.
    eng::requestScreenshot(target, size < 1 ? 1 : size);
}

RS_COMPONENT(Screenshot) {
    t.field("path", &Screenshot::path);
    t.field("fileName", &Screenshot::fileName);
    t.field("size", &Screenshot::size);
    t.method("Capture", &Screenshot::Capture);
}

} // namespace game
