/*
 * Checks that a mesh refuses data that would leave it inconsistent, and that the built-in
 * primitives have the right size and winding. Vertices come first, because triangles and
 * per-vertex attributes are checked against their count. A refused call returns false and leaves
 * the earlier data in place.
 */
#include "engine/render/mesh.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/render/primitives.h"

namespace lurk::engine {
namespace {

// A unit square in the z = 0 plane. Triangle 0, 1, 2 has edges (0, 1, 0) and (1, 1, 0), whose
// cross product is (0, 0, -1), so it faces -Z.
const Vector3 kSquare[] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};

TEST(Mesh, TrianglesMustAddressVerticesInThrees) {
    Mesh mesh;
    mesh.name = "Square";
    ASSERT_TRUE(mesh.setVertices(kSquare));
    struct Case {
        std::vector<int> indices;
        int subMesh;
        const char* why;
    };
    // Each row breaks a single rule. Four vertices allow indices 0 to 3, so 4 is the first one
    // outside; the last row has good indices but names a sub-mesh that a new mesh lacks.
    const Case cases[] = {
        {{0, 1, 2, 0}, 0, "not a multiple of 3"},
        {{0, 1, 4}, 0, "index 4 is outside"},
        {{0, -1, 2}, 0, "index -1 is outside"},
        {{0, 1, 2}, 1, "sub-mesh 1 does not exist"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_FALSE(mesh.setTriangles(c.indices, c.subMesh)) << c.why;
        EXPECT_TRUE(log.contains(LogLevel::Error, c.why)) << c.why;
    }
    EXPECT_TRUE(mesh.triangles().empty());

    const int square[] = {0, 1, 2, 0, 2, 3};
    EXPECT_TRUE(mesh.setTriangles(square, 0, false));
    EXPECT_EQ(mesh.bounds(), Bounds{}) << "bounds left alone when asked";
    mesh.recalculateBounds();
    EXPECT_EQ(mesh.bounds(), Bounds({0.5f, 0.5f, 0}, {1, 1, 0}));

    LogCapture log;
    const Vector3 tooFew[] = {{0, 0, 0}};
    // The triangles set above use indices up to 3, so shrinking to one vertex would leave them
    // pointing outside; the call is refused and the four vertices stay.
    EXPECT_FALSE(mesh.setVertices(tooFew));
    EXPECT_EQ(mesh.vertexCount(), 4);

    mesh.setSubMeshCount(2);
    const int second[] = {3, 2, 1};
    EXPECT_TRUE(mesh.setTriangles(second, 1));
    EXPECT_EQ(mesh.triangles(1).size(), 3u);
    mesh.clear();
    EXPECT_EQ(mesh.vertexCount(), 0);
    EXPECT_EQ(mesh.subMeshCount(), 1);
    EXPECT_TRUE(mesh.triangles().empty());
}

TEST(Mesh, AttributesMatchTheVertexCount) {
    Mesh mesh;
    mesh.setVertices(kSquare);
    LogCapture log;
    const Vector2 threeUvs[] = {{0, 0}, {0, 1}, {1, 1}};
    EXPECT_FALSE(mesh.setUVs(threeUvs));
    const Color colors[] = {Color::red(), Color::red(), Color::green(), Color::green()};
    EXPECT_TRUE(mesh.setColors(colors));
    const Vector3 two[] = {{0, 0, 0}, {1, 1, 1}};
    // Fewer vertices are accepted here because no triangles refer to the old ones.
    EXPECT_TRUE(mesh.setVertices(two));
    EXPECT_TRUE(mesh.colors().empty()) << "colours of the old vertices are dropped";
}

TEST(Primitives, HaveTheirSizesAndFaceOutward) {
    struct Case {
        PrimitiveType type;
        const char* name;
        int vertices;
        Vector3 size;
    };
    const Case cases[] = {
        {PrimitiveType::Cube, "Cube", 24, {1, 1, 1}},
        {PrimitiveType::Sphere, "Sphere", 25 * 17, {1, 1, 1}},
        {PrimitiveType::Plane, "Plane", 121, {10, 0, 10}},
        {PrimitiveType::Quad, "Quad", 4, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mesh = createPrimitiveMesh(c.type);
        EXPECT_EQ(mesh->name, c.name);
        EXPECT_EQ(mesh->vertexCount(), c.vertices);
        Vector3 size = mesh->bounds().size();
        EXPECT_NEAR(size.x, c.size.x, 1e-4f);
        EXPECT_NEAR(size.y, c.size.y, 1e-4f);
        EXPECT_NEAR(size.z, c.size.z, 1e-4f);
        EXPECT_NEAR(mesh->bounds().center.magnitude(), 0.0f, 1e-4f);
        const auto& v = mesh->vertices();
        const auto& n = mesh->normals();
        const auto& t = mesh->triangles();
        ASSERT_FALSE(t.empty());
        for (std::size_t i = 0; i < t.size(); i += 3) {
            auto a = static_cast<std::size_t>(t[i]), b = static_cast<std::size_t>(t[i + 1]),
                 d = static_cast<std::size_t>(t[i + 2]);
            // The cross product of two edges is zero for a triangle without area, and otherwise
            // points to the side the winding faces. It must agree with the normal of the first
            // corner, which catches both flipped windings and flipped normals.
            Vector3 face = cross(v[b] - v[a], v[d] - v[a]);
            ASSERT_GT(face.magnitude(), 0.0f) << "triangle " << i / 3 << " is degenerate";
            ASSERT_GT(dot(face, n[a]), 0.0f) << "triangle " << i / 3 << " faces inward";
        }
    }
    // The loop only proves that winding and normals agree, which would also hold for a quad turned
    // around, so its direction is pinned here.
    EXPECT_EQ(createPrimitiveMesh(PrimitiveType::Quad)->normals()[0], (Vector3{0, 0, -1}));
}

}  // namespace
}  // namespace lurk::engine
