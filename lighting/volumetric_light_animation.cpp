#include "lighting/volumetric_light_animation.h"

#include "engine/core/log.h"
#include "engine/packages/volumetric_light.h"
#include "engine/scene/fields.h"
#include "engine/scene/game_object.h"

namespace lurk::lighting {

using engine::VolumetricLight;
using engine::VolumetricLightProfile;

namespace {
// The settings shared by the bridge and the profile, listed once for both directions.
template <class From, class To>
void copySettings(const From& f, To& t) {
    t.blendMode = f.blendMode;
    t.raymarchQuality = f.raymarchQuality;
    t.raymarchMinStep = f.raymarchMinStep;
    t.jittering = f.jittering;
    t.dithering = f.dithering;
    t.noiseStrength = f.noiseStrength;
    t.noiseScale = f.noiseScale;
    t.noiseFinalMultiplier = f.noiseFinalMultiplier;
    t.density = f.density;
    t.mediumAlbedo = f.mediumAlbedo;
    t.brightness = f.brightness;
    t.attenCoefConstant = f.attenCoefConstant;
    t.attenCoefLinear = f.attenCoefLinear;
    t.attenCoefQuadratic = f.attenCoefQuadratic;
    t.distanceFallOff = f.distanceFallOff;
    t.diffusionIntensity = f.diffusionIntensity;
    t.border = f.border;
    t.tipRadius = f.tipRadius;
    t.frustumAngle = f.frustumAngle;
    t.windDirection = f.windDirection;
    t.enableDustParticles = f.enableDustParticles;
    t.dustBrightness = f.dustBrightness;
    t.dustMinSize = f.dustMinSize;
    t.dustMaxSize = f.dustMaxSize;
    t.dustWindSpeed = f.dustWindSpeed;
    t.enableShadows = f.enableShadows;
    t.shadowIntensity = f.shadowIntensity;
    t.shadowCullingMask = f.shadowCullingMask;
}
}  // namespace

void VolumetricLightAnimation::fields(engine::FieldVisitor& v) {
    engine::visitVolumetricSettings(*this, v);
}

void VolumetricLightAnimation::onEnable() {
    VolumetricLight* light = getComponent<VolumetricLight>();
    if (light != vl.get()) unsubscribe();  // the light was replaced: leave the old one's event
    vl = light;
    if (!light) {
        engine::Log::error(
            "VolumetricLightAnimation requires a VolumetricLight component on the same scene "
            "object.");
        return;
    }
    GetProperties(*light);
    if (subscription_ == 0) subscribe(*light);
}

engine::VolumetricLight* VolumetricLightAnimation::light() const { return vl.get(); }

void VolumetricLightAnimation::onDestroy() { unsubscribe(); }

void VolumetricLightAnimation::onAnimationApplied() { SetProperties(); }

void VolumetricLightAnimation::GetProperties(VolumetricLight& light) {
    if (!light.profile) return;
    copySettings(*light.profile, *this);
}

void VolumetricLightAnimation::SetProperties() {
    VolumetricLight* light = vl.get();
    if (!light || !light->profile) return;
    copySettings(*this, *light->profile);
    // Off the event while the light refreshes, so what was just written is not read back. The
    // subscription itself stays (taking it off and making it again would allocate a handler
    // every animated frame): the handler ignores the event meanwhile.
    pushing_ = true;
    light->requestMaterialUpdate();
    pushing_ = false;
}

void VolumetricLightAnimation::subscribe(VolumetricLight& light) {
    subscription_ = light.subscribe([this](VolumetricLight& changed) {
        if (!pushing_) GetProperties(changed);
    });
}

void VolumetricLightAnimation::unsubscribe() {
    if (subscription_ == 0) return;
    if (VolumetricLight* light = vl.get()) light->unsubscribe(subscription_);
    subscription_ = 0;
}

}  // namespace lurk::lighting
