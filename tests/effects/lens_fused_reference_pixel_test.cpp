// LensEffectsDirtAndBloom's fused passes against the lens shader as it was before their bright
// pass was split into a strip of quarter texels and a weighting pass, and before the passes
// got their sRGB and no-diffraction variants (reference_lens_shader.h): the same pictures,
// level for level, in Gamma and Linear projects, with and without dirt and diffraction
// textures, over blur counts and downsample factors, over several frames; and at other sizes,
// where the strips and bands of the blur-size images have tails and few texels. The copy up
// from the bands against the copy of the image itself, byte for byte.

#include <algorithm>
#include <cstdlib>
#include <random>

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

    // Runs the component and the reference for three frames into textures of the source's size
    // and expects the same bytes.
    void expectTheReferencePicture(LensEffectsDirtAndBloom& lens, RenderTexture* source) {
        RenderTexture* made = TemporaryPool::shared().get(source->width(), source->height(), 0);
        RenderTexture* expected =
            TemporaryPool::shared().get(source->width(), source->height(), 0);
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
    }

    Shader* reference = nullptr;
    ConeBlurAxis rows;
    ConeBlurAxis columns;
};

// A picture of any size like the lens tests' one: bright spots, a bright corner, gradients and
// fine detail.
std::unique_ptr<Texture2D> makePicture(int w, int h) {
    return makeImage(w, h, [w, h](int x, int y) {
        const int dx = x - w / 4, dy = y - h / 3;
        const int ex = x - 3 * w / 4, ey = y - 3 * h / 4;
        const int r = std::max(2, std::min(w, h) / 12);
        if (dx * dx + dy * dy < r * r) return Color32{255, 255, 255, 255};
        if (ex * ex + ey * ey < r * r / 2 + 1) return Color32{255, 200, 80, 255};
        if (x > w - w / 16 - 1 && y < h / 10 + 1) return Color32{240, 250, 255, 255};
        return Color32{static_cast<std::uint8_t>(x * 200 / w),
                       static_cast<std::uint8_t>(y * 255 / h),
                       static_cast<std::uint8_t>(((x * 7) ^ (y * 13)) & 0xbf), 255};
    });
}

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
                        expectTheReferencePicture(lens, source);
                        EXPECT_EQ(TemporaryPool::shared().inUseCount(), 1u);  // the source
                    }
                }
            }
        }
        TemporaryPool::shared().release(source);
    }
    quality.activeColorSpace = saved;
}

// Sizes where the strips and bands of the blur-size images have tails, a single row or
// column, a band of one row or one band, and blur images of a few texels (downsample 1 to 4),
// and the level's size; Gamma and Linear, three frames each.
TEST_F(LensFusedReferenceGlesTest, FusedPassesDrawTheEarlierFusedPictureAtOtherSizes) {
    struct Size {
        int width, height;
        std::vector<int> downsamples;
    };
    const Size sizes[] = {
        {2042, 1149, {3}},       // 170 x 95: 11 bands of 9 rows, the last of 5
        {1300, 1300, {2, 4}},    // 162 x 162: 12 bands of 14 rows, the last of 8; 81 x 81
        {61, 37, {1, 2, 3, 4}},  // 15 x 9, 7 x 4, 5 x 3, 3 x 2
        {13, 9, {1, 2}},         // 3 x 2, 1 x 1
        {1030, 22, {2, 3, 4}},   // 128 x 2, 85 x 1, 64 x 1: one row
        {30, 900, {1, 2, 4}},    // 7 x 225, 3 x 112, 1 x 56: bands of one row, narrow columns
    };
    std::shared_ptr<Texture2D> dirt = makeLensTestDirt();
    QualitySettings& quality = QualitySettings::current();
    const ColorSpace saved = quality.activeColorSpace;
    for (const Size& size : sizes) {
        auto picture = makePicture(size.width, size.height);
        for (const bool linear : {false, true}) {
            quality.activeColorSpace = linear ? ColorSpace::Linear : ColorSpace::Gamma;
            TemporaryPool::shared().clear();
            RenderTexture* source = TemporaryPool::shared().get(size.width, size.height, 0);
            Graphics::blit(picture.get(), source);
            for (const int downsample : size.downsamples) {
                for (const int iterations : {10, 3, 0}) {
                    SCOPED_TRACE(::testing::Message()
                                 << size.width << "x" << size.height
                                 << (linear ? " linear" : " gamma") << " downsample "
                                 << downsample << " blur " << iterations);
                    auto& lens = addEffect<LensEffectsDirtAndBloom>();
                    lens.Effect = LensEffect::DirtAndBloom;
                    lens.dirtTexture = dirt;
                    lens.blurIntensity = iterations;
                    lens.downsample = downsample;
                    lens.bloomTint = Color{1.0f, 0.8f, 0.6f, 0.0f};
                    expectTheReferencePicture(lens, source);
                    EXPECT_EQ(TemporaryPool::shared().inUseCount(), 1u);  // the source
                }
            }
            TemporaryPool::shared().release(source);
        }
    }
    quality.activeColorSpace = saved;
}

