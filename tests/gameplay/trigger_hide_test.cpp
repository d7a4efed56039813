#include "gameplay/trigger_hide.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/log.h"
#include "tests/gameplay/gameplay_fixture.h"

namespace lurk::gameplay::testing {
namespace {

// Out in the open, beyond every enemy's far distance.
constexpr Vector3 kHome{0, 1, 15};

// A level with two patrolling enemies, the player out in the open and a hiding zone (a trigger
// box of 2 x 2 x 2 around `zoneAt`) far from both enemies: every zone affects every enemy.
class HideTest : public ::testing::Test {
protected:
    HideTest() {
        level.floor();
        std::vector<GameObject*> points = {&level.point({-8, 0, -8}), &level.point({8, 0, -8})};
        first = level.enemy({-8, 0, -8}, AIBehavior::Patrol, points);
        second = level.enemy({8, 0, -8}, AIBehavior::RandomPatrol, points);
        for (Enemy* e : {&first, &second}) e->ai->advanced.distanceAttack = 1.5f;
        player = &level.player(kHome);
        zone = &hideZone({10, 1, 10});
        level.buildNavMesh();
        level.step();
    }
    TriggerHide& hideZone(Vector3 at) {
        GameObject& o = level.world.createObject("Locker");
        o.transform().setPosition(at);
        o.addComponent<BoxCollider>().isTrigger = true;
        o.getComponent<BoxCollider>()->size = {2, 2, 2};
        return o.addComponent<TriggerHide>();
    }
    // Teleports the player and runs one frame (one physics step: the trigger hooks).
    void playerTo(Vector3 at) {
        player->transform().setPosition(at);
        level.step();
    }
    void expectAll(bool visible, AIBehavior firstBehavior, AIBehavior secondBehavior) {
        EXPECT_EQ(first.ai->visible.isVisible, visible);
        EXPECT_EQ(second.ai->visible.isVisible, visible);
        EXPECT_EQ(first.ai->waypoints.behavior, firstBehavior);
        EXPECT_EQ(second.ai->waypoints.behavior, secondBehavior);
    }

