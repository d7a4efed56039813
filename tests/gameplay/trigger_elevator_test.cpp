/*
 * Checks that a TriggerElevator zone makes the player a child of the zone's own parent on entry,
 * so that the player rides with the cabin, and returns the player to the scene root on leaving.
 * Entry also cuts the skin width to 0.0001 and the camera's landing amounts to 0; leaving sets
 * 0.08 and the amounts held by the zone. The tests teleport the player and run a frame, because
 * the physics step has to notice the overlap before anything changes. The last test builds its own
 * levels, to leave out one part of the player at a time.
 */
#include "gameplay/trigger_elevator.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/animation/animation.h"
#include "engine/animation/animation_clip.h"
#include "engine/core/log.h"
#include "engine/packages/camera_look.h"
#include "engine/packages/first_person_controller.h"
#include "tests/gameplay/gameplay_fixture.h"

namespace lurk::gameplay::testing {
namespace {

// A cabin standing on the ground at x = 5, with a floor of its own and the elevator zone as its
// child; the player is a first-person player standing next to it. The cabin rises 4 units in
// 2 s once `lift()` plays its clip.
class ElevatorTest : public ::testing::Test {
protected:
    // The step at the end runs the zone's start, which looks up the player, so the player must be
    // complete before it.
    ElevatorTest() {
        level.floor();
        cabin = &level.world.createObject("Cabin");
        cabin->transform().setPosition({5, 0, 0});
        GameObject& floor = level.world.createObject("CabinFloor");
        floor.transform().setParent(&cabin->transform(), false);
        floor.transform().setLocalPosition({0, 0.05f, 0});
        floor.addComponent<BoxCollider>().size = {3, 0.1f, 3};
        zoneObject = &level.world.createObject("ElevatorZone");
        zoneObject->transform().setParent(&cabin->transform(), false);
        // Centred at 1.25 with a height of 2.5, the zone spans y 0 to 2.5 and x 3.5 to 6.5; the
        // player at x = 0 starts outside.
        zoneObject->transform().setLocalPosition({0, 1.25f, 0});
        auto& trigger = zoneObject->addComponent<BoxCollider>();
        trigger.isTrigger = true;
        trigger.size = {3, 2.5f, 3};
        zone = &zoneObject->addComponent<TriggerElevator>();
        player = createFirstPersonPlayer(level.world, {0, 1.1f, 0});
        player.controller->useInput = false;
        level.step();
    }
    // The curve drives only the local y, which is the world height because the cabin has no
    // parent. Call it once per test: each call adds another Animation component.
    void lift() {
        CurveBinding up;
        up.property = "localPosition.y";
        up.curve = AnimationCurve({Keyframe{0, 0}, Keyframe{2, 4}});
        auto& animation = cabin->addComponent<Animation>();
        animation.setClip(
            std::make_shared<AnimationClip>("up", 2.0f, false, std::vector<CurveBinding>{up}));
        animation.play();
    }
    // Takes a world position, also while the player is a child of the cabin. The single frame
    // holds one physics step, so entry or exit has been handled on return.
    void playerTo(Vector3 at) {
        player.body->transform().setPosition(at);
        level.step();
    }

