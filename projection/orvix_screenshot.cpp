// Orvix: offscreen rendering into any render texture, and screenshots written as PNG files.
//
// A screenshot renders the projected image into its own render texture of the requested size.
// With several passes and screenshotPassImproveSSAA, each pass turns the projection by a
// sub-pixel jitter (projectionBias) and the passes are averaged byte by byte: edges come out
// smoothed as with supersampling.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/png.h"
#include "engine/render/render_texture.h"
#include "engine/render/texture2d.h"
#include "engine/scene/game_object.h"
#include "projection/orvix.h"

namespace lurk::projection {

using engine::Camera;
using engine::Log;
using engine::RenderTexture;
using engine::Texture2D;
using engine::TextureFormat;
using engine::Vector2;

namespace {

template <std::size_t N>
Vector2 patternEntry(const std::array<Vector2, N>& pattern, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= N) {
        Log::error("Orvix screenshot jitter index " + std::to_string(index) +
                   " is outside its pattern of " + std::to_string(N) + " entries.");
        return {0.0f, 0.0f};
    }
    return pattern[static_cast<std::size_t>(index)];
}

}  // namespace

void Orvix::RenderToTexture(RenderTexture* tex, float render_size_factor, int pass_count,
                            bool passes_call_update) {
    Camera* c = cam.get();
    RenderTexture* const savedTarget = targetTexture;
    const float savedFactor = renderSizeFactor;
    const engine::Rect savedCameraRect = c ? c->rect : engine::Rect{0.0f, 0.0f, 1.0f, 1.0f};
    const engine::Rect savedViewport = viewportRect;

    const bool hadTexture = UnlockTemporary();

    renderSizeFactor = render_size_factor;
    if (c) c->targetTexture = nullptr;
    // While tex is the target, the final viewport is tex's size and the composition goes there.
    targetTexture = tex;
    viewportRect = {0.0f, 0.0f, 1.0f, 1.0f};
    if (c) c->rect = {0.0f, 0.0f, 1.0f, 1.0f};

    RefreshViewport();

    for (int pass = 0; pass < pass_count; ++pass) {
        if (passes_call_update) {
            engine::GameObject& object = gameObject();
            object.sendMessage("FixedUpdate");
            object.sendMessage("Update");
            object.sendMessage("LateUpdate");
        }
        Render();
    }

    // The image hook of the last render gave its texture back; anything still set (a render
    // that did not reach the hook) is cleared with the target.
    if (c) c->targetTexture = nullptr;
    targetTexture = savedTarget;
    renderSizeFactor = savedFactor;
    if (c) c->rect = savedCameraRect;
    viewportRect = savedViewport;

    if (hadTexture) RefreshViewport();
}

void Orvix::RenderToTexture(RenderTexture* tex) {
    RenderToTexture(tex, renderSizeFactor, 1, false);
}

Vector2 Orvix::GetScreenshotMultipassBiasPattern(int sample_idx) const {
    switch (screenshotPassCount) {
        case ScreenshotPassCount::x2:
            return patternEntry(screenshotSamplesX2, sample_idx);
        case ScreenshotPassCount::x4:
            return patternEntry(screenshotSamplesX4, sample_idx);
        case ScreenshotPassCount::x8:
            return patternEntry(screenshotSamplesX8, sample_idx);
        case ScreenshotPassCount::x16:
            return patternEntry(screenshotSamplesX16, sample_idx);
        default:
            return {0.0f, 0.0f};
    }
}

std::error_code Orvix::OffsreenScreenshot(const std::filesystem::path& path) {
    const int w = screenshotWidth;
    const int h = screenshotHeight;
    // A pass count without a name still renders at least once.
    const int n = std::max(1, static_cast<int>(screenshotPassCount));

    RenderTexture shot(w, h, static_cast<int>(renderTextureDepthBits),
                       engine::RenderTextureFormat::ARGB32,
                       engine::RenderTextureReadWrite::Default);
    shot.setName("OrvixScreenshot");
    shot.setAutoGenerateMips(false);
    if (!shot.create()) {
        Log::error(
            "Unable to create screenshot's render texture (too high resolution ?). Final "
            "resolution was " +
            std::to_string(shot.width()) + "x" + std::to_string(shot.height()));
        return std::make_error_code(std::errc::value_too_large);
    }

    Texture2D result(w, h, TextureFormat::RGB24, false);
    RenderTexture* const previousActive = RenderTexture::active();
    const engine::Rect whole{0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h)};

    if (!screenshotPassImproveSSAA || n == 1) {
        RenderToTexture(&shot, screenshotRenderSizeFactor, n, true);
        RenderTexture::setActive(&shot);
        result.readPixels(whole, 0, 0);
    } else {
        Texture2D sample(w, h, TextureFormat::RGB24, false);
        // 32 bits per byte rather than 16: no pass count can make the sums overflow.
        std::vector<std::uint32_t> sum;
        for (int i = 0; i < n; ++i) {
            projectionBias = GetScreenshotMultipassBiasPattern(i);
            RenderToTexture(&shot, screenshotRenderSizeFactor, n, false);
            RenderTexture::setActive(&shot);
            sample.readPixels(whole, 0, 0);
            const std::span<const std::uint8_t> raw = sample.getRawTextureData();
            if (sum.empty()) sum.assign(raw.size(), 0u);
            for (std::size_t k = 0; k < raw.size(); ++k) sum[k] += raw[k];
        }
        const float inverse = 1.0f / static_cast<float>(n);
        std::vector<std::uint8_t> averaged(sum.size());
        for (std::size_t k = 0; k < sum.size(); ++k) {
            averaged[k] = static_cast<std::uint8_t>(
                static_cast<std::uint32_t>(inverse * static_cast<float>(sum[k])));
        }
        result.loadRawTextureData(averaged);
    }

    RenderTexture::setActive(previousActive);
    shot.release();

    std::error_code error;
    const std::vector<std::uint8_t> png = engine::encodeToPNG(result);
    if (png.empty()) {
        error = std::make_error_code(std::errc::io_error);
    } else {
        error = engine::writeFile(path, png);
    }

    // The jitter is undone even when the file could not be written.
    projectionBias = {0.0f, 0.0f};
    RefreshViewport();
    return error;
}

}  // namespace lurk::projection
