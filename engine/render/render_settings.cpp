/*
 * Lists the lighting fields by name for visitors, and adds the component to its world's
 * RenderSystem while enabled; a world without that system is skipped.
 */
#include "engine/render/render_settings.h"

#include "engine/render/render_system.h"

namespace lurk::engine {

void RenderSettings::fields(FieldVisitor& v) {
    v("ambientLight", ambientLight);
    v("fogColor", fogColor);
    v("fogDensity", fogDensity);
}

void RenderSettings::onEnable() {
    if (RenderSystem* system = world().getSystem<RenderSystem>()) system->addSettings(*this);
}

void RenderSettings::onDisable() {
    if (RenderSystem* system = world().getSystem<RenderSystem>()) system->removeSettings(*this);
}

}  // namespace lurk::engine
