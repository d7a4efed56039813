#include "effects/cone_blur_weights.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

namespace lurk::effects {

namespace {

// Weights at the ends of a row below this are left out of its support: even summed over a
// whole row they stay far under a thousandth of an 8-bit level.
constexpr double kNegligible = 1e-9;

}  // namespace

engine::Texture2D* ConeBlurAxis::update(const Settings& settings) {
    if (settings.size < 1) return nullptr;
    if (built_ && settings == settings_ && texture_) return texture_.get();
    settings_ = settings;
    buildMatrices();
    pack();
    built_ = true;
    return texture_.get();
}

int ConeBlurAxis::widestTaps(const Settings& settings) {
    if (settings.size < 1) return 0;
    // Each step reaches its spread rounded up to the next texel (the bilinear tap's far
    // texel), plus (chromatic) at most half the axis times the shift factor.
    double reach = 0.0;
    for (int step = 0; step < settings.iterations; ++step) {
        const double spread =
            std::abs(static_cast<double>(settings.halo * static_cast<float>(step) + 0.5f)) +
            (settings.chromatic ? 0.5 * std::abs(static_cast<double>(settings.shift)) *
                                      settings.size
                                : 0.0);
        reach += std::ceil(spread);
    }
    const int group = settings.chromatic ? 2 : 4;
    const int taps = static_cast<int>(std::min(static_cast<double>(settings.size), 2.0 * reach + 1.0));
    return (std::max(taps, 1) + group - 1) / group * group;
}

double ConeBlurAxis::weight(int channel, int out, int in) const {
    const int n = settings_.size;
    if (!built_ || out < 0 || in < 0 || out >= n || in >= n) return 0.0;
    const std::vector<double>& m = matrices_[settings_.chromatic ? channel : 1];
    return m[static_cast<std::size_t>(out) * static_cast<std::size_t>(n) +
             static_cast<std::size_t>(in)];
}

void ConeBlurAxis::buildMatrices() {
    const int n = settings_.size;
    const std::size_t cells = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    scratch_.resize(cells);
    for (int c = 0; c < 3; ++c) {
        const bool built = settings_.chromatic || c == 1;
        if (!built) {
            matrices_[c].clear();
            continue;
        }
        std::vector<double>& m = matrices_[c];
        m.assign(cells, 0.0);
        for (int i = 0; i < n; ++i) m[static_cast<std::size_t>(i) * (n + 1)] = 1.0;
        // Red is sampled at uv - shift, blue at uv + shift, green (and alpha) at uv, where
        // shift = (uv of the pixel drawn - 1/2) * factor.
        const double sign = settings_.chromatic ? static_cast<double>(c - 1) : 0.0;
        for (int step = 0; step < settings_.iterations; ++step) {
            // The tap spread as the component computes it, in float.
            const float spread = settings_.halo * static_cast<float>(step) + 0.5f;
            const double texel = 1.0 / n;
            const double offset = static_cast<double>(spread) * texel;
            std::fill(scratch_.begin(), scratch_.end(), 0.0);
            for (int out = 0; out < n; ++out) {
                const double centre = (out + 0.5) * texel;
                const double shifted = centre + sign * (centre - 0.5) * settings_.shift;
                double* dst = &scratch_[static_cast<std::size_t>(out) * n];
                for (double tap : {-offset, offset}) {
                    const double x = (shifted + tap) * n - 0.5;
                    const double x0 = std::floor(x);
                    const double f = x - x0;
                    const int i0 = std::clamp(static_cast<int>(x0), 0, n - 1);
                    const int i1 = std::clamp(static_cast<int>(x0) + 1, 0, n - 1);
                    const double* r0 = &m[static_cast<std::size_t>(i0) * n];
                    const double* r1 = &m[static_cast<std::size_t>(i1) * n];
                    const double w0 = 0.5 * (1.0 - f);
                    const double w1 = 0.5 * f;
                    for (int k = 0; k < n; ++k) dst[k] += w0 * r0[k] + w1 * r1[k];
                }
            }
            m.swap(scratch_);
        }
    }
    scratch_.clear();
    scratch_.shrink_to_fit();
}

void ConeBlurAxis::pack() {
    const int n = settings_.size;
    const int channelCount = channels();
    first_.assign(static_cast<std::size_t>(n), 0);
    taps_ = 1;
    for (int out = 0; out < n; ++out) {
        int first = n;
        int last = -1;
        for (int c = 0; c < 3; ++c) {
            if (matrices_[c].empty()) continue;
            const double* row = &matrices_[c][static_cast<std::size_t>(out) * n];
            for (int k = 0; k < n; ++k) {
                if (row[k] > kNegligible) {
                    first = std::min(first, k);
                    break;
                }
            }
            for (int k = n - 1; k >= 0; --k) {
                if (row[k] > kNegligible) {
                    last = std::max(last, k);
                    break;
                }
            }
        }
        if (last < first) first = last = out;
        first_[static_cast<std::size_t>(out)] = first;
        taps_ = std::max(taps_, last - first + 1);
    }

    // Whole groups of taps, as the blur passes read them (four, or two of three channels).
    const int group = channelCount == 1 ? 4 : 2;
    taps_ = (taps_ + group - 1) / group * group;

    // Sixteen-bit values, two to a texel (high byte first): value 0 the first input, values
    // 2 + k * channels + c the weights.
    const int values = 2 + taps_ * channelCount;
    const int width = values / 2;
    // A new texture each time: it is uploaded when first sampled.
    texture_ = std::make_unique<engine::Texture2D>(width, n, engine::TextureFormat::RGBA32, false);
    texture_->setFilterMode(engine::FilterMode::Point);
    texture_->setWrapMode(engine::TextureWrapMode::Clamp);
    texture_->setName("Lens cone blur weights");
    std::span<std::uint8_t> bytes = texture_->getRawTextureData();
    const auto put = [&](int out, int value, std::uint32_t v) {
        const std::size_t at = (static_cast<std::size_t>(out) * static_cast<std::size_t>(width) +
                                static_cast<std::size_t>(value / 2)) * 4 +
                               static_cast<std::size_t>(value % 2) * 2;
        bytes[at] = static_cast<std::uint8_t>(v >> 8);
        bytes[at + 1] = static_cast<std::uint8_t>(v);
    };
    for (int out = 0; out < n; ++out) {
        const int first = first_[static_cast<std::size_t>(out)];
        put(out, 0, static_cast<std::uint32_t>(first));
        for (int ch = 0; ch < channelCount; ++ch) {
            const double* row =
                &matrices_[settings_.chromatic ? ch : 1][static_cast<std::size_t>(out) * n];
            // Rounded along the running sum, so that the weights of a row add up to what the
            // row's own weights do (one, light kept) and each stays within one step of its own.
            double sum = 0.0;
            long previous = 0;
            for (int k = 0; k < taps_; ++k) {
                const int in = first + k;
                if (in < n) sum += std::max(row[in], 0.0);
                const long rounded = std::lround(std::min(sum, 1.0) * kWeightScale);
                put(out, 2 + k * channelCount + ch, static_cast<std::uint32_t>(rounded - previous));
                previous = rounded;
            }
        }
    }
}

}  // namespace lurk::effects
