#pragma once

// Draws a mesh with a material at its object's placement, in every camera whose culling mask
// includes the object's layer. `isStatic` marks geometry that the navigation mesh is built from.

#include <memory>

#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/scene/component.h"
#include "engine/scene/fields.h"

namespace lurk::engine {

class MeshRenderer : public Component {
public:
    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> material;
    bool isStatic = false;
    // Tint read by the engine's lit and unlit shaders as "_Color".
    Color color = Color::white();

    std::string_view typeName() const override { return "MeshRenderer"; }
    void fields(FieldVisitor& v) override;

    void onEnable() override;
    void onDisable() override;
};

}  // namespace lurk::engine
