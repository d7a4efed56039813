#include "projection/mesh_viewport_coverage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace lurk::projection {

using engine::Matrix4x4;
using engine::Vector3;

namespace {

// How far an outline must stay from every pixel centre, in pixels: far more than the
// rasteriser's snapping of vertices (a 256th of a pixel) and the float rounding of the vertex
// stage against the double arithmetic here.
constexpr double kMargin = 0.25;

struct Clip {
    double x, y, z, w;
};

Clip lerp(const Clip& a, const Clip& b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
            a.w + (b.w - a.w) * t};
}

double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

int findRoot(std::vector<int>& parent, int i) {
    while (parent[static_cast<std::size_t>(i)] != i) {
        int& p = parent[static_cast<std::size_t>(i)];
        p = parent[static_cast<std::size_t>(p)];
        i = p;
    }
    return i;
}

}  // namespace

bool MeshViewportCoverage::Covers(std::span<const Vector3> vertices, std::span<const int> triangles,
                                  const Matrix4x4& clipFromMesh, int width, int height) {
    if (width < 1 || height < 1 || triangles.size() < 3) return false;
    for (int index : triangles) {
        if (index < 0 || static_cast<std::size_t>(index) >= vertices.size()) return false;
    }
    const bool sameTriangles =
        triangles.size() == triangles_.size() &&
        std::equal(triangles.begin(), triangles.end(), triangles_.begin());
    const bool sameVertices =
        vertices.size() == vertices_.size() &&
        (vertices.empty() ||
         std::memcmp(vertices.data(), vertices_.data(), vertices.size_bytes()) == 0);
    if (sameTriangles && sameVertices && width == width_ && height == height_ &&
        clipFromMesh.data == clip_.data) {
        return covers_;
    }
    if (!sameTriangles) BuildTopology(triangles);
    if (!sameVertices) vertices_.assign(vertices.begin(), vertices.end());
    clip_ = clipFromMesh;
    width_ = width;
    height_ = height;
    covers_ = Compute(clipFromMesh, width, height);
    return covers_;
}

void MeshViewportCoverage::BuildTopology(std::span<const int> triangles) {
    triangles_.assign(triangles.begin(), triangles.end());
    const std::size_t count = triangles.size() / 3;
    edges_.clear();
    edges_.reserve(count * 3);
    for (std::size_t t = 0; t < count; ++t) {
        for (int side = 0; side < 3; ++side) {
            const int a = triangles[t * 3 + static_cast<std::size_t>(side)];
            const int b = triangles[t * 3 + static_cast<std::size_t>((side + 1) % 3)];
            edges_.push_back({std::min(a, b), std::max(a, b), static_cast<int>(t), side});
        }
    }
    std::sort(edges_.begin(), edges_.end(), [](const Edge& l, const Edge& r) {
        return l.a != r.a ? l.a < r.a : l.b != r.b ? l.b < r.b : l.triangle < r.triangle;
    });

    // Connected pieces: triangles joined by an edge they share.
    std::vector<int> parent(count);
    std::iota(parent.begin(), parent.end(), 0);
    for (std::size_t i = 1; i < edges_.size(); ++i) {
        if (edges_[i].a != edges_[i - 1].a || edges_[i].b != edges_[i - 1].b) continue;
        const int r1 = findRoot(parent, edges_[i].triangle);
        const int r2 = findRoot(parent, edges_[i - 1].triangle);
        if (r1 != r2) parent[static_cast<std::size_t>(r1)] = r2;
    }
    component_.assign(count, -1);
    std::vector<int> label(count, -1);
    components_ = 0;
    for (std::size_t t = 0; t < count; ++t) {
        const int root = findRoot(parent, static_cast<int>(t));
        int& l = label[static_cast<std::size_t>(root)];
        if (l < 0) l = components_++;
        component_[t] = l;
    }
    polygons_.resize(count);
    broken_.resize(static_cast<std::size_t>(components_));
}

