/*
 * Registers the module's two components under the same strings that their typeName() returns.
 */
#include "engine/navigation/navigation.h"

#include "engine/scene/component_registry.h"

namespace lurk::engine {

void registerNavigationComponents(ComponentRegistry& registry) {
    registry.add<NavMeshAgent>("NavMeshAgent");
    registry.add<NavMeshGeometry>("NavMeshGeometry");
}

}  // namespace lurk::engine
