/*
 * Converts projection types and filter modes to names and back by linear search through two
 * constant tables. Each parser searches the same table as the matching toString, so a name that
 * one returns is accepted by the other.
 */
#include "projection/orvix_enums.h"

#include <array>
#include <utility>

namespace lurk::projection {

namespace {

// The array size must equal the number of rows: a spare slot would hold value 0 with an empty
// name, and parsing empty text would then return it.
constexpr std::array<std::pair<OrvixType, std::string_view>, 7> kTypes{{
    {OrvixType::SimpleOversampling, "SimpleOversampling"},
    {OrvixType::VorlaneBuiltinFisheye, "VorlaneBuiltinFisheye"},
    {OrvixType::Pannini, "Pannini"},
    {OrvixType::AdaptivePannini, "AdaptivePannini"},
    {OrvixType::Stereospherical, "Stereospherical"},
    {OrvixType::ObliqueOrthographic, "ObliqueOrthographic"},
    {OrvixType::PseudoOrthographic, "PseudoOrthographic"},
}};

constexpr std::array<std::pair<OrvixFilterMode, std::string_view>, 5> kFilterModes{{
    {OrvixFilterMode::NearestNeightboor, "NearestNeightboor"},
    {OrvixFilterMode::SimpleBilinear, "SimpleBilinear"},
    {OrvixFilterMode::DistordedBilinearOptimized, "DistordedBilinearOptimized"},
    {OrvixFilterMode::DistordedBilinear, "DistordedBilinear"},
    {OrvixFilterMode::UniformBilinear, "UniformBilinear"},
}};

template <class Table>
auto nameIn(const Table& table, decltype(table[0].first) value) -> std::string_view {
    // The returned view points into a string literal, so it stays valid after the call.
    for (const auto& [v, name] : table) {
        if (v == value) return name;
    }
    return {};
}

template <class Table>
auto parseIn(const Table& table, std::string_view text) -> std::optional<decltype(table[0].first)> {
    for (const auto& [v, name] : table) {
        if (equalsIgnoringCase(name, text)) return v;
    }
    return std::nullopt;
}

}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // Equal lengths also keep b[i] in range in the loop below.
    if (a.size() != b.size()) return false;
    // Only A to Z change ('P', 80, becomes 80 - 65 + 97 = 112, 'p'), so other bytes must match
    // exactly, whatever the locale.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string_view toString(OrvixType type) {
    return nameIn(kTypes, type);
}
std::string_view toString(OrvixFilterMode mode) {
    return nameIn(kFilterModes, mode);
}

std::string nameOf(OrvixType type) {
    std::string_view name = toString(type);
    if (!name.empty()) return std::string(name);
    return std::to_string(static_cast<std::int32_t>(type));
}

std::optional<OrvixType> parseOrvixType(std::string_view name) {
    return parseIn(kTypes, name);
}
std::optional<OrvixFilterMode> parseFilterMode(std::string_view name) {
    return parseIn(kFilterModes, name);
}

// Separate from kTypes: a name added only to the table would parse but be absent from this text.
std::string_view orvixTypeNames() {
    return "SimpleOversampling, VorlaneBuiltinFisheye, Pannini, AdaptivePannini, "
           "Stereospherical, ObliqueOrthographic, PseudoOrthographic";
}

std::string_view filterModeNames() {
    return "NearestNeightboor, SimpleBilinear, DistordedBilinearOptimized, DistordedBilinear, "
           "UniformBilinear";
}

}  // namespace lurk::projection
