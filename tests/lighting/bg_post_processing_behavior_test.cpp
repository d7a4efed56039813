#include "lighting/bg_post_processing_behavior.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "engine/render/camera.h"
#include "engine/render/graphics_trace.h"
#include "engine/render/material.h"
#include "engine/render/render_system.h"
#include "engine/render/render_texture.h"
#include "engine/render/screen.h"
#include "engine/render/shader.h"
#include "engine/render/temporary_pool.h"
#include "engine/render/texture2d.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "lighting/bg_main_light.h"
#include "lighting/bg_volumetric_lighting.h"
#include "tests/render/render_test_support.h"

namespace lurk::lighting {
namespace {

using engine::GraphicsTrace;
using engine::RenderTexture;
using engine::RenderTextureFormat;
using engine::Texture;
using engine::TraceOp;
using engine::TraceRecord;
using engine::Vector3;

constexpr const char* kShaderName = "Hidden/BGVolumetricLighting";

std::shared_ptr<engine::Material> shaftMaterial() {
    engine::Shader* shader = engine::Shader::find(kShaderName);
    return shader ? std::make_shared<engine::Material>(shader) : nullptr;
}

// The effect on its own camera, driven straight through its image hook with a trace attached.
class BGPostProcessingTraceTest : public engine::test::NullTest {
protected:
    std::unique_ptr<engine::World> world;
    BGVolumetricLighting* lighting = nullptr;
    BGPostProcessingBehavior* post = nullptr;
    std::vector<BGMainLight*> lights;
    RenderTexture source{64, 48, 0};
    RenderTexture destination{64, 48, 0};
    GraphicsTrace trace;