// A picture below half brightness everywhere (where the inline bloom adds nothing) but for
// isolated texels just above it in one channel (129/255, or 128/255 in all), or white: at the
// corners and edges, on both sides of 4 x 4 and 64 x 64 block boundaries, next to each other,
// two apart along the diagonals the bloom reads, and scattered.
std::unique_ptr<Texture2D> makeDarkPicture(int w, int h) {
    std::vector<std::pair<int, int>> spots = {
        {0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {0, h / 2}, {w / 2, 0}, {w - 1, h / 3},
        {w / 3, h - 1}, {1, 1}, {w - 2, h - 2}, {3, 3}, {4, 4}, {7, 8}, {8, 7}, {11, 12},
        {20, 20}, {21, 20}, {30, 30}, {31, 31}, {40, 12}, {42, 14}, {63, 20}, {64, 21},
        {50, 5}, {52, 3}};
    std::mt19937 random(7);
    for (int i = 0; i < 40; ++i) {
        spots.emplace_back(static_cast<int>(random() % static_cast<unsigned>(w)),
                           static_cast<int>(random() % static_cast<unsigned>(h)));
    }
    const Color32 bright[] = {{129, 0, 0, 255}, {0, 129, 0, 255}, {0, 0, 129, 255},
                              {255, 255, 255, 255}, {128, 128, 128, 255}};
    std::vector<int> spotAt(static_cast<std::size_t>(w * h), -1);
    for (std::size_t i = 0; i < spots.size(); ++i) {
        const int x = std::clamp(spots[i].first, 0, w - 1);
        const int y = std::clamp(spots[i].second, 0, h - 1);
        spotAt[static_cast<std::size_t>(y * w + x)] = static_cast<int>(i % std::size(bright));
    }
    return makeImage(w, h, [&](int x, int y) {
        if (const int i = spotAt[static_cast<std::size_t>(y * w + x)]; i >= 0) {
            return bright[static_cast<std::size_t>(i)];
        }
        return Color32{static_cast<std::uint8_t>((x * 5 + y * 3) % 128),
                       static_cast<std::uint8_t>((x * 3 + y * 7) % 120),
                       static_cast<std::uint8_t>(((x * 7) ^ (y * 13)) & 0x7f), 255};
    });
}

// The bloom's eight taps where few texels glow: the dark picture, Gamma and Linear, with and
// without diffraction, three frames each.
TEST_F(LensFusedReferenceGlesTest, FusedPassesDrawTheEarlierFusedPictureWhereFewTexelsGlow) {
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{67, 41}, {131, 70}, {2042, 1149}};
    std::shared_ptr<Texture2D> dirt = makeLensTestDirt();
    QualitySettings& quality = QualitySettings::current();
    const ColorSpace saved = quality.activeColorSpace;
    for (const Size& size : sizes) {
        auto picture = makeDarkPicture(size.width, size.height);
        for (const bool linear : {false, true}) {
            quality.activeColorSpace = linear ? ColorSpace::Linear : ColorSpace::Gamma;
            TemporaryPool::shared().clear();
            RenderTexture* source = TemporaryPool::shared().get(size.width, size.height, 0);
            Graphics::blit(picture.get(), source);
            for (const bool diffraction : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << size.width << "x" << size.height << (linear ? " linear" : " gamma")
                             << (diffraction ? " diffraction" : ""));
                auto& lens = addEffect<LensEffectsDirtAndBloom>();
                lens.Effect = LensEffect::DirtAndBloom;
                lens.dirtTexture = dirt;
                if (diffraction) lens.diffractTexture = dirt;
                lens.blurIntensity = 3;
                lens.downsample = 3;
                lens.bloomTint = Color{1.0f, 0.8f, 0.6f, 0.0f};
                expectTheReferencePicture(lens, source);
                EXPECT_EQ(TemporaryPool::shared().inUseCount(), 1u);  // the source
            }
            TemporaryPool::shared().release(source);
        }
    }
    quality.activeColorSpace = saved;
}

