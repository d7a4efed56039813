// lurk: the game's command line. `lurk demo` plays the start scene and the level headless and
// prints the timeline, `lurk render` renders frames of a scene into a PNG, `lurk scenes` lists
// the scenes, `lurk play` plays the game in a window.
// Exit codes (apps/lurk/command_line.h): 0 done, 1 failure at run time, 2 bad command line or
// content.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <limits>
#include <string>

#include "apps/lurk/app.h"
#include "apps/lurk/command_line.h"
#include "apps/lurk/play.h"
#include "projection/orvix_enums.h"

namespace {

using lurk::app::checkNumber;
using lurk::app::checkWholeNumber;

// A finite number from min to max: CLI11's own range check lets NaN through.
CLI::Validator finite(double min, double max) {
    // The lambda copies min and max because the validator is stored in the option and runs later,
    // during parsing. CLI11 takes an empty string from it as a pass and other text as the error
    // message. The second argument is the description shown in the help.
    return CLI::Validator(
        [min, max](std::string& text) { return checkNumber(text, min, max); },
        "a number from " + lurk::app::rangeText(min, max));
}

// A whole number from min to max, refused rather than cut down when it does not fit.
CLI::Validator whole(long long min, long long max) {
    // With a 32-bit unsigned, the seed's upper limit is 4294967295, which fits in long long, so
    // 4294967296 can be refused here instead of wrapping to 0 in the conversion.
    return CLI::Validator(
        [min, max](std::string& text) { return checkWholeNumber(text, min, max); },
        "a whole number from " + std::to_string(min) + " to " + std::to_string(max));
}

}  // namespace

