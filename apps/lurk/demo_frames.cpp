/*
 * Turns a demo run into picture files. attach() makes the graphics device and adds the render and
 * UI systems; after that drawsStepEndingAt() decides before each step whether it is drawn,
 * onEvent() hears what happens, and afterStep() reads the screen back, saves the frame and keeps a
 * reduced copy. finish() lays the copies out on a sheet and takes the screenshot, so it needs the
 * world still alive. Once failed_ is set, no more frames are drawn. Texture rows count from the
 * bottom but the layout counts from the top, so rows are flipped where pixels are placed.
 */
#include "apps/lurk/demo_frames.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "engine/core/log.h"
#include "engine/render/device.h"
#include "engine/render/png.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"
#include "engine/scene/world.h"
#include "engine/ui/ui_system.h"
#include "projection/orvix.h"

namespace lurk::app {

using namespace lurk::engine;

namespace {

// A 5 x 7 font of the characters a game time needs; each row is five bits, the highest left.
struct Glyph {
    char c;
    std::array<std::uint8_t, 7> rows;
};
constexpr std::array<Glyph, 13> kGlyphs{{
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'s', {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E}},
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
}};

// Null for a character outside the table; drawLabel() then leaves a blank cell.
const Glyph* glyphOf(char c) {
    for (const Glyph& g : kGlyphs) {
        if (g.c == c) return &g;
    }
    return nullptr;
}

constexpr int kReduce = 4;  // contact-sheet cells are a quarter of a frame in each direction

}  // namespace

void drawLabel(Texture2D& image, int x, int y, std::string_view text, int scale) {
    const Color32 white{235, 235, 235, 255};
    for (char c : text) {
        if (const Glyph* g = glyphOf(c)) {
            for (int row = 0; row < 7; ++row) {
                for (int column = 0; column < 5; ++column) {
                    // 0x10 is the leftmost of the five bits: for a row of 0x11 columns 0 and 4 are
                    // drawn and 1 to 3 stay empty.
                    if ((g->rows[static_cast<std::size_t>(row)] & (0x10 >> column)) == 0) continue;
                    for (int dy = 0; dy < scale; ++dy) {
                        for (int dx = 0; dx < scale; ++dx) {
                            const int px = x + column * scale + dx;
                            // Picture row y counts from the top; texture rows from the bottom.
                            const int py = image.height() - 1 - (y + row * scale + dy);
                            // Pixels outside the image are dropped, so a label may start or end
                            // beyond its edges.
                            if (px >= 0 && px < image.width() && py >= 0 && py < image.height()) {
                                image.setPixel(px, py, white);
                            }
                        }
                    }
                }
            }
        }
        // Five font columns and an empty one. Unknown characters advance too, so the width depends
        // only on the length of the text, which writeSheet() relies on to centre it.
        x += 6 * scale;
    }
}

std::unique_ptr<Texture2D> reduce(const Texture2D& image, int factor) {
    // A remainder is cut off: 1283 / 4 gives 320 columns, and the last three source columns are
    // not read. An image smaller than the factor still gives one pixel.
    const int w = std::max(1, image.width() / factor);
    const int h = std::max(1, image.height() / factor);
    auto out = std::make_unique<Texture2D>(w, h, TextureFormat::RGB24, false);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int r = 0, g = 0, b = 0, n = 0;
            for (int dy = 0; dy < factor; ++dy) {
                for (int dx = 0; dx < factor; ++dx) {
                    const int sx = x * factor + dx, sy = y * factor + dy;
                    // Met only when the image is smaller than the factor; the average is then
                    // taken over the n pixels that exist.
                    if (sx >= image.width() || sy >= image.height()) continue;
                    const Color32 c = image.getPixel(sx, sy);
                    r += c.r;
                    g += c.g;
                    b += c.b;
                    ++n;
                }
            }
            n = std::max(n, 1);
            out->setPixel(x, y, Color32{static_cast<std::uint8_t>(r / n),
                                        static_cast<std::uint8_t>(g / n),
                                        static_cast<std::uint8_t>(b / n), 255});
        }
    }
    return out;
}

