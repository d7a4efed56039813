/*
 * Checks that the fill amount stays between 0 and 1 by either way of writing it, and that the
 * filled rectangle and the drawn pixels follow from it. The first tests need no graphics; the last
 * draws a frame and compares it pixel by pixel.
 */
#include "engine/ui/image.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/ui/ui_test_support.h"

namespace lurk::engine::test {
namespace {

// Writes one float field by name, as the scene loader and the animator do.
class FloatWriter final : public FieldVisitorBase {
public:
    // Keeps a view of the name, not a copy, so the text has to outlive the writer. The test passes
    // a literal.
    FloatWriter(std::string_view name, float value) : name_(name), value_(value) {}
    void field(std::string_view name, float& value) override {
        if (name == name_) value = value_;
    }

private:
    std::string_view name_;
    float value_;
};

TEST(ImageTest, FillAmountIsClampedToZeroToOneHoweverItIsWritten) {
    struct Case {
        float written;
        float read;
    };
    // 0.45 / 0.9 is 0.5 and is kept; 1 / 0.9 is about 1.11 and reads as 1. NaN reads as 0, so it
    // cannot reach the width calculation.
    const Case cases[] = {{0.45f / 0.9f, 0.5f},
                          {1.0f / 0.9f, 1.0f},  // a loading bar past 90 % progress
                          {-0.2f, 0.0f},
                          {std::numeric_limits<float>::quiet_NaN(), 0.0f},
                          {std::numeric_limits<float>::infinity(), 1.0f}};
    World world;
    auto& image = world.createObject("Bar").addComponent<Image>();
    EXPECT_EQ(image.fillAmount(), 1.0f);
    for (const Case& c : cases) {
        image.setFillAmount(c.written);
        EXPECT_FLOAT_EQ(image.fillAmount(), c.read) << "set " << c.written;
        // Puts a different value in between, so the second check cannot pass on what the setter
        // left behind.
        image.setFillAmount(0.3f);
        FloatWriter writer("fillAmount", c.written);
        image.fields(writer);
        EXPECT_FLOAT_EQ(image.fillAmount(), c.read) << "field " << c.written;
    }
}

TEST(ImageTest, FilledRectGrowsFromTheLeftEdge) {
    World world;
    auto& image = world.createObject("Bar").addComponent<Image>();
    image.rect = {10, 20, 200, 16};
    image.setFillAmount(0.25f);
    // A quarter of the width of 200 is 50; position and height stay as they were.
    EXPECT_EQ(image.filledRect(), Rect(10, 20, 50, 16));
    image.setFillAmount(0.0f);
    EXPECT_EQ(image.filledRect(), Rect(10, 20, 0, 16));
}

class ImagePixelTest : public GlesTest {};

TEST_F(ImagePixelTest, TheDrawnFillCoversExactlyTheFilledPixels) {
    struct Case {
        float fill;
        int filledColumns;  // of the 40 the bar is wide
    };
    const Case cases[] = {{0.5f, 20}, {0.25f, 10}, {1.0f, 40}, {0.0f, 0}, {1.7f, 40}};
    World world;
    UiSystem::in(world);
    auto& bar = world.createObject("Bar").addComponent<Image>();
    bar.rect = {8, 8, 40, 16};
    bar.color = Color::red();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fill);
        bar.setFillAmount(c.fill);
        const auto pixels = drawFrame(world);
        ASSERT_EQ(pixels.size(), 64u * 48u);
        int wrong = 0;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                // Bounds are half open. At fill 0.25 the red columns are 8 to 17 and the rows 8 to
                // 23; everything else has to be black, so a fill one column too wide gives 16
                // wrong pixels.
                const bool filled = x >= 8 && x < 8 + c.filledColumns && y >= 8 && y < 24;
                if (!near(at(pixels, 64, x, y), filled ? kRed : kBlack)) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
}  // namespace lurk::engine::test
