/*
 * Paints the level's textures pixel by pixel from a size and a seed, and offers them as a table of
 * named recipes. Each maker first draws all its random values from one seeded generator, then
 * loops over the pixels without drawing more, so adding or reordering draws changes the picture
 * for a given seed. Surface detail comes from layered noise that repeats at the picture's edges.
 * Brick, concrete and metal carry their patterns across those edges too, while the lens dirt is
 * composed as a single picture with a centre and a rim.
 */
#include "apps/lurk/level_textures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/core/random.h"

namespace lurk::app {

using engine::Color32;
using engine::Random;
using engine::Texture2D;
using engine::TextureFormat;

namespace {

// Tileable value noise: a lattice of `cells` x `cells` random values, wrapped at the edges and
// interpolated with a smooth step, so the noise repeats with the picture.
class TileNoise {
public:
    TileNoise(int cells, Random& random) : cells_(cells), values_(std::size_t(cells) * cells) {
        for (float& v : values_) v = random.value();
    }
    // u, v in [0, 1): one period of the picture.
    float at(float u, float v) const {
        // With 8 cells, u = 0.99 gives x = 7.92, so the sample lies between column 7 and column 8,
        // which lattice() wraps to column 0. That is what joins the right edge to the left.
        const float x = u * static_cast<float>(cells_);
        const float y = v * static_cast<float>(cells_);
        const int x0 = static_cast<int>(std::floor(x));
        const int y0 = static_cast<int>(std::floor(y));
        const float fx = smooth(x - static_cast<float>(x0));
        const float fy = smooth(y - static_cast<float>(y0));
        const float a = lattice(x0, y0), b = lattice(x0 + 1, y0);
        const float c = lattice(x0, y0 + 1), d = lattice(x0 + 1, y0 + 1);
        // Blends along x on the lower and upper lattice rows, then between the two results along
        // y.
        return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
    }

private:
    // The slope is zero at t = 0 and t = 1, so neighbouring cells meet without a visible crease; t
    // = 0.25 gives about 0.156.
    static float smooth(float t) { return t * t * (3.0f - 2.0f * t); }
    float lattice(int x, int y) const {
        // The second remainder handles negative indexes, since % keeps the sign in C++: with 8
        // cells, -1 becomes -1, then 7.
        const int wx = ((x % cells_) + cells_) % cells_;
        const int wy = ((y % cells_) + cells_) % cells_;
        return values_[std::size_t(wy) * cells_ + wx];
    }
    int cells_;
    std::vector<float> values_;
};

// Octaves of tileable noise, summed with halving weights; about 0..1.
class Fractal {
public:
    Fractal(int baseCells, int octaves, Random& random) {
        // Each octave doubles the cell count, so a base of 8 with 3 octaves gives 8, 16 and 32
        // cells. Whole numbers of cells keep every layer tileable.
        for (int o = 0; o < octaves; ++o) layers_.emplace_back(baseCells << o, random);
    }
    float at(float u, float v) const {
        float sum = 0.0f, weight = 0.5f, total = 0.0f;
        for (const TileNoise& layer : layers_) {
            sum += layer.at(u, v) * weight;
            total += weight;
            weight *= 0.5f;
        }
        // Dividing by the weights used, 0.875 for three octaves, keeps the result in the range of
        // a single layer. At least one octave is needed, or this is zero divided by zero.
        return sum / total;
    }

private:
    std::vector<TileNoise> layers_;
};

// Clamps first, so callers may overshoot 0..1, then rounds to the nearest step: 0.5 becomes 128
// and 1.0 stays 255.
std::uint8_t byte(float value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

Color32 rgb(float r, float g, float b) { return Color32{byte(r), byte(g), byte(b), 255}; }

std::unique_ptr<Texture2D> blank(int size) {
    return std::make_unique<Texture2D>(size, size, TextureFormat::RGB24, false);
}

// Samples at the pixel's centre, so the result stays strictly inside 0..1: at size 128 the first
// pixel is at about 0.004 and the last at about 0.996.
float coordinate(int pixel, int size) {
    return (static_cast<float>(pixel) + 0.5f) / static_cast<float>(size);
}

}  // namespace

std::unique_ptr<Texture2D> makeBrickTexture(int size, std::uint64_t seed) {
    Random random(seed);
    // The row count must stay even, or two rows with the same shift would meet where the tile
    // repeats.
    constexpr int kRows = 8, kPerRow = 4;
    std::array<float, kRows * kPerRow> shade{};
    std::array<float, kRows * kPerRow> hue{};
    for (std::size_t i = 0; i < shade.size(); ++i) {
        shade[i] = 0.75f + 0.35f * random.value();
        hue[i] = random.value();
    }
    const Fractal grain(8, 3, random);
    auto texture = blank(size);
    const float rowHeight = 1.0f / kRows, brickWidth = 1.0f / kPerRow;
    const float mortar = 0.014f;  // of the tile: about 2 pixels at 128
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float u = coordinate(x, size), v = coordinate(y, size);
            // v = 0.30 gives 2.4 and so row 2; the minimum keeps a rounded-up quotient from
            // indexing past the last row.
            const int row = std::min(kRows - 1, static_cast<int>(v / rowHeight));
            // Running bond: every other row is shifted by half a brick (and wraps).
            float bu = u + (row % 2 ? 0.5f * brickWidth : 0.0f);
            // In an odd row u = 0.95 becomes 1.075 and wraps to 0.075, which is column 0. A brick
            // cut by the picture's edge thus has one shade and hue on both sides.
            if (bu >= 1.0f) bu -= 1.0f;
            const int column = std::min(kPerRow - 1, static_cast<int>(bu / brickWidth));
            const float inRow = v - static_cast<float>(row) * rowHeight;
            const float inBrick = bu - static_cast<float>(column) * brickWidth;
            // Distance to the brick's nearest side, in tile units. Mortar is taken from both
            // neighbours, so a full joint is 0.028 wide, about 3.6 pixels at 128.
            const float edge = std::min({inRow, rowHeight - inRow, inBrick, brickWidth - inBrick});
            const float n = grain.at(u, v);
            if (edge < mortar) {
                const float m = 0.22f + 0.12f * n;
                texture->setPixel(x, y, rgb(m, m * 0.97f, m * 0.92f));
                continue;
            }
            const std::size_t i = std::size_t(row) * kPerRow + column;
            // Bevel: a brick darkens toward its mortar joints.
            const float bevel = std::min(1.0f, edge / (mortar * 2.5f));
            // The bevel starts at 0.4 beside the mortar and reaches 1 at 0.035 from the side, so
            // the edge factor runs from about 0.83 to 1.
            const float s = shade[i] * (0.72f + 0.28f * bevel) * (0.8f + 0.4f * n);
            // A higher hue raises red and green and lowers blue: 0 gives the base (0.62, 0.30,
            // 0.25) and 1 gives (0.74, 0.38, 0.21), before shading.
            const float r = (0.62f + 0.12f * hue[i]) * s;
            const float g = (0.30f + 0.08f * hue[i]) * s;
            const float b = (0.21f + 0.04f * (1.0f - hue[i])) * s;
            texture->setPixel(x, y, rgb(r, g, b));
        }
    }
    return texture;
}

