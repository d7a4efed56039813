// The level on the GLES device, whole frames through both camera chains and the ui: leaving out
// the renderers that a box hides, drawing each renderer through the lit shader's pass for its
// number of local lights, and drawing the security monitor's camera before the player's, change
// no pixel, from views all over the level; and the floor and the long ceiling drawn as tiles look
// like the whole slabs they replace.

#include <gtest/gtest.h>

#include <cstdio>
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
#include "engine/render/camera.h"
#include "engine/render/device.h"
#include "engine/render/graphics_trace.h"
#include "engine/render/mesh_renderer.h"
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

// The level loaded into a world with the game's systems, run until the ad has come and gone
// and the effects have warmed up.
struct LevelWorld {
    LogCapture log;
    World world;
    RenderSystem* render = nullptr;
    UiSystem* ui = nullptr;
    GameObject* eye = nullptr;

    bool load() {
        registerEverything();
        render = &world.addSystem(std::make_unique<RenderSystem>());
        render->presentEachFrame = false;
        ui = &world.addSystem(std::make_unique<UiSystem>());
        world.addSystem(std::make_unique<PhysicsWorld>());
        world.addSystem(std::make_unique<NavigationSystem>());
        world.addSystem(std::make_unique<AnimationSystem>());
        world.addSystem(std::make_unique<AudioSystem>());
        world.addSystem(std::make_unique<startup::PreferencesService>(Preferences::inMemory()));
        world.addSystem(std::make_unique<startup::PlatformService>(Platform(Platform::Launcher{})));
        auto& scenes = world.addSystem(SceneManager::fromContent(world));
        if (!scenes.loadScene("level")) return false;
        eye = world.findWithTag("MainCamera");
        if (!eye) return false;
        world.run(30, 1.0f / 60.0f);
        return true;
    }

    // Both cameras and the ui drawn once in the world's present state.
    Frame draw(Device& device) {
        GraphicsTrace trace;
        device.setTrace(&trace);
        render->render(world);
        ui->render(world);
        device.setTrace(nullptr);
        Frame f;
        f.meshDraws = trace.count(TraceOp::DrawMesh);
        const auto shot = Screen::capture();
        if (shot) f.pixels = shot->getPixels32();
        return f;
    }

    void look(const View& v) {
        eye->transform().setPosition(v.position);
        eye->transform().setRotation(Quaternion::euler(v.pitch, v.yaw, 0.0f));
    }
};

// The GLES device at 1280 x 720 and the level loaded on it.
class LevelHiddenRenderers : public ::testing::Test {
protected:
    void SetUp() override {
        made = createDevice(DeviceKind::Gles, {.screenWidth = 1280, .screenHeight = 720});
        if (!made.device) {
            if (std::getenv("CI")) FAIL() << "No EGL device on CI: " << made.error;
            GTEST_SKIP() << "No EGL device can be created on this machine: " << made.error;
        }
        ASSERT_TRUE(level.load());
    }
    DeviceResult made;
    LevelWorld level;  // after the device: the world goes first
};

