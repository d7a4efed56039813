#include <cstdio>
#include <memory>
#include <optional>

#include "apps/lurk/app.h"
#include "apps/lurk/command_line.h"
#include "apps/lurk/registration.h"
#include "engine/core/log.h"
#include "engine/render/device.h"
#include "engine/render/render_system.h"
#include "engine/animation/animation_system.h"
#include "engine/audio/audio_system.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/screen.h"
#include "engine/scene/scene_manager.h"
#include "projection/orvix.h"
#include "projection/orvix_enums.h"
#include "projection/projection_components.h"

namespace lurk::app {

using namespace lurk::engine;

namespace {

// Gives the camera an Orvix with the chosen projection: the camera's own when the scene gave it
// one (the level's player camera), else a new one. Configured while the object is inactive, so
// that its activation hook sees the final settings. "none" draws the plain camera: the scene's
// Orvix, if any, is switched off (type 0 copies the camera's image through).
bool attachProjection(GameObject& cameraObject, const RenderOptions& options) {
    // The command line was checked before anything loaded (checkRender).
    auto* existing = cameraObject.getComponent<projection::Orvix>();
    const bool plain = isPlainProjection(options.projection);
    auto type = plain ? std::optional(projection::OrvixType{}) : projection::parseOrvixType(options.projection);
    auto filter = projection::parseFilterMode(options.filter);
    if (!type || !filter) return false;
    auto* camera = cameraObject.getComponent<Camera>();
    if (plain) {
        if (existing) existing->setEnabled(false);
        if (options.fov > 0.0f) camera->fieldOfView = options.fov;
        return true;
    }
    const float cameraFov = existing ? existing->fieldOfView : camera->fieldOfView;
    cameraObject.setActive(false);
    auto& orvix = existing ? *existing : cameraObject.addComponent<projection::Orvix>();
    projection::assignDefaultShaders(orvix);
    orvix.projectionType = *type;
    orvix.filterMode = *filter;
    orvix.intensity = options.intensity;
    orvix.renderSizeFactor = options.factor;
    orvix.fieldOfView = options.fov > 0.0f ? options.fov : cameraFov;
    cameraObject.setActive(true);
    return true;
}

}  // namespace

int runRender(const RenderOptions& options) {
    auto made = createDevice(DeviceKind::Gles, {.screenWidth = options.width,
                                                .screenHeight = options.height});
    if (!made.device) {
        std::fprintf(stderr, "lurk render: no graphics device: %s\n", made.error.c_str());
        return kExitFailure;
    }
    int status = kExitDone;
    {
        World world;
        world.addSystem(std::make_unique<RenderSystem>()).presentEachFrame = false;
        registerEverything();
        // The simulation systems too, so that any scene loads as it would in the game.
        world.addSystem(std::make_unique<PhysicsWorld>());
        world.addSystem(std::make_unique<NavigationSystem>());
        world.addSystem(std::make_unique<AnimationSystem>());
        world.addSystem(std::make_unique<AudioSystem>());
        auto& scenes = world.addSystem(SceneManager::fromContent(world));
        if (!scenes.loadScene(options.scene)) {
            std::fprintf(stderr, "lurk render: cannot load scene %s (see the log above)\n",
                         quotedName(options.scene).c_str());
            return kExitUsage;
        }
        // The scene's main camera: the one tagged so, else the first camera.
        GameObject* cameraObject = world.findWithTag("MainCamera");
        if (!cameraObject || !cameraObject->getComponent<Camera>()) {
            Camera* any = world.findObjectOfType<Camera>();
            cameraObject = any ? &any->gameObject() : nullptr;
        }
        if (!cameraObject) {
            std::fprintf(stderr, "lurk render: scene %s has no camera\n",
                         quotedName(options.scene).c_str());
            return kExitUsage;
        }
        if (options.projection.empty()) {
            if (options.fov > 0.0f) cameraObject->getComponent<Camera>()->fieldOfView = options.fov;
        } else if (!attachProjection(*cameraObject, options)) {
            return kExitUsage;
        }
        // A game draws the same scene frame after frame: the picture saved is the last one.
        world.run(options.frames, 1.0f / 60.0f);
        if (std::error_code error = Screen::saveToPNG(options.out)) {
            std::fprintf(stderr, "lurk render: cannot write %s: %s\n", quotedName(options.out).c_str(),
                         error.message().c_str());
            status = kExitFailure;
        } else {
            std::printf("wrote %s (%dx%d, frame %d)\n", options.out.c_str(), options.width,
                        options.height, options.frames);
        }
    }
    return status;
}

}  // namespace lurk::app
