// A game draws the same scene thousands of times: state that leaks from one frame into the next
// (a global left bound to a texture the pool took back, a camera left held, a texture left in
// use) shows only from the second frame on. This renders a still, lit scene for ten frames
// through every projection type and filter mode, each image effect alone and behind the
// projection camera, and all of them chained, and requires:
//
//   - frame 10 to look like frame 1, and frame 1 to show the lit scene;
//   - after every frame, no pool texture in use and the device's live object count where the
//     first frame left it.
//
// When a case fails, its frames 1 and 10 are written (for the first few failing cases) to the test's temporary folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "effects/glitch_image_effect.h"
#include "effects/lens_effects_dirt_and_bloom.h"
#include "engine/render/assets_render.h"
#include "engine/render/camera.h"
#include "engine/render/device.h"
#include "engine/render/graphics.h"
#include "engine/render/graphics_trace.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/png.h"
#include "engine/render/primitives.h"
#include "engine/render/quality_settings.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"
#include "engine/render/shader.h"
#include "engine/render/temporary_pool.h"
#include "engine/render/texture2d.h"
#include "engine/scene/assets.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "lighting/bg_main_light.h"
#include "lighting/bg_post_processing_behavior.h"
#include "lighting/bg_volumetric_lighting.h"
#include "projection/orvix.h"
#include "projection/orvix_enums.h"
#include "projection/projection_components.h"
#include "tests/frame/still_room.h"

