/*
 * Turns triangles into a tiled walkable mesh with Recast and answers nearest-point and path
 * queries on it with Detour. A build validates its input, measures the bounds, marks the triangles
 * an agent can stand on, then takes each tile from voxels through regions and contours to polygons
 * and adds it to a new mesh. The stored state is replaced only once everything has succeeded, so a
 * failed build leaves the previous mesh in use. Queries snap their points to that mesh first and
 * fail until a build has succeeded.
 */
#include "engine/navigation/nav_mesh.h"

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

namespace lurk::engine {

namespace {

// Nodes of the A* search of path queries; enough for paths across a large level.
constexpr int kQueryNodes = 4096;
// Detour addresses polygons with 32-bit references: salt, tile and polygon bits. Detour wants at
// least 10 salt bits, which leaves 22 for tiles and polygons together.
constexpr int kTileAndPolygonBits = 22;
// At the limit of 16384 tiles, 22 - 14 = 8 bits are left, or 256 polygons per tile; smaller grids
// leave more.
constexpr int kMaxTileBits = 14;
// Detour's own maximum per polygon; dtCreateNavMeshData rejects a larger value.
constexpr int kMaxVertsPerPoly = 6;
// Counted in cells, not world units: it is multiplied by cfg.ch where it is used.
constexpr float kDetailLowering = 2.0f;

// Recast and Detour objects must go back through their own free functions rather than delete. With
// the function as a template argument the deleter has no state.
template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using HeightfieldPtr = std::unique_ptr<rcHeightfield, Deleter<rcHeightfield, rcFreeHeightField>>;
using CompactPtr =
    std::unique_ptr<rcCompactHeightfield, Deleter<rcCompactHeightfield, rcFreeCompactHeightfield>>;
using ContoursPtr = std::unique_ptr<rcContourSet, Deleter<rcContourSet, rcFreeContourSet>>;
using PolyMeshPtr = std::unique_ptr<rcPolyMesh, Deleter<rcPolyMesh, rcFreePolyMesh>>;
using DetailPtr = std::unique_ptr<rcPolyMeshDetail, Deleter<rcPolyMeshDetail, rcFreePolyMeshDetail>>;
using DetourMeshPtr = std::unique_ptr<dtNavMesh, Deleter<dtNavMesh, dtFreeNavMesh>>;
using DetourQueryPtr = std::unique_ptr<dtNavMeshQuery, Deleter<dtNavMeshQuery, dtFreeNavMeshQuery>>;

// Collects Recast's messages into the build result's log.
class BuildContext final : public rcContext {
public:
    // The context keeps a reference to the log, so the vector must outlive it. The base
    // constructor turns on logging and timers together; nothing here reads the timers, so they are
    // switched off again.
    explicit BuildContext(std::vector<std::string>& log) : rcContext(true), log_(log) {
        enableTimer(false);
    }
    void note(const std::string& text) { log_.push_back(text); }

protected:
    void doLog(const rcLogCategory category, const char* msg, const int len) override {
        const char* prefix = category == RC_LOG_ERROR     ? "error: "
                             : category == RC_LOG_WARNING ? "warning: "
                                                          : "";
        // The length is clamped because a negative int cast to size_t would become a huge string
        // size.
        log_.push_back(prefix + std::string(msg, static_cast<std::size_t>(std::max(len, 0))));
    }

private:
    std::vector<std::string>& log_;
};

// Smallest power of two that is at least v: 5 gives 8, and 1 or less gives 1. The caller passes at
// most 16384, so the shift cannot overflow.
int nextPow2(int v) {
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}

// Rounds down: 8 gives 3, and so does 15. Zero or less gives 0.
int ilog2(int v) {
    int r = 0;
    while ((1 << (r + 1)) <= v) ++r;
    return r;
}

// Also used to print vertices that are not finite. Three floats in %g form fit well within the
// buffer.
std::string formatVector(const float* v) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "(%g, %g, %g)", static_cast<double>(v[0]),
                  static_cast<double>(v[1]), static_cast<double>(v[2]));
    return buffer;
}

// Both ends are inclusive, so callers that must exclude zero test for it separately.
bool finiteIn(float v, float lo, float hi) { return std::isfinite(v) && v >= lo && v <= hi; }

}  // namespace

