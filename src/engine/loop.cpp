#include "engine/engine.h"

#include <algorithm>

namespace engine {

namespace {
constexpr int kMaxFixedStepsPerFrame = 20;
}

// Runs `f` on every behaviour of `list` (those whose class overrides the
// pass's callback) that takes frame callbacks: live, woken, enabled, started
// and active. Behaviours added during the walk are reached in the same walk
// once they qualify.
template <class F>
void Engine::forEachRunning(const std::vector<Behaviour*>& list, F&& f) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        Behaviour* b = list[i];
        if (!b || !b->started_ || !b->enabled() || b->gameObject().pendingDestroy() ||
            !b->gameObject().activeInHierarchy())
            continue;
        f(*b);
    }
}

// Runs `step` on each behaviour of the pass's list, those joining during the
// walk included, then drops those `done` says have no more work.
template <class F, class Done>
void Engine::walkPass(PassList& pass, F&& step, Done&& done) {
    struct EndWalk {
        PassList& pass;
        ~EndWalk() { pass.walking = PassList::kNotWalking; }
    } endWalk{pass};
    for (pass.walking = 0; pass.walking < pass.items.size(); ++pass.walking)
        step(*pass.items[pass.walking]);
    std::erase_if(pass.items, done);
}

void Engine::runFixedSteps() {
    const double step = time_.fixedDeltaTime;
    time_.fixedAccumulator += time_.deltaTime;
    int steps = 0;
    while (time_.fixedAccumulator + 1e-9 >= step && steps < kMaxFixedStepsPerFrame) {
        time_.fixedAccumulator -= step;
        ++steps;
        physics_->step(time_.fixedDeltaTime);
        forEachRunning(fixedUpdaters_, [](Behaviour& b) { b.fixedUpdate(); });
        physics_->dispatchTriggers();
    }
    // A long stall is not caught up later.
    if (steps == kMaxFixedStepsPerFrame)
        time_.fixedAccumulator = std::min(time_.fixedAccumulator, step);
}

// The frame, in this order and nowhere else:
//   clocks and input → fixed steps (physics, fixedUpdate, trigger enter/exit)
//   → pending first-frame calls → update → timed sequences → tweens
//   → repeating invokes → late update (camera work) → host hooks (service
//   stand-ins, renderer hand-off) → deferred destroy → pending scene load.
void Engine::frame(double realDt) {
    prefs_->beginBatch();
    try {
        runFrame(realDt);
    } catch (...) {
        // The frame is over whatever threw: the next one starts clean and
        // what was written before the throw is kept.
        inFrame_ = false;
        building_ = false;
        endFrameSaves();
        throw;
    }
    endFrameSaves();
}

void Engine::endFrameSaves() {
    prefs_->endBatch();
    std::string problem = prefs_->saveProblem();
    if (problem != reportedSaveProblem_) {
        if (!problem.empty())
            device_.showNotice("Could not save: " + problem);
        reportedSaveProblem_ = std::move(problem);
    }
}

void Engine::runFrame(double realDt) {
    inFrame_ = true;
    ++frameCount_;
    time_.unscaledDeltaTime = static_cast<float>(realDt);
    time_.realtime += realDt;
    time_.deltaTime =
        std::min(static_cast<float>(realDt), time_.maximumDeltaTime) * time_.timeScale;
    time_.time += time_.deltaTime;
    input_.beginFrame();

    runFixedSteps();

    // Starts in creation order; a behaviour woken by an earlier start is
    // reached in the same walk.
    for (std::size_t i = 0; waitingStarts_ > 0 && i < behaviours_.size(); ++i) {
        Behaviour* b = behaviours_[i];
        if (!b || b->started_ || !b->awoken_ || !b->enabled() || b->gameObject().pendingDestroy() ||
            !b->gameObject().activeInHierarchy())
            continue;
        b->started_ = true;
        --waitingStarts_;
        b->start();
    }

    forEachRunning(updaters_, [](Behaviour& b) { b.update(); });

    // Sequences run while their object is active, even with the behaviour
    // switched off.
    walkPass(
        sequencePass_,
        [](Behaviour& b) {
            if (!b.sequences_.empty() && b.gameObject().activeInHierarchy() &&
                !b.gameObject().pendingDestroy())
                b.stepSequences();
        },
        [](Behaviour* b) {
            if (!b->sequences_.empty())
                return false;
            b->inSequencePass_ = false;
            return true;
        });

    tweens_.step(time_);

    walkPass(
        invokePass_,
        [](Behaviour& b) {
            if (!b.invokes_.empty() && !b.gameObject().pendingDestroy())
                b.stepInvokes();
        },
        [](Behaviour* b) {
            if (!b->invokes_.empty())
                return false;
            b->inInvokePass_ = false;
            return true;
        });

    forEachRunning(lateUpdaters_, [](Behaviour& b) { b.lateUpdate(); });

    for (std::size_t i = 0; i < frameHooks_.size(); ++i)
        frameHooks_[i](*this);

    flushDestroyed();
    inFrame_ = false;

    if (pendingScene_ >= 0)
        loadSceneNow(pendingScene_);
}

}  // namespace engine
