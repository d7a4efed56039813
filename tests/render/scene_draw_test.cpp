// What the render system draws of a scene, on the GLES device: the local lights each renderer
// gets, the order of its draws, and the renderers it leaves out of the camera's view.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "engine/render/camera.h"
#include "engine/render/graphics_trace.h"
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

constexpr int kWidth = 160;
constexpr int kHeight = 48;
constexpr float kFrame = 1.0f / 60.0f;

class SceneDrawTest : public test::GlesTest {
protected:
    void SetUp() override {
        test::GlesTest::SetUp();
        if (!device) return;
        Screen::setSize(kWidth, kHeight);
    }
    void TearDown() override {
        world.reset();
        test::GlesTest::TearDown();
    }

    // A fresh world with a camera high above the x axis looking straight down, a black sun and a
    // dim ambient light: what shows is what the local lights add.
    Camera& makeWorld(float ambient = 0.05f) {
        world = std::make_unique<World>();
        world->addSystem(std::make_unique<RenderSystem>());
        auto& camera = world->createObject("cam").addComponent<Camera>();
        camera.backgroundColor = Color::black();
        camera.fieldOfView = 30.0f;
        camera.farClipPlane = 200.0f;
        camera.transform().setPosition({0, 90, 0});
        camera.transform().setRotation(Quaternion::euler(90, 0, 0));
        world->createObject("sun").addComponent<Light>().color = Color::black();
        settings = &world->createObject("settings").addComponent<RenderSettings>();
        settings->ambientLight = Color{ambient, ambient, ambient, 1};
        return camera;
    }
    MeshRenderer& addBox(Vector3 position, Vector3 scale, Color color = Color{0.8f, 0.8f, 0.8f, 1}) {
        GameObject& o = world->createObject("box");
        o.transform().setPosition(position);
        o.transform().setLocalScale(scale);
        auto& r = o.addComponent<MeshRenderer>();
        r.mesh = cube;
        r.material = material;
        r.color = color;
        return r;
    }
    Light& addLamp(Vector3 position, float range) {
        auto& lamp = world->createObject("lamp").addComponent<Light>();
        lamp.type = LightType::Point;
        lamp.range = range;
        lamp.intensity = 2.0f;
        lamp.transform().setPosition(position);
        return lamp;
    }
    // Ten frames; the picture of the last must be the first's.
    std::vector<Color32> render() {
        world->step(kFrame);
        const auto first = test::readActive(kWidth, kHeight);
        for (int frame = 1; frame < 10; ++frame) world->step(kFrame);
        const auto last = test::readActive(kWidth, kHeight);
        EXPECT_EQ(first, last) << "frame 10 differs from frame 1";
        return last;
    }
    // Screen column of world x on the ground (the camera looks down at x = 0).
    int columnOf(float x) const {
        const float halfHeight = 90.0f * std::tan(15.0f * 0.017453292f);
        const float halfWidth = halfHeight * static_cast<float>(kWidth) / kHeight;
        return static_cast<int>((x / halfWidth * 0.5f + 0.5f) * kWidth);
    }
    static int brightness(const std::vector<Color32>& pixels, int x, int y) {
        const Color32 c = test::at(pixels, kWidth, x, y);
        return (c.r + c.g + c.b) / 3;
    }

    std::unique_ptr<World> world;
    RenderSettings* settings = nullptr;  // the world's, made by makeWorld
    std::shared_ptr<Mesh> cube{createPrimitiveMesh(PrimitiveType::Cube)};
    std::shared_ptr<Material> material = std::make_shared<Material>(Shader::find("Lurk/SimpleLit"));
};

