// LensEffectsDirtAndBloom's fused passes against the step-by-step chain (fusedPasses = false)
// on the GLES device: every Effect and lens type over blur counts and downsample factors,
// odd and zero among them, on a picture with bright spots, gradients and fine detail.
// The fused passes run the whole cone blur as one row and one column filter, where the chain
// rounds the image to 8 bits after each of its steps, so a few levels may differ; the bounds
// below are what the fused passes must stay within.

#include <algorithm>
#include <cstdlib>

#include "effects/cone_blur_weights.h"
#include "effects/lens_effects_dirt_and_bloom.h"
#include "effects_test_support.h"
#include "engine/render/quality_settings.h"

namespace lurk::effects::test {
namespace {

struct Difference {
    int maxLevel = 0;       // largest difference of any channel, in levels of 255
    double share = 0.0;     // share of pixels with any channel differing
    double shareOver2 = 0.0;  // share of pixels differing by more than 2 levels
    double mean = 0.0;        // mean of the largest channel difference over all pixels
};

Difference compare(const std::vector<Color32>& a, const std::vector<Color32>& b) {
    Difference d;
    int differing = 0, over2 = 0;
    long total = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const int m = std::max({std::abs(a[i].r - b[i].r), std::abs(a[i].g - b[i].g),
                                std::abs(a[i].b - b[i].b), std::abs(a[i].a - b[i].a)});
        d.maxLevel = std::max(d.maxLevel, m);
        if (m > 0) ++differing;
        if (m > 2) ++over2;
        total += m;
    }
    d.mean = static_cast<double>(total) / static_cast<double>(a.size());
    d.share = static_cast<double>(differing) / static_cast<double>(a.size());
    d.shareOver2 = static_cast<double>(over2) / static_cast<double>(a.size());
    return d;
}

class LensFusedGlesTest : public GlesEffectsTest {};

TEST_F(LensFusedGlesTest, FusedPassesMatchTheStepByStepChain) {
    // Sizes that no divisor splits evenly: 322 x 190 gives a quarter of 80 x 47.
    auto picture = makeLensTestPicture();
    const int w = picture->width(), h = picture->height();
    std::shared_ptr<Texture2D> dirt = makeLensTestDirt();
    std::shared_ptr<Texture2D> diffraction = makeLensTestDiffraction();
    QualitySettings& quality = QualitySettings::current();
    const ColorSpace saved = quality.activeColorSpace;
    for (const bool linear : {false, true}) {
    quality.activeColorSpace = linear ? ColorSpace::Linear : ColorSpace::Gamma;
    TemporaryPool::shared().clear();  // textures of the other colour space
    RenderTexture* source = TemporaryPool::shared().get(w, h, 0);
    Graphics::blit(picture.get(), source);

    struct Blur {
        int iterations, downsample;
    };
    const Blur blurs[] = {{0, 1}, {1, 3}, {3, 2}, {10, 6}, {7, 1}, {4, 5}};
    // With dirt and diffraction the lens image reaches the picture up to about 4 times over
    // (1 + 2.5 x dirt + diffraction), and so do its rounding differences; without them once.
    // sRGB textures (a linear project) round dark values more finely than the chain's
    // fixed-point filtering of them keeps: a few levels more where the lens image is sharp.
    struct Glass {
        bool textures;
        int maxLevel;
        double mean;
    };
    const Glass glasses[] = {linear ? Glass{true, 10, 2.5} : Glass{true, 8, 2.5},
                             linear ? Glass{false, 6, 1.5} : Glass{false, 2, 1.5}};
    for (const Glass& glass : glasses) {
    for (LensEffect effect : {LensEffect::BloomOnly, LensEffect::ChromaticAberrationOnly,
                              LensEffect::DirtOnly, LensEffect::DirtAndBloom,
                              LensEffect::DirtAndChromaticAberration}) {
        // In a linear project (sRGB textures) the effects that differ from the Gamma run
        // only by their final copy are left out, to keep the test short.
        if (linear && effect != LensEffect::DirtAndBloom && effect != LensEffect::DirtOnly) {
            continue;
        }
        for (Lens lensType : {Lens::BlurLens, Lens::ChromaticLens}) {
            for (const Blur& blur : blurs) {
                SCOPED_TRACE(::testing::Message()
                             << "effect " << static_cast<int>(effect) << " lens "
                             << static_cast<int>(lensType) << " blur " << blur.iterations
                             << " downsample " << blur.downsample << " dirt "
                             << glass.textures);
                auto& lens = addEffect<LensEffectsDirtAndBloom>();
                lens.Effect = effect;
                lens.LensType = lensType;
                if (glass.textures) {
                    lens.dirtTexture = dirt;
                    lens.diffractTexture = diffraction;
                }
                lens.blurIntensity = blur.iterations;
                lens.downsample = blur.downsample;
                lens.bloomIntensity = 1.5f;
                lens.bloomTint = Color{1.0f, 0.8f, 0.6f, 0.0f};
                lens.chromaticIntensity = 3.0f;
                lens.diffractIntensity = 1.0f;
                RenderTexture* reference = TemporaryPool::shared().get(w, h, 0);
                RenderTexture* made = TemporaryPool::shared().get(w, h, 0);
                // The first frame leaves the materials holding this frame's values.
                lens.fusedPasses = false;
                lens.onRenderImage(source, reference);
                lens.onRenderImage(source, reference);
                const auto expected = readBack(*reference);
                lens.fusedPasses = true;
                for (int frame = 0; frame < 2; ++frame) {
                    lens.onRenderImage(source, made);
                    const Difference d = compare(readBack(*made), expected);
                    const bool sameChain = effect == LensEffect::BloomOnly ||
                                           effect == LensEffect::ChromaticAberrationOnly;
                    if (sameChain) {
                        EXPECT_EQ(d.maxLevel, 0);
                    } else {
                        EXPECT_LE(d.maxLevel, glass.maxLevel) << "mean " << d.mean;
                        EXPECT_LE(d.mean, glass.mean) << "max " << d.maxLevel;
                    }
                    if (frame == 0 && !sameChain) {
                        std::printf("%s dirt %d effect %d lens %d blur %2d downsample %d: max %d "
                                    "levels, mean %.2f, %.2f %% of pixels differ, %.3f %% by "
                                    "more than 2\n",
                                    linear ? "linear" : "gamma", glass.textures,
                                    static_cast<int>(effect),
                                    static_cast<int>(lensType),
                                    blur.iterations, blur.downsample, d.maxLevel, d.mean,
                                    100.0 * d.share, 100.0 * d.shareOver2);
                    }
                }
                TemporaryPool::shared().release(reference);
                TemporaryPool::shared().release(made);
                EXPECT_EQ(TemporaryPool::shared().inUseCount(), 1u);  // the source
            }
        }
    }
    }
    TemporaryPool::shared().release(source);
    }
    quality.activeColorSpace = saved;
}

}  // namespace
}  // namespace lurk::effects::test