void MeshViewportCoverage::ClipTriangle(std::size_t triangle, const Matrix4x4& m, int width,
                                        int height) {
    // Corners in clip space, then Sutherland-Hodgman against z >= -w (near) and z <= w (far).
    std::array<Clip, 5> in{};
    std::array<int, 5> inTag{};
    int n = 3;
    for (int c = 0; c < 3; ++c) {
        const Vector3& v =
            vertices_[static_cast<std::size_t>(triangles_[triangle * 3 + static_cast<std::size_t>(c)])];
        const auto row = [&](int r) {
            return static_cast<double>(m.m(r, 0)) * v.x + static_cast<double>(m.m(r, 1)) * v.y +
                   static_cast<double>(m.m(r, 2)) * v.z + static_cast<double>(m.m(r, 3));
        };
        in[static_cast<std::size_t>(c)] = {row(0), row(1), row(2), row(3)};
        inTag[static_cast<std::size_t>(c)] = c;
    }
    for (int plane = 0; plane < 2; ++plane) {
        const auto distance = [plane](const Clip& p) { return plane == 0 ? p.z + p.w : p.w - p.z; };
        std::array<Clip, 5> out{};
        std::array<int, 5> outTag{};
        int m2 = 0;
        for (int i = 0; i < n && m2 < 5; ++i) {
            const Clip& cur = in[static_cast<std::size_t>(i)];
            const Clip& next = in[static_cast<std::size_t>((i + 1) % n)];
            const double dc = distance(cur);
            const double dn = distance(next);
            const int tag = inTag[static_cast<std::size_t>(i)];
            if (dc >= 0.0) {
                out[static_cast<std::size_t>(m2)] = cur;
                outTag[static_cast<std::size_t>(m2++)] = tag;
                if (dn < 0.0 && m2 < 5) {
                    // Leaving: the cut runs along the plane from here to where the edge re-enters.
                    out[static_cast<std::size_t>(m2)] = lerp(next, cur, dn / (dn - dc));
                    outTag[static_cast<std::size_t>(m2++)] = -1;
                }
            } else if (dn >= 0.0) {
                out[static_cast<std::size_t>(m2)] = lerp(cur, next, dc / (dc - dn));
                outTag[static_cast<std::size_t>(m2++)] = tag;
            }
        }
        in = out;
        inTag = outTag;
        n = m2;
        if (n < 3) break;
    }

    Polygon& poly = polygons_[triangle];
    poly.n = n < 3 ? 0 : n;
    poly.area = 0.0;
    poly.centre = {};
    for (int i = 0; i < poly.n; ++i) {
        const Clip& c = in[static_cast<std::size_t>(i)];
        if (!(c.w > 0.0)) {  // only at the eye itself, which the near cut removes
            poly.n = 0;
            return;
        }
        Point& p = poly.p[static_cast<std::size_t>(i)];
        p = {(c.x / c.w + 1.0) * 0.5 * width, (c.y / c.w + 1.0) * 0.5 * height};
        poly.tag[static_cast<std::size_t>(i)] = inTag[static_cast<std::size_t>(i)];
        poly.centre.x += p.x / poly.n;
        poly.centre.y += p.y / poly.n;
    }
    for (int i = 0; i < poly.n; ++i) {
        const Point& a = poly.p[static_cast<std::size_t>(i)];
        const Point& b = poly.p[static_cast<std::size_t>((i + 1) % poly.n)];
        poly.area += 0.5 * cross(a.x, a.y, b.x, b.y);
    }
    // A sliver too thin to hold a pixel centre counts as not drawn: its neighbours' edges
    // then become outline.
    if (!(std::fabs(poly.area) > 1e-6)) poly.n = 0;
}

bool MeshViewportCoverage::SegmentCrossesRegion(Point a, Point b,
                                                const std::array<double, 4>& region) {
    // Liang-Barsky: does any part of a-b lie inside the closed region?
    double t0 = 0.0;
    double t1 = 1.0;
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const std::array<double, 4> p{-dx, dx, -dy, dy};
    const std::array<double, 4> q{a.x - region[0], region[2] - a.x, a.y - region[1],
                                  region[3] - a.y};
    for (std::size_t i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        if (t0 > t1) return false;
    }
    return true;
}

