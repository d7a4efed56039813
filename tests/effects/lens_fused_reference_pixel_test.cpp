// LensEffectsDirtAndBloom's fused passes against the lens shader as it was before their bright
// pass was split into a strip of quarter texels and a weighting pass, and before the passes
// got their sRGB and no-diffraction variants (reference_lens_shader.h): the same pictures,
// level for level, in Gamma and Linear projects, with and without dirt and diffraction
// textures, over blur counts and downsample factors, over several frames.

#include <algorithm>
#include <cstdlib>

#include "effects/cone_blur_weights.h"
#include "effects/lens_effects_dirt_and_bloom.h"
#include "effects_test_support.h"
#include "engine/render/quality_settings.h"
#include "reference_lens_shader.h"

namespace lurk::effects::test {
namespace {

class LensFusedReferenceGlesTest : public GlesEffectsTest {
protected:
    void SetUp() override {
        GlesEffectsTest::SetUp();
        if (!device) return;
        reference = Shader::loadFromSource(kReferenceLensShader, "reference lens");
        ASSERT_NE(reference, nullptr);
        ASSERT_TRUE(reference->isSupported());
    }

    // The earlier fused chain (bright pass straight into the blur size, the blur as the
    // component chose it, the copy up, the composite) with the values the component's lens
    // material holds after its frame, into `destination`.
    void drawReference(LensEffectsDirtAndBloom& lens, RenderTexture* source,
                       RenderTexture* destination) {
        TemporaryPool& pool = TemporaryPool::shared();
        Material material(*lens.LensMaterial());
        material.setShader(reference);
        const Vector4 blurSize = material.getVector("_BlurSize");
        RenderTexture* image = pool.get(static_cast<int>(blurSize.x), static_cast<int>(blurSize.y));
        material.setFloat("_SRGBTargets", image->sRGB() ? 1.0f : 0.0f);
        Graphics::blit(source, image, material, 4);
        RenderTexture* spare = nullptr;
        RenderTexture* blurred = image;
        if (lens.blurIntensity > 0) {
            spare = pool.get(image->width(), image->height());
            const bool chromatic = lens.LensType == Lens::ChromaticLens;
            if (lens.LensMaterial()->getTexture("_BlurWeights")) {
                // The component took the row and column passes: the same matrices.
                const float shift = chromatic ? lens.chromaticIntensity * 0.02f : 0.0f;
                Texture2D* r = rows.update(
                    {image->width(), lens.blurIntensity, lens.haloIntensity, shift, chromatic});
                Texture2D* c = columns.update(
                    {image->height(), lens.blurIntensity, lens.haloIntensity, shift, chromatic});
                material.setFloat("_BlurChannels", static_cast<float>(rows.channels()));
                material.setTexture("_BlurWeights", r);
                material.setFloat("_BlurTaps", static_cast<float>(rows.taps()));
                Graphics::blit(image, spare, material, 5);
                material.setTexture("_BlurWeights", c);
                material.setFloat("_BlurTaps", static_cast<float>(columns.taps()));
                Graphics::blit(spare, image, material, 6);
            } else {
                Material& blur = chromatic ? *lens.ChromMaterial() : *lens.BlurMaterial();
                for (int i = 0; i < lens.blurIntensity; ++i) {
                    if (i % 2 == 0)
                        lens.FourTapCone(image, spare, i, blur);
                    else
                        lens.FourTapCone(spare, image, i, blur);
                }
                if (lens.blurIntensity % 2 == 1) blurred = spare;
            }
        }
        RenderTexture* lensImage =
            pool.get(static_cast<int>(blurSize.z), static_cast<int>(blurSize.w));
        Graphics::blit(blurred, lensImage);
        material.setTexture("_Lens", lensImage);
        Graphics::blit(source, destination, material,
                       lens.Effect == LensEffect::DirtAndBloom ? 7 : 3);
        material.setTexture("_Lens", nullptr);
        for (RenderTexture* t : {image, spare, lensImage}) {
            if (t) pool.release(t);
        }
    }

