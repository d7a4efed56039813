// OrvixPseudoOrthographicsSettings: the shadow-settings check and correction.

#include "projection/orvix_pseudo_orthographics_settings.h"
#include "orvix_test_support.h"

namespace lurk::projection::test {
namespace {

using Settings = OrvixPseudoOrthographicsSettings;
using Result = Settings::CheckResult;

// The offset is set in the configuration callback. quality() hands out the shared current settings
// by reference, so a test's writes are what the next check reads, and a value stays in force until
// it is overwritten.
class PseudoOrthoSettingsTest : public OrvixTest {
protected:
    Orvix& pseudoOrtho(float offset) {
        return addOrvixCamera([&](Camera&, Orvix& o) {
            o.projectionType = OrvixType::PseudoOrthographic;
            o.perspectiveOffset = offset;
        });
    }
    QualitySettings& quality() { return QualitySettings::current(); }
};

TEST_F(PseudoOrthoSettingsTest, CheckOfOneCamera) {
    struct Case {
        float distance;
        int cascades;
        float tolerance;
        Result expected;
    };
    constexpr float kDefault = Settings::DefaultToleranceFactor;
    // The ideal distance is the perspective offset times the factor: 2000 x 4/3 is about 2666.67.
    // It is built from the same constant because the zero-tolerance case leaves no room for a
    // rounding difference.
    const float ideal = 2000.0f * Settings::ShadowDistanceFactor;
    // Tolerance is relative to the ideal of 2666.67: 2500 is 6.25% short and 2800 is 5% over, so
    // both fail, while 2700 is only 1.25% over and leaves just the cascade complaint. Results are
    // flags, so the 100 case with 2 cascades must report both problems at once.
    const Case cases[] = {
        {2500.0f, 1, kDefault, Result::ShadowDistanceTooLow},
        {2800.0f, 1, kDefault, Result::ShadowDistanceTooHigh},
        {2700.0f, 4, kDefault, Result::OnlyOneShadowCascadeRequired},
        {2666.6667f, 1, kDefault, Result::EverythingsOk},
        {100.0f, 2, kDefault, Result::ShadowDistanceTooLow | Result::OnlyOneShadowCascadeRequired},
        // Without tolerance the ideal itself is neither too low nor too high.
        {ideal, 1, 0.0f, Result::EverythingsOk},
    };
    Orvix& orvix = pseudoOrtho(2000.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.distance) + " tolerance " + std::to_string(c.tolerance));
        quality().shadowDistance = c.distance;
        quality().shadowCascades = c.cascades;
        EXPECT_EQ(Settings::CheckSettings(orvix, c.tolerance), c.expected);
    }
}

TEST_F(PseudoOrthoSettingsTest, DistanceIsRightWhenTooLowForNoneAndFitsOne) {
    // The ideals are about 1333.3 and 2666.7. A list is judged by its most demanding camera, so
    // 2666.7 is accepted although it is twice what the near camera needs.
    Orvix& near = pseudoOrtho(1000.0f);
    Orvix& far = pseudoOrtho(2000.0f);
    std::vector<Orvix*> cams{&near, &far};
    quality().shadowDistance = 2000.0f * 1.3333334f;
    quality().shadowCascades = 1;
    EXPECT_EQ(Settings::CheckSettings(cams, 0.03f), Result::EverythingsOk);
    quality().shadowDistance = 5000.0f;  // too high for both
    EXPECT_EQ(Settings::CheckSettings(cams, 0.03f), Result::ShadowDistanceTooHigh);
    quality().shadowDistance = 1000.0f;  // too low for the far one
    EXPECT_EQ(Settings::CheckSettings(cams, 0.03f), Result::ShadowDistanceTooLow);

    // The distance is still 1000 here, so one call has to repair both values: the distance rises
    // to the far camera's ideal and the cascades drop to one.
    quality().shadowCascades = 4;
    Settings::Correct(cams, 0.03f);
    EXPECT_FLOAT_EQ(quality().shadowDistance, 2000.0f * 1.3333334f);
    EXPECT_EQ(quality().shadowCascades, 1);
}

TEST_F(PseudoOrthoSettingsTest, WorldWideCheckFindsThePseudoOrthographicCameras) {
    // No Orvix at all: none, and nothing to check or correct.
    EXPECT_FALSE(Settings::GetAllPseudoOrthoCams(world()).has_value());
    // A distance of 1 would be too low for any camera used here, so finding it unchanged
    // afterwards shows that Correct did nothing, not that the value happened to fit.
    quality().shadowDistance = 1.0f;
    EXPECT_EQ(Settings::CheckSettings(world(), 0.03f), Result::EverythingsOk);
    Settings::Correct(world(), 0.03f);
    EXPECT_EQ(quality().shadowDistance, 1.0f);

    // Orvix cameras, none pseudo-orthographic: an empty list.
    addOrvixCamera({}, "linear");
    // The optional separates two cases: no value when the world holds no Orvix, and an empty list
    // when it holds some but none is pseudo-orthographic.
    auto found = Settings::GetAllPseudoOrthoCams(world());
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(found->empty());

    Orvix& a = pseudoOrtho(1500.0f);
    // Had the disabled camera counted, its ideal of 9000 x 4/3 = 12000 would win the correction
    // below. The expected 2000 comes from 1500 x 4/3 alone.
    Orvix& disabled = pseudoOrtho(9000.0f);
    disabled.setEnabled(false);
    found = Settings::GetAllPseudoOrthoCams(world());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, std::vector<Orvix*>{&a});
    EXPECT_EQ(Settings::CheckSettings(world(), 0.03f), Result::ShadowDistanceTooLow);
    Settings::Correct(world(), 0.03f);
    EXPECT_FLOAT_EQ(quality().shadowDistance, 2000.0f);
    EXPECT_EQ(Settings::CheckSettings(world(), 0.03f), Result::EverythingsOk);
}

TEST_F(PseudoOrthoSettingsTest, CorrectionOfOneCamera) {
    Orvix& orvix = pseudoOrtho(600.0f);
    // The distance is already exact, so only the cascade count needs correcting, which shows that
    // the two repairs do not depend on each other.
    quality().shadowDistance = 800.0f;
    quality().shadowCascades = 2;
    Settings::Correct(orvix, 0.0f);
    EXPECT_EQ(quality().shadowCascades, 1);
    EXPECT_FLOAT_EQ(quality().shadowDistance, 800.0f);  // 600 x 4/3, already right
    quality().shadowDistance = 10.0f;
    Settings::Correct(orvix, 0.03f);
    EXPECT_FLOAT_EQ(quality().shadowDistance, 800.0f);
    // Within tolerance nothing changes.
    quality().shadowDistance = 790.0f;
    // 790 is 1.25% below the ideal of 800, inside the 3% tolerance, so Correct leaves it alone
    // instead of snapping it to 800.
    Settings::Correct(orvix, 0.03f);
    EXPECT_FLOAT_EQ(quality().shadowDistance, 790.0f);
}

}  // namespace
}  // namespace lurk::projection::test