    Level level;
    Enemy first, second;
    GameObject* player = nullptr;
    TriggerHide* zone = nullptr;
};

TEST_F(HideTest, StartListsEveryEnemyOfTheScene) {
    ASSERT_EQ(zone->AIControllers.size(), 2u);
    EXPECT_EQ(zone->AIControllers[0].get(), first.ai);
    EXPECT_EQ(zone->AIControllers[1].get(), second.ai);
}

TEST_F(HideTest, EnteringAndLeavingLogs123Then321) {
    LogCapture log;
    playerTo({10, 1, 10});
    playerTo(kHome);
    ASSERT_EQ(log.messages().size(), 2u);
    EXPECT_EQ(log.messages()[0].level, LogLevel::Info);
    EXPECT_EQ(log.messages()[0].text, "123");
    EXPECT_EQ(log.messages()[1].text, "321");
}

TEST_F(HideTest, OtherCollidersChangeNothing) {
    // A second character that is not tagged "Player" walks in and out.
    GameObject& prop = level.player({0, 1, 5});
    prop.setTag("Untagged");
    LogCapture log;
    first.ai->waypoints.behavior = AIBehavior::Chase;
    prop.transform().setPosition({10, 1, 10});
    level.step();
    prop.transform().setPosition({0, 1, 5});
    level.step();
    EXPECT_TRUE(log.messages().empty());
    EXPECT_TRUE(first.ai->visible.isVisible);
    EXPECT_EQ(first.ai->waypoints.behavior, AIBehavior::Chase);
}

TEST_F(HideTest, HidingDuringAChaseOrAnAttackRestoresTheDesignerBehaviour) {
    struct Case {
        const char* name;
        AIBehavior during;
    };
    for (const Case c : {Case{"chase", AIBehavior::Chase}, Case{"attack", AIBehavior::Stay}}) {
        LogCapture quiet;
        first.ai->waypoints.behavior = c.during;
        second.ai->waypoints.behavior = c.during;
        first.ai->visible.lastPlayerTr = player;
        playerTo({10, 1, 10});
        expectAll(false, AIBehavior::Patrol, AIBehavior::RandomPatrol);
        EXPECT_EQ(first.ai->visible.lastPlayerTr.get(), player) << "the target is remembered";
        playerTo(kHome);
        EXPECT_TRUE(first.ai->visible.isVisible) << c.name;
        // The behaviour is not touched on the way out.
        EXPECT_EQ(second.ai->waypoints.behavior, AIBehavior::RandomPatrol) << c.name;
    }
}

TEST_F(HideTest, LeavingLeavesTheBehaviourAsItIs) {
    LogCapture quiet;
    playerTo({10, 1, 10});
    // Whatever the behaviours became while the player hid, the way out does not touch them.
    first.ai->waypoints.behavior = AIBehavior::Stay;
    second.ai->waypoints.behavior = AIBehavior::Chase;
    playerTo(kHome);
    expectAll(true, AIBehavior::Stay, AIBehavior::Chase);
}

TEST_F(HideTest, AnAttackUnderWayWhenThePlayerHidesDoesNotResumeTheChase) {
    // The player is caught within reach: the enemy attacks (Stay), then the player hides.
    LogCapture quiet;
    player->transform().setPosition(first.position() + Vector3{0, 1, 0.5f});
    first.ai->visible.lastPlayerTr = player;
    first.ai->waypoints.behavior = AIBehavior::Chase;
    level.step();
    ASSERT_EQ(first.animator->currentStateName(0), "attack");
    first.object->sendMessage("StartAttack");
    ASSERT_EQ(first.ai->waypoints.behavior, AIBehavior::Stay);
    playerTo({10, 1, 10});
    EXPECT_EQ(first.ai->waypoints.behavior, AIBehavior::Patrol);
    // The swing ends while the player hides: the enemy stays on its patrol.
    level.run(1.5f);
    EXPECT_EQ(first.ai->waypoints.behavior, AIBehavior::Patrol);
    EXPECT_EQ(first.animator->currentStateName(0) == "attack", false);
}

TEST_F(HideTest, AnEnemyWithinReachStandsStillWhileThePlayerHides) {
    LogCapture quiet;
    // Caught within reach while patrolling.
    player->transform().setPosition(first.position() + Vector3{0, 1, 0.5f});
    first.ai->visible.lastPlayerTr = player;
    level.step();
    ASSERT_TRUE(first.ai->configuration.stopAgent);
    // Hiding: the contact step no longer runs, so stopAgent keeps its value and the patrol
    // walks at speed 0, silently.
    player->transform().setPosition({10, 1, 10});
    const Vector3 held = first.position();
    level.step();
    first.foot->stop();
    level.run(1.0f);
    EXPECT_TRUE(first.ai->configuration.stopAgent);
    EXPECT_EQ(first.ai->waypoints.behavior, AIBehavior::Patrol);
    EXPECT_EQ(first.agent->speed, 0.0f);
    EXPECT_LT(distance(first.position(), held), 0.2f);
    EXPECT_FALSE(first.foot->isPlaying());
}

TEST_F(HideTest, OverlappingZonesKeepThePlayerHiddenUntilTheyLeaveBoth) {
    TriggerHide& other = hideZone({11.5f, 1, 10});  // overlaps the first zone in x 10.5 .. 11
    level.step();
    LogCapture log;
    playerTo({10, 1, 10});     // in the first only
    playerTo({11, 1, 10});     // in both
    playerTo({12.2f, 1, 10});  // left the first, still in the second
    EXPECT_TRUE(other.holdsPlayer());
    EXPECT_FALSE(zone->holdsPlayer());
    EXPECT_FALSE(first.ai->visible.isVisible);
    EXPECT_FALSE(second.ai->visible.isVisible);
    playerTo(kHome);  // out of both
    EXPECT_TRUE(first.ai->visible.isVisible);
    EXPECT_TRUE(second.ai->visible.isVisible);
    std::vector<std::string> lines;
    for (const auto& m : log.messages()) lines.push_back(m.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"123", "123", "321", "321"}));
}

