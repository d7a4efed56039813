// lurk: the game's command line. `lurk demo` plays the headless demo level and prints its
// timeline.

#include <CLI/CLI.hpp>

#include <cstdio>

#include "apps/lurk/app.h"

int main(int argc, char** argv) {
    CLI::App app{"Lurk: a small first-person stealth game and its engine"};
    app.require_subcommand(1);

    lurk::app::DemoOptions demo;
    CLI::App* demoCommand = app.add_subcommand("demo", "Play the headless demo level and print its timeline");
    demoCommand->add_option("--seconds", demo.seconds, "Game seconds to run")
        ->check(CLI::Range(0.1f, 600.0f));
    demoCommand->add_option("--fps", demo.frameRate, "Frames per second")
        ->check(CLI::Range(1.0f, 1000.0f));
    demoCommand->add_option("--seed", demo.seed, "Random seed");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }

    if (*demoCommand) return lurk::app::runDemo(demo);
    return 1;
}
