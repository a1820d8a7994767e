#pragma once
// Saves a screenshot when K goes down, as "screenshot <guid>.png" in a folder of the data directory.
#include "game/core/EngineTypes.h"

namespace game {

class Screenshot : public eng::Component {
public:
    std::string path = "screenshots";
    std::string fileName;
    int32_t size = 1;
    void onFrame() override;
    // The file the next capture goes to, or empty (and an error logged) when path is unsafe.
    std::string TargetPath(const std::string& name) const;
    // The folder inside the data directory that path names, or empty (with an error logged).
    std::string FolderPath() const;
    // "screenshot " + a fresh random GUID + ".png".
    static std::string NewFileName();
    void Capture();
};

} // namespace game
