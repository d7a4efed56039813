#include "apps/lurk/command_line.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "engine/core/log.h"
#include "projection/orvix_enums.h"

namespace lurk::app {

namespace {

// %g keeps six significant digits and drops trailing zeros: 179.0 reads "179" and 0.5 reads "0.5".
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The whole of `text` as one value of T, or false.
template <class T>
bool parseWhole(std::string_view text, T& value) {
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // Both tests are needed: "12abc" parses as 12 without an error but stops at the 'a'. Empty
    // text is an error of from_chars itself.
    return error == std::errc() && at == end;
}

}  // namespace

int exitCodeForParse(int parserCode) {
    return parserCode == 0 ? kExitDone : kExitUsage;
}

std::string checkNumber(std::string_view text, double min, double max) {
    double value = 0.0;
    // from_chars takes no leading '+' or spaces and reads "nan" and "inf" as such: those are
    // refused below, so that a range check never sees a NaN (which passes every comparison).
    if (!parseWhole(text, value) || !std::isfinite(value) || value < min || value > max) {
        return "must be a number from " + rangeText(min, max) + ", not " + quotedName(text);
    }
    return {};
}

std::string checkWholeNumber(std::string_view text, long long min, long long max) {
    long long value = 0;
    if (!parseWhole(text, value) || value < min || value > max) {
        return "must be a whole number from " + std::to_string(min) + " to " +
               std::to_string(max) + ", not " + quotedName(text);
    }
    return {};
}

std::string rangeText(double min, double max) {
    return number(min) + " to " + number(max);
}

bool parseSize(std::string_view text, int& width, int& height) {
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos) return false;
    // Digits only on both sides: from_chars refuses what does not fit instead of wrapping it.
    unsigned long long w = 0, h = 0;
    // Only the first 'x' splits: "1280x720x2" leaves "720x2" on the right, which parseWhole()
    // refuses.
    const std::string_view ws = text.substr(0, x), hs = text.substr(x + 1);
    if (!parseWhole(ws, w) || !parseWhole(hs, h)) return false;
    constexpr auto kMax = static_cast<unsigned long long>(kMaxImageSide);
    if (w < 1 || h < 1 || w > kMax || h > kMax) return false;
    // Written only once both sides have passed, so a refused size leaves the caller's values as
    // they were.
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

std::string quotedName(std::string_view name) {
    return "\"" + engine::printable(name) + "\"";
}

bool isPlainProjection(std::string_view name) {
    return projection::equalsIgnoringCase(name, "none");
}

std::string checkRender(const RenderOptions& options, const RenderOptionsGiven& given) {
    // The filter, intensity and factor are the projection's: without one they would be ignored.
    const char* projectionOnly = given.filter      ? "--filter"
                                 : given.intensity ? "--intensity"
                                 : given.factor    ? "--factor"
                                                   : nullptr;
    if (options.projection.empty()) {
        if (projectionOnly) return std::string(projectionOnly) + " needs --projection";
        return {};
    }
    if (projectionOnly && isPlainProjection(options.projection)) {
        return std::string(projectionOnly) + " has no effect with --projection none";
    }
    if (!isPlainProjection(options.projection) && !projection::parseOrvixType(options.projection)) {
        return "unknown projection " + quotedName(options.projection) +
               " (projections: none, " + std::string(projection::orvixTypeNames()) + ")";
    }
    if (!projection::parseFilterMode(options.filter)) {
        return "unknown filter " + quotedName(options.filter) +
               " (filters: " + std::string(projection::filterModeNames()) + ")";
    }
    return {};
}

}  // namespace lurk::app
