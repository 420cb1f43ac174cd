#pragma once
// The reward that the next rewarded video of a run pays. Stored as a 32-bit
// integer; the values are fixed because scene data and the QA runner pass
// them as numbers.

#include <cstdint>

enum class RewardType : std::int32_t {
    Nos = 0,        // nitro
    Time = 1,       // extra time
    Revive = 2,     // revive at the last checkpoint
    Reward_2x = 3,  // the level reward once more
};
