#include "engine/core/random.h"

#include <cmath>
#include <random>

namespace lurk::engine {

namespace {
// PCG32's multiplier and the stream it runs on; any odd increment is a valid stream.
constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
constexpr std::uint64_t kIncrement = 1442695040888963407ULL;
}  // namespace

void Random::setSeed(std::uint64_t seed) {
    // The reference seeding: advance once from 0, add the seed, advance again.
    state_ = 0;
    nextUint();
    state_ += seed;
    nextUint();
}

std::uint64_t Random::entropySeed() {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

std::uint32_t Random::nextUint() {
    const std::uint64_t old = state_;
    state_ = old * kMultiplier + kIncrement;
    const auto xorShifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rotation = static_cast<std::uint32_t>(old >> 59u);
    return (xorShifted >> rotation) | (xorShifted << ((32u - rotation) & 31u));
}

int Random::range(int min, int max) {
    if (min == max) return min;
    // The span fits in 32 bits even for [INT_MIN, INT_MAX); computed in 64 bits to avoid
    // signed overflow.
    const bool up = max > min;
    const auto span = static_cast<std::uint32_t>(up ? static_cast<std::int64_t>(max) - min
                                                    : static_cast<std::int64_t>(min) - max);
    // Lemire's multiply-and-reject: unbiased, and nearly always a single draw.
    std::uint64_t product = static_cast<std::uint64_t>(nextUint()) * span;
    auto low = static_cast<std::uint32_t>(product);
    if (low < span) {
        const std::uint32_t threshold = (0u - span) % span;
        while (low < threshold) {
            product = static_cast<std::uint64_t>(nextUint()) * span;
            low = static_cast<std::uint32_t>(product);
        }
    }
    const auto offset = static_cast<std::int64_t>(product >> 32u);
    return static_cast<int>(up ? min + offset : min - offset);
}

float Random::value() {
    return static_cast<float>(nextUint() >> 8u) * (1.0f / 16777216.0f);
}

float Random::range(float min, float max) {
    if (!std::isfinite(min) || !std::isfinite(max)) return std::isfinite(min) ? min : 0.0f;
    // t covers [0, 1] with both ends, so min and max can both come out. In double so that
    // max - min cannot overflow for bounds near the float limits.
    const double t = static_cast<double>(nextUint()) / 4294967295.0;
    const double result = static_cast<double>(min) + (static_cast<double>(max) - min) * t;
    const float lo = std::fmin(min, max);
    const float hi = std::fmax(min, max);
    const auto f = static_cast<float>(result);
    return f < lo ? lo : (f > hi ? hi : f);
}

Vector3 Random::insideUnitSphere() {
    // Rejection from the enclosing cube keeps the density uniform; on average 1.9 tries.
    for (;;) {
        const Vector3 p{value() * 2.0f - 1.0f, value() * 2.0f - 1.0f, value() * 2.0f - 1.0f};
        if (p.sqrMagnitude() <= 1.0f) return p;
    }
}

Vector2 Random::insideUnitCircle() {
    for (;;) {
        const Vector2 p{value() * 2.0f - 1.0f, value() * 2.0f - 1.0f};
        if (p.sqrMagnitude() <= 1.0f) return p;
    }
}

}  // namespace lurk::engine
