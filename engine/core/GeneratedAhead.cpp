/*
 * Runs a batch of jobs on a small pool: the threads claim indices from a shared counter, each job
 * fills only its own element, and the call returns once all threads have joined.
 */
#include "engine/core/GeneratedAhead.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace eng {

void runGeneratedJobs(std::vector<GeneratedJob>& jobs) {
    auto run = [&jobs](size_t i) {
        GeneratedJob& job = jobs[i];
        try {
            job.doc = JsonDocument::parse((*job.generator)(job.params), job.where);
        } catch (...) {
            // An exception leaving a thread's function would end the program.
            job.doc = nullptr;
        }
    };
    const size_t threads = std::min<size_t>({4, jobs.size(), std::max(1u, std::thread::hardware_concurrency())});
    if (threads < 2) {
        for (size_t i = 0; i < jobs.size(); ++i) run(i);
        return;
    }
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (size_t t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (size_t i = next++; i < jobs.size(); i = next++) run(i);
        });
    for (std::thread& t : pool) t.join();
}

} // namespace eng
