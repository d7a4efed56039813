/*
 * Makes the two concrete ui elements known to a component registry by name, with Graphic as base.
 */
#include "engine/scene/component_registry.h"
#include "engine/ui/image.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/ui_system.h"

namespace lurk::engine {

void registerUiComponents(ComponentRegistry& registry) {
    registry.add<RawImage, Graphic>("RawImage");
    registry.add<Image, Graphic>("Image");
}

}  // namespace lurk::engine
