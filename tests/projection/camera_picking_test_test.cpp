// CameraPickingTest: start-up checks, picking through the projection, dragging and debug lines.

#include "projection/camera_picking_test.h"

#include "engine/physics/physics_world.h"
#include "engine/physics/sphere_collider.h"
#include "engine/render/debug_draw.h"
#include "orvix_test_support.h"

namespace lurk::projection::test {
namespace {

class CameraPickingTestTest : public OrvixTest {
protected:
    void SetUp() override {
        OrvixTest::SetUp();
        world().addSystem(std::make_unique<PhysicsWorld>());
        group = &world().createObject("Clickables");
    }

    Rigidbody& ball(const std::string& name, Vector3 position) {
        GameObject& object = world().createObject(name);
        object.transform().setPosition(position);
        object.addComponent<SphereCollider>().radius = 1.0f;
        Rigidbody& body = object.addComponent<Rigidbody>();
        body.useGravity = false;
        object.transform().setParent(&group->transform());
        return body;
    }

    CameraPickingTest& tool(OrvixType type = OrvixType::Pannini, float far = 1000.0f) {
        Orvix& orvix = addOrvixCamera([&](Camera& c, Orvix& o) {
            o.projectionType = type;
            c.farClipPlane = far;
        });
        auto& picker = orvix.gameObject().addComponent<CameraPickingTest>();
        picker.clickableObjectGroup = group;
        return picker;
    }

    // One frame with the left button at `pressed` and the mouse at the screen pixel (x, y).
    void frame(bool pressed, float x = 960.0f, float y = 540.0f, float scroll = 0.0f) {
        Input& input = world().input();
        input.setMouseButton(0, pressed);
        input.setMousePosition({x, y, 0.0f});
        input.setAxis("Mouse ScrollWheel", scroll);
        step();
    }

