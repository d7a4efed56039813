/*
 * Builds navigation meshes from small hand-made levels and checks what queries on them return. A
 * test gathers boxes or raw triangles, calls build, and then asks for nearest points or for paths,
 * which come back as a status plus a list of corners. Expected lengths and clearances are worked
 * out from the level's dimensions, with slack for the cells the mesh is made of. The last two
 * tests cover failure: a rejected build gives a status and a message and leaves the earlier mesh
 * usable, and queries that can't be answered say so.
 */
#include "engine/navigation/nav_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/math/math.h"
#include "tests/navigation/navigation_test_support.h"

namespace lurk::engine {
namespace {

using testing::distanceToFootprint;
using testing::pathLength;

// A square at height y whose front face points up (or down when `flipped`).
void addQuad(std::vector<Vector3>& v, std::vector<int>& i, float half, float y,
             bool flipped = false) {
    const int b = static_cast<int>(v.size());
    v.insert(v.end(), {{-half, y, -half}, {-half, y, half}, {half, y, half}, {half, y, -half}});
    if (flipped) {
        i.insert(i.end(), {b, b + 2, b + 1, b, b + 3, b + 2});
    } else {
        // With h for half, the first triangle's edges from corner b are (0,0,2h) and (2h,0,2h),
        // whose cross product points to +y; the flipped branch swaps the last two corners of each
        // triangle.
        i.insert(i.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
}

// The level most tests use: a 20 x 20 floor with its top at y = 0 and a wall across the middle,
// footprint x in [-0.5, 0.5], z in [-5, 5].
NavMeshSources floorWithWall() {
    NavMeshSources s;
    s.addBox({0, -0.5f, 0}, {20, 1, 20}, Matrix4x4::identity(), true);
    s.addBox({0, 1, 0}, {1, 2, 10}, Matrix4x4::identity(), false);
    return s;
}

// The smallest distance from the wall footprint to any point of the polyline.
float clearanceFromWall(const std::vector<Vector3>& path) {
    // A path with fewer than two corners leaves this at the largest float, which would pass a
    // lower bound, so check the corner count before relying on the result.
    float nearest = std::numeric_limits<float>::max();
    for (std::size_t k = 1; k < path.size(); ++k) {
        for (int s = 0; s <= 100; ++s) {
            const Vector3 p = lerp(path[k - 1], path[k], static_cast<float>(s) / 100.0f);
            nearest = std::fmin(nearest, distanceToFootprint(p, -0.5f, 0.5f, -5.0f, 5.0f));
        }
    }
    return nearest;
}

TEST(NavMeshTest, PathsGoAroundObstaclesKeepingTheAgentRadius) {
    NavMesh mesh;
    NavMeshBuildResult r = mesh.build(floorWithWall());
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_TRUE(mesh.isValid());
    // 20 units at six cells per unit is 120 cells a side, which fits in one tile of 128.
    EXPECT_EQ(r.tiles, 1);
    EXPECT_GT(r.polygons, 0);
    EXPECT_EQ(mesh.polygonCount(), r.polygons);

    std::vector<Vector3> corners;
    ASSERT_EQ(mesh.calculatePath({-5, 0, 0}, {5, 0, 0}, corners), NavMeshPathStatus::Complete);
    ASSERT_GE(corners.size(), 3u);
    EXPECT_NEAR(corners.front().x, -5.0f, 1e-3f);
    EXPECT_NEAR(corners.back().x, 5.0f, 1e-3f);
    // Around an end of the wall (z = +-5), never through it, and about a radius away from it
    // (the outline may cut into the margin by edgeMaxError).
    EXPECT_GT(clearanceFromWall(corners), 0.25f);
    // Taut around the wall's ends, a radius out: (-5, 0) to (-1, 5.5) to (1, 5.5) to (5, 0).
    const float taut = 2.0f * std::hypot(4.0f, 5.5f) + 2.0f;
    // taut is 2 x 6.80 + 2, about 15.6, against 10 for the straight line through the wall.
    EXPECT_NEAR(pathLength(corners), taut, 0.5f);
}

TEST(NavMeshTest, ObstaclesBlockButOnlyWalkableGeometryIsWalkedOn) {
    for (bool walkable : {false, true}) {
        NavMeshSources s;
        s.addBox({0, -0.5f, 0}, {20, 1, 20}, Matrix4x4::identity(), true);
        s.addBox({0, 1, 0}, {4, 2, 4}, Matrix4x4::identity(), walkable);
        NavMesh mesh;
        ASSERT_TRUE(mesh.build(s).ok());
        // The search below takes in the crate's top at y = 2 but not the floor at y = 0, so a hit
        // can only come from the crate.
        NavMeshPoint onTop;
        // Only a walkable crate grows polygons on its top; an obstacle's top stays empty.
        EXPECT_EQ(mesh.findNearestPoint({0, 2.1f, 0}, {0.5f, 0.5f, 0.5f}, onTop), walkable);
        if (walkable) {
            EXPECT_NEAR(onTop.position.y, 2.0f, 0.15f);
        }
        // Either way the floor under it is gone: nothing within the crate's footprint.
        NavMeshPoint under;
        // The crate covers 2 units each way from the origin and its top is at y = 2, so this
        // search stays within the footprint and below the top.
        EXPECT_FALSE(mesh.findNearestPoint({0, 0, 0}, {1.0f, 0.5f, 1.0f}, under));
    }
}

TEST(NavMeshTest, AnUnreachableGoalGivesAPartialPathToTheNearestReachablePoint) {
    NavMeshSources s = floorWithWall();
    // A platform 2 units high with no ramp: walkable on top, out of reach from the floor.
    s.addBox({6, 1, 7}, {3, 2, 3}, Matrix4x4::identity(), true);
    NavMesh mesh;
    ASSERT_TRUE(mesh.build(s).ok());
    std::vector<Vector3> corners;
    ASSERT_EQ(mesh.calculatePath({-5, 0, 7}, {6, 2, 7}, corners), NavMeshPathStatus::Partial);
    // A partial path still fills corners, ending on the floor rather than at the goal on the
    // platform, where y is 2.
    const Vector3 end = corners.back();
    EXPECT_NEAR(end.y, 0.0f, 0.15f);
    // At the foot of the platform, an agent radius from its side.
    EXPECT_NEAR(distanceToFootprint(end, 4.5f, 7.5f, 5.5f, 8.5f), 0.5f, 0.3f);
}

TEST(NavMeshTest, LargeAreasBuildInTiles) {
    NavMeshSources s;
    s.addBox({0, -0.5f, 0}, {100, 1, 100}, Matrix4x4::identity(), true);
    for (int k = 0; k < 16; ++k) {
        // Column from k % 4, row from k / 4: centers at -37.5, -12.5, 12.5 and 37.5 both ways. The
        // crates with equal column and row sit on the diagonal that the path below would otherwise
        // follow.
        const float x = -37.5f + 25.0f * static_cast<float>(k % 4);
        const float z = -37.5f + 25.0f * static_cast<float>(k / 4);
        s.addBox({x, 1, z}, {4, 2, 4}, Matrix4x4::identity(), false);
    }
    NavMesh mesh;
    NavMeshBuildResult r = mesh.build(s);
    ASSERT_TRUE(r.ok()) << r.message;
    // 600 / 128 is 4.7, rounded up to 5 tiles a side.
    EXPECT_EQ(r.tiles, 25);  // 600 cells a side at the default cell size, 128 per tile
    std::vector<Vector3> corners;
    EXPECT_EQ(mesh.calculatePath({-49, 0, -49}, {49, 0, 49}, corners),
              NavMeshPathStatus::Complete);
    EXPECT_GT(pathLength(corners), 98.0f * std::sqrt(2.0f) - 0.1f);
    EXPECT_FALSE(r.log.empty());
}

TEST(NavMeshTest, BadInputFailsWithAReasonAndKeepsThePreviousMesh) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One rejected build: the input, the status expected and a piece of the message, so that the
    // rest of the wording may change.
    struct Case {
        const char* name;
        std::vector<Vector3> vertices;
        std::vector<int> indices;
        NavMeshBuildSettings settings;
        NavMeshBuildStatus status;
        const char* fragment;
    };
    std::vector<Vector3> floorV;
    std::vector<int> floorI;
    addQuad(floorV, floorI, 10, 0);
    std::vector<Vector3> downV;
    std::vector<int> downI;
    addQuad(downV, downI, 10, 0, true);
    std::vector<Vector3> smallV;
    std::vector<int> smallI;
    // 0.6 units across: taking an agent radius of about 0.5 off the sides leaves nothing.
    addQuad(smallV, smallI, 0.3f, 0);
    std::vector<Vector3> hugeV;
    std::vector<int> hugeI;
    // 20 million units a side would need close to a million tiles along each axis.
    addQuad(hugeV, hugeI, 1e7f, 0);
    // Starts from the default settings and changes one, so a case fails for that field alone.
    auto with = [](auto change) {
        NavMeshBuildSettings s;
        change(s);
        return s;
    };
    // The too-tall case needs both its triangles: the first reaches y = 5000 but is almost
    // vertical, and the flat second one gives the build something that faces up, so height is what
    // it complains about. The zero-area triangle has no normal, so it counts as not facing up.
    const Case cases[] = {
        {"no triangles", {}, {}, {}, NavMeshBuildStatus::NoGeometry, "no triangles"},
        {"NaN vertex", {{0, 0, 0}, {0, nan, 1}, {1, 0, 0}}, {0, 1, 2}, {},
         NavMeshBuildStatus::InvalidGeometry, "vertex 1 is not finite"},
        {"infinite vertex", {{0, 0, 0}, {0, 0, 1}, {inf, 0, 0}}, {0, 1, 2}, {},
         NavMeshBuildStatus::InvalidGeometry, "vertex 2 is not finite"},
        {"index out of range", floorV, {0, 1, 7}, {}, NavMeshBuildStatus::InvalidGeometry,
         "out of range"},
        {"index count", floorV, {0, 1}, {}, NavMeshBuildStatus::InvalidGeometry,
         "not a multiple of 3"},
        {"floor upside down", downV, downI, {}, NavMeshBuildStatus::NoWalkableSurface,
         "faces up"},
        {"wall only", {{0, 0, 0}, {0, 3, 0}, {3, 0, 0}}, {0, 1, 2}, {},
         NavMeshBuildStatus::NoWalkableSurface, "faces up"},
        {"zero-area triangle", {{1, 0, 1}, {1, 0, 1}, {1, 0, 1}}, {0, 1, 2}, {},
         NavMeshBuildStatus::NoWalkableSurface, "faces up"},
        {"floor smaller than the agent", smallV, smallI, {}, NavMeshBuildStatus::NoWalkableSurface,
         "nothing walkable"},
        {"area too large", hugeV, hugeI, {}, NavMeshBuildStatus::TooLarge, "tiles"},
        {"too tall", {{0, 0, 0}, {0, 0, 1}, {1, 5000, 0}, {0, 0, 0}, {0, 0, 2}, {2, 0, 0}},
         {0, 1, 2, 3, 4, 5}, {}, NavMeshBuildStatus::TooLarge, "tall"},
        {"cell size 0", floorV, floorI, with([](auto& s) { s.cellSize = 0; }),
         NavMeshBuildStatus::InvalidSettings, "cellSize"},
        {"agent height NaN", floorV, floorI, with([nan](auto& s) { s.agentHeight = nan; }),
         NavMeshBuildStatus::InvalidSettings, "agentHeight"},
        {"slope 90", floorV, floorI, with([](auto& s) { s.agentMaxSlope = 90; }),
         NavMeshBuildStatus::InvalidSettings, "agentMaxSlope"},
        {"tile size 8", floorV, floorI, with([](auto& s) { s.tileSize = 8; }),
         NavMeshBuildStatus::InvalidSettings, "tileSize"},
        {"agent too tall for the cells", floorV, floorI,
         with([](auto& s) { s.agentHeight = 100; }), NavMeshBuildStatus::InvalidSettings,
         "raise cellHeight"},
    };

    NavMesh mesh;
    ASSERT_TRUE(mesh.build(floorV, floorI).ok());
    // The cases share this one mesh, so its polygon count shows after a refused build whether the
    // earlier result survived.
    const int polygons = mesh.polygonCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavMeshBuildResult r = mesh.build(c.vertices, c.indices, c.settings);
        EXPECT_EQ(r.status, c.status) << toString(r.status) << ": " << r.message;
        EXPECT_FALSE(r.ok());
        EXPECT_NE(r.message.find(c.fragment), std::string::npos) << r.message;
        ASSERT_FALSE(r.log.empty());
        EXPECT_NE(r.log.back().find(r.message), std::string::npos);
        // Nothing lost: the working mesh is still there.
        EXPECT_TRUE(mesh.isValid());
        EXPECT_EQ(mesh.polygonCount(), polygons);
    }
}

TEST(NavMeshTest, QueriesWithoutAMeshOrWithBadPointsFindNothing) {
    NavMesh empty;
    NavMeshPoint p;
    // Filled beforehand, so the check for an empty list shows that a failed query clears it.
    std::vector<Vector3> corners{{1, 2, 3}};
    EXPECT_FALSE(empty.isValid());
    EXPECT_FALSE(empty.findNearestPoint({0, 0, 0}, {1, 1, 1}, p));
    EXPECT_EQ(empty.calculatePath({0, 0, 0}, {1, 0, 0}, corners), NavMeshPathStatus::Invalid);
    EXPECT_TRUE(corners.empty());

    NavMesh mesh;
    ASSERT_TRUE(mesh.build(floorWithWall()).ok());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(mesh.findNearestPoint({nan, 0, 0}, {1, 1, 1}, p));
    EXPECT_FALSE(mesh.findNearestPoint({0, 0, 5}, {nan, 1, 1}, p));
    EXPECT_FALSE(mesh.findNearestPoint({0, 50, 0}, {1, 1, 1}, p));  // nothing within reach
    // A goal with no mesh near it is Invalid; Partial is for a goal that is on the mesh but can't
    // be reached.
    EXPECT_EQ(mesh.calculatePath({-5, 0, 0}, {5, 60, 0}, corners), NavMeshPathStatus::Invalid);
    mesh.clear();
    EXPECT_FALSE(mesh.isValid());
    EXPECT_FALSE(mesh.findNearestPoint({-5, 0, 0}, {1, 1, 1}, p));
}

}  // namespace
}  // namespace lurk::engine
