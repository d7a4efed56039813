// The level as the game plays it, on the GLES device: the demo's saved frames, and the level
// loaded through the scene manager and stepped for many frames.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "apps/lurk/demo_frames.h"
#include "apps/lurk/demo_level.h"
#include "apps/lurk/registration.h"
#include "engine/animation/animation_system.h"
#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/platform.h"
#include "engine/core/preferences.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/physics.h"
#include "engine/render/device.h"
#include "engine/render/png.h"
#include "engine/render/render_system.h"
#include "engine/render/temporary_pool.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/world.h"
#include "engine/ui/ui_system.h"
#include "startup/startup_services.h"

namespace lurk::app {
namespace {

using namespace lurk::engine;

// Skips (or fails on CI) where no EGL device can be made; the probe device is gone on return.
::testing::AssertionResult glesAvailable(std::string& why) {
    auto made = createDevice(DeviceKind::Gles, {.screenWidth = 16, .screenHeight = 16});
    if (made.device) return ::testing::AssertionSuccess();
    why = made.error;
    return ::testing::AssertionFailure();
}

#define REQUIRE_GLES()                                                                    \
    do {                                                                                  \
        std::string why;                                                                  \
        if (!glesAvailable(why)) {                                                        \
            if (std::getenv("CI")) FAIL() << "No EGL device on CI: " << why;              \
            GTEST_SKIP() << "No EGL device can be created on this machine: " << why;      \
        }                                                                                 \
    } while (false)

struct Picture {
    int width = 0, height = 0;
    std::vector<Color32> pixels;  // bottom row first
    float luma(int x, int y) const {
        const Color32 c = pixels[static_cast<std::size_t>(y) * width + x];
        return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
    }
};

Picture read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    auto decoded = decodePNG(bytes);
    Picture p;
    if (!decoded.texture) return p;
    p.width = decoded.texture->width();
    p.height = decoded.texture->height();
    p.pixels = decoded.texture->getPixels32();
    return p;
}

// Standard deviation of the brightness: 0 for a blank (single-colour) picture.
float spread(const Picture& p) {
    double sum = 0.0, squares = 0.0;
    const double n = static_cast<double>(p.width) * p.height;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const double v = p.luma(x, y);
            sum += v;
            squares += v * v;
        }
    }
    const double mean = sum / n;
    return static_cast<float>(std::sqrt(std::max(0.0, squares / n - mean * mean)));
}

float meanDifference(const Picture& a, const Picture& b) {
    double sum = 0.0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) sum += std::fabs(a.luma(x, y) - b.luma(x, y));
    }
    return static_cast<float>(sum / (static_cast<double>(a.width) * a.height));
}

// How much neighbouring rows disagree: the glitch's interference shifts bands of rows
// sideways, which breaks every vertical edge and surface between them.
float rowTearing(const Picture& p) {
    double sum = 0.0;
    for (int y = 0; y + 1 < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) sum += std::fabs(p.luma(x, y) - p.luma(x, y + 1));
    }
    return static_cast<float>(sum / (static_cast<double>(p.width) * (p.height - 1)));
}

