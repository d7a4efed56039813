// AutoOversamplingScript: renderSizeFactor follows the frame rate measured on the world's clock.

#include "projection/auto_oversampling_script.h"

#include "orvix_test_support.h"

namespace lurk::projection::test {
namespace {

// Reads the centre scaling in each pre-cull, after the script: the state the script saw (the
// scaling follows the camera's aspect, which the image hook resets).
class ScalingProbe : public Component {
public:
    float scaling = 0.0f;
    float samples = 0.0f;  // MinPixelSampleCount with the factor the script left
    void onPreCull() override {
        Orvix* orvix = getComponent<Orvix>();
        scaling = orvix->GetStereoProjectionCenterScaling();
        samples = orvix->MinPixelSampleCount();
    }
};

class AutoOversamplingScriptTest : public OrvixTest {
protected:
    Orvix& build(OrvixType type, float factor, int margin = 2) {
        clock = std::make_shared<ManualClock>();
        world().setClock(clock);
        Orvix& orvix = addOrvixCamera([&](Camera&, Orvix& o) {
            o.projectionType = type;
            o.renderSizeFactor = factor;
        });
        script = &orvix.gameObject().addComponent<AutoOversamplingScript>();
        script->qualityUpdateMargin = margin;
        scaling = &orvix.gameObject().addComponent<ScalingProbe>();
        return orvix;
    }
    // One camera frame per step: the first starts a window, then `frames` frames are counted,
    // the last one after the window has lasted 1.6 s.
    void measure(int frames) {
        step();  // start, and the pre-cull that opens the window
        for (int i = 1; i < frames; ++i) step();
        clock->advance(1.6);
        step();
    }

    std::shared_ptr<ManualClock> clock;
    AutoOversamplingScript* script = nullptr;
    ScalingProbe* scaling = nullptr;
};

TEST_F(AutoOversamplingScriptTest, LinearFactorStepsByATenthBetweenOneAndTwo) {
    struct Case {
        int frames;  // counted in the 1.5 s window
        float factor;
        float expected;
    };
    const Case cases[] = {
        {50, 1.3f, 1.2f},                                         // 33.3 fps: down
        {50, 1.05f, 1.0f},                                        // clamped to S = 1
        {50, 1.0f, 1.0f},                                         // at S already
        {100, 1.95f, 2.0f},                                       // 66.7 fps: up, clamped to 2S
        {100, 2.0f, 2.0f},  {100, 1.3f, 1.4f}, {84, 1.3f, 1.3f},  // 56 fps: between the thresholds
        {90, 1.3f, 1.3f},                                         // exactly 60 fps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames at " + std::to_string(c.factor));
        world_.reset();
        Orvix& orvix = build(OrvixType::SimpleOversampling, c.factor);
        measure(c.frames);
        EXPECT_FLOAT_EQ(orvix.renderSizeFactor, c.expected);
        EXPECT_FLOAT_EQ(script->RenderingFPS(), static_cast<float>(c.frames) / 1.5f);
    }
}

TEST_F(AutoOversamplingScriptTest, AdjustsOncePerWindowThenMeasuresAgain) {
    Orvix& orvix = build(OrvixType::SimpleOversampling, 1.5f);
    measure(20);
    EXPECT_FLOAT_EQ(orvix.renderSizeFactor, 1.4f);
    EXPECT_EQ(script->DetectTime(), 1);
    // No window is open yet: frames without time change nothing.
    step(30);
    EXPECT_FLOAT_EQ(orvix.renderSizeFactor, 1.4f);
    clock->advance(1.6);
    step();
    EXPECT_FLOAT_EQ(orvix.renderSizeFactor, 1.3f);
}

TEST_F(AutoOversamplingScriptTest, AWindowEndsOnlyOnceItHasLastedLongerThanItsLength) {
    Orvix& orvix = build(OrvixType::SimpleOversampling, 1.5f);
    step();  // start, and the pre-cull that opens the window
    for (int i = 1; i < 20; ++i) step();
    clock->advance(1.5);  // exactly qualityUpdateTime: still measuring
    step();
    EXPECT_FLOAT_EQ(orvix.renderSizeFactor, 1.5f);
    EXPECT_EQ(script->DetectTime(), 0);
    EXPECT_EQ(script->FrameCount(), 20);
    clock->advance(0.001);
    step();
    EXPECT_FLOAT_EQ(orvix.renderSizeFactor, 1.4f);  // 21 frames in 1.5 s: too slow
    EXPECT_EQ(script->DetectTime(), 1);
}

TEST_F(AutoOversamplingScriptTest, MeshProjectionsStayBetweenTheCentreScalingAndTwiceIt) {
    // The centre scaling S moves a little with the texture's aspect, so each check takes the
    // S that the script saw.
    struct Case {
        int frames;
        float factorTimesS;  // the start factor, in units of S as measured first
        float expectedSampleCount;
    };
    const Case cases[] = {{30, 1.05f, 1.0f}, {120, 1.95f, 4.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        world_.reset();
        build(OrvixType::Pannini, 1.0f);
        step();
        const float s0 = scaling->scaling;
        ASSERT_GT(s0, 1.01f);

        world_.reset();
        Orvix& orvix = build(OrvixType::Pannini, c.factorTimesS * s0);
        measure(c.frames);
        const float s = scaling->scaling;
        const float expected = c.expectedSampleCount == 1.0f ? s : 2.0f * s;
        EXPECT_FLOAT_EQ(orvix.renderSizeFactor, expected);
        EXPECT_NEAR(scaling->samples, c.expectedSampleCount, 1e-5f);
    }
}

TEST_F(AutoOversamplingScriptTest, MarginOfOneNeverMeasures) {
    Orvix& orvix = build(OrvixType::SimpleOversampling, 1.5f, 1);
    measure(10);
    clock->advance(5.0);
    step(5);
    EXPECT_FLOAT_EQ(orvix.renderSizeFactor, 1.5f);
    EXPECT_EQ(script->FrameCount(), 0);
    EXPECT_GT(script->DetectTime(), 10);
}

}  // namespace
}  // namespace lurk::projection::test
