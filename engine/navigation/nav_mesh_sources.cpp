#include "engine/navigation/nav_mesh_sources.h"

#include <array>
#include <cmath>
#include <limits>

namespace lurk::engine {

namespace {

// The determinant of the upper 3x3 part: negative for a mirroring transform.
float linearDeterminant(const Matrix4x4& m) {
    return m.m(0, 0) * (m.m(1, 1) * m.m(2, 2) - m.m(1, 2) * m.m(2, 1)) -
           m.m(0, 1) * (m.m(1, 0) * m.m(2, 2) - m.m(1, 2) * m.m(2, 0)) +
           m.m(0, 2) * (m.m(1, 0) * m.m(2, 1) - m.m(1, 1) * m.m(2, 0));
}

}  // namespace

bool NavMeshSources::addTriangles(std::span<const Vector3> vertices, std::span<const int> indices,
                                  const Matrix4x4& localToWorld, bool walkable,
                                  std::string_view label) {
    auto refuse = [&](const std::string& why) {
        if (problem_.empty()) {
            problem_ = label.empty() ? why : std::string(label) + ": " + why;
        }
        return false;
    };
    if (indices.size() % 3 != 0) {
        return refuse("index count " + std::to_string(indices.size()) +
                      " is not a multiple of 3");
    }
    // Recast indexes vertices with int: the whole soup must stay addressable.
    if (vertices.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) - vertexCount()) {
        return refuse("too many vertices");
    }
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (indices[i] < 0 || static_cast<std::size_t>(indices[i]) >= vertices.size()) {
            return refuse("index " + std::to_string(indices[i]) + " at position " +
                          std::to_string(i) + " is out of range (" +
                          std::to_string(vertices.size()) + " vertices)");
        }
    }

    const int base = static_cast<int>(vertexCount());
    vertices_.reserve(vertices_.size() + vertices.size() * 3);
    for (const Vector3& v : vertices) {
        Vector3 w = localToWorld.multiplyPoint3x4(v);
        vertices_.push_back(w.x);
        vertices_.push_back(w.y);
        vertices_.push_back(w.z);
    }
    // A mirroring transform turns every triangle over; swap two corners so that the faces that
    // were up in the local frame stay up in the world (walkability depends on the winding).
    const bool mirrored = linearDeterminant(localToWorld) < 0.0f;
    indices_.reserve(indices_.size() + indices.size());
    for (std::size_t t = 0; t < indices.size(); t += 3) {
        indices_.push_back(base + indices[t]);
        indices_.push_back(base + indices[t + (mirrored ? 2 : 1)]);
        indices_.push_back(base + indices[t + (mirrored ? 1 : 2)]);
        walkable_.push_back(walkable ? 1 : 0);
    }
    return true;
}

void NavMeshSources::addBox(Vector3 center, Vector3 size, const Matrix4x4& localToWorld,
                            bool walkable) {
    const Vector3 h =
        Vector3{std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)} * 0.5f;
    // Each face: outward normal n and tangents u, v with cross(u, v) = -n, so that the corner
    // order (-u-v, -u+v, +u+v, +u-v) makes cross(v1 - v0, v2 - v0) point along n: the engine's
    // front-face rule, which is also the one Recast's slope test reads.
    struct Face {
        Vector3 n, u, v;
    };
    static constexpr std::array<Face, 6> kFaces{{
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, -1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
        {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
    }};
    std::array<Vector3, 24> corners;
    std::array<int, 36> indices;
    for (std::size_t f = 0; f < kFaces.size(); ++f) {
        const Face& face = kFaces[f];
        const Vector3 c = center + scale(face.n, h);
        const Vector3 u = scale(face.u, h);
        const Vector3 v = scale(face.v, h);
        corners[f * 4 + 0] = c - u - v;
        corners[f * 4 + 1] = c - u + v;
        corners[f * 4 + 2] = c + u + v;
        corners[f * 4 + 3] = c + u - v;
        const int b = static_cast<int>(f * 4);
        const std::array<int, 6> quad{b, b + 1, b + 2, b, b + 2, b + 3};
        for (std::size_t k = 0; k < quad.size(); ++k) indices[f * 6 + k] = quad[k];
    }
    addTriangles(corners, indices, localToWorld, walkable, "box");
}

void NavMeshSources::clear() {
    vertices_.clear();
    indices_.clear();
    walkable_.clear();
    problem_.clear();
}

}  // namespace lurk::engine
