/*
 * Adds the camera, mesh renderer, light and render settings types to a registry under the names
 * that scene files use for them.
 */
#include "engine/render/render_registration.h"

#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_settings.h"

namespace lurk::engine {

void registerRenderComponents(ComponentRegistry& registry) {
    registry.add<Camera>("Camera");
    registry.add<MeshRenderer>("MeshRenderer");
    registry.add<Light>("Light");
    registry.add<RenderSettings>("RenderSettings");
}

}  // namespace lurk::engine
