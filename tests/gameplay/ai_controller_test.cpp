/*
 * Checks an enemy's AI controller against small levels built by the gameplay fixture. Still-scene
 * tests put the player at an exact distance and call one hook directly, so a single decision is
 * judged without movement getting in between. Other tests step a level frame by frame to check
 * waypoints, scan timing, warnings for missing content and a whole encounter from patrol to a
 * given-up chase. Messages are read through a log capture, and sounds through the playing state of
 * the enemy's audio sources. The scenes depend on order: the start hook runs in the first step, so
 * what it should see is set before that step, and what it should not see is set after.
 */
#include "gameplay/ai_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "tests/gameplay/gameplay_fixture.h"

namespace lurk::gameplay::testing {
namespace {

// Notes the animation callbacks as the enemy receives them, and the behaviour each left.
class AttackRecorder : public Component {
public:
    // One received callback. The behaviour is copied at that moment, because a later frame may
    // already have changed it when the test looks.
    struct Call {
        std::string name;
        AIBehavior behaviorAfter;
        float time;
    };
    std::vector<Call> calls;
    // Must be set before the first attack message arrives, since note() reads through it. Setting
    // it after addComponent is early enough: awake() registers handlers without touching it.
    AIController* ai = nullptr;

    void awake() override {
        // Registered after the enemy's own handlers, so they run after them.
        onMessage("StartAttack", [this] { note("StartAttack"); });
        onMessage("EndAttack", [this] { note("EndAttack"); });
    }
    int count(std::string_view name) const {
        int n = 0;
        for (const auto& c : calls) n += c.name == name ? 1 : 0;
        return n;
    }

private:
    void note(const char* name) {
        calls.push_back({name, ai->waypoints.behavior, world().time().time()});
    }
};

// Warnings whose text contains `fragment`.
std::size_t warnings(const LogCapture& log, std::string_view fragment) {
    // Looks at warnings alone, so an error with the same text is not counted. Tests compare the
    // result with 1 to show that a warning is not repeated each frame.
    std::size_t n = 0;
    for (const auto& m : log.messages()) {
        if (m.level == LogLevel::Warning && m.text.find(fragment) != std::string::npos) ++n;
    }
    return n;
}

// Counts the sounds that start on a source (a rise of isPlaying between two frames).
struct PlayCounter {
    AudioSource* source = nullptr;
    bool was = false;
    int starts = 0;
    // Has to be called after each frame. A sound that ends and starts again between two samples
    // shows no gap and counts as one start; a source already playing at the first sample counts as
    // a start.
    void sample() {
        const bool now = source->isPlaying();
        if (now && !was) ++starts;
        was = now;
    }
};

// The enemy at the origin facing +z with a floor under it, started, and a player that tests
// place where they need it. Hooks are called directly after set-up, so that nothing moves
// between a placement and the check.
struct StillScene {
    Level level;
    Enemy enemy;
    GameObject* player = nullptr;
    GameObject* waypoint = nullptr;

    // The behaviour passed here is the designer's, in place when the start hook runs. Tests that
    // write waypoints.behavior afterwards change the current behaviour, while lastBehavior keeps
    // this one.
    explicit StillScene(AIBehavior behavior = AIBehavior::Patrol) {
        level.floor();
        level.buildNavMesh();
        waypoint = &level.point({0, 0, 8});
        enemy = level.enemy({0, 0, 0}, behavior, {waypoint, &level.point({8, 0, 8})});
        player = &level.player({0, 30, 0});  // far above: out of sight, far away
        level.step();
        // Exactly at the origin, whatever the agent made of it.
        enemy.object->transform().setPosition({0, 0, 0});
        enemy.object->transform().setRotation(Quaternion::identity());
        // The first frame started footsteps and the ambient voice (the player is far).
        for (AudioSource* s : {enemy.foot, enemy.body, enemy.headChase, enemy.headDefault}) {
            // Silences what the first frame started, so that a source found playing later was
            // started by the hook under test.
            s->stop();
        }
    }
    AIController& ai() { return *enemy.ai; }
    // Puts the player `d` units in front of the enemy (exact, since the enemy is at 0).
    void playerAhead(float d) { player->transform().setPosition({0, 0, d}); }
};

// --- The behaviour table -----------------------------------------------------------------

enum class Action { Scan, Tick, StartAttack, EndAttack };

// One row of the table: the state before, one action, and the state expected after it. The state
// is written straight into the controller, so a row can start from combinations that would take
// many frames to reach in play.
struct TransitionCase {
    const char* name;
    AIBehavior from;
    bool isVisible;
    bool attackPlaying;  // layer 0 in state "attack"
    bool remembered;     // lastPlayerTr already set to the player
    float playerAt;      // distance ahead of the enemy
    Action action;
    AIBehavior expected;
    bool expectTarget;
    const char* expectedState;  // layer 0 afterwards, or nullptr for "don't care"