    void SetUp() override {
        NullTest::SetUp();
        world = std::make_unique<engine::World>();
        auto& cameraObject = world->createObject("Main Camera");
        cameraObject.addComponent<engine::Camera>();
        lighting = &cameraObject.addComponent<BGVolumetricLighting>();
        lighting->volumetricLightingMaterial = shaftMaterial();
        ASSERT_NE(lighting->volumetricLightingMaterial, nullptr);
        post = lighting->postProcessingBehavior();
    }
    void TearDown() override {
        device->setTrace(nullptr);
        world.reset();
        NullTest::TearDown();
    }
    void addLights(int n) {
        for (int i = 0; i < n; ++i) {
            auto& light = world->createObject("Light").addComponent<BGMainLight>();
            light.lightingIntensity = 1.0f + static_cast<float>(i);
            lights.push_back(&light);
        }
        post->SetInViewLights(lights);
    }
    void render() {
        device->setTrace(&trace);
        post->onRenderImage(&source, &destination);
        device->setTrace(nullptr);
    }
    std::vector<TraceRecord> blitsOfPass(int pass) const {
        std::vector<TraceRecord> out;
        for (const TraceRecord& r : trace.ofKind(TraceOp::Blit)) {
            if (r.pass == pass && !r.material.empty()) out.push_back(r);
        }
        return out;
    }
    std::vector<const Texture*> temporariesOfWidth(int width) const {
        std::vector<const Texture*> out;
        for (const TraceRecord& r : trace.ofKind(TraceOp::GetTemporary)) {
            if (r.descriptor.width == width) out.push_back(r.texture);
        }
        return out;
    }
};

TEST_F(BGPostProcessingTraceTest, OneLightBuildsBlursAndCompositesStraightIntoTheDestination) {
    addLights(1);
    // Every per-light value apart from the others, so a value fed from the wrong field shows.
    BGMainLight& light = *lights[0];
    light.depthThreshold = 0.9f;
    light.lightingColor = {1.0f, 0.5f, 0.25f, 0.75f};
    light.lightingRadius = 0.3f;
    light.lightingIntensity = 2.5f;
    light.lightingDecay = 0.7f;
    light.lightingSampleWeight = 0.4f;
    render();

    // Two square shaft textures, 8-bit like the camera image (HDR would only add precision to
    // shafts that stay in 0 to 1); no full-size temporary.
    const auto shafts = temporariesOfWidth(512);
    ASSERT_EQ(shafts.size(), 2u);
    EXPECT_EQ(trace.count(TraceOp::GetTemporary), 2u);
    EXPECT_EQ(trace.count(TraceOp::ReleaseTemporary), 2u);
    for (const TraceRecord& r : trace.ofKind(TraceOp::GetTemporary)) {
        EXPECT_EQ(r.descriptor.height, 512);
        EXPECT_EQ(r.descriptor.depthBufferBits, 0);
        EXPECT_EQ(r.descriptor.colorFormat, RenderTextureFormat::ARGB32);
    }

    // pass 0 from the camera image, three blurs S1 -> S2 -> S1 -> S2, composite into the target.
    const auto shaft = blitsOfPass(0);
    const auto blur = blitsOfPass(1);
    const auto composite = blitsOfPass(2);
    ASSERT_EQ(shaft.size(), 1u);
    ASSERT_EQ(blur.size(), 3u);
    ASSERT_EQ(composite.size(), 1u);
    EXPECT_EQ(shaft[0].source, &source);
    EXPECT_EQ(shaft[0].dest, shafts[0]);
    EXPECT_EQ(blur[0].source, shafts[0]);
    EXPECT_EQ(blur[0].dest, shafts[1]);
    EXPECT_EQ(blur[1].dest, shafts[0]);
    EXPECT_EQ(blur[2].dest, shafts[1]);
    EXPECT_EQ(composite[0].source, &source);
    EXPECT_EQ(composite[0].dest, &destination);
    EXPECT_EQ(composite[0].material, kShaderName);

    // The per-light values, and the last blur's output bound before the composite.
    auto valueOf = [&](const char* name) {
        for (const TraceRecord& r : trace.ofKind(TraceOp::SetProperty)) {
            if (r.property == name) return r;
        }
        ADD_FAILURE() << name << " was not set";
        return TraceRecord{};
    };
    EXPECT_FLOAT_EQ(valueOf("_DepthThreshold").value.x, 0.9f);
    EXPECT_EQ(valueOf("_LightingColor").value, (engine::Vector4{1.0f, 0.5f, 0.25f, 0.75f}));
    EXPECT_FLOAT_EQ(valueOf("_LightingRadius").value.x, 0.3f);
    EXPECT_FLOAT_EQ(valueOf("_LightingIntensity").value.x, 2.5f);
    EXPECT_FLOAT_EQ(valueOf("_LightingDecay").value.x, 0.7f);
    EXPECT_FLOAT_EQ(valueOf("_LightingSampleWeight").value.x, 0.4f);
    EXPECT_FLOAT_EQ(valueOf("_SampleNum").value.x, 9.0f);
    EXPECT_FLOAT_EQ(valueOf("_SampleDensity").value.x, 0.25f);
    valueOf("_MainLightViewPosition");
    EXPECT_EQ(valueOf("_VolumetricLightingTex").texture, shafts[1]);
}

// HDR shaft textures where HDR can hold something 8 bits cannot: an HDR camera image, or a blur
// that can add up above 1. Otherwise 8 bits, as supportHDR false always gives.
// The composite reads the image texel for texel (pass 2) into a destination of the image's
// size, the screen included when it has that size; into any other size it filters (pass 3).
TEST_F(BGPostProcessingTraceTest, CompositeFiltersOnlyIntoADestinationOfAnotherSize) {
    addLights(1);
    RenderTexture smaller{32, 24, 0};
    RenderTexture wider{65, 48, 0};
    RenderTexture screenSized{engine::Screen::width(), engine::Screen::height(), 0};
    struct Case {
        RenderTexture* image;
        RenderTexture* dest;
        int pass;
    };
    ASSERT_NE(source.width(), engine::Screen::width());  // the null device's 1280 x 720
    const Case cases[] = {{&source, &destination, 2}, {&source, &smaller, 3}, {&source, &wider, 3},
                          {&screenSized, nullptr, 2}, {&source, nullptr, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dest ? c.dest->width() : -1);
        trace.clear();
        device->setTrace(&trace);
        BGPostProcessingBehavior::RenderOneLight(*lights[0], *lighting, *lighting->volumetricLightingMaterial,
                                                 c.image, c.image, c.dest);
        device->setTrace(nullptr);
        const auto drawn = trace.ofKind(TraceOp::Blit);
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn.back().pass, c.pass);
        EXPECT_EQ(drawn.back().dest, c.dest);
    }
}

TEST_F(BGPostProcessingTraceTest, ShaftTexturesAreHdrOnlyWhereTheShaftsCanGoBeyondEightBits) {
    addLights(1);
    BGMainLight& light = *lights[0];
    struct Case {
        bool supportHDR;
        RenderTextureFormat image;
        float sampleWeight, decay;
        RenderTextureFormat shafts;
    };
    const Case cases[] = {
        {true, RenderTextureFormat::ARGB32, 1.0f, 1.0f, RenderTextureFormat::Default},
        {true, RenderTextureFormat::Default, 0.5f, 0.7f, RenderTextureFormat::Default},
        {true, RenderTextureFormat::ARGBHalf, 1.0f, 1.0f, RenderTextureFormat::DefaultHDR},
        {true, RenderTextureFormat::DefaultHDR, 1.0f, 1.0f, RenderTextureFormat::DefaultHDR},
        {true, RenderTextureFormat::ARGB32, 1.5f, 1.0f, RenderTextureFormat::DefaultHDR},
        {true, RenderTextureFormat::ARGB32, 1.0f, 1.2f, RenderTextureFormat::DefaultHDR},
        {false, RenderTextureFormat::ARGBHalf, 1.5f, 1.0f, RenderTextureFormat::Default},
    };
    for (const Case& c : cases) {
        lighting->supportHDR = c.supportHDR;
        light.lightingSampleWeight = c.sampleWeight;
        light.lightingDecay = c.decay;
        RenderTexture image(64, 48, 0, c.image);
        EXPECT_EQ(BGPostProcessingBehavior::ShaftTextureFormat(light, *lighting, image), c.shafts)
            << "image " << static_cast<int>(c.image) << " weight " << c.sampleWeight << " decay "
            << c.decay << " HDR " << c.supportHDR;
    }
}

// Passes 0 and 1 leave out the samples that read zeros; they are exact only for an image of
// finite colours, samples that move part of the way towards the light and weights that cannot
// overflow. Elsewhere passes 4 and 5 fetch everything. Each blur of passes 0 and 1 is told the
// radius beyond which its input is zero, which grows from blur to blur.
TEST_F(BGPostProcessingTraceTest, MaskAndBlurSkipZeroSamplesOnlyWhereThatIsExact) {
    addLights(1);
    BGMainLight& light = *lights[0];
    lighting->blurNum = 2;
    struct Case {
        RenderTextureFormat image;
        float density, decay, weight;
        int maskPass, blurPass;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {RenderTextureFormat::ARGB32, 0.5f, 0.96f, 1.0f, 0, 1},
        {RenderTextureFormat::RGB565, 0.25f, 1.0f, 0.5f, 0, 1},
        {RenderTextureFormat::ARGBHalf, 0.5f, 0.96f, 1.0f, 4, 5},  // may hold infinities
        {RenderTextureFormat::ARGB32, 1.0f, 0.96f, 1.0f, 4, 5},    // samples reach the light
        {RenderTextureFormat::ARGB32, -0.5f, 0.96f, 1.0f, 4, 5},   // samples move away
        {RenderTextureFormat::ARGB32, 0.5f, 1.5f, 1.0f, 4, 5},     // weights may overflow
        {RenderTextureFormat::ARGB32, 0.5f, 0.96f, inf, 4, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "image " << static_cast<int>(c.image) << " density " << c.density
                                        << " decay " << c.decay << " weight " << c.weight);
        lighting->sampleDensity = c.density;
        light.lightingDecay = c.decay;
        light.lightingSampleWeight = c.weight;
        light.lightingRadius = 0.3f;
        RenderTexture image(64, 48, 0, c.image);
        trace.clear();
        device->setTrace(&trace);
        BGPostProcessingBehavior::RenderOneLight(light, *lighting, *lighting->volumetricLightingMaterial, &image,
                                                 &image, &destination);
        device->setTrace(nullptr);
        const auto blits = trace.ofKind(TraceOp::Blit);
        ASSERT_EQ(blits.size(), 4u);
        EXPECT_EQ(blits[0].pass, c.maskPass);
        EXPECT_EQ(blits[1].pass, c.blurPass);
        EXPECT_EQ(blits[2].pass, c.blurPass);
        std::vector<float> radii;
        float aspect = 0.0f;
        for (const TraceRecord& r : trace.ofKind(TraceOp::SetProperty)) {
            if (r.property == "_ShaftSupport") {
                aspect = r.value.x;
                radii.push_back(r.value.y);
            }
        }
        if (c.blurPass == 5) {
            EXPECT_TRUE(radii.empty());
            continue;
        }
        ASSERT_EQ(radii.size(), 2u);
        EXPECT_FLOAT_EQ(aspect, 64.0f / 48.0f);
        // The mask's radius and a bilinear footprint of one 512-texel step, then that grown by
        // the blur (its nearest sample is 1 - density of the way from the light).
        const float footprint = std::sqrt(aspect * aspect + 1.0f) / 512.0f;
        EXPECT_NEAR(radii[0], 0.3f + footprint, 0.002f);
        EXPECT_NEAR(radii[1], radii[0] / (1.0f - c.density) + footprint, 0.004f);
    }
}

TEST_F(BGPostProcessingTraceTest, BlurCountDecidesWhichShaftTextureIsBound) {
    addLights(1);
    lighting->supportHDR = false;
    struct Case {
        int blurNum;
        int bound;  // index of the shaft texture bound: 0 = S1, 1 = S2
    };
    for (Case c : {Case{0, 0}, Case{-2, 0}, Case{1, 1}, Case{2, 0}, Case{3, 1}}) {
        trace.clear();
        lighting->blurNum = c.blurNum;
        render();
        const auto shafts = temporariesOfWidth(512);
        ASSERT_EQ(shafts.size(), 2u);
        EXPECT_EQ(trace.ofKind(TraceOp::GetTemporary)[0].descriptor.colorFormat,
                  RenderTextureFormat::ARGB32);
        EXPECT_EQ(blitsOfPass(1).size(), static_cast<std::size_t>(std::max(0, c.blurNum)));
        const auto binds = trace.ofKind(TraceOp::SetProperty);
        const TraceRecord* bound = nullptr;
        for (const auto& r : binds) {
            if (r.property == "_VolumetricLightingTex") bound = &r;
        }
        ASSERT_NE(bound, nullptr);
        EXPECT_EQ(bound->texture, shafts[static_cast<std::size_t>(c.bound)]) << c.blurNum;
    }
}

TEST_F(BGPostProcessingTraceTest, SeveralLightsChainTheCompositesThroughTwoFullSizeTextures) {
    for (int n : {2, 3, 4}) {
        SCOPED_TRACE(n);
        lights.clear();
        addLights(n);
        trace.clear();
        render();

        const auto chain = temporariesOfWidth(64);
        ASSERT_EQ(chain.size(), n == 2 ? 1u : 2u);
        for (const TraceRecord& r : trace.ofKind(TraceOp::GetTemporary)) {
            if (r.descriptor.width == 64) {
                EXPECT_EQ(r.descriptor.depthBufferBits, 0);
            }
        }
        EXPECT_EQ(trace.count(TraceOp::GetTemporary), trace.count(TraceOp::ReleaseTemporary));

        // source -> T1 -> T2 -> T1 ... -> destination; every shaft from the camera's own image.
        const auto composite = blitsOfPass(2);
        ASSERT_EQ(composite.size(), static_cast<std::size_t>(n));
        const Texture* expectedSource = &source;
        for (int i = 0; i < n; ++i) {
            const Texture* expectedDest =
                i == n - 1 ? &destination : chain[static_cast<std::size_t>(i % 2)];
            EXPECT_EQ(composite[static_cast<std::size_t>(i)].source, expectedSource) << i;
            EXPECT_EQ(composite[static_cast<std::size_t>(i)].dest, expectedDest) << i;
            expectedSource = expectedDest;
        }
        for (const TraceRecord& r : blitsOfPass(0)) EXPECT_EQ(r.source, &source);

        // Each light's own values go into its draw.
        std::vector<float> intensities;
        for (const TraceRecord& r : trace.ofKind(TraceOp::SetProperty)) {
            if (r.property == "_LightingIntensity") intensities.push_back(r.value.x);
        }
        ASSERT_EQ(intensities.size(), static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) EXPECT_FLOAT_EQ(intensities[static_cast<std::size_t>(i)], 1.0f + i);
    }
}

TEST_F(BGPostProcessingTraceTest, WithoutLightsOrSettingsTheImagePassesThrough) {
    auto expectPlainCopy = [&] {
        trace.clear();
        render();
        const auto blits = trace.ofKind(TraceOp::Blit);
        ASSERT_EQ(blits.size(), 1u);
        EXPECT_TRUE(blits[0].material.empty());
        EXPECT_EQ(blits[0].source, &source);
        EXPECT_EQ(blits[0].dest, &destination);
        EXPECT_EQ(trace.count(TraceOp::GetTemporary), 0u);
    };
    expectPlainCopy();  // no lights

    addLights(2);
    lights[0]->setEnabled(false);
    lights[1]->gameObject().setActive(false);
    expectPlainCopy();  // lights gone since the tick are not drawn
    EXPECT_TRUE(post->inViewLights().empty());
    lights.clear();

    addLights(1);
    lighting->volumetricLightingMaterial = std::make_shared<engine::Material>(nullptr);
    expectPlainCopy();  // a material without a shader

    world->destroyImmediate(lighting->gameObject());
    post = nullptr;
    // The instance went with its object; a post-process elsewhere copies through.
    auto& other = world->createObject("Other").addComponent<BGPostProcessingBehavior>();
    other.SetInViewLights(lights);
    trace.clear();
    device->setTrace(&trace);
    other.onRenderImage(&source, &destination);
    device->setTrace(nullptr);
    ASSERT_EQ(trace.count(TraceOp::Blit), 1u);
    EXPECT_TRUE(trace.ofKind(TraceOp::Blit)[0].material.empty());
}

// The whole path on the GLES device: a camera frame with a bright light in view gets brighter
// toward the light, and stays as it was far from it.
class BGPostProcessingPixelTest : public engine::test::GlesTest {};

TEST_F(BGPostProcessingPixelTest, ShaftsBrightenTheImageTowardALightInView) {
    engine::World world;
    world.addSystem(std::make_unique<engine::RenderSystem>());
    auto& cameraObject = world.createObject("Main Camera");
    auto& camera = cameraObject.addComponent<engine::Camera>();
    camera.backgroundColor = {0.2f, 0.2f, 0.2f, 1.0f};
    auto& lighting = cameraObject.addComponent<BGVolumetricLighting>();
    lighting.volumetricLightingMaterial = shaftMaterial();
    ASSERT_NE(lighting.volumetricLightingMaterial, nullptr);
    ASSERT_TRUE(lighting.volumetricLightingMaterial->shader()->isSupported());
    EXPECT_TRUE(engine::any(camera.depthTextureMode & engine::DepthTextureMode::Depth));

    auto& sun = world.createObject("Sun").addComponent<BGMainLight>();
    sun.lightingRadius = 0.5f;
    // Shining from the right of the view, three quarters across and half way up.
    const Vector3 towardSun = camera.viewportToWorldPoint({0.75f, 0.5f, 1.0f});
    sun.transform().setForward(-towardSun.normalized());

    const int w = 64;
    const int h = 48;
    auto frame = [&] {
        world.step(1.0f / 60.0f);
        engine::RenderTexture::setActive(nullptr);
        return engine::test::readActive(w, h);
    };
    const auto lit = frame();
    EXPECT_TRUE(lighting.postProcessingBehavior()->enabled());
    sun.setEnabled(false);
    const auto plain = frame();
    EXPECT_FALSE(lighting.postProcessingBehavior()->enabled());

    const auto atLight = engine::test::at(lit, w, 48, 24);
    const auto farAway = engine::test::at(lit, w, 2, 24);
    const auto background = engine::test::at(plain, w, 48, 24);
    EXPECT_TRUE(engine::test::colorNear(background, {51, 51, 51, 255}, 3));
    EXPECT_GT(atLight.r, background.r + 30) << int(atLight.r);
    EXPECT_TRUE(engine::test::colorNear(farAway, background, 3));

    // The intensity scales what the shafts add: nothing at 0, more at a larger value.
    sun.setEnabled(true);
    sun.lightingIntensity = 0.0f;
    const auto none = frame();
    EXPECT_TRUE(lighting.postProcessingBehavior()->enabled());
    EXPECT_TRUE(engine::test::colorNear(engine::test::at(none, w, 48, 24), background, 1));
    sun.lightingIntensity = 0.5f;
    const auto half = engine::test::at(frame(), w, 48, 24);
    EXPECT_GT(half.r, background.r + 10) << int(half.r);
    EXPECT_LT(half.r, atLight.r - 10) << int(half.r) << " against " << int(atLight.r);
}

// 8-bit shaft textures for an 8-bit camera image change the picture by rounding only: against
// the same light drawn through HDR shaft textures, no channel differs by more than 2 levels at
// intensity 1 (5 at 2.5, where the rounding is scaled up with the shafts), over several frames.
TEST_F(BGPostProcessingPixelTest, EightBitShaftsMatchHdrShaftsWithinRounding) {
    engine::World world;
    auto& cameraObject = world.createObject("Main Camera");
    auto& camera = cameraObject.addComponent<engine::Camera>();
    auto& lighting = cameraObject.addComponent<BGVolumetricLighting>();
    lighting.volumetricLightingMaterial = shaftMaterial();
    auto& sun = world.createObject("Sun").addComponent<BGMainLight>();
    sun.lightingRadius = 0.6f;
    sun.lightingDecay = 0.95f;
    sun.lightingSampleWeight = 0.9f;
    sun.transform().setForward(-camera.viewportToWorldPoint({0.7f, 0.6f, 1.0f}).normalized());
    ASSERT_TRUE(sun.UpdateViewPosition(camera));
    engine::Material& material = *lighting.volumetricLightingMaterial;

    const int w = 160, h = 96;
    engine::Texture2D picture(w, h, engine::TextureFormat::RGBA32, false);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool window = (x / 12 + y / 12) % 3 == 0;
            picture.setPixel(x, y, {static_cast<std::uint8_t>(window ? 250 : x), static_cast<std::uint8_t>(window ? 240 : y * 2),
                                    static_cast<std::uint8_t>(window ? 200 : 40), 255});
        }
    }
    picture.apply();
    RenderTexture source(w, h, 0);
    RenderTexture made(w, h, 0);
    RenderTexture reference(w, h, 0);
    engine::Graphics::blit(&picture, &source);
    // No camera depth texture: every pixel counts as sky.
    engine::Shader::setGlobalTexture("_CameraDepthTexture", nullptr);

    // The same passes through HDR shaft textures.
    auto drawHdr = [&] {
        BGPostProcessingBehavior::PrepareOneLight(sun, lighting, material);
        const int size = lighting.renderTextureSize;
        RenderTexture s1(size, size, 0, RenderTextureFormat::ARGBHalf);
        RenderTexture s2(size, size, 0, RenderTextureFormat::ARGBHalf);
        engine::Graphics::blit(&source, &s1, material, 0);
        RenderTexture* last = &s1;
        RenderTexture* other = &s2;
        for (int i = 0; i < lighting.blurNum; ++i) {
            engine::Graphics::blit(last, other, material, 1);
            std::swap(last, other);
        }
        material.setTexture("_VolumetricLightingTex", last);
        engine::Graphics::blit(&source, &reference, material, 2);
        material.setTexture("_VolumetricLightingTex", nullptr);
    };
    for (float intensity : {1.0f, 2.5f}) {
        sun.lightingIntensity = intensity;
        ASSERT_EQ(BGPostProcessingBehavior::ShaftTextureFormat(sun, lighting, source),
                  RenderTextureFormat::Default);
        drawHdr();
        const auto expected = engine::test::readBack(reference);
        const auto original = engine::test::readBack(source);
        for (int frame = 0; frame < 3; ++frame) {
            BGPostProcessingBehavior::RenderOneLight(sun, lighting, material, &source, &source, &made);
            const auto pixels = engine::test::readBack(made);
            int worst = 0;
            int brighter = 0;
            for (std::size_t i = 0; i < pixels.size(); ++i) {
                for (auto [a, b] : {std::pair{pixels[i].r, expected[i].r}, std::pair{pixels[i].g, expected[i].g},
                                    std::pair{pixels[i].b, expected[i].b}}) {
                    worst = std::max(worst, std::abs(int(a) - int(b)));
                }
                if (pixels[i].r > original[i].r) ++brighter;
            }
            EXPECT_LE(worst, intensity == 1.0f ? 2 : 5) << "intensity " << intensity << ", frame " << frame;
            EXPECT_GT(brighter, 0);  // the shafts do add light
        }
    }
    EXPECT_EQ(engine::TemporaryPool::shared().inUseCount(), 0u);
}

