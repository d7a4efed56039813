#pragma once

// The still room of the frame pixel tests: a lit floor, three pillars and a ball under a sun,
// the sky behind (for the light shafts). `thirdPillar` is where the blue pillar stands, so a
// test can keep the picture it was written with.

#include <memory>

#include "engine/render/light.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitives.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace lurk::test_scenes {

inline void addStillRoom(engine::World& world, engine::Vector3 thirdPillar) {
    using namespace lurk::engine;
    auto cube = std::shared_ptr<Mesh>(createPrimitiveMesh(PrimitiveType::Cube));
    auto sphere = std::shared_ptr<Mesh>(createPrimitiveMesh(PrimitiveType::Sphere));
    struct Box {
        Vector3 position, scale;
        Color color;
        bool ball;
    };
    const Box boxes[] = {
        {{0, -0.5f, 10}, {24, 1, 30}, {0.55f, 0.55f, 0.5f, 1}, false},
        {{-5, 1.5f, 4}, {0.8f, 3, 0.8f}, {0.9f, 0.2f, 0.2f, 1}, false},
        {thirdPillar, {0.8f, 3, 0.8f}, {0.2f, 0.5f, 0.95f, 1}, false},
        {{-3, 1.5f, 12}, {0.8f, 3, 0.8f}, {0.95f, 0.75f, 0.1f, 1}, false},
        {{0, 0.6f, 7}, {1.2f, 1.2f, 1.2f}, {0.2f, 0.8f, 0.3f, 1}, true},
    };
    for (const Box& b : boxes) {
        GameObject& o = world.createObject("box");
        o.transform().setPosition(b.position);
        o.transform().setLocalScale(b.scale);
        auto& r = o.addComponent<MeshRenderer>();
        r.mesh = b.ball ? sphere : cube;  // the default material: the simple lit shader
        r.color = b.color;
    }
    GameObject& sun = world.createObject("Sun");
    sun.transform().setEulerAngles({50.0f, -30.0f, 0.0f});
    sun.addComponent<Light>().intensity = 1.1f;
}

}  // namespace lurk::test_scenes