    // GoogleTest finds this overload through the argument's type and prints the row's name in
    // reports in place of the raw bytes of the struct.
    friend void PrintTo(const TransitionCase& c, std::ostream* os) { *os << c.name; }
};

class BehaviourTable : public ::testing::TestWithParam<TransitionCase> {};

// Sets up the row after the start hook has run, performs the one action and checks the result
// without stepping the world, so neither agent nor animator moves on in between.
TEST_P(BehaviourTable, Transition) {
    const TransitionCase& c = GetParam();
    StillScene scene;  // designer behaviour Patrol
    AIController& ai = scene.ai();
    // The row ChaseGivenUpBeyondFar relies on this: its enemy has to fall back from Chase to
    // Patrol, the behaviour remembered from the start.
    ASSERT_EQ(ai.waypoints.lastBehavior, AIBehavior::Patrol);
    ai.waypoints.behavior = c.from;
    ai.visible.isVisible = c.isVisible;
    scene.playerAhead(c.playerAt);
    if (c.remembered) ai.visible.lastPlayerTr = scene.player;
    if (c.attackPlaying) scene.enemy.animator->play("attack");

    switch (c.action) {
        case Action::Scan:
            ai.FindVisibleTargets();
            break;
        case Action::Tick:
            ai.update();
            break;
        case Action::StartAttack:
            // Sent as a message to the object, the way the animation event reaches the enemy, so
            // the handler's registration is tested along with its effect.
            scene.enemy.object->sendMessage("StartAttack");
            break;
        case Action::EndAttack:
            scene.enemy.object->sendMessage("EndAttack");
            break;
    }

    EXPECT_EQ(ai.waypoints.behavior, c.expected) << toString(ai.waypoints.behavior);
    // Both sides are booleans. With expectTarget false the row fails if the player is the
    // remembered target, whether it was remembered before or found by the action.
    EXPECT_EQ(ai.visible.lastPlayerTr.get() == scene.player, c.expectTarget);
    if (c.expectedState) {
        EXPECT_EQ(scene.enemy.animator->currentStateName(0), c.expectedState);
    }
}

using B = AIBehavior;
// The distances sit on either side of the controller's limits: 5 is inside the view radius of 10
// and 12 outside; 14 is short of the far distance of 15 and 15.5 past it; 0.1 is within the
// striking distance of 0.25 and 3 beyond it. BackingOffBreaksTheAttack expects "idle" because the
// animator gets no frame here; in the full encounter the same break has reached "run" by the end
// of the frame.
INSTANTIATE_TEST_SUITE_P(
    AIController, BehaviourTable,
    ::testing::Values(TransitionCase{"SeenWhilePatrolling", B::Patrol, true, false, false, 5,
                                     Action::Scan, B::Chase, true, nullptr},
                      TransitionCase{"SeenWhileStaying", B::Stay, true, false, false, 5,
                                     Action::Scan, B::Chase, true, nullptr},
                      TransitionCase{"SeenWhileHiddenOnlyRemembers", B::Patrol, false, false, false,
                                     5, Action::Scan, B::Patrol, true, nullptr},
                      TransitionCase{"SeenDuringTheAttackKeepsStay", B::Stay, true, true, false, 5,
                                     Action::Scan, B::Stay, true, "attack"},
                      TransitionCase{"NothingSeenChangesNothing", B::Patrol, true, false, false, 12,
                                     Action::Scan, B::Patrol, false, nullptr},
                      TransitionCase{"BackingOffBreaksTheAttack", B::Stay, true, true, true, 3,
                                     Action::Tick, B::Chase, true, "idle"},
                      TransitionCase{"WithinReachTheAttackGoesOn", B::Stay, true, true, true, 0.1f,
                                     Action::Tick, B::Stay, true, "attack"},
                      TransitionCase{"StartAttackStays", B::Chase, true, false, true, 0.1f,
                                     Action::StartAttack, B::Stay, true, nullptr},
                      TransitionCase{"EndAttackChases", B::Stay, true, false, true, 0.1f,
                                     Action::EndAttack, B::Chase, true, nullptr},
                      TransitionCase{"ChaseGivenUpBeyondFar", B::Chase, true, false, true, 15.5f,
                                     Action::Tick, B::Patrol, false, nullptr},
                      TransitionCase{"ChaseGoesOnWithinFar", B::Chase, true, false, true, 14,
                                     Action::Tick, B::Chase, true, nullptr},
                      TransitionCase{"ChaseWithoutTargetWaits", B::Chase, true, false, false, 14,
                                     Action::Tick, B::Chase, false, nullptr},
                      TransitionCase{"HiddenChaseDoesNotAct", B::Chase, false, false, true, 15.5f,
                                     Action::Tick, B::Chase, true, nullptr},
                      // The hiding zone sent the enemy back to its patrol: a swing already under
                      // way must not undo that.
                      TransitionCase{"StartAttackWhileHiddenKeepsBehaviour", B::Patrol, false, true,
                                     true, 0.1f, Action::StartAttack, B::Patrol, true, nullptr},
                      TransitionCase{"EndAttackWhileHiddenKeepsBehaviour", B::Patrol, false, true,
                                     true, 0.1f, Action::EndAttack, B::Patrol, true, nullptr}),
    [](const ::testing::TestParamInfo<TransitionCase>& info) { return info.param.name; });

// --- Strict and non-strict boundaries ---------------------------------------------------------

TEST(AIController, StrikingDistanceIsStrict) {
    struct Case {
        float d;
        bool stops;
    };
    // The second distance is the largest float below 0.25. Two neighbouring values with opposite
    // results pin the comparison down: 0.25 itself does not stop the agent, the next value below
    // does.
    for (const Case c : {Case{0.25f, false}, Case{std::nextafter(0.25f, 0.0f), true}}) {
        StillScene scene(AIBehavior::Stay);
        AIController& ai = scene.ai();
        scene.playerAhead(c.d);
        ai.visible.lastPlayerTr = scene.player;
        // Starts from the opposite of the expected value, so the check passes only if update()
        // really writes the flag in both directions.
        ai.configuration.stopAgent = !c.stops;
        ai.update();
        EXPECT_EQ(ai.configuration.stopAgent, c.stops) << "distance " << c.d;
        if (c.stops) {
            EXPECT_EQ(scene.enemy.agent->speed, 0.0f);
        }
    }
}

// At exactly 15 the chase goes on; the next float above 15 ends it, and the target and the "run"
// flag go in the same tick.
TEST(AIController, FarDistanceIsNonStrict) {
    struct Case {
        float d;
        bool chasing;
    };
    // far = distanceChasePlayer 5 + viewRadius 10
    for (const Case c : {Case{15.0f, true}, Case{std::nextafter(15.0f, 16.0f), false}}) {
        StillScene scene;
        AIController& ai = scene.ai();
        // Written after the start hook, so Patrol stays the behaviour to return to. Starting the
        // scene in Chase would leave no such behaviour and is reported by a warning of its own.
        ai.waypoints.behavior = AIBehavior::Chase;
        scene.playerAhead(c.d);
        ai.visible.lastPlayerTr = scene.player;
        ai.update();
        EXPECT_EQ(ai.waypoints.behavior == AIBehavior::Chase, c.chasing) << "distance " << c.d;
        EXPECT_EQ(static_cast<bool>(ai.visible.lastPlayerTr), c.chasing);
        EXPECT_EQ(scene.enemy.animator->getBool("run"), c.chasing);
        // Holds for the given-up chase too: this tick clears "run", and walking begins with a
        // later one, as the full encounter shows.
        EXPECT_FALSE(scene.enemy.animator->getBool("walk"));
    }
}

TEST(AIController, WaypointIsReachedOnlyStrictlyWithinOneUnit) {
    struct Case {
        float d;
        int index;
    };
    for (const Case c : {Case{1.0f, 0}, Case{std::nextafter(1.0f, 0.0f), 1}}) {
        StillScene scene;
        // Brings the first waypoint to the enemy instead of the enemy to the waypoint. At a
        // distance of exactly 1 the index stays 0; at the next float below 1 it moves on to 1.
        scene.waypoint->transform().setPosition({0, 0, c.d});
        scene.ai().update();
        EXPECT_EQ(scene.ai().waypoints.wayIndex, c.index) << "distance " << c.d;
    }
}

TEST(AIController, ViewConeIsStrict) {
    StillScene scene;
    AIController& ai = scene.ai();
    scene.player->transform().setPosition({3, 0, 4});
    // The player stands 5 units away (3-4-5 triangle), about 36.87 degrees off the forward axis.
    // The cases lie one float apart, so this must match the scan's own angle to the last bit;
    // hence the engine's angle() on a normalized direction instead of a written constant.
    const float a = angle(scene.enemy.object->transform().forward(), Vector3{3, 0, 4}.normalized());
    struct Case {
        float viewAngle;
        bool seen;
    };
    for (const Case c :
         {Case{2.0f * a, false}, Case{std::nextafter(2.0f * a, 360.0f), true}, Case{0.0f, false}}) {
        // viewAngle is the full cone, and half of it is compared. Half of 2a is exactly a, which a
        // strict comparison rejects; the next float above 2a halves to just over a and lets the
        // player in.
        ai.visible.viewAngle = c.viewAngle;
        ai.visible.lastPlayerTr.reset();
        ai.FindVisibleTargets();
        EXPECT_EQ(ai.visible.visibleTargets.size(), c.seen ? 1u : 0u)
            << "viewAngle " << c.viewAngle;
    }
    // The default cone of 0 degrees sees nothing, not even straight ahead.
    scene.playerAhead(2);
    // The cone is still at 0 degrees from the loop's last case. Straight ahead the angle is 0 as
    // well, and 0 is not strictly less than 0.
    ai.FindVisibleTargets();
    EXPECT_TRUE(ai.visible.visibleTargets.empty());
}

TEST(AIController, WallsBlockSightAndTheLastSeenTargetIsKept) {
    StillScene scene;
    AIController& ai = scene.ai();
    scene.playerAhead(6);
    ai.FindVisibleTargets();
    ASSERT_EQ(ai.visible.lastPlayerTr.get(), scene.player);
    // The first scan switched to Chase. Going back to Patrol makes a chase wrongly started by the
    // blocked scan visible below.
    ai.waypoints.behavior = AIBehavior::Patrol;
    // Stands at z = 3, halfway to the player at z = 6, so the player is still in radius and cone
    // and only the line of sight is cut.
    scene.level.wall({0, 0.5f, 3}, {4, 3, 0.5f});
    ai.FindVisibleTargets();
    EXPECT_TRUE(ai.visible.visibleTargets.empty());
    EXPECT_EQ(ai.waypoints.behavior, AIBehavior::Patrol);
    EXPECT_EQ(ai.visible.lastPlayerTr.get(), scene.player) << "a blind scan forgets nothing";
}

TEST(AIController, TheSightRayEndsAtTheTargetSoAWallBehindItDoesNotBlock) {
    StillScene scene;
    AIController& ai = scene.ai();
    scene.playerAhead(4);
    scene.level.wall({0, 0.5f, 7}, {4, 3, 0.5f});  // behind the player, inside viewRadius 10
    // A ray as long as the view radius would go past the player at 4 and hit the wall at 7. The
    // player is seen because the ray is no longer than the distance to it.
    ai.FindVisibleTargets();
    EXPECT_EQ(ai.visible.lastPlayerTr.get(), scene.player);
}

TEST(AIController, TheLastVisibleTargetInQueryOrderWins) {
    StillScene scene;
    AIController& ai = scene.ai();
    scene.playerAhead(4);
    // The decoy is about 5.1 units away and the player 4, so the target remembered below is not
    // the nearest one but the last in the list.
    GameObject& decoy = scene.level.player({1, 0, 5});
    decoy.setTag("Untagged");  // any collider on a target layer counts, tag or not
    ai.FindVisibleTargets();
    ASSERT_EQ(ai.visible.visibleTargets.size(), 2u);
    EXPECT_EQ(ai.visible.visibleTargets[0].get(), scene.player);
    EXPECT_EQ(ai.visible.lastPlayerTr.get(), &decoy);
}

TEST(AIController, AScanSeesEveryCandidateAndWarnsOnlyWhenItMustGrow) {
    struct Case {
        int decoys;  // colliders on the target layer behind the enemy, made before the target
        bool warns;
    };
    // The scan buffer starts with room for 16.
    for (const Case c : {Case{15, false}, Case{16, true}, Case{40, true}}) {
        SCOPED_TRACE(c.decoys);
        StillScene scene;
        for (int i = 0; i < c.decoys; ++i) {
            GameObject& decoy = scene.level.world.createObject("Decoy");
            decoy.setLayer(kPlayerLayer);
            // Rows of eight behind the enemy, from x = -3.5 to 3.5. The last of 40 (i = 39) is at
            // x = 3.5, z = -6, about 7 units away and so still inside the view radius; a decoy
            // beyond 10 would not fill the buffer.
            decoy.transform().setPosition(
                {static_cast<float>(i % 8) - 3.5f, 0.5f, -2.0f - static_cast<float>(i / 8)});
            decoy.addComponent<SphereCollider>();
        }
        GameObject& target = scene.level.player({0, 0, 5});  // the last candidate in query order
        LogCapture log;
        // The second scan meets the buffer already grown. It must find the target again and add no
        // second warning.
        for (int scan = 0; scan < 2; ++scan) {
            // Forgets the target, so that a scan which misses it cannot pass on the result of the
            // one before.
            scene.ai().visible.lastPlayerTr.reset();
            scene.ai().FindVisibleTargets();
            EXPECT_EQ(scene.ai().visible.lastPlayerTr.get(), &target) << "scan " << scan;
        }
        EXPECT_EQ(warnings(log, "scan buffer grows"), c.warns ? 1u : 0u);
    }
}

TEST(AIController, DirFromAngle) {
    StillScene scene;
    AIController& ai = scene.ai();
    // Faces the enemy along +x. Angle 0 then means +z in world terms but +x relative to the enemy,
    // which tells the two modes apart.
    scene.enemy.object->transform().setEulerAngles({0, 90, 0});
    const Vector3 global = ai.DirFromAngle(0.0f, true);
    EXPECT_NEAR(global.x, 0.0f, 1e-6f);
    EXPECT_NEAR(global.z, 1.0f, 1e-6f);
    const Vector3 local = ai.DirFromAngle(0.0f, false);
    EXPECT_NEAR(local.x, 1.0f, 1e-5f);
    EXPECT_NEAR(local.z, 0.0f, 1e-5f);
    EXPECT_EQ(local.y, 0.0f);
}

// --- Waypoints ---------------------------------------------------------------------------------

TEST(AIController, WaypointSequences) {
    struct Case {
        const char* name;
        AIBehavior behavior;
        int points;
        std::vector<int> visits;  // wayIndex after each reached waypoint
    };
    // Patrol goes through the points in order and wraps from the last index to 0. With two points
    // a random patrol can only alternate, so its list is as fixed as the others; with a single
    // point the index stays 0.
    const Case cases[] = {
        {"Patrol4", AIBehavior::Patrol, 4, {1, 2, 3, 0, 1, 2, 3, 0}},
        {"RandomPatrol2", AIBehavior::RandomPatrol, 2, {1, 0, 1, 0, 1}},
        {"Patrol1", AIBehavior::Patrol, 1, {0, 0, 0}},
        {"RandomPatrol1", AIBehavior::RandomPatrol, 1, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        Level level;
        std::vector<GameObject*> points;
        for (int i = 0; i < c.points; ++i) {
            points.push_back(&level.point({static_cast<float>(i), 0, 0}));
        }
        // Far from its waypoints, so that the frame tick reaches none of them by itself.
        Enemy e = level.enemy({0, 0, -50}, c.behavior, points);
        // Runs the start hook, which fills in wayLastIndex and picks the first target. There is no
        // floor here: the test needs the index logic, not walking.
        level.step();
        AIController& ai = *e.ai;
        EXPECT_EQ(ai.waypoints.wayLastIndex, c.points - 1) << c.name;
        EXPECT_EQ(ai.waypoints.wayTarget.get(), points[0]) << c.name;
        std::vector<int> visits;
        for (std::size_t i = 0; i < c.visits.size(); ++i) {
            // The argument is taken as the distance to the waypoint. 0.5 is under the limit of 1
            // and counts as reached, although the enemy itself stands some 50 units away.
            ai.DistanceWaypoint(0.5f);
            visits.push_back(ai.waypoints.wayIndex);
            EXPECT_EQ(ai.waypoints.wayTarget.get(),
                      points[static_cast<std::size_t>(ai.waypoints.wayIndex)])
                << c.name;
        }
        EXPECT_EQ(visits, c.visits) << c.name;
    }
}

TEST(AIController, RandomPatrolStepDistribution) {
    Level level;
    std::vector<GameObject*> points;
    for (int i = 0; i < 5; ++i) points.push_back(&level.point({static_cast<float>(i), 0, 0}));
    Enemy e = level.enemy({0, 0, -50}, AIBehavior::RandomPatrol, points);
    level.step();
    // A fixed seed makes the counts the same on every run. It is set after the start frame, so
    // numbers drawn there do not shift the sequence.
    level.world.random().setSeed(20260101);
    AIController& ai = *e.ai;

    // From index 3 of 5 the step is 1, 2 or 3: index 4 with 1/3, and 0 (3 + 2 and 3 + 3 are past
    // the end) with 2/3.
    constexpr int kDraws = 6000;
    int toLast = 0, toFirst = 0;
    for (int i = 0; i < kDraws; ++i) {
        // Back to index 3 before each draw, so the draws share one starting point and can be
        // compared with a single distribution.
        ai.waypoints.wayIndex = 3;
        ai.DistanceWaypoint(0.0f);
        const int index = ai.waypoints.wayIndex;
        ASSERT_TRUE(index == 4 || index == 0) << index;
        (index == 4 ? toLast : toFirst) += 1;
    }
    // For 6000 draws the standard deviation of the share is about 0.006, so 0.03 leaves nearly
    // five of them: wide enough for another seed, narrow enough to notice a step range that is off
    // by one.
    EXPECT_NEAR(static_cast<double>(toLast) / kDraws, 1.0 / 3.0, 0.03);
    EXPECT_NEAR(static_cast<double>(toFirst) / kDraws, 2.0 / 3.0, 0.03);
}

TEST(AIController, WayIndexOutsideTheWaypointsStartsFromTheFirst) {
    Level level;
    level.floor();
    level.buildNavMesh();
    level.player({0, 1, 30});
    LogCapture log;
    Enemy e = level.enemy({0, 0, 0}, AIBehavior::Patrol, {&level.point({3, 0, 0})});
    // Set before the first step, so the controller's first frame already meets it. With one
    // waypoint the sole valid index is 0; without the correction, 7 would reach past the end of
    // the list.
    e.ai->waypoints.wayIndex = 7;
    level.step(3);
    EXPECT_EQ(e.ai->waypoints.wayIndex, 0);
    EXPECT_EQ(warnings(log, "wayIndex 7"), 1u);
}

// --- The vision task ---------------------------------------------------------------------------

TEST(AIController, FirstScanOnePeriodAfterStartAndThePeriodIsFixed) {
    Level level;
    LogCapture quiet;
    Enemy e = level.enemy({0, 0, 0});
    // The delay has to be in place before the first step, because the task keeps the value it
    // starts with.
    e.ai->advanced.findTargetDelay = 0.2f;
    level.world.step(0.05f);  // the start hook runs in this frame
    const float started = level.time();
    std::vector<float> scans;
    std::int64_t seen = 0;
    for (int frame = 0; frame < 40; ++frame) {
        // Half a second in, after the first scans. If the task read the delay again, later gaps
        // would grow to 1 second and the loop below would find them.
        if (frame == 10) e.ai->advanced.findTargetDelay = 1.0f;  // ignored by the running task
        level.world.step(0.05f);
        // The counter is compared after each frame, so a scan is timed to the frame it ran in.
        // Frames of 0.05 s divide the period of 0.2 s evenly, which keeps the measured gaps exact
        // up to rounding.
        if (e.ai->scanCount() != seen) {
            seen = e.ai->scanCount();
            scans.push_back(level.time() - started);
        }
    }
    // 40 frames of 0.05 s make 2 seconds, room for ten scans. Asking for nine allows the last one
    // to slip past the end through rounding.
    ASSERT_GE(scans.size(), 9u);
    EXPECT_NEAR(scans[0], 0.2f, 1e-4f);
    for (std::size_t i = 1; i < scans.size(); ++i) {
        EXPECT_NEAR(scans[i] - scans[i - 1], 0.2f, 1e-4f) << "scan " << i;
    }
}

// --- Sounds ------------------------------------------------------------------------------------

TEST(AIController, ScareCryOncePerApproach) {
    StillScene scene;
    AIController& ai = scene.ai();
    AudioSource& cry = *scene.enemy.headChase;
    scene.playerAhead(5);
    ai.FindVisibleTargets();
    EXPECT_TRUE(cry.isPlaying());
    EXPECT_FALSE(ai.sound.onceScare);
    // Stopped by hand, so that a playing source after the next scan could only mean a second cry.
    cry.stop();
    ai.FindVisibleTargets();
    EXPECT_FALSE(cry.isPlaying()) << "disarmed until the player has been far away";

    // A frame tick with the "Player" object beyond the far distance re-arms it.
    ai.waypoints.behavior = AIBehavior::Patrol;
    // 16 is past the far distance of 15, which update() takes as the player having left.
    scene.playerAhead(16);
    ai.update();
    EXPECT_TRUE(ai.sound.onceScare);
    scene.playerAhead(5);
    scene.enemy.headDefault->stop();
    ai.FindVisibleTargets();
    EXPECT_TRUE(cry.isPlaying());
}

TEST(AIController, AmbientVoiceOnlyWhileFarAndNotChasing) {
    struct Case {
        const char* name;
        AIBehavior behavior;
        float playerAt;
        bool plays;
    };
    // The voice needs a distance strictly above 15, so the row at exactly 15 stays silent. The
    // chasing row has no remembered target; with one, this tick would give the chase up at 16
    // units.
    const Case cases[] = {
        {"FarPatrolling", AIBehavior::Patrol, 16, true},
        {"FarStaying", AIBehavior::Stay, 16, true},
        {"AtFarDistance", AIBehavior::Patrol, 15, false},
        {"FarChasing", AIBehavior::Chase, 16, false},
    };
    for (const Case& c : cases) {
        StillScene scene;
        AIController& ai = scene.ai();
        ai.waypoints.behavior = c.behavior;
        scene.playerAhead(c.playerAt);
        // Started beforehand, so the last check can tell whether the voice cut it off or left it
        // alone.
        scene.enemy.headChase->playOneShot(scene.level.clips.scare);
        ai.update();
        EXPECT_EQ(scene.enemy.headDefault->isPlaying(), c.plays) << c.name;
        // Starting the voice cuts the scare cry.
        EXPECT_EQ(scene.enemy.headChase->isPlaying(), !c.plays) << c.name;
    }
}

TEST(AIController, NoFootstepsWhileHeldWithinReach) {
    StillScene scene;
    AIController& ai = scene.ai();
    ai.waypoints.behavior = AIBehavior::Chase;
    // Within the striking distance of 0.25, and with the attack state playing, the enemy is held:
    // the chase step sets the flag, but the speed ends at 0 and no footstep starts.
    scene.playerAhead(0.1f);
    ai.visible.lastPlayerTr = scene.player;
    scene.enemy.animator->play("attack");
    ai.update();
    EXPECT_TRUE(scene.enemy.animator->getBool("run")) << "the chase step still sets run";
    EXPECT_EQ(scene.enemy.agent->speed, 0.0f);
    EXPECT_FALSE(scene.enemy.foot->isPlaying());
}

TEST(AIController, WalkWinsOverRunWithWalkingFootsteps) {
    StillScene scene(AIBehavior::Stay);
    AIController& ai = scene.ai();
    // Two different speeds, so the agent's speed shows which of the two flags Move() followed when
    // both are set.
    ai.configuration.walkSpeed = 1.5f;
    ai.configuration.runSpeed = 6.0f;
    scene.enemy.animator->setBool("walk", true);
    scene.enemy.animator->setBool("run", true);
    ai.Move();
    EXPECT_EQ(scene.enemy.agent->speed, 1.5f);
    // The walk clip lasts 0.3 s, the run clip 0.2 s: after 0.25 s only a walking step plays.
    ASSERT_TRUE(scene.enemy.foot->isPlaying());
    scene.enemy.foot->advance(0.25, scene.level.world.time().frameCount() + 1);
    EXPECT_TRUE(scene.enemy.foot->isPlaying());
}

TEST(AIController, EachSoundIsDrawnAtRandomFromItsSet) {
    StillScene scene(AIBehavior::Stay);
    AIController& ai = scene.ai();
    // Told apart by their lengths.
    ai.sound.clipsWalk = {AudioClip::noiseBurst("short", 0.1f), AudioClip::noiseBurst("long", 0.5f)};
    scene.enemy.animator->setBool("walk", true);
    AudioSource& foot = *scene.enemy.foot;
    int longOnes = 0;
    constexpr int kSteps = 60;
    for (int i = 0; i < kSteps; ++i) {
        // Clears the step of the round before, so what is still playing after the advance was
        // drawn in this round. After 0.25 s the 0.1 s clip is over and the 0.5 s clip is not.
        foot.stop();
        ai.Move();
        foot.advance(0.25, scene.level.world.time().frameCount() + 1);
        longOnes += foot.isPlaying() ? 1 : 0;
    }
    // An even draw gives about 30 long steps of 60. The bounds of 15 and 45 lie almost four
    // standard deviations away, so they catch a draw stuck on one clip without failing on ordinary
    // chance.
    EXPECT_GT(longOnes, kSteps / 4);
    EXPECT_LT(longOnes, kSteps * 3 / 4);
}

// --- Missing content ---------------------------------------------------------------------------

TEST(AIController, MissingContentWarnsOnceAndStaysHarmless) {
    // Each case spoils one thing in an otherwise complete level and names a piece of the warning
    // that must follow.
    struct Case {
        const char* name;
        std::function<void(Level&, Enemy&)> spoil;
        const char* warning;
    };
    // Similar cases differ in what is left behind: clearing the points leaves an empty list,
    // destroying a waypoint leaves an entry whose object is gone; an emptied clip set has no
    // entries, a spoiled one has a single null. Both clip cases must end in a "no clip" warning.
    const Case cases[] = {
        {"NoAnimator", [](Level& l, Enemy& e) { l.world.destroyImmediate(*e.animator); },
         "no Animator"},
        {"NoAgent", [](Level& l, Enemy& e) { l.world.destroyImmediate(*e.agent); },
         "no NavMeshAgent"},
        {"NoWaypoints", [](Level&, Enemy& e) { e.ai->waypoints.points.clear(); }, "no waypoints"},
        {"DestroyedWaypoint",
         [](Level& l, Enemy& e) { l.world.destroyImmediate(*e.ai->waypoints.points[0].get()); },
         "missing or destroyed waypoint"},
        {"NoSources", [](Level&, Enemy& e) { e.ai->sound.sourceFoot.reset(); },
         "no sound.sourceFoot"},
        {"EmptyClipSet", [](Level&, Enemy& e) { e.ai->sound.clipsChase.clear(); },
         "no clip in sound.clipsChase"},
        {"NullClips", [](Level&, Enemy& e) { e.ai->sound.clipsWalk = {nullptr}; },
         "no clip in sound.clipsWalk"},
        {"StartsInChase", [](Level&, Enemy& e) { e.ai->waypoints.behavior = AIBehavior::Chase; },
         "starts in Chase"},
        {"NoPlayerTag", [](Level& l, Enemy&) { l.world.findWithTag("Player")->setTag("Untagged"); },
         "no object tagged \"Player\""},
    };
    for (const Case& c : cases) {
        Level level;
        level.floor();
        level.buildNavMesh();
        Enemy e = level.enemy({0, 0, 0}, AIBehavior::Patrol,
                              {&level.point({0, 0, 3}), &level.point({3, 0, 3})});
        GameObject& player = level.player({0, 1, 20});
        LogCapture log;
        // Runs after the level is complete but before its first frame, so the start hook already
        // meets the damage. The log capture exists by then and records what the damage causes.
        c.spoil(level, e);
        level.run(1.0f);
        // The player walks into view, within reach, and away again.
        player.transform().setPosition(e.position() + e.object->transform().forward() * 3.0f);
        level.run(2.0f);
        player.transform().setPosition({19, 1, 19});
        level.run(1.0f);
        // Exactly one: the warning must appear, and must not come back although the missing item
        // is met again in later frames. Other warnings are not judged here.
        EXPECT_EQ(warnings(log, c.warning), 1u) << c.name;
        EXPECT_EQ(log.count(LogLevel::Error), 0u) << c.name;
    }
}

TEST(AIController, WellFormedEnemyReportsNothing) {
    Level level;
    level.floor();
    level.buildNavMesh();
    // Created before the enemy, so messages from its creation count as well. A message of whatever
    // level fails the test.
    LogCapture log;
    level.enemy({0, 0, 0}, AIBehavior::Patrol, {&level.point({0, 0, 3})});
    level.player({0, 1, 20});
    level.run(1.0f);
    EXPECT_EQ(log.messages().size(), 0u) << (log.messages().empty() ? "" : log.messages()[0].text);
}

// --- The full encounter ------------------------------------------------------------------------

class Encounter : public ::testing::Test {
protected:
    // Builds the whole level but runs no frame, so a test can still change settings before the
    // start hook. The player waits in a far corner, well outside the view radius.
    Encounter() {
        level.floor();
        std::vector<GameObject*> points = {&level.point({-6, 0, -6}), &level.point({6, 0, -6}),
                                           &level.point({6, 0, 6}), &level.point({-6, 0, 6})};
        enemy = level.enemy({-6, 0, -6}, AIBehavior::Patrol, points);
        // At that height the distance never drops below 1 on level ground, so the striking
        // distance of 0.25 could not be met. With 1.5 the enemy strikes at up to about 1.1 units
        // along the floor (the root of 2.25 - 1).
        enemy.ai->advanced.distanceAttack = 1.5f;  // the player's origin is 1 above the floor
        recorder = &enemy.object->addComponent<AttackRecorder>();
        recorder->ai = enemy.ai;
        player = &level.player({19, 1, 19});
        level.buildNavMesh();
        cry.source = enemy.headChase;
        hit.source = enemy.body;
    }
    // Tests must advance through this and not through level.step(), or the counters miss the
    // starts of sounds in the skipped frames.
    void step() {
        level.step();
        cry.sample();
        hit.sample();
    }
    // Steps until `done` holds, at most `seconds`; false when it never did.
    template <class Fn>
    bool stepUntil(Fn done, float seconds) {
        // The condition is tested after a step, so at least one frame passes even if it already
        // holds. The number of steps is rounded down, and a time shorter than one frame gives
        // none.
        for (int i = 0; i < static_cast<int>(seconds / kFrame); ++i) {
            step();
            if (done()) return true;
        }
        return false;
    }
    AIController& ai() { return *enemy.ai; }
    // Measured in three dimensions between the origins, so the player's height of 1 is part of it.
    float playerDistance() const {
        return distance(enemy.position(), player->transform().position());
    }

    Level level;
    Enemy enemy;
    AttackRecorder* recorder = nullptr;
    GameObject* player = nullptr;
    PlayCounter cry, hit;
};

TEST_F(Encounter, PatrolSeeChaseAttackBackOffAndGiveUp) {
    // Patrol: walking, at walk speed, with footsteps and the ambient voice (the player is far).
    const Vector3 start = enemy.position();
    for (int i = 0; i < 100; ++i) step();
    EXPECT_EQ(ai().waypoints.behavior, AIBehavior::Patrol);
    EXPECT_TRUE(enemy.animator->getBool("walk"));
    EXPECT_FALSE(enemy.animator->getBool("run"));
    EXPECT_EQ(enemy.agent->speed, ai().configuration.walkSpeed);
    EXPECT_GT(distance(enemy.position(), start), 2.0f);
    EXPECT_TRUE(enemy.headDefault->isPlaying());
    // The enemy starts on the first waypoint, which therefore counts as reached at once; it is now
    // on its way to the second.
    EXPECT_EQ(ai().waypoints.wayIndex, 1);

    // Seen: the player steps into the cone, in the open.
    player->transform().setPosition(enemy.position() + enemy.object->transform().forward() * 5.0f +
                                    Vector3{0, 1, 0});
    // A scan is due within one period of the player's arrival, wherever in the period that falls.
    // The two extra frames absorb the rounding to whole frames.
    ASSERT_TRUE(stepUntil([&] { return ai().waypoints.behavior == AIBehavior::Chase; },
                          ai().advanced.findTargetDelay + 2 * kFrame));
    EXPECT_EQ(ai().visible.lastPlayerTr.get(), player);
    EXPECT_EQ(cry.starts, 1);
    EXPECT_FALSE(enemy.headDefault->isPlaying()) << "the scare cry cuts the ambient voice";

    // Chase at run speed, then the attack within striking distance.
    step();
    EXPECT_TRUE(enemy.animator->getBool("run"));
    EXPECT_FALSE(enemy.animator->getBool("walk"));
    EXPECT_EQ(enemy.agent->speed, ai().configuration.runSpeed);
    ASSERT_TRUE(stepUntil([&] { return recorder->count("StartAttack") == 1; }, 6.0f));
    EXPECT_LT(playerDistance(), ai().advanced.distanceAttack);
    EXPECT_TRUE(ai().configuration.stopAgent);
    EXPECT_EQ(enemy.agent->speed, 0.0f);
    // The recorder's handler runs after the enemy's, so this is the behaviour the enemy's own
    // handler left.
    EXPECT_EQ(recorder->calls.back().behaviorAfter, AIBehavior::Stay);
    EXPECT_EQ(enemy.animator->currentStateName(0), "attack");
    ASSERT_TRUE(stepUntil([&] { return recorder->count("EndAttack") == 1; }, 2.0f));
    EXPECT_EQ(recorder->calls.back().behaviorAfter, AIBehavior::Chase);
    // The body source has started once since the beginning of the test, so the swing made a single
    // hit sound.
    EXPECT_EQ(hit.starts, 1);
    EXPECT_EQ(cry.starts, 1) << "the scare cry plays once per approach";

    // The player backs off while the swing still plays: the enemy breaks off and chases again.
    ASSERT_EQ(enemy.animator->currentStateName(0), "attack");
    const Vector3 away = (player->transform().position() - enemy.position());
    // Height is dropped to push the player back along the floor. If the two stand exactly above
    // each other no direction is left, and the line below uses forward instead. Four units aside
    // and one up are about 4.1: out of striking distance, well within the far distance.
    const Vector3 flat = Vector3{away.x, 0, away.z}.normalized();
    player->transform().setPosition(enemy.position() +
                                    (flat == Vector3{} ? Vector3::forward() : flat) * 4.0f +
                                    Vector3{0, 1, 0});
    step();
    // Sent to "idle" at once, from where "run" (still set) takes it on in the same frame.
    EXPECT_EQ(enemy.animator->currentStateName(0), "run");
    EXPECT_EQ(ai().waypoints.behavior, AIBehavior::Chase);
    EXPECT_FALSE(ai().configuration.stopAgent);
    step();
    EXPECT_EQ(enemy.agent->speed, ai().configuration.runSpeed);

    // Beyond the far distance: the chase is given up, the target forgotten, the patrol resumes.
    Vector3 farthest;
    for (Vector3 corner :
         {Vector3{19, 1, 19}, Vector3{-19, 1, 19}, Vector3{19, 1, -19}, Vector3{-19, 1, -19}}) {
        // Wherever the enemy has got to on the floor, the farthest of these corners is at least
        // 26.9 units away along the ground (19 times the root of 2), clearly past the limit of 15.
        if (distance(corner, enemy.position()) > distance(farthest, enemy.position())) {
            farthest = corner;
        }
    }
    player->transform().setPosition(farthest);
    ASSERT_GT(playerDistance(), ai().advanced.distanceChasePlayer + ai().visible.viewRadius);
    step();
    EXPECT_EQ(ai().waypoints.behavior, AIBehavior::Patrol);
    EXPECT_FALSE(ai().visible.lastPlayerTr);
    EXPECT_FALSE(enemy.animator->getBool("run"));
    EXPECT_TRUE(ai().sound.onceScare);
    // Giving up and walking again take two frames: the first clears the chase, the second acts on
    // the restored patrol.
    step();
    EXPECT_TRUE(enemy.animator->getBool("walk"));
    EXPECT_EQ(enemy.agent->speed, ai().configuration.walkSpeed);
    // The cry is armed again but has not sounded, since the player has not been seen anew; the
    // second chase ended without another attack.
    EXPECT_EQ(cry.starts, 1);
    EXPECT_EQ(recorder->count("StartAttack"), 1);
}

}  // namespace
}  // namespace lurk::gameplay::testing