namespace lurk {
namespace {

using namespace lurk::engine;
using projection::Orvix;
using projection::OrvixFilterMode;
using projection::OrvixType;

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kFrames = 10;
// llvmpipe draws the same frame the same way; the tolerance only absorbs rounding.
constexpr int kChannelTolerance = 3;

constexpr unsigned kLens = 1;
constexpr unsigned kGlitch = 2;
constexpr unsigned kShafts = 4;

struct Case {
    std::string name;
    unsigned effects = 0;                  // drawn in this order, before the projection
    std::optional<OrvixType> projection;   // none: the plain camera
    OrvixFilterMode filter = OrvixFilterMode::SimpleBilinear;
};

std::vector<Case> allCases() {
    std::vector<Case> cases;
    cases.push_back({"camera", 0, std::nullopt});
    for (unsigned e : {kLens, kGlitch, kShafts}) {
        cases.push_back({"effect_" + std::to_string(e), e, std::nullopt});
    }
    for (int t = 1; t <= 7; ++t) {
        const auto type = static_cast<OrvixType>(t);
        for (int f = 0; f <= 4; ++f) {
            const auto filter = static_cast<OrvixFilterMode>(f);
            cases.push_back({std::string(projection::toString(type)) + "_" +
                                 std::string(projection::toString(filter)),
                             0, type, filter});
        }
        for (unsigned e : {kLens, kGlitch, kShafts, kLens | kGlitch | kShafts}) {
            cases.push_back({std::string(projection::toString(type)) + "_behind_effects_" +
                                 std::to_string(e),
                             e, type});
        }
    }
    return cases;
}

struct Image {
    std::vector<Color32> pixels;  // bottom row first
};

Image readScreen() { return {Screen::capture()->getPixels32()}; }

// The largest difference of one colour channel between the two images, and how many pixels
// differ by more than the tolerance.
struct Difference {
    int largest = 0;
    int pixelsOver = 0;
};
Difference compare(const Image& a, const Image& b) {
    Difference d;
    for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
        const Color32 p = a.pixels[i];
        const Color32 q = b.pixels[i];
        const int m = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
        d.largest = std::max(d.largest, m);
        if (m > kChannelTolerance) ++d.pixelsOver;
    }
    return d;
}

float meanBrightness(const Image& image) {
    double sum = 0.0;
    for (const Color32 p : image.pixels) sum += (p.r + p.g + p.b) / 3.0;
    return static_cast<float>(sum / static_cast<double>(std::max<std::size_t>(1, image.pixels.size())));
}

void save(const Image& image, const std::string& name) {
    Texture2D t(kWidth, kHeight, TextureFormat::RGBA32, false);
    t.setPixels32(image.pixels);
    const auto path = std::filesystem::path(::testing::TempDir()) / (name + ".png");
    if (!writeFile(path, encodeToPNG(t))) std::printf("image written to %s\n", path.c_str());
}

int failureCount() {
    const ::testing::TestResult* result =
        ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int n = 0;
    for (int i = 0; i < result->total_part_count(); ++i) n += result->GetTestPartResult(i).failed();
    return n;
}

class FrameStabilityPixelTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = createDevice(DeviceKind::Gles, {.screenWidth = kWidth, .screenHeight = kHeight});
        if (!made.device) {
            if (std::getenv("CI")) FAIL() << "No EGL device on CI: " << made.error;
            GTEST_SKIP() << "No EGL device can be created on this machine: " << made.error;
        }
        device = std::move(made.device);
        registerRenderAssets(AssetRegistry::global());  // the glitch effect's noise texture
    }
    void TearDown() override {
        world.reset();
        RenderTexture::setActive(nullptr);
        TemporaryPool::shared().clear();
        Shader::clearGlobals();
        Orvix::multipleCameraQuickFixId = 0;
        device.reset();
    }

    // A still room: a lit floor, pillars and a ball under a sun, and a sky behind for the shafts.
    void buildScene(bool shareDepthWithTarget = true) {
        world = std::make_unique<World>();
        auto& render = world->addSystem(std::make_unique<RenderSystem>());
        render.presentEachFrame = false;
        render.shareDepthWithTarget = shareDepthWithTarget;
        renderSystem = &render;
        // Paused game time: the glitch effect animates with it.
        world->time().setTimeScale(0.0f);
        test_scenes::addStillRoom(*world, {5, 1.5f, 4});
        // The shafts' light: ahead and a little up, over the sky.
        GameObject& shaftLight = world->createObject("Shaft light");
        shaftLight.transform().setForward(Vector3{0.0f, -0.25f, -1.0f}.normalized());
        shaftLight.addComponent<lighting::BGMainLight>();
    }

    GameObject& addCamera(const Case& c) {
        GameObject& object = world->createObject("Main Camera");
        object.setActive(false);
        object.transform().setPosition({0.0f, 1.6f, -4.0f});
        object.transform().setEulerAngles({5.0f, 0.0f, 0.0f});
        auto& camera = object.addComponent<Camera>();
        camera.backgroundColor = {0.35f, 0.5f, 0.75f, 1.0f};
        camera.fieldOfView = 60.0f;
        if (c.effects & kLens) {
            auto& lens = object.addComponent<effects::LensEffectsDirtAndBloom>();
            lens.Effect = effects::LensEffect::DirtAndBloom;
            // The effect sets these two after the multi-tap copies that read them (its fixed
            // order), so a frame draws with the values of the frame before, and the first frame
            // with the materials' defaults, which these are.
            lens.bloomIntensity = 1.0f;
            lens.chromaticIntensity = 1.0f;
        }
        if (c.effects & kGlitch) object.addComponent<effects::GlitchImageEffect>();
        if (c.effects & kShafts) {
            object.addComponent<lighting::BGPostProcessingBehavior>();
            auto& shafts = object.addComponent<lighting::BGVolumetricLighting>();
            shafts.volumetricLightingMaterial =
                std::make_shared<Material>(Shader::find("Hidden/BGVolumetricLighting"));
            shafts.renderTextureSize = 64;
        }
        if (c.projection) {
            auto& orvix = object.addComponent<Orvix>();
            projection::assignDefaultShaders(orvix);
            orvix.projectionType = *c.projection;
            orvix.filterMode = c.filter;
            orvix.fieldOfView = 80.0f;
            orvix.renderSizeFactor = 1.5f;
            orvix.orthographicSize = 6.0f;
            orvix.perspectiveOffset = 200.0f;
        }
        object.setActive(true);
        return object;
    }

    std::unique_ptr<Device> device;
    std::unique_ptr<World> world;
    RenderSystem* renderSystem = nullptr;  // the world's
};

