// LensEffectsDirtAndBloom: the pass chain of the image hook on the null device (temporaries,
// copies, taps, properties), the clamps, disabling where it cannot run, the materials'
// lifetime; on GLES, what bloom, lens glow and chromatic aberration do to a picture.

#include "effects/lens_effects_dirt_and_bloom.h"

#include <cmath>

#include "effects_test_support.h"
#include "engine/core/log.h"
#include "engine/render/quality_settings.h"

namespace lurk::effects::test {
namespace {

constexpr const char* kLens = "Hidden/LensEffects(Advance)";
constexpr const char* kBlur = "Hidden/LensEffects/Blur";
constexpr const char* kBloom = "Hidden/LensEffects/Bloom";
constexpr const char* kChrom = "Hidden/LensEffects/ChromaticAberration";

class LensNullTest : public NullEffectsTest {
protected:
    // Runs one image hook on a source of that size into a pool destination and returns the
    // described sequence; temporaries are named Q, C, B, L, A, A2 in the order taken (without
    // the chromatic image, which only DirtAndChromaticAberration makes: Q, B, L, A, A2), or,
    // with the fused passes, C, A, S (the strip of quarter texels), A2, L.
    std::vector<std::string> run(LensEffectsDirtAndBloom& lens, int width, int height) {
        RenderTexture* source = TemporaryPool::shared().get(width, height, 24);
        RenderTexture* destination = TemporaryPool::shared().get(width, height, 0);
        trace.clear();
        device->setTrace(&trace);
        lens.onRenderImage(source, destination);
        device->setTrace(nullptr);
        names = TextureNames{};
        names.name(source, "src");
        names.name(destination, "dst");
        names.name(lens.dirtTexture.get(), "dirt");
        names.name(lens.diffractTexture.get(), "diffract");
        const bool chromatic = lens.Effect == LensEffect::DirtAndChromaticAberration;
        if (lens.fusedPasses) {
            // The fused passes take the chromatic image, the blur texture, the strip, the blur
            // texture's pair, then the lens image.
            if (chromatic) {
                names.nameTemporaries(trace, {"C", "A", "S", "A2", "L"});
            } else {
                names.nameTemporaries(trace, {"A", "S", "A2", "L"});
            }
        } else if (chromatic) {
            names.nameTemporaries(trace, {"Q", "C", "B", "L", "A", "A2"});
        } else {
            names.nameTemporaries(trace, {"Q", "B", "L", "A", "A2"});
        }
        TemporaryPool::shared().release(source);
        TemporaryPool::shared().release(destination);
        return sequence(trace, names);
    }
    // The described records of one kind.
    std::vector<std::string> only(TraceOp op) const {
        std::vector<std::string> out;
        for (const TraceRecord& r : trace.ofKind(op)) out.push_back(describe(r, names));
        return out;
    }
    GraphicsTrace trace;
    TextureNames names;
};

TEST_F(LensNullTest, FreshComponentHasTheDesignerDefaults) {
    const LensEffectsDirtAndBloom lens;
    EXPECT_EQ(lens.Effect, LensEffect::BloomOnly);
    EXPECT_EQ(lens.LensType, Lens::BlurLens);
    EXPECT_EQ(lens.dirtTexture, nullptr);
    EXPECT_FLOAT_EQ(lens.saturation, 0.9f);
    EXPECT_FLOAT_EQ(lens.lensIntensity, 2.5f);
    EXPECT_FLOAT_EQ(lens.lensBloom, 1.0f);
    EXPECT_FLOAT_EQ(lens.diffractIntensity, 2.5f);
    EXPECT_EQ(lens.diffractTint, (Color{1, 1, 1, 0}));
    EXPECT_FLOAT_EQ(lens.bloomIntensity, 2.0f);
    EXPECT_FLOAT_EQ(lens.chromaticIntensity, 2.0f);
    EXPECT_EQ(lens.bloomTint, (Color{1, 1, 1, 0}));
    EXPECT_FLOAT_EQ(lens.haloIntensity, 0.6f);
    EXPECT_EQ(lens.blurIntensity, 10);
    EXPECT_FLOAT_EQ(lens.threshold, 0.5f);
    EXPECT_EQ(lens.downsample, 6);
}

// The effect that reads every image: the chromatic one, and the bloom image through the lens.
TEST_F(LensNullTest, OneFrameRunsThePassChainInOrder) {
    auto& lens = addEffect<LensEffectsDirtAndBloom>();
    lens.fusedPasses = false;  // the step-by-step chain (the fused passes have a test below)
    lens.Effect = LensEffect::DirtAndChromaticAberration;
    lens.blurIntensity = 3;
    lens.dirtTexture = std::make_shared<Texture2D>(4, 4);
    lens.diffractTexture = std::make_shared<Texture2D>(4, 4);
    const std::string diag = " -1,-1 -1,1 1,1 1,-1";
    const std::vector<std::string> expected = {
        std::string("set ") + kLens + " _Threshold=0.5",
        std::string("set ") + kLens + " _LensIntensity=2.5",
        std::string("set ") + kLens + " _LensBloom=1",
        std::string("set ") + kLens + " _DiffractionIntensity=2.5",
        std::string("set ") + kLens + " _DiffractionTint=1,1,1,0",
        std::string("set ") + kLens + " _Desaturate=0.1",
        "get Q 480x270 depth 0",
        "get C 1922x1081 depth 0",
        // The four-tap copy runs before this frame's intensity is set.
        std::string("taps src>C ") + kChrom + diag,
        std::string("set ") + kChrom + " _ChromaticIntensity=2",
        std::string("blit src>C ") + kChrom + "#-1",
        "get B 1922x1081 depth 0",
        std::string("taps src>B ") + kBloom + diag,
        std::string("set ") + kBloom + " _BloomIntensity=2",
        std::string("set ") + kBloom + " _Tint=1,1,1,0",
        std::string("blit B>Q ") + kLens + "#1",
        "get L 480x270 depth 0",
        "get A 80x45 depth 0",
        "get A2 80x45 depth 0",
        "blit Q>A",
        std::string("taps A>A2 ") + kBlur + " -0.5,-0.5 -0.5,0.5 0.5,0.5 0.5,-0.5",
        std::string("taps A2>A ") + kBlur + " -1.1,-1.1 -1.1,1.1 1.1,1.1 1.1,-1.1",
        std::string("taps A>A2 ") + kBlur + " -1.7,-1.7 -1.7,1.7 1.7,1.7 1.7,-1.7",
        "blit A2>L",
        "release A",
        "release A2",
        std::string("set ") + kLens + " _Lens=L",
        std::string("set ") + kLens + " _LensDirt=dirt",
        std::string("set ") + kLens + " _LensDiffraction=diffract",
        // The final copy writes all of the destination: no composite of the source before it.
        std::string("blit C>dst ") + kLens + "#3",
        "release Q",
        "release L",
        "release B",
        "release C",
    };
    EXPECT_EQ(run(lens, 1922, 1081), expected);
    EXPECT_EQ(TemporaryPool::shared().inUseCount(), 0u);

    // BloomOnly reads none of the images: the same properties, then its one copy.
    lens.Effect = LensEffect::BloomOnly;
    const std::vector<std::string> bloomOnly = {
        std::string("set ") + kLens + " _Threshold=0.5",
        std::string("set ") + kLens + " _LensIntensity=2.5",
        std::string("set ") + kLens + " _LensBloom=1",
        std::string("set ") + kLens + " _DiffractionIntensity=2.5",
        std::string("set ") + kLens + " _DiffractionTint=1,1,1,0",
        std::string("set ") + kLens + " _Desaturate=0.1",
        std::string("set ") + kChrom + " _ChromaticIntensity=2",
        std::string("set ") + kBloom + " _BloomIntensity=2",
        std::string("set ") + kBloom + " _Tint=1,1,1,0",
        std::string("set ") + kLens + " _Lens=screen",  // no texture (described as the screen)
        std::string("set ") + kLens + " _LensDirt=dirt",
        std::string("set ") + kLens + " _LensDiffraction=diffract",
        std::string("blit src>dst ") + kBloom + "#-1",
    };
    EXPECT_EQ(run(lens, 1922, 1081), bloomOnly);
}

TEST_F(LensNullTest, EffectChoosesTheFinalCopyAndLensTypeTheBlurMaterial) {
    // Only the images the final copy reads are made: the four-tap copies of the chromatic
    // and bloom images come before the ten cone passes.
    struct Case {
        LensEffect effect;
        Lens lensType;
        std::string finalCopy;
        const char* blurMaterial;
        std::size_t imageTaps;  // four-tap copies before the cone passes; none without a lens
        std::size_t blits;      // every copy, the final one included
    };
    const Case cases[] = {
        {LensEffect::BloomOnly, Lens::BlurLens, std::string("blit src>dst ") + kBloom + "#-1",
         nullptr, 0, 1},
        {LensEffect::ChromaticAberrationOnly, Lens::ChromaticLens,
         std::string("blit src>dst ") + kChrom + "#-1", nullptr, 0, 1},
        // The bright pass, the copy down to the blur size and back up into L, the final copy.
        {LensEffect::DirtOnly, Lens::ChromaticLens, std::string("blit src>dst ") + kLens + "#3",
         kChrom, 1, 4},
        {LensEffect::DirtAndBloom, Lens::BlurLens, std::string("blit B>dst ") + kLens + "#3",
         kBlur, 1, 4},
        // And the full chromatic copy.
        {LensEffect::DirtAndChromaticAberration, Lens::ChromaticLens,
         std::string("blit C>dst ") + kLens + "#3", kChrom, 2, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.finalCopy);
        auto& lens = addEffect<LensEffectsDirtAndBloom>();
        lens.fusedPasses = false;
        lens.Effect = c.effect;
        lens.LensType = c.lensType;
        run(lens, 640, 360);
        const auto blits = only(TraceOp::Blit);
        ASSERT_EQ(blits.size(), c.blits);
        EXPECT_EQ(blits.back(), c.finalCopy);
        const auto taps = trace.ofKind(TraceOp::BlitMultiTap);
        if (!c.blurMaterial) {
            EXPECT_TRUE(taps.empty());
            continue;
        }
        // Ten cone passes, A and A2 in turn, all through the chosen material.
        ASSERT_EQ(taps.size(), c.imageTaps + 10);
        for (std::size_t i = c.imageTaps; i < taps.size(); ++i) {
            EXPECT_EQ(taps[i].material, c.blurMaterial);
        }
        EXPECT_FLOAT_EQ(taps.back().taps[2].x, 0.6f * 9 + 0.5f);
    }
}

TEST_F(LensNullTest, BlurIterationsPingPongAndTheLastWrittenTextureBecomesTheLens) {
    struct Case {
        int iterations;
        std::vector<std::string> blur;  // from the downsampling copy to the copy into L
    };
    const std::string t = std::string(" ") + kBlur;
    const Case cases[] = {
        {0, {"blit Q>A", "blit A>L"}},
        {-2, {"blit Q>A", "blit A>L"}},
        {1, {"blit Q>A", "taps A>A2" + t + " -0.5,-0.5 -0.5,0.5 0.5,0.5 0.5,-0.5", "blit A2>L"}},
        {2,
         {"blit Q>A", "taps A>A2" + t + " -0.5,-0.5 -0.5,0.5 0.5,0.5 0.5,-0.5",
          "taps A2>A" + t + " -1.1,-1.1 -1.1,1.1 1.1,1.1 1.1,-1.1", "blit A>L"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iterations);
        auto& lens = addEffect<LensEffectsDirtAndBloom>();
        lens.fusedPasses = false;
        lens.Effect = LensEffect::DirtAndBloom;
        lens.blurIntensity = c.iterations;
        const auto all = run(lens, 640, 360);
        std::vector<std::string> blur;
        bool inBlur = false;
        for (const std::string& s : all) {
            if (s == "blit Q>A") inBlur = true;
            if (inBlur && (s.rfind("blit", 0) == 0 || s.rfind("taps", 0) == 0)) blur.push_back(s);
            if (s.rfind("blit", 0) == 0 && s.find(">L") != std::string::npos) break;
        }
        EXPECT_EQ(blur, c.blur);
    }
}

// The fused passes: the bright pass from the source through a strip of quarter texels into the
// blur texture, the cone blur as a row pass and a column pass (or the cone steps where those
// cost less), the copy up into L, and the final copy (DirtAndBloom's composing its bloom
// itself); the variant of each pass that fits the textures' rounding and the lens textures.
TEST_F(LensNullTest, FusedPassesDrawTheLensImageInFewPasses) {
    const std::string l = std::string(" ") + kLens;
    struct Case {
        const char* what;
        LensEffect effect;
        int iterations, downsample;
        int destinationWidth;  // of a 1922 x 1081 source
        std::vector<std::string> passes;
        bool diffraction = false;  // a diffraction texture set
        bool linear = false;       // a Linear project: sRGB textures
    };
    const auto with = [](std::vector<std::string> v, std::vector<std::string> tail) {
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    };
    // The strip of quarter texels: 4 x 80 x 45 = 14400 of them in rows of at most 2048. The
    // blur image A (80 x 45) in 23 bands of 2 rows, each 82 x 4 with its apron; A2, its
    // columns, 40 to a row of 1800.
    const std::vector<std::string> bright = {"get A 1886x4 depth 0", "get S 1800x8 depth 0",
                                             "blit src>S" + l + "#4", "blit S>A" + l + "#6"};
    const std::vector<std::string> separable =
        with(bright, {"get A2 1800x2 depth 0", "blit A>A2" + l + "#8", "blit A2>A" + l + "#9",
                      "get L 480x270 depth 0", "blit A>L" + l + "#14"});
    // Without the row and column passes, and with sRGB textures, A is the image itself and
    // is copied up by the plain copy; sRGB textures take the passes that round as those do.
    std::vector<std::string> unblurred = {"get A 80x45 depth 0", "get S 1800x8 depth 0",
                                          "blit src>S" + l + "#4", "blit S>A" + l + "#6",
                                          "get L 480x270 depth 0", "blit A>L"};
    std::vector<std::string> srgbSeparable = separable;
    srgbSeparable[0] = "get A 80x45 depth 0";
    srgbSeparable[2] = "blit src>S" + l + "#5";
    srgbSeparable[3] = "blit S>A" + l + "#7";
    srgbSeparable[8] = "blit A>L";
    const Case cases[] = {
        {"DirtAndBloom", LensEffect::DirtAndBloom, 10, 6, 1922,
         with(separable,
              {"blit src>dst" + l + "#12", "release A", "release S", "release A2", "release L"})},
        {"odd blur count", LensEffect::DirtAndBloom, 3, 6, 1922,
         with(separable,
              {"blit src>dst" + l + "#12", "release A", "release S", "release A2", "release L"})},
        {"no blur", LensEffect::DirtAndBloom, 0, 6, 1922,
         with(unblurred, {"blit src>dst" + l + "#12", "release A", "release S", "release L"})},
        {"DirtOnly", LensEffect::DirtOnly, 10, 6, 1922,
         with(separable,
              {"blit src>dst" + l + "#3", "release A", "release S", "release A2", "release L"})},
        {"DirtAndChromaticAberration", LensEffect::DirtAndChromaticAberration, 10, 6, 1922,
         with({"get C 1922x1081 depth 0",
               std::string("taps src>C ") + kChrom + " -1,-1 -1,1 1,1 1,-1",
               std::string("blit src>C ") + kChrom + "#-1"},
              with(separable, {"blit C>dst" + l + "#3", "release A", "release S", "release A2",
                               "release L", "release C"}))},
        // A destination of another size samples a bloom image, made as the chain makes it.
        {"destination of another size", LensEffect::DirtAndBloom, 10, 6, 1280,
         with({"get B 1922x1081 depth 0",
               std::string("taps src>B ") + kBloom + " -1,-1 -1,1 1,1 1,-1"},
              with(separable, {"blit B>dst" + l + "#3", "release A", "release S", "release A2",
                               "release L", "release B"}))},
        // The composite fetches the diffraction texture only where one is set.
        {"with a diffraction texture", LensEffect::DirtAndBloom, 10, 6, 1922,
         with(separable,
              {"blit src>dst" + l + "#10", "release A", "release S", "release A2", "release L"}),
         true},
        {"sRGB textures", LensEffect::DirtAndBloom, 10, 6, 1922,
         with(srgbSeparable,
              {"blit src>dst" + l + "#13", "release A", "release S", "release A2", "release L"}),
         false, true},
        {"sRGB textures with a diffraction texture", LensEffect::DirtAndBloom, 10, 6, 1922,
         with(srgbSeparable,
              {"blit src>dst" + l + "#11", "release A", "release S", "release A2", "release L"}),
         true, true},
        {"DirtOnly, sRGB textures", LensEffect::DirtOnly, 10, 6, 1922,
         with(srgbSeparable,
              {"blit src>dst" + l + "#3", "release A", "release S", "release A2", "release L"}),
         false, true},
    };
    QualitySettings& quality = QualitySettings::current();
    const ColorSpace saved = quality.activeColorSpace;
    auto diffraction = std::make_shared<Texture2D>(4, 4, TextureFormat::RGBA32, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& lens = addEffect<LensEffectsDirtAndBloom>();
        lens.Effect = c.effect;
        lens.blurIntensity = c.iterations;
        lens.downsample = c.downsample;
        if (c.diffraction) lens.diffractTexture = diffraction;
        quality.activeColorSpace = c.linear ? ColorSpace::Linear : ColorSpace::Gamma;
        TemporaryPool::shared().clear();
        RenderTexture* source = TemporaryPool::shared().get(1922, 1081, 24);
        const bool other = c.destinationWidth != 1922;
        RenderTexture* destination =
            TemporaryPool::shared().get(c.destinationWidth, other ? 720 : 1081, 0);
        trace.clear();
        device->setTrace(&trace);
        lens.onRenderImage(source, destination);
        device->setTrace(nullptr);
        names = TextureNames{};
        names.name(source, "src");
        names.name(destination, "dst");
        std::vector<std::string> taken = {"A", "S", "A2", "L"};
        if (c.iterations <= 0) taken = {"A", "S", "L"};  // no blur pair
        if (c.effect == LensEffect::DirtAndChromaticAberration) taken.insert(taken.begin(), "C");
        if (other) taken.insert(taken.begin(), "B");
        names.nameTemporaries(trace, taken);
        std::vector<std::string> passes;
        for (const std::string& s : sequence(trace, names)) {
            if (s.rfind("set", 0) != 0) passes.push_back(s);
        }
        EXPECT_EQ(passes, c.passes);
        TemporaryPool::shared().release(source);
        TemporaryPool::shared().release(destination);
        EXPECT_EQ(TemporaryPool::shared().inUseCount(), 0u);
    }
    quality.activeColorSpace = saved;
}

// The strip holds the quarter texels that the weighting into the blur size reads: two per
// blur texel along an axis, one where the blur size divides the quarter by an odd factor
// (every blur texel then meets its first quarter texel exactly), in rows of at most 2048.
// The blur image A is laid out in bands of rows side by side, each in an apron of one texel,
// and its columns (A2) side by side, in rows of at most 2048; the cone steps (downsample 1)
// filter A itself, which then keeps its own layout.
TEST_F(LensNullTest, TheStripHoldsTheQuarterTexelsTheBlurSizeReads) {
    struct Case {
        int width, height, downsample;
        const char* blurSize;
        const char* blur;
        const char* strip;
        const char* columns;  // A2, the row pass's target
        // "_BlurStrips" (read, written, apron) of the weighting, row, column and copy-up passes
        const char* strips;
    };
    const Case cases[] = {
        // 6 and 6: 2 x 2; 23 bands of 2 rows, 40 columns a row
        {1922, 1081, 6, "80,45", "get A 1886x4 depth 0", "get S 1800x8 depth 0",
         "get A2 1800x2 depth 0", "0,2,1 2,40,1 40,2,1 2,0,1"},
        // 3 and 3: 1 x 1; 12 bands of 8 rows (the last has 2), 20 columns a row
        {1922, 1081, 3, "160,90", "get A 1944x10 depth 0", "get S 1800x8 depth 0",
         "get A2 1800x8 depth 0", "0,8,1 8,20,1 20,8,1 8,0,1"},
        // 3 and 3.02: 1 x 2; the level's size: 11 bands of 9 rows (the last has 5)
        {2042, 1149, 3, "170,95", "get A 1892x11 depth 0", "get S 2019x16 depth 0",
         "get A2 1805x9 depth 0", "0,9,1 9,19,1 19,9,1 9,0,1"},
        {1922, 1081, 1, "480,270", "get A 480x270 depth 0", "get S 2025x64 depth 0",
         "get A2 480x270 depth 0", "0,270,0"},  // 1 x 1, cone steps
        {3, 2, 6, "1,1", "get A 3x3 depth 0", "get S 1x1 depth 0", "get A2 1x1 depth 0",
         "0,1,1 1,1,1 1,1,1 1,0,1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strip);
        auto& lens = addEffect<LensEffectsDirtAndBloom>();
        lens.Effect = LensEffect::DirtAndBloom;
        lens.downsample = c.downsample;
        const auto all = run(lens, c.width, c.height);
        EXPECT_NE(std::find(all.begin(), all.end(), c.blur), all.end());
        EXPECT_NE(std::find(all.begin(), all.end(), c.strip), all.end());
        EXPECT_NE(std::find(all.begin(), all.end(), c.columns), all.end());
        std::string blurSize, strips;
        for (const TraceRecord& r : trace.ofKind(TraceOp::SetProperty)) {
            if (r.property == "_BlurSize") blurSize = number(r.value.x) + "," + number(r.value.y);
            if (r.property != "_BlurStrips") continue;
            if (!strips.empty()) strips += " ";
            strips += number(r.value.x) + "," + number(r.value.y) + "," + number(r.value.z);
        }
        EXPECT_EQ(blurSize, c.blurSize);
        EXPECT_EQ(strips, c.strips);
        const std::string texels = std::string("set ") + kLens + " _QuarterTexels=";
        EXPECT_EQ(std::count_if(all.begin(), all.end(),
                                [&](const std::string& s) { return s.rfind(texels, 0) == 0; }),
                  1);
    }
}

// Where two passes of many taps would cost more than the cone steps (a large blur texture),
// the fused chain runs the cone steps, through the material LensType chooses.
TEST_F(LensNullTest, FusedPassesKeepTheConeStepsWhereTheyCostLess) {
    for (Lens lensType : {Lens::BlurLens, Lens::ChromaticLens}) {
        auto& lens = addEffect<LensEffectsDirtAndBloom>();
        lens.Effect = LensEffect::DirtAndBloom;
        lens.LensType = lensType;
        lens.downsample = 1;
        const auto all = run(lens, 1922, 1081);
        const auto taps = trace.ofKind(TraceOp::BlitMultiTap);
        ASSERT_EQ(taps.size(), 10u);
        EXPECT_EQ(taps.front().material, lensType == Lens::BlurLens ? kBlur : kChrom);
        EXPECT_NE(std::find(all.begin(), all.end(), "blit A>L"), all.end());  // even count
    }
}

// The inline bloom uses the intensity and tint the four-tap bloom copy would have used: the
// previous frame's (the shader's defaults on the first frame).
TEST_F(LensNullTest, FusedBloomUsesThePreviousFramesIntensityAsTheFourTapCopyDoes) {
    auto& lens = addEffect<LensEffectsDirtAndBloom>();
    lens.Effect = LensEffect::DirtAndBloom;
    const std::string set = std::string("set ") + kLens + " _BloomIntensity=";
    const auto find = [&](const std::vector<std::string>& all) {
        for (const std::string& s : all) {
            if (s.rfind(set, 0) == 0) return s.substr(set.size());
        }
        return std::string("none");
    };
    EXPECT_EQ(find(run(lens, 640, 360)), "1");
    lens.bloomIntensity = 3.0f;
    EXPECT_EQ(find(run(lens, 640, 360)), "2");
    EXPECT_EQ(find(run(lens, 640, 360)), "3");
}

TEST_F(LensNullTest, ClampsAreWrittenBackAndUsed) {
    struct Case {
        float threshold, lensIntensity;
        int downsample;
        float storedThreshold, storedIntensity;
        int storedDownsample;
        std::string blurSize;
    };
    const Case cases[] = {
        {1.7f, -3.0f, 0, 1.0f, 0.0f, 1, "480x270"},
        {-0.5f, 20.0f, 40, 0.0f, 15.0f, 12, "40x22"},
        {0.3f, 7.0f, 6, 0.3f, 7.0f, 6, "80x45"},
    };
    for (const Case& c : cases) {
      for (bool fused : {false, true}) {
        SCOPED_TRACE(c.blurSize + (fused ? " fused" : " chain"));
        auto& lens = addEffect<LensEffectsDirtAndBloom>();
        lens.fusedPasses = fused;
        lens.Effect = LensEffect::DirtAndBloom;  // an effect that blurs a lens image
        lens.threshold = c.threshold;
        lens.lensIntensity = c.lensIntensity;
        lens.downsample = c.downsample;
        const auto all = run(lens, 1922, 1081);
        EXPECT_FLOAT_EQ(lens.threshold, c.storedThreshold);
        EXPECT_FLOAT_EQ(lens.lensIntensity, c.storedIntensity);
        EXPECT_EQ(lens.downsample, c.storedDownsample);
        EXPECT_EQ(all[0], std::string("set ") + kLens + " _Threshold=" + number(c.storedThreshold));
        EXPECT_EQ(all[1],
                  std::string("set ") + kLens + " _LensIntensity=" + number(c.storedIntensity));
        if (fused) {
            // The fused passes' blur image may be laid out in a strip: its size is _BlurSize.
            std::string blurSize;
            for (const TraceRecord& r : trace.ofKind(TraceOp::SetProperty)) {
                if (r.property == "_BlurSize")
                    blurSize = number(r.value.x) + "x" + number(r.value.y);
            }
            EXPECT_EQ(blurSize, c.blurSize);
        } else {
            EXPECT_NE(std::find(all.begin(), all.end(), "get A " + c.blurSize + " depth 0"),
                      all.end());
        }
      }
    }
}

TEST_F(LensNullTest, TinySourcesStillGetTexturesOfOnePixel) {
    auto& lens = addEffect<LensEffectsDirtAndBloom>();
    lens.fusedPasses = false;
    lens.Effect = LensEffect::DirtAndBloom;
    const auto all = run(lens, 3, 2);
    EXPECT_EQ(all[6], "get Q 1x1 depth 0");
    EXPECT_NE(std::find(all.begin(), all.end(), "get A 1x1 depth 0"), all.end());
    EXPECT_EQ(TemporaryPool::shared().inUseCount(), 0u);
    lens.fusedPasses = true;
    const auto fused = run(lens, 3, 2);
    // The blur image's one texel inside its apron.
    EXPECT_NE(std::find(fused.begin(), fused.end(), "get A 3x3 depth 0"), fused.end());
    EXPECT_NE(std::find(fused.begin(), fused.end(), "get L 1x1 depth 0"), fused.end());
    EXPECT_EQ(TemporaryPool::shared().inUseCount(), 0u);
}

TEST_F(LensNullTest, StartDisablesTheComponentWhereItCannotRun) {
    Shader* broken = Shader::loadFromSource(
        "@shader \"Test/LensBroken\"\n@pass 0\n@blend sideways\n", "broken.shader");
    ASSERT_NE(broken, nullptr);
    struct Case {
        const char* what;
        bool imageEffects;
        Shader* LensEffectsDirtAndBloom::*field;
        bool enabled;
    };
    const Case cases[] = {
        {"all supported", true, nullptr, true},
        {"no image effects", false, nullptr, false},
        {"lens shader unsupported", true, &LensEffectsDirtAndBloom::shader, false},
        {"blur shader unsupported", true, &LensEffectsDirtAndBloom::blurShader, false},
        {"bloom shader unsupported", true, &LensEffectsDirtAndBloom::bloomShader, false},
        {"chromatic shader unsupported", true, &LensEffectsDirtAndBloom::chromShader, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceCaps caps = device->caps();
        caps.supportsImageEffects = c.imageEffects;
        nullDevice().setCaps(caps);
        auto& lens = addEffect<LensEffectsDirtAndBloom>();
        if (c.field) lens.*c.field = broken;
        LogCapture log;
        world().step(1.0f / 60.0f);
        EXPECT_EQ(lens.enabled(), c.enabled);
        // The component says nothing (the engine reports a broken shader file itself).
        if (!c.field) {
            EXPECT_EQ(log.messages().size(), 0u);
        }
    }
}

TEST_F(LensNullTest, MaterialsAreHiddenDroppedAtDeactivationAndMadeAgain) {
    auto& lens = addEffect<LensEffectsDirtAndBloom>();
    run(lens, 64, 48);
    for (Material* m : {lens.LensMaterial(), lens.BlurMaterial(), lens.BloomMaterial(),
                        lens.ChromMaterial()}) {
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->hideFlags, HideFlags::HideAndDontSave);
    }
    lens.setEnabled(false);
    EXPECT_EQ(lens.LensMaterial(), nullptr);
    EXPECT_EQ(lens.BlurMaterial(), nullptr);
    EXPECT_EQ(lens.BloomMaterial(), nullptr);
    EXPECT_EQ(lens.ChromMaterial(), nullptr);
    // The property recreates the lens material alone; the image hook all of them.
    ASSERT_NE(lens.material(), nullptr);
    EXPECT_EQ(lens.BlurMaterial(), nullptr);
    lens.setEnabled(true);
    EXPECT_GT(run(lens, 64, 48).size(), 10u);
    EXPECT_NE(lens.ChromMaterial(), nullptr);
}

TEST_F(LensNullTest, ValidationLooksUpOnlyUnsetShaders) {
    Shader* mine = Shader::loadFromSource(
        "@shader \"Test/MyBloom\"\n@pass 0\n@vertex\nvoid main() { gl_Position = "
        "vec4(a_position, 1.0); }\n@fragment\nvoid main() { fragColor = vec4(1.0); }\n");
    ASSERT_NE(mine, nullptr);
    LensEffectsDirtAndBloom lens;
    lens.bloomShader = mine;
    ASSERT_TRUE(lens.Validation());
    EXPECT_EQ(lens.bloomShader, mine);
    EXPECT_EQ(lens.BloomMaterial()->shader(), mine);
    EXPECT_EQ(lens.shader, Shader::find(kLens));
    EXPECT_EQ(lens.chromShader, Shader::find(kChrom));
    EXPECT_EQ(lens.LensMaterial(), nullptr);
}

// ---- pixels ----------------------------------------------------------------------------

class LensGlesTest : public GlesEffectsTest {
protected:
    std::vector<Color32> render(LensEffectsDirtAndBloom& lens, Texture2D& image) {
        const int w = image.width();
        const int h = image.height();
        RenderTexture* source = TemporaryPool::shared().get(w, h, 0);
        RenderTexture* destination = TemporaryPool::shared().get(w, h, 0);
        Graphics::blit(&image, source);
        lens.onRenderImage(source, destination);
        auto pixels = readBack(*destination);
        TemporaryPool::shared().release(source);
        TemporaryPool::shared().release(destination);
        return pixels;
    }
};

TEST_F(LensGlesTest, EveryShaderRunsOnTheDevice) {
    for (const char* name : {kLens, kBlur, kBloom, kChrom, "Hidden/GlitchImageEffect"}) {
        Shader* shader = Shader::find(name);
        ASSERT_NE(shader, nullptr) << name;
        EXPECT_TRUE(shader->isSupported()) << name;
    }
}

constexpr int kSize = 128;
constexpr Color32 kBlack{0, 0, 0, 255};
constexpr Color32 kWhite{255, 255, 255, 255};

// The whole chain, every image made, with the component's own materials and settings: the
// chromatic image, the bloom image, the lens image, the composite of the source and then the
// final copy over it. The component makes only what its final copy reads.
void everyImageChain(LensEffectsDirtAndBloom& lens, RenderTexture* source, RenderTexture* destination) {
    TemporaryPool& pool = TemporaryPool::shared();
    Material& lensMaterial = *lens.material();
    const int w = source->width();
    const int h = source->height();
    RenderTexture* quarter = pool.get(w / 4, h / 4, 0);
    RenderTexture* chromatic = pool.get(w, h, 0);
    lens.ChromEffect(source, chromatic);
    Graphics::blit(source, chromatic, *lens.ChromMaterial(), -1);
    RenderTexture* bloom = pool.get(w, h, 0);
    lens.BloomEffect(source, bloom);
    Graphics::blit(bloom, quarter, lensMaterial, LensEffectsDirtAndBloom::kBrightPass);
    RenderTexture* lensImage = pool.get(quarter->width(), quarter->height(), 0);
    lens.BlurEffect(quarter, lensImage,
                    lens.LensType == Lens::ChromaticLens ? *lens.ChromMaterial() : *lens.BlurMaterial());
    lensMaterial.setTexture("_Lens", lensImage);
    Graphics::blit(source, destination, lensMaterial, LensEffectsDirtAndBloom::kCompositePass);
    switch (lens.Effect) {
        case LensEffect::BloomOnly: Graphics::blit(source, destination, *lens.BloomMaterial(), -1); break;
        case LensEffect::ChromaticAberrationOnly:
            Graphics::blit(source, destination, *lens.ChromMaterial(), -1);
            break;
        case LensEffect::DirtOnly:
            Graphics::blit(source, destination, lensMaterial, LensEffectsDirtAndBloom::kCompositePass);
            break;
        case LensEffect::DirtAndBloom:
            Graphics::blit(bloom, destination, lensMaterial, LensEffectsDirtAndBloom::kCompositePass);
            break;
        case LensEffect::DirtAndChromaticAberration:
            Graphics::blit(chromatic, destination, lensMaterial, LensEffectsDirtAndBloom::kCompositePass);
            break;
    }
    for (RenderTexture* t : {quarter, lensImage, bloom, chromatic}) pool.release(t);
}

// Skipping the images nobody reads changes no pixel: every Effect and lens type, on a picture
// with bright and dark parts, against the chain that makes every image, over several frames.
TEST_F(LensGlesTest, OnlyTheImagesTheFinalCopyReadsAreMadeAndThePictureIsTheSame) {
    const int w = 160, h = 96;
    auto picture = makeImage(w, h, [](int x, int y) {
        const bool spot = (x - 100) * (x - 100) + (y - 40) * (y - 40) < 90;
        return spot ? kWhite
                    : Color32{static_cast<std::uint8_t>(x * 255 / w), static_cast<std::uint8_t>(y * 2),
                              static_cast<std::uint8_t>((x ^ y) & 0x7f), 255};
    });
    auto dirt = makeImage(32, 32, [](int x, int y) {
        return Color32{static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 8), 90, 255};
    });
    std::shared_ptr<Texture2D> dirtTexture(std::move(dirt));
    RenderTexture* source = TemporaryPool::shared().get(w, h, 0);
    Graphics::blit(picture.get(), source);
    for (LensEffect effect : {LensEffect::BloomOnly, LensEffect::ChromaticAberrationOnly, LensEffect::DirtOnly,
                              LensEffect::DirtAndBloom, LensEffect::DirtAndChromaticAberration}) {
        for (Lens lensType : {Lens::BlurLens, Lens::ChromaticLens}) {
            SCOPED_TRACE(::testing::Message() << "effect " << static_cast<int>(effect) << " lens "
                                              << static_cast<int>(lensType));
            auto& lens = addEffect<LensEffectsDirtAndBloom>();
            lens.fusedPasses = false;  // the chain; the fused passes have a test of their own
            lens.Effect = effect;
            lens.LensType = lensType;
            lens.dirtTexture = dirtTexture;
            lens.downsample = 2;
            lens.blurIntensity = 3;
            lens.chromaticIntensity = 3.0f;
            RenderTexture* made = TemporaryPool::shared().get(w, h, 0);
            RenderTexture* reference = TemporaryPool::shared().get(w, h, 0);
            // The first frame leaves every material holding this frame's values, which the
            // reference and the later frames then share.
            lens.onRenderImage(source, made);
            everyImageChain(lens, source, reference);
            const auto expected = readBack(*reference);
            for (int frame = 0; frame < 3; ++frame) {
                lens.onRenderImage(source, made);
                const auto pixels = readBack(*made);
                int differing = 0;
                for (std::size_t i = 0; i < pixels.size(); ++i) {
                    if (!(pixels[i] == expected[i])) ++differing;
                }
                EXPECT_EQ(differing, 0) << "of " << pixels.size() << " pixels, frame " << frame;
            }
            TemporaryPool::shared().release(made);
            TemporaryPool::shared().release(reference);
            EXPECT_EQ(TemporaryPool::shared().inUseCount(), 1u);  // the source
        }
    }
    TemporaryPool::shared().release(source);
}

TEST_F(LensGlesTest, LensGlowBrightensAroundABrightSpotOnly) {
    auto spot = makeImage(kSize, kSize, [](int x, int y) {
        return (x >= 60 && x < 68 && y >= 60 && y < 68) ? kWhite : kBlack;
    });
    for (LensEffect effect : {LensEffect::DirtOnly, LensEffect::DirtAndBloom}) {
        SCOPED_TRACE(static_cast<int>(effect));
        auto& lens = addEffect<LensEffectsDirtAndBloom>();
        lens.Effect = effect;
        // A lens image blurred at the quarter size, so that a 128-pixel picture keeps a
        // local glow (the default 1/24 size spreads it over the whole frame).
        lens.downsample = 1;
        lens.blurIntensity = 4;
        const auto out = render(lens, *spot);
        EXPECT_EQ(at(out, kSize, 64, 64).r, 255);
        const int near = at(out, kSize, 74, 64).r;  // 6 pixels beside the spot
        const int far = at(out, kSize, 2, 2).r;     // a corner
        EXPECT_GT(near, 6);
        EXPECT_LT(far, 4);
        EXPECT_GT(near, far);
    }
}

TEST_F(LensGlesTest, DirtTextureGivesMoreGlowWhereItIsBright) {
    auto spot = makeImage(kSize, kSize, [](int x, int y) {
        return (x >= 60 && x < 68 && y >= 60 && y < 68) ? kWhite : kBlack;
    });
    // Dirt on the right half of the lens only.
    auto dirt = std::shared_ptr<Texture2D>(
        makeImage(kSize, kSize, [](int x, int) { return x >= kSize / 2 ? kWhite : kBlack; }));
    auto& lens = addEffect<LensEffectsDirtAndBloom>();
    lens.Effect = LensEffect::DirtOnly;
    lens.dirtTexture = dirt;
    lens.downsample = 1;
    lens.blurIntensity = 4;
    const auto out = render(lens, *spot);
    EXPECT_GT(at(out, kSize, 72, 64).r, at(out, kSize, 55, 64).r + 10);
}

TEST_F(LensGlesTest, BloomOnlyLeavesDarkPartsAndSpreadsBrightOnes) {
    auto spot = makeImage(kSize, kSize, [](int x, int y) {
        if (x < 20) return Color32{60, 60, 60, 255};
        return (x >= 60 && x < 68 && y >= 60 && y < 68) ? kWhite : kBlack;
    });
    auto& lens = addEffect<LensEffectsDirtAndBloom>();
    const auto out = render(lens, *spot);
    EXPECT_NEAR(at(out, kSize, 10, 10).r, 60, 1);  // below the glow's knee: unchanged
    EXPECT_GT(at(out, kSize, 69, 64).r, 40);        // beside the spot: lit by its glow
    EXPECT_EQ(at(out, kSize, 90, 64).r, 0);
}

TEST_F(LensGlesTest, ChromaticAberrationSeparatesChannelsTowardsTheEdges) {
    // A white bar near the right edge: red is pushed outwards, blue inwards.
    auto bar = makeImage(kSize, kSize, [](int x, int) {
        return (x >= 100 && x < 110) ? kWhite : kBlack;
    });
    auto& lens = addEffect<LensEffectsDirtAndBloom>();
    lens.Effect = LensEffect::ChromaticAberrationOnly;
    lens.chromaticIntensity = 10.0f;
    render(lens, *bar);  // the first frame's four-tap copy still used the initial intensity
    const auto out = render(lens, *bar);
    const Color32 outer = at(out, kSize, 113, 64);
    const Color32 inner = at(out, kSize, 97, 64);
    EXPECT_GT(outer.r, 200);
    EXPECT_LT(outer.b, 30);
    EXPECT_GT(inner.b, 200);
    EXPECT_LT(inner.r, 30);
    // At the centre nothing moves.
    auto centre = makeImage(kSize, kSize, [](int x, int) {
        return (x >= 60 && x < 68) ? kWhite : kBlack;
    });
    const auto still = render(lens, *centre);
    EXPECT_EQ(at(still, kSize, 64, 64).r, at(still, kSize, 64, 64).b);
}

}  // namespace
}  // namespace lurk::effects::test
