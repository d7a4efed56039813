// AutoOversamplingScript: renderSizeFactor follows the measured frame rate in steps of 0.1.

#include "projection/auto_oversampling_script.h"

#include <limits>

#include "engine/scene/world.h"

namespace lurk::projection {

void AutoOversamplingScript::fields(engine::FieldVisitor& v) {
    v("fpsQualityIncreasing", fpsQualityIncreasing);
    v("fpsQualityDecreasing", fpsQualityDecreasing);
    v("qualityUpdateTime", qualityUpdateTime);
    v("qualityUpdateMargin", qualityUpdateMargin);
}

void AutoOversamplingScript::start() {
    lastTime = world().clock().now();
    orvix = getComponent<Orvix>();
}

void AutoOversamplingScript::onPreCull() {
    if (detectTime >= 1) {
        if (detectTime < qualityUpdateMargin) {
            lastTime = world().clock().now();
            frameCount = 0;
            detectTime = 0;
        } else if (detectTime < std::numeric_limits<int>::max()) {
            // A margin of 1 or less never measures; the phase just counts, without overflowing.
            ++detectTime;
        }
        return;
    }
    ++frameCount;
    if (engine::secondsBetween(lastTime, world().clock().now()) <= qualityUpdateTime) return;

    // Without a projection on the object there is no factor to adapt; the window just restarts.
    renderingFPS = static_cast<float>(frameCount) / qualityUpdateTime;
    Orvix* projection = orvix.get();
    if (projection) {
        const OrvixType type = projection->projectionType;
        const float s = type == OrvixType::Pannini || type == OrvixType::AdaptivePannini ||
                                type == OrvixType::Stereospherical
                            ? projection->GetStereoProjectionCenterScaling()
                            : 1.0f;
        float& factor = projection->renderSizeFactor;
        if (renderingFPS < static_cast<float>(fpsQualityDecreasing)) {
            if (factor > s) {
                factor += -0.1f;
                if (factor < s) factor = s;
            }
        } else if (renderingFPS > static_cast<float>(fpsQualityIncreasing)) {
            if (factor < 2.0f * s) {
                factor += 0.1f;
                if (factor > 2.0f * s) factor = 2.0f * s;
            }
        }
    }
    detectTime = 1;
}

}  // namespace lurk::projection
