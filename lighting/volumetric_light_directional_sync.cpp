/*
 * Once per late tick, copies direction, colour and intensity from the chosen light to the one
 * onEnable found on this object.
 */
#include "lighting/volumetric_light_directional_sync.h"

#include "engine/render/light.h"
#include "engine/scene/fields.h"
#include "engine/scene/game_object.h"

namespace lurk::lighting {

void VolumetricLightDirectionalSync::fields(engine::FieldVisitor& v) {
    v("directionalLight", directionalLight);
}

void VolumetricLightDirectionalSync::onEnable() { fakeLight = getComponent<engine::Light>(); }

void VolumetricLightDirectionalSync::lateUpdate() {
    engine::Light* source = directionalLight.get();
    engine::Light* fake = fakeLight.get();
    if (!source || !fake) return;
    // This turns the whole object, not just its light, so child objects swing round with it.
    transform().setForward(source->transform().forward());
    fake->color = source->color;
    fake->intensity = source->intensity;
}

}  // namespace lurk::lighting
