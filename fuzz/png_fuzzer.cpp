// libFuzzer target: the PNG decoder with its default limits. Run with -malloc_limit_mb above
// the pixel budget (fuzz/run.sh does), so an allocation beyond it is reported as a fault.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/core/log.h"
#include "engine/render/png.h"

using namespace lurk::engine;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log::setMinimumLevel(LogLevel::Error);
    Log::setConsoleOutput(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const DecodedPNG decoded = decodePNG(std::span(data, size));
    if (!decoded.texture) return 0;
    const Texture2D& t = *decoded.texture;
    const std::int64_t pixels = std::int64_t{t.width()} * t.height();
    // What came out is what the limits allow, and every byte of it is addressable.
    if (t.width() < 1 || t.height() < 1 || pixels > PNGLimits::kDefaultMaxPixels) std::abort();
    volatile unsigned sum = 0;
    for (std::uint8_t b : t.getRawTextureData()) sum = sum + b;
    return 0;
}
