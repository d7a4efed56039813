// The game session of `lurk play` fed recorded input: the same events give the same timeline
// and the same final positions, also after the recording went through its file form, and the
// keys reach the game and its commands.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/lurk/play_session.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/device.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "engine/window/input_recording.h"
#include "projection/camera_picking_test.h"
#include "projection/orvix.h"

namespace lurk::app {
namespace {

using engine::InputEvent;
using engine::InputRecording;
using engine::KeyCode;

constexpr int kMouseX = 0, kVertical = 4;  // indices in Input::kAxisNames

// Turns the player about, walks it towards the enemy's patrol, uses the keys, quits.
InputRecording scriptedPlay(const char* scene = "demo") {
    InputRecording r{.scene = scene, .seed = 11, .width = 320, .height = 180, .frames = {}};
    const float dt = 1.0f / 60.0f;
    for (int frame = 0; frame < 330; ++frame) {
        InputRecording::Frame f{dt, {}};
        if (frame == 0) f.events.push_back(InputEvent::focus(true));
        if (frame == 5) f.events.push_back(InputEvent::axis(kMouseX, 9.0f));  // 18 degrees a frame
        if (frame == 15) f.events.push_back(InputEvent::axis(kMouseX, 0.0f));
        if (frame == 20) {
            f.events.push_back(InputEvent::key(KeyCode::W, true));
            f.events.push_back(InputEvent::axis(kVertical, 1.0f));
        }
        if (frame == 140) {
            f.events.push_back(InputEvent::key(KeyCode::W, false));
            f.events.push_back(InputEvent::axis(kVertical, 0.0f));
        }
        if (frame == 200) f.events.push_back(InputEvent::key(KeyCode::P, true));
        if (frame == 201) f.events.push_back(InputEvent::key(KeyCode::P, false));
        if (frame == 210) f.events.push_back(InputEvent::key(KeyCode::Alpha2, true));
        if (frame == 250) f.events.push_back(InputEvent::focus(false));
        if (frame == 280) f.events.push_back(InputEvent::focus(true));
        if (frame == 329) f.events.push_back(InputEvent::key(KeyCode::Escape, true));
        r.frames.push_back(std::move(f));
    }
    return r;
}

struct PlayRun {
    std::vector<std::string> timeline;
    std::string positions;
    bool quit = false;
};

PlayRun play(const InputRecording& recording) {
    PlayRun run;
    auto device = engine::createDevice(engine::DeviceKind::Null,
                                       {.screenWidth = recording.width, .screenHeight = recording.height});
    PlaySession session([&](std::string_view line) { run.timeline.emplace_back(line); });
    EXPECT_TRUE(session.start(recording.scene, recording.seed));
    for (const InputRecording::Frame& frame : recording.frames) {
        if (session.quitRequested()) break;
        session.frame(frame.deltaTime, frame.events);
    }
    run.positions = session.finalPositions();
    run.quit = session.quitRequested();
    return run;
}

bool contains(const std::vector<std::string>& lines, std::string_view text) {
    for (const auto& l : lines) {
        if (l.find(text) != std::string::npos) return true;
    }
    return false;
}

TEST(PlaySessionTest, ARecordingReplaysToTheSameTimelineAndPositions) {
    const InputRecording recording = scriptedPlay();
    const PlayRun first = play(recording);
    const InputRecording::Loaded loaded = InputRecording::parse(recording.toText(), "scripted");
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    const PlayRun second = play(loaded.recording);

    EXPECT_EQ(second.timeline, first.timeline);
    EXPECT_EQ(second.positions, first.positions);
    // It was a play-through: the player walked, the keys did what they say, Esc ended it.
    EXPECT_EQ(first.positions.find("Player (8.0000, 1.0800, 10.0000)"), std::string::npos)
        << first.positions;
    EXPECT_TRUE(contains(first.timeline, "projection Stereospherical"));
    EXPECT_TRUE(contains(first.timeline, "glitch on"));
    EXPECT_TRUE(contains(first.timeline, "paused"));
    EXPECT_TRUE(contains(first.timeline, "resumed"));
    EXPECT_TRUE(first.quit);
}

// The game's own start: the start scene loads the level in the background, shows an ad, and the
// level's two enemies go about their business; all of it replays the same.
TEST(PlaySessionTest, TheStartSceneAndTheLevelReplayTheSame) {
    const InputRecording recording = scriptedPlay("start");
    const PlayRun first = play(recording);
    const PlayRun second = play(recording);
    EXPECT_EQ(second.timeline, first.timeline);
    EXPECT_EQ(second.positions, first.positions);
    EXPECT_TRUE(contains(first.timeline, "scene \"level\""));
    EXPECT_NE(first.positions.find("Guard"), std::string::npos) << first.positions;
}

TEST(PlaySessionTest, DifferentInputGivesADifferentGame) {
    InputRecording recording = scriptedPlay();
    const PlayRun first = play(recording);
    recording.frames[5].events.clear();  // no turn: the player walks the other way
    const PlayRun second = play(recording);
    EXPECT_NE(second.positions, first.positions);
}

TEST(PlaySessionTest, ThePausedGameStandsStill) {
    auto device = engine::createDevice(engine::DeviceKind::Null, {.screenWidth = 320, .screenHeight = 180});
    PlaySession session({});
    ASSERT_TRUE(session.start("demo", 3));
    const InputEvent lost[] = {InputEvent::focus(false), InputEvent::key(KeyCode::W, true),
                               InputEvent::axis(kVertical, 1.0f), InputEvent::axis(kMouseX, 5.0f)};
    session.frame(1.0f / 60.0f, lost);
    const std::string before = session.finalPositions();
    const float time = session.world().time().time();
    for (int i = 0; i < 30; ++i) session.frame(1.0f / 60.0f, {});
    EXPECT_TRUE(session.paused());
    EXPECT_EQ(session.finalPositions(), before);
    EXPECT_EQ(session.world().time().time(), time);
    const InputEvent back[] = {InputEvent::focus(true)};
    for (int i = 0; i < 30; ++i) session.frame(1.0f / 60.0f, i == 0 ? back : std::span<const InputEvent>{});
    EXPECT_FALSE(session.paused());
    EXPECT_NE(session.finalPositions(), before);
}

TEST(PlaySessionTest, ClosingTheWindowEndsTheGame) {
    auto device = engine::createDevice(engine::DeviceKind::Null, {.screenWidth = 320, .screenHeight = 180});
    PlaySession session({});
    ASSERT_TRUE(session.start("demo", 3));
    session.frame(1.0f / 60.0f, {});
    EXPECT_FALSE(session.quitRequested());
    const InputEvent close[] = {InputEvent::quit()};
    session.frame(1.0f / 60.0f, close);
    EXPECT_TRUE(session.quitRequested());
}

TEST(PlaySessionTest, AnUnknownSceneDoesNotStart) {
    auto device = engine::createDevice(engine::DeviceKind::Null, {.screenWidth = 320, .screenHeight = 180});
    PlaySession session({});
    EXPECT_FALSE(session.start("no_such_scene", 3));
}

TEST(PlaySessionTest, TheMainCameraGetsTheProjectionAndItsEffects) {
    auto device = engine::createDevice(engine::DeviceKind::Null, {.screenWidth = 320, .screenHeight = 180});
    PlaySession session({});
    ASSERT_TRUE(session.start("demo", 3));
    projection::Orvix* orvix = session.projection();
    ASSERT_NE(orvix, nullptr);
    EXPECT_EQ(orvix->projectionType, projection::OrvixType::AdaptivePannini);
    EXPECT_EQ(session.mainCamera()->gameObject().name(), "PlayerCamera");
    // The projection composes last: every image effect comes before it.
    const auto& components = orvix->gameObject().components();
    bool seenOrvix = false;
    for (const auto& c : components) {
        if (c.get() == orvix) seenOrvix = true;
        const std::string name(c->typeName());
        if (name == "LensEffectsDirtAndBloom" || name == "GlitchImageEffect") {
            EXPECT_FALSE(seenOrvix) << name;
        }
    }
    // P walks through every type and comes back.
    for (int i = 0; i < 7; ++i) session.cycleProjection();
    EXPECT_EQ(orvix->projectionType, projection::OrvixType::AdaptivePannini);
    EXPECT_FALSE(session.enemies().empty());
}

// The level's loose crates are picked through the projection by a left click where the
// wide-angle image shows them, follow the mouse while the button is held, and are let go.
TEST(PlaySessionTest, AClickOnACrateInTheLevelPicksItAndDragsIt) {
    constexpr int kWidth = 320, kHeight = 180;
    auto device = engine::createDevice(engine::DeviceKind::Null, {.screenWidth = kWidth, .screenHeight = kHeight});
    PlaySession session({});
    ASSERT_TRUE(session.start("level", 5));
    const float dt = 1.0f / 60.0f;
    const std::vector<InputEvent> gainFocus{InputEvent::focus(true)};
    session.frame(dt, gainFocus);
    for (int i = 0; i < 30; ++i) session.frame(dt, {});  // the crates settle on the floor

    projection::Orvix* orvix = session.projection();
    ASSERT_NE(orvix, nullptr);
    auto* picker = orvix->getComponent<projection::CameraPickingTest>();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->IsInit());
    EXPECT_EQ(picker->ClickableCount(), 3u);
    engine::GameObject* crate = session.world().find("PushCrate1");
    ASSERT_NE(crate, nullptr);
    auto* body = crate->getComponent<engine::Rigidbody>();
    ASSERT_NE(body, nullptr);

