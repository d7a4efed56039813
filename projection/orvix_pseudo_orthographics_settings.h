#pragma once

// OrvixPseudoOrthographicsSettings: checks and corrects the global shadow settings for the
// cameras that use the PseudoOrthographic projection. Their eye moves back by
// perspectiveOffset, so shadows must reach that far (4/3 of it), and one shadow cascade is
// required. It keeps no state; a correction changes the global quality settings for good.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lurk::engine {
class World;
}

namespace lurk::projection {

class Orvix;

class OrvixPseudoOrthographicsSettings {
public:
    OrvixPseudoOrthographicsSettings() = delete;

    // Tolerance offered to callers of the check and the correction, as a fraction.
    static constexpr float DefaultToleranceFactor = 0.03f;
    // Ideal shadow distance per unit of perspectiveOffset.
    static constexpr float ShadowDistanceFactor = 1.3333334f;

    // Flags of a check.
    enum class CheckResult : std::uint32_t {
        EverythingsOk = 0,
        ShadowDistanceTooLow = 1,
        ShadowDistanceTooHigh = 2,
        OnlyOneShadowCascadeRequired = 4,
    };

    // The active and enabled Orvix components of the world that use PseudoOrthographic, in the
    // order found; none when the world has no active Orvix at all (an empty list when it has
    // some, none of them pseudo-orthographic).
    static std::optional<std::vector<Orvix*>> GetAllPseudoOrthoCams(const engine::World& world);

    // [tolerance_factor: fraction of the ideal distance, e.g. DefaultToleranceFactor]
    static CheckResult CheckSettings(const engine::World& world, float tolerance_factor);
    // The distance is right when it is too low for none of the cameras and within tolerance for
    // at least one. An empty list is EverythingsOk.
    static CheckResult CheckSettings(std::span<Orvix* const> cams_orvix, float tolerance_factor);
    static CheckResult CheckSettings(const Orvix& cam_orvix, float tolerance_factor);

    // Sets the shadow distance to the largest ideal of the cameras and the cascades to at most
    // one, unless the check is EverythingsOk.
    static void Correct(const engine::World& world, float tolerance_factor);
    static void Correct(std::span<Orvix* const> cams_orvix, float tolerance_factor);
    static void Correct(const Orvix& cam_orvix, float tolerance_factor);
};

using PseudoOrthoCheckResult = OrvixPseudoOrthographicsSettings::CheckResult;

constexpr PseudoOrthoCheckResult operator|(PseudoOrthoCheckResult a, PseudoOrthoCheckResult b) {
    return static_cast<PseudoOrthoCheckResult>(static_cast<std::uint32_t>(a) |
                                               static_cast<std::uint32_t>(b));
}
constexpr PseudoOrthoCheckResult operator&(PseudoOrthoCheckResult a, PseudoOrthoCheckResult b) {
    return static_cast<PseudoOrthoCheckResult>(static_cast<std::uint32_t>(a) &
                                               static_cast<std::uint32_t>(b));
}
constexpr PseudoOrthoCheckResult& operator|=(PseudoOrthoCheckResult& a, PseudoOrthoCheckResult b) {
    return a = a | b;
}
constexpr bool hasFlag(PseudoOrthoCheckResult value, PseudoOrthoCheckResult flag) {
    return (static_cast<std::uint32_t>(value) & static_cast<std::uint32_t>(flag)) != 0;
}

}  // namespace lurk::projection
