#pragma once

// `lurk demo --frames DIR`: draws the player's view (through the projection and every effect
// of the player's camera, with the user interface over it) every few seconds of game time and
// at the moment the player is struck, saves each frame, lays them out on a contact sheet with
// the game time under each, and ends with a supersampled screenshot of the last view.
//
//   DIR/frame_00.png ...   the frames, in order (frameWidth x frameHeight)
//   DIR/contact_sheet.png  the frames reduced to a quarter, five to a row, time under each
//   DIR/final.png          the last view through the projection's offscreen screenshot
//                          (1920 x 1080, rendered at twice the size, four jittered passes)

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "apps/lurk/demo_level.h"
#include "engine/render/texture2d.h"

namespace lurk::engine {
class Device;
}

namespace lurk::app {

class FrameCapture final : public DemoCapture {
public:
    struct Frame {
        float time = 0.0f;  // [Units: s of game time]
        bool struck = false;  // drawn as the player was struck
        std::filesystem::path file;
        std::unique_ptr<engine::Texture2D> thumbnail;  // a quarter of the frame's size
    };

    FrameCapture(std::filesystem::path folder, float every, int width, int height);
    ~FrameCapture() override;

    void attach(engine::World& world) override;
    bool drawsStepEndingAt(double time) override;
    void afterStep(engine::World& world, bool drawn) override;
    void onEvent(const DemoTimelineEntry& entry) override;
    bool finish(engine::World& world) override;

    // The final screenshot: its size, the factor its source is rendered at, and the jittered
    // passes averaged (1, 2, 4, 8 or 16). Default: 1920 x 1080, 2, 4.
    void setFinalScreenshot(int width, int height, float factor, int passes) {
        finalWidth_ = width;
        finalHeight_ = height;
        finalFactor_ = factor;
        finalPasses_ = passes;
    }

    const std::vector<Frame>& frames() const { return frames_; }
    const std::filesystem::path& folder() const { return folder_; }
    // Whether attach() got a graphics device (the GLES one); without it nothing is drawn.
    bool hasDevice() const { return device_ != nullptr; }
    // Whether the frames could not be made or written (a failure at run time, not of content).
    bool failed() const { return failed_ || !device_; }

    static constexpr int kSheetColumns = 5;
    static constexpr int kLabelHeight = 22;  // [Units: pixels] the band under each frame

private:
    bool writeFrame(const engine::Texture2D& image, Frame& frame);
    bool writeSheet();

    std::filesystem::path folder_;
    float every_;
    int width_, height_;
    std::unique_ptr<engine::Device> device_;
    double nextDraw_ = 0.0;
    bool struckPending_ = false;
    bool struckDrawing_ = false;
    double stepEnd_ = 0.0;
    std::vector<Frame> frames_;
    bool failed_ = false;
    int finalWidth_ = 1920, finalHeight_ = 1080;
    float finalFactor_ = 2.0f;
    int finalPasses_ = 4;
};

// Draws `text` (digits, '.', 's', ' ') in white into `image` with its top-left corner at
// (x, y) in picture coordinates (y down from the top), each font pixel `scale` pixels wide.
void drawLabel(engine::Texture2D& image, int x, int y, std::string_view text, int scale);

// `image` reduced by `factor` in each direction (box filter).
std::unique_ptr<engine::Texture2D> reduce(const engine::Texture2D& image, int factor);

}  // namespace lurk::app
