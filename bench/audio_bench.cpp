// What the music costs to start, and to keep playing.
//
//   BM_MusicWholeTrack      the 96 s menu music made whole, the way every clip
//                           was made before music was streamed (and still is
//                           for a clip asked for whole): every window that
//                           showed the menu paid this at start
//   BM_MusicStreamedStart   what a menu that is heard for 5 s pays now: the
//                           score (its plan and its level, from the opening
//                           bars) and 5 s of pieces
//   BM_MusicStreamSecond    one second of streamed music, ring included
//
// Both report `held_MB`, the samples each way keeps in memory while it plays.
// Run beside nothing else:
//   build/default/bench/stuntrun_bench --benchmark_filter=BM_Music

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "app/clip_synth.h"
#include "app/mixer.h"

namespace {

constexpr int kRate = 48000;
constexpr float kMenuSeconds = 96.0f;  // the shipped menu music's length

void BM_MusicWholeTrack(benchmark::State& state) {
    std::size_t held = 0;
    for (auto _ : state) {
        const std::vector<float> s = app::synthesizeClip("MenuTheme", kMenuSeconds, kRate);
        held = s.size() * sizeof(float);
        benchmark::DoNotOptimize(s.data());
    }
    state.counters["held_MB"] = static_cast<double>(held) / 1e6;
}
BENCHMARK(BM_MusicWholeTrack)->Unit(benchmark::kMillisecond);

void BM_MusicStreamedStart(benchmark::State& state) {
    for (auto _ : state) {
        auto score = std::make_shared<const app::MusicScore>(app::ClipKind::MenuMusic, "MenuTheme",
                                                             kMenuSeconds, kRate);
        std::vector<float> piece;
        std::size_t made = 0;
        for (std::size_t p = 0; made < 5 * static_cast<std::size_t>(kRate); ++p) {
            score->makePiece(p, piece);
            made += piece.size();
        }
        benchmark::DoNotOptimize(piece.data());
    }
    state.counters["held_MB"] =
        static_cast<double>(app::ClipStream::kRingSamples * sizeof(float)) / 1e6;
}
BENCHMARK(BM_MusicStreamedStart)->Unit(benchmark::kMillisecond);

void BM_MusicStreamSecond(benchmark::State& state) {
    auto score = std::make_shared<const app::MusicScore>(app::ClipKind::MenuMusic, "MenuTheme",
                                                         kMenuSeconds, kRate);
    app::MixerCore core(kRate);
    app::StreamFeeder feeder(false);
    auto stream = std::make_shared<app::ClipStream>(score, 0.0);
    feeder.add(stream);
    core.start(1, stream, 1.0f, 1.0f, true);
    stream.reset();
    std::vector<float> out(2 * 1024);
    for (auto _ : state) {
        // About 47 blocks of 1024 frames a second, the feeder between them.
        for (int block = 0; block < kRate / 1024; ++block) {
            feeder.pump();
            core.render(out.data(), 1024);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["underruns"] = static_cast<double>(core.underruns());
}
BENCHMARK(BM_MusicStreamSecond)->Unit(benchmark::kMillisecond);

}  // namespace
