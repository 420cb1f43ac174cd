#pragma once
// Timed sequences: C++20 coroutines that a behaviour starts and owns. A
// sequence runs to its first wait at once, then resumes once per frame when
// its wait is over. Every wait names its clock:
//
//   Sequence Door::open() {
//       co_await WaitGame{2.0};   // two seconds of scaled game time
//       co_await WaitReal{0.5};   // half a second of real time
//       co_await NextFrame{};     // the next frame
//   }
//
// A wait never ends in the frame that issued it. Destroying a Sequence frees
// the coroutine frame, so a sequence dies with its owner.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace engine {

class Engine;

enum class WaitClock { None, Game, Real, Frame };

struct WaitGame {
    double seconds;
};
struct WaitReal {
    double seconds;
};
struct NextFrame {};

class Sequence {
  public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct Wait {
        WaitClock clock = WaitClock::None;
        double until = 0.0;  // on the wait's clock
        std::uint64_t issuedFrame = 0;
    };

    struct promise_type {
        Engine* engine = nullptr;
        Wait wait;
        std::exception_ptr error;

        Sequence get_return_object() { return Sequence(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        struct Awaiter {
            promise_type& p;
            Wait w;
            bool await_ready() const noexcept { return false; }
            void await_suspend(Handle) noexcept { p.wait = w; }
            void await_resume() const noexcept {}
        };
        Awaiter await_transform(WaitGame w);
        Awaiter await_transform(WaitReal w);
        Awaiter await_transform(NextFrame);
    };

    Sequence() = default;
    Sequence(Sequence&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Sequence& operator=(Sequence&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence() { reset(); }

    bool valid() const { return static_cast<bool>(handle_); }
    bool done() const { return !handle_ || handle_.done(); }

    // Binds the sequence to an engine's clocks and runs it to its first wait.
    void begin(Engine& engine);
    // True when the current wait is over at this moment of the engine.
    bool ready() const;
    // Runs to the next wait or the end; rethrows what the body threw.
    void resume();

  private:
    explicit Sequence(Handle h) : handle_(h) {}
    void reset() {
        if (handle_)
            handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

}  // namespace engine