// Declares the commands, parses, then runs the chosen one. CLI11 keeps references to the option
// structs and strings and fills them during parse, so they have to stay alive in this scope until
// then. An option left off the command line keeps the default already in its struct.
int main(int argc, char** argv) {
    CLI::App app{"Lurk: a small first-person stealth game and its engine"};
    // At most one command; none prints the usage (checked after parsing, so that an unknown
    // option is reported as such rather than as a missing command).
    app.require_subcommand(0, 1);
    app.footer("Exit codes: 0 done, 1 failure at run time, 2 bad command line or content.");

    lurk::app::DemoOptions demo;
    CLI::App* demoCommand = app.add_subcommand(
        "demo", "Play the start scene and the level headless with a scripted player; print the timeline");
    demoCommand->add_option("--seconds", demo.seconds, "Game seconds to run")
        ->check(finite(0.1, 600.0));
    demoCommand->add_option("--fps", demo.frameRate, "Frames per second")
        ->check(finite(1.0, 1000.0));
    demoCommand->add_option("--seed", demo.seed, "Random seed")
        ->check(whole(0, std::numeric_limits<unsigned>::max()));
    demoCommand->add_option("--frames", demo.frames,
                            "Save the player's view every few seconds, a contact sheet and a "
                            "final screenshot into this folder");
    demoCommand->add_option("--every", demo.frameEvery, "Game seconds between two saved frames")
        ->check(finite(0.1, 60.0));
    demoCommand->add_option("--profile", demo.profile,
                            "Write the frame profiler's stages (mean ms per frame) to this file");

    lurk::app::RenderOptions render;
    // The size stays text through parsing and is split by parseSize afterwards. The default is
    // written in the same form, so it takes the same path as a size the user typed.
    std::string size = "1280x720";
    CLI::App* renderCommand =
        app.add_subcommand("render", "Render frames of a scene headless and save the last as a PNG file");
    renderCommand->add_option("scene", render.scene, "Scene name")->required();
    renderCommand->add_option("--out", render.out, "PNG file to write")->required();
    renderCommand->add_option("--size", size, "Image size, WIDTHxHEIGHT");
    renderCommand->add_option("--projection", render.projection,
                              "Orvix projection type: " + std::string(lurk::projection::orvixTypeNames()));
    // This option and the next two are kept as pointers because the value alone cannot tell a
    // default from the same value typed by the user. Their count is read after parsing.
    CLI::Option* filterOption = renderCommand->add_option(
        "--filter", render.filter,
        "Orvix filter mode (needs --projection): " +
            std::string(lurk::projection::filterModeNames()));
    CLI::Option* intensityOption =
        renderCommand->add_option("--intensity", render.intensity,
                                  "Projection intensity (needs --projection)")
            ->check(finite(0.0, 1.0));
    CLI::Option* factorOption =
        renderCommand->add_option("--factor", render.factor,
                                  "Oversampling factor (needs --projection)")
            ->check(finite(0.1, 12.0));
    renderCommand->add_option("--fov", render.fov, "Field of view in degrees")
        ->check(finite(1.0, 179.0));
    renderCommand->add_option("--frames", render.frames, "Frames to render; the last is saved")
        ->check(whole(1, 100000));

    CLI::App* scenesCommand =
        app.add_subcommand("scenes", "List the scenes that `lurk render` can load, and what each is for");

    lurk::app::PlayOptions play;
    std::string windowSize = "1280x720";
    CLI::App* playCommand = app.add_subcommand("play", "Play the game in a window (docs/play.md)");
    playCommand->add_option("scene", play.scene, "Scene name (default: the game's first scene)");
    playCommand->add_option("--size", windowSize, "Window size, WIDTHxHEIGHT");
    playCommand->add_option("--shots", play.shots, "Folder of the F12 screenshots");
    CLI::Option* recordOption =
        playCommand->add_option("--record", play.record, "Write the input into this file");
    // Recording and replaying together is refused during parsing. The exclusion needs
    // recordOption, so --record has to be declared first.
    playCommand->add_option("--replay", play.replay, "Play the input of this file back")
        ->excludes(recordOption);
    playCommand->add_option("--seed", play.seed, "Random seed")
        ->check(whole(0, std::numeric_limits<unsigned>::max()));
    // The leading "!" makes this a negated flag: giving --no-sound stores false in play.sound, and
    // leaving it out keeps the default true.
    playCommand->add_flag("!--no-sound", play.sound, "Play without sound");
    playCommand->add_flag("--overlay", play.overlay, "Start with the overlay shown (F1)");

    try {
        // CLI11 also throws for --help, which is no failure. app.exit prints the help or the error
        // and returns CLI11's own code, which exitCodeForParse turns into one of this program's
        // codes.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return lurk::app::exitCodeForParse(app.exit(e));
    }

    // Reached with a valid but empty command line. The help goes to stderr here, since the run
    // counts as a usage error.
    if (app.get_subcommands().empty()) {
        std::fputs(app.help().c_str(), stderr);
        return lurk::app::kExitUsage;
    }
    // A subcommand converts to true when it was on the command line. At most one is allowed, so
    // the order of these tests does not matter.
    if (*demoCommand) return lurk::app::runDemo(demo);
    if (*scenesCommand) return lurk::app::runScenes();
    if (*renderCommand) {
        // Every option is checked before anything is loaded.
        if (!lurk::app::parseSize(size, render.width, render.height)) {
            std::fprintf(stderr, "lurk render: --size must be WIDTHxHEIGHT, 1 to %d each, not %s\n",
                         lurk::app::kMaxImageSide, lurk::app::quotedName(size).c_str());
            return lurk::app::kExitUsage;
        }
        // Records which of the dependent options were typed. With `--factor 2` and no
        // --projection, given.factor is true, so checkRender can tell that the user asked for
        // something that needs a projection.
        const lurk::app::RenderOptionsGiven given{.filter = filterOption->count() > 0,
                                                  .intensity = intensityOption->count() > 0,
                                                  .factor = factorOption->count() > 0};
        // An empty string means the options agree with each other; other text is the reason,
        // printed before the usage code is returned.
        if (std::string error = lurk::app::checkRender(render, given); !error.empty()) {
            std::fprintf(stderr, "lurk render: %s\n", error.c_str());
            return lurk::app::kExitUsage;
        }
        return lurk::app::runRender(render);
    }
    if (*playCommand) {
        // parseSize fills play.width and play.height, so it has to run before runPlay reads them.
        if (!lurk::app::parseSize(windowSize, play.width, play.height)) {
            std::fprintf(stderr, "lurk play: --size must be WIDTHxHEIGHT, 1 to %d each, not %s\n",
                         lurk::app::kMaxImageSide, lurk::app::quotedName(windowSize).c_str());
            return lurk::app::kExitUsage;
        }
        return lurk::app::runPlay(play);
    }
    // The four commands return above, so this is reached just when a parsed command has no branch
    // here.
    return lurk::app::kExitFailure;
}
