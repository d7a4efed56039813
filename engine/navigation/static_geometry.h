#pragma once

// The scene's static geometry as navigation mesh sources: the triangles of every MeshRenderer
// marked isStatic, and every collider that no rigidbody moves and that is not a trigger (a box as
// its box, a mesh collider as its triangles, spheres and capsules as their bounding boxes). Add
// once to a world's navigation system; each build then walks the world for them:
//
//   addStaticGeometrySources(*world.getSystem<NavigationSystem>());

namespace lurk::engine {

class NavigationSystem;

void addStaticGeometrySources(NavigationSystem& navigation);

}  // namespace lurk::engine
