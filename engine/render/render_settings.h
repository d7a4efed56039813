#pragma once

// A scene's lighting environment: the ambient light and the fog of the lit shader. Put one in a
// scene file; while it is active and enabled the world's RenderSystem uses its values instead of
// its own `ambientLight` (the one enabled last wins; disabling it gives the next one back).
//
//   {"name": "Render Settings", "components": [{"type": "RenderSettings", "fields": {
//       "ambientLight": [0.05, 0.05, 0.07], "fogColor": [0.02, 0.02, 0.03], "fogDensity": 0.08}}]}

#include "engine/math/math.h"
#include "engine/scene/component.h"
#include "engine/scene/fields.h"

namespace lurk::engine {

class RenderSettings : public Component {
public:
    Color ambientLight{0.25f, 0.25f, 0.28f, 1.0f};
    // Exponential-squared fog: a surface at distance d keeps exp(-(density d)^2) of its colour
    // and takes the rest from fogColor. 0 switches fog off.
    Color fogColor{0.0f, 0.0f, 0.0f, 1.0f};
    float fogDensity = 0.0f;  // [Units: 1 / world units] [Limit: >= 0]

    std::string_view typeName() const override { return "RenderSettings"; }
    void fields(FieldVisitor& v) override;

    void onEnable() override;
    void onDisable() override;
};

}  // namespace lurk::engine