    // Owns the world in which every object below lives, so the pointers are good only as long as
    // it is.
    Level level;
    GameObject* cabin = nullptr;
    GameObject* zoneObject = nullptr;
    TriggerElevator* zone = nullptr;
    FirstPersonPlayer player;
};

TEST_F(ElevatorTest, FindsThePlayerAtStart) {
    EXPECT_EQ(zone->player(), player.body);
    EXPECT_EQ(zone->playerChar(), player.characterController);
    EXPECT_EQ(zone->headBob(), player.look);
}

TEST_F(ElevatorTest, CarriesThePlayerAndGivesBackTheHeadBob) {
    // Whatever the amounts were before, leaving gives back the zone's.
    player.look->landingDip = 0.3f;
    player.look->landingTilt = 0.4f;
    // 2 and 7 differ both from the amounts just set on the camera and from the defaults 1 and 10,
    // so the checks at the end can tell which of them came back.
    zone->jumpLandMove = 2.0f;
    zone->jumpLandTilt = 7.0f;

    playerTo({5, 1.2f, 0});
    EXPECT_EQ(player.body->transform().parent(), &cabin->transform());
    EXPECT_EQ(player.characterController->skinWidth, 0.0001f);
    EXPECT_EQ(player.look->landingDip, 0.0f);
    EXPECT_EQ(player.look->landingTilt, 0.0f);

    const Vector3 before = player.body->transform().position();
    lift();
    // Half a second longer than the clip, so the cabin has come to rest at 4 before anything is
    // measured.
    level.run(2.5f);
    const Vector3 after = player.body->transform().position();
    EXPECT_NEAR(cabin->transform().position().y, 4.0f, 1e-4f);
    EXPECT_NEAR(after.y - before.y, 4.0f, 0.15f) << "the player rides up with the cabin";
    EXPECT_NEAR(after.x, before.x, 0.05f);
    EXPECT_EQ(player.look->landingSpring(), 0.0f) << "no landing dip while riding";

    // Out at the top: the world placement stays on every axis (the cabin is at (5, 4, 0), so a
    // placement kept in the cabin's frame would be off on x and y).
    playerTo({5, 5.2f, 4});
    // At z = 4 the player is clear of the zone, which reaches only 1.5 that way, although the
    // height 5.2 is still within its raised span of 4 to 6.5.
    EXPECT_EQ(player.body->transform().parent(), nullptr);
    const Vector3 out = player.body->transform().position();
    EXPECT_NEAR(out.x, 5.0f, 0.05f) << "the world placement stays";
    EXPECT_NEAR(out.y, 5.2f, 0.1f) << "the world placement stays";
    EXPECT_NEAR(out.z, 4.0f, 0.05f) << "the world placement stays";
    EXPECT_EQ(player.characterController->skinWidth, 0.08f);
    EXPECT_EQ(player.look->landingDip, 2.0f);
    EXPECT_EQ(player.look->landingTilt, 7.0f);
}

TEST_F(ElevatorTest, DefaultAmountsAfterLeaving) {
    playerTo({5, 1.2f, 0});
    playerTo({0, 1.1f, 0});
    // No amounts were set on the zone here, so these are its defaults; entry had set both to 0.
    EXPECT_EQ(player.look->landingDip, 1.0f);
    EXPECT_EQ(player.look->landingTilt, 10.0f);
}

TEST_F(ElevatorTest, OtherCollidersChangeNothing) {
    GameObject& crate = level.player({0, 1, 3});
    // Built just like a player, with a character controller and on the player layer, so that the
    // tag and the object's identity are all that set it apart.
    crate.setTag("Untagged");
    crate.transform().setPosition({5, 1.2f, 0});
    level.step();
    EXPECT_EQ(crate.transform().parent(), nullptr);
    EXPECT_EQ(player.body->transform().parent(), nullptr);
    // Handling the crate as the player would have set this to 0.
    EXPECT_EQ(player.look->landingDip, 1.0f);
}

TEST_F(ElevatorTest, AZoneAtTheSceneRootLeavesThePlayerAtTheRoot) {
    // Keeping the world placement leaves the zone at (5, 1.25, 0), where the player will enter it.
    zoneObject->transform().setParent(nullptr, true);
    playerTo({5, 1.2f, 0});
    EXPECT_EQ(player.body->transform().parent(), nullptr);
    // Shows that the entry was handled, since the missing parent alone could also mean that the
    // zone noticed nothing.
    EXPECT_EQ(player.characterController->skinWidth, 0.0001f);
}

TEST(TriggerElevator, MissingPlayerPartsWarnOnceAndTheRestStillWorks) {
    struct Case {
        const char* name;
        bool tagged, controller, look;
        // A fragment of the expected message, not its full text.
        const char* warning;
    };
    const Case cases[] = {
        {"NoPlayer", false, true, true, "no object tagged \"Player\""},
        {"NoCharacterController", true, false, true, "no CharacterController"},
        {"NoCameraLook", true, true, false, "no CameraLook"},
    };
    for (const Case& c : cases) {
        Level level;
        level.floor();
        GameObject& body = level.world.createObject("Hero");
        body.transform().setPosition({0, 1, 0});
        if (c.tagged) body.setTag("Player");
        // Without a character controller the body still needs a mobile collider to be seen.
        if (c.controller) {
            body.addComponent<CharacterController>();
        } else {
            body.addComponent<SphereCollider>();
            // Kinematic, so that gravity does not pull the body away from where the test puts it.
            body.addComponent<Rigidbody>().isKinematic = true;
        }
        if (c.look) {
            GameObject& eye = level.world.createObject("Eye");
            eye.transform().setParent(&body.transform(), false);
            body.addComponent<CameraLook>().cameraObject = &eye;
        }
        GameObject& cabin = level.world.createObject("Cabin");
        GameObject& zoneObject = level.world.createObject("Zone");
        zoneObject.transform().setParent(&cabin.transform(), false);
        zoneObject.transform().setPosition({5, 1, 0});
        zoneObject.addComponent<BoxCollider>().isTrigger = true;
        zoneObject.addComponent<TriggerElevator>();
        // Capturing begins before the first step, so a warning given at start is counted as well.
        LogCapture log;
        level.step();
        // In, out and in again: a warning repeated on each entry would push the count past 1. The
        // body ends inside the zone, which the parent check below depends on.
        body.transform().setPosition({5, 1, 0});
        level.step();
        body.transform().setPosition({0, 1, 0});
        level.step();
        body.transform().setPosition({5, 1, 0});
        level.step();
        EXPECT_EQ(log.count(LogLevel::Warning), 1u) << c.name;
        EXPECT_TRUE(log.contains(LogLevel::Warning, c.warning)) << c.name;
        // What is there is still carried.
        EXPECT_EQ(body.transform().parent() == &cabin.transform(), c.tagged) << c.name;
    }
}

}  // namespace
}  // namespace lurk::gameplay::testing
