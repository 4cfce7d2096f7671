// Timed routines on C++20 coroutines. A component starts one with StartRoutine(Body()); the body
// co_awaits NextFrame{}, EndOfFrame{}, Seconds{t} (game time), RealSeconds{t}, or another
// Routine (which then runs to its end first). A routine belongs to its component: deactivating
// or destroying the object destroys the coroutine frame, so nothing resumes afterwards.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace vz {

class RoutineScheduler;
struct RoutineState;

class [[nodiscard]] Routine {
  public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() noexcept {}
    };

    struct promise_type {
        RoutineState* state = nullptr;         ///< the top-level run this frame belongs to
        std::coroutine_handle<> continuation;  ///< the routine awaiting this one, if nested

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        // No exception may cross a frame: a throwing routine is a programmer error.
        void unhandled_exception() { std::terminate(); }
    };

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
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }

    bool valid() const { return static_cast<bool>(h_); }
    Handle handle() const { return h_; }

    // Awaiting a routine runs it inside the caller's run; the caller resumes when it ends.
    bool await_ready() const noexcept { return !h_ || h_.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept;
    void await_resume() const noexcept {}

  private:
    Handle h_;
};

/// Resume at the next frame, after the updates.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

/// Resume at the end of this frame (after late updates), or of the next one when already there.
struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

/// Resume once `seconds` of game time have passed (stops while the time scale is 0).
struct Seconds {
    float seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

/// Resume once `seconds` of real time have passed.
struct RealSeconds {
    float seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

/// Names one started run so it can be stopped; 0 is none.
using RoutineId = uint64_t;

}  // namespace vz
