#pragma once

// A navigation mesh: the walkable surface of a level as convex polygons, built with Recast from
// triangles and searched with Detour.
//
//   NavMesh mesh;
//   NavMeshBuildResult r = mesh.build(vertices, indices, NavMeshBuildSettings{});
//   if (!r.ok()) Log::error(r.message);
//   std::vector<Vector3> corners;
//   mesh.calculatePath(from, to, corners);
//
// The build voxelises the triangles, keeps the cells where an agent of the configured size fits
// (clearance, step height, slope, distance from walls), and turns them into polygons. The area
// is cut into square tiles of `tileSize` cells that are built one after the other, so a large
// level costs time in proportion to its area and never runs into the per-tile limits of Detour
// (65535 vertices); a level that fits in one tile is a single-tile mesh.
//
// A failed build returns the reason and leaves the mesh as it was: a rebuild that fails keeps
// the previous, working mesh. Build errors are never fatal: empty input, vertices that are not
// finite numbers, bad indices, settings out of range and geometry too large for the limits all
// come back as a status with a message.
//
// Coordinates go to Recast unchanged (y is up in both). A triangle faces the way
// cross(v1 - v0, v2 - v0) points, the engine's front-face rule; only triangles whose front face
// is within agentMaxSlope of straight up are walkable.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/math/vector3.h"
#include "engine/navigation/nav_mesh_sources.h"

class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;

namespace lurk::engine {

// How the navigation mesh is built. The defaults suit a human-sized agent:
//   agentRadius 0.5, agentHeight 2, agentMaxClimb 0.4, agentMaxSlope 45,
//   cellSize 0.1667 (a third of the radius), cellHeight 0.1, tileSize 128 cells (21.3 units),
//   regionMinSize 8, regionMergeSize 20, edgeMaxLength 12, edgeMaxError 1.3,
//   detailSampleDistance 6, detailSampleMaxError 1.
struct NavMeshBuildSettings {
    // The agent the mesh is made for. Agents of another size still walk it, but the mesh keeps
    // this radius from walls and this clearance under ceilings.
    float agentRadius = 0.5f;     // [Units: world units] [Limit: >= 0]
    float agentHeight = 2.0f;     // [Units: world units] [Limit: > 0, at most 250 cellHeights]
    float agentMaxClimb = 0.4f;   // highest step walked up or down [Units: world units] [Limit: >= 0]
    float agentMaxSlope = 45.0f;  // [Units: degrees] [Limit: 0 to 89]

    // Voxel size. A third of the agent radius keeps narrow passages; larger cells build faster
    // and coarser.
    float cellSize = 0.1667f;   // horizontal [Units: world units] [Limit: > 0]
    float cellHeight = 0.1f;    // vertical [Units: world units] [Limit: > 0]
    int tileSize = 128;         // tile edge [Units: cells] [Limit: 16 to 1024]

    // Regions smaller than regionMinSize^2 cells are dropped (stray bits on tables and boxes);
    // regions smaller than regionMergeSize^2 cells merge into neighbours.
    int regionMinSize = 8;     // [Units: cells] [Limit: >= 0]
    int regionMergeSize = 20;  // [Units: cells] [Limit: >= 0]
    // Polygon outlines: the longest edge along a wall and how far the simplified outline may
    // stray from the cells.
    float edgeMaxLength = 12.0f;  // [Units: world units] [Limit: >= 0; 0 = no limit]
    float edgeMaxError = 1.3f;    // [Units: cells] [Limit: 0.1 to 10]
    // Height detail: the spacing of height samples and how far the polygons may stray from the
    // real surface.
    float detailSampleDistance = 6.0f;  // [Units: cells] [Limit: 0 (off) or 0.9 to 64]
    float detailSampleMaxError = 1.0f;  // [Units: cellHeights] [Limit: >= 0]

    // Why these settings cannot build, or an empty string.
    std::string problem() const;
};

enum class NavMeshBuildStatus {
    Success,
    NoGeometry,         // no triangles at all
    InvalidGeometry,    // non-finite vertices, bad indices
    InvalidSettings,    // a setting out of its limits
    NoWalkableSurface,  // triangles, but nowhere an agent can stand
    TooLarge,           // the area or height exceeds what the settings allow
    BuildFailed,        // Recast or Detour failed (out of memory, per-tile limits); see the log
};

const char* toString(NavMeshBuildStatus status);

struct NavMeshBuildResult {
    NavMeshBuildStatus status = NavMeshBuildStatus::Success;
    // One line saying what went wrong; empty on success.
    std::string message;
    // The build's own notes and Recast's warnings and errors, in order.
    std::vector<std::string> log;
    int tiles = 0;
    int polygons = 0;
    double milliseconds = 0.0;

    bool ok() const { return status == NavMeshBuildStatus::Success; }
};

// A point on the mesh and the polygon it lies on.
struct NavMeshPoint {
    Vector3 position;
    std::uint32_t polygon = 0;
};

enum class NavMeshPathStatus {
    Complete,  // reaches the end point
    Partial,   // ends at the reachable point nearest to the end point
    Invalid,   // no mesh, or start or end too far from it
};

class NavMesh {
public:
    // Polygons flagged walkable. Detour drops polygons whose flags are 0, so every polygon the
    // build keeps carries this flag.
    static constexpr unsigned short kWalkableFlag = 0x01;
    // The longest polygon path a query or an agent's corridor holds.
    static constexpr int kMaxPathPolygons = 256;

    NavMesh();
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    // Builds from collected sources. On failure the mesh keeps what it had.
    NavMeshBuildResult build(const NavMeshSources& sources,
                             const NavMeshBuildSettings& settings = {});
    // Builds from a plain triangle soup (world space, three indices per triangle, all walkable
    // where the slope allows).
    NavMeshBuildResult build(std::span<const Vector3> vertices, std::span<const int> indices,
                             const NavMeshBuildSettings& settings = {});

    bool isValid() const;
    void clear();

    // The settings of the current mesh (those of the last successful build).
    const NavMeshBuildSettings& settings() const;
    int tileCount() const;
    int polygonCount() const;
    Vector3 boundsMin() const;
    Vector3 boundsMax() const;

    // The point on the mesh nearest to `point`, if it lies within the box `point` +-
    // `halfExtents`. False when there is none (or no mesh).
    bool findNearestPoint(Vector3 point, Vector3 halfExtents, NavMeshPoint& result) const;
    // The corner points of the shortest path from `from` to `to`, both first moved to the
    // nearest point on the mesh within `searchExtents`. A path to a point that cannot be
    // reached ends at the reachable point nearest to it (Partial).
    NavMeshPathStatus calculatePath(Vector3 from, Vector3 to, std::vector<Vector3>& corners,
                                    Vector3 searchExtents = {2.0f, 4.0f, 2.0f}) const;

    // Detour's objects, for the navigation system and tools. Null while there is no mesh.
    dtNavMesh* detourNavMesh() const;
    dtNavMeshQuery* detourQuery() const;
    // The filter every query uses: walkable polygons, all of equal cost.
    const dtQueryFilter& queryFilter() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lurk::engine
