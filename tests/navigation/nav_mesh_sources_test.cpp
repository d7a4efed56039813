/*
 * Checks the triangle lists that a navigation mesh is built from: which way faces point after a
 * transform, and how bad index lists are refused. Two helpers read a triangle back from the flat
 * arrays and work out its normal, so orientation is judged by geometry and not by index order. No
 * mesh is built; the tests fill a NavMeshSources and inspect its arrays, counts and problem text.
 */
#include "engine/navigation/nav_mesh_sources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/math/math.h"

namespace lurk::engine {
namespace {

// Vertices lie as three floats in a row, so vertex 2 starts at float 6.
Vector3 vertexOf(const NavMeshSources& s, int index) {
    const auto i = static_cast<std::size_t>(index) * 3;
    return {s.vertices()[i], s.vertices()[i + 1], s.vertices()[i + 2]};
}

// The front-face normal of triangle t, cross(v1 - v0, v2 - v0), and its centroid.
Vector3 normalOf(const NavMeshSources& s, std::size_t t, Vector3* centroid = nullptr) {
    const Vector3 a = vertexOf(s, s.indices()[t * 3]);
    const Vector3 b = vertexOf(s, s.indices()[t * 3 + 1]);
    const Vector3 c = vertexOf(s, s.indices()[t * 3 + 2]);
    if (centroid) *centroid = (a + b + c) / 3.0f;
    return cross(b - a, c - a).normalized();
}

TEST(NavMeshSourcesTest, BoxFacesPointOutwardInTheWorld) {
    NavMeshSources sources;
    const Vector3 position{3, 1, -2};
    // Turning about y alone keeps the top face level, which the count of upward triangles relies
    // on.
    const Matrix4x4 toWorld =
        Matrix4x4::trs(position, Quaternion::euler(0, 30, 0), {2, 1, 1});
    sources.addBox({0, 0.5f, 0}, {1, 2, 3}, toWorld, false);

    ASSERT_EQ(sources.triangleCount(), 12u);
    // The local center lands at (3, 1.5, -2). Seen from the center of a convex box, an outward
    // normal has a positive dot product with the way to its own triangle.
    const Vector3 center = toWorld.multiplyPoint3x4({0, 0.5f, 0});
    int facingUp = 0;
    for (std::size_t t = 0; t < sources.triangleCount(); ++t) {
        Vector3 centroid;
        const Vector3 n = normalOf(sources, t, &centroid);
        EXPECT_GT(dot(n, centroid - center), 0.0f) << "triangle " << t << " faces inward";
        if (n.y > 0.99f) ++facingUp;
        EXPECT_EQ(sources.walkable()[t], 0);
    }
    EXPECT_EQ(facingUp, 2);  // the top face's two triangles
    EXPECT_TRUE(sources.problem().empty());
}

TEST(NavMeshSourcesTest, MirroringTransformKeepsFloorsFacingUp) {
    // Front face up: cross((0,0,1), (1,0,0)) = (0,1,0).
    const std::vector<Vector3> triangle{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    const std::vector<int> indices{0, 1, 2};
    // A single negative scale reverses the winding: with x = -1 the cross product becomes
    // cross((0,0,1), (-1,0,0)) = (0,-1,0), so the floor would face down unless the vertex order is
    // swapped.
    for (Vector3 s : {Vector3{1, 1, 1}, Vector3{-1, 1, 1}, Vector3{1, 1, -2}}) {
        NavMeshSources sources;
        ASSERT_TRUE(sources.addTriangles(triangle, indices, Matrix4x4::scale(s), true));
        EXPECT_GT(normalOf(sources, 0).y, 0.99f) << "scale " << s.x << " " << s.z;
        EXPECT_EQ(sources.walkable()[0], 1);
    }
}

TEST(NavMeshSourcesTest, UnusableIndicesAreRefusedAndNamed) {
    const std::vector<Vector3> vertices{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    struct Case {
        std::vector<int> indices;
        const char* expected;
    };
    const Case cases[] = {
        {{0, 1}, "index count 2 is not a multiple of 3"},
        {{0, 1, 3}, "index 3 at position 2 is out of range (3 vertices)"},
        {{-1, 1, 2}, "index -1 at position 0 is out of range"},
    };
    for (const Case& c : cases) {
        NavMeshSources sources;
        const std::vector<int> good{0, 1, 2};
        sources.addTriangles(vertices, good, Matrix4x4::identity(), true, "good");
        EXPECT_FALSE(sources.addTriangles(vertices, c.indices, Matrix4x4::identity(), true, "Rock"));
        // The refused batch adds nothing; the good one stays.
        EXPECT_EQ(sources.triangleCount(), 1u);
        EXPECT_EQ(sources.vertexCount(), 3u);
        EXPECT_NE(sources.problem().find(std::string("Rock: ") + c.expected), std::string::npos)
            << sources.problem();
        // The first problem is the one kept.
        const std::vector<int> later{9, 9, 9};
        // Index 9 is out of range too, so this batch is refused and must leave the Rock message in
        // place.
        sources.addTriangles(vertices, later, Matrix4x4::identity(), true, "Later");
        EXPECT_EQ(sources.problem().find("Later"), std::string::npos);
        sources.clear();
        EXPECT_TRUE(sources.empty());
        EXPECT_TRUE(sources.problem().empty());
    }
}

}  // namespace
}  // namespace lurk::engine