TEST_F(FrameStabilityPixelTest, FrameTenLooksLikeFrameOneAndNothingLeaks) {
    TemporaryPool& pool = TemporaryPool::shared();
    int saved = 0;
    for (const Case& c : allCases()) {
        SCOPED_TRACE(c.name);
        const int failuresBefore = failureCount();
        if (pool.inUseCount() != 0) {
            ADD_FAILURE() << "the case before left " << pool.inUseCount() << " pool textures in use";
        }
        // Each case starts from an empty pool: textures released by the case before would be
        // freed during this one and change the device's count.
        pool.clear();
        buildScene();
        addCamera(c);

        // The light-shaft switch places the light on the screen in its frame tick, through the
        // camera as it stands then. A pseudo-orthographic Orvix holds its camera from its
        // activation (which refreshes the view) to its first image hook, so frame 1 alone sees
        // the shafts' light through the held camera: those cases compare with frame 2.
        const bool heldAtFirstTick =
            (c.effects & kShafts) && c.projection == OrvixType::PseudoOrthographic;
        const int reference = heldAtFirstTick ? 2 : 1;

        world->step(1.0f / 60.0f);
        Image first = readScreen();
        const std::size_t liveAfterFirst = device->liveObjectCount();
        EXPECT_EQ(pool.inUseCount(), 0u) << "after frame 1";
        // The lit floor and pillars, not a dark frame.
        EXPECT_GT(meanBrightness(first), 40.0f);

        for (int frame = 2; frame <= kFrames; ++frame) {
            world->step(1.0f / 60.0f);
            EXPECT_EQ(pool.inUseCount(), 0u) << "after frame " << frame;
            EXPECT_EQ(device->liveObjectCount(), liveAfterFirst) << "after frame " << frame;
            if (frame == reference) first = readScreen();
        }
        const Image last = readScreen();
        const Difference d = compare(first, last);
        EXPECT_EQ(d.pixelsOver, 0) << "frame " << kFrames << " differs from frame " << reference
                                   << " by up to " << d.largest << " in " << d.pixelsOver
                                   << " pixels";
        if (failureCount() > failuresBefore && saved < 4) {
            ++saved;
            save(first, "frames_" + c.name + "_1");
            save(last, "frames_" + c.name + "_10");
        }
        world.reset();
    }
}

// The light shafts read the camera's depth. Where the scene is drawn into a texture with depth,
// that depth is handed out and the scene is drawn once, instead of a separate depth pass into a
// float texture; the picture must not change (the mask blends the four nearest depth texels as
// bilinear sampling of the float texture did: depth textures are sampled nearest).
TEST_F(FrameStabilityPixelTest, ShaftsThroughTheSceneDepthLookAsThroughADepthPass) {
    int saved = 0;
    for (const Case& c : allCases()) {
        if (!(c.effects & kShafts)) continue;
        SCOPED_TRACE(c.name);
        Image images[2];
        for (int i = 0; i < 2; ++i) {
            TemporaryPool::shared().clear();
            buildScene(/*shareDepthWithTarget=*/i == 0);
            addCamera(c);
            world->run(3, 1.0f / 60.0f);
            images[i] = readScreen();
            world.reset();
        }
        const Difference d = compare(images[0], images[1]);
        EXPECT_EQ(d.pixelsOver, 0) << "up to " << d.largest << " in " << d.pixelsOver << " pixels";
        if (d.pixelsOver > 0 && saved < 2) {
            ++saved;
            save(images[0], "depth_shared_" + c.name);
            save(images[1], "depth_pass_" + c.name);
        }
    }
}