    // Where the player sees the crate: its centre mapped through the projection.
    const engine::Vector3 start = body->position();
    const engine::Vector3 vp = orvix->WorldToViewportPoint(start);
    ASSERT_GT(vp.z, 0.0f);
    ASSERT_GT(vp.x, 0.0f);
    ASSERT_LT(vp.x, 1.0f);
    ASSERT_GT(vp.y, 0.0f);
    ASSERT_LT(vp.y, 1.0f);
    const float x = vp.x * kWidth, y = vp.y * kHeight;
    const std::vector<InputEvent> press{InputEvent::mousePosition(x, y), InputEvent::mouseButton(0, true)};
    session.frame(dt, press);
    ASSERT_NE(picker->HeldObject(), nullptr);
    EXPECT_EQ(picker->HeldObject(), body);

    // Drag it to the left across the view for half a second, the button held.
    for (int i = 1; i <= 30; ++i) {
        const std::vector<InputEvent> move{InputEvent::mousePosition(x - 2.0f * static_cast<float>(i), y)};
        session.frame(dt, move);
        EXPECT_EQ(picker->HeldObject(), body) << "frame " << i;
    }
    const engine::Vector3 moved = body->position();
    EXPECT_GT(engine::distance(moved, start), 0.3f)
        << "from (" << start.x << ", " << start.y << ", " << start.z << ") to (" << moved.x << ", "
        << moved.y << ", " << moved.z << ")";
    EXPECT_LT(moved.x, start.x - 0.2f);  // the view looks north: the mouse's left is the west

    const std::vector<InputEvent> release{InputEvent::mouseButton(0, false)};
    session.frame(dt, release);
    EXPECT_EQ(picker->HeldObject(), nullptr);
}

}  // namespace
}  // namespace lurk::app
