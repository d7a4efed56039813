// Trigger enter and exit, as the physics world reports them after each fixed step.

#include <gtest/gtest.h>

#include "tests/physics/physics_fixture.h"

namespace lurk::engine::testing {
namespace {

class Triggers : public PhysicsTest {
protected:
    // A box trigger of 2 x 2 x 2 at `position`, with a log.
    TriggerLog& zone(std::string_view name, Vector3 position) {
        auto& b = box(name, position, {2, 2, 2});
        b.isTrigger = true;
        return b.gameObject().addComponent<TriggerLog>();
    }
    // A character controller standing at `position` (its capsule centred there).
    CharacterController& character(std::string_view name, Vector3 position) {
        GameObject& o = object(name, position);
        auto& cc = o.addComponent<CharacterController>();
        cc.stepOffset = 0.0f;
        return cc;
    }
};

TEST_F(Triggers, ACharacterWalkingThroughABoxEntersAndExitsExactlyOnceOnBothSides) {
    TriggerLog& zoneLog = zone("Zone", {0, 0, 0});
    CharacterController& cc = character("Player", {-4, 0, 0});
    auto& walker = cc.gameObject().addComponent<Walker>();
    walker.velocity = {2, 0, 0};  // 0.04 per fixed step
    TriggerLog& playerLog = cc.gameObject().addComponent<TriggerLog>();

    int enteredAt = -1, exitedAt = -1;
    for (int frame = 0; frame < 250; ++frame) {
        run(1);
        if (enteredAt < 0 && !zoneLog.events.empty()) enteredAt = frame;
        if (exitedAt < 0 && zoneLog.events.size() > 1) exitedAt = frame;
    }
    EXPECT_EQ(zoneLog.events, (std::vector<std::string>{"enter:Player", "exit:Player"}));
    EXPECT_EQ(playerLog.events, (std::vector<std::string>{"enter:Zone", "exit:Zone"}));
    // The capsule (radius 0.5) touches the box (x from -1 to 1) once its centre passes -1.5,
    // and leaves it once its centre passes 1.5.
    EXPECT_NEAR(-4.0f + 0.04f * static_cast<float>(enteredAt), -1.5f, 0.1f);
    EXPECT_NEAR(-4.0f + 0.04f * static_cast<float>(exitedAt), 1.5f, 0.1f);
    EXPECT_GT(cc.transform().position().x, 2.0f);  // the trigger did not block it
}

// Bullet's own ghost pairs go stale for teleported objects in a static scene; the physics world
// must not.
TEST_F(Triggers, TeleportsInAndOutOfAStillSceneAreSeen) {
    TriggerLog& zoneLog = zone("Zone", {0, 0, 0});
    auto& ball = sphere("Ball", {10, 0, 0}, 0.5f);
    auto& body = ball.gameObject().addComponent<Rigidbody>();
    body.isKinematic = true;
    run(30);
    for (int round = 0; round < 3; ++round) {
        ball.transform().setPosition({0, 0.2f, 0});
        run(5);
        ball.transform().setPosition({10, 0, 0});
        run(5);
    }
    // The trigger itself teleported onto a still character.
    CharacterController& cc = character("Player", {30, 0, 0});
    run(5);
    zoneLog.gameObject().transform().setPosition({30, 0, 0});
    run(2);
    zoneLog.gameObject().transform().setPosition({0, 0, 0});
    run(2);
    (void)cc;
    EXPECT_EQ(zoneLog.events,
              (std::vector<std::string>{"enter:Ball", "exit:Ball", "enter:Ball", "exit:Ball",
                                        "enter:Ball", "exit:Ball", "enter:Player", "exit:Player"}));
}

TEST_F(Triggers, OnlyPairsWithSomethingMovedByPhysicsAndCollidingLayersReport) {
    struct Case {
        const char* name;
        bool kinematic;     // give the visitor a kinematic Rigidbody
        bool character;     // make the visitor a character controller
        bool layerIgnored;  // switch its layer's collision with the zone off
        bool reports;
    };
    const Case cases[] = {
        {"static collider", false, false, false, false},
        {"kinematic body", true, false, false, true},
        {"character", false, true, false, true},
        {"ignored layer", true, false, true, false},
    };
    float x = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x += 10.0f;
        TriggerLog& log = zone(std::string("Zone ") + c.name, {x, 0, 0});
        GameObject& visitor = object("Visitor", {x, 0, 0}, 4);
        Collider* visitorCollider = nullptr;
        if (c.character) {
            visitorCollider = &visitor.addComponent<CharacterController>();
        } else {
            visitorCollider = &visitor.addComponent<SphereCollider>();
        }
        if (c.kinematic) visitor.addComponent<Rigidbody>().isKinematic = true;
        physics.setLayerCollision(0, 4, !c.layerIgnored);
        run(2);
        EXPECT_EQ(log.events.size(), c.reports ? 1u : 0u);
        // The query counts pairs as the hooks do, whichever side is named first.
        auto* zoneCollider = log.gameObject().getComponent<BoxCollider>();
        EXPECT_EQ(physics.triggerOverlap(*zoneCollider, *visitorCollider), c.reports);
        EXPECT_EQ(physics.triggerOverlap(*visitorCollider, *zoneCollider), c.reports);
        visitor.destroy();
        run(1);
    }
}

TEST_F(Triggers, ADisabledColliderExitsAtTheNextStepAndADestroyedOneEndsSilently) {
    TriggerLog& zoneLog = zone("Zone", {0, 0, 0});
    CharacterController& cc = character("Player", {0, 0, 0});
    TriggerLog& playerLog = cc.gameObject().addComponent<TriggerLog>();
    run(1);
    ASSERT_EQ(zoneLog.events, std::vector<std::string>{"enter:Player"});

    // Deactivated: the zone hears the exit; the inactive player's components hear nothing.
    cc.gameObject().setActive(false);
    run(1);
    EXPECT_EQ(zoneLog.events, (std::vector<std::string>{"enter:Player", "exit:Player"}));
    EXPECT_EQ(playerLog.events, std::vector<std::string>{"enter:Zone"});
    cc.gameObject().setActive(true);
    run(1);
    EXPECT_EQ(zoneLog.events.size(), 3u);

    // Destroyed while inside: no exit on either side, nothing refers to the collider afterwards.
    cc.gameObject().destroy();
    run(3);
    EXPECT_EQ(zoneLog.events.size(), 3u);
    CharacterController& next = character("Next", {0, 0, 0});
    run(1);
    EXPECT_EQ(zoneLog.events.back(), "enter:Next");
    zoneLog.gameObject().destroy();
    run(2);
    EXPECT_EQ(physics.colliderCount(), 1);
    (void)next;
}

TEST_F(Triggers, TriggerOverlapSeesTheSceneAsItIsNowNotAsTheLastStepLeftIt) {
    TriggerLog& zoneLog = zone("Zone", {0, 0, 0});
    auto& zoneCollider = *zoneLog.gameObject().getComponent<BoxCollider>();
    CharacterController& cc = character("Player", {0, 0, 0});
    auto& other = zone("Other", {0, 0, 0});
    auto& otherCollider = *other.gameObject().getComponent<BoxCollider>();
    run(1);
    EXPECT_TRUE(physics.triggerOverlap(zoneCollider, cc));
    EXPECT_FALSE(physics.triggerOverlap(zoneCollider, otherCollider)) << "two static triggers";
    // Moved out in this frame: no step has run yet, the query already knows.
    cc.transform().setPosition({5, 0, 0});
    EXPECT_FALSE(physics.triggerOverlap(zoneCollider, cc));
    cc.transform().setPosition({0, 0, 0});
    EXPECT_TRUE(physics.triggerOverlap(zoneCollider, cc));
    // Switched off, on an inactive object, or being destroyed: no overlap.
    zoneCollider.setEnabled(false);
    EXPECT_FALSE(physics.triggerOverlap(zoneCollider, cc));
    zoneCollider.setEnabled(true);
    cc.gameObject().setActive(false);
    EXPECT_FALSE(physics.triggerOverlap(zoneCollider, cc));
    cc.gameObject().setActive(true);
    EXPECT_TRUE(physics.triggerOverlap(zoneCollider, cc));
    cc.gameObject().destroy();
    EXPECT_FALSE(physics.triggerOverlap(zoneCollider, cc));
}

// A hook that destroys the other side at once must not leave the physics world holding it.
class Crusher : public Component {
public:
    void onTriggerEnter(Collider& other) override { world().destroyImmediate(other.gameObject()); }
};

TEST_F(Triggers, AHookThatDestroysTheOtherColliderAtOnceIsSafe) {
    auto& b = box("Crusher", {0, 0, 0}, {2, 2, 2});
    b.isTrigger = true;
    b.gameObject().addComponent<Crusher>();
    b.gameObject().addComponent<TriggerLog>();
    character("A", {0, 0, 0});
    character("B", {0, 0.5f, 0});
    run(3);
    EXPECT_EQ(physics.colliderCount(), 1);
}

}  // namespace
}  // namespace lurk::engine::testing
