#pragma once
// Checks a loaded level's track the way a driver would meet it: the road
// runs on from piece to piece without a gap or a step, the autopilot's route
// keeps to the road, every part of the road has a fall zone beneath it (and
// none over it), and the route reaches the finish. Each problem is one line
// naming the level file and the piece:
//
//   level_7.json: track.pieces[3] (bank): a 4.1 cm step where it meets track.pieces[2]
//
// The loader already refused malformed data; this is about levels that load
// but cannot be played as meant. A level built of boxes only has nothing to
// check.

#include <string>
#include <vector>

#include "scenes/level_data.h"

namespace scenes {

inline constexpr float kMaxJoinStep = 0.02f;  // m, gap or step allowed between pieces

std::vector<std::string> checkLevel(const LevelData& level);

}  // namespace scenes
