#pragma once

// Lights. The engine's simple lit shader uses the brightest enabled directional light and the
// render system's ambient term; point and spot lights are kept for the components that read
// them (volumetric lights, light shafts).

#include "engine/math/math.h"
#include "engine/scene/component.h"
#include "engine/scene/fields.h"

namespace lurk::engine {

enum class LightType { Spot = 0, Directional = 1, Point = 2 };

class Light : public Component {
public:
    LightType type = LightType::Directional;
    Color color = Color::white();
    float intensity = 1.0f;   // [Limit: >= 0]
    float range = 10.0f;      // point and spot [Units: world units]
    float spotAngle = 30.0f;  // full cone angle [Units: degrees]

    std::string_view typeName() const override { return "Light"; }
    void fields(FieldVisitor& v) override;

    void onEnable() override;
    void onDisable() override;
};

}  // namespace lurk::engine
