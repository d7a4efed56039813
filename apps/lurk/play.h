#pragma once

// `lurk play [SCENE]`: the game in a window (see play_session.h for what the session does, and
// docs/play.md for the keys, the overlay and recording).

#include <string>

namespace lurk::app {

struct PlayOptions {
    std::string scene;   // a name on the scene list; empty: the default scene
    int width = 1280;    // [Units: pixels] the window at the start
    int height = 720;
    std::string shots = ".";  // folder of the F12 screenshots
    std::string record;       // file to write the input into, at the end
    std::string replay;       // file of input to play back in place of the live input
    unsigned seed = 7;        // the world's random seed
    bool sound = true;
    bool overlay = false;     // start with the overlay shown
};

// Returns the process exit code: 0 when the player quit, 1 when the game could not run (no
// window), 2 for bad input (an unknown scene, a recording that cannot be read).
int runPlay(const PlayOptions& options);

}  // namespace lurk::app