    GameObject* group = nullptr;
};

TEST_F(CameraPickingTestTest, StartUpReportsWhatIsMissing) {
    {
        LogCapture log;
        CameraPickingTest& picker = tool();
        picker.clickableObjectGroup = nullptr;
        step();
        EXPECT_FALSE(picker.IsInit());
        EXPECT_EQ(log.count(LogLevel::Warning,
                            "CameraRedBallClicker script must have a clickable object group to "
                            "work."),
                  1u);
        EXPECT_EQ(log.count(LogLevel::Error), 0u);
    }
    {
        LogCapture log;
        GameObject& bare = world().createObject("No Camera");
        auto& picker = bare.addComponent<CameraPickingTest>();
        picker.clickableObjectGroup = group;
        step();
        EXPECT_FALSE(picker.IsInit());
        ASSERT_EQ(log.count(LogLevel::Error), 1u);
        EXPECT_EQ(
            log.count(LogLevel::Error, "CameraRedBallClicker script must have a camera to work."),
            1u);
    }
    {
        LogCapture log;
        GameObject& plain = world().createObject("Plain Camera");
        plain.addComponent<Camera>();
        auto& picker = plain.addComponent<CameraPickingTest>();
        picker.clickableObjectGroup = group;
        step();
        EXPECT_FALSE(picker.IsInit());
        EXPECT_EQ(log.count(LogLevel::Error,
                            "CameraRedBallClicker script must have a "
                            "CustomCameraProjection to work."),
                  1u);
    }
}

TEST_F(CameraPickingTestTest, ClickPicksThroughTheProjectionAndDragsTowardsTheMouseRay) {
    Rigidbody& body = ball("Ball", {0.0f, 0.0f, 10.0f});
    CameraPickingTest& picker = tool();
    step();
    ASSERT_TRUE(picker.IsInit());
    EXPECT_EQ(picker.ClickableCount(), 1u);

    LogCapture log;
    frame(true);
    EXPECT_EQ(log.count(LogLevel::Info, "click on Ball"), 1u);
    EXPECT_EQ(picker.HeldObject(), &body);
    EXPECT_FLOAT_EQ(picker.ObjectDistance(), 7.5f);

    // Held: the body is pulled towards 7.5 units along the ray; the wheel moves that point.
    frame(true, 960.0f, 540.0f, 1.0f);
    EXPECT_LT(body.position().z, 10.0f);
    EXPECT_FLOAT_EQ(picker.ObjectDistance(), 7.5f * 1.1f);
    frame(true, 960.0f, 540.0f, -1.0f);
    EXPECT_FLOAT_EQ(picker.ObjectDistance(), 7.5f * 1.1f * 0.90909088f);
    const float kept = picker.ObjectDistance();
    frame(true);
    EXPECT_EQ(picker.ObjectDistance(), kept);

    frame(false);
    EXPECT_EQ(picker.HeldObject(), nullptr);
}

// Each drag frame pushes by the way to the target less a tenth of the body's velocity, so a
// moving body is damped rather than flung past the mouse.
TEST_F(CameraPickingTestTest, DragOfAMovingBodyDampsItsVelocity) {
    Rigidbody& body = ball("Ball", {0.0f, 0.0f, 10.0f});
    CameraPickingTest& picker = tool();
    step();
    frame(true);
    ASSERT_EQ(picker.HeldObject(), &body);
    const Vector3 moving{3.0f, -2.0f, 1.0f};
    body.setVelocity(moving);
    const Vector2 mouse{700.0f, 600.0f};
    frame(true, mouse.x, mouse.y);
    // The frame's physics step ran before the push: the body moved, its velocity unchanged.
    const Ray ray = picker.gameObject().getComponent<Orvix>()->ScreenPointToRay(mouse);
    const Vector3 target = ray.origin + ray.direction * picker.ObjectDistance();
    const Vector3 pushed = moving + (target - body.transform().position()) - 0.1f * moving;
    const Vector3 v = body.velocity();
    EXPECT_NEAR(v.x, pushed.x, 1e-4f);
    EXPECT_NEAR(v.y, pushed.y, 1e-4f);
    EXPECT_NEAR(v.z, pushed.z, 1e-4f);
}

TEST_F(CameraPickingTestTest, FirstClickableInOrderWinsAndTheFarPlaneLimitsTheRay) {
    Rigidbody& far = ball("Far", {0.0f, 0.0f, 20.0f});
    ball("Near", {0.0f, 0.0f, 5.0f});
    CameraPickingTest& picker = tool(OrvixType::Stereospherical, 15.0f);
    step();
    frame(true);
    // Far is listed first, but lies beyond the far clip distance: Near is picked.
    ASSERT_NE(picker.HeldObject(), nullptr);
    EXPECT_EQ(picker.HeldObject()->gameObject().name(), "Near");
    frame(false);

    picker.gameObject().getComponent<Camera>()->farClipPlane = 1000.0f;
    frame(true);
    EXPECT_EQ(picker.HeldObject(), &far);
}

TEST_F(CameraPickingTestTest, ViewportIncludesItsLowerEdgesOnly) {
    CameraPickingTest& picker = tool();
    picker.gameObject().getComponent<Orvix>()->viewportRect = {0.25f, 0.25f, 0.5f, 0.5f};
    step();
    struct Case {
        Vector2 point;
        bool inside;
    };
    const Case cases[] = {
        {{480.0f, 270.0f}, true},  {{1439.0f, 809.0f}, true}, {{1440.0f, 270.0f}, false},
        {{480.0f, 810.0f}, false}, {{479.0f, 500.0f}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(picker.IsScreenPointInViewport(c.point), c.inside)
            << c.point.x << "," << c.point.y;
    }
}

TEST_F(CameraPickingTestTest, DebugLinesOnlyWhenAsked) {
    ball("Ball", {0.0f, 0.0f, 10.0f});
    CameraPickingTest& picker = tool();
    step();
    frame(true);
    EXPECT_EQ(DebugDraw::count(world()), 0u);
    frame(false);

    picker.drawDebugLines = true;
    frame(true);
    // 17 row and 17 column crosses of three rays, 2 x 16 polyline segments, the red ray and
    // its cross; and one trail segment, since the ball is the object held last (the trail's
    // record survives the release).
    constexpr std::size_t kClick = 17u * 2u * 3u + 32u + 1u + 3u;
    EXPECT_EQ(DebugDraw::count(world()), kClick + 1u);
    frame(true);
    EXPECT_EQ(DebugDraw::count(world()), kClick + 2u);
}

TEST_F(CameraPickingTestTest, ProjectionWithoutPickingPicksNothingAndKeepsRunning) {
    ball("Ball", {0.0f, 0.0f, 10.0f});
    CameraPickingTest& picker = tool(OrvixType::VorlaneBuiltinFisheye);
    step();
    LogCapture log;
    frame(true);
    EXPECT_EQ(picker.HeldObject(), nullptr);
    EXPECT_TRUE(log.contains(LogLevel::Error, "isn't implemented"));
    EXPECT_EQ(log.count(LogLevel::Info), 0u);
}

}  // namespace
}  // namespace lurk::projection::test
