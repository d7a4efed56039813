#pragma once

// The render module's assets by name (engine/scene/assets.h):
//
//   kind       class      file                              content
//   "texture"  Texture2D  content/textures/<name>.png       any PNG (decodePNG), no mipmaps
//   "material" Material   content/materials/<name>.json     shader name and property values
//   "mesh"     Mesh       content/meshes/<name>.json        a built-in primitive by name
//
//   registerRenderAssets(AssetRegistry::global());          // once, by the app
//   auto rock = AssetRegistry::global().load<Texture2D>("rock");
//
// A material file:
//   { "shader": "Lurk/SimpleLit",
//     "properties": { "_Color": [1, 0.5, 0.2, 1], "_Glossiness": 0.5, "_MainTex": "rock" } }
// Property values: a number, an array of 2 to 4 numbers (vector or colour; the shader's
// declaration decides, else a name containing "Color" makes a colour), or a texture name. The
// material keeps the textures it names alive.
//
// A mesh file: { "primitive": "cube" } (cube, sphere, plane, quad); content/meshes/ holds one
// file per primitive, so scenes can name "cube" like any other mesh. Every load of a primitive
// shares one Mesh (see primitiveMesh) with createPrimitive.
//
// Loaders report what is wrong by throwing; the registry logs it once with the file name, and
// the scene loader names the scene's file, object and field.

#include <memory>

#include "engine/render/mesh.h"
#include "engine/render/primitives.h"

namespace lurk::engine {

class AssetRegistry;

void registerRenderAssets(AssetRegistry& assets);

// The process-wide shared mesh of a primitive, made on first use. Treat it as read-only: every
// scene object made from that primitive draws it.
std::shared_ptr<Mesh> primitiveMesh(PrimitiveType type);

}  // namespace lurk::engine
