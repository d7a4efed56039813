/*
 * Fills the texture row by row from a single generator and returns it without calling apply().
 */
#include "effects/glitch_noise.h"

#include "engine/core/random.h"

namespace lurk::effects {

std::unique_ptr<engine::Texture2D> makeGlitchNoise(int size, std::uint64_t seed) {
    auto texture = std::make_unique<engine::Texture2D>(size, size, engine::TextureFormat::RGB24,
                                                       false);
    engine::Random random(seed);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const auto byte = [&random] { return static_cast<std::uint8_t>(random.range(0, 256)); };
            // Separate statements fix the draw order as r, g, b; as function arguments the calls
            // could run in another order and change the bytes.
            const std::uint8_t r = byte();
            const std::uint8_t g = byte();
            const std::uint8_t b = byte();
            texture->setPixel(x, y, engine::Color32{r, g, b, 255});
        }
    }
    return texture;
}

}  // namespace lurk::effects
