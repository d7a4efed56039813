#pragma once

// Meshes: vertex attributes and one triangle list per sub-mesh, uploaded to the device when
// they are next drawn after a change.
//
// Winding: a triangle's front face is the side from which its corners run clockwise (the
// engine's left-handed convention); for corners a, b, c the outward normal is
// cross(b - a, c - a).
//
// Checks follow what callers rely on: triangle indices must address existing vertices and
// come in threes; attribute arrays (uv, normals, colours) must match the vertex count. A
// rejected change logs an error and leaves the mesh as it was.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/math/math.h"
#include "engine/math/bounds.h"
#include "engine/render/render_types.h"

namespace lurk::engine {

class Mesh {
public:
    Mesh();
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    std::string name;

    // Replaces the vertices. Attribute arrays of another length are dropped; refused (false)
    // when a triangle refers past the new vertex count.
    bool setVertices(std::span<const Vector3> vertices);
    const std::vector<Vector3>& vertices() const { return vertices_; }
    int vertexCount() const { return static_cast<int>(vertices_.size()); }

    bool setUVs(std::span<const Vector2> uvs);
    const std::vector<Vector2>& uvs() const { return uvs_; }
    bool setNormals(std::span<const Vector3> normals);
    const std::vector<Vector3>& normals() const { return normals_; }
    bool setColors(std::span<const Color> colors);
    const std::vector<Color>& colors() const { return colors_; }

    int subMeshCount() const { return static_cast<int>(subMeshes_.size()); }
    // [Limit: >= 1] Added sub-meshes start empty; removed ones lose their triangles.
    void setSubMeshCount(int count);
    // Sets the triangle list of a sub-mesh. [Limit: 0 <= subMesh < subMeshCount]
    bool setTriangles(std::span<const int> indices, int subMesh = 0, bool calculateBounds = true);
    const std::vector<int>& triangles(int subMesh = 0) const;

    // Removes vertices, attributes and triangles; one empty sub-mesh remains.
    void clear();

    const Bounds& bounds() const { return bounds_; }
    void setBounds(const Bounds& bounds) {
        bounds_ = bounds;
        solidBox_ = false;
    }
    void recalculateBounds();
    // Smooth normals: each vertex gets the normalised sum of its triangles' face normals.
    void recalculateNormals();

    // Whether the triangles are the closed box of the bounds, each face seen from outside (the
    // cube primitive): then whatever a ray passes through the bounds meets a face of the mesh,
    // which lets the render system prove what the mesh hides. Any edit of the mesh clears it.
    bool isSolidBox() const { return solidBox_; }
    void markSolidBox() { solidBox_ = true; }

    // --- Device side, used by the drawing code. ---
    struct Range {
        int first = 0;
        int count = 0;
    };
    // Uploads the mesh when it changed or the device did; with `edges`, also the line list
    // that wireframe drawing uses. Returns none when there is no device.
    MeshHandle prepare(bool edges);
    Range triangleRange(int subMesh) const;
    Range edgeRange(int subMesh) const;

private:
    void changed() {
        dirty_ = true;
        solidBox_ = false;
    }

    std::vector<Vector3> vertices_;
    std::vector<Vector2> uvs_;
    std::vector<Vector3> normals_;
    std::vector<Color> colors_;
    std::vector<std::vector<int>> subMeshes_;
    Bounds bounds_;

    MeshHandle handle_;
    std::uint64_t deviceSerial_ = 0;
    bool dirty_ = true;
    bool solidBox_ = false;
    bool edgesUploaded_ = false;
    std::vector<std::uint32_t> indices_;  // upload scratch: triangles, then edges
    std::vector<Range> triangleRanges_;
    std::vector<Range> edgeRanges_;
};

}  // namespace lurk::engine
