#pragma once

namespace lurk::app {

// Registers every module's components and asset loaders with the global registries, so that
// scene files can name them. Safe to call more than once.
void registerEverything();

}  // namespace lurk::app
