// lurk: the game's command line. `lurk demo` plays the headless demo level and prints its
// timeline.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "apps/lurk/app.h"
#include "apps/lurk/play.h"
#include "projection/orvix_enums.h"

namespace {

// "1920x1080" into its two numbers; false unless both are whole numbers from 1 to 16384.
bool parseSize(const std::string& text, int& width, int& height) {
    unsigned w = 0, h = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%ux%u%c", &w, &h, &tail) != 2) return false;
    if (w < 1 || h < 1 || w > 16384 || h > 16384) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Lurk: a small first-person stealth game and its engine"};
    // At most one command; none prints the usage (checked after parsing, so that an unknown
    // option is reported as such rather than as a missing command).
    app.require_subcommand(0, 1);

    lurk::app::DemoOptions demo;
    CLI::App* demoCommand = app.add_subcommand("demo", "Play the headless demo level and print its timeline");
    demoCommand->add_option("--seconds", demo.seconds, "Game seconds to run")
        ->check(CLI::Range(0.1f, 600.0f));
    demoCommand->add_option("--fps", demo.frameRate, "Frames per second")
        ->check(CLI::Range(1.0f, 1000.0f));
    demoCommand->add_option("--seed", demo.seed, "Random seed");
    demoCommand->add_option("--profile", demo.profile,
                            "Write the frame profiler's stages (mean ms per frame) to this file");

    lurk::app::RenderOptions render;
    std::string size = "1280x720";
    CLI::App* renderCommand =
        app.add_subcommand("render", "Render one frame of a scene headless into a PNG file");
    renderCommand->add_option("scene", render.scene, "Scene name")->required();
    renderCommand->add_option("--out", render.out, "PNG file to write")->required();
    renderCommand->add_option("--size", size, "Image size, WIDTHxHEIGHT");
    renderCommand->add_option("--projection", render.projection,
                              "Orvix projection type: " + std::string(lurk::projection::orvixTypeNames()));
    renderCommand->add_option("--filter", render.filter,
                              "Orvix filter mode: " + std::string(lurk::projection::filterModeNames()));
    renderCommand->add_option("--intensity", render.intensity, "Projection intensity")
        ->check(CLI::Range(0.0f, 1.0f));
    renderCommand->add_option("--factor", render.factor, "Oversampling factor")
        ->check(CLI::Range(0.1f, 12.0f));
    renderCommand->add_option("--fov", render.fov, "Field of view in degrees")
        ->check(CLI::Range(1.0f, 179.0f));

    lurk::app::PlayOptions play;
    std::string windowSize = "1280x720";
    CLI::App* playCommand = app.add_subcommand("play", "Play the game in a window (docs/play.md)");
    playCommand->add_option("scene", play.scene, "Scene name (default: the game's first scene)");
    playCommand->add_option("--size", windowSize, "Window size, WIDTHxHEIGHT");
    playCommand->add_option("--shots", play.shots, "Folder of the F12 screenshots");
    CLI::Option* recordOption =
        playCommand->add_option("--record", play.record, "Write the input into this file");
    playCommand->add_option("--replay", play.replay, "Play the input of this file back")
        ->excludes(recordOption);
    playCommand->add_option("--seed", play.seed, "Random seed");
    playCommand->add_flag("!--no-sound", play.sound, "Play without sound");
    playCommand->add_flag("--overlay", play.overlay, "Start with the overlay shown (F1)");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }

    if (app.get_subcommands().empty()) {
        std::fputs(app.help().c_str(), stderr);
        return 2;
    }
    if (*demoCommand) return lurk::app::runDemo(demo);
    if (*renderCommand) {
        if (!parseSize(size, render.width, render.height)) {
            std::fprintf(stderr, "lurk render: --size must be WIDTHxHEIGHT, 1 to 16384 each, not '%s'\n",
                         size.c_str());
            return 2;
        }
        return lurk::app::runRender(render);
    }
    if (*playCommand) {
        if (!parseSize(windowSize, play.width, play.height)) {
            std::fprintf(stderr, "lurk play: --size must be WIDTHxHEIGHT, 1 to 16384 each, not '%s'\n",
                         windowSize.c_str());
            return 2;
        }
        return lurk::app::runPlay(play);
    }
    return 1;
}
