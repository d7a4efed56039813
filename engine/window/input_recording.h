#pragma once

// A recording of the input of a play-through: what the game started from (scene, random seed,
// window size) and, frame by frame, the frame's real length and the input events that came
// before it. Replaying it — the same start, each frame's events applied and the world stepped
// by the same length — gives the same game: the same timeline and the same final positions,
// since the game reads nothing else that varies between runs.
//
//   InputRecording recording{.scene = "demo", .seed = 7, .width = 1280, .height = 720};
//   recording.frames.push_back({dt, events});          // each frame, before World::step
//   if (std::error_code e = recording.save(path)) ...
//
//   InputRecording::Loaded loaded = InputRecording::load(path);
//   if (!loaded.ok()) Log::error(loaded.error);        // names the file and the line
//
// The file is text, one line per frame ("f <seconds>") followed by one line per event (see
// formatInputEvent), after a header; floats keep all their bits.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/window/input_event.h"

namespace lurk::engine {

struct InputRecording {
    struct Frame {
        float deltaTime = 0.0f;  // [Units: s, real] what World::step was given
        std::vector<InputEvent> events;  // applied before the step, in order
    };
    struct Loaded;

    static constexpr std::string_view kFirstLine = "lurk input recording 1";
    // [Units: s] Longest frame a file may hold; a longer one is refused as not ours.
    static constexpr float kMaxFrameSeconds = 10.0f;

    std::string scene;  // the scene name the play-through started with
    unsigned seed = 0;  // the world's random seed
    int width = 0;      // [Units: pixels] the window at the start
    int height = 0;
    std::vector<Frame> frames;

    std::string toText() const;
    static Loaded parse(std::string_view text, std::string_view label);
    // Writes the file, replacing an older one (through a temporary file beside it).
    std::error_code save(const std::filesystem::path& path) const;
    static Loaded load(const std::filesystem::path& path);
};

struct InputRecording::Loaded {
    InputRecording recording;
    std::string error;  // empty on success: "<file>:<line>: <what>"
    bool ok() const { return error.empty(); }
};

}  // namespace lurk::engine
