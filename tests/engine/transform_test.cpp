#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "engine/engine.h"

namespace enginetest {
namespace {

using engine::Engine;
using engine::GameObject;

// Places `o` under a chain of parents, each offset, turned and scaled.
struct Chain {
    const char* name;
    int depth;
    glm::vec3 scale;  // of every parent
};

GameObject& under(Engine& e, const Chain& c, const std::string& name) {
    GameObject* parent = nullptr;
    for (int i = 0; i < c.depth; ++i) {
        GameObject& p = e.createObject(name + "_parent" + std::to_string(i), parent);
        p.transform.setLocalPosition({1.3f * float(i + 1), -0.7f, 2.9f / float(i + 1)});
        p.transform.setLocalRotation(
            glm::angleAxis(0.4f + 0.9f * float(i), glm::normalize(glm::vec3(0.3f, 1.0f, -0.2f))));
        p.transform.setLocalScale(c.scale);
        parent = &p;
    }
    return e.createObject(name, parent);
}

// The physics writes each body back with setPose: its locals, and the pose it
// keeps to notice a transform set by hand, must be the very floats the two
// single setters and the getters give, or a resting body would seem moved.
TEST(TransformPose, SetPoseMatchesTheSingleSettersAndGettersToTheBit) {
    const Chain chains[] = {
        {"root", 0, glm::vec3(1.0f)},
        {"one parent", 1, glm::vec3(1.0f)},
        {"scaled parents", 3, glm::vec3(0.5f, 2.0f, 1.25f)},
    };
    const glm::vec3 position(12.345f, -3.21f, 400.07f);
    const glm::quat rotation =
        glm::normalize(glm::quat(0.83f, -0.12f, 0.51f, 0.19f));  // w, x, y, z
    for (const Chain& c : chains) {
        Engine e;
        GameObject& bySingles = under(e, c, "singles");
        GameObject& byPose = under(e, c, "pose");
        bySingles.transform.setPosition(position);
        bySingles.transform.setRotation(rotation);
        const engine::Transform::Pose pose = byPose.transform.setPose(position, rotation);

        EXPECT_EQ(byPose.transform.localPosition(), bySingles.transform.localPosition()) << c.name;
        EXPECT_EQ(byPose.transform.localRotation(), bySingles.transform.localRotation()) << c.name;
        EXPECT_EQ(pose.position, byPose.transform.position()) << c.name;
        EXPECT_EQ(pose.rotation, byPose.transform.rotation()) << c.name;
    }
}

}  // namespace
}  // namespace enginetest
