// Cost of one engine frame with many live timed sequences.

#include <benchmark/benchmark.h>

#include "engine/engine.h"

namespace {

class Owner : public engine::Behaviour {
    STUNT_BEHAVIOUR(Owner)
};
void Owner::describe(engine::ClassBuilder<Owner>&) {}

engine::Sequence everyFrame(int& ticks) {
    for (;;) {
        co_await engine::NextFrame{};
        ++ticks;
    }
}

engine::Sequence periodic(double period, int& ticks) {
    for (;;) {
        co_await engine::WaitGame{period};
        ++ticks;
    }
}

// 1,000 sequences spread over 100 behaviours, as a busy gameplay scene has
// them: `resumedEachFrame` of them wake every frame, the rest wait on timers
// between 0.1 and 2 s.
void frameWithSequences(benchmark::State& state, bool resumedEachFrame) {
    engine::Engine eng;
    int ticks = 0;
    std::vector<Owner*> owners;
    for (int i = 0; i < 100; ++i)
        owners.push_back(&eng.createObject("o").addComponent<Owner>());
    for (int i = 0; i < 1000; ++i) {
        Owner& o = *owners[static_cast<std::size_t>(i % 100)];
        if (resumedEachFrame)
            o.startSequence(everyFrame(ticks));
        else
            o.startSequence(periodic(0.1 + (i % 20) * 0.1, ticks));
    }
    eng.frame(1.0 / 60);
    for (auto _ : state)
        eng.frame(1.0 / 60);
    benchmark::DoNotOptimize(ticks);
    state.counters["sequences"] = 1000;
}

void BM_FrameWith1000WaitingSequences(benchmark::State& state) {
    frameWithSequences(state, false);
}
void BM_FrameWith1000SequencesResumedEachFrame(benchmark::State& state) {
    frameWithSequences(state, true);
}

BENCHMARK(BM_FrameWith1000WaitingSequences)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWith1000SequencesResumedEachFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