    Shader* reference = nullptr;
    ConeBlurAxis rows;
    ConeBlurAxis columns;
};

TEST_F(LensFusedReferenceGlesTest, FusedPassesDrawTheEarlierFusedPicture) {
    // 322 x 190 gives a quarter of 80 x 47 that no divisor splits evenly; its strips of quarter
    // texels run from one short row (downsample 6) to 15 rows with a tail (downsample 1).
    auto picture = makeLensTestPicture();
    const int w = picture->width(), h = picture->height();
    std::shared_ptr<Texture2D> dirt = makeLensTestDirt();
    std::shared_ptr<Texture2D> diffraction = makeLensTestDiffraction();
    struct Blur {
        int iterations, downsample;
    };
    // Row and column passes (3, 10 and 4 steps at downsample 2 to 6) and cone steps (1).
    const Blur blurs[] = {{0, 1}, {10, 3}, {3, 2}, {10, 6}, {1, 1}, {4, 5}};
    // The textures: none, dirt only (the level's), dirt and diffraction.
    struct Glass {
        bool dirt, diffraction;
    };
    const Glass glasses[] = {{false, false}, {true, false}, {true, true}};

    QualitySettings& quality = QualitySettings::current();
    const ColorSpace saved = quality.activeColorSpace;
    for (const bool linear : {false, true}) {
        quality.activeColorSpace = linear ? ColorSpace::Linear : ColorSpace::Gamma;
        TemporaryPool::shared().clear();  // textures of the other colour space
        RenderTexture* source = TemporaryPool::shared().get(w, h, 0);
        Graphics::blit(picture.get(), source);
        for (const Glass& glass : glasses) {
            for (LensEffect effect : {LensEffect::DirtAndBloom, LensEffect::DirtOnly}) {
                for (Lens lensType : {Lens::BlurLens, Lens::ChromaticLens}) {
                    for (const Blur& blur : blurs) {
                        SCOPED_TRACE(::testing::Message()
                                     << (linear ? "linear" : "gamma") << " effect "
                                     << static_cast<int>(effect) << " lens "
                                     << static_cast<int>(lensType) << " blur " << blur.iterations
                                     << " downsample " << blur.downsample << " dirt " << glass.dirt
                                     << " diffraction " << glass.diffraction);
                        auto& lens = addEffect<LensEffectsDirtAndBloom>();
                        lens.Effect = effect;
                        lens.LensType = lensType;
                        if (glass.dirt) lens.dirtTexture = dirt;
                        if (glass.diffraction) lens.diffractTexture = diffraction;
                        lens.blurIntensity = blur.iterations;
                        lens.downsample = blur.downsample;
                        lens.bloomIntensity = 1.5f;
                        lens.bloomTint = Color{1.0f, 0.8f, 0.6f, 0.0f};
                        lens.chromaticIntensity = 3.0f;
                        lens.diffractIntensity = 1.0f;
                        RenderTexture* made = TemporaryPool::shared().get(w, h, 0);
                        RenderTexture* expected = TemporaryPool::shared().get(w, h, 0);
                        for (int frame = 0; frame < 3; ++frame) {
                            // Frame 0 also moves the bloom's values from the shader's defaults.
                            lens.bloomIntensity = frame == 2 ? 0.8f : 1.5f;
                            lens.onRenderImage(source, made);
                            drawReference(lens, source, expected);
                            const auto a = readBack(*made);
                            const auto b = readBack(*expected);
                            int differing = 0;
                            for (std::size_t i = 0; i < a.size(); ++i) {
                                if (a[i] != b[i]) ++differing;
                            }
                            EXPECT_EQ(differing, 0) << "frame " << frame;
                        }
                        TemporaryPool::shared().release(made);
                        TemporaryPool::shared().release(expected);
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