FrameCapture::FrameCapture(std::filesystem::path folder, float every, int width, int height)
    : folder_(std::move(folder)), every_(every), width_(width), height_(height) {}

// Defined here because the header only forward-declares Device, and destroying device_ needs the
// complete type.
FrameCapture::~FrameCapture() = default;

void FrameCapture::attach(World& world) {
    // The device belongs to the capture, not to the world. runDemo() keeps the capture outside
    // playDemoLevel(), so the device outlives the world that draws with it.
    auto made = createDevice(DeviceKind::Gles, {.screenWidth = width_, .screenHeight = height_});
    if (!made.device) {
        Log::error("lurk demo: no graphics device for the frames: " + made.error);
        failed_ = true;
        return;
    }
    device_ = std::move(made.device);
    // The frames are read back from the screen; nobody looks at it live.
    world.addSystem(std::make_unique<RenderSystem>()).presentEachFrame = false;
    world.addSystem(std::make_unique<UiSystem>());
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (error) {
        Log::error("lurk demo: cannot make the folder \"" + printable(folder_.string()) +
                   "\": " + error.message());
        failed_ = true;
    }
}

// Asked before the step, because rendering has to be switched on ahead of it. A blow noticed
// during one step (struckPending_) is therefore drawn in the next one, even between two grid
// times.
bool FrameCapture::drawsStepEndingAt(double time) {
    stepEnd_ = time;
    if (failed_ || !device_) return false;
    struckDrawing_ = struckPending_;
    // A little slack, so that a draw time on the frame grid is not missed by rounding.
    return struckDrawing_ || time + 1e-6 >= nextDraw_;
}

// Example with every_ at 2: nextDraw_ starts at 0, so the first step is drawn and moves it to 2. A
// struck frame at 5.3 s is saved as well but leaves nextDraw_ at 6. The loop at the end needs
// every_ above zero to finish.
void FrameCapture::afterStep(World& world, bool drawn) {
    (void)world;
    if (!drawn || failed_) return;
    std::unique_ptr<Texture2D> image = Screen::capture();
    if (!image) {
        failed_ = true;
        return;
    }
    Frame frame;
    frame.time = static_cast<float>(stepEnd_);
    frame.struck = struckDrawing_;
    if (!writeFrame(*image, frame)) return;
    // Added only after its file is written. writeFrame() numbers files by the size of this list,
    // so the numbers run from 00 without gaps.
    frames_.push_back(std::move(frame));
    if (struckDrawing_) {
        struckPending_ = false;
        struckDrawing_ = false;
    }
    // The next frame of the grid after this step (a struck frame between two grid frames
    // leaves the grid as it was).
    while (nextDraw_ <= stepEnd_ + 1e-6) nextDraw_ += static_cast<double>(every_);
}

void FrameCapture::onEvent(const DemoTimelineEntry& entry) {
    // The director reports this once as the glitch effect switches on, so one blow asks for one
    // extra frame.
    if (entry.event == DemoEvent::Glitches) struckPending_ = true;
}

bool FrameCapture::writeFrame(const Texture2D& image, Frame& frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%02zu.png", frames_.size());
    frame.file = folder_ / name;
    if (const std::error_code error = writeFile(frame.file, encodeToPNG(image))) {
        Log::error("lurk demo: cannot write \"" + printable(frame.file.string()) + "\": " +
                   error.message());
        failed_ = true;
        return false;
    }
    frame.thumbnail = reduce(image, kReduce);
    return true;
}

