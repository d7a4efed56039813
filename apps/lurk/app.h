#pragma once

// The commands of the `lurk` app. main.cpp parses the command line and calls one of these;
// each returns the process exit code.

#include <string>

namespace lurk::app {

struct DemoOptions {
    float seconds = 12.0f;      // [Units: s of game time] how long the level runs
    float frameRate = 60.0f;    // [Units: frames per second] fixed frame rate of the run
    unsigned seed = 7;          // random seed, so the timeline is reproducible
};

int runDemo(const DemoOptions& options);

struct RenderOptions {
    std::string scene;       // a name on the scene list, or a built-in scene ("gallery")
    std::string out;         // PNG file to write
    int width = 1280;        // [Units: pixels]
    int height = 720;        // [Units: pixels]
};

int runRender(const RenderOptions& options);

}  // namespace lurk::app