std::unique_ptr<Texture2D> makeConcreteTexture(int size, std::uint64_t seed) {
    Random random(seed);
    const Fractal blotches(4, 4, random);
    const Fractal grain(32, 2, random);
    struct Pit {
        float u, v, radius;
    };
    std::vector<Pit> pits(24);
    // Braced values are evaluated left to right, so the draws reach u, v and radius in a fixed
    // order. Radii run from 0.004 to 0.014 of the tile.
    for (Pit& p : pits) p = {random.value(), random.value(), 0.004f + 0.01f * random.value()};
    auto texture = blank(size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float u = coordinate(x, size), v = coordinate(y, size);
            // Both noises are centred on zero, so the grey stays within 0.42 plus or minus 0.30
            // before the pits darken it.
            float value = 0.42f + 0.22f * (blotches.at(u, v) - 0.5f) * 2.0f +
                          0.08f * (grain.at(u, v) - 0.5f) * 2.0f;
            for (const Pit& p : pits) {
                // Wrapped distance, so pits at an edge continue on the other side.
                float du = std::fabs(u - p.u), dv = std::fabs(v - p.v);
                // A pixel at 0.99 and a pit at 0.01 are 0.98 apart directly but 0.02 across the
                // edge, and the shorter way counts.
                du = std::min(du, 1.0f - du);
                dv = std::min(dv, 1.0f - dv);
                // Overlapping pits multiply: two of them leave about 0.30 of the grey.
                if (du * du + dv * dv < p.radius * p.radius) value *= 0.55f;
            }
            texture->setPixel(x, y, rgb(value, value * 0.99f, value * 0.95f));
        }
    }
    return texture;
}

