#include "engine/core/frame_profiler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace lurk::engine {

namespace {

double milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Cuts the name to 47 characters and appends the index only as far as it fits: "Blur" with 2 gives
// "Blur#2", a 46-character name with 12 keeps just the "#". A negative index adds nothing.
void copyName(ProfileSample& sample, std::string_view name, int index) {
    auto& buffer = sample.nameBuffer;
    const std::size_t room = buffer.size() - 1;
    std::size_t n = std::min(name.size(), room);
    std::memcpy(buffer.data(), name.data(), n);
    if (index >= 0 && n < room) {
        char suffix[16];
        const int written = std::snprintf(suffix, sizeof suffix, "#%d", index);
        const std::size_t extra = std::min(static_cast<std::size_t>(std::max(0, written)), room - n);
        std::memcpy(buffer.data() + n, suffix, extra);
        n += extra;
    }
    buffer[n] = '\0';
}

}  // namespace

FrameProfiler& FrameProfiler::shared() {
    static FrameProfiler profiler;
    return profiler;
}

void FrameProfiler::beginFrame() {
    // The depth is counted before enabled_ is looked at, here and in endFrame, so the pairs stay
    // balanced while the profiler is off.
    if (frameDepth_++ > 0 || !enabled_) return;
    current_.clear();
    open_.clear();
    starts_.clear();
    finishDevice();
    frameStart_ = Clock::now();
}

void FrameProfiler::endFrame() {
    if (frameDepth_ == 0 || --frameDepth_ > 0 || !enabled_) return;
    // Samples left open (a stage that returned early without its scope) close at the frame's end.
    while (!open_.empty()) end(open_.back());
    // Waits for drawing issued outside any sample too, so the frame time includes it.
    finishDevice();
    lastFrameMs_ = milliseconds(Clock::now() - frameStart_);
    // Swapping lets the two lists reuse each other's storage. A span taken from lastFrame()
    // earlier is therefore stale from here on.
    last_.swap(current_);
    current_.clear();
    ++frames_;
    // Must follow the swap and the time above, as it reads last_ and lastFrameMs_.
    addToSummary();
}

void FrameProfiler::resetSummary() {
    summary_.clear();
    summaryFrames_ = 0;
    summaryFrameMs_ = 0.0;
}

void FrameProfiler::addToSummary() {
    ++summaryFrames_;
    summaryFrameMs_ += lastFrameMs_;
    const std::uint64_t frame = summaryFrames_;
    for (const ProfileSample& s : last_) {
        // Nested samples are skipped because their time is already inside their stage's.
        if (s.depth != 0) continue;
        auto it = std::find_if(summary_.begin(), summary_.end(), [&](const StageSummary& t) {
            return std::strcmp(t.name(), s.name()) == 0;
        });
        if (it == summary_.end()) {
            it = summary_.emplace(summary_.end());
            it->nameBuffer = s.nameBuffer;
        }
        // `frames` counts each frame once however often the stage ran in it: the summary's
        // frame number of its last run tells.
        if (it->frames == 0 || it->lastFrame != frame) ++it->frames;
        it->lastFrame = frame;
        ++it->runs;
        it->cpuMs += s.cpuMs;
        it->gpuMs += s.gpuMs;
        it->passes += static_cast<std::uint64_t>(s.passes);
    }
}

int FrameProfiler::begin(std::string_view name) { return enabled_ ? open(name, -1) : -1; }

int FrameProfiler::begin(std::string_view name, int index) {
    return enabled_ ? open(name, index) : -1;
}

int FrameProfiler::open(std::string_view name, int index) {
    ProfileSample& sample = current_.emplace_back();
    copyName(sample, name, index);
    sample.depth = static_cast<int>(open_.size());
    // An index stays valid when current_ grows and moves its elements; a reference would not.
    const int at = static_cast<int>(current_.size()) - 1;
    open_.push_back(at);
    finishDevice();  // the work of earlier stages is not this one's
    starts_.resize(current_.size());
    // Read last, so that copying the name and waiting for the device are not charged to this
    // sample.
    starts_[static_cast<std::size_t>(at)] = Clock::now();
    return at;
}

void FrameProfiler::end(int sample) {
    if (sample < 0) return;
    const auto it = std::find(open_.begin(), open_.end(), sample);
    if (it == open_.end()) return;  // a frame boundary closed it already
    // Closing a sample closes the ones opened inside it too.
    while (!open_.empty()) {
        // Innermost first: with 0, 1 and 2 open, end(1) closes 2, then 1, and leaves 0 open.
        const int top = open_.back();
        auto& s = current_[static_cast<std::size_t>(top)];
        const auto start = starts_[static_cast<std::size_t>(top)];
        // Taken before the wait: 2 ms of calls followed by 5 ms of waiting gives cpuMs 2 and gpuMs
        // 7. Waits made by inner samples still fall into the outer sample's cpuMs.
        const auto issued = Clock::now();
        finishDevice();
        const auto done = Clock::now();
        s.cpuMs = milliseconds(issued - start);
        s.gpuMs = milliseconds(done - start);
        open_.pop_back();
        if (top == sample) break;
    }
}

void FrameProfiler::countPass() {
    if (!enabled_) return;
    for (int i : open_) ++current_[static_cast<std::size_t>(i)].passes;
}

FrameProfiler::Totals FrameProfiler::stage(std::string_view name) const {
    Totals t;
    for (const ProfileSample& s : last_) {
        // Stored names are cut to 47 characters, so a longer `name` finds nothing.
        if (s.depth != 0 || name != s.name()) continue;
        t.cpuMs += s.cpuMs;
        t.gpuMs += s.gpuMs;
        t.passes += s.passes;
        ++t.count;
    }
    return t;
}

std::string formatProfileSummary(const FrameProfiler& profiler) {
    const double frames = static_cast<double>(std::max<std::uint64_t>(1, profiler.summaryFrames()));
    std::string out;
    char line[180];
    std::snprintf(line, sizeof line, "%-34s %6s %6s %9s %9s %7s %10s\n", "stage", "frames", "runs",
                  "cpu ms", "gpu ms", "passes", "gpu ms/run");
    out += line;
    for (const auto& s : profiler.summary()) {
        // A stage that runs only in some frames (the demo draws only the frames it saves) reads
        // small per frame; its cost per run is what one run of it takes.
        const double runs = static_cast<double>(std::max<std::uint64_t>(1, s.runs));
        std::snprintf(line, sizeof line, "%-34s %4.0f %% %6.2f %9.3f %9.3f %7.1f %10.3f\n",
                      s.name(), 100.0 * static_cast<double>(s.frames) / frames,
                      static_cast<double>(s.runs) / frames, s.cpuMs / frames, s.gpuMs / frames,
                      static_cast<double>(s.passes) / frames, s.gpuMs / runs);
        out += line;
    }
    std::snprintf(line, sizeof line, "%-34s %6llu %6s %9s %9.3f\n", "frame (mean of frames)",
                  static_cast<unsigned long long>(profiler.summaryFrames()), "", "",
                  profiler.summaryFrameMs() / frames);
    out += line;
    return out;
}

}  // namespace lurk::engine
