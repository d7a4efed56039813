/*
 * Creates a named object, gives it the mesh of the requested primitive to draw, then adds a
 * collider that fits. Cubes and spheres use their colliders as constructed, while the flat shapes
 * copy their geometry from the mesh.
 */
#include "engine/packages/primitives_object.h"

#include <vector>

#include "engine/physics/box_collider.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/sphere_collider.h"
#include "engine/render/assets_render.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/world.h"

namespace lurk::engine {

namespace {
const char* nameOf(PrimitiveType type) {
    switch (type) {
        case PrimitiveType::Cube:
            return "Cube";
        case PrimitiveType::Sphere:
            return "Sphere";
        case PrimitiveType::Plane:
            return "Plane";
        case PrimitiveType::Quad:
            return "Quad";
    }
    // Reached only by a value outside the listed enumerators.
    return "Primitive";
}
}  // namespace

GameObject& createPrimitive(World& world, PrimitiveType type) {
    GameObject& object = world.createObject(nameOf(type));
    std::shared_ptr<Mesh> mesh = primitiveMesh(type);
    object.addComponent<MeshRenderer>().mesh = mesh;
    switch (type) {
        case PrimitiveType::Cube:
            object.addComponent<BoxCollider>();
            break;
        case PrimitiveType::Sphere:
            object.addComponent<SphereCollider>();
            break;
        case PrimitiveType::Plane:
        case PrimitiveType::Quad: {
            const std::vector<int>& triangles = mesh->triangles(0);
            // Vertices and indices come from the same mesh that is drawn, so the surface that is
            // hit matches the one that is seen.
            object.addComponent<MeshCollider>().setMesh(mesh->vertices(), triangles);
            break;
        }
    }
    return object;
}

}  // namespace lurk::engine
