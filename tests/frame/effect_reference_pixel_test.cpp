// The glitch and the light shafts draw with less work than their first shaders did: the glitch
// picks a pass that does not fetch the plain image when its blend weighs it by 0, the shaft
// composite reads the image texel for texel, the blur loop runs no extra iteration. The first
// shaders are kept (reference_effect_shaders.h) and these tests hold the effects to their
// pictures: on a picture of an odd size for every glitch look and blend and for several shaft
// settings, and in camera frames of a lit scene, each effect alone, behind the projection camera,
// and with the lens effect in the chain. No level may differ, except where a shaft light's
// sample weight is not 1: the blur then weighs a sample by one running product instead of by
// the decay and then the weight, which may round the other way in the last bit; there one
// level in a thousandth of the pixels is allowed (none differs on this machine).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "effects/glitch_image_effect.h"
#include "effects/lens_effects_dirt_and_bloom.h"
#include "engine/render/assets_render.h"
#include "engine/render/camera.h"
#include "engine/render/device.h"
#include "engine/render/graphics.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/png.h"
#include "engine/render/primitives.h"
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
#include "projection/projection_components.h"
#include "tests/frame/reference_effect_shaders.h"
#include "tests/frame/still_room.h"

namespace lurk {
namespace {

using namespace lurk::engine;
using effects::GlitchImageEffect;
using effects::GlitchType;
using lighting::BGMainLight;
using lighting::BGPostProcessingBehavior;
using lighting::BGVolumetricLighting;
using projection::Orvix;

// The largest difference of one channel (alpha included) and how many pixels differ at all.
struct Difference {
    int largest = 0;
    int pixels = 0;
};
Difference compare(const std::vector<Color32>& a, const std::vector<Color32>& b) {
    Difference d;
    EXPECT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const int m = std::max({std::abs(a[i].r - b[i].r), std::abs(a[i].g - b[i].g),
                                std::abs(a[i].b - b[i].b), std::abs(a[i].a - b[i].a)});
        d.largest = std::max(d.largest, m);
        d.pixels += m > 0;
    }
    return d;
}

std::vector<Color32> readBack(RenderTexture& rt) {
    RenderTexture* previous = RenderTexture::active();
    RenderTexture::setActive(&rt);
    Texture2D t(rt.width(), rt.height(), TextureFormat::RGBA32, false);
    t.readPixels({0, 0, static_cast<float>(rt.width()), static_cast<float>(rt.height())}, 0, 0);
    RenderTexture::setActive(previous);
    return t.getPixels32();
}

// How far a picture may be from the reference: the largest difference of a channel, and the
// share of pixels that may differ by that.
struct Tolerance {
    int levels = 0;
    double share = 0.0;
};
constexpr Tolerance kExact{};
constexpr Tolerance kLastBit{1, 0.001};
// The glitch's looks that move the image along its rows filter it from two plain fetches of the
// pixel's row into a destination of its size, with the hardware's 8-bit weights but their own
// rounding: one level, on up to half the pixels (scan lines, which scale every sample, reach
// about two fifths on this machine; the other looks about a tenth).
constexpr Tolerance kRowFilter{1, 0.5};
bool filtersRows(GlitchType type) { return type != GlitchType::Type2; }

void expectWithin(const Difference& d, const Tolerance& t, std::size_t pixelCount) {
    if (t.levels == 0) {
        EXPECT_EQ(d.pixels, 0) << "up to " << d.largest << " levels";
        return;
    }
    EXPECT_LE(d.largest, t.levels) << "in " << d.pixels << " pixels";
    EXPECT_LE(d.pixels, static_cast<int>(t.share * static_cast<double>(pixelCount))) << "up to " << d.largest << " levels";
}

void save(const std::vector<Color32>& pixels, int width, int height, const std::string& name) {
    Texture2D t(width, height, TextureFormat::RGBA32, false);
    t.setPixels32(pixels);
    const auto path = std::filesystem::path(::testing::TempDir()) / (name + ".png");
    if (!writeFile(path, encodeToPNG(t))) std::printf("image written to %s\n", path.c_str());
}

// The glitch as its first shader drew it: one pass per look that mixes by _Blend itself. Takes
// the settings of a GlitchImageEffect (which may be disabled) and sits where it does in the
// chain.
class ReferenceGlitch final : public Component {
public:
    std::string_view typeName() const override { return "ReferenceGlitch"; }
    void onRenderImage(RenderTexture* source, RenderTexture* destination) override {
        settings->setProperties(*material);
        Graphics::blit(source, destination, *material, static_cast<int>(settings->type));
    }
    const GlitchImageEffect* settings = nullptr;
    Material* material = nullptr;
};

class EffectReferencePixelTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 120;

