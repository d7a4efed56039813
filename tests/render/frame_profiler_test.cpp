// The frame profiler over real frames: the stages of a world step with a camera and an image
// effect on the GLES device, pass detail, and what stays the same from frame to frame.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/frame_profiler.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitives.h"
#include "engine/render/render_system.h"
#include "engine/scene/world.h"
#include "render_test_support.h"

namespace lurk::engine {
namespace {

using test::GlesTest;

// An image effect of two passes: the source through a material twice, via a texture of the pool.
class TwoPassEffect : public Component {
public:
    std::string_view typeName() const override { return "TwoPassEffect"; }
    void onRenderImage(RenderTexture* source, RenderTexture* destination) override {
        if (!material) material = std::make_unique<Material>(Shader::find("Hidden/BlitCopy"));
        RenderTexture* half = TemporaryPool::shared().get(source->width() / 2, source->height() / 2);
        Graphics::blit(source, half, *material, 0);
        Graphics::blit(half, destination, *material, 0);
        TemporaryPool::shared().release(half);
    }
    std::unique_ptr<Material> material;
};

class FrameProfilerTest : public GlesTest {
protected:
    void SetUp() override {
        GlesTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        world = std::make_unique<World>();
        world->addSystem(std::make_unique<RenderSystem>());
        GameObject& cameraObject = world->createObject("Camera");
        cameraObject.addComponent<Camera>();
        cameraObject.addComponent<TwoPassEffect>();
        GameObject& cube = world->createObject("Cube");
        cube.transform().setPosition({0, 0, 4});
        cube.addComponent<MeshRenderer>().mesh = createPrimitiveMesh(PrimitiveType::Cube);
    }
    void TearDown() override {
        FrameProfiler& p = FrameProfiler::shared();
        p.setEnabled(false);
        p.setPassDetail(false);
        p.resetSummary();
        world.reset();
        GlesTest::TearDown();
    }

    static std::vector<std::string> names(int depth) {
        std::vector<std::string> out;
        for (const ProfileSample& s : FrameProfiler::shared().lastFrame()) {
            if (s.depth == depth) out.emplace_back(s.name());
        }
        return out;
    }

    std::unique_ptr<World> world;
};

TEST_F(FrameProfilerTest, OffRecordsNothing) {
    FrameProfiler& p = FrameProfiler::shared();
    const auto frames = p.frames();
    world->run(3, 1.0f / 60.0f);
    EXPECT_EQ(p.frames(), frames);
    EXPECT_EQ(p.begin("anything"), -1);
}

TEST_F(FrameProfilerTest, StagesOfAFrameInFrameOrderWithTheirPasses) {
    FrameProfiler& p = FrameProfiler::shared();
    p.setEnabled(true);
    world->run(10, 1.0f / 60.0f);
    const std::vector<std::string> expected{"physics", "update",    "tasks",   "late update",
                                            "scene",   "TwoPassEffect", "present", "end frame"};
    EXPECT_EQ(names(0), expected);
    EXPECT_TRUE(names(1).empty());

    const auto effect = p.stage("TwoPassEffect");
    EXPECT_EQ(effect.count, 1);
    EXPECT_EQ(effect.passes, 2);
    double sum = 0.0;
    for (const ProfileSample& s : p.lastFrame()) {
        EXPECT_GE(s.cpuMs, 0.0) << s.name();
        EXPECT_GE(s.gpuMs, s.cpuMs) << s.name();  // finish-timed: issue time plus the wait
        sum += s.gpuMs;
    }
    EXPECT_LE(sum, p.lastFrameMs());

    // Ten frames of the same scene: each stage ran in each of them, once.
    ASSERT_EQ(p.summary().size(), expected.size());
    for (const auto& stage : p.summary()) {
        EXPECT_EQ(stage.frames, 10u) << stage.name();
        EXPECT_EQ(stage.runs, 10u) << stage.name();
    }
    EXPECT_EQ(p.summary()[5].passes, 20u);
    EXPECT_EQ(p.summaryFrames(), 10u);
}

TEST_F(FrameProfilerTest, PassDetailTimesEveryPassInsideItsStage) {
    FrameProfiler& p = FrameProfiler::shared();
    p.setEnabled(true);
    p.setPassDetail(true);
    world->run(2, 1.0f / 60.0f);
    const auto frame = p.lastFrame();
    std::vector<std::string> passes;
    bool insideEffect = false;
    for (const ProfileSample& s : frame) {
        if (s.depth == 0) insideEffect = std::strcmp(s.name(), "TwoPassEffect") == 0;
        if (s.depth == 1) {
            EXPECT_TRUE(insideEffect) << s.name() << " outside the effect";
            EXPECT_EQ(s.passes, 1);
            passes.emplace_back(s.name());
        }
    }
    // The scene's renderers are drawn by the camera path, which is one stage, not passes.
    EXPECT_EQ(passes, (std::vector<std::string>{"Hidden/BlitCopy#0", "Hidden/BlitCopy#0"}));
    EXPECT_EQ(p.stage("TwoPassEffect").passes, 2);
}

TEST_F(FrameProfilerTest, TheSummaryGivesAStageThatRunsInSomeFramesItsCostPerRun) {
    FrameProfiler& p = FrameProfiler::shared();
    p.setEnabled(true);
    auto* effect = world->findObjectOfType<TwoPassEffect>();
    for (int frame = 0; frame < 8; ++frame) {
        effect->setEnabled(frame % 4 == 0);  // the effect runs in two frames of eight
        world->run(1, 1.0f / 60.0f);
    }
    const std::string table = formatProfileSummary(p);
    const std::size_t at = table.find("TwoPassEffect");
    ASSERT_NE(at, std::string::npos) << table;
    double share = 0, runs = 0, cpuMs = 0, gpuMs = 0, passes = 0, perRun = 0;
    ASSERT_EQ(std::sscanf(table.c_str() + at, "TwoPassEffect %lf %% %lf %lf %lf %lf %lf", &share,
                          &runs, &cpuMs, &gpuMs, &passes, &perRun),
              6)
        << table;
    EXPECT_EQ(share, 25.0);
    EXPECT_EQ(runs, 0.25);
    EXPECT_EQ(passes, 0.5);
    EXPECT_GT(perRun, 0.0);
    EXPECT_NEAR(perRun, gpuMs * 4.0, 0.003) << table;  // the table rounds to 3 decimals
}

TEST(FrameProfiler, NamesAreCutToTheirBufferAndScopesLeftOpenCloseWithTheFrame) {
    FrameProfiler& p = FrameProfiler::shared();
    p.setEnabled(true);
    p.beginFrame();
    const std::string longName(200, 'x');
    const int outer = p.begin(longName);
    p.begin("inner", 3);
    p.beginFrame();  // a world stepped inside another joins its frame
    p.endFrame();
    p.end(outer);  // closes "inner#3" too
    p.begin("left open");
    p.endFrame();
    p.setEnabled(false);
    p.resetSummary();
    const auto frame = p.lastFrame();
    ASSERT_EQ(frame.size(), 3u);
    EXPECT_EQ(std::string(frame[0].name()), longName.substr(0, ProfileSample::kMaxName - 1));
    EXPECT_EQ(std::string(frame[1].name()), "inner#3");
    EXPECT_EQ(frame[1].depth, 1);
    EXPECT_EQ(std::string(frame[2].name()), "left open");
    EXPECT_EQ(frame[2].depth, 0);
}

}  // namespace
}  // namespace lurk::engine
