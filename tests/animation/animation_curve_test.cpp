/*
 * Checks curve evaluation with one parameterized test fed from a table. A row gives the keys, the
 * interpolation and a time; the test builds the curve and compares its value there. The rows cover
 * times between and outside the keys, unsorted and equal key times, and curves with one key or
 * none.
 */
#include "engine/animation/animation_curve.h"

#include <gtest/gtest.h>

namespace lurk::engine {
namespace {

struct CurveCase {
    const char* what;
    CurveInterpolation interpolation;
    std::vector<Keyframe> keys;
    float time;
    float expected;
};

class AnimationCurveCases : public ::testing::TestWithParam<CurveCase> {};

TEST_P(AnimationCurveCases, Evaluates) {
    const CurveCase& c = GetParam();
    AnimationCurve curve(c.keys, c.interpolation);
    EXPECT_NEAR(curve.evaluate(c.time), c.expected, 1e-5f) << c.what;
}

using I = CurveInterpolation;
// The flat hermite row follows 3t^2 - 2t^3: at t = 0.25 that is 0.1875 - 0.03125 = 0.15625. Where
// two keys share a time the later one wins, so the step row expects 5 and not 1.
INSTANTIATE_TEST_SUITE_P(
    Table, AnimationCurveCases,
    ::testing::Values(
        CurveCase{"linear midway", I::Linear, {{0, 0}, {2, 3}}, 1.0f, 1.5f},
        CurveCase{"linear second segment", I::Linear, {{0, 0}, {1, 2}, {3, 0}}, 2.0f, 1.0f},
        CurveCase{"before the first key holds it", I::Linear, {{1, 5}, {2, 7}}, 0.0f, 5.0f},
        CurveCase{"after the last key holds it", I::Linear, {{0, 0}, {2, 3}}, 9.0f, 3.0f},
        CurveCase{"keys out of order are sorted", I::Linear, {{2, 3}, {0, 0}}, 0.5f, 0.75f},
        CurveCase{"constant holds until the next key", I::Constant, {{0, 1}, {1, 4}}, 0.99f, 1.0f},
        CurveCase{"constant takes the key at its time", I::Constant, {{0, 1}, {1, 4}}, 1.0f, 4.0f},
        CurveCase{"equal times make a step", I::Linear, {{0, 0}, {1, 1}, {1, 5}, {2, 5}}, 1.0f,
                  5.0f},
        CurveCase{"hermite with flat tangents eases", I::Hermite, {{0, 0}, {1, 1}}, 0.25f,
                  0.15625f},
        CurveCase{"hermite with slope-1 tangents is a line", I::Hermite,
                  {{0, 0, 1, 1}, {1, 1, 1, 1}}, 0.25f, 0.25f},
        CurveCase{"a single key is constant", I::Linear, {{0.5f, 2}}, 3.0f, 2.0f},
        CurveCase{"no keys give 0", I::Linear, {}, 1.0f, 0.0f}));

}  // namespace
}  // namespace lurk::engine
