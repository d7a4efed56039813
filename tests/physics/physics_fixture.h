#pragma once

// Shared set-up of the physics tests: a world with a PhysicsWorld that steps exactly one fixed
// step per frame, and helpers that place colliders.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/physics/physics.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace lurk::engine::testing {

inline constexpr float kStep = 0.02f;  // the world's default fixed step

class PhysicsTest : public ::testing::Test {
protected:
    PhysicsTest() : physics(world.addSystem(std::make_unique<PhysicsWorld>())) {}

    GameObject& object(std::string_view name, Vector3 position, int layer = 0) {
        GameObject& o = world.createObject(name);
        o.transform().setPosition(position);
        o.setLayer(layer);
        return o;
    }
    BoxCollider& box(std::string_view name, Vector3 position, Vector3 size, int layer = 0) {
        auto& b = object(name, position, layer).addComponent<BoxCollider>();
        b.size = size;
        return b;
    }
    SphereCollider& sphere(std::string_view name, Vector3 position, float radius, int layer = 0) {
        auto& s = object(name, position, layer).addComponent<SphereCollider>();
        s.radius = radius;
        return s;
    }
    // Runs `frames` frames of one fixed step each.
    void run(int frames) { world.run(frames, kStep); }

    static std::vector<std::string> names(const std::vector<Collider*>& colliders) {
        std::vector<std::string> out;
        for (const Collider* c : colliders) out.push_back(c->gameObject().name());
        return out;
    }

    World world;
    PhysicsWorld& physics;
};

// Records the trigger hooks it receives as "enter:Other" / "exit:Other".
class TriggerLog : public Component {
public:
    std::vector<std::string> events;
    void onTriggerEnter(Collider& other) override {
        events.push_back("enter:" + other.gameObject().name());
    }
    void onTriggerExit(Collider& other) override {
        events.push_back("exit:" + other.gameObject().name());
    }
};

// Moves its character controller by a fixed velocity in every fixed step, as a player script
// does.
class Walker : public Component {
public:
    Vector3 velocity;
    void fixedUpdate() override {
        if (auto* cc = getComponent<CharacterController>()) {
            cc->move(velocity * world().time().fixedDeltaTime());
        }
    }
};

}  // namespace lurk::engine::testing