// Twelve lamps in a row over a floor of twelve tiles, more than the eight lights a renderer
// takes: each tile gets the lamps that reach it, so the lamps far from the camera light their
// tiles too (nearest-the-camera lights for the whole scene would leave four of them dark).
TEST_F(SceneDrawTest, EveryRendererGetsTheLocalLightsThatReachIt) {
    if (!device) return;
    makeWorld();
    constexpr int kLamps = 12;
    for (int i = 0; i < kLamps; ++i) {
        const float x = -55.0f + 10.0f * static_cast<float>(i);
        addBox({x, 0, 0}, {10, 0.1f, 10});
        addLamp({x, 1, 0}, 3.0f);
    }
    const auto pixels = render();
    for (int i = 0; i < kLamps; ++i) {
        const float x = -55.0f + 10.0f * static_cast<float>(i);
        EXPECT_GT(brightness(pixels, columnOf(x), kHeight / 2), 100) << "under lamp " << i;
        // Between the lamps, out of their reach: the ambient light only.
        EXPECT_LT(brightness(pixels, columnOf(x + 5.0f), kHeight / 2), 20) << "after lamp " << i;
    }
}

// Where a renderer's lights are all the lights that reach it, the picture is the one where every
// renderer gets every light: a floor of six tiles (each with only the lamps that reach it) looks
// like one floor under all six lamps.
TEST_F(SceneDrawTest, LightsOutOfReachLeftOutChangeNoPixel) {
    if (!device) return;
    auto build = [&](bool tiles) {
        makeWorld();
        for (int i = 0; i < 6; ++i) {
            const float x = -25.0f + 10.0f * static_cast<float>(i);
            if (tiles) addBox({x, 0, 0}, {10, 0.1f, 10});
            addLamp({x + 2.0f, 1, 1}, 4.5f);
        }
        if (!tiles) addBox({0, 0, 0}, {60, 0.1f, 10});
        return render();
    };
    const auto whole = build(false);
    const auto tiled = build(true);
    int lit = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_TRUE(test::near(whole[i], tiled[i], 1)) << "pixel " << i;
        lit += (whole[i].r + whole[i].g + whole[i].b) / 3 > 60;
    }
    EXPECT_GT(lit, 100);  // the lamps do light the floor
}

