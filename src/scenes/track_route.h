#pragma once
// The computer driver's way round a track, read off the centreline: a
// waypoint every few metres on the road, each with the speed to hold there:
// the level's top speed on the straight, slower where the road turns
// tightly, the speed a jump needs to clear its gap on the run-up and over
// it, and the speed a loop needs to stay on the road at its top.

#include <vector>

#include "scenes/level_data.h"
#include "scenes/track.h"

namespace scenes {

inline constexpr float kGravity = 9.81f;

// m/s off the lip that lands a jump a third of the way down its landing
// ramp; 0 when no speed can reach it (a landing above the arc).
float jumpSpeed(const TrackPiece& jump);

// m/s at the bottom of a loop that keeps the car pressed to the road over
// the top, with a margin for what rolling and the climb cost.
float loopSpeed(const TrackPiece& loop);

// From `from` metres along (where the car starts) to the end of the track.
std::vector<Waypoint> routeAlong(const TrackShape& shape, const std::vector<TrackPiece>& pieces,
                                 const AutopilotTuning& tuning, float from = 0.0f);

// Distance along the track of the centreline point nearest to `p`.
float distanceAlong(const TrackShape& shape, const glm::vec3& p);

}  // namespace scenes
