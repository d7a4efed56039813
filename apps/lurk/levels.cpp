/*
 * Builds a test room straight into a world the caller owns: a sun, a floor, three walls, five rows
 * of pillars and balls, and a camera. Boxes go through one helper, while the balls are set up by
 * hand because they use the sphere mesh. One material is shared by the whole room, and each
 * renderer carries its own colour.
 */
#include "apps/lurk/levels.h"

#include <memory>

#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitives.h"
#include "engine/render/shader.h"

namespace lurk::app {

using namespace lurk::engine;

namespace {

// Position is the box's centre and scale its size along each axis, given a cube mesh of side 1.
// The box is marked static, so it is meant for things that stay put.
void addBox(World& world, const std::shared_ptr<Mesh>& mesh,
            const std::shared_ptr<Material>& material, std::string_view name, Vector3 position,
            Vector3 scale, Color color) {
    GameObject& o = world.createObject(name);
    o.transform().setPosition(position);
    o.transform().setLocalScale(scale);
    auto& r = o.addComponent<MeshRenderer>();
    r.mesh = mesh;
    r.material = material;
    r.color = color;
    r.isStatic = true;
}

}  // namespace

GameObject& buildGallery(World& world) {
    std::shared_ptr<Mesh> cube = createPrimitiveMesh(PrimitiveType::Cube);
    std::shared_ptr<Mesh> sphere = createPrimitiveMesh(PrimitiveType::Sphere);
    auto lit = std::make_shared<Material>(Shader::find("Lurk/SimpleLit"));

    GameObject& sun = world.createObject("Sun");
    sun.transform().setEulerAngles({50, -30, 0});
    auto& light = sun.addComponent<Light>();
    light.intensity = 1.1f;

    // Centre -0.5 with height 1 puts the floor's top at y = 0. Pillars of height 3 centred at 1.5
    // and balls of size 1.2 centred at 0.6 then rest on it.
    addBox(world, cube, lit, "Floor", {0, -0.5f, 10}, {24, 1, 30}, {0.55f, 0.55f, 0.5f});
    addBox(world, cube, lit, "LeftWall", {-12, 2, 10}, {1, 6, 30}, {0.7f, 0.45f, 0.35f});
    addBox(world, cube, lit, "RightWall", {12, 2, 10}, {1, 6, 30}, {0.35f, 0.45f, 0.7f});
    addBox(world, cube, lit, "BackWall", {0, 2, 25}, {24, 6, 1}, {0.8f, 0.8f, 0.75f});
    const Color colors[] = {{0.9f, 0.2f, 0.2f}, {0.95f, 0.75f, 0.1f}, {0.2f, 0.8f, 0.3f},
                            {0.2f, 0.5f, 0.95f}, {0.7f, 0.3f, 0.9f}};
    // Rows run from z = 2 to z = 2 + 4 * 4.5 = 20, in front of the back wall at 25. Balls sit 1.5
    // behind their row and step from x = -4.4 to 4.4, between the pillars at -6 and 6.
    for (int row = 0; row < 5; ++row) {
        float z = 2.0f + static_cast<float>(row) * 4.5f;
        addBox(world, cube, lit, "PillarL", {-6, 1.5f, z}, {0.8f, 3, 0.8f}, colors[row]);
        addBox(world, cube, lit, "PillarR", {6, 1.5f, z}, {0.8f, 3, 0.8f}, colors[4 - row]);
        GameObject& ball = world.createObject("Ball");
        ball.transform().setPosition({static_cast<float>(row - 2) * 2.2f, 0.6f, z + 1.5f});
        ball.transform().setLocalScale({1.2f, 1.2f, 1.2f});
        auto& r = ball.addComponent<MeshRenderer>();
        r.mesh = sphere;
        r.material = lit;
        r.color = colors[(row + 2) % 5];
    }

    GameObject& cameraObject = world.createObject("Main Camera");
    cameraObject.setTag("MainCamera");
    cameraObject.transform().setPosition({0, 1.6f, -4});
    cameraObject.transform().setEulerAngles({8, 0, 0});
    auto& camera = cameraObject.addComponent<Camera>();
    camera.fieldOfView = 60;
    camera.backgroundColor = {0.1f, 0.12f, 0.16f, 1};
    return cameraObject;
}

}  // namespace lurk::app
