/*
 * Checks that colliders turn their designer fields and their object's transform into the right
 * physical shape. The tests ask in two ways: through a collider's own bounds() and raycast(),
 * which concern that collider alone, and through the physics world's overlap queries, which show
 * what the simulation sees. Invalid meshes must leave a collider inert and log an error, and the
 * last test fixes the names and order of the fields offered to designers.
 */
#include "engine/physics/collider.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/scene/fields.h"
#include "tests/physics/physics_fixture.h"

namespace lurk::engine::testing {
namespace {

class ColliderTest : public PhysicsTest {};

void expectNear(Vector3 a, Vector3 b, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// A unit cube as triangles whose fronts face outward.
std::vector<Vector3> cubeVertices() {
    return {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
            {-0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},  {0.5f, 0.5f, 0.5f},  {-0.5f, 0.5f, 0.5f}};
}
// Twelve triangles, two for each side. The winding order decides which way a triangle faces, so
// reordering the indices within one would turn its front inward.
std::vector<int> cubeIndices() {
    return {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
            3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
}

// Gives four shapes different centres, scales and rotations, then checks them against one table by
// their bounds and by a ray from above.
TEST_F(ColliderTest, EachShapeTakesItsCentreAndTheObjectsScaleAndRotation) {
    auto& b = box("Box", {10, 0, 0}, {2, 1, 1});
    b.center = {0, 1, 0};
    b.transform().setLocalScale({1, 2, 1});
    // Scale applies to the centre too: the offset of 1 becomes 2. The half sizes (1, 0.5, 0.5)
    // scale to (1, 1, 0.5), and the quarter turn swaps x and z, giving (0.5, 1, 1).
    b.transform().setRotation(Quaternion::euler(0, 90, 0));  // x turns toward -z
    auto& s = sphere("Sphere", {0, 0, 10}, 0.5f);
    // The radius becomes 0.5 x 3 = 1.5 in all directions; the sphere does not turn into an
    // ellipsoid.
    s.transform().setLocalScale({1, 3, 2});  // the largest axis scales the radius
    auto& c = object("Capsule", {-10, 0, 0}).addComponent<CapsuleCollider>();
    // Direction 2 lays the capsule along z. Its height of 3 includes the round ends, so it reaches
    // 1.5 each way.
    c.direction = 2;
    c.height = 3.0f;
    c.radius = 0.25f;
    auto& m = object("Mesh", {0, 0, -10}).addComponent<MeshCollider>();
    m.setMesh(cubeVertices(), cubeIndices());
    m.transform().setLocalScale({2, 2, 2});

    struct Case {
        Collider* collider;
        Vector3 center, extents;
    };
    const Case cases[] = {
        {&b, {10, 2, 0}, {0.5f, 1, 1}},
        {&s, {0, 0, 10}, {1.5f, 1.5f, 1.5f}},
        {&c, {-10, 0, 0}, {0.25f, 0.25f, 1.5f}},
        {&m, {0, 0, -10}, {1, 1, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.collider->gameObject().name());
        Bounds bounds = k.collider->bounds();
        expectNear(bounds.center, k.center);
        // Bullet's meshes carry a small margin.
        expectNear(bounds.extents, k.extents, 0.05f);
        // A ray from above hits the top at the box's top face.
        RaycastHit hit;
        // Starting 20 above the centre, the ray travels 20 minus the half height, which is 18.5
        // for the sphere. The later limit of 10 is therefore too short for all four shapes.
        Vector3 top = k.center + Vector3{0, 20, 0};
        ASSERT_TRUE(k.collider->raycast(Ray(top, {0, -1, 0}), 50.0f, hit));
        EXPECT_EQ(hit.collider, k.collider);
        EXPECT_NEAR(hit.point.y, k.center.y + k.extents.y, 0.05f);
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
        EXPECT_NEAR(hit.distance, 20.0f - k.extents.y, 0.05f);
        // Too short a ray, or one from inside (hollow meshes included), misses.
        EXPECT_FALSE(k.collider->raycast(Ray(top, {0, -1, 0}), 10.0f, hit));
        EXPECT_FALSE(k.collider->raycast(Ray(k.center, {0, -1, 0}), 50.0f, hit));
    }
}

TEST_F(ColliderTest, RaycastAgainstOneColliderIgnoresTheOthersAndLayers) {
    auto& front = box("Front", {0, 0, 2}, {1, 1, 1}, 5);
    auto& back = box("Back", {0, 0, 5}, {1, 1, 1}, 6);
    RaycastHit hit;
    // The front box stands in the way, yet asking the back one directly reports its own face at 5
    // - 0.5 = 4.5.
    ASSERT_TRUE(back.raycast(Ray({0, 0, 0}, {0, 0, 1}), 100.0f, hit));
    EXPECT_EQ(hit.collider, &back);
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    ASSERT_TRUE(front.raycast(Ray({0, 0, 0}, {0, 0, 1}), 100.0f, hit));
    EXPECT_NEAR(hit.distance, 1.5f, 1e-3f);
}

TEST_F(ColliderTest, ShapeChangesAreSeenAtTheNextStepAndByOwnQueries) {
    auto& s = sphere("Ball", {0, 0, 0}, 0.5f);
    // The ball reaches up to 0.5 and the query covers 1.4 to 1.6, so nothing is found until the
    // radius grows to 2.
    EXPECT_TRUE(physics.overlapSphere({0, 1.5f, 0}, 0.1f).empty());
    s.radius = 2.0f;
    // The world's overlap query sees the new radius after this step. The changed centre below is
    // read through bounds() without a step.
    run(1);
    EXPECT_EQ(physics.overlapSphere({0, 1.5f, 0}, 0.1f).size(), 1u);
    s.center = {0, 10, 0};
    EXPECT_NEAR(s.bounds().center.y, 10.0f, 1e-4f);  // a collider's own queries re-read it
}

TEST_F(ColliderTest, ConvexMeshesAreSolidAndBadMeshesStayInertWithOneError) {
    auto& m = object("Hull", {0, 0, 0}).addComponent<MeshCollider>();
    m.convex = true;
    m.setMesh(cubeVertices(), cubeIndices());
    // A tiny sphere at the centre touches no face, so finding the hull shows that it is solid
    // inside.
    EXPECT_EQ(physics.overlapSphere({0, 0, 0}, 0.01f).size(), 1u);
    RaycastHit hit;
    EXPECT_FALSE(m.raycast(Ray({0, 0, 0}, {0, 0, 1}), 5.0f, hit));  // from inside
    ASSERT_TRUE(m.raycast(Ray({0, 0, -3}, {0, 0, 1}), 5.0f, hit));
    EXPECT_NEAR(hit.distance, 2.5f, 0.05f);

    LogCapture capture;
    struct Case {
        std::vector<Vector3> vertices;
        std::vector<int> indices;
    };
    // In order: an index count that is not a multiple of three, index 8 with vertices 0 to 7, an
    // infinite coordinate, and an empty mesh.
    const Case bad[] = {
        {cubeVertices(), {0, 1}},
        {cubeVertices(), {0, 1, 8}},
        {{{0, 0, 0}, {1, 0, 0}, {0, std::numeric_limits<float>::infinity(), 0}}, {0, 1, 2}},
        {{}, {}},
    };
    auto& broken = object("Broken", {5, 0, 0}).addComponent<MeshCollider>();
    for (const Case& c : bad) {
        capture.clear();
        broken.setMesh(c.vertices, c.indices);
        // Two steps with one error expected: the bad mesh is reported once, not again on each
        // tick.
        run(2);
        EXPECT_EQ(capture.count(LogLevel::Error), 1u);
        EXPECT_TRUE(physics.overlapSphere({5, 0, 0}, 2.0f).empty());
    }
    // A collider without a mesh is inert too.
    broken.sharedMesh.reset();
    run(1);
    EXPECT_TRUE(physics.overlapSphere({5, 0, 0}, 2.0f).empty());
}

TEST_F(ColliderTest, DesignerFieldsAreListedOnce) {
    struct Names final : FieldVisitorBase {
        std::vector<std::string> seen;
        void field(std::string_view n, float&) override { seen.emplace_back(n); }
        void field(std::string_view n, int&) override { seen.emplace_back(n); }
        void field(std::string_view n, bool&) override { seen.emplace_back(n); }
        void field(std::string_view n, Vector3&) override { seen.emplace_back(n); }
        // Asset references arrive through this separate, type-erased call. Without the override,
        // sharedMesh would be absent from the list.
        void asset(std::string_view n, std::shared_ptr<void>&, std::type_index) override {
            seen.emplace_back(n);
        }
    };
    GameObject& o = object("Fields", {0, 0, 0});
    struct Case {
        Component* component;
        std::vector<std::string> expected;
    };
    // The comparison includes the order, so moving a field in a component's list fails here as
    // well as renaming it.
    const Case cases[] = {
        {&o.addComponent<BoxCollider>(), {"isTrigger", "center", "size"}},
        {&o.addComponent<SphereCollider>(), {"isTrigger", "center", "radius"}},
        {&o.addComponent<CapsuleCollider>(),
         {"isTrigger", "center", "radius", "height", "direction"}},
        {&o.addComponent<MeshCollider>(), {"isTrigger", "sharedMesh", "convex"}},
        {&o.addComponent<Rigidbody>(),
         {"mass", "drag", "angularDrag", "useGravity", "isKinematic"}},
        {&o.addComponent<CharacterController>(),
         {"slopeLimit", "stepOffset", "skinWidth", "minMoveDistance", "center", "radius",
          "height"}},
    };
    for (const Case& c : cases) {
        Names names;
        c.component->fields(names);
        EXPECT_EQ(names.seen, c.expected);
    }
}

}  // namespace
}  // namespace lurk::engine::testing
