#pragma once

// Lights. The engine's simple lit shader uses the brightest enabled directional light, the
// render system's ambient term and, per renderer, the point and spot lights whose range reaches
// it (docs/rendering.md); volumetric lights and light shafts read lights too.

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
