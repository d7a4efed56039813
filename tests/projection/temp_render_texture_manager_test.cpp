// TempRenderTextureManager: the scene camera's image in a pool texture of the raw image's size,
// held from one pre-cull of the post-effects camera to the next.

#include "projection/temp_render_texture_manager.h"

#include "engine/ui/raw_image.h"
#include "orvix_test_support.h"

namespace lurk::projection::test {
namespace {

// Every test calls build() before it steps a frame. The pointers are borrowed from the current
// world and go stale when world_ is reset, until build() runs again.
class TempRenderTextureManagerTest : public OrvixTest {
protected:
    // The scene camera (disabled, with an Orvix and a stage probe), the raw image and the
    // post-effects camera with the manager.
    void build(const std::function<void(Camera&, Orvix&)>& configureScene = {}) {
        orvix = &addOrvixCamera(
            [&](Camera& c, Orvix& o) {
                // Disabled so that the frame loop does not draw it by itself. Each render counted
                // by the probe then comes from the manager.
                c.setEnabled(false);
                // Runs after the default set-up so a test can override it. An empty std::function
                // must not be called, hence the check.
                if (configureScene) configureScene(c, o);
            },
            "Scene Camera");
        sceneCamera = orvix->GetCamera();
        // GetCamera() may still be null at this point, so the component is looked up on the same
        // object instead.
        if (!sceneCamera) sceneCamera = orvix->gameObject().getComponent<Camera>();
        stages = &orvix->gameObject().addComponent<StageProbe>();

        GameObject& ui = world().createObject("Raw Image");
        image = &ui.addComponent<RawImage>();
        // The fractional size shows that the texture size is cut and not rounded: 640.7 by 360.2
        // becomes 640 by 360, where rounding would give 641.
        image->rect = {10.0f, 20.0f, 640.7f, 360.2f};

        GameObject& postfx = world().createObject("PostFX Camera");
        // Kept inactive while it is wired, so the manager's activation already finds its scene
        // camera and raw image.
        postfx.setActive(false);
        postfxCamera = &postfx.addComponent<Camera>();
        postfxCamera->depth = 1.0f;
        manager = &postfx.addComponent<TempRenderTextureManager>();
        manager->sceneCamera = sceneCamera;
        manager->renderRawImage = image;
        postfx.setActive(true);
    }

    Orvix* orvix = nullptr;
    Camera* sceneCamera = nullptr;
    StageProbe* stages = nullptr;
    RawImage* image = nullptr;
    Camera* postfxCamera = nullptr;
    TempRenderTextureManager* manager = nullptr;
};

TEST_F(TempRenderTextureManagerTest, RendersTheSceneCameraThroughOrvixIntoTheRawImage) {
    // The factor applies to the projection's own target: 640 * 1.5 = 960 wide, while the shown
    // texture stays at 640.
    build([](Camera&, Orvix& o) { o.renderSizeFactor = 1.5f; });
    step();
    ASSERT_TRUE(manager->IsReadyToRender());
    EXPECT_EQ(manager->GetOrvix(), orvix);
    EXPECT_EQ(manager->postfxCamera.get(), postfxCamera);

    RenderTexture* shown = manager->TempTexture();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->width(), 640);
    EXPECT_EQ(shown->height(), 360);
    EXPECT_EQ(shown->filterMode(), FilterMode::Point);
    EXPECT_EQ(image->texture(), shown);
    EXPECT_TRUE(TemporaryPool::shared().owns(shown));

    // One render of the scene camera, through the projection into its own locked texture.
    EXPECT_EQ(stages->preCull.frames, 1);
    EXPECT_NE(stages->preCull.target, nullptr);
    EXPECT_NE(stages->preCull.target, shown);
    EXPECT_EQ(orvix->RenderTargetWidth(), 960);
    EXPECT_FALSE(sceneCamera->enabled());
    EXPECT_EQ(sceneCamera->targetTexture, nullptr);
    // Only the manager's texture is still held between frames.
    EXPECT_EQ(TemporaryPool::shared().inUseCount(), 1u);

    // Three more frames bring the count from 1 to 4. A texture leaked per frame would raise the
    // pool's in-use count above 1.
    step(3);
    EXPECT_EQ(stages->preCull.frames, 4);
    EXPECT_EQ(TemporaryPool::shared().inUseCount(), 1u);
    // Reads the texture again instead of using the earlier pointer, because the manager may hold a
    // different one after each pre-cull.
    EXPECT_EQ(image->texture(), manager->TempTexture());

