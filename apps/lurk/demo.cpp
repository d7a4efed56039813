#include <cstdio>
#include <span>

#include "apps/lurk/app.h"
#include "apps/lurk/command_line.h"
#include "apps/lurk/demo_level.h"
#include "engine/core/frame_profiler.h"
#include "engine/render/png.h"

namespace lurk::app {

int runDemo(const DemoOptions& options) {
    std::printf("lurk demo: %.1f s at %.0f frames per second, seed %u\n",
                static_cast<double>(options.seconds), static_cast<double>(options.frameRate),
                options.seed);
    engine::FrameProfiler& profiler = engine::FrameProfiler::shared();
    if (!options.profile.empty()) {
        profiler.resetSummary();
        profiler.setEnabled(true);
    }
    const bool played = playDemoLevel(options, [](const DemoTimelineEntry& entry) {
        std::printf("%7.2f  %s\n", static_cast<double>(entry.time), entry.text.c_str());
        // Line by line, so that the timeline and the engine log (on stderr) interleave in order.
        std::fflush(stdout);
    });
    if (!options.profile.empty()) {
        profiler.setEnabled(false);
        const std::string table = engine::formatProfileSummary(profiler);
        const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(table.data()), table.size());
        if (const std::error_code error = engine::writeFile(options.profile, bytes)) {
            std::fprintf(stderr, "lurk demo: cannot write the profile to %s: %s\n",
                         quotedName(options.profile).c_str(), error.message().c_str());
            return kExitFailure;
        }
        std::printf("lurk demo: frame profile of %llu frames written to %s\n",
                    static_cast<unsigned long long>(profiler.summaryFrames()), options.profile.c_str());
    }
    // The level is content: one that does not load is bad content.
    return played ? kExitDone : kExitUsage;
}

}  // namespace lurk::app
