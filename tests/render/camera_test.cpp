#include "engine/render/camera.h"

#include <gtest/gtest.h>

#include "engine/render/graphics.h"
#include "engine/render/graphics_trace.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitives.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"
#include "engine/render/temporary_pool.h"
#include "engine/scene/world.h"
#include "tests/render/render_test_support.h"

namespace lurk::engine {
namespace {

void expectNear(Vector3 a, Vector3 b, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

class CameraTest : public test::NullTest {};

TEST_F(CameraTest, MatricesAreAutomaticUntilSetAndReset) {
    Screen::setSize(200, 100);
    World world;
    world.addSystem(std::make_unique<RenderSystem>());
    auto& camera = world.createObject("cam").addComponent<Camera>();
    EXPECT_FLOAT_EQ(camera.aspect(), 2.0f);
    EXPECT_EQ(camera.projectionMatrix(), Matrix4x4::perspective(60, 2, 0.3f, 1000));

    camera.setAspect(1.0f);
    EXPECT_EQ(camera.projectionMatrix(), Matrix4x4::perspective(60, 1, 0.3f, 1000));
    Matrix4x4 custom = Matrix4x4::perspective(90, 1, 1, 10);
    camera.setProjectionMatrix(custom);
    camera.fieldOfView = 30;  // no effect while the projection is set
    EXPECT_EQ(camera.projectionMatrix(), custom);
    camera.resetProjectionMatrix();
    camera.resetAspect();
    EXPECT_EQ(camera.projectionMatrix(), Matrix4x4::perspective(30, 2, 0.3f, 1000));

    // The camera looks down -z of its own space: a point in front has negative view z.
    camera.transform().setPosition({0, 0, -5});
    Vector3 inView = camera.worldToCameraMatrix().multiplyPoint3x4({0, 0, 0});
    expectNear(inView, {0, 0, -5});
    camera.setWorldToCameraMatrix(Matrix4x4::identity());
    EXPECT_TRUE(camera.worldToCameraMatrix().isIdentity());
    EXPECT_EQ(camera.cullingMatrix(), camera.projectionMatrix());
    camera.resetWorldToCameraMatrix();
    expectNear(camera.worldToCameraMatrix().multiplyPoint3x4({0, 0, 0}), {0, 0, -5});
}

TEST_F(CameraTest, MappingsAgreeWithEachOther) {
    Screen::setSize(320, 180);
    World world;
    world.addSystem(std::make_unique<RenderSystem>());
    auto& camera = world.createObject("cam").addComponent<Camera>();
    camera.transform().setPosition({1, 2, -3});
    camera.transform().setEulerAngles({10, 20, 0});
    camera.rect = {0.25f, 0.0f, 0.5f, 1.0f};

    const Vector3 viewports[] = {{0.5f, 0.5f, 4}, {0.1f, 0.9f, 10}, {1, 0, 2.5f}};
    for (Vector3 v : viewports) {
        Vector3 world = camera.viewportToWorldPoint(v);
        expectNear(camera.worldToViewportPoint(world), v);
        Ray ray = camera.viewportPointToRay(v);
        // The ray starts on the near plane and passes through the point.
        EXPECT_NEAR(camera.worldToViewportPoint(ray.origin).z, camera.nearClipPlane, 1e-3f);
        Vector3 along = ray.origin + ray.direction * distance(ray.origin, world);
        expectNear(along, world, 2e-3f);
    }
    // Screen points are pixels of the camera's rect.
    expectNear(camera.viewportToScreenPoint({0, 0, 1}), {80, 0, 1});
    expectNear(camera.screenToViewportPoint({240, 180, 1}), {1, 1, 1});
    EXPECT_EQ(camera.pixelWidth(), 160);
}

// Writes the order of its image hook into a shared list and copies source to destination.
class ImageStep : public Component {
public:
    ImageStep(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
    void onPreCull() override { log_->push_back(name_ + ".preCull"); }
    void onPreRender() override { log_->push_back(name_ + ".preRender"); }
    void onPostRender() override { log_->push_back(name_ + ".postRender"); }
    void onRenderImage(RenderTexture* source, RenderTexture* destination) override {
        log_->push_back(name_ + ".image");
        sources.push_back(source);
        destinations.push_back(destination);
        Graphics::blit(source, destination);
    }
    std::vector<RenderTexture*> sources, destinations;

private:
    std::vector<std::string>* log_;
    std::string name_;
};

TEST_F(CameraTest, StagesRunInOrderAndImageHooksChain) {
    Screen::setSize(64, 32);
    World world;
    world.addSystem(std::make_unique<RenderSystem>());
    GameObject& o = world.createObject("cam");
    o.addComponent<Camera>();
    std::vector<std::string> log;
    auto& a = o.addComponent<ImageStep>(&log, "a");
    auto& b = o.addComponent<ImageStep>(&log, "b");
    world.step(0.016f);
    EXPECT_EQ(log, (std::vector<std::string>{"a.preCull", "b.preCull", "a.preRender",
                                             "b.preRender", "a.postRender", "b.postRender",
                                             "a.image", "b.image"}));
    ASSERT_EQ(a.destinations.size(), 1u);
    // b reads what a wrote; the last hook writes the screen.
    EXPECT_NE(a.destinations[0], nullptr);
    EXPECT_EQ(b.sources[0], a.destinations[0]);
    EXPECT_EQ(b.destinations[0], nullptr);
    EXPECT_EQ(a.sources[0]->width(), 64);
    EXPECT_EQ(TemporaryPool::shared().inUseCount(), 0u);
}

TEST_F(CameraTest, CamerasRenderInDepthOrderAndOnDemand) {
    World world;
    world.addSystem(std::make_unique<RenderSystem>());
    std::vector<std::string> log;
    GameObject& late = world.createObject("late");
    late.addComponent<Camera>().depth = 5;
    late.addComponent<ImageStep>(&log, "late");
    GameObject& early = world.createObject("early");
    early.addComponent<Camera>().depth = -1;
    early.addComponent<ImageStep>(&log, "early");
    world.step(0.016f);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "early.preCull");
    EXPECT_EQ(log.back(), "late.image");

    log.clear();
    late.getComponent<Camera>()->render();
    EXPECT_EQ(log.size(), 4u);
    EXPECT_EQ(log.front(), "late.preCull");
}

class CameraPixelTest : public test::GlesTest {};

TEST_F(CameraPixelTest, CubeLandsWherePredicted) {
    Screen::setSize(160, 120);
    World world;
    world.addSystem(std::make_unique<RenderSystem>());
    auto& camera = world.createObject("cam").addComponent<Camera>();
    camera.backgroundColor = Color::black();
    camera.transform().setPosition({0, 0, -10});

    struct Marker {
        Vector3 position;
        Color color;
    };
    const Marker markers[] = {{{0, 0, 0}, Color::red()},
                              {{2.5f, 1.5f, 2}, Color::green()},
                              {{-3, -1, 1}, Color::blue()}};
    std::shared_ptr<Mesh> cube = createPrimitiveMesh(PrimitiveType::Cube);
    auto unlit = std::make_shared<Material>(Shader::find("Unlit/Color"));
    for (const Marker& m : markers) {
        GameObject& o = world.createObject("marker");
        o.transform().setPosition(m.position);
        o.transform().setLocalScale({0.4f, 0.4f, 0.4f});
        auto& r = o.addComponent<MeshRenderer>();
        r.mesh = cube;
        r.material = unlit;
        r.color = m.color;
    }
    world.step(0.016f);
    auto pixels = test::readActive(160, 120);

    for (const Marker& m : markers) {
        Vector3 expected = camera.worldToScreenPoint(m.position);
        // Centroid of the marker's colour.
        double sx = 0, sy = 0;
        int n = 0;
        Color32 want = toColor32(m.color);
        for (int y = 0; y < 120; ++y) {
            for (int x = 0; x < 160; ++x) {
                if (test::near(test::at(pixels, 160, x, y), want, 8)) {
                    sx += x + 0.5;
                    sy += y + 0.5;
                    ++n;
                }
            }
        }
        ASSERT_GT(n, 0) << "marker at " << m.position.x << ", " << m.position.y;
        EXPECT_NEAR(sx / n, expected.x, 1.0);
        EXPECT_NEAR(sy / n, expected.y, 1.0);
    }
}

// A set-up hook that locks a pool texture as its camera's target for the frame (as the
// projection camera does), and an image hook that composes it elsewhere and gives it back.
class LockingHook : public Component {
public:
    bool lock = true;
    int extraWidth = 0;  // changes the size of the next lock, so the pool hands another texture
    RenderTexture* locked = nullptr;
    RenderTexture* source = nullptr;
    RenderTexture* destination = nullptr;
    std::size_t inUseDuringHook = 0;

    void onPreCull() override {
        Camera* c = getComponent<Camera>();
        if (locked) TemporaryPool::shared().release(locked);
        locked = lock ? TemporaryPool::shared().get(Screen::width() * 2 + extraWidth,
                                                    Screen::height() * 2, 24)
                      : nullptr;
        if (locked) c->targetTexture = locked;
    }
    void onRenderImage(RenderTexture* s, RenderTexture* d) override {
        source = s;
        destination = d;
        inUseDuringHook = TemporaryPool::shared().inUseCount();
        if (locked) {
            TemporaryPool::shared().release(locked);
            locked = nullptr;
            getComponent<Camera>()->targetTexture = nullptr;
        } else {
            Graphics::blit(s, d);
        }
    }
};

TEST_F(CameraTest, ACameraRendersIntoTheTargetItsSetUpHooksGaveIt) {
    Screen::setSize(64, 48);
    World world;
    world.addSystem(std::make_unique<RenderSystem>());
    auto& camera = world.createObject("cam").addComponent<Camera>();
    auto& hook = camera.gameObject().addComponent<LockingHook>();
    TemporaryPool& pool = TemporaryPool::shared();
    for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE(frame);
        world.step(1.0f / 60.0f);
        // The camera drew into the locked texture; the chain took no texture of its own.
        EXPECT_NE(hook.source, nullptr);
        EXPECT_EQ(hook.source->width(), 128);
        EXPECT_EQ(hook.destination, nullptr) << "the screen, where the camera's frame goes";
        EXPECT_EQ(hook.inUseDuringHook, 1u);
        EXPECT_EQ(pool.inUseCount(), 0u);
        EXPECT_EQ(pool.size(), 1u);
    }

    // A lock left from before the frame (an activation's refresh) that the set-up replaces with
    // another texture is no destination: the pool has it back.
    hook.onPreCull();
    hook.extraWidth = 2;
    world.step(1.0f / 60.0f);
    EXPECT_EQ(hook.source->width(), 130);
    EXPECT_EQ(hook.destination, nullptr);
    EXPECT_EQ(pool.inUseCount(), 0u);
    hook.extraWidth = 0;

    // A target the designer set is the chain's final destination, not its source.
    RenderTexture designerTarget(32, 24, 24);
    hook.lock = false;
    camera.targetTexture = &designerTarget;
    world.step(1.0f / 60.0f);
    EXPECT_NE(hook.source, &designerTarget);
    EXPECT_EQ(hook.source->width(), 32);
    EXPECT_EQ(hook.destination, &designerTarget);
    EXPECT_EQ(hook.inUseDuringHook, 1u);
    EXPECT_EQ(pool.inUseCount(), 0u);
}

// Reads the global depth texture in the camera's image hook, where the effects that use it run:
// copied into an 8-bit texture of its size, so any kind of texture reads back the same way.
class DepthReader : public Component {
public:
    void onRenderImage(RenderTexture* source, RenderTexture* destination) override {
        depth = Shader::getGlobalTexture("_CameraDepthTexture");
        width = 0;
        if (depth) {
            width = depth->width();
            RenderTexture copy(depth->width(), depth->height(), 0, RenderTextureFormat::ARGB32);
            Graphics::blit(depth, &copy);
            pixels = test::readBack(copy);
        }
        Graphics::blit(source, destination);
    }
    Texture* depth = nullptr;
    int width = 0;
    std::vector<Color32> pixels;
};

// The depth texture is the scene's own depth where the scene is drawn into a single-sampled
// texture with depth (drawn once), else a depth pass of its own; both hold the same values,
// light beams and other renderers that write no depth included, and the picture is the same.
TEST_F(CameraPixelTest, DepthTextureHoldsTheSceneDepthWhenAskedFor) {
    Screen::setSize(64, 48);
    Shader::loadFromSource(R"(@shader "Test/DepthlessGlow"
@pass 0
@blend additive
@zwrite off
@cull off
@vertex
void main() { gl_Position = _MatrixMVP * vec4(a_position, 1.0); }
@fragment
void main() { fragColor = vec4(0.2, 0.1, 0.0, 1.0); }
)");
    struct Run {
        std::vector<Color32> depth, screen;
        bool shared = false;
        std::size_t meshDraws = 0;
    };
    auto run = [](bool shareDepth) {
        World world;
        auto& system = world.addSystem(std::make_unique<RenderSystem>());
        system.shareDepthWithTarget = shareDepth;
        GameObject& cameraObject = world.createObject("cam");
        auto& camera = cameraObject.addComponent<Camera>();
        camera.transform().setPosition({0, 0, -5});
        camera.nearClipPlane = 1;
        camera.farClipPlane = 20;
        auto& reader = cameraObject.addComponent<DepthReader>();

        GameObject& wall = world.createObject("wall");
        wall.transform().setLocalScale({2, 2, 0.1f});  // its front face 4.95 in front
        auto& r = wall.addComponent<MeshRenderer>();
        r.mesh = createPrimitiveMesh(PrimitiveType::Cube);
        r.material = std::make_shared<Material>(Shader::find("Unlit/Color"));
        // A glow that writes no depth of its own, to the left in front of the wall.
        GameObject& glow = world.createObject("glow");
        glow.transform().setPosition({-1.5f, 0, -1});
        auto& g = glow.addComponent<MeshRenderer>();
        g.mesh = createPrimitiveMesh(PrimitiveType::Cube);
        g.material = std::make_shared<Material>(Shader::find("Test/DepthlessGlow"));

        world.step(0.016f);
        EXPECT_EQ(reader.width, 0) << "no depth texture unless the camera asks for one";

        camera.depthTextureMode = DepthTextureMode::Depth;
        Run result;
        for (int frame = 0; frame < 3; ++frame) {
            GraphicsTrace trace;
            Device::current()->setTrace(&trace);
            world.step(0.016f);
            Device::current()->setTrace(nullptr);
            result.meshDraws = trace.count(TraceOp::DrawMesh);
        }
        EXPECT_EQ(reader.width, 64);
        result.depth = reader.pixels;
        result.shared = dynamic_cast<RenderTextureDepth*>(reader.depth) != nullptr;
        result.screen = Screen::capture()->getPixels32();
        EXPECT_EQ(TemporaryPool::shared().inUseCount(), 0u);
        // Bound for the camera frame only: the pool has the texture back.
        EXPECT_EQ(Shader::getGlobalTexture("_CameraDepthTexture"), nullptr);
        return result;
    };
    const Run shared = run(true);
    const Run depthPass = run(false);
    EXPECT_TRUE(shared.shared);
    EXPECT_FALSE(depthPass.shared);
    // Scene drawn once, plus the glow's depth; against the scene twice.
    EXPECT_EQ(shared.meshDraws, 3u);
    EXPECT_EQ(depthPass.meshDraws, 4u);

    for (const Run* r : {&shared, &depthPass}) {
        ASSERT_EQ(r->depth.size(), 64u * 48u);
        // Window depth of a point d in front: (1/near - 1/d) / (1/near - 1/far), for the default
        // depth range; the 8-bit read-back gives it to about 1/255.
        const float d = 4.95f;
        const float expected = (1.0f - 1.0f / d) / (1.0f - 1.0f / 20.0f);
        EXPECT_NEAR(test::at(r->depth, 64, 36, 24).r / 255.0f, expected, 2.0f / 255.0f);
        EXPECT_EQ(test::at(r->depth, 64, 63, 47).r, 255);  // nothing there: the far plane
    }
    // The same depth everywhere (24-bit fixed point against 32-bit float: at most one level of
    // 255 in the read-back), the glow included, and the same picture.
    int worst = 0;
    for (std::size_t i = 0; i < shared.depth.size(); ++i) {
        worst = std::max(worst, std::abs(shared.depth[i].r - depthPass.depth[i].r));
    }
    EXPECT_LE(worst, 1);
    const float glowDepth = (1.0f - 1.0f / 3.5f) / (1.0f - 1.0f / 20.0f);  // its front, 3.5 away
    const int glowX = 64 / 2 - 14, glowY = 24;
    EXPECT_NEAR(test::at(shared.depth, 64, glowX, glowY).r / 255.0f, glowDepth, 3.0f / 255.0f);
    EXPECT_EQ(shared.screen, depthPass.screen);
}

}  // namespace
}  // namespace lurk::engine
