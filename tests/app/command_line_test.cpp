#include "apps/lurk/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace lurk::app {
namespace {

// The whole text must be one decimal number within the limits, which are themselves allowed. NaN
// needs a case of its own because comparisons with it are false, so a test for "below 1 or above
// 179" would let it through. 1e999 is too large for a double, and 0x10 is refused although 16
// would be in range.
TEST(CommandLine, NumbersMustBeFiniteAndInRange) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"1", true},       {"179", true},    {"90.5", true},   {"1e2", true},
        {"0.999", false},  {"179.01", false}, {"nan", false},  {"NaN", false},
        {"-nan", false},   {"inf", false},   {"-inf", false},  {"infinity", false},
        {"1e999", false},  {"", false},      {"12abc", false}, {" 5", false},
        {"5 ", false},     {"0x10", false},
    };
    for (const Case& c : cases) {
        const std::string error = checkNumber(c.text, 1.0, 179.0);
        EXPECT_EQ(error.empty(), c.ok) << '"' << c.text << "\": " << error;
    }
    EXPECT_EQ(checkNumber("nan", 1.0, 179.0), "must be a number from 1 to 179, not \"nan\"");
}

// The upper limit is 2^32 - 1. Cut to 32 bits, 4294967296 would become 0, and 2^64 + 1 would
// become 1 even in 64 bits, so both would look valid if the overflow went unnoticed. Forms such as
// 1e3 and +3 are refused even though their values are whole.
TEST(CommandLine, WholeNumbersThatDoNotFitAreRefusedNotCut) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"0", true},           {"4294967295", true},  {"4294967296", false},
        {"-1", false},         {"18446744073709551617", false},
        {"1.5", false},        {"1e3", false},        {"", false},
        {"+3", false},         {"7 ", false},
    };
    for (const Case& c : cases) {
        const std::string error = checkWholeNumber(c.text, 0, 4294967295LL);
        EXPECT_EQ(error.empty(), c.ok) << '"' << c.text << "\": " << error;
    }
}

// Each side may go up to 16384. The text 0x10 is read here as width 0 and height 10, not as a
// hexadecimal number, and fails because of the zero.
TEST(CommandLine, SizesAreTwoWholeNumbersThatFit) {
    struct Case {
        const char* text;
        bool ok;
        int width, height;
    };
    const Case cases[] = {
        {"1920x1080", true, 1920, 1080},
        {"1x16384", true, 1, 16384},
        {"4294967297x10", false, 0, 0},  // 2^32 + 1 used to wrap to 1
        {"18446744073709551617x10", false, 0, 0},
        {"16385x10", false, 0, 0},
        {"0x10", false, 0, 0},
        {"-1x10", false, 0, 0},
        {"+5x5", false, 0, 0},
        {"10x", false, 0, 0},
        {"x10", false, 0, 0},
        {"10x10x", false, 0, 0},
        {"10x10 ", false, 0, 0},
        {"10X10", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        // Refused rows expect both to be 0 still. For "10x" this means that the 10 already read
        // must not reach w when the height fails.
        int w = 0, h = 0;
        EXPECT_EQ(parseSize(c.text, w, h), c.ok) << c.text;
        EXPECT_EQ(w, c.width) << c.text;
        EXPECT_EQ(h, c.height) << c.text;
    }
}

TEST(CommandLine, RenderOptionsNameOnlyTheBadValueAndNeedAProjection) {
    struct Case {
        const char* name;
        const char* projection;
        const char* filter;
        RenderOptionsGiven given;
        const char* error;  // the whole line, or "" for none
    };
    const Case cases[] = {
        {"plain", "", "SimpleBilinear", {}, ""},
        {"projection", "pannini", "nearestneightboor", {.filter = true}, ""},
        // "none": the plain camera, the scene's own projection switched off.
        {"plain camera", "None", "SimpleBilinear", {}, ""},
        {"plain camera, not a prefix", "nonesuch", "SimpleBilinear", {},
         "unknown projection \"nonesuch\" (projections: none, SimpleOversampling, "
         "VorlaneBuiltinFisheye, Pannini, AdaptivePannini, Stereospherical, ObliqueOrthographic, "
         "PseudoOrthographic)"},
        {"bad projection, good filter", "Bogus", "NearestNeightboor", {.filter = true},
         "unknown projection \"Bogus\" (projections: none, SimpleOversampling, "
         "VorlaneBuiltinFisheye, Pannini, AdaptivePannini, Stereospherical, ObliqueOrthographic, "
         "PseudoOrthographic)"},
        {"good projection, bad filter", "Pannini", "Bogus", {.filter = true},
         "unknown filter \"Bogus\" (filters: NearestNeightboor, SimpleBilinear, "
         "DistordedBilinearOptimized, DistordedBilinear, UniformBilinear)"},
        {"filter alone", "", "SimpleBilinear", {.filter = true}, "--filter needs --projection"},
        {"intensity alone", "", "SimpleBilinear", {.intensity = true},
         "--intensity needs --projection"},
        {"factor alone", "", "SimpleBilinear", {.factor = true}, "--factor needs --projection"},
        {"filter of the plain camera", "none", "NearestNeightboor", {.filter = true},
         "--filter has no effect with --projection none"},
        {"factor of the plain camera", "None", "SimpleBilinear", {.factor = true},
         "--factor has no effect with --projection none"},
        {"escaped", "\x1b[31m\"x", "SimpleBilinear", {}, nullptr},
    };
    for (const Case& c : cases) {
        RenderOptions options;
        options.projection = c.projection;
        options.filter = c.filter;
        const std::string error = checkRender(options, c.given);
        if (c.error) {
            EXPECT_EQ(error, c.error) << c.name;
        } else {
            EXPECT_EQ(error.find('\x1b'), std::string::npos) << c.name;
            EXPECT_EQ(error.rfind("unknown projection \"\\x1b[31m\\\"x\"", 0), 0u) << error;
        }
    }
}

TEST(CommandLine, OneSetOfExitCodes) {
    EXPECT_EQ(exitCodeForParse(0), kExitDone);  // a help request
    // Codes 1 and 255 are in the list to show that parser codes are not passed through: a parser's
    // 1 must become 2, because 1 means a failure at run time.
    for (int parserCode : {104, 105, 106, 107, 108, 109, 1, 255}) {
        EXPECT_EQ(exitCodeForParse(parserCode), kExitUsage) << parserCode;
    }
    EXPECT_EQ(kExitDone, 0);
    EXPECT_EQ(kExitFailure, 1);
    EXPECT_EQ(kExitUsage, 2);
}

}  // namespace
}  // namespace lurk::app
