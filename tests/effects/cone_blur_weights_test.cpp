// ConeBlurAxis: the per-axis matrices of the lens image's cone blur against a direct 2-D
// simulation of the four-tap steps (bilinear, clamp to edge, in double), the chromatic
// channels, and the packed texture.

#include "effects/cone_blur_weights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace lurk::effects::test {
namespace {

using Image = std::vector<double>;  // w x h, row-major

// Bilinear sample, clamp to edge, at uv (0..1 over the image), as a GPU samples a texture.
double sample(const Image& img, int w, int h, double u, double v) {
    const double x = u * w - 0.5, y = v * h - 0.5;
    const double x0 = std::floor(x), y0 = std::floor(y);
    const double fx = x - x0, fy = y - y0;
    const auto at = [&](int i, int j) {
        i = std::clamp(i, 0, w - 1);
        j = std::clamp(j, 0, h - 1);
        return img[static_cast<std::size_t>(j * w + i)];
    };
    const int i = static_cast<int>(x0), j = static_cast<int>(y0);
    return (1 - fy) * ((1 - fx) * at(i, j) + fx * at(i + 1, j)) +
           fy * ((1 - fx) * at(i, j + 1) + fx * at(i + 1, j + 1));
}

// The chain of four-tap cone steps on one channel; `sign` -1 red, 0 green, 1 blue of the
// chromatic material (shift factor `shift`), 0 for the blur material.
Image coneChain(Image img, int w, int h, int iterations, float halo, double sign, double shift) {
    Image next(img.size());
    for (int step = 0; step < iterations; ++step) {
        const float o = halo * static_cast<float>(step) + 0.5f;
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                const double u = (i + 0.5) / w, v = (j + 0.5) / h;
                const double su = sign * (u - 0.5) * shift, sv = sign * (v - 0.5) * shift;
                double sum = 0;
                for (double tx : {-1.0, 1.0}) {
                    for (double ty : {-1.0, 1.0}) {
                        sum += sample(img, w, h, u + tx * o / w + su, v + ty * o / h + sv);
                    }
                }
                next[static_cast<std::size_t>(j * w + i)] = sum * 0.25;
            }
        }
        img.swap(next);
    }
    return img;
}

// M_y * X * M_x^T for one channel.
Image separable(const Image& img, int w, int h, const ConeBlurAxis& rows,
                const ConeBlurAxis& columns, int channel) {
    Image out(img.size(), 0.0);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            double sum = 0;
            for (int jj = 0; jj < h; ++jj) {
                const double wy = columns.weight(channel, j, jj);
                if (wy == 0) continue;
                for (int ii = 0; ii < w; ++ii) {
                    sum += wy * rows.weight(channel, i, ii) * img[static_cast<std::size_t>(jj * w + ii)];
                }
            }
            out[static_cast<std::size_t>(j * w + i)] = sum;
        }
    }
    return out;
}

TEST(ConeBlurAxis, RowAndColumnMatricesReproduceTheConeChain) {
    const int w = 23, h = 14;  // small, uneven sizes: most taps meet an edge
    Image img(static_cast<std::size_t>(w * h));
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            img[static_cast<std::size_t>(j * w + i)] = ((i * 7 + j * 3) % 11) / 10.0 + (i == 5 && j == 9 ? 4.0 : 0.0);
        }
    }
    struct Case {
        int iterations;
        float halo;
        bool chromatic;
        float shift;
    };
    const Case cases[] = {{0, 0.6f, false, 0}, {1, 0.6f, false, 0}, {3, 0.6f, false, 0},
                          {10, 0.6f, false, 0}, {5, 1.3f, false, 0}, {4, 0.6f, true, 0.06f},
                          {7, 0.9f, true, 0.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.iterations << " steps, halo " << c.halo
                                          << (c.chromatic ? " chromatic" : ""));
        ConeBlurAxis rows, columns;
        ASSERT_NE(rows.update({w, c.iterations, c.halo, c.shift, c.chromatic}), nullptr);
        ASSERT_NE(columns.update({h, c.iterations, c.halo, c.shift, c.chromatic}), nullptr);
        // The estimate a cost comparison uses never falls short.
        EXPECT_GE(ConeBlurAxis::widestTaps({w, c.iterations, c.halo, c.shift, c.chromatic}),
                  rows.taps());
        EXPECT_GE(ConeBlurAxis::widestTaps({h, c.iterations, c.halo, c.shift, c.chromatic}),
                  columns.taps());
        for (int channel : {0, 1, 2}) {
            if (!c.chromatic && channel != 1) continue;
            const double sign = c.chromatic ? channel - 1.0 : 0.0;
            const Image expected = coneChain(img, w, h, c.iterations, c.halo, sign, c.shift);
            const Image got = separable(img, w, h, rows, columns, channel);
            double worst = 0;
            for (std::size_t k = 0; k < got.size(); ++k) worst = std::max(worst, std::abs(got[k] - expected[k]));
            EXPECT_LT(worst, 1e-9) << "channel " << channel;
        }
    }
}