    void SetUp() override {
        auto made = createDevice(DeviceKind::Gles, {.screenWidth = kWidth, .screenHeight = kHeight});
        if (!made.device) {
            if (std::getenv("CI")) FAIL() << "No EGL device on CI: " << made.error;
            GTEST_SKIP() << "No EGL device can be created on this machine: " << made.error;
        }
        device = std::move(made.device);
        registerRenderAssets(AssetRegistry::global());  // the glitch's noise texture
        Shader* glitch = Shader::loadFromSource(test::kReferenceGlitchShader, "reference glitch");
        Shader* shafts = Shader::loadFromSource(test::kReferenceShaftShader, "reference shafts");
        ASSERT_TRUE(glitch && glitch->isSupported());
        ASSERT_TRUE(shafts && shafts->isSupported());
        referenceGlitch = std::make_unique<Material>(glitch);
        referenceShafts = std::make_shared<Material>(shafts);
    }
    void TearDown() override {
        world.reset();
        referenceGlitch.reset();
        referenceShafts.reset();
        AssetRegistry::global().unload(GlitchImageEffect::kNoiseTextureName);
        RenderTexture::setActive(nullptr);
        TemporaryPool::shared().clear();
        Shader::clearGlobals();
        Orvix::multipleCameraQuickFixId = 0;
        device.reset();
    }

    // A picture with detail everywhere (a gradient, a fine pattern) and a bright "window" for
    // the shafts to come from, at an odd size.
    static std::unique_ptr<Texture2D> makePicture(int w, int h) {
        auto t = std::make_unique<Texture2D>(w, h, TextureFormat::RGBA32, false);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const bool window = x > w / 2 && x < w * 3 / 4 && y > h / 2 && y < h * 5 / 6;
                const unsigned hash = (static_cast<unsigned>(x) * 73856093u) ^ (static_cast<unsigned>(y) * 19349663u);
                t->setPixel(x, y, {static_cast<std::uint8_t>(window ? 250 : x * 255 / w),
                                   static_cast<std::uint8_t>(window ? 235 : (y * 255 / h + (hash & 31)) & 255),
                                   static_cast<std::uint8_t>(window ? 200 : (hash >> 8) & 127),
                                   static_cast<std::uint8_t>(200 + (hash >> 16) % 56)});
            }
        }
        t->apply();
        return t;
    }

    // A still room like the frame-stability test's: a lit floor, pillars and a ball under a sun,
    // the sky behind, and a light for the shafts ahead and a little up.
    void buildScene() {
        world = std::make_unique<World>();
        world->addSystem(std::make_unique<RenderSystem>()).presentEachFrame = false;
        world->time().setTimeScale(0.0f);
        test_scenes::addStillRoom(*world, {1.5f, 1.5f, 9});
    }
    BGMainLight& addShaftLight(Vector3 forward) {
        auto& light = world->createObject("Shaft light").addComponent<BGMainLight>();
        light.transform().setForward(forward.normalized());
        light.lightingDecay = 0.95f;
        light.lightingIntensity = 1.6f;
        light.lightingColor = {1.0f, 0.8f, 0.55f, 1.0f};
        return light;
    }

    std::vector<Color32> frame() {
        world->run(3, 1.0f / 60.0f);
        return Screen::capture()->getPixels32();
    }

    std::unique_ptr<Device> device;
    std::unique_ptr<World> world;
    std::unique_ptr<Material> referenceGlitch;
    std::shared_ptr<Material> referenceShafts;
};

// Into a destination of the image's size (the glitch's place when a hook follows it) and into
// one of another size, where every look samples with filtered fetches.
TEST_F(EffectReferencePixelTest, GlitchDrawsTheReferencePictureForEveryLookAndBlend) {
    const int w = 509, h = 287;
    const auto picture = makePicture(w, h);
    RenderTexture source(w, h, 0);
    Graphics::blit(picture.get(), &source);
    Shader::setGlobalVector("_Time", {0.07f, 1.37f, 2.74f, 4.11f});
    World glitchWorld;
    auto& glitch = glitchWorld.createObject("Main Camera").addComponent<GlitchImageEffect>();
    ASSERT_TRUE(glitch.enabled());
    glitch.noise = 0.35f;
    glitch.colored = 0.6f;
    glitch.interference = 60.0f;
    for (const auto& [dw, dh] : {std::pair{w, h}, std::pair{w + 3, h - 1}}) {
        RenderTexture made(dw, dh, 0);
        RenderTexture expected(dw, dh, 0);
        for (GlitchType type : {GlitchType::Type1, GlitchType::Type2, GlitchType::Type3, GlitchType::Type4}) {
            for (float blend : {1.0f, 0.6f, 0.0f, 1.5f, -0.5f}) {
                SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(type) << ", blend " << blend
                                                << ", into " << dw << "x" << dh);
                glitch.type = type;
                glitch.blend = blend;
                glitch.onRenderImage(&source, &made);
                glitch.setProperties(*referenceGlitch);
                Graphics::blit(&source, &expected, *referenceGlitch, static_cast<int>(type));
                const auto pixels = readBack(made);
                const bool sameSize = dw == w && dh == h;
                expectWithin(compare(pixels, readBack(expected)),
                             sameSize && blend > 0.0f && filtersRows(type) ? kRowFilter : kExact, pixels.size());
                if (!sameSize) continue;
                // The look does change the picture (but for a blend of 0 or less).
                const Difference fromPlain = compare(pixels, readBack(source));
                if (blend > 0.0f) {
                    EXPECT_GT(fromPlain.pixels, w * h / 20);
                } else {
                    EXPECT_EQ(fromPlain.pixels, 0);
                }
            }
        }
    }
}

