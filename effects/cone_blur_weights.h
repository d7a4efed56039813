#pragma once

// The lens image's cone blur along one axis, as one linear filter.
//
// One cone step is a four-tap copy at (+-o, +-o) of a bilinear, clamp-to-edge texture, each tap
// weighted a quarter: the mean of bilinear samples at x +- o times the mean at y +- o, so a step
// is a 1-D filter along x times a 1-D filter along y, and a chain of steps is the product of the
// per-step filters along each axis (the clamping at the edges included): one matrix M for the
// rows and one for the columns. Two passes that apply M_x and M_y give the chain's image, less
// the 8-bit rounding of its intermediate textures.
//
// The chromatic material's step shifts red towards and blue away from the centre, by
// (u - 1/2) * shift of the destination coordinate u; that shift too acts per axis, so each
// colour channel has its own pair of matrices (alpha follows green, which is not shifted).
//
//   ConeBlurAxis rows;
//   Texture2D* weights = rows.update({width, iterations, haloIntensity, 0.0f, false});
//
// The packed texture (RGBA8, no filtering, sampled with texelFetch) holds 16-bit values, two
// to a texel (r, g and b, a; high byte first). Row i is output i: value 0 the index of its
// first input, values 2 + k * channels + c the weight of input first + k for channel c (0 red,
// 1 green, 2 blue; one channel when not chromatic) as weight * 65535. The taps are whole
// groups of four (one channel) or two (three channels), as the blur passes read them.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/texture2d.h"

namespace lurk::effects {

class ConeBlurAxis {
public:
    struct Settings {
        int size = 0;             // [Units: pixels] length of the axis (the blur texture's)
        int iterations = 0;       // cone steps; none or fewer is the identity
        float halo = 0.0f;        // [Units: pixels per step] growth of the tap spread
        float shift = 0.0f;       // the chromatic shift factor (0.02 * _ChromaticIntensity)
        bool chromatic = false;   // per-channel matrices (the chromatic material's steps)
        bool operator==(const Settings&) const = default;
    };

    // Rebuilds the matrices and the texture when the settings differ from the last call (the
    // only time this allocates); returns the packed texture, null for a size under 1.
    engine::Texture2D* update(const Settings& settings);

    // The most taps the settings can give (the spread of every step, the chromatic shift at
    // the edges), in whole groups, without building anything: what a cost estimate needs.
    static int widestTaps(const Settings& settings);

    // Taps per output (the widest support of any row and channel, rounded up to whole groups)
    // and channels per tap (1 or 3).
    int taps() const { return taps_; }
    int channels() const { return settings_.chromatic ? 3 : 1; }
    // The weight of input `in` in output `out` for a channel (0 red, 1 green, 2 blue; 1 when
    // not chromatic), in double precision, as the last update computed it.
    double weight(int channel, int out, int in) const;

    static constexpr std::uint32_t kWeightScale = 65535u;

private:
    void buildMatrices();
    void pack();

    Settings settings_;
    bool built_ = false;
    int taps_ = 0;
    std::vector<double> matrices_[3];  // size x size each, row-major (output, input)
    std::vector<double> scratch_;
    std::vector<int> first_;
    std::unique_ptr<engine::Texture2D> texture_;
};

}  // namespace lurk::effects
