/*
 * Steps a Presentation through its whole course: the object walks out along +x until x reaches
 * 35.5, turns about, walks back until x is 20 or less, then stays put. The tests follow this
 * through left(), true on the way out, rotated(), true once it has turned, and moved(), true once
 * it has stopped. Positions are set directly where a case needs an exact x.
 */
#include "gameplay/presentation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/math.h"
#include "engine/scene/world.h"

namespace lurk::gameplay {
namespace {

using namespace lurk::engine;

TEST(Presentation, WalksOutTurnsAboutWalksBackAndStops) {
    World world;
    GameObject& guide = world.createObject("Guide");
    guide.transform().setPosition({30, 0, 0});
    guide.transform().setEulerAngles({0, 180, 0});  // its left is world +x
    auto& p = guide.addComponent<Presentation>();

    float maxX = 0.0f;
    world.step(0.02f);
    EXPECT_GT(guide.transform().position().x, 30.0f);
    while (p.left()) {
        world.step(0.02f);
        maxX = std::fmax(maxX, guide.transform().position().x);
        // The 5.5 units out take about 7.3 s at 0.75 units a second; the limit ends the loop if
        // the turn never comes.
        ASSERT_LT(world.time().time(), 10.0f);
    }
    EXPECT_TRUE(p.rotated());
    EXPECT_GE(maxX, 35.5f);
    // A frame covers 0.75 * 0.02 = 0.015 units, so the turn comes at 35.515 at the latest, plus a
    // little for rounding.
    EXPECT_LT(maxX, 35.5f + 0.75f * 0.02f + 1e-4f);
    EXPECT_NEAR(guide.transform().eulerAngles().y, 0.0f, 1e-3f);

    while (!p.moved()) {
        world.step(0.02f);
        ASSERT_LT(world.time().time(), 40.0f);
    }
    const Vector3 stop = guide.transform().position();
    EXPECT_LE(stop.x, 20.0f);
    EXPECT_GT(stop.x, 20.0f - 0.75f * 0.02f - 1e-4f);
    const Quaternion facing = guide.transform().rotation();
    world.run(100, 0.02f);
    EXPECT_EQ(guide.transform().position(), stop) << "it stays for good";
    EXPECT_EQ(guide.transform().rotation(), facing);
    // The yaw went from 180 to 0 at the turn and is 270 once stopped, so stopping brings a turn of
    // its own.
    EXPECT_NEAR(guide.transform().eulerAngles().y, 270.0f, 1e-3f);
}

TEST(Presentation, StartingPastTheTurnTurnsAboutWithoutMoving) {
    World world;
    GameObject& guide = world.createObject("Guide");
    guide.transform().setPosition({36, 0, 0});
    auto& p = guide.addComponent<Presentation>();
    world.step(0.02f);
    EXPECT_EQ(guide.transform().position(), (Vector3{36, 0, 0}));
    EXPECT_TRUE(p.rotated());
    EXPECT_FALSE(p.left());
}

TEST(Presentation, TheTurningPointsAreExact) {
    struct Case {
        const char* name;
        float backAt;  // where the object stands on its way back
        bool moves;
    };
    // nextafter gives the smallest float above 20, so the two rows pin down on which side of the
    // limit 20 itself falls.
    for (const Case c : {Case{"at 20 it stops", 20.0f, false},
                         Case{"just past 20 it walks on", std::nextafter(20.0f, 21.0f), true}}) {
        SCOPED_TRACE(c.name);
        World world;
        GameObject& guide = world.createObject("Guide");
        guide.transform().setPosition({35.5f, 0, 0});  // exactly at the first turning point
        auto& p = guide.addComponent<Presentation>();
        world.step(0.02f);
        EXPECT_EQ(guide.transform().position().x, 35.5f) << "35.5 is not below 35.5: it turns";
        ASSERT_TRUE(p.rotated());
        // Placed by hand, because walking in steps of about 0.015 would hardly land on exactly
        // this x.
        guide.transform().setPosition({c.backAt, 0, 0});
        world.step(0.02f);
        EXPECT_EQ(guide.transform().position().x != c.backAt, c.moves);
        EXPECT_EQ(p.moved(), !c.moves);
    }
}

}  // namespace
}  // namespace lurk::gameplay