    manager->destroy();
    step();
    EXPECT_EQ(TemporaryPool::shared().inUseCount(), 0u);
    // The raw image must let go as well, or it would go on showing a texture that is back in the
    // pool.
    EXPECT_EQ(image->texture(), nullptr);
}

TEST_F(TempRenderTextureManagerTest, TextureSettingsFollowTheSceneCameraAndQuality) {
    struct Case {
        RenderTextureDepthBitCount depth;
        RenderingPath path;
        int antiAliasing;
        bool hdr;
        ColorSpace space;
        int expectedDepth;
        int expectedSamples;
    };
    // Quality 0 still means one sample, and deferred rendering forces one sample although quality
    // asks for 4. The cast value 8 is not a depth the manager takes over, so it falls back to 24.
    const Case cases[] = {
        {RenderTextureDepthBitCount::Depth16, RenderingPath::Forward, 8, false, ColorSpace::Gamma,
         16, 8},
        {RenderTextureDepthBitCount::Depth32, RenderingPath::Forward, 0, true, ColorSpace::Linear,
         32, 1},
        {RenderTextureDepthBitCount::DepthStencil24, RenderingPath::Deferred, 4, false,
         ColorSpace::Gamma, 24, 1},
        {static_cast<RenderTextureDepthBitCount>(8), RenderingPath::Forward, 2, true,
         ColorSpace::Gamma, 24, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedDepth);
        // The world goes first, because its manager still holds a pool texture that the clear
        // would otherwise pull away from under it.
        world_.reset();
        TemporaryPool::shared().clear();
        // Quality is set before build() so that activation and the first frame both see this row's
        // values.
        QualitySettings::current().antiAliasing = c.antiAliasing;
        QualitySettings::current().activeColorSpace = c.space;
        build([&](Camera& camera, Orvix& o) {
            o.renderTextureDepthBits = c.depth;
            camera.renderingPath = c.path;
            camera.allowHDR = c.hdr;
        });
        step();
        RenderTexture* t = manager->TempTexture();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->depth(), c.expectedDepth);
        EXPECT_EQ(t->antiAliasing(), c.expectedSamples);
        EXPECT_EQ(t->format(), c.hdr ? RenderTextureFormat::ARGBHalf : RenderTextureFormat::ARGB32);
        // Gamma asks for sRGB read/write explicitly; linear for linear.
        if (!c.hdr) {
            EXPECT_EQ(t->sRGB(), c.space == ColorSpace::Gamma);
        }
    }
}

TEST_F(TempRenderTextureManagerTest, DisabledOrvixLetsTheSceneCameraRenderDirectly) {
    build();
    orvix->setEnabled(false);
    step();
    RenderTexture* shown = manager->TempTexture();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(stages->preCull.frames, 1);
    // With the projection off there is no texture in between: the camera draws straight into the
    // one the raw image shows, unlike in the first test.
    EXPECT_EQ(stages->preCull.target, shown);
    // The post-render hook of the post-effects camera cleared the direct render's target.
    EXPECT_EQ(sceneCamera->targetTexture, nullptr);
    EXPECT_FALSE(sceneCamera->enabled());
}

TEST_F(TempRenderTextureManagerTest, DoesNothingWithoutARawImageOrAnOrvix) {
    build();
    manager->renderRawImage = nullptr;
    // The field is cleared after activation but before the first frame, so no earlier texture can
    // hide the result.
    world().validate(*manager);
    step();
    EXPECT_EQ(manager->TempTexture(), nullptr);
    EXPECT_EQ(stages->preCull.frames, 0);

    // The second half starts from an empty world and uses only its own locals, as the fixture's
    // pointers now refer to destroyed objects.
    world_.reset();
    GameObject& plain = world().createObject("Plain Camera");
    Camera& camera = plain.addComponent<Camera>();
    camera.setEnabled(false);
    GameObject& ui = world().createObject("Raw Image");
    RawImage& raw = ui.addComponent<RawImage>();
    GameObject& postfx = world().createObject("PostFX Camera");
    postfx.setActive(false);
    postfx.addComponent<Camera>();
    auto& m = postfx.addComponent<TempRenderTextureManager>();
    // This camera's object has no Orvix, so the manager has both references set and still must not
    // become ready.
    m.sceneCamera = &camera;
    m.renderRawImage = &raw;
    postfx.setActive(true);
    step();
    EXPECT_FALSE(m.IsReadyToRender());
    EXPECT_EQ(m.TempTexture(), nullptr);
    EXPECT_EQ(raw.texture(), nullptr);
}

}  // namespace
}  // namespace lurk::projection::test
