/*
 * Checks that the system advances active Animation components by scaled time, and that the
 * animation components can be created by name. The first test runs one world through several
 * steps, so each expected height builds on the one before.
 */
#include "engine/animation/animation_system.h"

#include <gtest/gtest.h>

#include "engine/animation/animation.h"
#include "engine/animation/animator.h"
#include "engine/scene/component_registry.h"
#include "engine/scene/world.h"
#include "tests/animation/animation_test_support.h"

namespace lurk::engine {
namespace {

// Rises from 0 to 1 in one second, so the height equals the clip time.
std::shared_ptr<AnimationClip> rise() {
    std::vector<CurveBinding> curves(1);
    curves[0].property = "localPosition.y";
    curves[0].curve = AnimationCurve({{0.0f, 0.0f}, {1.0f, 1.0f}});
    return std::make_shared<AnimationClip>("rise", 1.0f, false, std::move(curves));
}

TEST(AnimationSystem, AdvancesOnlyActiveComponentsByScaledTime) {
    World world;
    auto& a = world.createObject("A");
    auto& b = world.createObject("B");
    auto& c = world.createObject("C");
    for (GameObject* o : {&a, &b, &c}) o->addComponent<Animation>().setClip(rise());
    // Added after the components were enabled: it finds them at its first update.
    auto& system = world.addSystem(std::make_unique<AnimationSystem>());
    // B is switched off before the first step, so A and C are the two drivers counted and B stays
    // at 0.
    b.setActive(false);
    world.step(0.25f);
    EXPECT_EQ(system.driverCount(), 2u);
    EXPECT_FLOAT_EQ(a.transform().localPosition().y, 0.25f);
    EXPECT_FLOAT_EQ(b.transform().localPosition().y, 0.0f);

    world.time().setTimeScale(0.5f);
    // In the next step A gains 0.25 * 0.5 = 0.125 and reaches 0.375; C runs at double speed, gains
    // 0.25 and reaches 0.5.
    c.getComponent<Animation>()->speed = 2.0f;
    world.step(0.25f);
    EXPECT_FLOAT_EQ(a.transform().localPosition().y, 0.375f);
    EXPECT_FLOAT_EQ(c.transform().localPosition().y, 0.5f);

    world.time().setTimeScale(0.0f);  // a pause freezes animation
    world.step(0.25f);
    EXPECT_FLOAT_EQ(a.transform().localPosition().y, 0.375f);

    // With C destroyed and B still inactive, A is the one driver left.
    c.destroy();
    world.time().setTimeScale(1.0f);
    world.step(0.25f);
    EXPECT_EQ(system.driverCount(), 1u);
}

TEST(AnimationSystem, RegistersTheComponentsForSceneFiles) {
    ComponentRegistry registry;
    registerAnimationComponents(registry);
    ASSERT_NE(registry.find("Animator"), nullptr);
    ASSERT_NE(registry.find("Animation"), nullptr);
    World world;
    Component& made = registry.find("Animator")->create(world.createObject());
    EXPECT_EQ(made.typeName(), "Animator");
}

}  // namespace
}  // namespace lurk::engine