TEST_F(LevelHiddenRenderers, LeavingOutWhatABoxHidesChangesNoPixelOfTheFrame) {
    RenderSystem& render = *level.render;

    // The cameras render three times in the same state of the world (nothing moves between):
    // with and without leaving hidden renderers out, and with every renderer drawn through the
    // lit shader's pass 0; the ui shows the security monitor over the frame.
    const auto draw = [&](bool cull, bool variants = true) {
        render.cullHiddenRenderers = cull;
        render.useLocalLightVariants = variants;
        return level.draw(*made.device);
    };
    std::size_t drawsAll = 0, drawsCulled = 0;
    for (std::size_t i = 0; i < views().size(); ++i) {
        // Frames go on between the views: the enemies walk, the lamps swing, the beam flickers.
        level.world.run(7, 1.0f / 60.0f);
        level.look(views()[i]);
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
    EXPECT_EQ(level.log.count(LogLevel::Error), 0u);
}

// The floor and the long west ceiling are drawn as tiles, so that each tile gets the few lamps
// that reach it (a renderer takes at most eight local lights: a slab under the whole level was
// lit by eight of its lamps and dropped the others, and tested all eight in every pixel). From
// every view, the tiles against the whole planes they replace, drawn with the same material in
// the same state of the world: no seam opens between tiles (no pixel goes dark), and the
// pictures differ only where a lamp the slab dropped now lights a tile (under 2 % of the pixels).
TEST_F(LevelHiddenRenderers, TheTiledFloorAndCeilingLookLikeTheWholeSlabs) {

    // Each slab: one quad of the tiles' material, colour and facing over the tiles' common
    // extent (the tiles are unit quads turned to face up or down: their scale's x and y are
    // their extent along x and z).
    struct Slab {
        std::string prefix;
        std::vector<GameObject*> tiles;
        GameObject* whole = nullptr;
    };
    std::vector<Slab> slabs{{"FloorTile", {}, nullptr}, {"CeilingWestTile", {}, nullptr}};
    for (Slab& slab : slabs) {
        for (int i = 0;; ++i) {
            GameObject* tile = level.world.find(slab.prefix + std::to_string(i));
            if (!tile) break;
            slab.tiles.push_back(tile);
        }
        ASSERT_GE(slab.tiles.size(), 4u) << slab.prefix;
        Vector3 low = Vector3::one() * 1e9f, high = Vector3::one() * -1e9f;
        for (GameObject* tile : slab.tiles) {
            const Vector3 c = tile->transform().position();
            const Vector3 scale = tile->transform().localScale();
            const Vector3 half{scale.x * 0.5f, 0.0f, scale.y * 0.5f};
            low = min(low, c - half);
            high = max(high, c + half);
        }
        const GameObject& first = *slab.tiles.front();
        const auto& renderer = *first.getComponent<MeshRenderer>();
        GameObject& whole = level.world.createObject("Whole" + slab.prefix);
        whole.setLayer(first.layer());
        whole.transform().setPosition({(low.x + high.x) * 0.5f, first.transform().position().y,
                                       (low.z + high.z) * 0.5f});
        whole.transform().setRotation(first.transform().rotation());
        whole.transform().setLocalScale({high.x - low.x, high.z - low.z, 1.0f});
        auto& drawn = whole.addComponent<MeshRenderer>();
        drawn.mesh = renderer.mesh;
        drawn.material = renderer.material;
        drawn.color = renderer.color;
        whole.setActive(false);
        slab.whole = &whole;
    }
    const auto drawWith = [&](bool tiles) {
        for (Slab& slab : slabs) {
            for (GameObject* tile : slab.tiles) tile->setActive(tiles);
            slab.whole->setActive(!tiles);
        }
        return level.draw(*made.device);
    };

    std::size_t differingAll = 0, darkerAll = 0, pixelsAll = 0;
    for (std::size_t i = 0; i < views().size(); ++i) {
        level.world.run(7, 1.0f / 60.0f);
        level.look(views()[i]);
        const Frame whole = drawWith(false);
        const Frame tiled = drawWith(true);
        ASSERT_EQ(whole.pixels.size(), tiled.pixels.size());
        std::size_t differing = 0, darker = 0;
        for (std::size_t p = 0; p < whole.pixels.size(); ++p) {
            const Color32 a = whole.pixels[p], b = tiled.pixels[p];
            differing += a != b;
            // Only light is added. A pixel may get darker where the world-mapped texture is
            // sampled from a position interpolated over other triangles: by 2 levels, or more
            // far off at grazing angles, where the unfiltered texture jumps between texels.
            darker += b.r + 2 < a.r || b.g + 2 < a.g || b.b + 2 < a.b;
        }
        darkerAll += darker;
        differingAll += differing;
        pixelsAll += whole.pixels.size();
    }
    std::printf("tiles against whole slabs: %zu of %zu pixels differ, %zu darker\n",
                differingAll, pixelsAll, darkerAll);
    EXPECT_LT(differingAll * 100, pixelsAll * 2);
    EXPECT_LE(darkerAll * 100000, pixelsAll) << darkerAll << " pixels darker";  // no seams
    EXPECT_EQ(level.log.count(LogLevel::Error), 0u);
}

// The security monitor's camera renders before the player's (its scene is then shaded while the
// player's scene is issued); the ui shows its picture at the end of the frame, so the order
// changes no pixel of the frame, the monitor included, frame after frame.
TEST_F(LevelHiddenRenderers, TheMonitorDrawnFirstGivesTheFrameItGivesDrawnLast) {
    GameObject* monitorObject = level.world.find("Monitor Camera");
    ASSERT_NE(monitorObject, nullptr);
    auto* monitor = monitorObject->getComponent<Camera>();
    auto* player = level.eye->getComponent<Camera>();
    ASSERT_NE(monitor, nullptr);
    ASSERT_NE(player, nullptr);
    const float shipped = monitor->depth;
    EXPECT_LT(shipped, player->depth) << "the level draws the monitor first";

    const std::size_t picked[] = {0, 5, 6};  // room A, room C (the security camera), the lockers
    for (std::size_t i : picked) {
        level.world.run(7, 1.0f / 60.0f);
        level.look(views()[i]);
        for (int frame = 0; frame < 2; ++frame) {
            level.world.run(1, 1.0f / 60.0f);
            monitor->depth = shipped;
            const Frame first = level.draw(*made.device);
            monitor->depth = player->depth + 10.0f;
            const Frame last = level.draw(*made.device);
            monitor->depth = shipped;
            ASSERT_EQ(first.pixels.size(), 1280u * 720u);
            ASSERT_EQ(last.pixels.size(), first.pixels.size());
            std::size_t differing = 0;
            for (std::size_t p = 0; p < first.pixels.size(); ++p) {
                differing += first.pixels[p] != last.pixels[p];
            }
            EXPECT_EQ(differing, 0u) << "view " << i << ", frame " << frame;
            EXPECT_EQ(first.meshDraws, last.meshDraws) << "view " << i << ", frame " << frame;
        }
    }
    EXPECT_EQ(level.log.count(LogLevel::Error), 0u);
}

}  // namespace
}  // namespace lurk::app
