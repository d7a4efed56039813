// The level on the GLES device, whole frames through both camera chains and the ui: leaving out
// the renderers that a box hides, and drawing each renderer through the lit shader's pass for its
// number of local lights, change no pixel, from views all over the level.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "apps/lurk/registration.h"
#include "engine/animation/animation_system.h"
#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/platform.h"
#include "engine/core/preferences.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/physics.h"
#include "engine/render/device.h"
#include "engine/render/graphics_trace.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"
#include "engine/render/texture2d.h"
#include "engine/scene/game_object.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/world.h"
#include "engine/ui/ui_system.h"
#include "startup/startup_services.h"

namespace lurk::app {
namespace {

using namespace lurk::engine;

// Where the player's camera looks from: every room, the corridor both ways, through doors and
// along walls (positions in metres, yaw and pitch in degrees).
struct View {
    Vector3 position;
    float yaw, pitch;
};
const std::vector<View>& views() {
    static const std::vector<View> v{
        {{4.0f, 1.6f, 2.0f}, 0.0f, 0.0f},       // room A towards its door
        {{4.0f, 1.6f, 5.0f}, 90.0f, 5.0f},      // room A towards its east wall and the crates
        {{0.0f, 1.6f, 12.0f}, 90.0f, 0.0f},     // the corridor, east
        {{36.0f, 1.6f, 12.0f}, -90.0f, 0.0f},   // the corridor, west
        {{17.0f, 1.6f, 12.0f}, 180.0f, 10.0f},  // from the corridor through the door of room C
        {{14.0f, 1.6f, 3.0f}, 45.0f, 0.0f},     // room C
        {{12.0f, 1.6f, 16.0f}, 45.0f, 0.0f},    // the locker room
        {{24.0f, 1.6f, 16.0f}, 90.0f, -10.0f},  // the service passage towards the shaft
        {{17.0f, 12.0f, 11.0f}, 0.0f, 80.0f},   // above the level, down onto the ceilings
    };
    return v;
}

struct Frame {
    std::vector<Color32> pixels;
    std::size_t meshDraws = 0;
};

TEST(LevelHiddenRenderers, LeavingOutWhatABoxHidesChangesNoPixelOfTheFrame) {
    auto made = createDevice(DeviceKind::Gles, {.screenWidth = 1280, .screenHeight = 720});
    if (!made.device) {
        if (std::getenv("CI")) FAIL() << "No EGL device on CI: " << made.error;
        GTEST_SKIP() << "No EGL device can be created on this machine: " << made.error;
    }
    LogCapture log;
    registerEverything();
    World world;
    auto& render = world.addSystem(std::make_unique<RenderSystem>());
    render.presentEachFrame = false;
    auto& ui = world.addSystem(std::make_unique<UiSystem>());
    world.addSystem(std::make_unique<PhysicsWorld>());
    world.addSystem(std::make_unique<NavigationSystem>());
    world.addSystem(std::make_unique<AnimationSystem>());
    world.addSystem(std::make_unique<AudioSystem>());
    world.addSystem(std::make_unique<startup::PreferencesService>(Preferences::inMemory()));
    world.addSystem(std::make_unique<startup::PlatformService>(Platform(Platform::Launcher{})));
    auto& scenes = world.addSystem(SceneManager::fromContent(world));
    ASSERT_TRUE(scenes.loadScene("level"));
    GameObject* eye = world.findWithTag("MainCamera");
    ASSERT_NE(eye, nullptr);
    world.run(30, 1.0f / 60.0f);  // the ad has come and gone, the effects have warmed up

    // The cameras render three times in the same state of the world (nothing moves between):
    // with and without leaving hidden renderers out, and with every renderer drawn through the
    // lit shader's pass 0; the ui shows the security monitor over the frame.
    const auto draw = [&](bool cull, bool variants = true) {
        render.cullHiddenRenderers = cull;
        render.useLocalLightVariants = variants;
        GraphicsTrace trace;
        made.device->setTrace(&trace);
        render.render(world);
        ui.render(world);
        made.device->setTrace(nullptr);
        Frame f;
        f.meshDraws = trace.count(TraceOp::DrawMesh);
        const auto shot = Screen::capture();
        if (shot) f.pixels = shot->getPixels32();
        return f;
    };
    std::size_t drawsAll = 0, drawsCulled = 0;
    for (std::size_t i = 0; i < views().size(); ++i) {
        const View& v = views()[i];
        // Frames go on between the views: the enemies walk, the lamps swing, the beam flickers.
        world.run(7, 1.0f / 60.0f);
        eye->transform().setPosition(v.position);
        eye->transform().setRotation(Quaternion::euler(v.pitch, v.yaw, 0.0f));
        const Frame all = draw(false);
        const Frame culled = draw(true);
        const Frame fullPass = draw(true, false);
        ASSERT_EQ(all.pixels.size(), 1280u * 720u);
        ASSERT_EQ(fullPass.pixels.size(), 1280u * 720u);
        int differing = 0, differingFromFullPass = 0;
        for (std::size_t p = 0; p < all.pixels.size(); ++p) {
            differing += all.pixels[p] != culled.pixels[p];
            differingFromFullPass += fullPass.pixels[p] != culled.pixels[p];
        }
        EXPECT_EQ(differing, 0) << "view " << i;
        EXPECT_EQ(differingFromFullPass, 0) << "view " << i << ", every renderer through pass 0";
        // The view shows the level, not a blank screen.
        int unlikeTheCorner = 0;
        for (const Color32& c : culled.pixels) unlikeTheCorner += c != culled.pixels.front();
        EXPECT_GT(unlikeTheCorner, static_cast<int>(culled.pixels.size() / 2)) << "view " << i;
        EXPECT_LE(culled.meshDraws, all.meshDraws) << "view " << i;
        drawsAll += all.meshDraws;
        drawsCulled += culled.meshDraws;
    }
    // The walls do hide much of the level from most views.
    EXPECT_LT(drawsCulled * 4, drawsAll * 3) << drawsCulled << " of " << drawsAll;
    render.cullHiddenRenderers = true;
    render.useLocalLightVariants = true;
    EXPECT_EQ(log.count(LogLevel::Error), 0u);
}

}  // namespace
}  // namespace lurk::app
