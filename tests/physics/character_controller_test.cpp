/*
 * Drives a capsule character through move() and checks where it ends up and which contacts it
 * reports. Most cases repeat a small motion many times, because the interesting behaviour
 * (settling, sliding, climbing) builds up over successive moves. The cabin test instead moves the
 * player from a component while its parent rises. Expected positions are derived from the
 * capsule's radius, its half height of 1 and skinWidth, the gap it keeps from surfaces.
 */
#include "engine/physics/character_controller.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/core/log.h"
#include "tests/physics/physics_fixture.h"

namespace lurk::engine::testing {
namespace {

class CharacterControllerTest : public PhysicsTest {
protected:
    // A floor whose top is at y = 0, and a player whose feet stand on it (capsule centre at 1).
    CharacterControllerTest() {
        floor = &box("Floor", {0, -0.5f, 0}, {40, 1, 40});
        GameObject& o = object("Player", {0, 1.0f + 0.08f, 0});
        o.setTag("Player");
        player = &o.addComponent<CharacterController>();
    }
    // The capsule's centre is 1 above its feet, so a resting player reads about skinWidth here,
    // not 0.
    float feet() const { return player->transform().position().y - 1.0f; }

    BoxCollider* floor = nullptr;
    CharacterController* player = nullptr;
};

TEST_F(CharacterControllerTest, FallsOntoTheFloorAndStaysASkinAbove) {
    player->transform().setPosition({0, 3, 0});
    // Placing the transform does not look for ground; the grounded state comes from move().
    EXPECT_FALSE(player->isGrounded());
    CollisionFlags flags = CollisionFlags::None;
    // 60 moves of 0.1 ask for 6 units down, while the floor is less than 2 away. The surplus shows
    // that the player stays put once it has landed.
    for (int i = 0; i < 60; ++i) flags = player->move({0, -0.1f, 0});
    EXPECT_EQ(flags, CollisionFlags::Below);
    EXPECT_TRUE(player->isGrounded());
    EXPECT_NEAR(feet(), player->skinWidth, 0.01f);
    // Walking on keeps it grounded at the same height.
    for (int i = 0; i < 20; ++i) player->move({0.1f, -0.05f, 0});
    EXPECT_TRUE(player->isGrounded());
    EXPECT_NEAR(feet(), player->skinWidth, 0.01f);
    EXPECT_NEAR(player->transform().position().x, 2.0f, 1e-3f);
}

TEST_F(CharacterControllerTest, StopsAtAWallAndSlidesAlongIt) {
    box("Wall", {3, 1, 0}, {1, 4, 10});  // its face at x = 2.5
    CollisionFlags flags = CollisionFlags::None;
    // The motion asks for 4 units in x and 2 in z. x stops at 2.5 - 0.5 - 0.08 = 1.92, while z
    // must still cover its full 40 x 0.05 = 2.
    for (int i = 0; i < 40; ++i) flags = player->move({0.1f, 0, 0.05f});
    EXPECT_TRUE(hasFlag(flags, CollisionFlags::Sides));
    EXPECT_NEAR(player->transform().position().x, 2.5f - 0.5f - player->skinWidth, 0.01f);
    EXPECT_NEAR(player->transform().position().z, 2.0f, 0.01f);  // kept sliding along z
}

TEST_F(CharacterControllerTest, ClimbsStepsUpToStepOffsetOnly) {
    struct Case {
        float height;
        bool climbed;
    };
    // The default stepOffset has to lie between these two heights.
    const Case cases[] = {{0.2f, true}, {0.5f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        auto& step = box("Step", {3, c.height * 0.5f, 0}, {2, c.height, 4});
        player->transform().setPosition({0, 1.08f, 0});
        // The downward part of the motion keeps the player on the floor and settles it on the step
        // after the climb.
        for (int i = 0; i < 40; ++i) player->move({0.1f, -0.1f, 0});
        if (c.climbed) {
            EXPECT_GT(player->transform().position().x, 3.0f);
            EXPECT_NEAR(feet(), c.height + player->skinWidth, 0.02f);
            EXPECT_TRUE(player->isGrounded());
        } else {
            // Stopped at the step's face (x = 2) by its radius, give or take the skin.
            EXPECT_LT(player->transform().position().x, 1.51f);
            EXPECT_NEAR(feet(), player->skinWidth, 0.02f);
        }
        // Removed at once, so that the next case does not meet two obstacles in the same place.
        world.destroyImmediate(step.gameObject());
    }
}

TEST_F(CharacterControllerTest, WalksUpGentleSlopesButNotSteepOnes) {
    struct Case {
        float degrees;
        bool climbs;
    };
    // The default slopeLimit has to lie between these angles.
    const Case cases[] = {{30.0f, true}, {60.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        // Its top surface meets the floor near x = 3.3.
        auto& ramp = box("Ramp", {3.5f, 0, 0}, {6, 0.2f, 6});
        ramp.transform().setRotation(Quaternion::euler(0, 0, c.degrees));  // rises toward +x
        // Without this the player could mount the foot of the ramp as a step, and the result would
        // not depend on the slope alone.
        player->stepOffset = 0.0f;
        player->transform().setPosition({0, 1.08f, 0});
        for (int i = 0; i < 60; ++i) player->move({0.1f, -0.1f, 0});
        if (c.climbs) {
            EXPECT_GT(feet(), 0.8f);
        } else {
            EXPECT_LT(feet(), 0.3f);
        }
        world.destroyImmediate(ramp.gameObject());
    }
}

// A cabin that an animator moves: its floor is a child collider, the player is parented to it.
class Lift : public Component {
public:
    float speed = 1.0f;
    void update() override { transform().translate({0, speed * world().time().deltaTime(), 0}); }
};

// Applies one tick's fall from rest, 9.81 x 0.02 x 0.02, about 0.004 units. The speed does not
// build up, so the push stays small and constant. The object must also carry a
// CharacterController, because the result of getComponent() is used unchecked.
class Gravity : public Component {
public:
    void fixedUpdate() override {
        getComponent<CharacterController>()->move({0, -9.81f * 0.02f * 0.02f, 0});
    }
};

TEST_F(CharacterControllerTest, RidesACabinItIsParentedToWithoutBeingPushedOut) {
    GameObject& cabin = object("Cabin", {10, 0, 0});
    cabin.addComponent<Lift>();
    GameObject& cabinFloor = object("CabinFloor", {10, -0.05f, 0});
    cabinFloor.addComponent<BoxCollider>().size = {3, 0.1f, 3};
    // The slab is 0.1 thick and centred at -0.05, so its top is level with the cabin's origin and
    // the player should stay 1 above it.
    cabinFloor.transform().setParent(&cabin.transform());
    GameObject& zoneObject = object("Zone", {10, 1, 0});
    auto& zone = zoneObject.addComponent<BoxCollider>();
    zone.isTrigger = true;
    zone.size = {3, 2, 3};
    zoneObject.transform().setParent(&cabin.transform());
    TriggerLog& log = zoneObject.addComponent<TriggerLog>();

    player->transform().setPosition({10, 1.0001f, 0});
    player->transform().setParent(&cabin.transform());
    player->skinWidth = 0.0001f;  // as the elevator zone sets it
    player->gameObject().addComponent<Gravity>();
    // Remembered to detect sideways drift: a rising floor that pushed the player out would show up
    // in local x or z.
    const Vector3 local = player->transform().localPosition();

    run(100);  // two seconds: the cabin rises 2 units
    EXPECT_NEAR(cabin.transform().position().y, 2.0f, 0.03f);
    EXPECT_NEAR(player->transform().position().y - cabin.transform().position().y, 1.0f, 0.01f);
    EXPECT_NEAR(player->transform().localPosition().x, local.x, 1e-4f);
    EXPECT_NEAR(player->transform().localPosition().z, local.z, 1e-4f);
    EXPECT_TRUE(player->isGrounded());
    // A single enter and no exit: being carried along must not make the trigger lose the player
    // and find it again.
    EXPECT_EQ(log.events, std::vector<std::string>{"enter:Player"});
}

TEST_F(CharacterControllerTest, RecoversFromPenetrationAndRefusesNonFiniteMotion) {
    player->transform().setPosition({0, 0.7f, 0});  // 0.3 into the floor
    // One small move is enough to lift the feet from 0.3 below the floor to its surface, even
    // though the motion itself points down.
    player->move({0, -0.01f, 0});
    EXPECT_GE(feet(), -1e-3f);
    EXPECT_TRUE(player->isGrounded());

    LogCapture capture;
    const Vector3 before = player->transform().position();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(player->move({nan, 0, 0}), CollisionFlags::None);
    player->move({0, std::numeric_limits<float>::infinity(), 0});
    EXPECT_EQ(player->transform().position(), before);
    // Two motions were refused but one warning is logged, so a caller that keeps passing bad
    // values does not flood the log.
    EXPECT_EQ(capture.count(LogLevel::Warning), 1u);
    // Motions below minMoveDistance are ignored.
    player->move({0.0005f, 0, 0});
    EXPECT_EQ(player->transform().position(), before);
}

TEST_F(CharacterControllerTest, IsFoundByQueriesAndIgnoresTriggersAndItsOwnObject) {
    auto& zone = box("Zone", {2, 1, 0}, {1, 4, 4});
    zone.isTrigger = true;
    player->gameObject().addComponent<BoxCollider>().size = {3, 3, 3};  // its own: ignored
    for (int i = 0; i < 30; ++i) player->move({0.1f, 0, 0});
    // The full 30 x 0.1 = 3 units are covered, straight through the trigger, which spans x = 1.5
    // to 2.5, and despite the box around the player.
    EXPECT_NEAR(player->transform().position().x, 3.0f, 1e-3f);
    std::vector<Collider*> found = physics.overlapSphere({3, 1, 0}, 0.1f);
    // The two hits are the controller and the box on the same object. The query sphere begins at x
    // = 2.9, beyond the trigger. The controller was added first and is listed first.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], player);
}

}  // namespace
}  // namespace lurk::engine::testing