bool MeshViewportCoverage::SideCrossesRegion(const Polygon& polygon, int side) const {
    for (int i = 0; i < polygon.n; ++i) {
        if (polygon.tag[static_cast<std::size_t>(i)] != side) continue;
        if (SegmentCrossesRegion(polygon.p[static_cast<std::size_t>(i)],
                                 polygon.p[static_cast<std::size_t>((i + 1) % polygon.n)],
                                 region_)) {
            return true;
        }
    }
    return false;
}

bool MeshViewportCoverage::Compute(const Matrix4x4& clip, int width, int height) {
    region_ = {0.5 - kMargin, 0.5 - kMargin, width - 0.5 + kMargin, height - 0.5 + kMargin};
    const std::size_t count = triangles_.size() / 3;
    for (std::size_t t = 0; t < count; ++t) ClipTriangle(t, clip, width, height);
    std::fill(broken_.begin(), broken_.end(), std::uint8_t{0});

    const auto breakIf = [&](std::size_t triangle, int side) {
        const Polygon& poly = polygons_[triangle];
        if (poly.n > 0 && SideCrossesRegion(poly, side)) {
            broken_[static_cast<std::size_t>(component_[triangle])] = 1;
        }
    };
    // Edges: an edge of two drawn triangles that lie on opposite sides of it on the screen is
    // inside the piece; any other edge is outline where it is drawn.
    for (std::size_t i = 0; i < edges_.size();) {
        std::size_t j = i + 1;
        while (j < edges_.size() && edges_[j].a == edges_[i].a && edges_[j].b == edges_[i].b) ++j;
        bool inner = false;
        if (j - i == 2) {
            const Edge& e1 = edges_[i];
            const Edge& e2 = edges_[i + 1];
            const Polygon& p1 = polygons_[static_cast<std::size_t>(e1.triangle)];
            const Polygon& p2 = polygons_[static_cast<std::size_t>(e2.triangle)];
            if (p1.n > 0 && p2.n > 0) {
                // The line of the shared edge, from p1's corners on it.
                for (int k = 0; k < p1.n && !inner; ++k) {
                    if (p1.tag[static_cast<std::size_t>(k)] != e1.side) continue;
                    const Point& s = p1.p[static_cast<std::size_t>(k)];
                    const Point& f = p1.p[static_cast<std::size_t>((k + 1) % p1.n)];
                    const double dx = f.x - s.x;
                    const double dy = f.y - s.y;
                    const double length = std::hypot(dx, dy);
                    if (!(length > 0.0)) break;
                    const double s1 = cross(dx, dy, p1.centre.x - s.x, p1.centre.y - s.y) / length;
                    const double s2 = cross(dx, dy, p2.centre.x - s.x, p2.centre.y - s.y) / length;
                    inner = (s1 > 1e-9 && s2 < -1e-9) || (s1 < -1e-9 && s2 > 1e-9);
                }
            }
        }
        if (!inner) {
            for (std::size_t k = i; k < j; ++k) {
                breakIf(static_cast<std::size_t>(edges_[k].triangle), edges_[k].side);
            }
        }
        i = j;
    }
    // Cuts by the near and far planes are outline too.
    for (std::size_t t = 0; t < count; ++t) breakIf(t, -1);

    // A piece without outline in the region covers it all as soon as it covers one point.
    const Point centre{width * 0.5, height * 0.5};
    for (std::size_t t = 0; t < count; ++t) {
        const Polygon& poly = polygons_[t];
        if (poly.n == 0 || broken_[static_cast<std::size_t>(component_[t])]) continue;
        const double orientation = poly.area > 0.0 ? 1.0 : -1.0;
        bool inside = true;
        for (int i = 0; i < poly.n && inside; ++i) {
            const Point& a = poly.p[static_cast<std::size_t>(i)];
            const Point& b = poly.p[static_cast<std::size_t>((i + 1) % poly.n)];
            inside = orientation * cross(b.x - a.x, b.y - a.y, centre.x - a.x, centre.y - a.y) >= 0.0;
        }
        if (inside) return true;
    }
    return false;
}

}  // namespace lurk::projection
