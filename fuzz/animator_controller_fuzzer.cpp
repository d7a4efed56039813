// libFuzzer target: animator controllers. An input that parses is attached to an animator and
// run for a few frames while its parameters change, so transitions, conditions and events are
// exercised as well as the reader.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/core/log.h"
#include "engine/scene/assets.h"
#include "engine/scene/world.h"

using namespace lurk::engine;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log::setMinimumLevel(LogLevel::Error);
    Log::setConsoleOutput(false);
    registerAnimationAssets(AssetRegistry::global());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto controller = AnimatorController::fromJson(text, "fuzz", &AssetRegistry::global(), nullptr);
    if (!controller) return 0;
    World world;
    Animator& animator = world.createObject("Animated").addComponent<Animator>();
    animator.setController(controller);
    // The input's bytes pick the parameter values, frame after frame.
    std::size_t cursor = 0;
    const auto next = [&] { return size ? data[cursor++ % size] : std::uint8_t{0}; };
    for (int frame = 0; frame < 8; ++frame) {
        for (const AnimatorParameter& p : controller->parameters()) {
            switch (p.type) {
                case AnimatorParameterType::Float: animator.setFloat(p.name, next() / 16.0f - 4.0f); break;
                case AnimatorParameterType::Int: animator.setInteger(p.name, next() - 128); break;
                case AnimatorParameterType::Bool: animator.setBool(p.name, next() & 1); break;
                case AnimatorParameterType::Trigger:
                    if (next() & 1) animator.setTrigger(p.name);
                    break;
            }
        }
        animator.advance(frame == 0 ? 0.0f : next() / 64.0f);
        for (int layer = 0; layer < animator.layerCount(); ++layer) {
            (void)animator.currentStateName(layer);
            (void)animator.normalizedTime(layer);
        }
    }
    return 0;
}
