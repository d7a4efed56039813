#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/physics/collider.h"

namespace lurk::engine {

// Triangles for a MeshCollider: vertex positions in the object's local frame and three vertex
// indices per triangle. Treat a mesh as immutable once a collider uses it: assign a new one to
// change the shape (the collider notices a new mesh at the next fixed step or query).
struct TriangleMesh {
    std::vector<Vector3> vertices;
    std::vector<int> indices;

    // Why the mesh cannot be used, or an empty string when it can: indices out of range, an index
    // count that is not a multiple of 3, or vertices that are not finite numbers.
    std::string problem() const;
};

// A collider made of triangles. A non-convex mesh is hollow: rays hit its triangles from the front
// only (the side that cross(v1 - v0, v2 - v0) faces) and its inside counts as outside; it suits
// static level geometry and kinematic bodies. A convex mesh uses the convex hull of the vertices
// and works with every kind of body.
class MeshCollider final : public Collider {
public:
    // Designer fields (after isTrigger).
    std::shared_ptr<TriangleMesh> sharedMesh;
    bool convex = false;

    void fields(FieldVisitor& visitor) override;
    std::string_view typeName() const override { return "MeshCollider"; }
    ColliderShape shape() const override;

    // Makes a new mesh from plain arrays and uses it. A render mesh hands its geometry over as
    // `setMesh(mesh.vertices(), mesh.triangles(0))`, without the physics module depending on it.
    void setMesh(std::vector<Vector3> vertices, std::vector<int> indices);
};

}  // namespace lurk::engine
