#pragma once

// Fixtures of the projection camera's tests: a world with a render system on a null device
// (logic tests) or a GLES device (pixel tests), and a camera object that carries an Orvix
// component configured before it activates.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/render/device.h"
#include "engine/render/graphics.h"
#include "engine/render/null_device.h"
#include "engine/render/quality_settings.h"
#include "engine/render/render_system.h"
#include "engine/render/render_texture.h"
#include "engine/render/shader.h"
#include "engine/render/temporary_pool.h"
#include "engine/scene/world.h"
#include "projection/orvix.h"
#include "projection/projection_components.h"

namespace lurk::projection::test {

using namespace lurk::engine;

class OrvixTest : public ::testing::Test {
protected:
    void SetUp() override { makeNullDevice(1920, 1080); }

    void TearDown() override {
        // The world first: its components give their pool textures back.
        world_.reset();
        RenderTexture::setActive(nullptr);
        TemporaryPool::shared().clear();
        Shader::clearGlobals();
        GL::setWireframe(false);
        GL::setInvertCulling(false);
        QualitySettings::current() = QualitySettings{};
        Orvix::multipleCameraQuickFixId = 0;
        device.reset();
    }

    void makeNullDevice(int width, int height) {
        world_.reset();
        device.reset();
        DeviceConfig config;
        config.screenWidth = width;
        config.screenHeight = height;
        device = createDevice(DeviceKind::Null, config).device;
    }
    NullDevice& nullDevice() { return static_cast<NullDevice&>(*device); }

    World& world() {
        if (!world_) {
            world_ = std::make_unique<World>();
            world_->addSystem(std::make_unique<RenderSystem>()).presentEachFrame = false;
        }
        return *world_;
    }

    // A camera object "name" with an Orvix that `configure` sets up before it activates (the
    // default shaders are assigned first).
    Orvix& addOrvixCamera(const std::function<void(Camera&, Orvix&)>& configure = {},
                          const std::string& name = "Main Camera") {
        GameObject& object = world().createObject(name);
        object.setActive(false);
        Camera& camera = object.addComponent<Camera>();
        Orvix& orvix = object.addComponent<Orvix>();
        assignDefaultShaders(orvix);
        if (configure) configure(camera, orvix);
        object.setActive(true);
        return orvix;
    }

    void step(int frames = 1) { world().run(frames, 1.0f / 60.0f); }

    std::unique_ptr<Device> device;
    std::unique_ptr<World> world_;
};

// A pixel test's fixture: a GLES device, skipped where none can be made, except on CI.
class OrvixGlesTest : public OrvixTest {
protected:
    static constexpr int kScreenWidth = 320;
    static constexpr int kScreenHeight = 240;
    void SetUp() override {
        DeviceConfig config;
        config.screenWidth = kScreenWidth;
        config.screenHeight = kScreenHeight;
        auto made = createDevice(DeviceKind::Gles, config);
        if (!made.device) {
            if (std::getenv("CI")) FAIL() << "No EGL device on CI: " << made.error;
            GTEST_SKIP() << "No EGL device can be created on this machine: " << made.error;
        }
        device = std::move(made.device);
    }
};

// Records a camera's state at its stages, for tests of what holds inside a camera frame. Add it
// after the Orvix component: its hooks then run after Orvix's in each stage.
class StageProbe : public Component {
public:
    struct State {
        float nearClip = 0.0f;
        float farClip = 0.0f;
        float fieldOfView = 0.0f;
        Rect rect;
        bool customProjection = false;
        Matrix4x4 projection;
        Matrix4x4 worldToCamera;
        RenderTexture* target = nullptr;
        bool locked = false;
        int frames = 0;
    };
    State preCull;
    State preRender;
    State postRender;

    void onPreCull() override { record(preCull); }
    void onPreRender() override { record(preRender); }
    void onPostRender() override { record(postRender); }

private:
    void record(State& s) {
        Camera* c = getComponent<Camera>();
        Orvix* o = getComponent<Orvix>();
        s.nearClip = c->nearClipPlane;
        s.farClip = c->farClipPlane;
        s.fieldOfView = c->fieldOfView;
        s.rect = c->rect;
        s.customProjection = c->hasCustomProjection();
        s.projection = c->projectionMatrix();
        s.worldToCamera = c->worldToCameraMatrix();
        s.target = c->targetTexture;
        s.locked = o && o->CamSettingsLocked();
        ++s.frames;
    }
};

}  // namespace lurk::projection::test