// Nine floor tiles, tile k lit by k lamps of its own (some reaching only part of it), point
// lights only or with spots among them: each is drawn through the lit shader's pass for its
// lights, and the picture is the one pass 0, which takes all eight slots, draws, with fog and
// without.
TEST_F(SceneDrawTest, TheLitVariantForARenderersLightCountDrawsThePictureOfTheFullPass) {
    if (!device) return;
    const Shader* lit = material->shader();
    ASSERT_TRUE(lit->isSupported());
    // Pass by light count: for point lights only, 0, 1, 2, 4 and 8 slots are passes 1 to 5; with
    // a spot light among them 1, 2 and 4 slots are passes 6 to 8.
    const int points[RenderSystem::kMaxLocalLights + 1] = {1, 2, 3, 4, 4, 5, 5, 5, 5};
    const int spots[RenderSystem::kMaxLocalLights + 1] = {1, 6, 7, 8, 8, 0, 0, 0, 0};
    for (int count = 0; count <= RenderSystem::kMaxLocalLights; ++count) {
        EXPECT_EQ(lit->localLightPass(count, false), points[count]) << count << " lights";
        EXPECT_EQ(lit->localLightPass(count, true), spots[count]) << count << " with spots";
    }
    for (const auto& [fog, withSpots] : {std::pair{0.0f, false}, std::pair{0.0f, true},
                                         std::pair{0.012f, false}, std::pair{0.012f, true}}) {
        // The passes the lit material was drawn through, in the last build.
        std::set<int> passes;
        const auto build = [&](bool variants, long long minPixels = 0) {
            makeWorld();
            RenderSystem& system = *world->getSystem<RenderSystem>();
            system.useLocalLightVariants = variants;
            system.localLightVariantMinPixels = minPixels;
            settings->fogDensity = fog;
            settings->fogColor = Color{0.1f, 0.2f, 0.3f, 1};
            for (int k = 0; k <= RenderSystem::kMaxLocalLights; ++k) {
                const float x = -48.0f + 12.0f * static_cast<float>(k);
                addBox({x, 0, 0}, {10, 0.1f, 10});
                for (int j = 0; j < k; ++j) {
                    // Within 1.6 of the tile's centre, reaching at most 4.4 from it: never the
                    // next tile, which starts 5 from it.
                    const float a = 0.785f * static_cast<float>(j);
                    Light& lamp = addLamp({x + 1.6f * std::cos(a), 0.6f + 0.3f * (j % 3),
                                           1.6f * std::sin(a)},
                                          2.0f + 0.1f * static_cast<float>(j));
                    lamp.color = Color{0.3f + 0.1f * j, 0.9f - 0.1f * j, 0.5f, 1};
                    if (withSpots && (j % 3 == 2 || j == k - 1)) {
                        lamp.type = LightType::Spot;
                        lamp.spotAngle = 100.0f;
                        lamp.transform().setRotation(Quaternion::euler(75, 40.0f * j, 0));
                    }
                }
            }
            GraphicsTrace trace;
            device->setTrace(&trace);
            const auto pixels = render();
            device->setTrace(nullptr);
            passes.clear();
            for (const TraceRecord& r : trace.ofKind(TraceOp::SetPass)) passes.insert(r.pass);
            return pixels;
        };
        const auto full = build(false);
        EXPECT_EQ(passes, (std::set<int>{0}));
        // Below the viewport size that pays for switching programs, pass 0 all the same.
        const auto small = build(true, kWidth * kHeight + 1);
        EXPECT_EQ(passes, (std::set<int>{0}));
        EXPECT_EQ(small, full);
        const auto chosen = build(true);
        const std::set<int> expectedPasses =
            withSpots ? std::set<int>{0, 1, 6, 7, 8} : std::set<int>{1, 2, 3, 4, 5};
        EXPECT_EQ(passes, expectedPasses);
        int differing = 0;
        for (std::size_t i = 0; i < full.size(); ++i) differing += full[i] != chosen[i];
        EXPECT_EQ(differing, 0) << "fog " << fog << ", spots " << withSpots;
        // The lamps do light their tiles: each lit tile's brightest pixel outshines the unlit one.
        const auto brightest = [&](int k) {
            const int centre = columnOf(-48.0f + 12.0f * static_cast<float>(k));
            int most = 0;
            for (int y = 0; y < kHeight; ++y) {
                for (int x = centre - 4; x <= centre + 4; ++x) most = std::max(most, brightness(full, x, y));
            }
            return most;
        };
        for (int k = 1; k <= RenderSystem::kMaxLocalLights; ++k) {
            EXPECT_GT(brightest(k), brightest(0) + 20)
                << "tile " << k << ", fog " << fog << ", spots " << withSpots;
        }
    }
}

