#pragma once

// The navigation module: navigation meshes built with Recast, agents moved by Detour's crowd.
// See docs/navigation.md.

#include "engine/navigation/nav_mesh.h"
#include "engine/navigation/nav_mesh_agent.h"
#include "engine/navigation/nav_mesh_geometry.h"
#include "engine/navigation/nav_mesh_sources.h"
#include "engine/navigation/navigation_system.h"

namespace lurk::engine {

class ComponentRegistry;

// Registers NavMeshAgent and NavMeshGeometry under their type names, for scene files.
void registerNavigationComponents(ComponentRegistry& registry);

}  // namespace lurk::engine
