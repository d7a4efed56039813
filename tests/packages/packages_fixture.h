#pragma once

// A world with physics, a floor whose top is at y = 0, and a first-person player.

#include <gtest/gtest.h>

#include <memory>

#include "engine/packages/camera_look.h"
#include "engine/packages/first_person_controller.h"
#include "engine/physics/physics.h"
#include "engine/scene/world.h"

namespace lurk::engine::testing {

inline constexpr float kTick = 0.02f;  // one physics tick per frame
// Height of the player's centre when it stands on the floor (half its height plus the skin).
inline constexpr float kStandingY = 1.0f + 0.08f;

class PlayerTest : public ::testing::Test {
protected:
    PlayerTest() : physics(world.addSystem(std::make_unique<PhysicsWorld>())) {
        auto& floor = world.createObject("Floor").addComponent<BoxCollider>();
        floor.transform().setPosition({0, -0.5f, 0});
        floor.size = {100, 1, 100};
    }
    FirstPersonPlayer spawn(Vector3 position) {
        player = createFirstPersonPlayer(world, position);
        return player;
    }
    void run(int ticks) { world.run(ticks, kTick); }

    World world;
    PhysicsWorld& physics;
    FirstPersonPlayer player;
};

}  // namespace lurk::engine::testing
