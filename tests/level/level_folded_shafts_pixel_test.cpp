// The level on the GLES device, whole frames of the main camera's chain (lens, glitch, light
// shafts, the AdaptivePannini composition): the shafts' composite folded into the composition
// draws the same picture as the composite drawn at full size, within filtering and rounding.
// Measured over 12 frames from 4 views (llvmpipe):
//   - the shafts as the level has them (indoors nothing is far enough to count as sky, and the
//     shafts add nothing): the very same picture;
//   - shafts over most of the view (sky from 1 m on, a warm light at intensity 1): at most
//     1 level on 88 to 90 % of the pixels left unchanged, 2 levels on at most 0.11 %, and more
//     (up to 9) on at most 66 pixels (0.007 %) right at the light, where the shafts texture is
//     steepest: it is sampled once at the composition's uv instead of at the image's texel
//     centres and then again.
// Leaving out the blurs and the composite of shafts found black (the level as it has them, on
// a device that counts the mask's pixels) draws the very same frames, folded or not.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "apps/lurk/registration.h"
#include "effects/glitch_image_effect.h"
#include "engine/animation/animation_system.h"
#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/physics.h"
#include "engine/render/device.h"
#include "engine/render/graphics_trace.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"
#include "engine/render/temporary_pool.h"
#include "engine/render/texture2d.h"
#include "engine/scene/game_object.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/world.h"
#include "lighting/bg_main_light.h"
#include "lighting/bg_post_processing_behavior.h"

