#pragma once

// OrvixFrustumUpdater: decides where among the camera's pre-cull hooks the Orvix refresh runs.
// Put it on the camera's scene object next to the Orvix component; while it is active and
// enabled, Orvix's own pre-cull hook does nothing and the refresh runs from this component's
// pre-cull hook instead, exactly once per camera frame. Disabling it hands the refresh back.

#include <string_view>

#include "engine/scene/component.h"
#include "engine/scene/fields.h"

namespace lurk::projection {

class Orvix;

class OrvixFrustumUpdater : public engine::Component {
public:
    // The Orvix component it drives; the Orvix sets it when it refreshes its effect.
    engine::Ref<Orvix> orvix;
    // True only while this component runs the Orvix pre-cull hook.
    bool canCallPrecull = false;

    std::string_view typeName() const override { return "OrvixFrustumUpdater"; }
    void fields(engine::FieldVisitor& v) override;

    bool CanCallPrecull() const { return canCallPrecull; }
    // Sets `orvix` and clears canCallPrecull.
    void Init(Orvix* orvix_component);

    void onPreCull() override;
};

}  // namespace lurk::projection
