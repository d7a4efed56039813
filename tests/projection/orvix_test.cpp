// Orvix: settings and defaults, shader choice and resource checks with their messages, the
// lifecycle, and the per-frame camera set-up (field of view, pseudo-orthographic hold,
// oblique shear, adaptive intensity), on the null device.

#include <cmath>

#include "engine/core/time.h"
#include "engine/render/graphics_trace.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/scene/component_registry.h"
#include "orvix_test_support.h"

namespace lurk::projection::test {
namespace {

constexpr const char* kDisabledWarning =
    "Orvix has been disabled as it's not supported on the current platform.";

TEST(OrvixDefaults, FreshComponent) {
    Orvix orvix;
    EXPECT_EQ(orvix.projectionType, OrvixType::SimpleOversampling);
    EXPECT_EQ(orvix.fieldOfView, 80.0f);
    EXPECT_EQ(orvix.fieldOfViewSetting, FOVSettingType::Vertical);
    EXPECT_EQ(orvix.renderSizeFactor, 1.0f);
    EXPECT_EQ(orvix.projectionPrecision, 32);
    EXPECT_EQ(orvix.viewportRect, (Rect{0, 0, 1, 1}));
    EXPECT_EQ(orvix.renderTextureDepthBits, RenderTextureDepthBitCount::DepthStencil24);
    EXPECT_EQ(orvix.filterMode, OrvixFilterMode::SimpleBilinear);
    EXPECT_EQ(orvix.FieldOfViewY(), 90.0f);
    EXPECT_EQ(orvix.ObserverFOV(), 1.0f);
    EXPECT_TRUE(orvix.IsResolutionSupported());
    EXPECT_FALSE(orvix.IsInit());
    EXPECT_FALSE(orvix.CamSettingsLocked());
    EXPECT_EQ(orvix.screenshotSamplesX16.size(), 16u);
}

TEST(OrvixRegistry, SceneFilesCanNameTheComponents) {
    ComponentRegistry registry;
    registerProjectionComponents(registry);
    const ComponentRegistry::Entry* orvix = registry.find("Orvix");
    ASSERT_NE(orvix, nullptr);
    auto detached = orvix->makeDetached();
    EXPECT_NE(dynamic_cast<Orvix*>(detached.get()), nullptr);
    EXPECT_NE(registry.find("OrvixFrustumUpdater"), nullptr);
}

TEST_F(OrvixTest, SupportedSetUpLocksTheCameraIntoAnOversizedTexture) {
    LogCapture log;
    Orvix& orvix = addOrvixCamera([](Camera&, Orvix& o) { o.renderSizeFactor = 2.0f; });
    EXPECT_TRUE(orvix.IsInit());
    EXPECT_TRUE(orvix.IsSupported());
    ASSERT_NE(orvix.OrvixMaterial(), nullptr);
    EXPECT_EQ(orvix.OrvixMaterial()->hideFlags, HideFlags::HideAndDontSave);
    EXPECT_EQ(orvix.OrvixShader()->name(), "Hidden/Orvix/OverSampling");
    ASSERT_NE(orvix.OrvixTexture(), nullptr);
    EXPECT_EQ(orvix.GetCamera()->targetTexture, orvix.OrvixTexture());
    EXPECT_EQ(orvix.RenderTargetWidth(), 3840);
    EXPECT_EQ(orvix.RenderTargetHeight(), 2160);
    EXPECT_EQ(log.count(LogLevel::Error), 0u);

    // A whole frame ends with an unlocked camera that has its own settings.
    step();
    Camera& camera = *orvix.GetCamera();
    EXPECT_EQ(camera.targetTexture, nullptr);
    EXPECT_EQ(orvix.OrvixTexture(), nullptr);
    EXPECT_FALSE(camera.hasCustomProjection());
    EXPECT_EQ(camera.rect, (Rect{0, 0, 1, 1}));
    EXPECT_EQ(TemporaryPool::shared().inUseCount(), 0u);
    EXPECT_EQ(log.count(LogLevel::Error), 0u);
}

TEST_F(OrvixTest, ShaderChoiceFollowsTheType) {
    struct Case {
        OrvixType type;
        const char* shader;
    };
    const Case cases[] = {
        {OrvixType::SimpleOversampling, "Hidden/Orvix/OverSampling"},
        {OrvixType::VorlaneBuiltinFisheye, "Hidden/Orvix/VorlaneFishEye"},
        {OrvixType::Pannini, "Hidden/Orvix/StereoShapeProj"},
        {OrvixType::AdaptivePannini, "Hidden/Orvix/StereoShapeProj"},
        {OrvixType::Stereospherical, "Hidden/Orvix/StereoShapeProj"},
        {OrvixType::ObliqueOrthographic, "Hidden/Orvix/OverSampling"},
        {OrvixType::PseudoOrthographic, "Hidden/Orvix/OverSampling"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(toString(c.type)));
        Orvix& orvix = addOrvixCamera([&](Camera&, Orvix& o) { o.projectionType = c.type; });
        ASSERT_NE(orvix.OrvixShader(), nullptr);
        EXPECT_EQ(orvix.OrvixShader()->name(), c.shader);
        EXPECT_TRUE(orvix.IsSupported());
    }
}

TEST_F(OrvixTest, TypeZeroIsSwitchedOffSilentlyAfterActivation) {
    LogCapture log;
    Orvix& orvix =
        addOrvixCamera([](Camera&, Orvix& o) { o.projectionType = static_cast<OrvixType>(0); });
    EXPECT_EQ(log.count(LogLevel::Info, "Unknown Orvix Projection Type"), 1u);
    EXPECT_EQ(
        log.count(LogLevel::Error, "Orvix Shader not found or not recognized for 0 projection."),
        1u);
    step();  // the start hook looks for the shader once more
    EXPECT_EQ(log.count(LogLevel::Info, "Unknown Orvix Projection Type"), 2u);
    log.clear();
    step(3);
    EXPECT_TRUE(log.messages().empty());
    EXPECT_FALSE(orvix.IsSupported());
    EXPECT_EQ(orvix.OrvixTexture(), nullptr);
    EXPECT_EQ(orvix.RenderTargetWidth(), 0);
}

// The failures of the resource check: an error, then the warning, at every refresh (the
// activation's and each frame's), while the component stays enabled and copies the image.
TEST_F(OrvixTest, ResourceCheckFailuresAreReportedAtEveryRefresh) {
    Shader* broken = Shader::loadFromSource("@shader \"Test/Orvix/Broken\"\n@pass 0\n@vertex\n",
                                            "broken test shader");
    ASSERT_NE(broken, nullptr);
    struct Case {
        const char* name;
        std::function<void(Orvix&)> configure;
        const char* error;
        const char* activationError;  // RefreshShader's own message, or null
    };
    const Case cases[] = {
        {"missing shader", [](Orvix& o) { o.shaderStereoShapeProj = nullptr; },
         "Missing Orvix shader",
         "Orvix Shader not found or not recognized for Pannini projection."},
        {"unsupported shader", [&](Orvix& o) { o.shaderStereoShapeProj = broken; },
         "Orvix shader isn't supported on this platform.", nullptr},
        {"no image effects",
         [&](Orvix&) {
             DeviceCaps caps = nullDevice().caps();
             caps.supportsImageEffects = false;
             nullDevice().setCaps(caps);
         },
         "Orvix : current system doesn't supports ImageEffects.", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeNullDevice(640, 360);
        LogCapture log;
        Orvix& orvix = addOrvixCamera([&](Camera&, Orvix& o) {
            o.projectionType = OrvixType::Pannini;
            c.configure(o);
        });
        // The activation checks twice (shader refresh, viewport refresh) unless the shader
        // refresh stopped at its own error.
        EXPECT_EQ(log.count(LogLevel::Error, c.error), c.activationError ? 1u : 2u);
        if (c.activationError) {
            EXPECT_EQ(log.count(LogLevel::Error, c.activationError), 1u);
        }
        step();  // the start hook refreshes the effect once more
        log.clear();

        GraphicsTrace trace;
        device->setTrace(&trace);
        step(2);
        device->setTrace(nullptr);
        EXPECT_EQ(log.count(LogLevel::Error, c.error), 2u);
        EXPECT_EQ(log.count(LogLevel::Warning, kDisabledWarning), 2u);
        EXPECT_TRUE(orvix.enabled());
        EXPECT_FALSE(orvix.IsSupported());
        EXPECT_EQ(orvix.OrvixTexture(), nullptr);
        // The camera's own image is copied through to the screen, each frame.
        std::size_t plainCopiesToScreen = 0;
        for (const TraceRecord& r : trace.ofKind(TraceOp::Blit)) {
            if (r.material.empty() && r.dest == nullptr) ++plainCopiesToScreen;
        }
        EXPECT_EQ(plainCopiesToScreen, 2u);
        for (const TraceRecord& r : trace.ofKind(TraceOp::SetPass)) {
            EXPECT_FALSE(r.material.starts_with("Hidden/Orvix/")) << r.material;
        }
    }
}

TEST_F(OrvixTest, FieldOfViewSettings) {
    struct Case {
        FOVSettingType setting;
        float fieldOfView;
        int screenW, screenH;
        float expectedY;
    };
    const Case cases[] = {
        {FOVSettingType::Vertical, 80.0f, 800, 400, 80.0f},
        {FOVSettingType::Horizontal, 90.0f, 800, 400, 53.130102f},  // 2 acot(cot 45° x 2)
        {FOVSettingType::Diagonal, 90.0f, 500, 500, 70.528779f},    // 2 atan(1 / sqrt 2)
        {FOVSettingType::Horizontal, 90.0f, 500, 500, 90.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.setting));
        makeNullDevice(c.screenW, c.screenH);
        Orvix& orvix = addOrvixCamera([&](Camera&, Orvix& o) {
            o.fieldOfViewSetting = c.setting;
            o.fieldOfView = c.fieldOfView;
        });
        EXPECT_NEAR(orvix.FieldOfViewY(), c.expectedY, 1e-3f);
        EXPECT_EQ(orvix.GetCamera()->fieldOfView, orvix.FieldOfViewY());
    }
}

// An empty side of the viewport has no aspect: the field of view stays the last good one
// instead of becoming 180 degrees (no width, horizontal) or 0 (no height).
TEST_F(OrvixTest, AnEmptySizeKeepsTheLastFieldOfView) {
    for (FOVSettingType setting :
         {FOVSettingType::Vertical, FOVSettingType::Horizontal, FOVSettingType::Diagonal}) {
        for (Rect empty : {Rect{0, 0, 0, 1}, Rect{0, 0, 1, 0}, Rect{0, 0, 0, 0}}) {
            SCOPED_TRACE(::testing::Message() << static_cast<int>(setting) << " " << empty.width
                                              << "x" << empty.height);
            world_.reset();
            Orvix& orvix = addOrvixCamera([&](Camera&, Orvix& o) {
                o.fieldOfViewSetting = setting;
                o.fieldOfView = 90.0f;
            });
            step();
            const float good = orvix.FieldOfViewY();
            orvix.viewportRect = empty;
            step(2);
            EXPECT_FLOAT_EQ(orvix.FieldOfViewY(), good);
            EXPECT_FLOAT_EQ(orvix.GetCamera()->fieldOfView, good);
        }
    }
}

TEST_F(OrvixTest, PseudoOrthographicHoldsTheCameraForOneFrame) {
    Orvix& orvix = addOrvixCamera([](Camera& c, Orvix& o) {
        o.projectionType = OrvixType::PseudoOrthographic;
        o.orthographicSize = 100.0f;
        o.perspectiveOffset = 2000.0f;
        c.nearClipPlane = 0.3f;
        c.farClipPlane = 1000.0f;
    });
    auto& probe = orvix.gameObject().addComponent<StageProbe>();
    // The activation's refresh holds the camera until the next image hook.
    EXPECT_TRUE(orvix.CamSettingsLocked());
    step();

    const float expected = 2.0f * std::atan(100.0f / (2000.0f + 1000.3f * 0.5f)) * 57.29578f;
    EXPECT_NEAR(expected, 4.58f, 0.01f);
    EXPECT_NEAR(orvix.FieldOfViewY(), expected, 1e-4f);
    // Inside the frame: held, the far plane pushed out, then the near plane at pre-render.
    EXPECT_TRUE(probe.preCull.locked);
    EXPECT_FLOAT_EQ(probe.preCull.farClip, 4000.0f);
    EXPECT_FLOAT_EQ(probe.preCull.nearClip, 0.3f);
    EXPECT_FLOAT_EQ(probe.preRender.nearClip, 2000.3f);
    EXPECT_TRUE(probe.postRender.locked);
    // The eye stands perspectiveOffset behind the camera, looking down -z of its own frame.
    const Vector3 origin = probe.preCull.worldToCamera.multiplyPoint(Vector3{0, 0, 0});
    EXPECT_NEAR(origin.z, -2000.0f, 1e-2f);
    // After the frame: released.
    Camera& camera = *orvix.GetCamera();
    EXPECT_FALSE(orvix.CamSettingsLocked());
    EXPECT_FLOAT_EQ(camera.nearClipPlane, 0.3f);
    EXPECT_FLOAT_EQ(camera.farClipPlane, 1000.0f);
    EXPECT_FALSE(camera.hasCustomProjection());
}

TEST_F(OrvixTest, PseudoOrthographicWithoutSizeDoesNotHold) {
    Orvix& orvix = addOrvixCamera([](Camera&, Orvix& o) {
        o.projectionType = OrvixType::PseudoOrthographic;
        o.orthographicSize = 0.0f;
    });
    auto& probe = orvix.gameObject().addComponent<StageProbe>();
    step();
    EXPECT_EQ(orvix.FieldOfViewY(), 0.0f);
    EXPECT_FALSE(probe.preCull.locked);
    EXPECT_FLOAT_EQ(probe.preRender.farClip, 1000.0f);
    EXPECT_FLOAT_EQ(probe.preRender.nearClip, 0.3f);
}

TEST_F(OrvixTest, ObliqueShearNeedsAnOrthographicSize) {
    struct Case {
        float cameraOrthoSize;
        float expectedM02;
    };
    // Screen 1920 x 1080: aspect 16/9.
    const Case cases[] = {{0.0f, 0.0f}, {5.0f, 1.0f / (5.0f * 16.0f / 9.0f)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cameraOrthoSize);
        Orvix& orvix = addOrvixCamera([&](Camera& cam, Orvix& o) {
            o.projectionType = OrvixType::ObliqueOrthographic;
            o.obliqueBias = {1.0f, 0.5f};
            o.obliqueZeroDistance = 2.0f;
            cam.orthographicSize = c.cameraOrthoSize;
        });
        auto& probe = orvix.gameObject().addComponent<StageProbe>();
        step();
        const Matrix4x4& p = probe.preRender.projection;
        EXPECT_NEAR(p.m(0, 2), c.expectedM02, 1e-5f);
        EXPECT_NEAR(p.m(0, 3), c.expectedM02 * 2.0f, 1e-5f);
        EXPECT_NEAR(p.m(1, 2), c.cameraOrthoSize != 0.0f ? 0.5f / c.cameraOrthoSize : 0.0f, 1e-5f);
    }
}

TEST_F(OrvixTest, AdaptiveIntensityFactorFollowsThePitch) {
    struct Case {
        float pitchDegrees;  // positive looks down
        bool automatic;
        float expected;
    };
    const Case cases[] = {
        {0.0f, false, 1.0f}, {0.0f, true, 1.0f}, {90.0f, false, 0.0f}, {90.0f, true, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pitchDegrees);
        Orvix& orvix = addOrvixCamera([&](Camera& cam, Orvix& o) {
            o.projectionType = OrvixType::AdaptivePannini;
            o.isAdaptiveAutomatic = c.automatic;
            o.adaptiveTolerance = 0.76f;
            cam.transform().setEulerAngles({c.pitchDegrees, 0.0f, 0.0f});
        });
        EXPECT_NEAR(orvix.IntensityFactor(), c.expected, 1e-5f);
    }
    Orvix& level = addOrvixCamera();
    EXPECT_EQ(level.GetIntensityFactor(OrvixType::Pannini), 1.0f);
}

TEST_F(OrvixTest, ProjectionBiasTurnsTheProjection) {
    Orvix& orvix = addOrvixCamera([](Camera&, Orvix& o) {
        o.projectionType = OrvixType::Pannini;
        o.SetProjectionBias({0.75f, 0.25f});  // a bias left from before the start is cleared
    });
    auto& probe = orvix.gameObject().addComponent<StageProbe>();
    step();
    EXPECT_EQ(orvix.ProjectionBias(), (Vector2{0.0f, 0.0f}));
    const Matrix4x4 plain = probe.preRender.projection;
    orvix.SetProjectionBias({0.5f, -0.5f});
    step();
    const Matrix4x4 biased = probe.preRender.projection;
    EXPECT_NE(plain, biased);
    // A bias of 0.5 turns the view by about a quarter of a texel to the right and down.
    const Vector3 centre = biased.multiplyPoint(Vector3{0, 0, -10});
    EXPECT_NEAR(centre.x * 0.5f * 1920.0f, 0.25f, 0.1f);
    EXPECT_LT(centre.y, 0.0f);
}

TEST_F(OrvixTest, RenderingTimeStepMeasuresTheWallClockBetweenRefreshes) {
    auto clock = std::make_shared<ManualClock>();
    world().setClock(clock);
    Orvix& orvix = addOrvixCamera();
    EXPECT_FLOAT_EQ(orvix.RenderingTimeStep(), 0.016666668f);
    step();  // the first frame's refresh
    clock->advance(0.25);
    step();
    EXPECT_NEAR(orvix.RenderingTimeStep(), 0.25f, 1e-6f);
}

TEST_F(OrvixTest, ATypeChangeTakesEffectAtTheNextValidation) {
    Orvix& orvix = addOrvixCamera();
    step();  // the start hook's refresh is behind
    orvix.projectionType = OrvixType::Stereospherical;
    step();
    EXPECT_EQ(orvix.OrvixShader()->name(), "Hidden/Orvix/OverSampling");
    world().validate(orvix);
    EXPECT_EQ(orvix.OrvixShader()->name(), "Hidden/Orvix/StereoShapeProj");
    EXPECT_EQ(orvix.ProjectionMesh()->vertexCount(), 33 * 33);
}

TEST_F(OrvixTest, DisablingMidFrameGivesTheCameraBack) {
    Orvix& orvix = addOrvixCamera([](Camera&, Orvix& o) { o.renderSizeFactor = 1.5f; });
    // The activation's refresh locked a texture as the camera's target.
    ASSERT_NE(orvix.GetCamera()->targetTexture, nullptr);
    orvix.setEnabled(false);
    EXPECT_EQ(orvix.GetCamera()->targetTexture, nullptr);
    EXPECT_EQ(TemporaryPool::shared().inUseCount(), 0u);
    // A validation while disabled refreshes but locks nothing: no image hook would release it.
    world().validate(orvix);
    EXPECT_EQ(orvix.GetCamera()->targetTexture, nullptr);
    step();
    EXPECT_EQ(TemporaryPool::shared().inUseCount(), 0u);
    // Reactivation keeps the settings and recomputes the sizes.
    orvix.setEnabled(true);
    EXPECT_EQ(orvix.RenderTargetWidth(), 2880);
    EXPECT_NE(orvix.OrvixTexture(), nullptr);
}

// A disabled component sets nothing up: a validation (a designer's edit) while disabled leaves
// the camera's clip planes, field of view, viewport and matrices as they were, and holds nothing.
TEST_F(OrvixTest, ValidatingADisabledComponentLeavesTheCameraAlone) {
    for (OrvixType type : {OrvixType::PseudoOrthographic, OrvixType::Pannini,
                           OrvixType::ObliqueOrthographic, OrvixType::SimpleOversampling}) {
        SCOPED_TRACE(std::string(toString(type)));
        world_.reset();
        Orvix& orvix = addOrvixCamera([&](Camera& c, Orvix& o) {
            o.projectionType = type;
            o.renderSizeFactor = 1.5f;
            c.fieldOfView = 60.0f;
            c.orthographicSize = 5.0f;
        });
        step();
        orvix.setEnabled(false);
        Camera& camera = *orvix.GetCamera();
        camera.fieldOfView = 60.0f;
        const Rect rect = camera.rect;
        orvix.fieldOfView = 100.0f;
        world().validate(orvix);
        EXPECT_FALSE(orvix.CamSettingsLocked());
        EXPECT_FLOAT_EQ(camera.nearClipPlane, 0.3f);
        EXPECT_FLOAT_EQ(camera.farClipPlane, 1000.0f);
        EXPECT_FLOAT_EQ(camera.fieldOfView, 60.0f);
        EXPECT_EQ(camera.rect, rect);
        EXPECT_FALSE(camera.hasCustomProjection());
        EXPECT_EQ(camera.projectionMatrix(),
                  Matrix4x4::perspective(60.0f, camera.aspect(), 0.3f, 1000.0f));
        EXPECT_EQ(camera.targetTexture, nullptr);
        step();
        EXPECT_FALSE(camera.hasCustomProjection());
        EXPECT_EQ(TemporaryPool::shared().inUseCount(), 0u);
    }
}

TEST_F(OrvixTest, DisablingWhileThePseudoOrthographicSetUpHoldsTheCameraReleasesIt) {
    Orvix& orvix = addOrvixCamera([](Camera& c, Orvix& o) {
        o.projectionType = OrvixType::PseudoOrthographic;
        c.nearClipPlane = 0.3f;
        c.farClipPlane = 1000.0f;
        c.transform().setPosition({1.0f, 2.0f, 3.0f});
    });
    Camera& camera = *orvix.GetCamera();
    // The activation's refresh holds the camera until an image hook that will not come.
    ASSERT_TRUE(orvix.CamSettingsLocked());
    ASSERT_FLOAT_EQ(camera.farClipPlane, 4000.0f);
    orvix.setEnabled(false);
    EXPECT_FALSE(orvix.CamSettingsLocked());
    EXPECT_FLOAT_EQ(camera.nearClipPlane, 0.3f);
    EXPECT_FLOAT_EQ(camera.farClipPlane, 1000.0f);
    EXPECT_FALSE(camera.hasCustomProjection());
    EXPECT_FLOAT_EQ(camera.aspect(), 1920.0f / 1080.0f);
    // The view is the camera's own again (its eye at the camera, not moved back), and so is the
    // culling matrix.
    const Vector3 eye = camera.worldToCameraMatrix().multiplyPoint(Vector3{1.0f, 2.0f, 3.0f});
    EXPECT_NEAR(eye.magnitude(), 0.0f, 1e-4f);
    EXPECT_EQ(camera.cullingMatrix(), camera.projectionMatrix() * camera.worldToCameraMatrix());
}

TEST_F(OrvixTest, WithoutACameraNothingHappens) {
    LogCapture log;
    GameObject& object = world().createObject("No camera");
    object.setActive(false);
    Orvix& orvix = object.addComponent<Orvix>();
    assignDefaultShaders(orvix);
    object.setActive(true);
    world().validate(orvix);
    step(2);
    EXPECT_FALSE(orvix.IsInit());
    EXPECT_EQ(orvix.OrvixTexture(), nullptr);
    EXPECT_EQ(log.count(LogLevel::Error), 0u);
}

}  // namespace
}  // namespace lurk::projection::test
