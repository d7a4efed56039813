#pragma once

// The noise texture of the glitch effect, "GlitchNoiseTex": independent uniform bytes per
// channel from a seeded generator, so the content file can be rebuilt bit for bit
// (glitch_noise_tool writes it).

#include <cstdint>
#include <memory>

#include "engine/render/texture2d.h"

namespace lurk::effects {

inline constexpr int kGlitchNoiseSize = 64;
inline constexpr std::uint64_t kGlitchNoiseSeed = 0x6c75726b6e6f6973ULL;

// An RGB24 texture of size x size pixels.
std::unique_ptr<engine::Texture2D> makeGlitchNoise(int size = kGlitchNoiseSize,
                                                   std::uint64_t seed = kGlitchNoiseSeed);

}  // namespace lurk::effects
