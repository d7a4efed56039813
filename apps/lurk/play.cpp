/*
 * Plays the game in a window, from live input or from a recording. The scene, seed and window size
 * are settled first, from the recording if there is one, and the device, window, session and
 * overlay are then built on them. Each pass of the loop gathers input, builds the overlay,
 * advances the session by one time step, draws the overlay on top and presents. The time measured
 * for one pass becomes the step of the next, except in a replay, where recorded steps are used.
 * When the loop ends, the final positions are printed and the recording is saved if one was asked
 * for.
 */
#include "apps/lurk/play.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include "apps/lurk/play_overlay.h"
#include "apps/lurk/play_session.h"
#include "engine/core/log.h"
#include "engine/render/device.h"
#include "engine/render/gles_device.h"
#include "engine/render/screen.h"
#include "engine/scene/world.h"
#include "engine/window/game_window.h"
#include "engine/window/input_recording.h"

namespace lurk::app {

using namespace lurk::engine;

namespace {

// Step of the first live frame, which has no earlier frame to measure.
constexpr float kFirstFrameSeconds = 1.0f / 60.0f;
// [Units: s] Frames shorter than this wait: the game does not need more than 120 a second.
constexpr double kShortestFrame = 1.0 / 120.0;

// Writes by length because a string_view need not end in a null. The flush makes each line appear
// at once, even when stdout is a pipe or a file.
void printLine(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

int runPlay(const PlayOptions& options) {
    std::optional<InputRecording> replay;
    if (!options.replay.empty()) {
        InputRecording::Loaded loaded = InputRecording::load(options.replay);
        if (!loaded.ok()) {
            std::fprintf(stderr, "lurk play: cannot replay %s\n", loaded.error.c_str());
            return 2;
        }
        // A replay makes sense just in the scene it was recorded in. Naming no scene accepts the
        // recorded one, and naming a different one is an error.
        if (!options.scene.empty() && options.scene != loaded.recording.scene) {
            std::fprintf(stderr, "lurk play: %s was recorded in scene \"%s\", not \"%s\"\n",
                         options.replay.c_str(), loaded.recording.scene.c_str(),
                         options.scene.c_str());
            return 2;
        }
        replay = std::move(loaded.recording);
    }
    // Holds the settings of this run even when nothing is to be saved: the device and session
    // below read from it. A replay overrides the seed and size from the command line, so it starts
    // under the recorded conditions.
    InputRecording recording;
    recording.scene = replay ? replay->scene
                             : (options.scene.empty() ? std::string(kDefaultPlayScene) : options.scene);
    recording.seed = replay ? replay->seed : options.seed;
    recording.width = replay ? replay->width : options.width;
    recording.height = replay ? replay->height : options.height;

    auto made = createDevice(DeviceKind::GlesWindow, {.screenWidth = recording.width,
                                                      .screenHeight = recording.height,
                                                      .windowTitle = "Lurk"});
    if (!made.device) {
        std::fprintf(stderr, "lurk play: no game window: %s\n", made.error.c_str());
        return 1;
    }
    int status = 0;
    {
        // These objects live in an inner scope so that the overlay, the session and the window are
        // destroyed, in that order, while the device still exists.
        GameWindow window;
        PlaySession session(printLine);
        session.setShotsFolder(options.shots);
        if (!session.start(recording.scene, recording.seed)) {
            std::fprintf(stderr, "lurk play: cannot load scene \"%s\" (see the log above)\n",
                         recording.scene.c_str());
            return 2;
        }
        if (options.sound && !session.enableSound()) {
            Log::warning("lurk play: no sound device; the game plays silent");
        }
        if (options.overlay) session.toggleOverlay();
        PlayOverlay overlay(window.sdlWindow(), sdlGlContextOf(made.device.get()));

        std::vector<InputEvent> live;
        std::vector<InputEvent> none;
        std::size_t replayed = 0;
        auto last = std::chrono::steady_clock::now();
        float dt = kFirstFrameSeconds;
        bool closed = false;
        while (!session.quitRequested() && !closed) {
            // Mouse look is released while the overlay is shown or the game is paused, which
            // leaves the pointer free for clicking.
            window.setMouseLook(!session.overlayVisible() && !session.paused());
            live.clear();
            window.poll(live, [&](const SDL_Event& event) {
                return overlay.observe(event, session.overlayVisible());
            });
            const std::vector<InputEvent>* events = &live;
            if (replay) {
                // The recording is the input; the window may still be closed.
                for (const InputEvent& e : live) closed = closed || e.kind == InputEvent::Kind::Quit;
                // Tested before the frame is read, so the index stays in range; a recording
                // without frames ends the loop on its first pass.
                if (closed || replayed == replay->frames.size()) break;
                // The recorded step replaces the measured one, so the game advances by the same
                // amounts however fast this machine draws.
                dt = replay->frames[replayed].deltaTime;
                events = &replay->frames[replayed].events;
                ++replayed;
            }
            // Stores the step and events that session.frame is about to receive, paired as they
            // will be used.
            if (!options.record.empty()) recording.frames.push_back({dt, *events});

            overlay.build(session, dt);
            if (session.overlayVisible()) {
                // Starts at the last known mouse position and follows the events in order, so a
                // click uses the position it was made at. A move to (100, 50), a click and a move
                // to (200, 50) pick at (100, 50).
                Vector3 mouse = session.world().input().mousePosition();
                for (const InputEvent& e : *events) {
                    if (e.kind == InputEvent::Kind::MousePosition) mouse = {e.x, e.y, 0.0f};
                    if (e.kind == InputEvent::Kind::MouseButton && e.code == 0 && e.pressed) {
                        overlay.pick(session, mouse.x, mouse.y);
                    }
                }
            }
            session.frame(dt, *events);
            overlay.render();
            Screen::present();

            auto now = std::chrono::steady_clock::now();
            double seconds = std::chrono::duration<double>(now - last).count();
            // A 5 ms frame sleeps about 3.3 ms to reach 8.3 ms. The time is measured again
            // afterwards because a sleep can overrun, and the next step should match the real
            // time.
            if (seconds < kShortestFrame) {
                std::this_thread::sleep_for(std::chrono::duration<double>(kShortestFrame - seconds));
                now = std::chrono::steady_clock::now();
                seconds = std::chrono::duration<double>(now - last).count();
            }
            last = now;
            // The cap keeps a long stall, such as a slow load, from becoming one huge step.
            dt = static_cast<float>(std::min(seconds, double{InputRecording::kMaxFrameSeconds}));
        }
        const std::string positions = session.finalPositions();
        // Prints one "final" line per line of text. "a\nb\n" gives two lines and no empty third,
        // because the rest is empty after the last newline.
        for (std::string_view rest = positions; !rest.empty();) {
            const std::size_t end = rest.find('\n');
            printLine("final " + std::string(rest.substr(0, end)));
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        }
        if (!options.record.empty()) {
            // A recording that cannot be saved changes just the exit code, since the game itself
            // has already been played.
            if (std::error_code error = recording.save(options.record)) {
                std::fprintf(stderr, "lurk play: cannot write the recording %s: %s\n",
                             options.record.c_str(), error.message().c_str());
                status = 1;
            } else {
                std::printf("recorded %zu frames into %s\n", recording.frames.size(),
                            options.record.c_str());
            }
        }
    }
    return status;
}

}  // namespace lurk::app
