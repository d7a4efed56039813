/*
 * Holds geometry on the CPU and copies it to the device on demand. Setters validate first, then
 * store and mark the mesh dirty; prepare later flattens the sub-meshes into one index buffer and
 * uploads everything. The checks keep each stored index within the vertex array, which the normal
 * calculation and the casts to unsigned rely on. Vertices must be set before the triangles that
 * use them, and the ranges are meaningful only after prepare.
 */
#include "engine/render/mesh.h"

#include <algorithm>
#include <string>

#include "engine/core/log.h"
#include "engine/render/device.h"

namespace lurk::engine {

// One empty sub-mesh exists from the start, so setTriangles works with its default argument.
Mesh::Mesh() : subMeshes_(1) {}

Mesh::~Mesh() {
    // A handle belongs to the device that made it. When the serial differs, that device has been
    // replaced and the handle must not be given to its successor.
    if (handle_ && deviceSerial_ == Device::currentSerial()) Device::current()->destroyMesh(handle_);
}

bool Mesh::setVertices(std::span<const Vector3> vertices) {
    // The whole check runs before anything is changed. With 3 new vertices, a stored index of 3 is
    // refused. To shrink a mesh, replace its triangles first or call clear.
    for (std::size_t s = 0; s < subMeshes_.size(); ++s) {
        for (int i : subMeshes_[s]) {
            if (static_cast<std::size_t>(i) >= vertices.size()) {
                Log::error("Mesh '" + name + "': " + std::to_string(vertices.size()) +
                           " vertices are too few for the triangles of sub-mesh " +
                           std::to_string(s) + "; vertices unchanged");
                return false;
            }
        }
    }
    vertices_.assign(vertices.begin(), vertices.end());
    // Arrays of matching length are kept, so moving vertices leaves old normals in place. Bounds
    // are not updated here either.
    if (uvs_.size() != vertices_.size()) uvs_.clear();
    if (normals_.size() != vertices_.size()) normals_.clear();
    if (colors_.size() != vertices_.size()) colors_.clear();
    changed();
    return true;
}

namespace {

template <typename T>
bool setAttribute(std::vector<T>& to, std::span<const T> from, std::size_t vertexCount,
                  const std::string& mesh, const char* what) {
    // An empty span is accepted at any vertex count and removes the attribute.
    if (!from.empty() && from.size() != vertexCount) {
        Log::error("Mesh '" + mesh + "': " + std::to_string(from.size()) + " " + what +
                   " for " + std::to_string(vertexCount) + " vertices; " + what + " unchanged");
        return false;
    }
    to.assign(from.begin(), from.end());
    return true;
}

}  // namespace

bool Mesh::setUVs(std::span<const Vector2> uvs) {
    if (!setAttribute(uvs_, uvs, vertices_.size(), name, "uvs")) return false;
    changed();
    return true;
}
bool Mesh::setNormals(std::span<const Vector3> normals) {
    if (!setAttribute(normals_, normals, vertices_.size(), name, "normals")) return false;
    changed();
    return true;
}
bool Mesh::setColors(std::span<const Color> colors) {
    if (!setAttribute(colors_, colors, vertices_.size(), name, "colours")) return false;
    changed();
    return true;
}

void Mesh::setSubMeshCount(int count) {
    subMeshes_.resize(static_cast<std::size_t>(std::max(1, count)));
    changed();
}

bool Mesh::setTriangles(std::span<const int> indices, int subMesh, bool calculateBounds) {
    if (subMesh < 0 || subMesh >= subMeshCount()) {
        Log::error("Mesh '" + name + "': sub-mesh " + std::to_string(subMesh) +
                   " does not exist (the mesh has " + std::to_string(subMeshCount()) + ")");
        return false;
    }
    if (indices.size() % 3 != 0) {
        Log::error("Mesh '" + name + "': " + std::to_string(indices.size()) +
                   " triangle indices are not a multiple of 3; triangles unchanged");
        return false;
    }
    // All indices are checked before the assignment, so a bad one leaves the old list whole.
    for (int i : indices) {
        if (i < 0 || i >= vertexCount()) {
            Log::error("Mesh '" + name + "': triangle index " + std::to_string(i) +
                       " is outside the " + std::to_string(vertexCount()) +
                       " vertices; triangles unchanged");
            return false;
        }
    }
    subMeshes_[static_cast<std::size_t>(subMesh)].assign(indices.begin(), indices.end());
    // Bounds cover all vertices, not just those this sub-mesh uses. Pass false to keep bounds
    // given to setBounds.
    if (calculateBounds) recalculateBounds();
    changed();
    return true;
}

const std::vector<int>& Mesh::triangles(int subMesh) const {
    // The function returns a reference, so the out-of-range case needs an empty list that outlives
    // the call.
    static const std::vector<int> none;
    if (subMesh < 0 || subMesh >= subMeshCount()) return none;
    return subMeshes_[static_cast<std::size_t>(subMesh)];
}

void Mesh::clear() {
    vertices_.clear();
    uvs_.clear();
    normals_.clear();
    colors_.clear();
    // The device handle is kept; the next prepare uploads the empty state into it.
    subMeshes_.assign(1, {});
    bounds_ = {};
    changed();
}

void Mesh::recalculateBounds() {
    if (vertices_.empty()) {
        bounds_ = {};
        return;
    }
    Vector3 lo = vertices_[0], hi = vertices_[0];
    for (const Vector3& v : vertices_) {
        lo = min(lo, v);
        hi = max(hi, v);
    }
    // Built from centre and full size: corners (0, 0, 0) and (2, 4, 6) give centre (1, 2, 3) and
    // size (2, 4, 6).
    bounds_ = Bounds((lo + hi) * 0.5f, hi - lo);
}

void Mesh::recalculateNormals() {
    std::vector<Vector3> n(vertices_.size());
    for (const auto& tris : subMeshes_) {
        for (std::size_t t = 0; t + 2 < tris.size(); t += 3) {
            auto a = static_cast<std::size_t>(tris[t]), b = static_cast<std::size_t>(tris[t + 1]),
                 c = static_cast<std::size_t>(tris[t + 2]);
            // The cross product is left unnormalised: its length is twice the triangle's area, so
            // larger triangles weigh more in a shared vertex's normal.
            Vector3 face = cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
            n[a] += face;
            n[b] += face;
            n[c] += face;
        }
    }
    for (Vector3& v : n) v = v.normalized();
    normals_ = std::move(n);
    changed();
}

MeshHandle Mesh::prepare(bool edges) {
    Device* device = Device::current();
    if (!device) return {};
    // A first use or a new device needs a fresh handle, and marking the mesh dirty forces a full
    // upload into it.
    if (!handle_ || deviceSerial_ != device->serial()) {
        handle_ = device->createMesh();
        deviceSerial_ = device->serial();
        dirty_ = true;
    }
    // A clean mesh is uploaded again only when edges are wanted for the first time.
    if (!dirty_ && (!edges || edgesUploaded_)) return handle_;

    indices_.clear();
    triangleRanges_.clear();
    edgeRanges_.clear();
    for (const auto& tris : subMeshes_) {
        // Ranges count indices, not triangles. Sub-meshes of 6 and 3 indices give triangle ranges
        // {0, 6} and {6, 3}; their edges follow as {9, 12} and {21, 6}.
        triangleRanges_.push_back({static_cast<int>(indices_.size()), static_cast<int>(tris.size())});
        for (int i : tris) indices_.push_back(static_cast<std::uint32_t>(i));
    }
    // Once requested, edges are part of every later upload, so alternating solid and wireframe
    // drawing does not upload each time.
    edgesUploaded_ = edges || edgesUploaded_;
    if (edgesUploaded_) {
        for (const auto& tris : subMeshes_) {
            edgeRanges_.push_back({static_cast<int>(indices_.size()),
                                   static_cast<int>(tris.size() * 2)});
            for (std::size_t t = 0; t + 2 < tris.size(); t += 3) {
                auto a = static_cast<std::uint32_t>(tris[t]),
                     b = static_cast<std::uint32_t>(tris[t + 1]),
                     c = static_cast<std::uint32_t>(tris[t + 2]);
                // Each triangle becomes three separate lines, hence twice as many indices. An edge
                // shared by two triangles appears twice.
                indices_.insert(indices_.end(), {a, b, b, c, c, a});
            }
        }
    }
    MeshData data;
    data.positions = vertices_;
    data.uvs = uvs_;
    data.normals = normals_;
    data.colors = colors_;
    data.indices = indices_;
    device->uploadMesh(handle_, data);
    dirty_ = false;
    return handle_;
}

Mesh::Range Mesh::triangleRange(int subMesh) const {
    // Checked against the ranges of the last upload, not the current sub-meshes: one added since
    // then gives an empty range until prepare runs.
    if (subMesh < 0 || static_cast<std::size_t>(subMesh) >= triangleRanges_.size()) return {};
    return triangleRanges_[static_cast<std::size_t>(subMesh)];
}

Mesh::Range Mesh::edgeRange(int subMesh) const {
    // Also empty for every sub-mesh until prepare has been called with edges.
    if (subMesh < 0 || static_cast<std::size_t>(subMesh) >= edgeRanges_.size()) return {};
    return edgeRanges_[static_cast<std::size_t>(subMesh)];
}

}  // namespace lurk::engine