// Returns the first broken rule as text, or an empty string when the settings can be used. Order
// matters: the cell sizes are proved positive before the ratios at the end divide by them.
std::string NavMeshBuildSettings::problem() const {
    auto bad = [](const char* name, float value, const char* limit) {
        return std::string(name) + " is " + std::to_string(value) + "; it must be " + limit;
    };
    const float big = 1e6f;
    if (!finiteIn(agentRadius, 0.0f, big)) return bad("agentRadius", agentRadius, ">= 0");
    if (!finiteIn(agentHeight, 0.0f, big) || agentHeight <= 0.0f) {
        return bad("agentHeight", agentHeight, "> 0");
    }
    if (!finiteIn(agentMaxClimb, 0.0f, big)) return bad("agentMaxClimb", agentMaxClimb, ">= 0");
    if (!finiteIn(agentMaxSlope, 0.0f, 89.0f)) {
        return bad("agentMaxSlope", agentMaxSlope, "from 0 to 89 degrees");
    }
    if (!finiteIn(cellSize, 0.0f, big) || cellSize <= 0.0f) return bad("cellSize", cellSize, "> 0");
    if (!finiteIn(cellHeight, 0.0f, big) || cellHeight <= 0.0f) {
        return bad("cellHeight", cellHeight, "> 0");
    }
    if (tileSize < 16 || tileSize > 1024) {
        return "tileSize is " + std::to_string(tileSize) + "; it must be from 16 to 1024 cells";
    }
    // The build squares both region sizes into an int; 10000 squared is 100,000,000, which still
    // fits.
    if (regionMinSize < 0 || regionMinSize > 10000) {
        return "regionMinSize is " + std::to_string(regionMinSize) + "; it must be from 0 to 10000";
    }
    if (regionMergeSize < 0 || regionMergeSize > 10000) {
        return "regionMergeSize is " + std::to_string(regionMergeSize) +
               "; it must be from 0 to 10000";
    }
    if (!finiteIn(edgeMaxLength, 0.0f, big)) return bad("edgeMaxLength", edgeMaxLength, ">= 0");
    if (!finiteIn(edgeMaxError, 0.1f, 10.0f)) {
        return bad("edgeMaxError", edgeMaxError, "from 0.1 to 10 cells");
    }
    // Zero turns detail sampling off. The build would treat anything below 0.9 as zero too, so
    // values in between are refused rather than silently ignored.
    if (!finiteIn(detailSampleDistance, 0.0f, 64.0f) ||
        (detailSampleDistance > 0.0f && detailSampleDistance < 0.9f)) {
        return bad("detailSampleDistance", detailSampleDistance, "0 or from 0.9 to 64 cells");
    }
    if (!finiteIn(detailSampleMaxError, 0.0f, big)) {
        return bad("detailSampleMaxError", detailSampleMaxError, ">= 0");
    }
    // Recast keeps clearance and step heights in 8-bit cell counts.
    if (std::ceil(agentHeight / cellHeight) > 250.0f) {
        return "agentHeight / cellHeight is " + std::to_string(agentHeight / cellHeight) +
               "; it must be at most 250 cells: raise cellHeight";
    }
    if (std::floor(agentMaxClimb / cellHeight) > 250.0f) {
        return "agentMaxClimb / cellHeight is above 250 cells: raise cellHeight";
    }
    if (std::ceil(agentRadius / cellSize) > 250.0f) {
        return "agentRadius / cellSize is above 250 cells: raise cellSize";
    }
    return {};
}

const char* toString(NavMeshBuildStatus status) {
    switch (status) {
        case NavMeshBuildStatus::Success: return "Success";
        case NavMeshBuildStatus::NoGeometry: return "NoGeometry";
        case NavMeshBuildStatus::InvalidGeometry: return "InvalidGeometry";
        case NavMeshBuildStatus::InvalidSettings: return "InvalidSettings";
        case NavMeshBuildStatus::NoWalkableSurface: return "NoWalkableSurface";
        case NavMeshBuildStatus::TooLarge: return "TooLarge";
        case NavMeshBuildStatus::BuildFailed: return "BuildFailed";
    }
    // Reached only by a value outside the enumerators. With no default case, a compiler can warn
    // when a new status lacks a name.
    return "Unknown";
}

struct NavMesh::Impl {
    // Keep mesh above query: members are destroyed in reverse order, so the query goes before the
    // mesh it points to.
    DetourMeshPtr mesh;
    // A path search writes to the node pool inside this object, even from the const methods of
    // NavMesh, so two threads must not search through it at once.
    DetourQueryPtr query;
    dtQueryFilter filter;
    NavMeshBuildSettings settings;
    int tiles = 0;
    int polygons = 0;
    // Bounds of the triangles' vertices, without the headroom that the tile builder adds.
    float bmin[3] = {0, 0, 0};
    float bmax[3] = {0, 0, 0};

    Impl() {
        // A polygon passes only if it carries this flag, which the tile builder sets on walkable
        // polygons.
        filter.setIncludeFlags(kWalkableFlag);
        filter.setExcludeFlags(0);
    }
};

