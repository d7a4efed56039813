#include "engine/scene/transform.h"

#include <gtest/gtest.h>

#include "engine/scene/world.h"

namespace lurk::engine {
namespace {

void expectNear(Vector3 a, Vector3 b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(Transform, SetParentKeepsTheWorldPlacement) {
    World world;
    Transform& parent = world.createObject("parent").transform();
    Transform& child = world.createObject("child").transform();
    parent.setPosition({10, 0, 5});
    parent.setRotation(Quaternion::euler(0, 90, 0));
    parent.setLocalScale({2, 2, 2});
    child.setPosition({1, 2, 3});
    child.setRotation(Quaternion::euler(10, 20, 30));

    child.setParent(&parent);
    expectNear(child.position(), {1, 2, 3});
    EXPECT_LT(angle(child.rotation(), Quaternion::euler(10, 20, 30)), 0.01f);
    expectNear(child.lossyScale(), {1, 1, 1});
    // Local position: (1,2,3) - (10,0,5) = (-9,2,-2), unrotated by yaw 90, halved.
    expectNear(child.localPosition(), {1.0f, 1.0f, -4.5f});

    // Moving the parent carries the child.
    parent.translate({0, 1, 0}, Space::World);
    expectNear(child.position(), {1, 3, 3});

    // Without keeping the world placement the local values stay as they were.
    Vector3 local = child.localPosition();
    child.setParent(nullptr, false);
    expectNear(child.position(), local);
}

TEST(Transform, PointAndDirectionConversionsRoundTrip) {
    World world;
    Transform& t = world.createObject().transform();
    t.setPosition({1, 2, 3});
    t.setRotation(Quaternion::euler(30, 45, 10));
    t.setLocalScale({2, 3, 4});
    const Vector3 points[] = {{0, 0, 0}, {1, 0, 0}, {-5, 7, 2.5f}};
    for (Vector3 p : points) {
        expectNear(t.inverseTransformPoint(t.transformPoint(p)), p);
        expectNear(t.inverseTransformDirection(t.transformDirection(p)), p);
        expectNear(t.inverseTransformVector(t.transformVector(p)), p);
    }
    expectNear(t.transformPoint({0, 0, 0}), {1, 2, 3});
    EXPECT_NEAR(t.transformDirection({0, 0, 1}).magnitude(), 1.0f, 1e-5f);
}

TEST(Transform, DirectionsFollowTheLeftHandedFrame) {
    World world;
    Transform& t = world.createObject().transform();
    t.setEulerAngles({0, 90, 0});
    expectNear(t.forward(), {1, 0, 0});
    expectNear(t.right(), {0, 0, -1});
    expectNear(t.up(), {0, 1, 0});
    EXPECT_NEAR(t.eulerAngles().y, 90.0f, 1e-3f);

    t.setRotation(Quaternion::identity());
    t.rotate(Vector3::right(), 90.0f);  // pitch down
    expectNear(t.forward(), {0, -1, 0});
}

TEST(Transform, RotateAndTranslateInLocalOrWorldSpace) {
    World world;
    Transform& t = world.createObject().transform();
    t.setEulerAngles({0, 90, 0});
    t.translate({0, 0, 2});  // along its own forward, which is world +x
    expectNear(t.position(), {2, 0, 0});
    t.translate({0, 0, 2}, Space::World);
    expectNear(t.position(), {2, 0, 2});

    // A world-space rotation about world x after the yaw differs from a local one.
    Transform& a = world.createObject().transform();
    Transform& b = world.createObject().transform();
    a.setEulerAngles({0, 90, 0});
    b.setEulerAngles({0, 90, 0});
    a.rotate(Vector3::right(), 90.0f, Space::Self);
    b.rotate(Vector3::right(), 90.0f, Space::World);
    expectNear(a.forward(), {0, -1, 0});
    expectNear(b.forward(), {1, 0, 0});
    expectNear(b.up(), {0, 0, 1});

    Transform& c = world.createObject().transform();
    c.setPosition({1, 0, 0});
    c.rotateAround({0, 0, 0}, Vector3::up(), 90.0f);
    expectNear(c.position(), {0, 0, -1});
}

TEST(Transform, ParentingUnderOwnDescendantIsRefused) {
    World world;
    Transform& a = world.createObject("a").transform();
    Transform& b = world.createObject("b").transform();
    b.setParent(&a);
    a.setParent(&b);
    EXPECT_EQ(a.parent(), nullptr);
    EXPECT_EQ(b.parent(), &a);
    EXPECT_EQ(a.find("b"), &b);
    EXPECT_TRUE(b.isChildOf(a));
    EXPECT_EQ(&b.root(), &a);
}

}  // namespace
}  // namespace lurk::engine
