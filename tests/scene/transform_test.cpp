/*
 * Exercises the link between the local values a transform stores and the world placement derived
 * from them through its parents. A long pseudo-random run mixes changes and reads over a forest of
 * objects and compares the reads exactly with a plain recursive calculation. The remaining tests
 * use small cases that can be worked by hand, covering reparenting, conversions between spaces,
 * axis directions, rotation spaces and refused cycles. Each test builds its own World, and the
 * Transform references it takes are used only while that World is in scope.
 */
#include "engine/scene/transform.h"

#include <gtest/gtest.h>

#include "engine/scene/world.h"

#include <string>
#include <vector>

namespace lurk::engine {
namespace {

// Compares axis by axis so that a failure names the component that is off. The tolerance is
// absolute: rotations by 90 degrees leave tiny float residues where the expected value is exactly
// 0.
void expectNear(Vector3 a, Vector3 b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The world placement is cached; whatever sequence of changes and reads, what a transform
// reports is bit for bit what a walk from its root gives.
TEST(Transform, CachedWorldPlacementAlwaysEqualsAWalkFromTheRoot) {
    World world;
    std::vector<GameObject*> objects;
    for (int i = 0; i < 40; ++i) objects.push_back(&world.createObject("o" + std::to_string(i)));
    // The fixed seed lets a failure be replayed: the op number in the message leads back to the
    // same point of the run.
    std::uint32_t state = 12345;
    const auto next = [&](std::uint32_t n) {
        // Unsigned overflow wraps by definition, which this generator relies on. The low 8 bits
        // are dropped because they repeat with short periods, which would show in small draws such
        // as next(2).
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    // Gives -10 to 10 in steps of 0.01; a draw of 1500 becomes 15 - 10 = 5.
    const auto value = [&] { return static_cast<float>(next(2001)) / 100.0f - 10.0f; };
    // The reference calculation: it reads only local values and parent links, so it cannot inherit
    // a stale cached result. Its order of multiplication matters, since float products are not
    // associative and the results are compared exactly.
    struct Walk {
        static Matrix4x4 matrix(const Transform& t) {
            const Matrix4x4 local = Matrix4x4::trs(t.localPosition(), t.localRotation(), t.localScale());
            return t.parent() ? matrix(*t.parent()) * local : local;
        }
        static Quaternion rotation(const Transform& t) {
            return t.parent() ? rotation(*t.parent()) * t.localRotation() : t.localRotation();
        }
        static Vector3 lossyScale(const Transform& t) {
            // Scales are combined down the chain without regard to rotation, unlike in the matrix.
            return t.parent() ? scale(lossyScale(*t.parent()), t.localScale()) : t.localScale();
        }
    };
    // Draws 0 to 5 change something and 6 and 7 read, so about a quarter of the operations are
    // checks and several changes usually pile up between them.
    for (int op = 0; op < 4000; ++op) {
        Transform& t = objects[next(static_cast<std::uint32_t>(objects.size()))]->transform();
        switch (next(8)) {
            case 0: t.setLocalPosition({value(), value(), value()}); break;
            case 1: t.setLocalRotation(Quaternion::euler(value() * 18, value() * 18, value() * 18)); break;
            // Keeps each factor between 0.5 and 1.5. A zero scale would make a parent's matrix
            // impossible to invert, and setting a world position under that parent needs the
            // inverse.
            case 2: t.setLocalScale({1 + value() / 20, 1 + value() / 20, 1 + value() / 20}); break;
            case 3: t.setPosition({value(), value(), value()}); break;
            case 4: t.rotate({0, 1, 0}, value() * 9, Space::World); break;
            case 5: {
                Transform& p = objects[next(static_cast<std::uint32_t>(objects.size()))]->transform();
                // The pick may be t itself or one of its descendants. One draw in four detaches
                // instead, so the forest keeps breaking up; the last argument chooses between
                // keeping the world placement and keeping the local values.
                t.setParent(next(4) == 0 ? nullptr : &p, next(2) == 0);  // cycles are refused
                break;
            }
            default: {
                // Reads leave parts of the forest clean and parts dirty.
                const Matrix4x4 m = t.localToWorldMatrix();
                const Matrix4x4 expected = Walk::matrix(t);
                for (int k = 0; k < 16; ++k) ASSERT_EQ(m[k], expected[k]) << "op " << op;
                const Quaternion r = t.rotation(), er = Walk::rotation(t);
                // Compares components, not angles: q and -q are the same rotation but count as
                // different here.
                ASSERT_TRUE(r.x == er.x && r.y == er.y && r.z == er.z && r.w == er.w) << "op " << op;
                ASSERT_EQ(t.lossyScale(), Walk::lossyScale(t)) << "op " << op;
                // The position is the parent's matrix applied to the local position. Taking it
                // from the object's own matrix could round differently and fail the exact
                // comparison.
                const Vector3 expectedPosition =
                    t.parent() ? Walk::matrix(*t.parent()).multiplyPoint3x4(t.localPosition())
                               : t.localPosition();
                ASSERT_EQ(t.position(), expectedPosition) << "op " << op;
                break;
            }
        }
    }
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
    // The child's local scale has become 0.5, which the parent's 2 brings back to 1.
    expectNear(child.lossyScale(), {1, 1, 1});
    // Local position: (1,2,3) - (10,0,5) = (-9,2,-2), unrotated by yaw 90, halved.
    expectNear(child.localPosition(), {1.0f, 1.0f, -4.5f});

    // Moving the parent carries the child.
    parent.translate({0, 1, 0}, Space::World);
    expectNear(child.position(), {1, 3, 3});

    // Without keeping the world placement the local values stay as they were.
    Vector3 local = child.localPosition();
    // The local position (1, 1, -4.5) is now read as a world position, so the child jumps there
    // from (1, 3, 3).
    child.setParent(nullptr, false);
    expectNear(child.position(), local);
}

TEST(Transform, PointAndDirectionConversionsRoundTrip) {
    World world;
    Transform& t = world.createObject().transform();
    t.setPosition({1, 2, 3});
    t.setRotation(Quaternion::euler(30, 45, 10));
    // Three different factors together with a rotation expose swapped axes or an inverse applied
    // in the wrong order, which a uniform scale would hide.
    t.setLocalScale({2, 3, 4});
    const Vector3 points[] = {{0, 0, 0}, {1, 0, 0}, {-5, 7, 2.5f}};
    for (Vector3 p : points) {
        expectNear(t.inverseTransformPoint(t.transformPoint(p)), p);
        expectNear(t.inverseTransformDirection(t.transformDirection(p)), p);
        expectNear(t.inverseTransformVector(t.transformVector(p)), p);
    }
    expectNear(t.transformPoint({0, 0, 0}), {1, 2, 3});
    // Directions ignore scale; with it, the length would be 4.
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

    // rotate() builds on the current rotation, so the yaw has to be cleared first.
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
    // After the yaw, a's own right axis is world -z, so the pitch tips its forward from +x to
    // straight down. For b the axis is world +x, where its forward already points: forward stays
    // and up swings to +z.
    a.rotate(Vector3::right(), 90.0f, Space::Self);
    b.rotate(Vector3::right(), 90.0f, Space::World);
    expectNear(a.forward(), {0, -1, 0});
    expectNear(b.forward(), {1, 0, 0});
    expectNear(b.up(), {0, 0, 1});

    Transform& c = world.createObject().transform();
    c.setPosition({1, 0, 0});
    // Moves the position around the pivot: a yaw of 90 takes +x to -z.
    c.rotateAround({0, 0, 0}, Vector3::up(), 90.0f);
    expectNear(c.position(), {0, 0, -1});
}

TEST(Transform, ParentingUnderOwnDescendantIsRefused) {
    World world;
    Transform& a = world.createObject("a").transform();
    Transform& b = world.createObject("b").transform();
    b.setParent(&a);
    // Accepting this would close a loop, and a walk up to the root would never end. The refused
    // call leaves both links as they were.
    a.setParent(&b);
    EXPECT_EQ(a.parent(), nullptr);
    EXPECT_EQ(b.parent(), &a);
    EXPECT_EQ(a.find("b"), &b);
    EXPECT_TRUE(b.isChildOf(a));
    EXPECT_EQ(&b.root(), &a);
}

}  // namespace
}  // namespace lurk::engine
