// Orvix: render target sizing, sampling density, automatic factors and the temporary texture.
//
// The camera renders into a pool texture larger than the area it finally covers, so that the
// projection has enough source pixels where it magnifies. The size step measures the final
// viewport, multiplies it by renderSizeFactor and keeps the longest side within 16384 pixels.

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/render/quality_settings.h"
#include "engine/render/render_texture.h"
#include "engine/render/screen.h"
#include "engine/render/temporary_pool.h"
#include "engine/scene/game_object.h"
#include "projection/orvix.h"

namespace lurk::projection {

using engine::Camera;
using engine::Log;
using engine::RenderTexture;
using engine::RenderTextureDescriptor;
using engine::RenderTextureFormat;
using engine::TemporaryPool;

namespace {

// Truncation toward zero that saturates instead of overflowing (NaN gives 0), so that a wild
// factor cannot make undefined behaviour of the size arithmetic.
int truncateToInt(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483520.0f) return std::numeric_limits<int>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

void appendInt(std::string& text, int value) {
    char digits[16];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;
    text.append(digits, end);
}

// The colour space a descriptor gets by default: sRGB for 8-bit colour in a linear project.
bool defaultSRGB(RenderTextureFormat format) {
    return engine::formatHasSRGB(format) &&
           engine::QualitySettings::current().activeColorSpace == engine::ColorSpace::Linear;
}

bool isMeshType(OrvixType type) {
    return type == OrvixType::Pannini || type == OrvixType::AdaptivePannini ||
           type == OrvixType::Stereospherical;
}

}  // namespace

void Orvix::ComputeFinalViewportSize(int& w, int& h) const {
    if (targetTexture) {
        w = targetTexture->width();
        h = targetTexture->height();
    } else if (orvixTex) {
        // The camera is rendering into the temporary texture: its own pixel size is that
        // texture's, not the screen's.
        w = engine::Screen::width();
        h = engine::Screen::height();
    } else if (const Camera* c = cam.get()) {
        w = c->pixelWidth();
        h = c->pixelHeight();
    } else {
        w = 0;
        h = 0;
    }
}

void Orvix::CheckViewportSize() {
    if (!cam) return;
    const bool sizesChanged = ResizeRenderTarget();
    SetUpCamera(sizesChanged);
}

bool Orvix::ResizeRenderTarget() {
    const engine::Rect area = PixelRect();
    const int bw = truncateToInt(area.width);
    const int bh = truncateToInt(area.height);
    int w = truncateToInt(renderSizeFactor * static_cast<float>(bw));
    int h = truncateToInt(renderSizeFactor * static_cast<float>(bh));
    if (rtBaseW == bw && rtBaseH == bh && rtW == w && rtH == h) return false;

    rtBaseW = bw;
    rtBaseH = bh;
    // Only the longer side is tested. The half pixel in the lowered factor makes the next
    // product of the longer side come out at exactly the maximum, so the clamp holds.
    constexpr auto kMax = static_cast<float>(MaxRenderTextureSize);
    if (bw < bh) {
        if (h > MaxRenderTextureSize) {
            w = truncateToInt(static_cast<float>(bw) / static_cast<float>(bh) * kMax);
            h = MaxRenderTextureSize;
            renderSizeFactor = (kMax + 0.5f) / static_cast<float>(bh);
        }
    } else if (w > MaxRenderTextureSize) {
        h = truncateToInt(static_cast<float>(bh) / static_cast<float>(bw) * kMax);
        w = MaxRenderTextureSize;
        renderSizeFactor = (kMax + 0.5f) / static_cast<float>(bw);
    }
    rtW = w;
    rtH = h;
    return true;
}

// --- Sampling density ----------------------------------------------------------------------------

float Orvix::ProjectionMaxPixelScaling() {
    return isMeshType(projectionType) ? GetStereoProjectionCenterScaling() : 1.0f;
}

float Orvix::MinPixelSampleCount() {
    const float ratio = renderSizeFactor / ProjectionMaxPixelScaling();
    return ratio * ratio;
}

void Orvix::SetMinPixelSampleCount(float count) {
    renderSizeFactor = ProjectionMaxPixelScaling() * std::sqrt(count);
}

float Orvix::ScreenshotMinPixelSampleCount() {
    const float ratio = screenshotRenderSizeFactor / ProjectionMaxPixelScaling();
    return ratio * ratio;
}

void Orvix::SetScreenshotMinPixelSampleCount(float count) {
    screenshotRenderSizeFactor = ProjectionMaxPixelScaling() * std::sqrt(count);
}

void Orvix::AutoRenderSizeFactor(float beautify_power) {
    switch (projectionType) {
        case OrvixType::Pannini:
        case OrvixType::AdaptivePannini:
        case OrvixType::Stereospherical:
            renderSizeFactor = std::pow(GetStereoProjectionCenterScaling(), beautify_power);
            if (renderSizeFactor > MaxRenderSizeFactor) {
                renderSizeFactor = MaxRenderSizeFactor;
                Log::warning(
                    "Projection scale the viewport too much, some pixel will be downsampled.");
            } else if (renderSizeFactor < 1.0f) {
                // "\?" keeps the three question marks from reading as a trigraph.
                Log::warning("Abnormal projection pixel scaling (WTF?\?\?).");
            }
            return;
        case OrvixType::SimpleOversampling:
        case OrvixType::ObliqueOrthographic:
        case OrvixType::PseudoOrthographic:
            renderSizeFactor = 1.0f;
            return;
        case OrvixType::VorlaneBuiltinFisheye:
            break;
    }
    Log::error("Projection scale not computable.");
}

void Orvix::AutoProjectionPrecision() {
    const float s = ProjectionMaxPixelScaling();
    float x = 0.0f;
    switch (projectionType) {
        case OrvixType::Pannini:
        case OrvixType::AdaptivePannini:
            x = (s - 1.0f) * 1.2f;
            break;
        case OrvixType::Stereospherical:
            x = s - 1.0f;
            break;
        default:
            return;
    }
    int p = x > 0.0f ? truncateToInt(std::sqrt(x) * 64.0f) : 0;
    if (p <= 4) {
        p = 4;
    } else if (p >= 32) {
        p = 32;
    }
    projectionPrecision = p;
}

// --- The temporary texture ----------------------------------------------------------------------

void Orvix::LockTemporary() {
    Camera* c = cam.get();
    if (!c) return;
    const bool hdr = c->allowHDR;
    // Whatever was locked before goes back first, so orvixTex is none from here on.
    UnlockTemporary();

    RenderTextureDescriptor d;
    if (targetTexture) {
        d.colorFormat = engine::resolveFormat(targetTexture->format());
        d.depthBufferBits = targetTexture->depth();
        d.msaaSamples = targetTexture->antiAliasing();
        d.sRGB = targetTexture->sRGB() || defaultSRGB(d.colorFormat);
    } else {
        d.colorFormat = engine::resolveFormat(hdr ? RenderTextureFormat::DefaultHDR
                                                  : RenderTextureFormat::Default);
        d.depthBufferBits = static_cast<int>(renderTextureDepthBits);
        d.msaaSamples = rtMSAA;
        d.sRGB = defaultSRGB(d.colorFormat);
    }
    TemporaryPool& pool = TemporaryPool::shared();
    const bool hasSize = rtW >= 1 && rtH >= 1;
    if (hasSize) {
        d.width = rtW + multipleCameraQuickFixId;
        d.height = rtH;
        d.useMipMap = false;
        d.autoGenerateMips = false;
        orvixTex = pool.get(d);
    }

    if (orvixTex && orvixTex->isCreated()) {
        isResolutionSupported = true;
    } else if (hasSize) {
        bool created = false;
        if (orvixTex) {
            created = orvixTex->create() && orvixTex->isCreated();
            isResolutionSupported = created;
        } else {
            isResolutionSupported = false;
        }
        if (!created) {
            Log::error(
                "Orvix Error : Render Texture creation not supported, try a lower "
                "resolution than " +
                std::to_string(rtW) + "x" + std::to_string(rtH) + " ?");
            pool.release(orvixTex);
            orvixTex = nullptr;
        }
    }

    if (orvixTex) {
        textureName_.clear();
        textureName_ += "Orvix_RenderTexture for ";
        textureName_ += gameObject().name();
        textureName_ += ' ';
        appendInt(textureName_, rtW);
        textureName_ += 'x';
        appendInt(textureName_, rtH);
        textureName_ += " (fix=";
        appendInt(textureName_, multipleCameraQuickFixId);
        textureName_ += ')';
        orvixTex->setName(textureName_);
    }
    c->targetTexture = orvixTex;
}

bool Orvix::UnlockTemporary() {
    MultipleCameraQuickFixReset();
    TemporaryPool& pool = TemporaryPool::shared();
    RenderTexture* released = orvixTex;
    if (orvixTex) {
        pool.release(orvixTex);
        orvixTex = nullptr;
    }
    if (Camera* c = cam.get()) {
        // A temporary that someone left as this camera's target goes back to the pool too.
        RenderTexture* current = c->targetTexture;
        if (current && current != released &&
            current->name().find("OrvixTemp") != std::string::npos && pool.owns(current)) {
            pool.release(current);
        }
        c->targetTexture = nullptr;
    }
    return released != nullptr;
}

}  // namespace lurk::projection
