/*
 * Turns each co_await into a deadline kept in the promise. begin must come first, since
 * await_transform reads the clocks through the engine pointer it sets; after that, ready tests the
 * deadline and resume runs on to the next wait.
 */
#include "engine/sequence.h"

#include "engine/engine.h"

namespace engine {

namespace {
// Accumulated frame times drift by a few ulps; a wait of 1 s at 50 fps must
// end on the 50th frame, not the 51st.
constexpr double kClockSlack = 1e-7;
}  // namespace

Sequence::promise_type::Awaiter Sequence::promise_type::await_transform(WaitGame w) {
    return {*this, {WaitClock::Game, engine->time().time + w.seconds, engine->frameCount()}};
}

Sequence::promise_type::Awaiter Sequence::promise_type::await_transform(WaitReal w) {
    return {*this, {WaitClock::Real, engine->time().realtime + w.seconds, engine->frameCount()}};
}

Sequence::promise_type::Awaiter Sequence::promise_type::await_transform(NextFrame) {
    return {*this, {WaitClock::Frame, 0.0, engine->frameCount()}};
}

void Sequence::begin(Engine& engine) {
    handle_.promise().engine = &engine;
    resume();
}

bool Sequence::ready() const {
    if (done())
        return false;
    const promise_type& p = handle_.promise();
    const Engine& e = *p.engine;
    // WaitGame{0} issued in frame 500 is already due by its clock, yet holds until frame 501.
    if (e.frameCount() <= p.wait.issuedFrame)
        return false;
    switch (p.wait.clock) {
        case WaitClock::Game:
            return e.time().time + kClockSlack >= p.wait.until;
        case WaitClock::Real:
            return e.time().realtime + kClockSlack >= p.wait.until;
        case WaitClock::Frame:
        case WaitClock::None:
            return true;
    }
    return true;
}

// Needs !done(): resuming an empty or finished handle is undefined behaviour. A throwing body
// stops at its final suspend, so done() is already true when the caller catches the error.
void Sequence::resume() {
    handle_.resume();
    if (auto error = std::exchange(handle_.promise().error, nullptr))
        std::rethrow_exception(error);
}

}  // namespace engine
