/*
 * Checks triangle data and describes a mesh collider to the physics world, which builds the actual
 * shape from that description.
 */
#include "engine/physics/mesh_collider.h"

#include <cmath>

#include "engine/scene/fields.h"

namespace lurk::engine {

std::string TriangleMesh::problem() const {
    if (indices.size() % 3 != 0) {
        return "its mesh has " + std::to_string(indices.size()) +
               " indices, which is not a multiple of 3";
    }
    for (int index : indices) {
        // The negative test comes first because the cast would turn -1 into a huge value. With 4
        // vertices, 0 to 3 pass.
        if (index < 0 || static_cast<size_t>(index) >= vertices.size()) {
            return "its mesh has the index " + std::to_string(index) + " for " +
                   std::to_string(vertices.size()) + " vertices";
        }
    }
    for (Vector3 v : vertices) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            return "its mesh has a vertex that is not a finite number";
        }
    }
    return {};
}

void MeshCollider::fields(FieldVisitor& v) {
    Collider::fields(v);
    v("sharedMesh", sharedMesh);
    v("convex", convex);
}

ColliderShape MeshCollider::shape() const {
    ColliderShape s;
    s.kind = convex ? ColliderShape::Kind::ConvexMesh : ColliderShape::Kind::Mesh;
    // Descriptions compare this pointer, not the triangles behind it.
    s.mesh = sharedMesh;
    return s;
}

void MeshCollider::setMesh(std::vector<Vector3> vertices, std::vector<int> indices) {
    // A fresh mesh object gives a new pointer, which is how the change is noticed; other colliders
    // sharing the old mesh keep it.
    auto mesh = std::make_shared<TriangleMesh>();
    mesh->vertices = std::move(vertices);
    mesh->indices = std::move(indices);
    sharedMesh = std::move(mesh);
}

}  // namespace lurk::engine
