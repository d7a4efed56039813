#pragma once

// The baseline the frame benchmarks divide by: a plain full-screen copy of `source` onto the
// screen, finished, timed outside Google Benchmark's loop so that a benchmark run alone can still
// state its cost in blits. The median of 15 tries (the machines are shared and noisy).

#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/render/device.h"
#include "engine/render/graphics.h"
#include "engine/render/texture.h"

namespace lurk::bench {

inline double medianBlitSeconds(engine::Texture& source) {
    engine::Device* device = engine::Device::current();
    std::vector<double> tries;
    for (int i = 0; i < 15; ++i) {
        device->finish();
        const auto start = std::chrono::steady_clock::now();
        engine::Graphics::blit(&source, nullptr);
        device->finish();
        tries.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(tries.begin(), tries.end());
    return tries[tries.size() / 2];
}

}  // namespace lurk::bench