// Shafts from a picture of an odd size (no depth texture: every pixel counts as sky), for
// blur counts and sample numbers around the level's, into a destination of the image's size
// and into one of another size (which the composite then resamples).
TEST_F(EffectReferencePixelTest, ShaftsDrawTheReferencePicture) {
    const int w = 509, h = 287;
    const auto picture = makePicture(w, h);
    RenderTexture source(w, h, 0);
    Graphics::blit(picture.get(), &source);
    Shader::setGlobalTexture("_CameraDepthTexture", nullptr);
    world = std::make_unique<World>();
    auto& cameraObject = world->createObject("Main Camera");
    auto& camera = cameraObject.addComponent<Camera>();
    auto& lighting = cameraObject.addComponent<BGVolumetricLighting>();
    lighting.volumetricLightingMaterial = std::make_shared<Material>(Shader::find("Hidden/BGVolumetricLighting"));
    BGMainLight& light = addShaftLight(-camera.viewportToWorldPoint({0.65f, 0.7f, 1.0f}));
    ASSERT_TRUE(light.UpdateViewPosition(camera));

    struct Case {
        int size, sampleNum, blurNum, destWidth, destHeight;
        float density, sampleWeight;
        float radius = 0.8f;
    };
    const Case cases[] = {
        {256, 24, 2, w, h, 0.5f, 1.0f},      // the level's settings
        {256, 24, 2, w, h, 0.5f, 0.9f},      // with a sample weight
        {64, 9, 3, w, h, 0.25f, 1.0f},       // the defaults, on a smaller shaft texture
        {100, 1, 0, w, h, 0.25f, 0.8f},      // no blur, one sample
        {256, 24, 1, 300, 170, 0.5f, 1.0f},  // a smaller destination
        {128, 7, 2, 640, 400, 0.4f, 0.9f},   // a larger one
        // Small lights, whose mask and first blurs are black over most of the texture (the
        // passes skip the samples that read only black there), and a density of 1 (no skip).
        {256, 24, 2, w, h, 0.5f, 1.0f, 0.2f},
        {128, 16, 3, w, h, 0.8f, 0.9f, 0.1f},
        {64, 24, 2, w, h, 1.0f, 1.0f, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << ", samples " << c.sampleNum << ", blurs " << c.blurNum
                                        << ", into " << c.destWidth << "x" << c.destHeight << ", radius " << c.radius);
        lighting.renderTextureSize = c.size;
        lighting.sampleNum = c.sampleNum;
        lighting.blurNum = c.blurNum;
        lighting.sampleDensity = c.density;
        light.lightingSampleWeight = c.sampleWeight;
        light.lightingRadius = c.radius;
        RenderTexture made(c.destWidth, c.destHeight, 0);
        RenderTexture expected(c.destWidth, c.destHeight, 0);
        BGPostProcessingBehavior::RenderOneLight(light, lighting, *lighting.volumetricLightingMaterial, &source,
                                                 &source, &made);
        BGPostProcessingBehavior::RenderOneLight(light, lighting, *referenceShafts, &source, &source, &expected);
        const auto pixels = readBack(made);
        expectWithin(compare(pixels, readBack(expected)), c.sampleWeight == 1.0f ? kExact : kLastBit,
                     pixels.size());
        if (c.destWidth == w) {
            EXPECT_GT(compare(pixels, readBack(source)).pixels, w * h / 10);  // the shafts show
        }
    }
    EXPECT_EQ(TemporaryPool::shared().inUseCount(), 0u);
}

