#pragma once

// Whether a triangle mesh, drawn through a clip-space transform into a viewport, writes every
// pixel of that viewport: then clearing the viewport's colour first is wasted work.
//
// The answer is a proof, never a guess: it is true only when some connected piece of the mesh
// (triangles joined by shared edges)
// - has no outline inside the region of the viewport's pixel centres (grown by a safety margin
//   of a quarter pixel): no edge that only one of its triangles uses, no edge whose two
//   triangles fold onto the same side of it on the screen, no edge cut by the near or far plane;
// - and covers the centre of the viewport.
// A closed region without outline inside it that covers one point covers all of it, and the
// rasteriser writes every pixel centre inside a union of triangles that share their edges
// (its fill rule gives a point on a shared edge to exactly one of the two). Triangles are cut
// at the near and far planes as the device cuts them, so only what is drawn counts.
//
// Where the covering piece also lies in a single layer (crossing an inner edge keeps the number
// of layers, so one layer at the centre means one everywhere in the region) and every other
// triangle is farther away wherever it overlaps the piece on the screen (window depth is affine
// over a flat triangle, so comparing it at the corners of each overlap is enough), the piece
// alone, drawn without a depth test, writes the same picture.
//
// The mesh's topology is rebuilt when its triangle list changes; the answer for the last
// vertices, transform and size is kept, so an unchanged frame costs a comparison. Nothing is
// allocated while the mesh stays the same.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/math/math.h"

namespace lurk::projection {

class MeshViewportCoverage {
public:
    struct Result {
        bool covers = false;
        // The covering piece alone makes the picture: it lies in one layer over the viewport
        // and every other triangle is farther away wherever the two overlap, so drawing the
        // piece's triangles without a depth test writes what the whole mesh drawn with one
        // would. Its triangles are the index range [firstIndex, firstIndex + indexCount).
        bool alone = false;
        int firstIndex = 0;
        int indexCount = 0;
    };

    // `clipFromMesh` takes mesh positions to clip space (x, y, z in -w..w inside the view);
    // `width` x `height` is the viewport in pixels.
    Result Covers(std::span<const engine::Vector3> vertices, std::span<const int> triangles,
                  const engine::Matrix4x4& clipFromMesh, int width, int height);

private:
    struct Edge {
        int a = 0;  // the smaller vertex index
        int b = 0;
        int triangle = 0;
        int side = 0;  // 0: corners 0-1, 1: corners 1-2, 2: corners 2-0
    };
    struct Point {
        double x = 0.0;
        double y = 0.0;
    };
    // A triangle after the near and far cuts, in viewport pixels. tag[i] names the edge from
    // corner i to corner i + 1: the triangle's side 0..2 it lies on, or -1 for a cut.
    struct Polygon {
        std::array<Point, 5> p{};
        std::array<int, 5> tag{};
        int n = 0;
        std::array<double, 5> depth{};  // window depth z / w at each corner
        Point centre;
        double area = 0.0;  // signed
    };

    Result Compute(const engine::Matrix4x4& clip, int width, int height);
    // Whether the piece `piece`, covering the region, is all that shows (see Result::alone).
    bool Alone(int piece, Result& result) const;
    void BuildTopology(std::span<const int> triangles);
    void ClipTriangle(std::size_t triangle, const engine::Matrix4x4& clip, int width, int height);
    bool SideCrossesRegion(const Polygon& polygon, int side) const;
    static bool SegmentCrossesRegion(Point a, Point b, const std::array<double, 4>& region);

    // Topology of the triangle list below.
    std::vector<int> triangles_;
    std::vector<Edge> edges_;      // sorted by (a, b)
    std::vector<int> component_;   // per triangle
    int components_ = 0;

    // The last answer and what it was computed from.
    std::vector<engine::Vector3> vertices_;
    engine::Matrix4x4 clip_{};
    int width_ = -1;
    int height_ = -1;
    Result result_;

    // Scratch of one computation.
    std::vector<Polygon> polygons_;
    std::vector<std::uint8_t> broken_;  // per component: has an outline inside the region
    std::array<double, 4> region_{};     // x0, y0, x1, y1 in pixels
};

}  // namespace lurk::projection
