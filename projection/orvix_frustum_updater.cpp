/*
 * Forwards the pre-cull hook to the linked Orvix, with a flag raised during the call.
 */
#include "projection/orvix_frustum_updater.h"

#include "projection/orvix.h"

namespace lurk::projection {

void OrvixFrustumUpdater::fields(engine::FieldVisitor& v) {
    v("orvix", orvix);
}

void OrvixFrustumUpdater::Init(Orvix* orvix_component) {
    orvix = orvix_component;
    canCallPrecull = false;
}

void OrvixFrustumUpdater::onPreCull() {
    Orvix* target = orvix.get();
    if (!target || !isActiveAndEnabled()) return;
    // Set before the call, so the target's hook can see it.
    canCallPrecull = true;
    target->onPreCull();
    canCallPrecull = false;
}

}  // namespace lurk::projection
