/*
 * Compares the global shadow distance and cascade count with what pseudo-orthographic cameras
 * need, and overwrites them on request. The world overloads collect the cameras and hand them to
 * the list overloads; the list check runs the single-camera check on each non-null entry and
 * merges the flags. A correction runs the matching check first and writes nothing when it passes.
 * All of them work on the one current QualitySettings object, so the cameras share a single
 * distance.
 */
#include "projection/orvix_pseudo_orthographics_settings.h"

#include <algorithm>

#include "engine/render/quality_settings.h"
#include "engine/scene/world.h"
#include "projection/orvix.h"

namespace lurk::projection {

using CheckResult = OrvixPseudoOrthographicsSettings::CheckResult;

namespace {

float idealDistance(const Orvix& orvix) {
    return orvix.perspectiveOffset * OrvixPseudoOrthographicsSettings::ShadowDistanceFactor;
}

}  // namespace

std::optional<std::vector<Orvix*>> OrvixPseudoOrthographicsSettings::GetAllPseudoOrthoCams(
    const engine::World& world) {
    std::vector<Orvix*> all = world.findObjectsOfType<Orvix>();
    if (all.empty()) return std::nullopt;
    std::erase_if(
        all, [](const Orvix* o) { return o->projectionType != OrvixType::PseudoOrthographic; });
    return all;
}

CheckResult OrvixPseudoOrthographicsSettings::CheckSettings(const engine::World& world,
                                                            float tolerance_factor) {
    const auto cams = GetAllPseudoOrthoCams(world);
    if (!cams) return CheckResult::EverythingsOk;
    return CheckSettings(std::span<Orvix* const>(*cams), tolerance_factor);
}

// With perspectiveOffset 30 the ideal is about 40, so a tolerance of 0.03 accepts roughly 38.8 to
// 41.2. The cascade flag is independent of the distance flags and can be combined with either.
CheckResult OrvixPseudoOrthographicsSettings::CheckSettings(const Orvix& cam_orvix,
                                                            float tolerance_factor) {
    const engine::QualitySettings& q = engine::QualitySettings::current();
    const float ideal = idealDistance(cam_orvix);
    CheckResult result = CheckResult::EverythingsOk;
    if (q.shadowCascades >= 2) result |= CheckResult::OnlyOneShadowCascadeRequired;
    if (q.shadowDistance < (1.0f - tolerance_factor) * ideal) {
        result |= CheckResult::ShadowDistanceTooLow;
    }
    if (q.shadowDistance > (1.0f + tolerance_factor) * ideal) {
        result |= CheckResult::ShadowDistanceTooHigh;
    }
    return result;
}

CheckResult OrvixPseudoOrthographicsSettings::CheckSettings(std::span<Orvix* const> cams_orvix,
                                                            float tolerance_factor) {
    CheckResult result = CheckResult::EverythingsOk;
    bool any = false;
    bool anyTooLow = false;
    // Starts true and is cleared by the first camera that does not find the distance too high.
    // With ideals of 40 and 80, a distance of 80 passes although it is too high for the first
    // camera; 40 is too low for the second.
    bool allTooHigh = true;
    for (const Orvix* orvix : cams_orvix) {
        if (!orvix) continue;
        any = true;
        const CheckResult r = CheckSettings(*orvix, tolerance_factor);
        if (hasFlag(r, CheckResult::OnlyOneShadowCascadeRequired)) {
            result |= CheckResult::OnlyOneShadowCascadeRequired;
        }
        if (hasFlag(r, CheckResult::ShadowDistanceTooLow)) anyTooLow = true;
        if (!hasFlag(r, CheckResult::ShadowDistanceTooHigh)) allTooHigh = false;
    }
    // Without this return, a list that is empty or holds only nulls would leave allTooHigh true
    // and report ShadowDistanceTooHigh.
    if (!any) return CheckResult::EverythingsOk;
    if (anyTooLow) {
        result |= CheckResult::ShadowDistanceTooLow;
    } else if (allTooHigh) {
        result |= CheckResult::ShadowDistanceTooHigh;
    }
    return result;
}

void OrvixPseudoOrthographicsSettings::Correct(const engine::World& world, float tolerance_factor) {
    const auto cams = GetAllPseudoOrthoCams(world);
    if (cams) Correct(std::span<Orvix* const>(*cams), tolerance_factor);
}

void OrvixPseudoOrthographicsSettings::Correct(std::span<Orvix* const> cams_orvix,
                                               float tolerance_factor) {
    // Also stops a list without cameras here, before its largest ideal of 0 could be written as
    // the shadow distance.
    if (CheckSettings(cams_orvix, tolerance_factor) == CheckResult::EverythingsOk) return;
    float largest = 0.0f;
    for (const Orvix* orvix : cams_orvix) {
        if (orvix) largest = std::max(largest, idealDistance(*orvix));
    }
    engine::QualitySettings& q = engine::QualitySettings::current();
    // Lowers 2 or more cascades to 1 but leaves a smaller count as it is.
    q.shadowCascades = std::min(1, q.shadowCascades);
    q.shadowDistance = largest;
}

void OrvixPseudoOrthographicsSettings::Correct(const Orvix& cam_orvix, float tolerance_factor) {
    if (CheckSettings(cam_orvix, tolerance_factor) == CheckResult::EverythingsOk) return;
    engine::QualitySettings& q = engine::QualitySettings::current();
    q.shadowCascades = std::min(1, q.shadowCascades);
    q.shadowDistance = idealDistance(cam_orvix);
}

}  // namespace lurk::projection