class TempFolder {
public:
    TempFolder() {
        path_ = std::filesystem::temp_directory_path() /
                ("lurk_level_frames_" + std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// How long the level's placeholder ad stays up ("duration" of its PlaceholderAdOverlay).
constexpr float kAdSeconds = 1.0f;

// The demo's frames: none blank (but while the ad is up), no two alike, and the one drawn as the player is struck torn
// by the glitch where its neighbours are not.
TEST(LevelFrames, ContactSheetFramesAreDistinctAndTheStruckFrameGlitches) {
    REQUIRE_GLES();
    LogCapture log;
    TempFolder folder;
    FrameCapture capture(folder.path(), 4.0f, 640, 360);
    capture.setFinalScreenshot(320, 180, 1.0f, 1);
    DemoOptions options;
    options.seconds = 18.0f;
    std::vector<DemoTimelineEntry> entries;
    ASSERT_TRUE(playDemoLevel(options, [&](const DemoTimelineEntry& e) { entries.push_back(e); },
                              &capture));
    EXPECT_EQ(log.count(LogLevel::Error), 0u);
    EXPECT_EQ(log.count(LogLevel::Warning), 0u);

    const auto& frames = capture.frames();
    std::vector<Picture> pictures;
    std::size_t struck = frames.size();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        pictures.push_back(read(frames[i].file));
        ASSERT_EQ(pictures.back().width, 640) << frames[i].file;
        if (frames[i].struck) struck = i;
    }
    // 0, 4, 8, 12, 16 s and the strike between 12 and 16.
    ASSERT_EQ(frames.size(), 6u);
    ASSERT_LT(struck, frames.size());
    ASSERT_GT(struck, 0u);
    ASSERT_LT(struck + 1, frames.size());
    // The level's interstitial covers the screen for a second on purpose: a frame taken while it
    // is up may be nearly uniform; every other frame shows the level.
    float adShown = -1.0f;
    for (const auto& e : entries) {
        if (e.event == DemoEvent::AdShown) adShown = e.time;
    }
    ASSERT_GE(adShown, 0.0f);
    const auto underTheAd = [&](float t) { return t >= adShown && t <= adShown + kAdSeconds; };
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        if (!underTheAd(frames[i].time)) {
            EXPECT_GT(spread(pictures[i]), 2.0f) << "frame " << i << " is blank";
        }
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_GT(meanDifference(pictures[i], pictures[j]), 1.0f)
                << "frames " << j << " and " << i << " are alike";
        }
    }
    const float tearing = rowTearing(pictures[struck]);
    EXPECT_GT(tearing, 1.5f * rowTearing(pictures[struck - 1])) << tearing;
    EXPECT_GT(tearing, 1.5f * rowTearing(pictures[struck + 1])) << tearing;

    const Picture sheet = read(folder.path() / "contact_sheet.png");
    EXPECT_EQ(sheet.width, FrameCapture::kSheetColumns * 160 + 6 * 4);
    EXPECT_GT(spread(sheet), 2.0f);
    const Picture final = read(folder.path() / "final.png");
    EXPECT_EQ(final.width, 320);
    EXPECT_GT(spread(final), 2.0f);
}

std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// The level loaded through the scene manager and drawn for 600 frames: after a warm-up the
// temporary pool, the device's live objects and the process's memory stay where they were.
TEST(LevelFrames, SixHundredFramesLeaveThePoolTheDeviceAndMemoryFlat) {
    REQUIRE_GLES();
    LogCapture log;
    registerEverything();
    auto made = createDevice(DeviceKind::Gles, {.screenWidth = 160, .screenHeight = 90});
    ASSERT_TRUE(made.device) << made.error;
    {
        World world;
        world.addSystem(std::make_unique<RenderSystem>()).presentEachFrame = false;
        world.addSystem(std::make_unique<UiSystem>());
        world.addSystem(std::make_unique<PhysicsWorld>());
        world.addSystem(std::make_unique<NavigationSystem>());
        world.addSystem(std::make_unique<AnimationSystem>());
        world.addSystem(std::make_unique<AudioSystem>());
        world.addSystem(std::make_unique<startup::PreferencesService>(Preferences::inMemory()));
        world.addSystem(
            std::make_unique<startup::PlatformService>(Platform(Platform::Launcher{})));
        auto& scenes = world.addSystem(SceneManager::fromContent(world));
        ASSERT_TRUE(scenes.loadScene("level"));
        const auto step = [&world](int frames) {
            for (int i = 0; i < frames; ++i) world.step(1.0f / 60.0f);
        };
        // Warm-up: the barrier posts are raised, every effect has drawn, the pool has aged.
        step(200);
        const std::size_t pool = TemporaryPool::shared().size();
        const std::size_t live = made.device->liveObjectCount();
        const std::size_t memory = residentBytes();
        step(400);
        EXPECT_EQ(TemporaryPool::shared().size(), pool);
        EXPECT_EQ(made.device->liveObjectCount(), live);
        // Some slack for the allocator's own bookkeeping; a leak of a frame's worth per frame
        // (a texture, a mesh) is far above it. The sanitizer build keeps freed memory in its
        // quarantine, so its resident size rises with any churn: there LeakSanitizer checks
        // for leaks at exit instead.
        const std::size_t now = residentBytes();
#if !defined(LURK_SANITIZE)
        EXPECT_LT(now, memory + 4u * 1024u * 1024u)
            << (now > memory ? (now - memory) / 1024 : 0) << " KiB more";
#else
        (void)now;
        (void)memory;
#endif
    }
    EXPECT_EQ(log.count(LogLevel::Error), 0u);
}

}  // namespace
}  // namespace lurk::app
