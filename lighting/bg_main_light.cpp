/*
 * Keeps the list of enabled main lights and works out where each one appears in a camera's view.
 * Enabling adds a light and disabling removes it; the list holds plain pointers and owns nothing.
 * A light stores a single position, so each camera has to update it before reading it.
 */
#include "lighting/bg_main_light.h"

#include <algorithm>

#include "engine/render/camera.h"
#include "engine/scene/fields.h"
#include "engine/scene/transform.h"

namespace lurk::lighting {

std::vector<BGMainLight*> BGMainLight::m_MainLightList;

void BGMainLight::fields(engine::FieldVisitor& v) {
    v("depthThreshold", depthThreshold);
    v("lightingRadius", lightingRadius);
    v("lightingSampleWeight", lightingSampleWeight);
    v("lightingDecay", lightingDecay);
    v("lightingIntensity", lightingIntensity);
    v("lightingColor", lightingColor);
}

void BGMainLight::onEnable() {
    if (std::find(m_MainLightList.begin(), m_MainLightList.end(), this) == m_MainLightList.end()) {
        m_MainLightList.push_back(this);
    }
}

void BGMainLight::onDisable() {
    // The engine calls onDisable before destruction too, so the registry never holds a dead light.
    auto it = std::find(m_MainLightList.begin(), m_MainLightList.end(), this);
    if (it != m_MainLightList.end()) m_MainLightList.erase(it);
}

bool BGMainLight::UpdateViewPosition(const engine::Camera& camera) {
    // A light pointing straight down, forward (0, -1, 0), gives the point one unit above the
    // camera.
    const engine::Vector3 towardLight = camera.transform().position() - transform().forward();
    const engine::Vector3 p = camera.worldToViewportPoint(towardLight);
    // Stored before the test, so a light out of view overwrites its last position too.
    m_ViewPosition = p;
    return IsInView(p);
}

}  // namespace lurk::lighting
