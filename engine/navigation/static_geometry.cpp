/*
 * Feeds a world's static geometry into its navigation mesh builds. Two stateless functions are
 * registered as source providers, renderers first and colliders second, and nothing is gathered
 * until a build calls them. Each then searches the world afresh, so a rebuild picks up objects as
 * they are at that moment. An object with both a static renderer and a collider contributes both
 * shapes.
 */
#include "engine/navigation/static_geometry.h"

#include "engine/navigation/navigation_system.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/mesh_collider.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace lurk::engine {

namespace {

void addStaticRenderers(World& world, NavMeshSources& sources) {
    for (MeshRenderer* r : world.findObjectsOfType<MeshRenderer>()) {
        if (!r->isStatic || !r->mesh) continue;
        const Mesh& mesh = *r->mesh;
        const Matrix4x4 toWorld = r->transform().localToWorldMatrix();
        // Each submesh has its own index list into the shared vertex array, so the whole vertex
        // array goes along every time.
        for (int sub = 0; sub < mesh.subMeshCount(); ++sub) {
            sources.addTriangles(mesh.vertices(), mesh.triangles(sub), toWorld, true,
                                 r->gameObject().name());
        }
    }
}

void addStaticColliders(World& world, NavMeshSources& sources) {
    for (Collider* c : world.findObjectsOfType<Collider>()) {
        if (c->isTrigger || c->attachedRigidbody()) continue;
        const Matrix4x4 toWorld = c->transform().localToWorldMatrix();
        if (auto* box = dynamic_cast<BoxCollider*>(c)) {
            sources.addBox(box->center, box->size, toWorld);
        } else if (auto* mesh = dynamic_cast<MeshCollider*>(c)) {
            // A mesh collider without a mesh adds nothing; it does not fall back to its bounds.
            if (mesh->sharedMesh) {
                sources.addTriangles(mesh->sharedMesh->vertices, mesh->sharedMesh->indices,
                                     toWorld, true, c->gameObject().name());
            }
        } else {
            // Round shapes block their world box; navigation needs no finer outline.
            Bounds b = c->bounds();
            // The bounds are already in world space, so toWorld must not be applied again.
            sources.addBox(b.center, b.size());
        }
    }
}

}  // namespace

void addStaticGeometrySources(NavigationSystem& navigation) {
    navigation.addSourceProvider("static mesh renderers", addStaticRenderers);
    navigation.addSourceProvider("static colliders", addStaticColliders);
}

}  // namespace lurk::engine
