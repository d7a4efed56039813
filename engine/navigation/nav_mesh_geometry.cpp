/*
 * Saves the shape's fields and, during a build, hands its triangles with the object's current
 * world matrix to NavMeshSources.
 */
#include "engine/navigation/nav_mesh_geometry.h"

#include "engine/navigation/nav_mesh_sources.h"
#include "engine/scene/fields.h"
#include "engine/scene/game_object.h"

namespace lurk::engine {

void NavMeshGeometry::fields(FieldVisitor& v) {
    v("shape", shape);
    v("center", center);
    v("size", size);
    v("vertices", vertices);
    v("indices", indices);
    v("walkable", walkable);
}

void NavMeshGeometry::collect(NavMeshSources& sources) const {
    const Matrix4x4 toWorld = transform().localToWorldMatrix();
    if (shape == NavMeshGeometryShape::Mesh) {
        // The result can be ignored: a refused batch stays in sources.problem() under this
        // object's name, and the build then fails.
        sources.addTriangles(vertices, indices, toWorld, walkable, gameObject().name());
    } else {
        sources.addBox(center, size, toWorld, walkable);
    }
}

}  // namespace lurk::engine