// The copy up from the blur image's bands (lens pass 14) gives the bytes of the bilinear copy
// of the image itself, on random bytes (every difference between neighbours, and all three
// fractions of a 3x copy up, and others where the sizes do not divide), at the edges (clamped
// through the aprons), across the bands' boundaries and in the tail band.
TEST_F(LensFusedReferenceGlesTest, CopyUpFromTheBandsFiltersAsTheCopyOfTheImage) {
    struct Case {
        int width, height;                // the blur image
        int quarterWidth, quarterHeight;  // the copy's size
        int rows;                         // rows in each band
    };
    const Case cases[] = {
        {170, 95, 510, 287, 9},  {80, 45, 480, 270, 2}, {40, 23, 80, 47, 5},
        {13, 7, 80, 47, 7},      {1, 1, 3, 2, 1},       {7, 1, 30, 3, 1},
        {3, 112, 7, 225, 1},     {162, 162, 325, 325, 14}, {16, 9, 16, 9, 4},
    };
    QualitySettings& quality = QualitySettings::current();
    const ColorSpace saved = quality.activeColorSpace;
    quality.activeColorSpace = ColorSpace::Gamma;  // pass 14 runs with textures without sRGB
    TemporaryPool::shared().clear();
    Material copyUp(Shader::find(LensEffectsDirtAndBloom::kLensShaderName));
    std::mt19937 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " to "
                                          << c.quarterWidth << "x" << c.quarterHeight
                                          << ", bands of " << c.rows);
        std::vector<Color32> texels(static_cast<std::size_t>(c.width * c.height));
        for (Color32& t : texels) {
            const std::uint32_t v = random();
            t = Color32{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                        static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
        }
        const auto texel = [&](int x, int y) {
            x = std::clamp(x, 0, c.width - 1);
            y = std::clamp(y, 0, c.height - 1);
            return texels[static_cast<std::size_t>(y * c.width + x)];
        };
        // Band j holds rows j rows - 1 .. (j + 1) rows of the image, clamped, each from column
        // -1 to column width.
        const int bandCount = (c.height + c.rows - 1) / c.rows;
        const int bandWidth = c.width + 2;
        auto image = makeImage(c.width, c.height, texel);
        auto bands = makeImage(bandCount * bandWidth, c.rows + 2, [&](int x, int y) {
            const int band = x / bandWidth;
            return texel(x - band * bandWidth - 1, band * c.rows + y - 1);
        });
        RenderTexture* imageTexture = TemporaryPool::shared().get(c.width, c.height, 0);
        RenderTexture* bandsTexture =
            TemporaryPool::shared().get(bandCount * bandWidth, c.rows + 2, 0);
        Graphics::blit(image.get(), imageTexture);
        Graphics::blit(bands.get(), bandsTexture);
        RenderTexture* expected = TemporaryPool::shared().get(c.quarterWidth, c.quarterHeight, 0);
        RenderTexture* made = TemporaryPool::shared().get(c.quarterWidth, c.quarterHeight, 0);
        Graphics::blit(imageTexture, expected);
        copyUp.setVector("_BlurSize",
                         Vector4{static_cast<float>(c.width), static_cast<float>(c.height),
                                 static_cast<float>(c.quarterWidth),
                                 static_cast<float>(c.quarterHeight)});
        copyUp.setVector("_BlurStrips", Vector4{static_cast<float>(c.rows), 0.0f, 1.0f, 0.0f});
        Graphics::blit(bandsTexture, made, copyUp, LensEffectsDirtAndBloom::kCopyUpPass);
        const auto a = readBack(*made);
        const auto b = readBack(*expected);
        int differing = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i] != b[i]) ++differing;
        }
        EXPECT_EQ(differing, 0);
        for (RenderTexture* t : {imageTexture, bandsTexture, expected, made}) {
            TemporaryPool::shared().release(t);
        }
    }
    quality.activeColorSpace = saved;
}

}  // namespace
}  // namespace lurk::effects::test