// Opaque renderers are drawn nearest the camera first; the picture does not depend on the order
// the renderers were made in, and what writes no depth (a blended glow) still comes after them.
TEST_F(SceneDrawTest, OpaqueRenderersDrawNearestFirstWithTheSamePicture) {
    if (!device) return;
    auto glowMaterial = std::make_shared<Material>(Shader::find("Lurk/VolumetricCone"));
    struct Box {
        Vector3 position, scale;
        Color color;
    };
    const std::vector<Box> boxes{
        {{0, 0, 0}, {60, 0.1f, 12}, {0.6f, 0.6f, 0.6f, 1}},   // ground
        {{-10, 10, 0}, {8, 20, 8}, {0.9f, 0.2f, 0.2f, 1}},    // a tower, its top near the camera
        {{-10, 3, 0}, {12, 6, 3}, {0.2f, 0.9f, 0.2f, 1}},     // a wall through the tower
        {{12, 5, 2}, {6, 10, 6}, {0.2f, 0.3f, 0.9f, 1}},      // another tower
    };
    GraphicsTrace trace;
    auto build = [&](bool reversed) {
        makeWorld();
        addLamp({0, 25, 0}, 60.0f);
        std::vector<Box> order = boxes;
        if (reversed) std::reverse(order.begin(), order.end());
        MeshRenderer* glow = nullptr;
        if (glowMaterial->shader()) {
            // Blended and depthless: made first, drawn last.
            glow = &addBox({12, 12, 2}, {3, 0.5f, 3});
            glow->material = glowMaterial;
        }
        for (const Box& b : order) addBox(b.position, b.scale, b.color);
        world->step(kFrame);
        trace.clear();
        device->setTrace(&trace);
        auto pixels = render();
        device->setTrace(nullptr);
        return pixels;
    };
    const auto forward = build(false);
    const auto draws = trace.ofKind(TraceOp::DrawMesh);
    const auto reversed = build(true);
    EXPECT_EQ(forward, reversed);

    // In one frame: the two towers (their tops nearest), the wall, the ground; then the glow.
    ASSERT_GE(draws.size(), 4u);
    auto height = [](const TraceRecord& r) { return r.matrix.m(1, 3); };
    EXPECT_FLOAT_EQ(height(draws[0]), 10.0f);  // the red tower's top at 20, 70 below the camera
    EXPECT_FLOAT_EQ(height(draws[1]), 5.0f);   // the blue tower's top at 10
    EXPECT_FLOAT_EQ(height(draws[2]), 3.0f);
    EXPECT_FLOAT_EQ(height(draws[3]), 0.0f);
    if (glowMaterial->shader()) {
        ASSERT_GE(draws.size(), 5u);
        EXPECT_FLOAT_EQ(height(draws[4]), 12.0f);
    }
}

// A renderer wholly outside the camera's view is not drawn; one that only touches its edge is.
TEST_F(SceneDrawTest, RenderersOutsideTheViewAreNotDrawnAndThoseAtItsEdgeAre) {
    if (!device) return;
    makeWorld(1.0f);  // lit by the ambient light alone
    const float halfHeight = 90.0f * std::tan(15.0f * 0.017453292f);
    const float halfWidth = halfHeight * static_cast<float>(kWidth) / kHeight;
    const Vector3 flat{4, 0.1f, 4};
    addBox({0, 0, 0}, flat);                          // in the middle
    addBox({halfWidth + 0.5f, 0, 0}, flat);           // reaching 1.5 into the view at its right
    addBox({halfWidth + 2.5f, 0, 0}, flat);           // just beyond the right edge
    addBox({0, 0, -halfHeight - 2.5f}, flat);         // beyond the bottom edge
    addBox({0, 95, 0}, flat);                         // behind the camera
    addBox({0, -150, 0}, flat);                       // beyond the far plane
    GraphicsTrace trace;
    device->setTrace(&trace);
    const auto pixels = render();
    device->setTrace(nullptr);
    EXPECT_EQ(trace.count(TraceOp::DrawMesh), 2u * 10u);  // two boxes, ten frames
    EXPECT_GT(brightness(pixels, kWidth / 2, kHeight / 2), 60);
    EXPECT_GT(brightness(pixels, kWidth - 1, kHeight / 2), 60);  // the edge box shows
}

