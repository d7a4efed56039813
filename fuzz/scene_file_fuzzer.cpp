// libFuzzer target: scene files with every registered component. An input that parses is
// built, activated and run for a few frames in a world with the game's systems, on the null
// device, then torn down: whatever a scene file says, loading it is an error message or a
// scene, never a crash, a hang or a leak.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "apps/lurk/registration.h"
#include "engine/animation/animation_system.h"
#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/navigation/navigation_system.h"
#include "engine/physics/physics_world.h"
#include "engine/render/device.h"
#include "engine/render/render_system.h"
#include "engine/scene/assets.h"
#include "engine/scene/component_registry.h"
#include "engine/scene/scene_file.h"
#include "engine/scene/world.h"

using namespace lurk::engine;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log::setMinimumLevel(LogLevel::Error);
    Log::setConsoleOutput(false);
    static std::unique_ptr<Device> device = createDevice(DeviceKind::Null, {}).device;
    lurk::app::registerEverything();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SceneFileResult parsed = SceneFile::parse(text, "scenes/fuzz.json", ComponentRegistry::global(),
                                              AssetRegistry::global());
    if (!parsed.ok()) return 0;
    {
        World world;
        world.addSystem(std::make_unique<RenderSystem>()).presentEachFrame = false;
        world.addSystem(std::make_unique<PhysicsWorld>());
        world.addSystem(std::make_unique<NavigationSystem>());
        world.addSystem(std::make_unique<AnimationSystem>());
        world.addSystem(std::make_unique<AudioSystem>());
        instantiateScene(world, parsed.file, 1);
        for (int frame = 0; frame < 3; ++frame) world.step(1.0f / 30.0f);
    }
    return 0;
}
