// MeshViewportCoverage: when a mesh provably writes every pixel of a viewport, and the cases
// where it must not claim so (gaps, holes, folds, the near plane), on small synthetic meshes.

#include "projection/mesh_viewport_coverage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lurk::projection::test {
namespace {

using engine::Matrix4x4;
using engine::Vector3;

struct Grid {
    std::vector<Vector3> vertices;
    std::vector<int> triangles;
};

// A grid of (columns x rows) cells over [x0, x1] x [y0, y1] at depth z, in clip space (w = 1
// under the identity). `skip` leaves one cell out (-1: none).
Grid grid(float x0, float y0, float x1, float y1, int columns, int rows, int skip = -1,
          float z = 0.0f) {
    Grid g;
    for (int j = 0; j <= rows; ++j) {
        for (int i = 0; i <= columns; ++i) {
            g.vertices.push_back({x0 + (x1 - x0) * static_cast<float>(i) / static_cast<float>(columns),
                                  y0 + (y1 - y0) * static_cast<float>(j) / static_cast<float>(rows),
                                  z});
        }
    }
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            if (j * columns + i == skip) continue;
            const int f = j * (columns + 1) + i;
            const int g2 = f + columns + 1;
            g.triangles.insert(g.triangles.end(), {f, f + 1, g2, g2, f + 1, g2 + 1});
        }
    }
    return g;
}

// Two grids in one mesh, not sharing vertices: two pieces.
Grid both(const Grid& a, const Grid& b) {
    Grid g = a;
    const int offset = static_cast<int>(a.vertices.size());
    g.vertices.insert(g.vertices.end(), b.vertices.begin(), b.vertices.end());
    for (int index : b.triangles) g.triangles.push_back(index + offset);
    return g;
}

