#include "game/analytics/AttributionService.h"

#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/platform/JsonLines.h"
#include "eng/platform/Paths.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace game {
namespace {

// A version 4 id from the system's entropy: the game's seeded generator must stay untouched
// (it runs on this worker thread, and headless runs replay from their seed).
std::string newInstallId() {
    std::random_device rd;
    std::uniform_int_distribution<int> nibble(0, 15);
    const char* hex = "0123456789abcdef";
    std::string id = "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx";
    for (char& c : id) {
        if (c == 'x') c = hex[nibble(rd)];
        else if (c == 'y') c = hex[8 + nibble(rd) % 4];
    }
    return id;
}

} // namespace

AttributionService::AttributionService(std::string dir)
    : dir_(dir.empty() ? eng::Paths::stateDir() : std::move(dir)), log_(std::make_unique<eng::JsonLinesFile>()) {}

AttributionService::~AttributionService() {
    holdInitialization(false);
    if (worker_.joinable()) worker_.join();
}

AttributionService& AttributionService::shared() { return eng::Engine::get().ensureService<AttributionService>(); }

void AttributionService::holdInitialization(bool hold) {
    {
        std::lock_guard lock(mutex_);
        held_ = hold;
    }
    if (!hold) released_.notify_all();
}

void AttributionService::initialize() {
    ++initializeCalls_;
    if (started_) return;
    started_ = true;
    worker_ = std::thread([this] { runInitialization(); });
}

void AttributionService::runInitialization() {
    std::string id;
    std::string recordPath = dir_ + "/attribution.json";
    if (eng::Paths::ensureDir(dir_).writable) {
        std::ifstream in(recordPath);
        if (in) {
            std::stringstream text;
            text << in.rdbuf();
            auto record = nlohmann::json::parse(text.str(), nullptr, false);
            if (record.is_object() && record.contains("install") && record["install"].is_string())
                id = record["install"].get<std::string>();
        }
        if (id.empty()) {
            id = newInstallId();
            nlohmann::json record = {{"install", id}, {"firstRun", eng::isoUtcTime()}};
            std::string tmp = recordPath + ".tmp";
            std::ofstream out(tmp, std::ios::trunc);
            out << record.dump() << '\n';
            out.close();
            if (out) std::rename(tmp.c_str(), recordPath.c_str());
        }
    } else {
        id = newInstallId(); // this run only
    }
    std::unique_lock lock(mutex_);
    released_.wait(lock, [this] { return !held_; });
    installId_ = id;
    initialized_.store(true); // publishes installId_ to the main thread
}

void AttributionService::reportActivation() {
    ++activations_;
    if (!isInitialized()) {
        eng::Log::warning("Attribution: an activation was reported before the service was initialised");
        return;
    }
    if (!logOpened_) {
        logOpened_ = true;
        log_->open(dir_ + "/attribution.jsonl"); // a failure is logged once, by the file
    }
    eng::JsonLine line;
    line.add("time", eng::isoUtcTime()).add("event", "activation").add("install", installId_).add("count", activations_);
    log_->append(line);
}

} // namespace game