// Camera frames: the new effects against the reference shaders in the same place of the chain,
// alone (the last hook writes the screen) and behind the projection camera, and every effect
// chained behind it.
TEST_F(EffectReferencePixelTest, CameraFramesMatchTheReferenceAloneAndBehindTheProjection) {
    struct Case {
        std::string name;
        bool lens = false;
        int glitchType = -1;  // -1: no glitch
        float blend = 1.0f;
        int shaftLights = 0;
        bool projection = false;
    };
    std::vector<Case> cases;
    for (bool projection : {false, true}) {
        const std::string where = projection ? "_behind_projection" : "_alone";
        for (int type = 0; type < 4; ++type) {
            for (float blend : {1.0f, 0.5f}) {
                cases.push_back({"glitch" + std::to_string(type) + "_blend" + std::to_string(blend) + where,
                                 false, type, blend, 0, projection});
            }
        }
        cases.push_back({"shafts" + where, false, -1, 1.0f, 1, projection});
        cases.push_back({"two_shafts" + where, false, -1, 1.0f, 2, projection});
    }
    cases.push_back({"lens_glitch_shafts_behind_projection", true, 0, 1.0f, 1, true});

    int saved = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryPool::shared().clear();
        buildScene();
        if (c.shaftLights >= 1) addShaftLight({0.0f, -0.25f, -1.0f});
        if (c.shaftLights >= 2) {
            BGMainLight& second = addShaftLight({0.3f, -0.15f, -1.0f});
            second.lightingRadius = 0.4f;
            second.lightingSampleWeight = 0.9f;
        }
        GameObject& object = world->createObject("Main Camera");
        object.setActive(false);
        object.transform().setPosition({0.0f, 1.6f, -4.0f});
        object.transform().setEulerAngles({5.0f, 0.0f, 0.0f});
        auto& camera = object.addComponent<Camera>();
        camera.backgroundColor = {0.35f, 0.5f, 0.75f, 1.0f};
        camera.fieldOfView = 60.0f;
        if (c.lens) object.addComponent<effects::LensEffectsDirtAndBloom>().Effect = effects::LensEffect::DirtAndBloom;
        GlitchImageEffect* glitch = nullptr;
        ReferenceGlitch* reference = nullptr;
        if (c.glitchType >= 0) {
            glitch = &object.addComponent<GlitchImageEffect>();
            glitch->type = static_cast<GlitchType>(c.glitchType);
            glitch->blend = c.blend;
            glitch->noise = 0.35f;
            glitch->colored = 0.6f;
            glitch->interference = 60.0f;
            reference = &object.addComponent<ReferenceGlitch>();
            reference->settings = glitch;
            reference->material = referenceGlitch.get();
            reference->setEnabled(false);
        }
        BGVolumetricLighting* lighting = nullptr;
        if (c.shaftLights > 0) {
            object.addComponent<BGPostProcessingBehavior>();
            lighting = &object.addComponent<BGVolumetricLighting>();
            lighting->volumetricLightingMaterial = std::make_shared<Material>(Shader::find("Hidden/BGVolumetricLighting"));
            lighting->renderTextureSize = 64;
            lighting->sampleNum = 24;
            lighting->sampleDensity = 0.5f;
            lighting->blurNum = 2;
        }
        if (c.projection) {
            auto& orvix = object.addComponent<Orvix>();
            projection::assignDefaultShaders(orvix);
            orvix.projectionType = projection::OrvixType::AdaptivePannini;
            orvix.fieldOfView = 80.0f;
            orvix.renderSizeFactor = 1.5f;
        }
        object.setActive(true);

        const auto pixels = frame();
        if (lighting) {
            ASSERT_EQ(object.getComponent<BGPostProcessingBehavior>()->inViewLights().size(),
                      static_cast<std::size_t>(c.shaftLights));
        }
        if (glitch) {
            glitch->setEnabled(false);
            reference->setEnabled(true);
        }
        if (lighting) lighting->volumetricLightingMaterial = referenceShafts;
        const auto expected = frame();
        const Difference d = compare(pixels, expected);
        // Where a hook follows the glitch, it writes a texture of the image's size.
        const bool rows = c.glitchType >= 0 && filtersRows(static_cast<GlitchType>(c.glitchType)) &&
                          (c.projection || c.shaftLights > 0);
        expectWithin(d, rows ? kRowFilter : c.shaftLights >= 2 ? kLastBit : kExact, pixels.size());
        if (d.pixels > 0 && saved < 4) {
            ++saved;
            save(pixels, kWidth, kHeight, "reference_" + c.name + "_made");
            save(expected, kWidth, kHeight, "reference_" + c.name + "_expected");
        }
        EXPECT_EQ(TemporaryPool::shared().inUseCount(), 0u);
        world.reset();
    }
}

}  // namespace
}  // namespace lurk
