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

MeshViewportCoverage::Result MeshViewportCoverage::Covers(std::span<const Vector3> vertices,
                                                          std::span<const int> triangles,
                                                          const Matrix4x4& clipFromMesh, int width,
                                                          int height) {
    if (width < 1 || height < 1 || triangles.size() < 3) return {};
    for (int index : triangles) {
        if (index < 0 || static_cast<std::size_t>(index) >= vertices.size()) return {};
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
        return result_;
    }
    if (!sameTriangles) BuildTopology(triangles);
    if (!sameVertices) vertices_.assign(vertices.begin(), vertices.end());
    clip_ = clipFromMesh;
    width_ = width;
    height_ = height;
    result_ = Compute(clipFromMesh, width, height);
    return result_;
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
        poly.depth[static_cast<std::size_t>(i)] = c.z / c.w;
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

MeshViewportCoverage::Result MeshViewportCoverage::Compute(const Matrix4x4& clip, int width,
                                                           int height) {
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
        if (inside) {
            Result result;
            result.covers = true;
            result.alone = Alone(component_[t], result);
            return result;
        }
    }
    return {};
}

namespace {

// Window depth over a flat polygon, as an affine function of the screen position.
struct DepthPlane {
    double a = 0.0, b = 0.0, c = 0.0;
    bool valid = false;
    double at(double x, double y) const { return a * x + b * y + c; }
};

}  // namespace

bool MeshViewportCoverage::Alone(int piece, Result& result) const {
    const std::size_t count = triangles_.size() / 3;
    // Its triangles must be one run of the list, to be drawn on their own.
    std::size_t first = count;
    std::size_t last = 0;
    for (std::size_t t = 0; t < count; ++t) {
        if (component_[t] != piece) continue;
        first = std::min(first, t);
        last = t;
    }
    for (std::size_t t = first; t <= last; ++t) {
        if (component_[t] != piece) return false;
    }

    const auto plane = [](const Polygon& poly) {
        DepthPlane d;
        const Point& p0 = poly.p[0];
        const Point& p1 = poly.p[1];
        const Point& p2 = poly.p[2];
        const double det = cross(p1.x - p0.x, p1.y - p0.y, p2.x - p0.x, p2.y - p0.y);
        if (!(std::fabs(det) > 1e-9)) return d;
        const double z0 = poly.depth[0];
        const double dz1 = poly.depth[1] - z0;
        const double dz2 = poly.depth[2] - z0;
        d.a = (dz1 * (p2.y - p0.y) - dz2 * (p1.y - p0.y)) / det;
        d.b = ((p1.x - p0.x) * dz2 - (p2.x - p0.x) * dz1) / det;
        d.c = z0 - d.a * p0.x - d.b * p0.y;
        d.valid = true;
        return d;
    };

    // One layer: a point of the region lies inside exactly one of the piece's triangles, clear
    // of their edges. The region's centre often lies on an edge of a regular mesh: a point
    // found on an edge tries the next of a few nearby ones.
    const auto layersAt = [&](Point at) {
        int layers = 0;
        for (std::size_t t = first; t <= last; ++t) {
            const Polygon& poly = polygons_[t];
            if (poly.n == 0) continue;
            const double orientation = poly.area > 0.0 ? 1.0 : -1.0;
            double nearest = 1e300;
            for (int i = 0; i < poly.n; ++i) {
                const Point& a = poly.p[static_cast<std::size_t>(i)];
                const Point& b = poly.p[static_cast<std::size_t>((i + 1) % poly.n)];
                const double length = std::max(std::hypot(b.x - a.x, b.y - a.y), 1e-300);
                nearest = std::min(
                    nearest, orientation * cross(b.x - a.x, b.y - a.y, at.x - a.x, at.y - a.y) / length);
            }
            if (nearest > 1e-3) {
                ++layers;
            } else if (nearest > -1e-3) {
                return -1;  // on an edge: undecided
            }
        }
        return layers;
    };
    int layers = -1;
    const Point centre{(region_[0] + region_[2]) * 0.5, (region_[1] + region_[3]) * 0.5};
    for (int k = 0; k < 8 && layers < 0; ++k) {
        layers = layersAt({centre.x + 0.3711 * k, centre.y + 0.2377 * k});
    }
    if (layers != 1) return false;

    // Everything else farther than the piece wherever they overlap on the screen.
    constexpr double kDepthMargin = 1e-5;  // far above the 24-bit depth buffer's step
    for (std::size_t other = 0; other < count; ++other) {
        if (component_[other] == piece) continue;
        const Polygon& d = polygons_[other];
        if (d.n == 0) continue;
        double dx0 = 1e300, dy0 = 1e300, dx1 = -1e300, dy1 = -1e300;
        for (int i = 0; i < d.n; ++i) {
            dx0 = std::min(dx0, d.p[static_cast<std::size_t>(i)].x);
            dx1 = std::max(dx1, d.p[static_cast<std::size_t>(i)].x);
            dy0 = std::min(dy0, d.p[static_cast<std::size_t>(i)].y);
            dy1 = std::max(dy1, d.p[static_cast<std::size_t>(i)].y);
        }
        // Outside the pixel centres it writes nothing.
        if (dx1 < region_[0] || dx0 > region_[2] || dy1 < region_[1] || dy0 > region_[3]) continue;
        const DepthPlane dPlane = plane(d);
        if (!dPlane.valid) return false;
        for (std::size_t t = first; t <= last; ++t) {
            const Polygon& c = polygons_[t];
            if (c.n == 0) continue;
            // The overlap: d cut by each edge of c (both convex).
            std::array<Point, 16> overlap{};
            int n = d.n;
            for (int i = 0; i < d.n; ++i) overlap[static_cast<std::size_t>(i)] = d.p[static_cast<std::size_t>(i)];
            const double orientation = c.area > 0.0 ? 1.0 : -1.0;
            for (int e = 0; e < c.n && n > 0; ++e) {
                const Point& a = c.p[static_cast<std::size_t>(e)];
                const Point& b = c.p[static_cast<std::size_t>((e + 1) % c.n)];
                std::array<Point, 16> cut{};
                int m = 0;
                for (int i = 0; i < n && m < 15; ++i) {
                    const Point& p = overlap[static_cast<std::size_t>(i)];
                    const Point& q = overlap[static_cast<std::size_t>((i + 1) % n)];
                    const double sp = orientation * cross(b.x - a.x, b.y - a.y, p.x - a.x, p.y - a.y);
                    const double sq = orientation * cross(b.x - a.x, b.y - a.y, q.x - a.x, q.y - a.y);
                    if (sp >= 0.0) cut[static_cast<std::size_t>(m++)] = p;
                    if ((sp >= 0.0) != (sq >= 0.0) && m < 15) {
                        const double k = sp / (sp - sq);
                        cut[static_cast<std::size_t>(m++)] = {p.x + (q.x - p.x) * k, p.y + (q.y - p.y) * k};
                    }
                }
                overlap = cut;
                n = m;
            }
            if (n < 3) continue;
            const DepthPlane cPlane = plane(c);
            if (!cPlane.valid) return false;
            for (int i = 0; i < n; ++i) {
                const Point& v = overlap[static_cast<std::size_t>(i)];
                if (!(dPlane.at(v.x, v.y) > cPlane.at(v.x, v.y) + kDepthMargin)) return false;
            }
        }
    }
    result.firstIndex = static_cast<int>(first * 3);
    result.indexCount = static_cast<int>((last - first + 1) * 3);
    return true;
}

}  // namespace lurk::projection
