#include <cstring>
#include <limits>
#include <string>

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

// The same floats to the bit: a signed zero or a NaN is a value here.
template <class T>
bool sameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Counts what a follower of the transform (a collider, a body) hears.
class Follower : public engine::Component {
  public:
    int heard = 0;

  protected:
    bool followsTransform() const override { return true; }
    void transformChanged() override { ++heard; }
};

constexpr float kInf = std::numeric_limits<float>::infinity();

struct PoseCase {
    const char* name;
    glm::vec3 position;
    glm::quat rotation;  // w, x, y, z
};
const PoseCase kPoses[] = {
    {"ordinary",
     {12.345f, -3.21f, 400.07f},
     glm::normalize(glm::quat(0.83f, -0.12f, 0.51f, 0.19f))},
    {"signed zeros", {-0.0f, 0.0f, -0.0f}, glm::quat(1.0f, -0.0f, 0.0f, -0.0f)},
    {"half turn", {-1500.25f, 0.001f, 2.0e6f}, glm::quat(-0.0f, 0.0f, 1.0f, 0.0f)},
    {"tiny", {1.0e-40f, -1.0e-38f, 3.0e-7f}, glm::normalize(glm::quat(0.1f, 0.7f, -0.7f, 0.1f))},
    {"infinite", {kInf, 2.0f, -kInf}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f)},
};

// The physics writes each body back with setPose: its locals, and the pose it
// keeps to notice a transform set by hand, must be the very floats the two
// single setters and the getters give, or a resting body would seem moved;
// so must the pose it hands back when it is given the parent's pose.
TEST(TransformPose, SetPoseMatchesTheSingleSettersAndGettersToTheBit) {
    const Chain chains[] = {
        {"root", 0, glm::vec3(1.0f)},
        {"one parent", 1, glm::vec3(1.0f)},
        {"scaled parents", 3, glm::vec3(0.5f, 2.0f, 1.25f)},
    };
    for (const Chain& c : chains) {
        for (const PoseCase& p : kPoses) {
            const std::string label = std::string(c.name) + ", " + p.name;
            Engine e;
            GameObject& bySingles = under(e, c, "singles");
            GameObject& byPose = under(e, c, "pose");
            GameObject& byParentPose = under(e, c, "parent pose");
            bySingles.transform.setPosition(p.position);
            bySingles.transform.setRotation(p.rotation);
            const engine::Transform::Pose pose = byPose.transform.setPose(p.position, p.rotation);
            engine::Transform::Pose given = pose;
            if (GameObject* parent = byParentPose.parent())
                given = byParentPose.transform.setPose(p.position, p.rotation,
                                                       parent->transform.worldPose());
            else
                given = byParentPose.transform.setPose(p.position, p.rotation);

            for (GameObject* o : {&byPose, &byParentPose}) {
                const engine::Transform& t = o->transform;
                EXPECT_TRUE(sameBits(t.localPosition(), bySingles.transform.localPosition()))
                    << label << ": " << o->name;
                EXPECT_TRUE(sameBits(t.localRotation(), bySingles.transform.localRotation()))
                    << label << ": " << o->name;
                EXPECT_TRUE(sameBits(t.worldMatrix(), bySingles.transform.worldMatrix()))
                    << label << ": " << o->name;
            }
            EXPECT_TRUE(sameBits(pose.position, byPose.transform.position())) << label;
            EXPECT_TRUE(sameBits(pose.rotation, byPose.transform.rotation())) << label;
            EXPECT_TRUE(sameBits(given.position, pose.position)) << label;
            EXPECT_TRUE(sameBits(given.rotation, pose.rotation)) << label;
        }
    }
}

// A pose write is heard by the followers of the object and of those below
// it once per epoch when it changes the locals, and not at all when it
// writes what they already hold.
TEST(TransformPose, SetPoseIsHeardBelowOnlyWhenItChangesSomething) {
    struct Step {
        const char* name;
        glm::vec3 position;
        glm::quat rotation;
        int heard;  // by each follower, in a new epoch
    };
    const glm::quat turned = glm::normalize(glm::quat(0.9f, 0.1f, -0.3f, 0.2f));
    const Step steps[] = {
        {"first write", {1, 2, 3}, turned, 1},
        {"the same again", {1, 2, 3}, turned, 0},
        {"moved only", {1, 2, 3.5f}, turned, 1},
        {"turned only", {1, 2, 3.5f}, glm::quat(1, 0, 0, 0), 1},
        {"the same again", {1, 2, 3.5f}, glm::quat(1, 0, 0, 0), 0},
    };
    for (int depth : {0, 2}) {
        Engine e;
        GameObject& body = under(e, {"parents", depth, glm::vec3(1.0f)}, "body");
        GameObject& part = e.createObject("part", &body);
        Follower& own = body.addComponent<Follower>();
        Follower& below = part.addComponent<Follower>();
        for (const Step& s : steps) {
            e.newTransformEpoch();
            own.heard = below.heard = 0;
            if (GameObject* parent = body.parent())
                body.transform.setPose(s.position, s.rotation, parent->transform.worldPose());
            else
                body.transform.setPose(s.position, s.rotation);
            EXPECT_EQ(own.heard, s.heard) << "depth " << depth << ", " << s.name;
            EXPECT_EQ(below.heard, s.heard) << "depth " << depth << ", " << s.name;
        }
    }
}

}  // namespace
}  // namespace enginetest
