#pragma once

// Timed tasks: C++20 coroutines that a component starts and that wait between their steps.
//
//   Task Enemy::scan(float delay) {
//       for (;;) {
//           co_await WaitForSeconds{delay};   // seconds of scaled game time
//           findVisibleTargets();
//       }
//   }
//   ...
//   startTask(scan(findTargetDelay));
//
// A task runs at once up to its first wait. Waiting tasks resume after the frame ticks of the
// first frame whose game time is at or past their wake time (or, for NextFrame, of the next
// frame), before the late frame ticks. A task belongs to the component that started it and is
// destroyed with it.

#include <coroutine>
#include <exception>
#include <utility>

namespace lurk::engine {

struct WaitForSeconds {
    float seconds = 0.0f;  // [Units: s of scaled game time]
};
struct NextFrame {};

class Task {
public:
    enum class WaitKind { None, Seconds, Frame };

    struct promise_type {
        WaitKind waitKind = WaitKind::None;
        float waitSeconds = 0.0f;

        Task get_return_object() {
            return Task(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        // Tasks run inside the frame loop, which must not unwind: an escaping exception ends
        // the program as any engine fault would.
        void unhandled_exception() noexcept { std::terminate(); }

        std::suspend_always await_transform(WaitForSeconds w) noexcept {
            waitKind = WaitKind::Seconds;
            waitSeconds = w.seconds;
            return {};
        }
        std::suspend_always await_transform(NextFrame) noexcept {
            waitKind = WaitKind::Frame;
            return {};
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : handle_(h) {}
    Task(Task&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    bool valid() const { return static_cast<bool>(handle_); }
    bool done() const { return !handle_ || handle_.done(); }
    // Runs the task up to its next wait; returns what it now waits for.
    WaitKind resume() {
        if (done()) return WaitKind::None;
        handle_.promise().waitKind = WaitKind::None;
        handle_.resume();
        return done() ? WaitKind::None : handle_.promise().waitKind;
    }
    float waitSeconds() const { return handle_ ? handle_.promise().waitSeconds : 0.0f; }
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }

private:
    Handle handle_;
};

}  // namespace lurk::engine
