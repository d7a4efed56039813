// A steady frame of LensEffectsDirtAndBloom allocates nothing, with the fused passes (whose
// blur weights are rebuilt only when the sizes or the blur settings change) and with the
// step-by-step chain, for every Effect and lens type, on the null device.

#include "effects/lens_effects_dirt_and_bloom.h"
#include "effects_test_support.h"
#include "tests/support/allocation_counter.h"

namespace lurk::effects::test {
namespace {

class LensFrameAllocationTest : public NullEffectsTest {};

TEST_F(LensFrameAllocationTest, ASteadyFrameAllocatesNothing) {
    TemporaryPool& pool = TemporaryPool::shared();
    auto dirt = std::make_shared<Texture2D>(8, 8);
    for (bool fused : {true, false}) {
        for (LensEffect effect : {LensEffect::BloomOnly, LensEffect::ChromaticAberrationOnly,
                                  LensEffect::DirtOnly, LensEffect::DirtAndBloom,
                                  LensEffect::DirtAndChromaticAberration}) {
            for (Lens lensType : {Lens::BlurLens, Lens::ChromaticLens}) {
                SCOPED_TRACE(::testing::Message() << "fused " << fused << " effect "
                                                  << static_cast<int>(effect) << " lens "
                                                  << static_cast<int>(lensType));
                auto& lens = addEffect<LensEffectsDirtAndBloom>();
                lens.fusedPasses = fused;
                lens.Effect = effect;
                lens.LensType = lensType;
                lens.dirtTexture = dirt;
                lens.downsample = 3;
                const auto frame = [&] {
                    RenderTexture* source = pool.get(640, 360, 24);
                    RenderTexture* destination = pool.get(640, 360, 0);
                    lens.onRenderImage(source, destination);
                    pool.release(destination);
                    pool.release(source);
                    pool.endFrame();
                };
                frame();  // materials, pool textures, blur weights, property slots
                frame();
                const auto before = lurk::testing::heapAllocations();
                frame();
                EXPECT_EQ(lurk::testing::heapAllocations() - before, 0);
            }
        }
    }
}

}  // namespace
}  // namespace lurk::effects::test
