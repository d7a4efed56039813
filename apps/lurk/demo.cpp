#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <span>

#include "apps/lurk/app.h"
#include "apps/lurk/command_line.h"
#include "apps/lurk/demo_frames.h"
#include "apps/lurk/demo_level.h"
#include "engine/core/frame_profiler.h"
#include "engine/core/log.h"
#include "engine/render/png.h"

namespace lurk::app {

namespace {

using engine::Log;
using engine::LogLevel;

// A one-line bar on stderr while the demo runs, drawn only when stderr is a terminal; the
// timeline's lines clear it before they print, and it is redrawn after them.
class ProgressBar {
public:
    explicit ProgressBar(float total) : total_(total), shown_(isatty(STDERR_FILENO) != 0) {}
    void update(float time) {
        time_ = time;
        if (!shown_) return;
        // Drawn at most ten times a second; a redraw after a timeline line shows the latest time.
        const auto now = std::chrono::steady_clock::now();
        if (drawn_ && now - last_ < std::chrono::milliseconds(100) && time < total_) return;
        last_ = now;
        draw();
    }
    void clear() {
        if (shown_ && drawn_) std::fputs("\r\033[K", stderr);
        drawn_ = false;
    }
    void redraw() {
        if (shown_) draw();
    }
    void done() {
        clear();
        shown_ = false;
    }
    bool shown() const { return shown_; }

private:
    void draw() {
        constexpr int kWidth = 30;
        const float part = total_ > 0.0f ? std::min(1.0f, time_ / total_) : 1.0f;
        const int filled = static_cast<int>(part * kWidth + 0.5f);
        char bar[kWidth + 1];
        for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
        bar[kWidth] = 0;
        std::fprintf(stderr, "\r\033[K[%s] %5.1f / %.1f s", bar, static_cast<double>(time_),
                     static_cast<double>(total_));
        std::fflush(stderr);
        drawn_ = true;
    }
    float total_;
    bool shown_;
    bool drawn_ = false;
    float time_ = 0.0f;
    std::chrono::steady_clock::time_point last_;
};

// Takes over the log's console output for as long as it lives.
class ConsoleLogThroughBar {
public:
    explicit ConsoleLogThroughBar(ProgressBar& bar) : bar_(bar) {
        Log::setConsoleOutput(false);
        sink_ = Log::addSink([this](LogLevel level, std::string_view text) {
            bar_.clear();
            std::fprintf(stderr, "[%s] %.*s\n", toString(level), static_cast<int>(text.size()),
                         text.data());
            bar_.redraw();
        });
    }
    ~ConsoleLogThroughBar() {
        Log::removeSink(sink_);
        Log::setConsoleOutput(true);
    }
    ConsoleLogThroughBar(const ConsoleLogThroughBar&) = delete;
    ConsoleLogThroughBar& operator=(const ConsoleLogThroughBar&) = delete;

private:
    ProgressBar& bar_;
    Log::SinkId sink_ = 0;
};

}  // namespace

int runDemo(const DemoOptions& options) {
    std::printf("lurk demo: %.1f s at %.0f frames per second, seed %u\n",
                static_cast<double>(options.seconds), static_cast<double>(options.frameRate),
                options.seed);
    engine::FrameProfiler& profiler = engine::FrameProfiler::shared();
    if (!options.profile.empty()) {
        profiler.resetSummary();
        profiler.setEnabled(true);
    }
    std::optional<FrameCapture> capture;
    if (!options.frames.empty()) {
        capture.emplace(options.frames, options.frameEvery, 1280, 720);
    }
    ProgressBar progress(options.seconds);
    // While the bar is on the terminal the engine's log lines go through it, so that none is
    // glued to the bar's line: the bar is cleared, the line written, the bar drawn again.
    std::optional<ConsoleLogThroughBar> logThroughBar;
    if (progress.shown()) logThroughBar.emplace(progress);
    const auto started = std::chrono::steady_clock::now();
    const bool played = playDemoLevel(
        options,
        [&progress](const DemoTimelineEntry& entry) {
            progress.clear();
            std::printf("%7.2f  %s\n", static_cast<double>(entry.time), entry.text.c_str());
            // Line by line, so that the timeline and the engine log (on stderr) interleave in
            // order.
            std::fflush(stdout);
            progress.redraw();
        },
        capture ? &*capture : nullptr, [&progress](float time) { progress.update(time); });
    progress.done();
    if (capture && played) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("lurk demo: %zu frames, %s and %s written to %s in %.1f s\n",
                    capture->frames().size(), "contact_sheet.png", "final.png",
                    options.frames.c_str(), seconds);
    }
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
    if (!played && capture && capture->failed()) return kExitFailure;
    // The level is content: one that does not load or play is bad content.
    return played ? kExitDone : kExitUsage;
}

}  // namespace lurk::app
