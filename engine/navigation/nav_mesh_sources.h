#pragma once

// The triangles a navigation mesh is built from, gathered from any number of contributors.
//
//   NavMeshSources sources;
//   sources.addBox({0, -0.5f, 0}, {100, 1, 100}, Matrix4x4::identity(), true);   // a floor
//   sources.addBox({0, 1, 0}, {1, 2, 10}, wall.transform().localToWorldMatrix(), false);
//   sources.addTriangles(vertices, indices, object.transform().localToWorldMatrix(), true);
//   NavMesh mesh;
//   NavMeshBuildResult r = mesh.build(sources, NavMeshBuildSettings{});
//
// Every triangle is stored in world space with one flag:
//   - walkable: a surface agents may stand on, where its slope allows (agentMaxSlope);
//   - not walkable (an obstacle): it still blocks, but nothing on it becomes walkable, so the top
//     of a crate or a wall never grows an island of its own.
//
// A contribution whose indices are unusable (a count that is not a multiple of 3, an index out of
// range) is left out and remembered as the first problem; NavMesh::build refuses sources with a
// problem, naming it, rather than building a mesh with a hole nobody asked for. Vertices that are
// not finite numbers are caught by the build in the same way.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/matrix4x4.h"
#include "engine/math/vector3.h"

namespace lurk::engine {

class NavMeshSources {
public:
    // Appends triangles: `vertices` in the contributor's local frame, mapped to the world by
    // `localToWorld`; three indices into `vertices` per triangle. `label` names the contributor
    // in the problem message (an object name, say). Returns false when the batch was refused.
    bool addTriangles(std::span<const Vector3> vertices, std::span<const int> indices,
                      const Matrix4x4& localToWorld = Matrix4x4::identity(), bool walkable = true,
                      std::string_view label = {});
    // Appends the 12 triangles of a box centred on `center` with full edge lengths `size`, in
    // the contributor's local frame. [Units: local units] [Limit: size >= 0 on every axis]
    void addBox(Vector3 center, Vector3 size, const Matrix4x4& localToWorld = Matrix4x4::identity(),
                bool walkable = true);

    // World-space vertex coordinates, x y z per vertex.
    const std::vector<float>& vertices() const { return vertices_; }
    // Three vertex indices per triangle.
    const std::vector<int>& indices() const { return indices_; }
    // One entry per triangle: 1 walkable, 0 obstacle.
    const std::vector<unsigned char>& walkable() const { return walkable_; }

    std::size_t vertexCount() const { return vertices_.size() / 3; }
    std::size_t triangleCount() const { return walkable_.size(); }
    bool empty() const { return walkable_.empty(); }

    // The first refused contribution, or an empty string.
    const std::string& problem() const { return problem_; }

    void clear();

private:
    std::vector<float> vertices_;
    std::vector<int> indices_;
    std::vector<unsigned char> walkable_;
    std::string problem_;
};

}  // namespace lurk::engine
