#pragma once
// The world around a level's track: the ground far below, hills and
// mountains on the horizon, city blocks, rocks or trees beside the road,
// pillars holding the road up, a grandstand with its crowd at the finish,
// lamps along the road on night levels and a freight train where the level
// has one. Many objects share the engine's few unit meshes, so the front end
// can draw them in batches; counts stay in the hundreds.

#include "engine/engine.h"
#include "scenes/level_data.h"

namespace scenes {

// Under `root` as "World"; nothing for a level without a track. Also the
// finish gate and the barrier at the end of the road.
void buildScenery(engine::Engine& e, engine::GameObject& root, const LevelData& level);

// Height of the ground under a level's track.
float groundHeight(const LevelData& level);

}  // namespace scenes
