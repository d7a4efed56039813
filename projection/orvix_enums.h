#pragma once

// The enumerations of the projection camera (Orvix), with their names for messages and for the
// command line. All are stored as 32-bit signed integers, as scene files write them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lurk::projection {

// The projection type. There is no value 0: a component whose type is 0 is switched off.
enum class OrvixType : std::int32_t {
    SimpleOversampling = 1,
    VorlaneBuiltinFisheye = 2,
    Pannini = 3,
    AdaptivePannini = 4,
    Stereospherical = 5,
    ObliqueOrthographic = 6,
    PseudoOrthographic = 7,
};

// Filtering of the composition: the source texture's filtering and the shader pass.
enum class OrvixFilterMode : std::int32_t {
    NearestNeightboor = 0,
    SimpleBilinear = 1,
    DistordedBilinearOptimized = 2,
    DistordedBilinear = 3,
    UniformBilinear = 4,
};

// The axis along which the designer's field of view is measured.
enum class FOVSettingType : std::int32_t {
    Vertical = 0,
    Horizontal = 1,
    Diagonal = 2,
};

// Depth buffer of the temporary render texture; the value is the bit count.
enum class RenderTextureDepthBitCount : std::int32_t {
    Depth16 = 16,
    DepthStencil24 = 24,
    Depth32 = 32,
};

// Passes of an offscreen screenshot; the value is the number of passes.
enum class ScreenshotPassCount : std::int32_t {
    Normal = 1,
    x2 = 2,
    x4 = 4,
    x8 = 8,
    x16 = 16,
};

// The enumerator's name ("Pannini"), or empty for a value without a name.
std::string_view toString(OrvixType type);
std::string_view toString(OrvixFilterMode mode);
// The name, or the decimal number for a value without a name ("0"): how messages name a type.
std::string nameOf(OrvixType type);

// ASCII letters compared without case: the rule by which these names are read.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// The value of a name, compared without regard to case ("pannini", "PANNINI"); none for any
// other text, numbers included.
std::optional<OrvixType> parseOrvixType(std::string_view name);
std::optional<OrvixFilterMode> parseFilterMode(std::string_view name);

// The names accepted by the parsers, separated by ", ", for help and error texts.
std::string_view orvixTypeNames();
std::string_view filterModeNames();

}  // namespace lurk::projection
