#pragma once

// Stand-ins for the platform packages the game calls (docs/packages.md): the first-person
// controller with its camera look, the advertising service with its placeholder overlay, and
// the volumetric light with its settings profile; and scene objects made from primitives.

#include "engine/packages/advertising_service.h"
#include "engine/packages/camera_look.h"
#include "engine/packages/first_person_controller.h"
#include "engine/packages/placeholder_ad_overlay.h"
#include "engine/packages/primitives_object.h"
#include "engine/packages/volumetric_light.h"
#include "engine/packages/volumetric_light_profile.h"

namespace lurk::engine {

class AssetRegistry;
class ComponentRegistry;

// FirstPersonController, CameraLook, PlaceholderAdOverlay and VolumetricLight.
void registerPackageComponents(ComponentRegistry& registry);
// The volumetric light profile loader (content/volumetric/*.json).
void registerPackageAssets(AssetRegistry& assets);

}  // namespace lurk::engine
