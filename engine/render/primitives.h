#pragma once

// The built-in primitive meshes, with normals and uvs, front faces outward:
//   Cube    unit cube centred on the origin, 24 vertices (4 per face)
//   Sphere  radius 0.5 centred on the origin, 24 segments around and 16 from pole to pole
//   Plane   10 x 10 units in the x-z plane facing +y, 10 x 10 cells
//   Quad    1 x 1 unit in the x-y plane facing -z (towards a camera at the origin's -z side)

#include <memory>

#include "engine/render/mesh.h"

namespace lurk::engine {

enum class PrimitiveType { Cube, Sphere, Plane, Quad };

std::unique_ptr<Mesh> createPrimitiveMesh(PrimitiveType type);

}  // namespace lurk::engine