namespace lurk::app {
namespace {

using namespace lurk::engine;

// A case of the shafts' light and the tolerances measured for it.
struct ShaftCase {
    const char* name;
    float depthThreshold;
    float intensity;
    int maxLevels;             // the largest channel difference anywhere
    double maxShareOver1;      // pixels differing by more than 1 level
    double maxShareOver3;      // by more than 3
    double maxShareDiffering;  // by anything
    bool shaftsShow;           // whether the shafts change the picture at all
};
constexpr ShaftCase kCases[] = {
    {"as the level has them", 0.995f, 1.0f, 0, 0.0, 0.0, 0.0, false},
    {"over most of the view", 0.9f, 1.0f, 10, 0.002, 0.0001, 0.15, true},
};

struct Frame {
    std::vector<Color32> pixels;
    std::size_t compositeTextureSets = 0;  // the shafts bound for a full-size composite
    std::size_t layerSets = 0;             // the shafts bound as the composition's layer
    std::size_t blurs = 0;                 // radial blur passes drawn
};

TEST(LevelFoldedShafts, FoldedCompositeMatchesTheFullSizeCompositeWithinRounding) {
    auto made = createDevice(DeviceKind::Gles, {.screenWidth = 1280, .screenHeight = 720});
    if (!made.device) {
        if (std::getenv("CI")) FAIL() << "No EGL device on CI: " << made.error;
        GTEST_SKIP() << "No EGL device can be created on this machine: " << made.error;
    }
    LogCapture log;
    registerEverything();
    World world;
    auto& render = world.addSystem(std::make_unique<RenderSystem>());
    render.presentEachFrame = false;
    world.addSystem(std::make_unique<PhysicsWorld>());
    world.addSystem(std::make_unique<NavigationSystem>());
    world.addSystem(std::make_unique<AnimationSystem>());
    world.addSystem(std::make_unique<AudioSystem>());
    auto& scenes = world.addSystem(SceneManager::fromContent(world));
    ASSERT_TRUE(scenes.loadScene("level"));
    GameObject* eye = world.findWithTag("MainCamera");
    ASSERT_NE(eye, nullptr);
    // The frame as the benchmarks measure it: the glitch on, a main light in view.
    auto* glitch = eye->getComponent<effects::GlitchImageEffect>();
    ASSERT_NE(glitch, nullptr);
    glitch->setEnabled(true);
    auto& sun = world.createObject("Shaft Light").addComponent<lighting::BGMainLight>();
    sun.lightingColor = Color{1.0f, 0.85f, 0.6f, 1.0f};
    world.run(30, 1.0f / 60.0f);
    auto* post = eye->getComponent<lighting::BGPostProcessingBehavior>();
    ASSERT_NE(post, nullptr);
    const bool counts = made.device->caps().drawsOnTheCpu;

    // `skipBlack`: whether black shafts (found by counting the mask's pixels) are left out.
    const auto draw = [&](bool fold, bool skipBlack = false) {
        render.foldAdditiveLayers = fold;
        post->skipsBlackShafts = skipBlack;
        GraphicsTrace trace;
        made.device->setTrace(&trace);
        render.render(world);
        made.device->setTrace(nullptr);
        post->skipsBlackShafts = true;
        Frame f;
        for (const TraceRecord& r : trace.ofKind(TraceOp::SetProperty)) {
            if (r.texture && r.property == "_VolumetricLightingTex") ++f.compositeTextureSets;
            if (r.texture && r.property == "_AdditiveLayerTex") ++f.layerSets;
        }
        for (const TraceRecord& r : trace.ofKind(TraceOp::Blit)) {
            f.blurs += r.material == "light_shafts" && r.pass == 1;
        }
        const auto shot = Screen::capture();
        if (shot) f.pixels = shot->getPixels32();
        return f;
    };

    // Views along the level; the light ahead, then above and to either side.
    struct View {
        Vector3 position;
        float yaw, pitch;
    };
    const View views[] = {{{4.0f, 1.6f, 2.0f}, 0.0f, 0.0f},
                          {{0.0f, 1.6f, 12.0f}, 90.0f, 10.0f},
                          {{14.0f, 1.6f, 3.0f}, 45.0f, -5.0f},
                          {{17.0f, 12.0f, 11.0f}, 0.0f, 80.0f}};
    const double pixels = 1280.0 * 720.0;
    for (const ShaftCase& c : kCases) {
        SCOPED_TRACE(c.name);
        sun.depthThreshold = c.depthThreshold;
        sun.lightingIntensity = c.intensity;
        for (std::size_t v = 0; v < std::size(views); ++v) {
            eye->transform().setPosition(views[v].position);
            eye->transform().setRotation(Quaternion::euler(views[v].pitch, views[v].yaw, 0.0f));
            for (int k = 0; k < 3; ++k) {
                world.run(5, 1.0f / 60.0f);
                const Transform& t = eye->transform();
                const auto up = static_cast<float>(k) * 0.2f;
                const auto side = static_cast<float>(k - 1) * 0.15f;
                sun.transform().setForward(
                    -(t.forward() + t.up() * up + t.right() * side).normalized());
                world.run(2, 1.0f / 60.0f);  // the lighting picks the light up
                SCOPED_TRACE("view " + std::to_string(v) + ", frame " + std::to_string(k));
                ASSERT_EQ(post->inViewLights().size(), 1u);
                const std::size_t pooled = TemporaryPool::shared().inUseCount();
                const Frame full = draw(false);
                const Frame folded = draw(true);
                const Frame fullAgain = draw(false);
                EXPECT_EQ(TemporaryPool::shared().inUseCount(), pooled);
                ASSERT_EQ(full.pixels.size(), 1280u * 720u);
                ASSERT_EQ(folded.pixels.size(), full.pixels.size());
                EXPECT_EQ(full.pixels, fullAgain.pixels) << "the frames are reproducible";
                // The shafts are drawn once at full size, once folded.
                EXPECT_EQ(full.compositeTextureSets, 1u);
                EXPECT_EQ(full.layerSets, 0u);
                EXPECT_EQ(folded.compositeTextureSets, 0u);
                EXPECT_EQ(folded.layerSets, 1u);
                EXPECT_EQ(full.blurs, 2u);
                // Black shafts left out give the very same frames, folded or not; they are
                // left out where the device counts (llvmpipe) and the shafts are black.
                const Frame skippedFull = draw(false, true);
                const Frame skippedFolded = draw(true, true);
                EXPECT_EQ(skippedFull.pixels, full.pixels);
                EXPECT_EQ(skippedFolded.pixels, folded.pixels);
                const bool leftOut = counts && !c.shaftsShow;
                EXPECT_EQ(skippedFull.blurs, leftOut ? 0u : 2u);
                EXPECT_EQ(skippedFull.compositeTextureSets, leftOut ? 0u : 1u);
                EXPECT_EQ(skippedFolded.blurs, leftOut ? 0u : 2u);
                EXPECT_EQ(skippedFolded.layerSets, leftOut ? 0u : 1u);
                // Whether they show: the frame without them.
                const std::vector<lighting::BGMainLight*> lights = post->inViewLights();
                post->SetInViewLights({});
                const Frame none = draw(false);
                post->SetInViewLights(lights);
                std::size_t shafted = 0;
                for (std::size_t p = 0; p < none.pixels.size(); ++p) {
                    shafted += none.pixels[p] != full.pixels[p];
                }
                if (c.shaftsShow) {
                    EXPECT_GT(shafted, full.pixels.size() / 2);
                } else {
                    EXPECT_EQ(shafted, 0u);
                }

                int most = 0;
                std::size_t differing = 0, over1 = 0, over3 = 0;
                for (std::size_t p = 0; p < full.pixels.size(); ++p) {
                    const Color32 a = full.pixels[p], b = folded.pixels[p];
                    const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g),
                                            std::abs(a.b - b.b), std::abs(a.a - b.a)});
                    most = std::max(most, d);
                    differing += d != 0;
                    over1 += d > 1;
                    over3 += d > 3;
                }
                EXPECT_LE(most, c.maxLevels);
                EXPECT_LE(static_cast<double>(differing) / pixels, c.maxShareDiffering);
                EXPECT_LE(static_cast<double>(over1) / pixels, c.maxShareOver1);
                EXPECT_LE(static_cast<double>(over3) / pixels, c.maxShareOver3);
            }
        }
    }
    render.foldAdditiveLayers = true;
    EXPECT_EQ(log.count(LogLevel::Error), 0u);
}

}  // namespace
}  // namespace lurk::app