namespace {

// What one build needs across its tiles.
struct TileBuilder {
    // The references point at arguments and locals of NavMesh::build, so a builder must not
    // outlive that call.
    const NavMeshSources& sources;
    const NavMeshBuildSettings& s;
    BuildContext& ctx;
    const std::vector<unsigned char>& areas;  // per triangle: RC_WALKABLE_AREA or RC_NULL_AREA
    const std::vector<float>& triBounds;      // per triangle: min x, min z, max x, max z
    // Bounds of the whole mesh, not of one tile; the top includes the agent's height as headroom.
    float bmin[3];
    float bmax[3];
    rcConfig cfg{};
    // Scratch lists, cleared for each tile but kept as members so that their storage is reused.
    std::vector<int> tileTris;
    std::vector<unsigned char> tileAreas;

    // Builds the tile at (tx, ty). Returns false on a hard failure (message set); a tile with
    // nothing walkable succeeds with *data == nullptr.
    bool build(int tx, int ty, unsigned char** data, int* dataSize, std::string& message) {
        *data = nullptr;
        *dataSize = 0;
        // From cells to world units: 64 cells of 0.25 make a tile 16 units wide.
        const float tileWorld = static_cast<float>(cfg.tileSize) * cfg.cs;
        const float border = static_cast<float>(cfg.borderSize) * cfg.cs;
        // A tile spans the full height and is cut only in x and z, with ty running along z. With
        // 16-unit tiles, tile (2, 1) starts 32 units along x and 16 along z from the minimum
        // corner.
        float tmin[3] = {bmin[0] + static_cast<float>(tx) * tileWorld, bmin[1],
                         bmin[2] + static_cast<float>(ty) * tileWorld};
        float tmax[3] = {bmin[0] + static_cast<float>(tx + 1) * tileWorld, bmax[1],
                         bmin[2] + static_cast<float>(ty + 1) * tileWorld};
        // The border lets erosion and region building see the geometry just beyond the tile.
        // Without it each tile edge would look like the end of the floor, and neighbouring tiles
        // would not meet.
        tmin[0] -= border;
        tmin[2] -= border;
        tmax[0] += border;
        tmax[2] += border;

        // Only the triangles over this tile (with its border) are rasterised.
        tileTris.clear();
        tileAreas.clear();
        const std::vector<int>& indices = sources.indices();
        for (std::size_t t = 0; t < areas.size(); ++t) {
            const float* b = &triBounds[t * 4];
            // Overlap test in x and z only, using the min x, min z, max x, max z order of
            // triBounds. A triangle that just touches the edge is kept. Unwalkable ones are kept
            // as well, since they still block the space they fill.
            if (b[0] > tmax[0] || b[2] < tmin[0] || b[1] > tmax[2] || b[3] < tmin[2]) continue;
            tileTris.insert(tileTris.end(), indices.begin() + static_cast<std::ptrdiff_t>(t * 3),
                            indices.begin() + static_cast<std::ptrdiff_t>(t * 3 + 3));
            tileAreas.push_back(areas[t]);
        }
        // An empty tile is no error: data stays null and the caller skips it.
        if (tileAreas.empty()) return true;

        auto fail = [&](const char* step) {
            message = std::string(step) + " failed for tile (" + std::to_string(tx) + ", " +
                      std::to_string(ty) + ")";
            return false;
        };

        HeightfieldPtr hf(rcAllocHeightfield());
        if (!hf) return fail("allocating the heightfield");
        if (!rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, tmin, tmax, cfg.cs, cfg.ch)) {
            return fail("rcCreateHeightfield");
        }
        // The last argument is a merge threshold: where overlapping spans have tops within
        // walkableClimb of each other, the merged span keeps the walkable mark if either had it.
        if (!rcRasterizeTriangles(&ctx, sources.vertices().data(),
                                  static_cast<int>(sources.vertexCount()), tileTris.data(),
                                  tileAreas.data(), static_cast<int>(tileAreas.size()), *hf,
                                  cfg.walkableClimb)) {
            return fail("rcRasterizeTriangles");
        }
        // The first filter adds walkable spans, such as a kerb low enough to climb; the next two
        // remove spans beside a drop and spans without headroom. The adding step goes first so
        // that its results are tested by the removing ones.
        rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
        rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
        rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);

