// A lit scene that changes between frames draws what the same scene built afresh in that state
// draws, on the GLES device: nothing the render system or the device keeps from one draw or
// one frame to the next (the local lights already in the shader's slots, the mesh bound, the
// property tables) may show. Lights move, switch off and on and change brightness; renderers
// move, switch off and on, change colour, material and mesh; a mesh is edited; a second camera
// draws the same scene into a texture in between.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitives.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_system.h"
#include "engine/render/render_texture.h"
#include "engine/render/screen.h"
#include "engine/render/shader.h"
#include "engine/scene/world.h"
#include "render_test_support.h"

namespace lurk::engine {
namespace {

constexpr int kWidth = 192;
constexpr int kHeight = 64;
constexpr int kFrames = 8;
constexpr int kBoxes = 6;
constexpr int kLamps = 5;  // the last a spot light
constexpr float kFrame = 1.0f / 60.0f;

// One world with two cameras over a row of boxes lit by lamps, changed by apply(frame).
struct ChangingScene {
    std::unique_ptr<World> world = std::make_unique<World>();
    std::array<MeshRenderer*, kBoxes> boxes{};
    std::array<Light*, kLamps> lamps{};
    std::shared_ptr<Mesh> cube{createPrimitiveMesh(PrimitiveType::Cube)};
    std::shared_ptr<Mesh> quad{createPrimitiveMesh(PrimitiveType::Quad)};
    std::shared_ptr<Mesh> edited{createPrimitiveMesh(PrimitiveType::Cube)};
    std::shared_ptr<Material> lit = std::make_shared<Material>(Shader::find("Lurk/SimpleLit"));
    std::shared_ptr<Material> glowing = std::make_shared<Material>(Shader::find("Lurk/SimpleLit"));
    RenderTexture side{kWidth / 2, kHeight / 2, 24};
    bool editDone = false;

    ChangingScene() {
        // The main camera draws each renderer through the lit pass for its lights (programs
        // change between draws), the side camera through pass 0.
        world->addSystem(std::make_unique<RenderSystem>()).localLightVariantMinPixels =
            kWidth * kHeight / 2;
        glowing->setColor("_Emission", Color{0.1f, 0.05f, 0.0f, 1});
        glowing->setFloat("_WorldTiling", 0.5f);
        auto& settings = world->createObject("settings").addComponent<RenderSettings>();
        settings.ambientLight = Color{0.05f, 0.05f, 0.06f, 1};
        settings.fogColor = Color{0.02f, 0.02f, 0.05f, 1};
        settings.fogDensity = 0.01f;
        auto& sun = world->createObject("sun").addComponent<Light>();
        sun.color = Color{0.2f, 0.2f, 0.25f, 1};
        sun.transform().setRotation(Quaternion::euler(60, 30, 0));

        // The security camera's kind of view: another camera drawing the scene into a texture
        // before the main one, so the light slots change hands between cameras.
        auto& second = world->createObject("side camera").addComponent<Camera>();
        second.depth = -1;
        second.targetTexture = &side;
        second.fieldOfView = 60.0f;
        second.transform().setPosition({-14, 6, -8});
        second.transform().setRotation(Quaternion::euler(25, 60, 0));
        auto& main = world->createObject("camera").addComponent<Camera>();
        main.fieldOfView = 40.0f;
        main.transform().setPosition({0, 14, -16});
        main.transform().setRotation(Quaternion::euler(40, 0, 0));

        for (int i = 0; i < kBoxes; ++i) {
            auto& r = world->createObject("box").addComponent<MeshRenderer>();
            r.mesh = cube;
            r.material = lit;
            boxes[static_cast<std::size_t>(i)] = &r;
        }
        auto& floor = world->createObject("floor").addComponent<MeshRenderer>();
        floor.mesh = cube;
        floor.material = lit;
        floor.transform().setPosition({0, -0.5f, 0});
        floor.transform().setLocalScale({30, 1, 12});
        for (int i = 0; i < kLamps; ++i) {
            auto& lamp = world->createObject("lamp").addComponent<Light>();
            lamp.type = i + 1 == kLamps ? LightType::Spot : LightType::Point;
            lamp.range = i + 1 == kLamps ? 14.0f : 5.0f;
            lamp.spotAngle = 50.0f;
            lamp.color = Color{0.9f, 0.8f - 0.1f * static_cast<float>(i), 0.6f, 1};
            lamps[static_cast<std::size_t>(i)] = &lamp;
        }
    }

