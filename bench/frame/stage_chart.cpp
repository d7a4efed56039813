// stage_chart: draws the bar chart of docs/performance.md with the engine's own PNG writer.
//
//   stage_chart chart.txt docs/images/frame_stages.png
//
// chart.txt: a title line, then one line per stage, "NAME BEFORE AFTER" (the stage's cost in
// plain 720p blits before and after the work; NAME without spaces, '_' shows as a space). Each
// stage gets two bars, before (grey) and after (orange), with their values; a dashed line marks
// the goal given on the title line's end as "goal=N" (optional).

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/render/png.h"
#include "engine/render/texture2d.h"

namespace {

using lurk::engine::Color32;

// A 5 x 7 pixel font: each glyph is seven rows, bit 4 the leftmost pixel.
struct Glyph {
    char c;
    std::array<std::uint8_t, 7> rows;
};
// text() searches this table from the start. It holds capitals, digits and some punctuation but no
// space. In 'L', six rows of 0x10 light the leftmost column and the last, 0x1F, lights all five
// pixels.
constexpr Glyph kFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}}, {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}}, {'=', {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
};

// An image in memory that starts opaque white, stored row by row with row 0 at the top. Later
// drawing covers earlier drawing, so the order of calls decides what shows where shapes overlap.
class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height), Color32{255, 255, 255, 255}) {}

    // (x, y) from the top left.
    void fill(int x0, int y0, int w, int h, Color32 c) {
        // Clipped to the canvas on all four sides, because at() does no range check; a long title
        // or label is cut at the edge. With x0 = -3 and w = 5, columns 0 and 1 are painted.
        for (int y = std::max(0, y0); y < std::min(height_, y0 + h); ++y) {
            for (int x = std::max(0, x0); x < std::min(width_, x0 + w); ++x) at(x, y) = c;
        }
    }
    // Text at a scale of `s` pixels per font pixel; returns the width drawn.
    int text(int x, int y, const std::string& s, int scale, Color32 c) {
        int cx = x;
        for (char ch : s) {
            // The font has capitals only, so ASCII small letters are folded onto them; other bytes
            // pass through unchanged.
            char u = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
            if (u == '_') u = ' ';
            for (const Glyph& g : kFont) {
                if (g.c != u) continue;
                for (int row = 0; row < 7; ++row) {
                    for (int col = 0; col < 5; ++col) {
                        // Column 0 tests bit 4 and column 4 tests bit 0; each set bit becomes a
                        // square of scale by scale pixels.
                        if (g.rows[static_cast<std::size_t>(row)] & (0x10 >> col)) {
                            fill(cx + col * scale, y + row * scale, scale, scale, c);
                        }
                    }
                }
                break;
            }
            // Five font pixels and one of spacing. This stands outside the glyph search, so a
            // space or a character without a glyph still leaves a gap of full width.
            cx += 6 * scale;
        }
        return cx - x;
    }
    static int textWidth(const std::string& s, int scale) { return static_cast<int>(s.size()) * 6 * scale; }

    std::unique_ptr<lurk::engine::Texture2D> texture() const {
        auto t = std::make_unique<lurk::engine::Texture2D>(width_, height_,
                                                           lurk::engine::TextureFormat::RGB24, false);
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const Color32 c = pixels_[static_cast<std::size_t>(y * width_ + x)];
                t->setPixel(x, height_ - 1 - y, c);  // textures store the bottom row first
            }
        }
        return t;
    }

private:
    Color32& at(int x, int y) { return pixels_[static_cast<std::size_t>(y * width_ + x)]; }
    int width_, height_;
    std::vector<Color32> pixels_;
};

std::string format(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", v);
    return b;
}

}  // namespace