TEST(MeshViewportCoverage, ClaimsCoverageOnlyWhenEveryPixelCentreIsInside) {
    // A 100 x 50 viewport: pixel centres lie half a pixel (0.01 x, 0.02 y in clip units) inside.
    constexpr int kWidth = 100;
    constexpr int kHeight = 50;
    // Folded back on itself at x = 0.5: the second cell lies over the first and nothing
    // covers the right of the viewport.
    Grid folded = grid(-2, -2, 2, 2, 2, 1);
    folded.vertices[1].x = folded.vertices[4].x = 0.5f;
    folded.vertices[2].x = folded.vertices[5].x = 0.0f;
    struct Case {
        const char* name;
        Grid mesh;
        bool covers;
    };
    const Case cases[] = {
        {"two triangles on the viewport's edges", grid(-1, -1, 1, 1, 1, 1), true},
        {"a grid past the edges", grid(-1.5f, -1.2f, 1.3f, 1.1f, 7, 5), true},
        {"its left edge on the first column of pixel centres", grid(-0.99f, -1, 1, 1, 3, 3), false},
        {"its left edge 0.3 pixel left of them", grid(-0.996f, -1, 1, 1, 3, 3), true},
        {"a hole in the middle", grid(-2, -2, 2, 2, 3, 3, 4), false},
        {"a hole outside the viewport", grid(-3, -3, 3, 3, 3, 3, 0), true},
        {"a fold across the viewport", folded, false},
        {"one of two pieces covers alone", both(grid(-2, -2, 2, 2, 2, 2), grid(-0.5f, -0.5f, 0.5f, 0.5f, 1, 1)), true},
        {"two pieces that only cover together", both(grid(-2, -2, 0.1f, 2, 2, 2), grid(-0.1f, -2, 2, 2, 2, 2)), false},
        {"beyond the far plane", grid(-2, -2, 2, 2, 2, 2, -1, 1.5f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshViewportCoverage coverage;
        EXPECT_EQ(coverage.Covers(c.mesh.vertices, c.mesh.triangles, Matrix4x4::identity(), kWidth,
                                  kHeight).covers,
                  c.covers);
    }
}

TEST(MeshViewportCoverage, CutsTrianglesAtTheNearPlaneAsTheDeviceDoes) {
    // A wall in front of a perspective eye (clip z = -w at distance 0.1) and the same wall
    // reaching behind the eye: the part behind is cut away, and where the cut shows on the
    // screen the viewport is not covered.
    const Matrix4x4 projection = Matrix4x4::perspective(90.0f, 1.0f, 0.1f, 100.0f);
    const Grid wall = grid(-20, -20, 20, 20, 4, 4, -1, -5.0f);  // 5 units ahead (looking down -z)
    MeshViewportCoverage coverage;
    EXPECT_TRUE(coverage.Covers(wall.vertices, wall.triangles, projection, 64, 64).covers);

    // A floor from behind the eye to far ahead, under it: seen from above, its near cut runs
    // along the bottom of the view far outside it, its far end shows as a horizon.
    std::vector<Vector3> floor{{-50, -1, 5}, {50, -1, 5}, {-50, -1, -50}, {50, -1, -50}};
    const std::vector<int> quad{0, 1, 2, 2, 1, 3};
    EXPECT_FALSE(coverage.Covers(floor, quad, projection, 64, 64).covers);

    // Entirely behind the eye: nothing is drawn.
    const Grid behind = grid(-20, -20, 20, 20, 2, 2, -1, 5.0f);
    EXPECT_FALSE(coverage.Covers(behind.vertices, behind.triangles, projection, 64, 64).covers);
}

// Drawn alone without a depth test, the covering piece must give what the depth test gives:
// one layer, and every other triangle farther wherever it overlaps (depth is clip z, w = 1).
TEST(MeshViewportCoverage, TheCoveringPieceIsAloneOnlyInOneLayerWithTheRestBehind) {
    const Grid cover = grid(-2, -2, 2, 2, 2, 2, -1, 0.0f);
    struct Case {
        const char* name;
        Grid mesh;
        bool alone;
    };
    Grid twoLayers = cover;  // the same piece folded over itself: two layers everywhere
    {
        const Grid back = grid(2, -2, -2, 2, 2, 2, -1, 0.1f);  // mirrored in x: other winding
        const int offset = static_cast<int>(twoLayers.vertices.size());
        twoLayers.vertices.insert(twoLayers.vertices.end(), back.vertices.begin(), back.vertices.end());
        for (int k : back.triangles) twoLayers.triangles.push_back(k + offset);
        // Join the two along their right edges (x = 2) so that they form one piece.
        for (std::size_t v = 0; v < back.vertices.size(); ++v) {
            if (back.vertices[v].x == 2.0f) {
                for (std::size_t u = 0; u < cover.vertices.size(); ++u) {
                    if (cover.vertices[u].x == 2.0f && cover.vertices[u].y == back.vertices[v].y) {
                        for (int& k : twoLayers.triangles) {
                            if (k == offset + static_cast<int>(v)) k = static_cast<int>(u);
                        }
                    }
                }
            }
        }
    }
    const Case cases[] = {
        {"one piece", cover, true},
        {"another piece behind it", both(cover, grid(-3, -3, 3, 3, 1, 1, -1, 0.5f)), true},
        {"another piece in front of it", both(cover, grid(-0.5f, -0.5f, 0.5f, 0.5f, 1, 1, -1, -0.5f)), false},
        {"another piece at the same depth", both(cover, grid(-0.5f, -0.5f, 0.5f, 0.5f, 1, 1, -1, 0.0f)), false},
        {"another piece in front, off the pixel centres", both(cover, grid(1.5f, 1.5f, 3, 3, 1, 1, -1, -0.5f)), true},
        {"folded into two layers", twoLayers, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshViewportCoverage coverage;
        const auto result = coverage.Covers(c.mesh.vertices, c.mesh.triangles, Matrix4x4::identity(), 64, 64);
        EXPECT_EQ(result.alone, c.alone);
        if (result.alone) {
            // The piece's own triangles: the first grid's, here the start of the list.
            EXPECT_EQ(result.firstIndex, 0);
            EXPECT_EQ(result.indexCount, static_cast<int>(cover.triangles.size()));
        }
    }
}

TEST(MeshViewportCoverage, FollowsChangesOfTheMeshTheTransformAndTheSize) {
    Grid g = grid(-1, -1, 1, 1, 2, 2);
    MeshViewportCoverage coverage;
    EXPECT_TRUE(coverage.Covers(g.vertices, g.triangles, Matrix4x4::identity(), 40, 40).covers);
    // The same list of triangles with one left out: the answer is not kept from before.
    std::vector<int> fewer(g.triangles.begin() + 6, g.triangles.end());
    EXPECT_FALSE(coverage.Covers(g.vertices, fewer, Matrix4x4::identity(), 40, 40).covers);
    EXPECT_TRUE(coverage.Covers(g.vertices, g.triangles, Matrix4x4::identity(), 40, 40).covers);
    // Moved vertices.
    g.vertices[0].x = -0.5f;
    EXPECT_FALSE(coverage.Covers(g.vertices, g.triangles, Matrix4x4::identity(), 40, 40).covers);
    g.vertices[0].x = -1.0f;
    // A transform that shrinks the mesh.
    Matrix4x4 half = Matrix4x4::identity();
    half.m(0, 0) = 0.5f;
    EXPECT_FALSE(coverage.Covers(g.vertices, g.triangles, half, 40, 40).covers);
    // A size whose pixel centres the edges at x = +-1 still miss: any size works for those.
    EXPECT_TRUE(coverage.Covers(g.vertices, g.triangles, Matrix4x4::identity(), 3, 1).covers);
    // Nothing to draw, or indices past the vertices: no claim.
    EXPECT_FALSE(coverage.Covers(g.vertices, {}, Matrix4x4::identity(), 40, 40).covers);
    const std::vector<int> bad{0, 1, 99};
    EXPECT_FALSE(coverage.Covers(g.vertices, bad, Matrix4x4::identity(), 40, 40).covers);
}

}  // namespace
}  // namespace lurk::projection::test
