#include "engine/math/rect.h"

#include <gtest/gtest.h>

namespace lurk::engine {
namespace {

TEST(Rect, CornersCentreAndHalfOpenContains) {
    Rect r{1, 2, 4, 3};
    EXPECT_EQ(r.xMin(), 1.0f);
    EXPECT_EQ(r.yMin(), 2.0f);
    EXPECT_EQ(r.xMax(), 5.0f);
    EXPECT_EQ(r.yMax(), 5.0f);
    EXPECT_EQ(r.center(), Vector2(3, 3.5f));
    EXPECT_EQ(r.size(), Vector2(4, 3));
    EXPECT_EQ(r.position(), Vector2(1, 2));
    struct Case {
        Vector2 p;
        bool inside;
    };
    // The minimum edges belong to the rectangle, the maximum edges do not, so tiled rectangles
    // never both claim a point.
    const Case cases[] = {{{1, 2}, true},  {{3, 3}, true},      {{5, 3}, false},
                          {{3, 5}, false}, {{0.99f, 3}, false}, {{4.99f, 4.99f}, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(r.contains(c.p), c.inside) << c.p.x << ", " << c.p.y;
    }
}

}  // namespace
}  // namespace lurk::engine