bool FrameCapture::writeSheet() {
    // A run without a drawn frame is no error here; no sheet is written.
    if (frames_.empty()) return true;
    const int cellW = frames_.front().thumbnail->width();
    const int cellH = frames_.front().thumbnail->height();
    const int columns = std::min<int>(kSheetColumns, static_cast<int>(frames_.size()));
    // Rounded up: 16 frames in 5 columns give (16 + 4) / 5 = 4 rows.
    const int rows = (static_cast<int>(frames_.size()) + columns - 1) / columns;
    const int gap = 4;
    // There is a gap at both outer edges too: five cells of 320 pixels need 5 * 320 + 6 * 4 =
    // 1624.
    const int sheetW = columns * cellW + (columns + 1) * gap;
    const int sheetH = rows * (cellH + kLabelHeight) + (rows + 1) * gap;
    Texture2D sheet(sheetW, sheetH, TextureFormat::RGB24, false);
    const Color32 background{18, 18, 22, 255};
    for (int y = 0; y < sheetH; ++y) {
        for (int x = 0; x < sheetW; ++x) sheet.setPixel(x, y, background);
    }
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        const Frame& f = frames_[i];
        const int column = static_cast<int>(i) % columns;
        const int row = static_cast<int>(i) / columns;
        const int left = gap + column * (cellW + gap);
        const int top = gap + row * (cellH + kLabelHeight + gap);
        for (int y = 0; y < cellH && y < f.thumbnail->height(); ++y) {
            for (int x = 0; x < cellW && x < f.thumbnail->width(); ++x) {
                // Thumbnail row y counts from its bottom; place it under `top` from the top.
                const int sheetY = sheetH - 1 - (top + (cellH - 1 - y));
                sheet.setPixel(left + x, sheetY, f.thumbnail->getPixel(x, y));
            }
        }
        char label[32];
        std::snprintf(label, sizeof label, "%.2f s", static_cast<double>(f.time));
        const int scale = 2;
        // Six font columns for each character: "12.00 s" is 7 * 6 * 2 = 84 pixels wide, so in a
        // cell of 320 it starts 118 pixels from the left.
        const int textW = static_cast<int>(std::string_view(label).size()) * 6 * scale;
        drawLabel(sheet, left + (cellW - textW) / 2, top + cellH + 4, label, scale);
        if (f.struck) {
            // The struck frame is marked with a red bar under its time.
            for (int x = left; x < left + cellW; ++x) {
                for (int dy = 0; dy < 2; ++dy) {
                    // Rows 20 and 21 of the 22-pixel band. The time above takes rows 4 to 17, so
                    // the two do not touch.
                    sheet.setPixel(x, sheetH - 1 - (top + cellH + kLabelHeight - 2 + dy),
                                   Color32{200, 40, 30, 255});
                }
            }
        }
    }
    const auto path = folder_ / "contact_sheet.png";
    if (const std::error_code error = writeFile(path, encodeToPNG(sheet))) {
        Log::error("lurk demo: cannot write \"" + printable(path.string()) + "\": " +
                   error.message());
        failed_ = true;
        return false;
    }
    return true;
}

bool FrameCapture::finish(World& world) {
    if (failed_ || !device_) return false;
    if (!writeSheet()) return false;
    GameObject* camera = world.find("PlayerCamera");
    auto* orvix = camera ? camera->getComponent<projection::Orvix>() : nullptr;
    if (!orvix) {
        Log::error("lurk demo: the level has no PlayerCamera with an Orvix for the screenshot");
        // failed_ stays false here: a level without the camera is bad content, so runDemo()
        // returns kExitUsage and not kExitFailure.
        return false;
    }
    // Set on the level's own component and not put back, since playDemoLevel() returns after this.
    orvix->screenshotWidth = finalWidth_;
    orvix->screenshotHeight = finalHeight_;
    orvix->screenshotRenderSizeFactor = finalFactor_;
    orvix->screenshotPassCount = static_cast<projection::ScreenshotPassCount>(finalPasses_);
    orvix->screenshotPassImproveSSAA = true;
    if (const std::error_code error = orvix->OffsreenScreenshot(folder_ / "final.png")) {
        Log::error("lurk demo: cannot write the final screenshot: " + error.message());
        failed_ = true;
        return false;
    }
    return true;
}

}  // namespace lurk::app
