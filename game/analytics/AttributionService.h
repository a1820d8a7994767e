#pragma once
// The attribution service, kept on this machine. Initialising it (on a worker thread) reads or
// creates the install record attribution.json in the state folder; each activation of the
// application is counted and appended as one JSON line to attribution.jsonl.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace eng {
class JsonLinesFile;
}

namespace game {

class AttributionService {
public:
    // Files go to `dir` (the state folder when empty).
    explicit AttributionService(std::string dir = {});
    ~AttributionService();
    AttributionService(const AttributionService&) = delete;
    AttributionService& operator=(const AttributionService&) = delete;

    static AttributionService& shared();

    bool isInitialized() const { return initialized_.load(); }
    // Starts initialising in the background, with no callback; ask isInitialized. A second
    // call while one is under way, or after it finished, does nothing.
    void initialize();
    // Counts an activation and records it.
    void reportActivation();

    int32_t activationCount() const { return activations_; }
    int32_t initializeCalls() const { return initializeCalls_; }
    const std::string& installId() const { return installId_; } // valid once initialised

    // Test hook: while held, initialisation does not finish.
    void holdInitialization(bool hold);

private:
    void runInitialization();

    std::string dir_;
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    std::atomic<bool> initialized_{false};
    bool started_ = false;
    std::string installId_;
    std::unique_ptr<eng::JsonLinesFile> log_;
    bool logOpened_ = false;
    int32_t activations_ = 0;
    int32_t initializeCalls_ = 0;
};

} // namespace game
