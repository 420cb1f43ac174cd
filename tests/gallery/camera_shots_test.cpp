// The camera where it is hardest to place: the first frame drawn after a
// fall's respawn, and the cinematic view a few seconds past the finish
// line, on a straight level and on one with loops.

#include <algorithm>
#include <string>

#include "engine/physics/physics.h"
#include "gallery.h"
#include "game/core/game_constant.h"
#include "game/gameplay/game_play_script_handler.h"
#include "kit/wheel_rays.h"

namespace gallery {
namespace {

class GalleryCamera : public Gallery, public ::testing::WithParamInterface<int> {
  protected:
    engine::Engine& engine() { return host_->engine(); }
    GamePlayScript_Handler& controller() { return *GamePlayScript_Handler::gph.get(); }
    // Game frames without drawing them; the tutorial overlay is closed
    // as a player would.
    void run(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            engine().frame(1.0 / 60.0);
            if (activeNow("tutorialimage"))
                controller().TutorialOFF();
        }
    }
};

TEST_P(GalleryCamera, RightAfterARespawn) {
    const int level = GetParam();
    const std::string name = "level_" + std::to_string(level) + "_respawn";
    ASSERT_NO_FATAL_FAILURE(toMainMenu());
    ASSERT_NO_FATAL_FAILURE(toGameplay(level, 1));
    engine::GameObject* car = controller().currentBus();
    ASSERT_NE(car, nullptr);

    // Off the side of the road, where nothing but the fall zone is below.
    const glm::vec3 beside = car->transform.position() + car->transform.right() * 40.0f;
    kit::RayHit below;
    ASSERT_FALSE(kit::castSolidRay(engine().physics().native(), {beside.x, beside.y + 5, beside.z},
                                   {beside.x, beside.y - 300, beside.z}, {}, below))
        << "the drop beside the road lands on something";
    // The top of the highest fall zone under it.
    float zoneTop = beside.y - 300.0f;
    for (const engine::BoxCollider* box : engine().findObjectsOfType<engine::BoxCollider>()) {
        const engine::Transform& t = box->gameObject().transform;
        const glm::vec3 half = box->size() * 0.5f;  // fall zones are not scaled
        const glm::vec3 d = glm::abs(beside - t.position());
        if (box->isTrigger() && box->gameObject().name.starts_with("FallZone_") && d.x < half.x &&
            d.z < half.z)
            zoneTop = std::max(zoneTop, t.position().y + half.y);
    }
    const int respawns = GameConstant::respawnCount;
    car->transform.setPosition(beside);
    // Falling, undrawn, until it is about to enter the fall zone; from
    // there every frame is drawn, and the one the revive happened in is
    // kept.
    Shot shot;
    for (int i = 0; i < 600 && GameConstant::respawnCount == respawns; ++i) {
        if (car->transform.position().y > zoneTop + 1.0f)
            engine().frame(1.0 / 60.0);
        else
            shot = shoot(name, 1);
    }
    ASSERT_NE(GameConstant::respawnCount, respawns) << "no respawn";
    expectPicture(shot, name);
}

// Half-way through the six seconds between the finish line and the
// completion dialog, and near their end.
TEST_P(GalleryCamera, PastTheFinishLine) {
    const int level = GetParam();
    const std::string name = "level_" + std::to_string(level) + "_finish";
    ASSERT_NO_FATAL_FAILURE(toMainMenu());
    ASSERT_NO_FATAL_FAILURE(toGameplay(level, 1));
    ASSERT_NO_FATAL_FAILURE(play("autopilot on\n"));
    for (int i = 0; i < 240 && controller().finishCrossedAt < 0; ++i)
        run(0.5);
    ASSERT_GE(controller().finishCrossedAt, 0) << "the autopilot did not reach the finish";
    run(3.0);
    expectPicture(shoot(name + "_3s"), name + "_3s");
    run(2.5);
    expectPicture(shoot(name + "_5s"), name + "_5s");
}

INSTANTIATE_TEST_SUITE_P(Shipped, GalleryCamera, ::testing::Values(1, 16),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

}  // namespace
}  // namespace gallery