        CompactPtr chf(rcAllocCompactHeightfield());
        if (!chf) return fail("allocating the compact heightfield");
        if (!rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf)) {
            return fail("rcBuildCompactHeightfield");
        }
        // The compact form replaces the heightfield, so it is freed early to keep peak memory
        // down.
        hf.reset();
        if (chf->spanCount == 0) return true;
        // Shrinks the walkable area by the agent's radius, so that a path for its centre keeps its
        // body clear of walls. It must precede the distance field and regions, which are built
        // from what is still walkable.
        if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) {
            return fail("rcErodeWalkableArea");
        }
        // rcBuildRegions grows its regions from this field and fails without it.
        if (!rcBuildDistanceField(&ctx, *chf)) return fail("rcBuildDistanceField");
        if (!rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) {
            return fail("rcBuildRegions");
        }

        ContoursPtr cset(rcAllocContourSet());
        if (!cset) return fail("allocating the contours");
        if (!rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset)) {
            return fail("rcBuildContours");
        }
        if (cset->nconts == 0) return true;

        PolyMeshPtr pmesh(rcAllocPolyMesh());
        if (!pmesh) return fail("allocating the polygon mesh");
        if (!rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) {
            return fail("rcBuildPolyMesh");
        }
        DetailPtr dmesh(rcAllocPolyMeshDetail());
        if (!dmesh) return fail("allocating the detail mesh");
        if (!rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist,
                                   cfg.detailSampleMaxError, *dmesh)) {
            return fail("rcBuildPolyMeshDetail");
        }
        // The detail mesh was the last step to read the compact heightfield, so neither this nor
        // the contours can be freed sooner than that step.
        chf.reset();
        cset.reset();
        if (pmesh->npolys == 0) return true;
        // Recast indexes vertices with 16 bits and reserves 0xffff to mean no vertex.
        if (pmesh->nverts >= 0xffff) {
            message = "tile (" + std::to_string(tx) + ", " + std::to_string(ty) +
                      ") has more than 65534 vertices: lower tileSize";
            return false;
        }

        // Recast puts the top of a surface's span one cell above the surface (a flat triangle
        // still fills one cell), and the detail heights one more: lower both, so that agents
        // stand on the geometry rather than a cellHeight above it.
        for (int i = 0; i < dmesh->nverts; ++i) dmesh->verts[i * 3 + 1] -= cfg.ch * kDetailLowering;

        // Detour ignores polygons whose flags are 0: flag every walkable one.
        for (int i = 0; i < pmesh->npolys; ++i) {
            if (pmesh->areas[i] == RC_WALKABLE_AREA) {
                // Recast's walkable id becomes area 0, whose travel cost in the query filter stays
                // at Detour's default.
                pmesh->areas[i] = 0;
                pmesh->flags[i] = NavMesh::kWalkableFlag;
            }
        }

        dtNavMeshCreateParams params;
        // Zeroing also leaves the off-mesh connection fields at none, as nothing below sets them.
        std::memset(&params, 0, sizeof params);
        params.verts = pmesh->verts;
        params.vertCount = pmesh->nverts;
        params.polys = pmesh->polys;
        params.polyAreas = pmesh->areas;
        params.polyFlags = pmesh->flags;
        params.polyCount = pmesh->npolys;
        params.nvp = pmesh->nvp;
        params.detailMeshes = dmesh->meshes;
        params.detailVerts = dmesh->verts;
        params.detailVertsCount = dmesh->nverts;
        params.detailTris = dmesh->tris;
        params.detailTriCount = dmesh->ntris;
        // These three are in world units, unlike the cell counts of the same names in cfg.
        params.walkableHeight = s.agentHeight;
        params.walkableRadius = s.agentRadius;
        params.walkableClimb = s.agentMaxClimb;
        params.tileX = tx;
        params.tileY = ty;
        params.tileLayer = 0;
        rcVcopy(params.bmin, pmesh->bmin);
        // Moving the minimum down one cell lowers every polygon vertex with it: at ch 0.2, a
        // vertex 5 cells up goes from 1.0 to 0.8 above the old minimum.
        params.bmin[1] -= cfg.ch;  // see above: vertex heights are bmin + cells x ch
        rcVcopy(params.bmax, pmesh->bmax);
        params.cs = cfg.cs;
        params.ch = cfg.ch;
        // The bounding volume tree lets box queries, such as the nearest-polygon search, skip most
        // of a tile's polygons.
        params.buildBvTree = true;
        // On success the caller owns the buffer and must hand it to a mesh or release it with
        // dtFree.
        if (!dtCreateNavMeshData(&params, data, dataSize)) return fail("dtCreateNavMeshData");
        return true;
    }
};

}  // namespace

NavMesh::NavMesh() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl type to delete it.
NavMesh::~NavMesh() = default;

// Wraps the plain arrays in a source with an identity transform, so that both overloads share one
// set of checks and one build path.
NavMeshBuildResult NavMesh::build(std::span<const Vector3> vertices, std::span<const int> indices,
                                  const NavMeshBuildSettings& settings) {
    NavMeshSources sources;
    sources.addTriangles(vertices, indices, Matrix4x4::identity(), true, "triangles");
    return build(sources, settings);
}

