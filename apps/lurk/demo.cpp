#include <cstdio>

#include "apps/lurk/app.h"
#include "apps/lurk/demo_level.h"

namespace lurk::app {

int runDemo(const DemoOptions& options) {
    std::printf("lurk demo: %.1f s at %.0f frames per second, seed %u\n",
                static_cast<double>(options.seconds), static_cast<double>(options.frameRate),
                options.seed);
    const bool played = playDemoLevel(options, [](const DemoTimelineEntry& entry) {
        std::printf("%7.2f  %s\n", static_cast<double>(entry.time), entry.text.c_str());
        // Line by line, so that the timeline and the engine log (on stderr) interleave in order.
        std::fflush(stdout);
    });
    return played ? 0 : 1;
}

}  // namespace lurk::app
