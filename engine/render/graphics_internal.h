#pragma once

// Engine-internal links between the module's units: the pass that Material::setPass made
// current, which the drawing code completes with its built-in uniforms. Not for game code.

#include "engine/render/shader.h"

namespace lurk::engine::detail {

void setBoundPass(const CompiledPass* pass);
// The pass bound on the current device, or null.
const CompiledPass* boundPass();

}  // namespace lurk::engine::detail