// The shafts' composite folded into the mesh composition (the shafts hand their texture on to
// the next hook, which adds it where it samples the image) against the composite drawn at full
// size, over several frames of every case with shafts: where the mesh types' bilinear
// composition follows the shafts, within filtering and rounding; everywhere else (the plain
// camera, the other projection types and filters, another hook between the shafts and the
// projection) the very same picture. Measured here: 2 to 3 levels on 23 to 25 % of the pixels,
// 4 in one pixel (Stereospherical); the shafts texture (64 texels across a 240-texel image) is
// sampled once at the composition's uv instead of at the image's texel centres, and the sum
// is no longer rounded to 8 bits before the composition filters it.
TEST_F(FrameStabilityPixelTest, ShaftsFoldedIntoTheCompositionLookAsTheFullSizeComposite) {
    struct FoldCase {
        Case c;
        bool glitchAfterShafts = false;  // the glitch between the shafts and the projection
        bool secondLight = false;        // two lights: the first one's composite is drawn
    };
    std::vector<FoldCase> cases;
    for (const Case& c : allCases()) {
        if (c.effects & kShafts) cases.push_back({c});
    }
    for (int f = 0; f <= 4; ++f) {
        const auto filter = static_cast<OrvixFilterMode>(f);
        cases.push_back(
            {{"AdaptivePannini_" + std::string(projection::toString(filter)) + "_behind_shafts",
              kShafts, OrvixType::AdaptivePannini, filter}});
    }
    cases.push_back({{"AdaptivePannini_behind_glitch_behind_shafts", kShafts | kGlitch,
                      OrvixType::AdaptivePannini},
                     true});
    cases.push_back(
        {{"AdaptivePannini_behind_two_lights", kShafts, OrvixType::AdaptivePannini}, false, true});
    int saved = 0;
    int folded = 0;
    for (const FoldCase& fc : cases) {
        const Case& c = fc.c;
        SCOPED_TRACE(c.name);
        const bool mesh = c.projection && (*c.projection == OrvixType::Pannini ||
                                           *c.projection == OrvixType::AdaptivePannini ||
                                           *c.projection == OrvixType::Stereospherical);
        const bool folds =
            mesh && c.filter == OrvixFilterMode::SimpleBilinear && !fc.glitchAfterShafts;
        TemporaryPool::shared().clear();
        buildScene();
        if (fc.secondLight) {
            GameObject& light = world->createObject("Second shaft light");
            light.transform().setForward(Vector3{0.3f, -0.15f, -1.0f}.normalized());
            light.addComponent<lighting::BGMainLight>().lightingRadius = 0.4f;
        }
        GameObject& camera = addCamera(c);
        if (fc.glitchAfterShafts) {
            // Put the glitch after the shafts: it and the projection go, and come back in order.
            camera.setActive(false);
            camera.getComponent<effects::GlitchImageEffect>()->destroy();
            auto* orvix = camera.getComponent<Orvix>();
            const OrvixFilterMode filter = orvix->filterMode;
            orvix->destroy();
            world->step(1.0f / 60.0f);
            camera.addComponent<effects::GlitchImageEffect>();
            auto& again = camera.addComponent<Orvix>();
            projection::assignDefaultShaders(again);
            again.projectionType = *c.projection;
            again.filterMode = filter;
            again.fieldOfView = 80.0f;
            again.renderSizeFactor = 1.5f;
            camera.setActive(true);
        }
        world->run(2, 1.0f / 60.0f);
        if (fc.secondLight) {
            EXPECT_EQ(
                camera.getComponent<lighting::BGPostProcessingBehavior>()->inViewLights().size(),
                2u);
        }
        for (int frame = 0; frame < 3; ++frame) {
            Image images[2];
            std::size_t layers[2] = {0, 0};
            for (int fold = 0; fold < 2; ++fold) {
                renderSystem->foldAdditiveLayers = fold == 1;
                GraphicsTrace trace;
                device->setTrace(&trace);
                world->step(1.0f / 60.0f);
                device->setTrace(nullptr);
                for (const TraceRecord& r : trace.ofKind(TraceOp::SetProperty)) {
                    layers[fold] += r.texture && r.property == "_AdditiveLayerTex";
                }
                images[fold] = readScreen();
                EXPECT_EQ(TemporaryPool::shared().inUseCount(), 0u);
            }
            EXPECT_EQ(layers[0], 0u);
            EXPECT_EQ(layers[1], folds ? 1u : 0u) << "frame " << frame;
            folded += layers[1] > 0;
            const Difference d = compare(images[0], images[1]);
            int differing = 0;
            for (std::size_t i = 0; i < images[0].pixels.size(); ++i) {
                differing += images[0].pixels[i] != images[1].pixels[i];
            }
            if (folds) {
                EXPECT_LE(d.largest, 4) << "frame " << frame;
                EXPECT_LE(d.pixelsOver, kWidth * kHeight / 1000) << "frame " << frame;
                EXPECT_LE(differing, kWidth * kHeight * 3 / 10) << "frame " << frame;
            } else {
                EXPECT_EQ(differing, 0) << "up to " << d.largest << ", frame " << frame;
            }
            if (d.largest > (folds ? 4 : 0) && saved < 2) {
                ++saved;
                save(images[0], "full_size_composite_" + c.name);
                save(images[1], "folded_composite_" + c.name);
            }
        }
        renderSystem->foldAdditiveLayers = true;
        world.reset();
    }
    // Three mesh types behind the shafts and behind the chain, AdaptivePannini's bilinear case
    // and its two lights, three frames each.
    EXPECT_EQ(folded, 3 * (3 * 2 + 2));
}

}  // namespace
}  // namespace lurk
