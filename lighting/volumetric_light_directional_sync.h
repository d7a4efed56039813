#pragma once

// Keeps the light on this object (fakeLight, the one a volumetric light takes its colour from)
// aligned with a directional light: same direction, colour and intensity. It runs in the late
// frame tick, after every frame tick, so a light turned during the frame is followed in that
// same frame.

#include <string_view>

#include "engine/render/light.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"

namespace lurk::lighting {

class VolumetricLightDirectionalSync final : public engine::Component {
public:
    // Designer field: the light to follow; none: the sync does nothing.
    engine::Ref<engine::Light> directionalLight;
    // The light on this object, found at activation.
    engine::Ref<engine::Light> fakeLight;

    std::string_view typeName() const override { return "VolumetricLightDirectionalSync"; }
    void fields(engine::FieldVisitor& v) override;

    void onEnable() override;
    void lateUpdate() override;
};

}  // namespace lurk::lighting
