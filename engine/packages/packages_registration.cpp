/*
 * Enters the package components in the registry under fixed name strings, and passes the asset
 * registry on to the volumetric profile's own registration function.
 */
#include "engine/packages/packages.h"
#include "engine/scene/component_registry.h"

namespace lurk::engine {

void registerPackageComponents(ComponentRegistry& registry) {
    registry.add<FirstPersonController>("FirstPersonController");
    registry.add<CameraLook>("CameraLook");
    registry.add<PlaceholderAdOverlay>("PlaceholderAdOverlay");
    registry.add<VolumetricLight>("VolumetricLight");
}

void registerPackageAssets(AssetRegistry& assets) {
    registerVolumetricProfileAssets(assets);
}

}  // namespace lurk::engine