TEST_F(HideTest, OverlappingZonesThatStartedAtDifferentMomentsBothGiveSightBack) {
    // An enemy comes into being after the first zone started: only the second zone lists it.
    const Enemy late = level.enemy({0, 0, -8}, AIBehavior::Stay);
    TriggerHide& other = hideZone({11.5f, 1, 10});  // overlaps the first zone in x 10.5 .. 11
    level.step();
    ASSERT_EQ(zone->AIControllers.size(), 2u);
    ASSERT_EQ(other.AIControllers.size(), 3u);
    const Enemy* all[] = {&first, &second, &late};
    struct Case {
        const char* name;
        Vector3 inOneOnly;  // where the player stands after leaving the first of the two
    };
    for (const Case c : {Case{"leaves the later zone first", {10, 1, 10}},
                         Case{"leaves the earlier zone first", {12.2f, 1, 10}}}) {
        SCOPED_TRACE(c.name);
        LogCapture quiet;
        playerTo({11, 1, 10});  // in both
        playerTo(c.inOneOnly);
        for (const Enemy* e : all) EXPECT_FALSE(e->ai->visible.isVisible);
        playerTo(kHome);
        for (const Enemy* e : all) EXPECT_TRUE(e->ai->visible.isVisible);
    }
}

TEST_F(HideTest, AZoneSwitchedOffWhileHoldingThePlayerLeavesNothingStale) {
    TriggerHide& closet = hideZone({-10, 1, 10});
    level.step();
    LogCapture quiet;
    playerTo({-10, 1, 10});
    ASSERT_FALSE(first.ai->visible.isVisible);
    // Switched off with the player inside; the player walks out unheard, and the zone comes back.
    closet.setEnabled(false);
    EXPECT_FALSE(closet.holdsPlayer());
    playerTo(kHome);
    closet.setEnabled(true);
    level.step();
    EXPECT_FALSE(closet.holdsPlayer());
    // Hiding in another zone and leaving it gives sight back: nothing remembers the closet.
    playerTo({10, 1, 10});
    playerTo(kHome);
    EXPECT_TRUE(first.ai->visible.isVisible);
    EXPECT_TRUE(second.ai->visible.isVisible);
}

TEST_F(HideTest, AnEnemyListedTwiceIsSimplyHandledTwice) {
    GameObject& o = level.world.createObject("Closet");
    o.transform().setPosition({-10, 1, 10});
    o.addComponent<BoxCollider>().isTrigger = true;
    auto& closet = o.addComponent<TriggerHide>();
    closet.AIControllers.emplace_back(first.ai);  // the designer's entry
    level.step();
    ASSERT_EQ(closet.AIControllers.size(), 3u);
    LogCapture quiet;
    playerTo({-10, 1, 10});
    EXPECT_FALSE(first.ai->visible.isVisible);
    playerTo(kHome);
    EXPECT_TRUE(first.ai->visible.isVisible);
}

TEST_F(HideTest, ADestroyedEnemyIsSkippedWithOneWarning) {
    level.world.destroyImmediate(*second.object);
    LogCapture log;
    playerTo({10, 1, 10});
    playerTo(kHome);
    playerTo({10, 1, 10});
    EXPECT_FALSE(first.ai->visible.isVisible);
    EXPECT_EQ(log.count(LogLevel::Warning), 1u);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "no longer exists"));
}

TEST_F(HideTest, AfterLeavingAnEnemyWithinReachAttacksAtOnce) {
    LogCapture quiet;
    first.ai->visible.lastPlayerTr = player;
    playerTo({10, 1, 10});
    ASSERT_FALSE(first.ai->visible.isVisible);
    // The enemy walks up to the zone while the player hides in it; the player steps out next
    // to it.
    first.object->transform().setPosition({10, 0, 12.5f});
    level.step();
    player->transform().setPosition({10, 1, 12.2f});
    level.step();
    EXPECT_TRUE(first.ai->visible.isVisible);
    EXPECT_TRUE(first.ai->configuration.stopAgent);
    EXPECT_EQ(first.animator->currentStateName(0), "attack");
}

}  // namespace
}  // namespace lurk::gameplay::testing