TEST(ConeBlurAxis, RowsKeepTheirLightAndThePackedTextureDecodesToTheWeights) {
    ConeBlurAxis axis;
    engine::Texture2D* t = axis.update({40, 10, 0.6f, 0.06f, true});
    for (int size : {85, 170, 510}) {
        // The level's blur: the estimate is the support itself, in whole groups of four.
        ConeBlurAxis level;
        level.update({size, 10, 0.6f, 0.0f, false});
        EXPECT_EQ(ConeBlurAxis::widestTaps({size, 10, 0.6f, 0.0f, false}), level.taps()) << size;
    }
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(axis.channels(), 3);
    EXPECT_EQ(axis.taps() % 2, 0);  // whole pairs of three-channel taps
    EXPECT_EQ(t->width(), 1 + axis.taps() * 3 / 2);
    EXPECT_EQ(t->height(), 40);
    EXPECT_LE(axis.taps(), 42);
    // 16-bit values, two to a texel, high byte first.
    const auto value = [&](int index, int y) {
        const engine::Color32 c = t->getPixel(index / 2, y);
        return index % 2 == 0 ? (c.r << 8 | c.g) : (c.b << 8 | c.a);
    };
    for (int out = 0; out < 40; ++out) {
        const int first = value(0, out);
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            int packed = 0;
            for (int in = 0; in < 40; ++in) sum += axis.weight(c, out, in);
            double running = 0;
            for (int k = 0; k < axis.taps(); ++k) {
                const int q = value(2 + 3 * k + c, out);
                running += axis.weight(c, out, first + k);
                packed += q;
                // Rounded along the running sum: each within a step of its weight, the sum
                // so far within half a step.
                EXPECT_NEAR(q / 65535.0, axis.weight(c, out, first + k), 1.01 / 65535.0);
                EXPECT_NEAR(packed / 65535.0, running, 0.51 / 65535.0);
            }
            EXPECT_NEAR(sum, 1.0, 1e-12) << "row " << out << " channel " << c;
            EXPECT_EQ(packed, 65535) << "row " << out << " channel " << c;
        }
    }
    // No steps: the identity, one tap.
    ConeBlurAxis none;
    ASSERT_NE(none.update({12, 0, 0.6f, 0.0f, false}), nullptr);
    EXPECT_EQ(none.taps(), 4);  // one tap, in a group of four
    EXPECT_EQ(none.weight(1, 4, 4), 1.0);
    EXPECT_EQ(none.update({0, 3, 0.6f, 0.0f, false}), nullptr);
}

TEST(ConeBlurAxis, ChangedSettingsRebuildTheWeightsAndEqualOnesKeepThem) {
    ConeBlurAxis axis;
    axis.update({30, 1, 0.6f, 0.0f, false});
    // One step at spread 0.5: a quarter, a half, a quarter; at the edge the clamp folds a
    // quarter onto the first texel.
    EXPECT_DOUBLE_EQ(axis.weight(1, 10, 9), 0.25);
    EXPECT_DOUBLE_EQ(axis.weight(1, 10, 10), 0.5);
    EXPECT_DOUBLE_EQ(axis.weight(1, 0, 0), 0.75);
    engine::Texture2D* first = axis.update({30, 1, 0.6f, 0.0f, false});
    EXPECT_EQ(axis.update({30, 1, 0.6f, 0.0f, false}), first);
    axis.update({30, 2, 0.6f, 0.0f, false});
    EXPECT_LT(axis.weight(1, 10, 10), 0.5);
    EXPECT_GT(axis.taps(), 4);
}

}  // namespace
}  // namespace lurk::effects::test
