// The lit shader's local lights and fog, drawn by the render system over several frames.

#include <gtest/gtest.h>

#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitives.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"
#include "engine/render/shader.h"
#include "engine/scene/world.h"
#include "render_test_support.h"

namespace lurk::engine {
namespace {

class LitShaderTest : public test::GlesTest {
protected:
    // A wide grey floor seen from above, lit only by what each test adds; no directional
    // light is the brightest one, so the renderer's default sun is dimmed away by a black one.
    void SetUp() override {
        test::GlesTest::SetUp();
        if (!device) return;
        Screen::setSize(64, 48);
        world.addSystem(std::make_unique<RenderSystem>());
        auto& camera = world.createObject("cam").addComponent<Camera>();
        camera.backgroundColor = Color::black();
        camera.transform().setPosition({0, 10, 0});
        camera.transform().setRotation(Quaternion::euler(90, 0, 0));
        auto& sun = world.createObject("sun").addComponent<Light>();
        sun.color = Color::black();
        GameObject& floor = world.createObject("floor");
        floor.transform().setLocalScale({40, 0.1f, 40});
        auto& r = floor.addComponent<MeshRenderer>();
        r.mesh = createPrimitiveMesh(PrimitiveType::Cube);
        r.material = std::make_shared<Material>(Shader::find("Lurk/SimpleLit"));
        r.color = Color{0.8f, 0.8f, 0.8f, 1};
        settings = &world.createObject("settings").addComponent<RenderSettings>();
        settings->ambientLight = Color{0.05f, 0.05f, 0.05f, 1};
    }
    float brightness(int x, int y) {
        auto pixels = test::readActive(64, 48);
        const Color32 c = test::at(pixels, 64, x, y);
        return (c.r + c.g + c.b) / 3.0f;
    }
    World world;
    RenderSettings* settings = nullptr;
};

TEST_F(LitShaderTest, APointLightBrightensTheFloorUnderItAndNotBeyondItsRange) {
    auto& lamp = world.createObject("lamp").addComponent<Light>();
    lamp.type = LightType::Point;
    lamp.range = 3.0f;
    lamp.intensity = 2.0f;
    lamp.transform().setPosition({0, 1, 0});
    for (int frame = 0; frame < 10; ++frame) world.step(1.0f / 60.0f);
    const float under = brightness(32, 24);
    const float edge = brightness(2, 2);
    EXPECT_GT(under, 120.0f);
    EXPECT_LT(edge, 20.0f);  // ambient only
    lamp.setEnabled(false);
    world.step(1.0f / 60.0f);
    EXPECT_LT(brightness(32, 24), 20.0f);
}

TEST_F(LitShaderTest, ASpotLightLightsOnlyInsideItsCone) {
    auto& spot = world.createObject("spot").addComponent<Light>();
    spot.type = LightType::Spot;
    spot.range = 12.0f;
    spot.intensity = 2.0f;
    spot.spotAngle = 30.0f;
    spot.transform().setPosition({0, 4, 0});
    spot.transform().setRotation(Quaternion::euler(90, 0, 0));  // straight down
    for (int frame = 0; frame < 10; ++frame) world.step(1.0f / 60.0f);
    EXPECT_GT(brightness(32, 24), 100.0f);
    EXPECT_LT(brightness(8, 24), 20.0f);  // outside the 30° cone, inside the range
}

TEST_F(LitShaderTest, FogFadesTheImageTowardTheFogColour) {
    settings->ambientLight = Color{1, 1, 1, 1};
    world.step(1.0f / 60.0f);
    const float clear = brightness(32, 24);
    settings->fogColor = Color{0, 0, 0, 1};
    settings->fogDensity = 0.2f;  // at 10 units: exp(-4), 2 % of the colour
    for (int frame = 0; frame < 10; ++frame) world.step(1.0f / 60.0f);
    EXPECT_GT(clear, 150.0f);
    EXPECT_LT(brightness(32, 24), 10.0f);
    // The settings' ambient light replaced the render system's own while enabled.
    settings->setEnabled(false);
    world.step(1.0f / 60.0f);
    const float own = brightness(32, 24);
    EXPECT_GT(own, 10.0f);
    EXPECT_LT(own, clear);
}

}  // namespace
}  // namespace lurk::engine
