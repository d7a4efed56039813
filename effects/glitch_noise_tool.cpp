// Writes the glitch effect's noise texture: glitch_noise_tool content/textures/GlitchNoiseTex.png

#include <cstdio>

#include "effects/glitch_noise.h"
#include "engine/render/png.h"

// Exit status 2 means wrong usage, 1 a failed encode or write, 0 a written file.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
        return 2;
    }
    const auto texture = lurk::effects::makeGlitchNoise();
    const auto bytes = lurk::engine::encodeToPNG(*texture);
    // Stops before writeFile, so an empty encoding leaves a file already at the path untouched.
    if (bytes.empty()) return 1;
    if (const std::error_code error = lurk::engine::writeFile(argv[1], bytes)) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[1], error.message().c_str());
        return 1;
    }
    return 0;
}
