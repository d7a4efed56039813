// Input events and recordings: every kind of event survives the text form bit for bit, a file
// that is not a recording (or is damaged) is refused with its line named, and the events drive
// Input as the window's live events do.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "engine/window/input_recording.h"

namespace lurk::engine {
namespace {

// Builds one sample recording and checks that it comes back unchanged, first through text in
// memory and then through a file on disk. A table of malformed texts then checks that parsing
// fails at the expected line and hands back no frames. The last test skips the text form and
// applies events straight to an Input, where beginFrame must run before the queries can see them.
InputRecording sampleRecording() {
    InputRecording r;
    r.scene = "demo";
    r.seed = 4000000000u;
    r.width = 640;
    r.height = 360;
    r.frames.push_back({1.0f / 60.0f, {InputEvent::focus(true), InputEvent::resize(800, 450)}});
    // A frame with zero time and no events must still count as a frame, or those after it would
    // shift down by one.
    r.frames.push_back({0.0f, {}});
    // Values such as 0.1f and 1.0f / 3.0f have no exact short decimal, so text with too few digits
    // would read back as a different float.
    r.frames.push_back({0.0333333351f,
                        {InputEvent::key(KeyCode::W, true), InputEvent::key(KeyCode::F12, true),
                         InputEvent::mouseButton(2, true), InputEvent::mousePosition(320.5f, 0.1f),
                         InputEvent::axis(0, -0.1f), InputEvent::axis(4, 1.0f / 3.0f),
                         InputEvent::focus(false), InputEvent::quit()}});
    return r;
}

// Stricter than ==, which treats 0.0f and -0.0f as equal.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(InputRecordingTest, TextKeepsEveryFrameAndEventExactly) {
    const InputRecording r = sampleRecording();
    const InputRecording::Loaded back = InputRecording::parse(r.toText(), "sample");
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.recording.scene, "demo");
    EXPECT_EQ(back.recording.seed, 4000000000u);
    EXPECT_EQ(back.recording.width, 640);
    EXPECT_EQ(back.recording.height, 360);
    // Stops the test on a mismatch, since the loop indexes both lists by the same i.
    ASSERT_EQ(back.recording.frames.size(), r.frames.size());
    for (std::size_t i = 0; i < r.frames.size(); ++i) {
        EXPECT_TRUE(sameBits(back.recording.frames[i].deltaTime, r.frames[i].deltaTime)) << i;
        EXPECT_EQ(back.recording.frames[i].events, r.frames[i].events) << i;
    }
}

TEST(InputRecordingTest, SavedFileLoadsBack) {
    const auto path = std::filesystem::path(::testing::TempDir()) / "lurk-recording-test.txt";
    const InputRecording r = sampleRecording();
    // The result of save tests true on failure, so false here means the file was written.
    ASSERT_FALSE(r.save(path));
    const InputRecording::Loaded back = InputRecording::load(path);
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.recording.toText(), r.toText());
    std::filesystem::remove(path);
    EXPECT_FALSE(InputRecording::load(path).ok());
}

TEST(InputRecordingTest, DamagedFilesAreRefusedWithTheirLine) {
    const std::string header = "lurk input recording 1\nscene demo\nseed 7\nsize 640 360\n";
    struct Case {
        const char* what;
        std::string text;
        const char* line;  // the "label:line:" the error starts with
    };
    const Case cases[] = {
        {"another file", "P6\n1 1\n255\n", "t:1:"},
        {"empty", "", "t:0:"},
        {"no header", "lurk input recording 1\nf 0.1\n", "t:2:"},
        {"event before a frame", header + "k 23 1\n", "t:5:"},
        {"unknown key", header + "f 0.1\nk 999 1\n", "t:6:"},
        {"key state not 0 or 1", header + "f 0.1\nk 23 2\n", "t:6:"},
        {"button out of range", header + "f 0.1\nb 3 1\n", "t:6:"},
        {"axis out of range", header + "f 0.1\na 5 1\n", "t:6:"},
        {"not a number", header + "f 0.1\nm nan 2\n", "t:6:"},
        {"trailing text", header + "f 0.1\nq now\n", "t:6:"},
        {"negative frame", header + "f -0.1\n", "t:5:"},
        {"frame too long", header + "f 11\n", "t:5:"},
        {"huge size", "lurk input recording 1\nscene demo\nseed 7\nsize 99999 2\n", "t:4:"},
        {"seed too large", "lurk input recording 1\nscene demo\nseed 4294967296\n", "t:3:"},
        {"unknown line", header + "f 0.1\nz 1\n", "t:6:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const InputRecording::Loaded loaded = InputRecording::parse(c.text, "t");
        EXPECT_FALSE(loaded.ok());
        // Searching backwards from position 0 can match only at the start, so 0 means the error
        // begins with the expected label and line.
        EXPECT_EQ(loaded.error.rfind(c.line, 0), 0u) << loaded.error;
        EXPECT_TRUE(loaded.recording.frames.empty());
    }
}

TEST(InputEventTest, EventsDriveInputAsLiveOnesDo) {
    Input input;
    for (const InputEvent& e : {InputEvent::key(KeyCode::W, true), InputEvent::mouseButton(0, true),
                                InputEvent::mousePosition(10.0f, 20.0f), InputEvent::axis(3, -1.0f),
                                InputEvent::focus(false), InputEvent::resize(10, 10)}) {
        applyInputEvent(e, input);
    }
    // Turns the events applied so far into this frame's state; the W press must outlast the later
    // loss of focus.
    input.beginFrame();
    EXPECT_TRUE(input.getKeyDown(KeyCode::W));
    EXPECT_TRUE(input.getMouseButtonDown(0));
    EXPECT_EQ(input.mousePosition().x, 10.0f);
    EXPECT_EQ(input.mousePosition().y, 20.0f);
    EXPECT_EQ(input.getAxis("Horizontal"), -1.0f);
    applyInputEvent(InputEvent::key(KeyCode::W, false), input);
    // A second frame is needed for the release to show as getKeyUp.
    input.beginFrame();
    EXPECT_TRUE(input.getKeyUp(KeyCode::W));
    EXPECT_FALSE(input.getKey(KeyCode::W));
}

}  // namespace
}  // namespace lurk::engine