    // The state of frame `f`, set on the objects made above.
    void apply(int f) {
        const auto ff = static_cast<float>(f);
        for (int i = 0; i < kBoxes; ++i) {
            MeshRenderer& r = *boxes[static_cast<std::size_t>(i)];
            const auto fi = static_cast<float>(i);
            r.transform().setPosition({-10.0f + 4.0f * fi + (i == 2 ? 0.7f * ff : 0.0f), 1, 0});
            r.transform().setLocalScale({2, 2, 2});
            r.color = Color{0.8f, 0.7f, 0.6f, 1};
        }
        boxes[1]->mesh = f % 3 == 1 ? quad : cube;
        boxes[1]->transform().setRotation(Quaternion::euler(f % 3 == 1 ? 60.0f : 0.0f, 0, 0));
        boxes[3]->setEnabled(f % 2 == 0);
        boxes[4]->color = Color{0.3f + 0.08f * ff, 0.6f, 0.9f - 0.1f * ff, 1};
        boxes[5]->material = f % 2 == 0 ? lit : glowing;
        boxes[0]->mesh = f >= 4 ? edited : cube;
        for (int i = 0; i < kLamps; ++i) {
            Light& lamp = *lamps[static_cast<std::size_t>(i)];
            const auto fi = static_cast<float>(i);
            lamp.transform().setPosition({-9.0f + 4.5f * fi + 0.5f * ff, 2.5f, -1.5f});
            lamp.intensity = i == 2 ? 0.5f + 0.3f * ff : 1.5f;
            lamp.setEnabled(i != 1 || f % 3 != 2);
        }
        lamps[kLamps - 1]->transform().setPosition({2.0f - ff, 6, -2});
        lamps[kLamps - 1]->transform().setRotation(Quaternion::euler(80, 10.0f * ff, 0));
    }

    // Frame `f`: its state, then one world step; the main camera's picture and the side one's.
    std::pair<std::vector<Color32>, std::vector<Color32>> render(int f) {
        apply(f);
        // The edited mesh is changed once, from frame 4 on (in place: the same mesh uploads
        // anew).
        if (f >= 4 && !editDone) {
            std::vector<Vector3> v = edited->vertices();
            for (Vector3& p : v) p = Vector3{p.x * 1.3f, p.y * 0.6f, p.z};
            edited->setVertices(v);
            editDone = true;
        }
        world->step(kFrame);
        auto main = test::readActive(kWidth, kHeight);
        return {main, test::readBack(side)};
    }
};

class SceneChangesTest : public test::GlesTest {
protected:
    void SetUp() override {
        test::GlesTest::SetUp();
        if (!device) return;
        Screen::setSize(kWidth, kHeight);
    }
};

TEST_F(SceneChangesTest, EveryFrameLooksLikeTheSameSceneBuiltAfresh) {
    if (!device) return;
    ChangingScene changing;
    std::vector<Color32> previous;
    for (int f = 0; f < kFrames; ++f) {
        const auto [main, side] = changing.render(f);
        // The same state built afresh: a new world, new meshes, a new render system.
        ChangingScene fresh;
        const auto [freshMain, freshSide] = fresh.render(f);
        EXPECT_EQ(main, freshMain) << "frame " << f << ", the main camera";
        EXPECT_EQ(side, freshSide) << "frame " << f << ", the side camera";
        // Something is lit and every frame differs from the one before, or the comparison
        // shows nothing.
        int lit = 0;
        for (const Color32& c : main) lit += c.r > 40 ? 1 : 0;
        EXPECT_GT(lit, kWidth * kHeight / 20) << "frame " << f;
        EXPECT_NE(main, previous) << "frame " << f;
        previous = main;
    }
}

}  // namespace
}  // namespace lurk::engine
