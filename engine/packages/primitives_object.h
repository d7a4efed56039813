#pragma once

// Scene objects made from the built-in primitives, as an editor's "create cube" makes them:
// the shared primitive mesh (primitiveMesh), a MeshRenderer with the default material, and a
// collider of the primitive's size:
//   Cube    BoxCollider of size 1
//   Sphere  SphereCollider of radius 0.5
//   Plane   MeshCollider of the plane's triangles (solid from above)
//   Quad    MeshCollider of the quad's triangles (solid from its front, -z)
//
//   GameObject& crate = createPrimitive(world, PrimitiveType::Cube);
//   crate.transform().setPosition({0, 0.5f, 3});

#include "engine/render/primitives.h"
#include "engine/scene/game_object.h"

namespace lurk::engine {

class World;

// The object is named after the primitive ("Cube", "Sphere", "Plane", "Quad").
GameObject& createPrimitive(World& world, PrimitiveType type);

}  // namespace lurk::engine
