/*
 * Exposes the fields of mesh renderers and lights to visitors, and adds each component to its
 * world's RenderSystem while it is enabled.
 */
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_system.h"
#include "engine/scene/world.h"

namespace lurk::engine {

void MeshRenderer::fields(FieldVisitor& v) {
    v("mesh", mesh);
    v("material", material);
    v("isStatic", isStatic);
    v("color", color);
}

// The system receives a reference, so onDisable has to take it back. In a world without a render
// system both calls do nothing.
void MeshRenderer::onEnable() {
    if (RenderSystem* system = world().getSystem<RenderSystem>()) system->addRenderer(*this);
}

void MeshRenderer::onDisable() {
    if (RenderSystem* system = world().getSystem<RenderSystem>()) system->removeRenderer(*this);
}

void Light::fields(FieldVisitor& v) {
    v("type", type);
    v("color", color);
    v("intensity", intensity);
    v("range", range);
    v("spotAngle", spotAngle);
}

void Light::onEnable() {
    if (RenderSystem* system = world().getSystem<RenderSystem>()) system->addLight(*this);
}

void Light::onDisable() {
    if (RenderSystem* system = world().getSystem<RenderSystem>()) system->removeLight(*this);
}

}  // namespace lurk::engine
