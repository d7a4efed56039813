#pragma once

// The commands of the `lurk` app. main.cpp parses the command line and calls one of these;
// each returns the process exit code.

#include <string>

namespace lurk::app {

struct DemoOptions {
    float seconds = 28.0f;      // [Units: s of game time] how long the demo runs
    float frameRate = 60.0f;    // [Units: frames per second] fixed frame rate of the run
    unsigned seed = 7;          // random seed, so the timeline is reproducible
    std::string profile;        // when set, the frame profiler's stages are written to this file
    std::string frames;         // when set, frames, a contact sheet and a screenshot go here
    float frameEvery = 2.0f;    // [Units: s of game time] between two frames
};

int runDemo(const DemoOptions& options);

struct RenderOptions {
    std::string scene;       // a name on the scene list, or a built-in scene ("gallery")
    std::string out;         // PNG file to write
    int width = 1280;        // [Units: pixels]
    int height = 720;        // [Units: pixels]
    // Projection of the camera through an Orvix component; empty renders the plain camera.
    std::string projection;  // an OrvixType name, case-insensitive
    std::string filter = "SimpleBilinear";  // an OrvixFilterMode name, case-insensitive
    float intensity = 1.0f;  // Orvix intensity
    float factor = 1.0f;     // Orvix renderSizeFactor (oversampling)
    float fov = 0.0f;        // Orvix fieldOfView [Units: degrees]; 0 keeps the camera's
    int frames = 1;          // frames rendered at 60 per second; the last one is saved
};

int runRender(const RenderOptions& options);

// `lurk scenes`: prints the scene list, one scene a line with what it is for.
int runScenes();

}  // namespace lurk::app
