#include "engine/math/ray.h"

#include <gtest/gtest.h>

#include "tests/math/math_expect.h"

namespace lurk::engine {
namespace {

TEST(Ray, DirectionIsNormalisedAndPointsAreAlongIt) {
    Ray ray({1, 2, 3}, {0, 0, 5});
    EXPECT_EQ(ray.direction, Vector3::forward());
    EXPECT_EQ(ray.getPoint(2.0f), Vector3(1, 2, 5));
    EXPECT_TRUE(test::near(Ray({0, 0, 0}, {3, 4, 0}).getPoint(10.0f), {6, 8, 0}, 1e-5f));
    EXPECT_EQ(Ray().direction, Vector3::forward());
    // A zero direction normalises to zero: every point is the origin.
    EXPECT_EQ(Ray({1, 1, 1}, Vector3::zero()).getPoint(5.0f), Vector3(1, 1, 1));
}

}  // namespace
}  // namespace lurk::engine