NavMeshBuildResult NavMesh::build(const NavMeshSources& sources,
                                  const NavMeshBuildSettings& settings) {
    const auto started = std::chrono::steady_clock::now();
    NavMeshBuildResult result;
    // Writes straight into result.log, so result has to be declared first.
    BuildContext ctx(result.log);
    // Every exit goes through here: it sets the status, logs a non-empty message as an error,
    // stamps the elapsed time and returns a copy of result. The note must come before that copy is
    // made. On failure the tile and polygon counts keep their defaults.
    auto finish = [&](NavMeshBuildStatus status, std::string message) {
        result.status = status;
        result.message = std::move(message);
        if (!result.message.empty()) ctx.note("error: " + result.message);
        result.milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count();
        return result;
    };

    // Checked before anything else, since the sizes below divide by cellSize, cellHeight and
    // tileSize.
    if (std::string p = settings.problem(); !p.empty()) {
        return finish(NavMeshBuildStatus::InvalidSettings, p);
    }
    if (!sources.problem().empty()) {
        return finish(NavMeshBuildStatus::InvalidGeometry, sources.problem());
    }
    if (sources.empty()) {
        return finish(NavMeshBuildStatus::NoGeometry, "no triangles to build from");
    }

    const std::vector<float>& verts = sources.vertices();
    const std::vector<int>& indices = sources.indices();
    const std::size_t triCount = sources.triangleCount();

    // Bounds over the vertices that triangles use, checking each as it goes: one NaN would make
    // every later comparison false and the grid size meaningless.
    float bmin[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                     std::numeric_limits<float>::max()};
    float bmax[3] = {-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                     -std::numeric_limits<float>::max()};
    for (int index : indices) {
        const float* v = &verts[static_cast<std::size_t>(index) * 3];
        if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) {
            return finish(NavMeshBuildStatus::InvalidGeometry,
                          "vertex " + std::to_string(index) + " is not finite " + formatVector(v));
        }
        rcVmin(bmin, v);
        rcVmax(bmax, v);
    }

    // Walkable triangles: flagged walkable and facing up within the slope limit.
    std::vector<unsigned char> areas(triCount, RC_NULL_AREA);
    std::vector<float> triBounds(triCount * 4);
    // The height component of a unit normal is the cosine of the slope: 1 for a flat floor, about
    // 0.707 at 45 degrees, negative for a face that points down. Steeper therefore means smaller.
    const float walkableThreshold = std::cos(settings.agentMaxSlope * kDeg2Rad);
    std::size_t walkableCount = 0;
    for (std::size_t t = 0; t < triCount; ++t) {
        const float* v0 = &verts[static_cast<std::size_t>(indices[t * 3]) * 3];
        const float* v1 = &verts[static_cast<std::size_t>(indices[t * 3 + 1]) * 3];
        const float* v2 = &verts[static_cast<std::size_t>(indices[t * 3 + 2]) * 3];
        triBounds[t * 4 + 0] = std::min({v0[0], v1[0], v2[0]});
        triBounds[t * 4 + 1] = std::min({v0[2], v1[2], v2[2]});
        triBounds[t * 4 + 2] = std::max({v0[0], v1[0], v2[0]});
        triBounds[t * 4 + 3] = std::max({v0[2], v1[2], v2[2]});
        // Skips only the slope test. The bounds are already stored by then, because an unwalkable
        // triangle is still rasterised as an obstacle.
        if (!sources.walkable()[t]) continue;
        float e0[3], e1[3], n[3];
        rcVsub(e0, v1, v0);
        rcVsub(e1, v2, v0);
        rcVcross(n, e0, e1);
        const float length = std::sqrt(rcVdot(n, n));
        // The length test drops degenerate triangles and avoids dividing by zero. Winding decides
        // the sign: (0,0,0), (0,0,1), (1,0,0) has a normal of (0, 1, 0), and swapping the last two
        // turns it down.
        if (length > 0.0f && n[1] / length > walkableThreshold) {
            areas[t] = RC_WALKABLE_AREA;
            ++walkableCount;
        }
    }
    if (walkableCount == 0) {
        return finish(NavMeshBuildStatus::NoWalkableSurface,
                      "no walkable triangle faces up within " +
                          std::to_string(static_cast<int>(settings.agentMaxSlope)) +
                          " degrees (a floor's front face, cross(v1 - v0, v2 - v0), must point up)");
    }

    // Grid and tiles, in double precision so that absurd extents cannot overflow.
    const double cs = settings.cellSize;
    // Partial cells and tiles round up: 100.1 units at cellSize 0.25 are 400.4, so 401 cells, and
    // with 64-cell tiles 6.27, so 7 tiles. The maximum with 1 keeps one tile for an extent of
    // zero.
    const double gridW = std::ceil((static_cast<double>(bmax[0]) - bmin[0]) / cs);
    const double gridH = std::ceil((static_cast<double>(bmax[2]) - bmin[2]) / cs);
    const double tilesX = std::max(1.0, std::ceil(gridW / settings.tileSize));
    const double tilesY = std::max(1.0, std::ceil(gridH / settings.tileSize));
    const double maxTiles = static_cast<double>(1 << kMaxTileBits);
    if (tilesX * tilesY > maxTiles) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "the area (%g x %g units) needs %.0f tiles of %d cells; the limit is %d: "
                      "raise cellSize or tileSize",
                      static_cast<double>(bmax[0] - bmin[0]), static_cast<double>(bmax[2] - bmin[2]),
                      tilesX * tilesY, settings.tileSize, 1 << kMaxTileBits);
        return finish(NavMeshBuildStatus::TooLarge, text);
    }
    // Span heights are 13-bit cell counts: taller geometry would be clipped silently.
    const double gridY = (static_cast<double>(bmax[1]) - bmin[1]) / settings.cellHeight;
    // The limit is 8190 cells, which at cellHeight 0.2 is 1638 units.
    if (gridY > RC_SPAN_MAX_HEIGHT - 1) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "the geometry is %g units tall; at cellHeight %g the limit is %g: raise "
                      "cellHeight",
                      static_cast<double>(bmax[1] - bmin[1]), static_cast<double>(settings.cellHeight),
                      (RC_SPAN_MAX_HEIGHT - 1) * static_cast<double>(settings.cellHeight));
        return finish(NavMeshBuildStatus::TooLarge, text);
    }
    // The tile limit was tested on the doubles, so both values are known to fit an int before the
    // cast.
    const int tw = static_cast<int>(tilesX);
    const int th = static_cast<int>(tilesY);
    // Tiles take only the bits they need and polygons get the rest. A 5 x 3 grid has 15 tiles,
    // rounded up to 16, so 4 bits; the other 18 allow 262144 polygons per tile.
    const int tileBits = ilog2(nextPow2(tw * th));
    const int polyBits = kTileAndPolygonBits - tileBits;
    {
        char text[160];
        std::snprintf(text, sizeof text, "grid %.0f x %.0f cells, %d x %d tiles of %d cells",
                      gridW, gridH, tw, th, settings.tileSize);
        ctx.note(text);
    }

    // Initialised by position, so this list must follow the member order of TileBuilder.
    TileBuilder tb{sources, settings, ctx, areas, triBounds, {}, {}, {}, {}, {}};
    rcVcopy(tb.bmin, bmin);
    rcVcopy(tb.bmax, bmax);
    // A little headroom above the highest triangle, so spans at the top keep their clearance.
    tb.bmax[1] += settings.agentHeight;
    rcConfig& cfg = tb.cfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.cs = settings.cellSize;
    cfg.ch = settings.cellHeight;
    cfg.walkableSlopeAngle = settings.agentMaxSlope;
    // Rounding favours the stricter agent: height and radius go up, climb goes down. At cellHeight
    // 0.3, a height of 2 becomes 7 cells and a climb of 0.5 becomes 1.
    cfg.walkableHeight = static_cast<int>(std::ceil(settings.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(settings.agentMaxClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(settings.agentRadius / cfg.cs));
    // Zero means that long edges are not split.
    cfg.maxEdgeLen = static_cast<int>(settings.edgeMaxLength / settings.cellSize);
    cfg.maxSimplificationError = settings.edgeMaxError;
    // The settings give the side of a square in cells, while Recast wants its area: 8 becomes 64.
    cfg.minRegionArea = settings.regionMinSize * settings.regionMinSize;
    cfg.mergeRegionArea = settings.regionMergeSize * settings.regionMergeSize;
    cfg.maxVertsPerPoly = kMaxVertsPerPoly;
    cfg.tileSize = settings.tileSize;
    // Erosion reaches walkableRadius cells inwards from the outer edge, and three more keep it
    // away from the tile itself. A radius of 2 cells gives a border of 5, so a 64-cell tile is
    // rasterised as 74 x 74.
    cfg.borderSize = cfg.walkableRadius + 3;
    cfg.width = cfg.tileSize + cfg.borderSize * 2;
    cfg.height = cfg.tileSize + cfg.borderSize * 2;
    cfg.detailSampleDist =
        settings.detailSampleDistance < 0.9f ? 0.0f : settings.cellSize * settings.detailSampleDistance;
    cfg.detailSampleMaxError = settings.cellHeight * settings.detailSampleMaxError;

    DetourMeshPtr mesh(dtAllocNavMesh());
    if (!mesh) return finish(NavMeshBuildStatus::BuildFailed, "out of memory for the mesh");
    dtNavMeshParams params;
    std::memset(&params, 0, sizeof params);
    // Origin and tile size must match those used by TileBuilder::build, or Detour would look for
    // tiles in the wrong place and fail to link neighbours.
    rcVcopy(params.orig, bmin);
    params.tileWidth = static_cast<float>(settings.tileSize) * settings.cellSize;
    params.tileHeight = params.tileWidth;
    params.maxTiles = tw * th;
    // Detour derives its bit widths from these two counts, so together they stay within the 22
    // bits and the salt keeps its 10.
    params.maxPolys = 1 << polyBits;
    if (dtStatusFailed(mesh->init(&params))) {
        return finish(NavMeshBuildStatus::BuildFailed, "dtNavMesh::init failed");
    }

    int tiles = 0;
    int polygons = 0;
    for (int ty = 0; ty < th; ++ty) {
        for (int tx = 0; tx < tw; ++tx) {
            unsigned char* data = nullptr;
            int dataSize = 0;
            std::string message;
            if (!tb.build(tx, ty, &data, &dataSize, message)) {
                return finish(NavMeshBuildStatus::BuildFailed, message);
            }
            if (!data) continue;
            const auto* header = reinterpret_cast<const dtMeshHeader*>(data);
            // Tested before addTile, while the buffer is still owned here and has to be freed by
            // hand.
            if (header->polyCount > params.maxPolys) {
                dtFree(data);
                return finish(NavMeshBuildStatus::BuildFailed,
                              "tile (" + std::to_string(tx) + ", " + std::to_string(ty) +
                                  ") has more polygons than the mesh can address: lower tileSize");
            }
            const int tilePolys = header->polyCount;
            // With DT_TILE_FREE_DATA the mesh frees the buffer along with the tile, but it takes
            // ownership only on success; a failed call leaves the buffer to be freed here.
            if (dtStatusFailed(mesh->addTile(data, dataSize, DT_TILE_FREE_DATA, 0, nullptr))) {
                dtFree(data);
                return finish(NavMeshBuildStatus::BuildFailed,
                              "dtNavMesh::addTile failed for tile (" + std::to_string(tx) + ", " +
                                  std::to_string(ty) + ")");
            }
            ++tiles;
            polygons += tilePolys;
        }
    }
    // Different from the earlier check: walkable triangles existed, but filtering, erosion and
    // region limits left no polygon.
    if (polygons == 0) {
        return finish(NavMeshBuildStatus::NoWalkableSurface,
                      "nothing walkable remains: every surface is too small (regionMinSize), too "
                      "low (agentHeight) or too close to walls (agentRadius)");
    }

    // The query stores the raw mesh pointer. Moving the unique_ptr afterwards does not move the
    // mesh, so the pointer stays good.
    DetourQueryPtr query(dtAllocNavMeshQuery());
    if (!query || dtStatusFailed(query->init(mesh.get(), kQueryNodes))) {
        return finish(NavMeshBuildStatus::BuildFailed, "dtNavMeshQuery::init failed");
    }

    // Success: replace the previous mesh. The query refers to the mesh, so it goes first.
    impl_->query = std::move(query);
    impl_->mesh = std::move(mesh);
    impl_->settings = settings;
    impl_->tiles = tiles;
    impl_->polygons = polygons;
    rcVcopy(impl_->bmin, bmin);
    rcVcopy(impl_->bmax, bmax);
    result.tiles = tiles;
    result.polygons = polygons;
    ctx.note(std::to_string(tiles) + " tiles, " + std::to_string(polygons) + " polygons");
    return finish(NavMeshBuildStatus::Success, {});
}

// True from a successful build until clear.
bool NavMesh::isValid() const { return impl_ && impl_->mesh != nullptr; }

// The query is released before the mesh it refers to. Settings and bounds keep the values of the
// last successful build, so they do not tell whether a mesh exists.
void NavMesh::clear() {
    impl_->query.reset();
    impl_->mesh.reset();
    impl_->tiles = 0;
    impl_->polygons = 0;
}

const NavMeshBuildSettings& NavMesh::settings() const { return impl_->settings; }
int NavMesh::tileCount() const { return impl_->tiles; }
int NavMesh::polygonCount() const { return impl_->polygons; }
Vector3 NavMesh::boundsMin() const { return {impl_->bmin[0], impl_->bmin[1], impl_->bmin[2]}; }
Vector3 NavMesh::boundsMax() const { return {impl_->bmax[0], impl_->bmax[1], impl_->bmax[2]}; }

// Searches a box of the given half extents around point; their signs are ignored. result is
// written only on success, and its polygon reference belongs to the current mesh, so it must not
// be kept across a build or clear.
bool NavMesh::findNearestPoint(Vector3 point, Vector3 halfExtents, NavMeshPoint& result) const {
    if (!isValid()) return false;
    const float p[3] = {point.x, point.y, point.z};
    const float e[3] = {std::fabs(halfExtents.x), std::fabs(halfExtents.y),
                        std::fabs(halfExtents.z)};
    for (float v : p) {
        if (!std::isfinite(v)) return false;
    }
    for (float v : e) {
        if (!std::isfinite(v)) return false;
    }
    dtPolyRef ref = 0;
    float nearest[3];
    // Detour reports success with a zero reference when it finds no polygon, so both are tested.
    if (dtStatusFailed(impl_->query->findNearestPoly(p, e, &impl_->filter, &ref, nearest)) ||
        ref == 0) {
        return false;
    }
    // Detour returns the nearest point of the polygons whose bounds touch the box, which may
    // lie outside it (a large floor polygon beside the box).
    for (int k = 0; k < 3; ++k) {
        // With extents of 2, a floor whose edge is 5 units away is refused. The relative slack
        // covers rounding on large extents, and the absolute part keeps an extent of zero usable.
        if (std::fabs(nearest[k] - p[k]) > e[k] * 1.0001f + 1e-5f) return false;
    }
    result.position = {nearest[0], nearest[1], nearest[2]};
    result.polygon = ref;
    return true;
}

// Snaps both ends to the mesh, searches for a chain of polygons between them, then pulls a
// straight line through that chain to get the corners. corners is cleared first and filled last,
// so it is empty whenever the result is Invalid.
NavMeshPathStatus NavMesh::calculatePath(Vector3 from, Vector3 to, std::vector<Vector3>& corners,
                                         Vector3 searchExtents) const {
    corners.clear();
    NavMeshPoint start, end;
    if (!findNearestPoint(from, searchExtents, start) || !findNearestPoint(to, searchExtents, end)) {
        return NavMeshPathStatus::Invalid;
    }
    dtPolyRef path[kMaxPathPolygons];
    int count = 0;
    const float s[3] = {start.position.x, start.position.y, start.position.z};
    float e[3] = {end.position.x, end.position.y, end.position.z};
    dtStatus status = impl_->query->findPath(start.polygon, end.polygon, s, e, &impl_->filter,
                                             path, &count, kMaxPathPolygons);
    if (dtStatusFailed(status) || count == 0) return NavMeshPathStatus::Invalid;
    // Detour also succeeds when the goal cannot be reached, giving a chain to the polygon it found
    // closest. A chain cut off by the buffer size ends short of the goal too. Comparing the last
    // polygon catches both cases, which are reported as Partial.
    const bool complete = path[count - 1] == end.polygon;
    if (!complete) {
        // End at the point of the last polygon nearest to the goal.
        float clamped[3];
        bool inside = false;
        if (dtStatusSucceed(
                impl_->query->closestPointOnPoly(path[count - 1], e, clamped, &inside))) {
            // Without this the line would aim at a goal outside the last polygon. If the call
            // fails, e keeps the original goal.
            rcVcopy(e, clamped);
        }
    }
    float straight[kMaxPathPolygons * 3];
    unsigned char flags[kMaxPathPolygons];
    dtPolyRef refs[kMaxPathPolygons];
    int straightCount = 0;
    status = impl_->query->findStraightPath(s, e, path, count, straight, flags, refs,
                                            &straightCount, kMaxPathPolygons);
    if (dtStatusFailed(status)) return NavMeshPathStatus::Invalid;
    corners.reserve(static_cast<std::size_t>(straightCount));
    // The list starts and ends at the snapped positions, which can differ from the from and to
    // that were passed in.
    for (int i = 0; i < straightCount; ++i) {
        corners.push_back({straight[i * 3], straight[i * 3 + 1], straight[i * 3 + 2]});
    }
    return complete ? NavMeshPathStatus::Complete : NavMeshPathStatus::Partial;
}

// This and the query pointer stay owned by Impl. They are null without a built mesh, and a
// successful build or clear makes earlier copies dangle.
dtNavMesh* NavMesh::detourNavMesh() const { return impl_->mesh.get(); }
dtNavMeshQuery* NavMesh::detourQuery() const { return impl_->query.get(); }
const dtQueryFilter& NavMesh::queryFilter() const { return impl_->filter; }

}  // namespace lurk::engine