// Shafts found black all over are neither blurred nor composited where the device counts the
// mask's pixels (llvmpipe): the image is copied, and the frame is the very one the full passes
// draw. A single bright pixel in the light's reach keeps every pass; so does a light whose
// composite would not add exactly zero over black (an infinite intensity makes 0 x inf NaN).
TEST_F(BGPostProcessingPixelTest, BlackShaftsAreLeftOutOnlyWhereTheMaskIsBlackAllOver) {
    engine::World world;
    auto& cameraObject = world.createObject("Main Camera");
    auto& camera = cameraObject.addComponent<engine::Camera>();
    auto& lighting = cameraObject.addComponent<BGVolumetricLighting>();
    lighting.volumetricLightingMaterial = shaftMaterial();
    ASSERT_NE(lighting.volumetricLightingMaterial, nullptr);
    lighting.renderTextureSize = 64;
    auto& sun = world.createObject("Sun").addComponent<BGMainLight>();
    sun.lightingRadius = 0.4f;
    sun.transform().setForward(-camera.viewportToWorldPoint({0.5f, 0.5f, 1.0f}).normalized());
    ASSERT_TRUE(sun.UpdateViewPosition(camera));
    engine::Material& material = *lighting.volumetricLightingMaterial;
    // No camera depth texture: every pixel counts as sky, and the mask is the image's colour
    // within the light's radius.
    engine::Shader::setGlobalTexture("_CameraDepthTexture", nullptr);

    const int w = 96, h = 64;
    struct Case {
        const char* name;
        int brightX, brightY;  // one bright pixel (-1: none)
        float intensity;
        bool leftOut;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"black everywhere the light reaches", -1, -1, 1.0f, true},
        {"one bright pixel near the light", 50, 30, 1.0f, false},
        {"one bright pixel at the edge of its reach", 48 + 20, 32, 1.0f, false},
        {"bright only beyond its reach", 94, 2, 1.0f, true},
        {"an infinite intensity", -1, -1, inf, false},
    };
    const bool counts = device->caps().drawsOnTheCpu;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sun.lightingIntensity = c.intensity;
        engine::Texture2D picture(w, h, engine::TextureFormat::RGBA32, false);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const bool bright = x == c.brightX && y == c.brightY;
                picture.setPixel(x, y, bright ? engine::Color32{255, 240, 200, 255}
                                              : engine::Color32{0, 0, 0, 200});
            }
        }
        picture.apply();
        RenderTexture source(w, h, 0);
        engine::Graphics::blit(&picture, &source);
        const auto draw = [&](bool skipBlack, std::size_t& blurs) {
            RenderTexture made(w, h, 0);
            GraphicsTrace trace;
            device->setTrace(&trace);
            for (int frame = 0; frame < 2; ++frame) {
                BGPostProcessingBehavior::RenderOneLight(sun, lighting, material, &source, &source,
                                                         &made, skipBlack);
            }
            device->setTrace(nullptr);
            blurs = 0;
            for (const TraceRecord& r : trace.ofKind(TraceOp::Blit)) {
                blurs += r.material == material.name() && r.pass == 1;
            }
            return engine::test::readBack(made);
        };
        std::size_t blursAll = 0, blursSkipping = 0;
        const auto all = draw(false, blursAll);
        const auto skipping = draw(true, blursSkipping);
        EXPECT_EQ(skipping, all);
        EXPECT_EQ(blursAll, 2u * static_cast<std::size_t>(lighting.blurNum));
        EXPECT_EQ(blursSkipping, counts && c.leftOut ? 0u : blursAll);
        if (c.brightX >= 0 && !c.leftOut && c.intensity == 1.0f) {
            // The shafts do show around the bright pixel.
            const auto original = engine::test::readBack(source);
            EXPECT_NE(all, original);
        }
    }
    EXPECT_EQ(engine::TemporaryPool::shared().inUseCount(), 0u);
}

}  // namespace
}  // namespace lurk::lighting
