#pragma once

// The frame profiler: where one frame's time goes, stage by stage (physics, frame ticks, each
// camera's scene, each image effect, presenting) and, when asked, pass by pass inside a stage
// (every full-screen copy and mesh draw of an effect).
//
//   FrameProfiler& profiler = FrameProfiler::shared();
//   profiler.setEnabled(true);                  // off by default: then a scope costs one test
//   world.step(dt);                              // World::step opens and closes the frame
//   for (const ProfileSample& s : profiler.lastFrame())
//       std::printf("%*s%s %.2f ms cpu, %.2f ms gpu\n", 2 * s.depth, "", s.name(), s.cpuMs, s.gpuMs);
//
// Timing. cpuMs is the wall time spent in the stage's own calls (our code and the driver calls
// it makes). gpuMs is finish-timed: with a device that can wait for its work (the GLES device),
// the profiler waits for the device to go idle before the stage starts and again when it ends,
// so gpuMs is the time from the stage's start until everything it drew is done — its full
// cost on the device as well as the CPU. Waiting costs a little and serialises the frame, so
// profiled frames are slightly slower than unprofiled ones; the sum of the stages is still the
// frame. Without a device (or with the null device) gpuMs equals cpuMs.
//
// Passes. With setPassDetail(true) every pass inside a stage becomes a sample of its own
// (depth one more than its stage), each finish-timed the same way: a full-screen copy is named
// after its material's shader and pass index ("shader#pass"), a mesh drawn now after the mesh
// and its sub-mesh ("mesh#submesh"). Without it a stage only counts its passes.
//
// Names are copied into fixed buffers (up to kMaxName - 1 characters), and the sample lists
// grow to the frame's size once: a profiled frame allocates nothing after the first.

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lurk::engine {

struct ProfileSample {
    static constexpr std::size_t kMaxName = 48;

    std::array<char, kMaxName> nameBuffer{};  // zero-terminated
    int depth = 0;                            // 0 a stage, 1 a pass or sub-stage inside it …
    int passes = 0;                           // device passes issued inside, nested ones included
    double cpuMs = 0.0;                       // [Units: ms]
    double gpuMs = 0.0;                       // [Units: ms] finish-timed, see the header comment

    const char* name() const { return nameBuffer.data(); }
};

class FrameProfiler {
public:
    // Waits until the device has finished all the work given to it so far.
    using FinishFunction = void (*)();

    static FrameProfiler& shared();

    void setEnabled(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }
    // Pass samples inside the stages (slower: every pass waits for the device).
    void setPassDetail(bool on) { passDetail_ = on; }
    bool passDetail() const { return passDetail_; }
    // Installed by the graphics device that can wait for its work; null for none.
    void setFinishFunction(FinishFunction finish) { finish_ = finish; }

    // A frame: samples opened between these belong to it. Nested frames (a world stepped
    // inside another's step) join the outer frame.
    void beginFrame();
    void endFrame();

    // Opens a sample; returns its index for end(), or -1 when the profiler is off.
    int begin(std::string_view name);
    int begin(std::string_view name, int index);  // "name#index" (a material pass)
    void end(int sample);
    // Counts one device pass in the open samples (without pass detail).
    void countPass();

    // The samples of the last finished frame, in the order they were opened (a sample's passes
    // and sub-stages follow it).
    std::span<const ProfileSample> lastFrame() const { return last_; }
    // Wall time of the last finished frame. [Units: ms]
    double lastFrameMs() const { return lastFrameMs_; }
    // Frames finished while enabled.
    std::uint64_t frames() const { return frames_; }
    // The sum of the top-level samples named `name` in the last frame (a stage may run once per
    // camera). Zeros when there is none.
    struct Totals {
        double cpuMs = 0.0;
        double gpuMs = 0.0;
        int passes = 0;
        int count = 0;
    };
    Totals stage(std::string_view name) const;

    // Running sums of every top-level stage over the frames finished since resetSummary(), in
    // the order the stages first appeared (what `lurk demo --profile` writes).
    struct StageSummary {
        std::array<char, ProfileSample::kMaxName> nameBuffer{};
        std::uint64_t frames = 0;  // frames in which the stage ran
        std::uint64_t runs = 0;    // times it ran (once per camera, …)
        double cpuMs = 0.0;        // [Units: ms] summed
        double gpuMs = 0.0;        // [Units: ms] summed
        std::uint64_t passes = 0;  // summed
        std::uint64_t lastFrame = 0;  // the summary's frame number of its last run
        const char* name() const { return nameBuffer.data(); }
    };
    std::span<const StageSummary> summary() const { return summary_; }
    std::uint64_t summaryFrames() const { return summaryFrames_; }
    double summaryFrameMs() const { return summaryFrameMs_; }  // [Units: ms] summed
    void resetSummary();

private:
    using Clock = std::chrono::steady_clock;
    void finishDevice() const {
        if (finish_) finish_();
    }
    int open(std::string_view name, int index);

    bool enabled_ = false;
    bool passDetail_ = false;
    FinishFunction finish_ = nullptr;
    int frameDepth_ = 0;
    Clock::time_point frameStart_{};
    std::vector<ProfileSample> current_;
    std::vector<ProfileSample> last_;
    std::vector<int> open_;                   // indices into current_ of the open samples
    std::vector<Clock::time_point> starts_;   // by sample index
    double lastFrameMs_ = 0.0;
    std::uint64_t frames_ = 0;
    std::vector<StageSummary> summary_;
    std::uint64_t summaryFrames_ = 0;
    double summaryFrameMs_ = 0.0;
    void addToSummary();
};

// The summary as a table, one line per stage: name, share of the frames it ran in, runs per
// frame, mean CPU and GPU ms per frame, mean passes per frame and GPU ms per run; then the mean
// frame.
//
//   stage                      frames   runs    cpu ms    gpu ms  passes
//   physics                     100 %   1.00     0.041     0.041     0.0
std::string formatProfileSummary(const FrameProfiler& profiler);

// A sample for the enclosing block: ProfileScope scope("scene");
class ProfileScope {
public:
    explicit ProfileScope(std::string_view name) : index_(FrameProfiler::shared().begin(name)) {}
    ProfileScope(std::string_view name, int pass)
        : index_(FrameProfiler::shared().begin(name, pass)) {}
    ~ProfileScope() { FrameProfiler::shared().end(index_); }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

private:
    int index_;
};

// One device pass: a sample of its own with pass detail, else counted in the open stage.
class ProfilePass {
public:
    ProfilePass(std::string_view material, int pass) {
        FrameProfiler& p = FrameProfiler::shared();
        if (!p.enabled()) return;
        if (p.passDetail()) {
            index_ = p.begin(material, pass);
        }
        p.countPass();
    }
    ~ProfilePass() {
        if (index_ >= 0) FrameProfiler::shared().end(index_);
    }
    ProfilePass(const ProfilePass&) = delete;
    ProfilePass& operator=(const ProfilePass&) = delete;

private:
    int index_ = -1;
};

// A frame for the enclosing block (World::step opens one).
class ProfileFrame {
public:
    ProfileFrame() { FrameProfiler::shared().beginFrame(); }
    ~ProfileFrame() { FrameProfiler::shared().endFrame(); }
    ProfileFrame(const ProfileFrame&) = delete;
    ProfileFrame& operator=(const ProfileFrame&) = delete;
};

}  // namespace lurk::engine
