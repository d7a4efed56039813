#pragma once

// AutoOversamplingScript: sits on an Orvix camera and adapts renderSizeFactor to the measured
// frame rate. It counts the camera's pre-culls over a window of qualityUpdateTime seconds of
// wall-clock time (the world's clock); below fpsQualityDecreasing frames per second it lowers
// the factor by 0.1, above fpsQualityIncreasing it raises it by 0.1, keeping it between S and
// 2S (S the projection's centre scaling, 1 for the linear types): between one and four source
// samples per final pixel at the screen centre. After an adjustment the next pre-cull starts a
// new window. The Orvix picks the new factor up at its next refresh.

#include "engine/core/time.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "projection/orvix.h"

namespace lurk::projection {

class AutoOversamplingScript : public engine::Component {
public:
    // Designer settings.
    int fpsQualityIncreasing = 60;   // [Units: frames per second]
    int fpsQualityDecreasing = 55;   // [Units: frames per second]
    float qualityUpdateTime = 1.5f;  // length of a measuring window [Units: s]
    // Phase at and above which measuring stops; 1 or less never measures. [Limit: >= 2 to work]
    int qualityUpdateMargin = 2;

    std::string_view typeName() const override { return "AutoOversamplingScript"; }
    void fields(engine::FieldVisitor& v) override;

    void start() override;
    void onPreCull() override;

    // Read-only views, for tools and tests.
    float RenderingFPS() const { return renderingFPS; }
    int FrameCount() const { return frameCount; }
    int DetectTime() const { return detectTime; }

private:
    float renderingFPS = 60.0f;
    int frameCount = 0;
    engine::WallTime lastTime{};
    engine::Ref<Orvix> orvix;
    int detectTime = 1;  // 0 while measuring, 1 right after an adjustment
};

}  // namespace lurk::projection
