// The live inspector reads and edits a component's designer fields through its fields() list;
// an edit made before a frame is what the component works with in that frame, and its
// validation hook has run.

#include <gtest/gtest.h>

#include <memory>

#include "apps/lurk/inspector.h"
#include "apps/lurk/play_session.h"
#include "engine/render/device.h"
#include "engine/render/shader.h"
#include "engine/scene/component.h"
#include "engine/scene/fields.h"
#include "engine/scene/world.h"
#include "projection/orvix.h"
#include "projection/projection_components.h"

namespace lurk::app {
namespace {

using namespace lurk::engine;

struct Cone {
    float viewAngle = 100.0f;
    int rays = 3;
    void fields(FieldVisitor& v) {
        v("viewAngle", viewAngle);
        v("rays", rays);
    }
};

class Probe : public Component {
public:
    float speed = 2.0f;
    bool chasing = false;
    enum class Mode : std::int32_t { Idle, Patrol, Chase } mode = Mode::Patrol;
    Cone cone;
    std::vector<Vector3> points{{1, 2, 3}, {4, 5, 6}};
    Ref<GameObject> target;

    float speedSeen = -1.0f;
    float angleSeen = -1.0f;
    int validations = 0;

    void fields(FieldVisitor& v) override {
        v("speed", speed);
        v("chasing", chasing);
        v("mode", mode);
        v("cone", cone);
        v("points", points);
        v("target", target);
    }
    void update() override {
        speedSeen = speed;
        angleSeen = cone.viewAngle;
    }
    void onValidate() override { ++validations; }
};

TEST(InspectorTest, ListsEveryFieldWithItsPathAndMember) {
    World world;
    GameObject& other = world.createObject("Target");
    auto& probe = world.createObject("Probe").addComponent<Probe>();
    probe.target = &other;
    const auto fields = inspectFields(probe);
    struct Expected {
        const char* path;
        InspectedField::Kind kind;
        int depth;
        FieldValue value;
    };
    const Expected expected[] = {
        {"speed", InspectedField::Kind::Float, 0, 2.0f},
        {"chasing", InspectedField::Kind::Bool, 0, false},
        {"mode", InspectedField::Kind::Int, 0, 1},
        {"cone", InspectedField::Kind::Record, 0, {}},
        {"cone.viewAngle", InspectedField::Kind::Float, 1, 100.0f},
        {"cone.rays", InspectedField::Kind::Int, 1, 3},
        {"points", InspectedField::Kind::Array, 0, {}},
        {"points[0]", InspectedField::Kind::Vector3, 1, Vector3{1, 2, 3}},
        {"points[1]", InspectedField::Kind::Vector3, 1, Vector3{4, 5, 6}},
        {"target", InspectedField::Kind::Reference, 0, {}},
    };
    ASSERT_EQ(fields.size(), std::size(expected));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(expected[i].path);
        EXPECT_EQ(fields[i].path, expected[i].path);
        EXPECT_EQ(fields[i].kind, expected[i].kind);
        EXPECT_EQ(fields[i].depth, expected[i].depth);
        EXPECT_TRUE(fields[i].value == expected[i].value);
    }
    EXPECT_EQ(fields[6].count, 2u);
    EXPECT_EQ(fields[9].text, "Target");
    EXPECT_EQ(componentName(probe), typeid(Probe).name());
}

TEST(InspectorTest, AnEditIsSeenInTheSameFrame) {
    World world;
    auto& probe = world.createObject("Probe").addComponent<Probe>();
    world.step(1.0f / 60.0f);
    EXPECT_EQ(probe.speedSeen, 2.0f);

    ASSERT_TRUE(editField(probe, "speed", 7.5f));
    ASSERT_TRUE(editField(probe, "cone.viewAngle", 45.0f));
    EXPECT_EQ(probe.validations, 2);
    world.step(1.0f / 60.0f);
    EXPECT_EQ(probe.speedSeen, 7.5f);
    EXPECT_EQ(probe.angleSeen, 45.0f);

    // An unknown path or another kind changes nothing and validates nothing.
    EXPECT_FALSE(editField(probe, "speeed", 1.0f));
    EXPECT_FALSE(editField(probe, "speed", 3));
    EXPECT_FALSE(editField(probe, "cone", 1.0f));
    EXPECT_FALSE(editField(probe, "target", 1));
    EXPECT_EQ(probe.speed, 7.5f);
    EXPECT_EQ(probe.validations, 2);
    ASSERT_TRUE(editField(probe, "points[1]", Vector3{0, 0, 9}));
    EXPECT_EQ(probe.points[1].z, 9.0f);
    // An enumeration is edited as the integer its fields() gives, and stored as the enumeration.
    ASSERT_TRUE(editField(probe, "mode", 2));
    EXPECT_EQ(probe.mode, Probe::Mode::Chase);
}

// A designer switching the projection type in the inspector: the validation hook picks the
// shader of the new type at once, so the frame that follows draws through it.
TEST(InspectorTest, EditingTheProjectionTypeSwitchesItsShaderAtOnce) {
    auto device = createDevice(DeviceKind::Null, {.screenWidth = 320, .screenHeight = 180});
    PlaySession session({});
    ASSERT_TRUE(session.start("demo", 3));
    session.frame(1.0f / 60.0f, {});
    projection::Orvix* orvix = session.projection();
    ASSERT_NE(orvix, nullptr);
    ASSERT_TRUE(editField(*orvix, "projectionType",
                          static_cast<int>(projection::OrvixType::SimpleOversampling)));
    ASSERT_NE(orvix->OrvixShader(), nullptr);
    EXPECT_EQ(orvix->OrvixShader()->name(), projection::kOverSamplingShaderName);
    ASSERT_TRUE(editField(*orvix, "intensity", 0.25f));
    session.frame(1.0f / 60.0f, {});
    EXPECT_EQ(orvix->intensity, 0.25f);
    EXPECT_EQ(orvix->projectionType, projection::OrvixType::SimpleOversampling);
}

}  // namespace
}  // namespace lurk::app
