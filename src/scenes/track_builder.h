#pragma once
// Builds one level's object of the gameplay scene from its data: the
// LevelArchitechture with the level's settings, the track pieces, tagged
// volumes, checkpoints, fall zones, the "Start" marker, doors, breakable
// objects, scrolling surfaces, the lift, the cut-scene and the sun.
//
// Level object "Level_N" (inactive; the controller activates the one played)
//   Track/Piece_i, Volumes/Volume_i_<tag>, Checkpoints/Checkpoint_i,
//   FallZones/FallZone_i, StartMarker ("Start"), Doors/Door_i, Breakables/
//   Breakable_i, Scrolling/Scroll_i, SpawnPoint, Lift (clip "StartEffect")
//   /LiftFrame/LiftPlatform, CutScene/Shot0..3, DirectionalLight

#include "engine/engine.h"
#include "scenes/level_data.h"

namespace scenes {

struct BuiltLevel {
    engine::GameObject* root = nullptr;   // carries the LevelArchitechture
    engine::GameObject* spawn = nullptr;  // the controller's spawn point
};

inline constexpr float kLiftSeconds = 5.0f;  // the "StartEffect" clip
inline constexpr const char* kDoorClip = "DoorOpen";

// `played`: the level the scene opens on, built whole with the scenery
// around its track. Any other level object holds its settings and spawn
// point only until it is first switched on, which builds the rest (without
// scenery, which only the level played needs): the levels not played cost
// next to nothing. `level` must outlive the scene.
BuiltLevel buildLevel(engine::Engine& e, const LevelData& level, bool played = true);

// Rotation of Euler angles in degrees, as Transform::setEulerAngles takes.
glm::quat rotationOf(const glm::vec3& degrees);

}  // namespace scenes
