#pragma once

// The rules of the `lurk` command line that do not depend on the parser: the exit codes, checked
// numbers and sizes, the projection options of `lurk render`, and how names are quoted in the
// app's errors. main.cpp wires them into the parser; every command uses the same ones.
//
//   renderCommand->add_option("--fov", render.fov)->check(finite(1.0, 179.0));   // main.cpp
//   if (std::string error = checkRender(render, given); !error.empty()) ...      // before loading

#include <string>
#include <string_view>

#include "apps/lurk/app.h"

namespace lurk::app {

// The exit codes of every command.
enum ExitCode : int {
    kExitDone = 0,     // the command did what was asked
    kExitFailure = 1,  // it failed at run time: no graphics device, a file that cannot be written
    kExitUsage = 2,    // the command line or the content is bad: nothing was done
};

// The exit code for a parse error that the command-line parser reported with its own code:
// 0 (a help request) stays 0, every other code is a bad command line.
int exitCodeForParse(int parserCode);

// Empty when `text` is a finite number from `min` to `max`; otherwise what is wrong with it, to
// follow the option's name. NaN, infinities, trailing text and the empty string are refused.
std::string checkNumber(std::string_view text, double min, double max);
// The same for a whole number (digits only, with a leading '-' where min allows it); a number
// too large for any integer type is refused too, not cut down.
std::string checkWholeNumber(std::string_view text, long long min, long long max);

// "MIN to MAX", as the checks above write a range (for help texts).
std::string rangeText(double min, double max);

// The largest image side that `--size` takes. [Units: pixels]
inline constexpr int kMaxImageSide = 16384;

// "WIDTHxHEIGHT" into its two numbers; false unless both are whole numbers from 1 to
// kMaxImageSide (a number that does not fit is refused, not wrapped).
bool parseSize(std::string_view text, int& width, int& height);

// `name` in double quotes for an error line, escaped as the log escapes names, so that what a
// user typed cannot forge or break the app's output.
std::string quotedName(std::string_view name);

// Which projection options the command line of `lurk render` gave (their values are in
// RenderOptions, where defaults cannot be told from given values).
struct RenderOptionsGiven {
    bool filter = false;
    bool intensity = false;
    bool factor = false;
};

// Checks the options of `lurk render` before anything is loaded: empty when they are fine,
// otherwise the error line (without the "lurk render: " in front). A bad projection type or filter
// mode is named alone, with the names that would do; --filter, --intensity and --factor need
// --projection.
// "none" (any case) as --projection: the plain camera, with the scene's own Orvix switched off.
bool isPlainProjection(std::string_view name);

std::string checkRender(const RenderOptions& options, const RenderOptionsGiven& given);

}  // namespace lurk::app
