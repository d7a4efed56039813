/*
 * Checks the floating-point colour type: its defaults, clamped interpolation, component-wise
 * product and conversion to 8-bit channels.
 */
#include "engine/math/color.h"

#include <gtest/gtest.h>

#include <limits>

namespace lurk::engine {
namespace {

TEST(Color, DefaultsAndLerp) {
    EXPECT_EQ(Color{}, Color(0, 0, 0, 1));  // opaque black
    EXPECT_EQ(Color(1, 0.5f, 0), Color(1, 0.5f, 0, 1));
    EXPECT_EQ(lerp(Color::black(), Color::white(), 0.25f), Color(0.25f, 0.25f, 0.25f, 1));
    EXPECT_EQ(lerp(Color::black(), Color::white(), 3.0f), Color::white());  // t clamped
    EXPECT_EQ(lerp(Color::clear(), Color::red(), -1.0f), Color::clear());
    // Alpha is multiplied like the other channels, and the blue input of 2 is not cut to 1 first:
    // 2 * 0.25 = 0.5.
    EXPECT_EQ(Color(0.5f, 1, 2, 1) * Color(2, 0.5f, 0.25f, 0.5f), Color(1, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(Color::red().toVector4(), Vector4(1, 0, 0, 1));
}

TEST(Color, ToColor32RoundsAndClamps) {
    struct Case {
        float value;
        std::uint8_t byte;
    };
    // Scaling by 255 rounds to nearest: 0.5 gives 127.5 and so 128, and 0.498 gives 126.99 and so
    // 127, where truncation would give 126.
    const Case cases[] = {
        {0.0f, 0},  {1.0f, 255}, {0.5f, 128},        {0.498f, 127},
        {-0.3f, 0}, {1.7f, 255}, {1.0f / 255.0f, 1}, {std::numeric_limits<float>::infinity(), 255}};
    for (const Case& c : cases) {
        Color32 q = toColor32({c.value, c.value, c.value, c.value});
        EXPECT_EQ(q, (Color32{c.byte, c.byte, c.byte, c.byte})) << c.value;
    }
    (void)toColor32({std::numeric_limits<float>::quiet_NaN(), 0, 0, 1});  // not trapped
}

}  // namespace
}  // namespace lurk::engine
