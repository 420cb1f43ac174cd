// A stand-in for libFuzzer where the compiler has none: runs every file of
// the corpus folders given, then mutated copies of them for -max_total_time
// seconds. Same command line as libFuzzer for what the scripts use:
//   fuzz_level [-max_total_time=S] [-seed=N] CORPUS_DIR...

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// Replays each corpus file through the linked fuzz target, then feeds it mutated copies until the
// time is up. Samples are kept in memory from the replay on, and each mutation starts from a fresh
// copy of one of them, so edits do not pile up across runs. A failure shows by the target ending
// the process, as its return value is not looked at.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    double seconds = 0.0;
    unsigned seed = 1;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Comparing with 0 accepts the prefix only at the start of the argument, and 16 is its
        // length. Other options that begin with a dash are ignored.
        if (arg.rfind("-max_total_time=", 0) == 0)
            seconds = std::atof(arg.c_str() + 16);
        else if (arg.rfind("-seed=", 0) == 0)
            seed = static_cast<unsigned>(std::atol(arg.c_str() + 6));
        else if (!arg.empty() && arg[0] != '-')
            inputs.push_back(arg);
    }
    std::vector<std::string> corpus;
    for (const std::string& in : inputs) {
        if (std::filesystem::is_directory(in)) {
            for (const auto& e : std::filesystem::directory_iterator(in))
                if (e.is_regular_file())
                    corpus.push_back(e.path().string());
        } else {
            // Anything that is not a folder is taken as a file; one that cannot be opened gives an
            // empty sample.
            corpus.push_back(in);
        }
    }
    std::vector<std::string> samples;
    for (const std::string& file : corpus) {
        std::ifstream f(file, std::ios::binary);
        samples.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        const std::string& s = samples.back();
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    }
    // Without a sample the modulo below would divide by zero; an empty one can still grow by
    // insertions.
    if (samples.empty())
        samples.emplace_back();
    std::mt19937 rng(seed);
    long runs = static_cast<long>(samples.size());
    // Counted from after the replay, so a budget of 0, the default, runs the corpus alone.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        std::string s = samples[rng() % samples.size()];
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int k = 0; k < edits; ++k) {
            const std::size_t at = s.empty() ? 0 : rng() % s.size();
            switch (rng() % 5) {
                case 0:  // flip a bit
                    if (!s.empty())
                        s[at] = static_cast<char>(s[at] ^ (1 << (rng() % 8)));
                    break;
                case 1:  // a random byte
                    s.insert(s.begin() + static_cast<long>(at), static_cast<char>(rng()));
                    break;
                case 2:  // cut
                    // The position is below the size, so at least one byte can go: with 10 bytes
                    // and position 8, the cut is 1 or 2 bytes.
                    if (!s.empty())
                        s.erase(at, 1 + rng() % std::min<std::size_t>(s.size() - at, 16));
                    break;
                case 3: {  // an interesting token
                    static const char* kTokens[] = {"1e999", "-1",  "2147483648", "[",
                                                    "{",     "\"",  "null",       "\xff",
                                                    "\n",    "0.0", "#",          "\\"};
                    s.insert(at, kTokens[rng() % std::size(kTokens)]);
                    break;
                }
                default:  // repeat a piece
                    // substr copies the piece before the insert and stops at the end of s when
                    // fewer bytes remain.
                    if (!s.empty())
                        s.insert(at, s.substr(rng() % s.size(), 1 + rng() % 32));
                    break;
            }
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
        ++runs;
    }
    std::printf("Done %ld runs in %.0f second(s)\n", runs, seconds);
    return 0;
}
