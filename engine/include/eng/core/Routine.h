#pragma once
// Timed routines: C++20 coroutines owned by a component.
//
//   eng::Routine Blink() {
//       co_await eng::waitSeconds(0.5f);   // scaled seconds
//       co_await eng::nextFrame();
//       co_await eng::waitUntil([this] { return done; });
//   }
//   startRoutine(Blink());
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace eng {

enum class WaitKind : uint8_t { None, Seconds, UnscaledSeconds, NextFrame, EndOfFrame, Until };

struct WaitState {
    WaitKind kind = WaitKind::None;
    float duration = 0;
    float elapsed = 0;
    uint64_t frame = 0; // frame in which the wait began
    std::function<bool()> condition;
};

namespace detail {
// Coroutine frames come from free lists kept by size, so starting a routine in a running game
// does not go to the heap once a frame of its size has been used before (main thread only).
void* allocateRoutineFrame(std::size_t size);
void freeRoutineFrame(void* frame, std::size_t size) noexcept;
} // namespace detail

class Routine {
public:
    struct promise_type {
        static void* operator new(std::size_t size) { return detail::allocateRoutineFrame(size); }
        static void operator delete(void* frame, std::size_t size) noexcept { detail::freeRoutineFrame(frame, size); }
        WaitState wait;
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    ~Routine() {
        if (h_) h_.destroy();
    }
    Handle release() { return std::exchange(h_, {}); }

private:
    Handle h_;
};

using RoutineId = uint64_t;

namespace detail {
uint64_t currentFrameForWaits();
struct WaitAwaiter {
    WaitState state;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) {
        state.frame = currentFrameForWaits();
        h.promise().wait = std::move(state);
    }
    void await_resume() const noexcept {}
};
} // namespace detail

// Resumes in the first frame in which the scaled time since the wait began is at least d.
// A wait of 0 (or shorter than a frame) ends at the next frame.
inline detail::WaitAwaiter waitSeconds(float d) { return {{WaitKind::Seconds, d, 0, 0, {}}}; }
inline detail::WaitAwaiter waitUnscaledSeconds(float d) { return {{WaitKind::UnscaledSeconds, d, 0, 0, {}}}; }
inline detail::WaitAwaiter nextFrame() { return {{WaitKind::NextFrame, 0, 0, 0, {}}}; }
// Resumes after every per-frame step of the current frame.
inline detail::WaitAwaiter endOfFrame() { return {{WaitKind::EndOfFrame, 0, 0, 0, {}}}; }
// Tested once per frame; resumes in the first frame in which it holds.
inline detail::WaitAwaiter waitUntil(std::function<bool()> condition) {
    return {{WaitKind::Until, 0, 0, 0, std::move(condition)}};
}

} // namespace eng
