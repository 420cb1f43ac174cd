/*
 * Steps a ParticleWorld by hand with fixed time steps and reads back the sprites it holds, so no
 * drawing is involved. Each test makes an object with one ParticleSystem, plays or stops it, and
 * calls update with the engine, a camera position, the seconds passed and a quality level. Bursts
 * and snow are looked for among the blended sprites, flames among the additive ones.
 */
#include "app/particles.h"

#include <gtest/gtest.h>

namespace app {
namespace {

class ParticlesTest : public ::testing::Test {
  protected:
    engine::Engine engine;
    ParticleWorld world;
    engine::ParticleSystem& system(engine::ParticleKind kind, glm::vec3 at = {}) {
        auto& o = engine.createObject("Particles");
        o.transform.setLocalPosition(at);
        auto& p = o.addComponent<engine::ParticleSystem>();
        p.kind = kind;
        return p;
    }
};

TEST_F(ParticlesTest, ABurstThrowsOncePerPlay) {
    auto& burst = system(engine::ParticleKind::Burst, {0, 5, 0});
    world.update(engine, {}, 0.016f, 2);
    EXPECT_TRUE(world.blended().empty());
    burst.play();
    world.update(engine, {}, 0.016f, 2);
    // The exact number is left open, but it is kept: a later play at the same quality must throw
    // just as many.
    const std::size_t thrown = world.blended().size();
    EXPECT_GT(thrown, 50u);
    world.update(engine, {}, 0.016f, 2);
    EXPECT_EQ(world.blended().size(), thrown);  // no second burst without a second play
    // Forty steps of 0.1 s make four seconds, the longest a thrown sprite may last here.
    for (int i = 0; i < 40; ++i)
        world.update(engine, {}, 0.1f, 2);
    EXPECT_TRUE(world.blended().empty());  // all landed and faded
    burst.play();
    world.update(engine, {}, 0.016f, 2);
    EXPECT_EQ(world.blended().size(), thrown);
}

TEST_F(ParticlesTest, WeatherFollowsTheCameraAndStopsWithItsSystem) {
    auto& snow =
        system(engine::ParticleKind::Snow, {500, 0, 500});  // where it sits does not matter
    snow.play();
    const glm::vec3 camera{100, 10, -40};
    for (int i = 0; i < 30; ++i)
        world.update(engine, camera, 0.1f, 1);
    ASSERT_FALSE(world.blended().empty());
    for (const ParticleSprite& s : world.blended()) {
        // The bound holds for x and z separately, so flakes fill a square around the camera, not a
        // circle. The system itself sits 400 m away in x.
        EXPECT_LE(std::abs(s.positionSize.x - camera.x), ParticleWorld::kWeatherRadius + 1e-3f);
        EXPECT_LE(std::abs(s.positionSize.z - camera.z), ParticleWorld::kWeatherRadius + 1e-3f);
    }
    const std::size_t medium = world.blended().size();
    world.update(engine, camera, 0.1f, 0);
    EXPECT_LT(world.blended().size(), medium);  // lower quality, fewer flakes
    snow.stop();
    world.update(engine, camera, 0.1f, 1);
    EXPECT_TRUE(world.blended().empty());
}

TEST_F(ParticlesTest, FlamesGlowWhilePlayingAndGoWithTheirObject) {
    auto& flame = system(engine::ParticleKind::Flame);
    flame.play();
    for (int i = 0; i < 5; ++i)
        world.update(engine, {}, 0.05f, 2);
    EXPECT_FALSE(world.additive().empty());
    EXPECT_TRUE(world.blended().empty());
    engine.destroy(flame.gameObject());
    engine.frame(0.01);
    world.update(engine, {}, 0.05f, 2);
    EXPECT_TRUE(world.additive().empty());
    EXPECT_EQ(world.emitterCount(), 0u);
}

}  // namespace
}  // namespace app