// Returns 2 for a wrong argument count, and 1 when the chart cannot be read, has no usable row, or
// the picture cannot be written. The rows are all read before drawing starts, since their number
// sets the height and their largest value the scale.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: stage_chart CHART.txt OUT.png\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "stage_chart: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string title;
    std::getline(in, title);
    // Zero stands for no goal: it leaves the scale alone and no dashed line is drawn.
    double goal = 0.0;
    if (auto at = title.find("goal="); at != std::string::npos) {
        goal = std::stod(title.substr(at + 5));
        // Everything from "goal=" on is dropped from the drawn title: "Frame cost goal=16" gives a
        // goal of 16 and the title "Frame cost ".
        title = title.substr(0, at);
    }
    struct Row {
        std::string name;
        double before, after;
    };
    std::vector<Row> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Row r;
        // A line without a name and two numbers, such as a blank one, is skipped without a
        // message; text after the third field is ignored.
        if (fields >> r.name >> r.before >> r.after) rows.push_back(r);
    }
    if (rows.empty()) {
        std::fprintf(stderr, "stage_chart: no stages in %s\n", argv[1]);
        return 1;
    }

    const int scale = 2;
    const int labelWidth = 200;
    const int plotWidth = 620;
    const int rowHeight = 52;
    const int top = 60;
    // The 90 pixels on the right leave room for the value printed after the longest bar.
    const int width = labelWidth + plotWidth + 90;
    const int height = top + rowHeight * static_cast<int>(rows.size()) + 50;
    // The goal takes part in the maximum, so its line stays inside the plot even when every bar is
    // shorter.
    double most = goal;
    for (const Row& r : rows) most = std::max({most, r.before, r.after});
    // One scale for all rows, with 5% to spare. If the largest value is 40, a blit is 620 / 42 =
    // 14.76 pixels and that bar is 590 of the 620 wide.
    const double pixelsPerBlit = plotWidth / (most * 1.05);

    Canvas canvas(width, height);
    const Color32 ink{30, 30, 30, 255}, before{150, 150, 150, 255}, after{230, 120, 20, 255};
    canvas.text(12, 14, title, scale, ink);
    // Legend.
    canvas.fill(12, 38, 14, 10, before);
    // The size works out as 1, half that of the title, so "before" takes 36 pixels and ends at 68,
    // clear of the next swatch at 100.
    canvas.text(32, 38, "before", 1 * scale - 1, ink);
    canvas.fill(100, 38, 14, 10, after);
    canvas.text(120, 38, "after", 1 * scale - 1, ink);
    canvas.text(200, 38, "(plain 720p blits, same run)", 1, ink);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const int y = top + static_cast<int>(i) * rowHeight;
        canvas.text(12, y + 14, r.name, scale, ink);
        // At least one pixel, so that a stage costing next to nothing still shows: at 14.76 pixels
        // per blit, 0.05 blits would truncate to 0.
        const int wb = std::max(1, static_cast<int>(r.before * pixelsPerBlit));
        const int wa = std::max(1, static_cast<int>(r.after * pixelsPerBlit));
        // Within the 52 pixels of a row, the first bar covers 4 to 21 and the second 24 to 41; the
        // rest separates it from the next stage.
        canvas.fill(labelWidth, y + 4, wb, 18, before);
        canvas.text(labelWidth + wb + 6, y + 6, format(r.before), scale, ink);
        canvas.fill(labelWidth, y + 24, wa, 18, after);
        canvas.text(labelWidth + wa + 6, y + 26, format(r.after), scale, ink);
    }
    // Axis and the goal.
    const int axisTop = top - 4;
    const int axisBottom = top + rowHeight * static_cast<int>(rows.size());
    // One pixel left of where the bars begin, so it hides none of their length.
    canvas.fill(labelWidth - 1, axisTop, 1, axisBottom - axisTop, ink);
    if (goal > 0.0) {
        // Same origin and truncation as the bars, so a bar that exactly meets the goal ends just
        // before this line.
        const int gx = labelWidth + static_cast<int>(goal * pixelsPerBlit);
        // Dashes of 4 pixels with gaps of 4, drawn after the bars so that the line stays visible
        // across those that pass the goal.
        for (int y = axisTop; y < axisBottom; y += 8) canvas.fill(gx, y, 2, 4, Color32{200, 30, 30, 255});
        canvas.text(gx - 30, axisBottom + 8, "goal " + format(goal), scale, Color32{200, 30, 30, 255});
    }

    // The temporary texture lives until the end of this statement, long enough for the encoder to
    // read it.
    const auto png = lurk::engine::encodeToPNG(*canvas.texture());
    if (const std::error_code e = lurk::engine::writeFile(argv[2], png)) {
        std::fprintf(stderr, "stage_chart: cannot write %s: %s\n", argv[2], e.message().c_str());
        return 1;
    }
    return 0;
}
