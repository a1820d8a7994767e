#include "game/analytics/AttributionService.h"

#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/core/Json.h"
#include "eng/platform/Files.h"
#include "eng/platform/JsonLines.h"
#include "eng/platform/Paths.h"

#include <cstdio>
#include <random>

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
        if (auto text = eng::Files::read(recordPath)) {
            try {
                eng::JsonView record = eng::JsonDocument::parse(*text, recordPath)->root();
                if (record.isObject() && record.get("install").isString()) id = record.get("install").asString();
            } catch (const eng::LoadError&) {
                // a damaged record: a new install id is made below and written over it
            }
        }
        if (id.empty()) {
            id = newInstallId();
            eng::JsonLine record;
            record.add("install", id).add("firstRun", eng::isoUtcTime());
            eng::Files::replace(recordPath, record.text() + "\n");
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
    line.add("time", eng::isoUtcTime())
        .add("event", "activation")
        .add("install", installId_)
        .add("count", activations_);
    log_->append(line);
}

} // namespace game
