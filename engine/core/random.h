#pragma once

// Seedable pseudo-random numbers.
//
//   Random random(42);
//   int step = random.range(1, lastIndex);      // uniform in [1, lastIndex)
//   float t = random.value();                   // uniform in [0, 1)
//
// The generator is PCG32 (O'Neill's permuted congruential generator, 64-bit state, 32-bit
// output) with our own integer and float mappings, so a seed gives the same sequence with every
// compiler and standard library (std::uniform_int_distribution does not promise that). A
// default-constructed generator uses a fixed seed, so runs are reproducible unless the app seeds
// it from `entropySeed()`. Not for cryptography. Main thread only; nothing here allocates.

#include <cstdint>

#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace lurk::engine {

class Random {
public:
    static constexpr std::uint64_t kDefaultSeed = 0x853c49e6748fea9bULL;

    explicit Random(std::uint64_t seed = kDefaultSeed) { setSeed(seed); }

    // Restarts the sequence: the same seed always gives the same numbers from here on.
    void setSeed(std::uint64_t seed);
    // A seed from the operating system's entropy source, for play that differs between runs.
    static std::uint64_t entropySeed();

    // Uniform integer in the half-open range [min, max): max itself never comes out. When max
    // equals min the result is min. When max is below min the range runs downwards from min,
    // (max, min]: still min is possible and max is not, and range(5, 2) gives 5, 4 or 3.
    // Every value of int is allowed for both bounds.
    int range(int min, int max);
    // Uniform float in [0, 1): 24 random bits, so every result is an exact multiple of 2^-24.
    float value();
    // Uniform float between min and max, both included (either order). A NaN or infinite bound
    // gives min when min is finite and 0 otherwise.
    float range(float min, float max);
    // Uniform point inside the unit sphere (length <= 1) and the unit disc.
    Vector3 insideUnitSphere();
    Vector2 insideUnitCircle();

    // The next raw 32-bit output.
    std::uint32_t nextUint();

private:
    std::uint64_t state_ = 0;
};

}  // namespace lurk::engine
