#pragma once

// A main light that casts screen-space light shafts, usually the sun. Every active and enabled
// one is listed in one global registry (m_MainLightList, in activation order, no duplicates),
// which the shaft cameras (BGVolumetricLighting) walk each frame.
//
// The light's screen position is taken one unit from the camera toward where the light comes
// from (camera position - the light's forward), so a directional light at any distance maps to
// the same point of the view.

#include <string_view>
#include <vector>

#include "engine/math/math.h"
#include "engine/scene/component.h"

namespace lurk::engine {
class Camera;
}

namespace lurk::lighting {

class BGMainLight final : public engine::Component {
public:
    // Designer fields; each feeds the shader property of the same name with a leading "_".
    float depthThreshold = 0.995f;   // window depth from which a pixel counts as sky [Limit: 0 to 1]
    float lightingRadius = 1.0f;     // [Units: viewport heights]
    float lightingSampleWeight = 1.0f;
    float lightingDecay = 1.0f;      // per blur sample [Limit: 0 to 1]
    float lightingIntensity = 1.0f;
    engine::Color lightingColor = engine::Color::white();

    std::string_view typeName() const override { return "BGMainLight"; }
    void fields(engine::FieldVisitor& v) override;

    void onEnable() override;
    void onDisable() override;

    // Stores the light's viewport position for `camera` (x, y 0 to 1 across the view, z the
    // distance in front) and says whether it is near enough to the view to cast shafts:
    // -1 <= x <= 2, -1 <= y <= 2 and z > 0.
    bool UpdateViewPosition(const engine::Camera& camera);
    // The in-view test on a viewport position; bounds inclusive, behind the camera never.
    static bool IsInView(engine::Vector3 p) {
        return p.x >= -1.0f && p.x <= 2.0f && p.y >= -1.0f && p.y <= 2.0f && p.z > 0.0f;
    }
    // The position stored by the last UpdateViewPosition, whichever camera asked.
    engine::Vector3 GetViewPosition() const { return m_ViewPosition; }

    // The registry itself.
    static const std::vector<BGMainLight*>& GetAllLights() { return m_MainLightList; }

private:
    engine::Vector3 m_ViewPosition;
    static std::vector<BGMainLight*> m_MainLightList;
};

}  // namespace lurk::lighting