// A renderer wholly in the shadow of one drawn opaque box, as the camera sees it, is left out;
// anything else is drawn. Either way the picture is the one drawn with every renderer. The camera
// looks down from 90 m onto a slab at 20 m (20 x 8 m) with a box below, beside or above it.
TEST_F(SceneDrawTest, RenderersABoxHidesAreLeftOutWithTheSamePicture) {
    if (!device) return;
    Shader* frontCulled = Shader::loadFromSource(R"(@shader "Test/FrontCulledLit"
@pass 0
@cull front
@vertex
void main() { gl_Position = _MatrixMVP * vec4(a_position, 1.0); }
@fragment
void main() { fragColor = vec4(0.3, 0.6, 0.9, 1.0); }
)",
                                                 "test");
    ASSERT_NE(frontCulled, nullptr);
    auto glow = std::make_shared<Material>(Shader::find("Lurk/VolumetricCone"));
    auto unlit = std::make_shared<Material>(Shader::find("Unlit/Color"));
    std::shared_ptr<Mesh> sphere{createPrimitiveMesh(PrimitiveType::Sphere)};
    enum class Slab { Lit, FrontCulled, Blended, Sphere, InvertedCulling };
    struct Case {
        const char* what;
        Slab slab;
        Vector3 position, scale;  // of the other box
        bool hidden;
    };
    const Case cases[] = {
        {"below the slab's middle", Slab::Lit, {0, 0.5f, 0}, {4, 1, 2}, true},
        {"below it, its shadow wider than the slab", Slab::Lit, {9, 0.5f, 0}, {4, 1, 2}, true},
        {"below it, sticking out of its shadow", Slab::Lit, {12, 0.5f, 0}, {4, 1, 2}, false},
        {"against its underside", Slab::Lit, {0, 19.0f, 0}, {4, 1, 2}, true},
        {"inside it", Slab::Lit, {0, 20.0f, 0}, {2, 0.5f, 2}, true},
        {"above it", Slab::Lit, {0, 30.0f, 0}, {4, 1, 2}, false},
        {"below a slab that shows its far side", Slab::FrontCulled, {0, 0.5f, 0}, {4, 1, 2}, false},
        {"below a blended slab", Slab::Blended, {0, 0.5f, 0}, {4, 1, 2}, false},
        {"below a sphere", Slab::Sphere, {0, 0.5f, 0}, {2, 1, 2}, false},
        {"below a slab, culling inverted", Slab::InvertedCulling, {0, 0.5f, 0}, {4, 1, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Camera& camera = makeWorld(0.5f);
        addLamp({0, 25, 0}, 60.0f);
        addBox({0, -1, 0}, {160, 0.1f, 60});  // the ground, never hidden
        MeshRenderer& slab = addBox({0, 20, 0}, {20, 1, 8});
        if (c.slab == Slab::FrontCulled) slab.material = std::make_shared<Material>(frontCulled);
        if (c.slab == Slab::Blended) slab.material = glow;
        if (c.slab == Slab::Sphere) slab.mesh = sphere;
        addBox(c.position, c.scale, Color{0.9f, 0.2f, 0.2f, 1}).material = unlit;
        GL::setInvertCulling(c.slab == Slab::InvertedCulling);
        RenderSystem& system = *world->getSystem<RenderSystem>();
        std::vector<Color32> pictures[2];
        std::size_t draws[2] = {};
        for (int cull = 0; cull < 2; ++cull) {
            system.cullHiddenRenderers = cull == 1;
            GraphicsTrace trace;
            device->setTrace(&trace);
            camera.render();
            device->setTrace(nullptr);
            draws[cull] = trace.count(TraceOp::DrawMesh);
            pictures[cull] = test::readActive(kWidth, kHeight);
        }
        GL::setInvertCulling(false);
        EXPECT_EQ(draws[0], 3u);
        EXPECT_EQ(draws[1], c.hidden ? 2u : 3u);
        EXPECT_EQ(pictures[0], pictures[1]);
    }
}

// A renderer whose placement has gone bad (NaN) neither upsets the order of the others nor stops
// them drawing.
TEST_F(SceneDrawTest, ARendererPlacedAtNaNLeavesTheOthersDrawn) {
    if (!device) return;
    makeWorld(1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < 20; ++i) {
        addBox({-30.0f + 3.0f * static_cast<float>(i), 0, 0}, {2, 0.1f, 2});
        if (i % 5 == 0) addBox({nan, 0, nan}, {2, 0.1f, 2});
    }
    const auto pixels = render();
    EXPECT_GT(brightness(pixels, columnOf(-30.0f), kHeight / 2), 150);
    EXPECT_GT(brightness(pixels, columnOf(27.0f), kHeight / 2), 150);
}

}  // namespace
}  // namespace lurk::engine