std::unique_ptr<Texture2D> makeMetalTexture(int size, std::uint64_t seed) {
    Random random(seed);
    // Brushing: noise stretched along x (few cells across, many down).
    std::vector<float> streaks(static_cast<std::size_t>(size));
    for (float& s : streaks) s = random.value();
    const Fractal wear(4, 3, random);
    auto texture = blank(size);
    constexpr int kPlates = 2;  // 2 x 2 plates per tile
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float u = coordinate(x, size), v = coordinate(y, size);
            // Position within the plate, 0..1: u = 0.75 is 1.5 plates, so 0.5. The seam and rivet
            // sizes below are therefore fractions of a plate, not of the tile.
            const float pu = u * kPlates - std::floor(u * kPlates);
            const float pv = v * kPlates - std::floor(v * kPlates);
            const float seam = std::min({pu, 1.0f - pu, pv, 1.0f - pv});
            // Neighbouring rows of brushing, softly blended.
            const float streak = 0.5f * streaks[static_cast<std::size_t>(y)] +
                                 0.5f * streaks[static_cast<std::size_t>((y + 1) % size)];
            float value = 0.46f + 0.07f * (streak - 0.5f) * 2.0f + 0.1f * (wear.at(u, v) - 0.5f);
            if (seam < 0.012f) {
                value = 0.16f;
            } else if (seam < 0.03f) {
                value *= 1.18f;  // the lit lip of a plate's edge
            }
            // Rivets near each plate's corners.
            const float ru = std::min(pu, 1.0f - pu) - 0.07f;
            const float rv = std::min(pv, 1.0f - pv) - 0.07f;
            const float r2 = ru * ru + rv * rv;
            // Taking the nearer side on each axis gives four rivets from one formula. The radius
            // is about 0.024, so at 0.07 from the sides they clear the seam and its lip;
            // brightness falls from 0.62 at the centre to 0.50 at the rim.
            if (r2 < 0.0006f) value = 0.62f - 200.0f * r2;
            texture->setPixel(x, y, rgb(value * 0.95f, value, value * 1.05f));
        }
    }
    return texture;
}

std::unique_ptr<Texture2D> makeLensDirtTexture(int size, std::uint64_t seed) {
    Random random(seed);
    const Fractal smear(3, 4, random);
    struct Speck {
        float u, v, radius, strength;
    };
    std::vector<Speck> specks(90);
    for (Speck& s : specks) {
        // Multiplying two draws favours small specks: two halves give a radius of 0.0225, though
        // up to 0.06 is possible.
        s = {random.value(), random.value(), 0.01f + 0.05f * random.value() * random.value(),
             0.3f + 0.7f * random.value()};
    }
    auto texture = blank(size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float u = coordinate(x, size), v = coordinate(y, size);
            // Greasy smears, brighter toward the picture's rim, and round dust specks.
            const float du = u - 0.5f, dv = v - 0.5f;
            // Noise below 0.45 leaves the glass clear, and the rim factor grows from 0.4 at the
            // centre to 1.4 in the corners.
            float value = std::max(0.0f, smear.at(u, v) - 0.45f) * 1.2f *
                          (0.4f + 2.0f * (du * du + dv * dv));
            for (const Speck& s : specks) {
                // Plain distance, not wrapped as for the concrete's pits, so a speck crossing an
                // edge is cut off there.
                const float d = std::sqrt((u - s.u) * (u - s.u) + (v - s.v) * (v - s.v));
                // Specks add up and fade linearly to nothing at their radius: strength 1 at half
                // the radius adds 0.4. Sums above 1 are clamped in byte().
                if (d < s.radius) value += s.strength * (1.0f - d / s.radius) * 0.8f;
            }
            texture->setPixel(x, y, rgb(value, value * 0.95f, value * 0.85f));
        }
    }
    return texture;
}

std::span<const LevelTextureRecipe> levelTextureRecipes() {
    // Static storage is required, because the returned span only points at this array.
    static constexpr LevelTextureRecipe kRecipes[] = {
        {"brick", 0x6272696b6c757231ULL, &makeBrickTexture},
        {"concrete", 0x636f6e63726574ULL, &makeConcreteTexture},
        {"metal", 0x6d6574616c6c75ULL, &makeMetalTexture},
        {"lens_dirt", 0x6c656e7364697274ULL, &makeLensDirtTexture},
    };
    return kRecipes;
}

}  // namespace lurk::app
