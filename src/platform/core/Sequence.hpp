#pragma once

#include <coroutine>
#include <exception>
#include <utility>

namespace vezu {

class Behaviour;

enum class WaitKind { none, game_time, real_time, next_frame };

// A timed sequence: a coroutine owned by a behaviour. It does nothing until the owner hands it
// to start_sequence, which runs it up to its first wait inside that call.
class Sequence {
public:
    struct promise_type {
        WaitKind wait_kind = WaitKind::none;
        double wait_seconds = 0.0;
        std::exception_ptr error;

        Sequence get_return_object() {
            return Sequence{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence() = default;
    explicit Sequence(Handle h) : handle_(h) {}
    Sequence(Sequence&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Sequence& operator=(Sequence&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence() {
        if (handle_) handle_.destroy();
    }

    // Hands the coroutine over to the scheduler.
    Handle release() { return std::exchange(handle_, {}); }

private:
    Handle handle_;
};

// What `co_await wait(s)` and friends suspend on. The scheduler reads the request from the
// promise once the coroutine has suspended.
struct WaitRequest {
    WaitKind kind;
    double seconds;

    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const noexcept {
        h.promise().wait_kind = kind;
        h.promise().wait_seconds = seconds;
    }
    void await_resume() const noexcept {}
};

// Game time, scaled by the game-time scale. Every wait, also of 0 s, resumes on a later frame.
inline WaitRequest wait(double seconds) {
    return {WaitKind::game_time, seconds};
}
inline WaitRequest wait_real(double seconds) {
    return {WaitKind::real_time, seconds};
}
inline WaitRequest next_frame() {
    return {WaitKind::next_frame, 0.0};
}

}  // namespace vezu
