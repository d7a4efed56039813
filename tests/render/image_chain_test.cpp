// The image-hook chain's pending additive layer: handed on only to a next hook that takes one,
// released once that hook has run, and never where folding is off; the picture's textures are
// back in the pool after every frame.

#include "engine/render/image_chain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/render/graphics.h"
#include "engine/render/render_system.h"
#include "engine/render/render_texture.h"
#include "engine/render/screen.h"
#include "engine/render/temporary_pool.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "tests/render/render_test_support.h"

namespace lurk::engine::test {
namespace {

// Adds a layer over its source where the next hook takes one (its output is then its source),
// else draws it: a copy stands for the sum.
class LayerProducer : public Component {
public:
    void onRenderImage(RenderTexture* source, RenderTexture* destination) override {
        sources.push_back(source);
        RenderTexture* layer = TemporaryPool::shared().get(8, 8, 0);
        layers.push_back(layer);
        if (ImageChain::handOnAdditiveLayer(layer, {0.5f, 0.25f, 1.0f, 0.0f})) {
            EXPECT_TRUE(ImageChain::passSourceOn());
            handedOn.push_back(true);
            return;
        }
        handedOn.push_back(false);
        Graphics::blit(source, destination);
        TemporaryPool::shared().release(layer);
    }
    std::vector<RenderTexture*> sources, layers;
    std::vector<bool> handedOn;
};

// Takes a layer where `takes` says so (and uses it unless `ignores`), and copies its source.
class LayerConsumer : public Component {
public:
    bool takes = true;
    bool ignores = false;
    bool takesAdditiveLayer() const override { return takes; }
    void onRenderImage(RenderTexture* source, RenderTexture* destination) override {
        sources.push_back(source);
        const AdditiveLayer layer = ignores ? AdditiveLayer{} : ImageChain::takeAdditiveLayer();
        layers.push_back(layer);
        if (layer.texture) {
            EXPECT_TRUE(TemporaryPool::shared().isInUse(layer.texture));
        }
        Graphics::blit(source, destination);
    }
    std::vector<RenderTexture*> sources;
    std::vector<AdditiveLayer> layers;
};

// A hook that takes no layer: none reaches it.
class CopyStep : public Component {
public:
    void onRenderImage(RenderTexture* source, RenderTexture* destination) override {
        EXPECT_EQ(ImageChain::takeAdditiveLayer().texture, nullptr);
        Graphics::blit(source, destination);
    }
};

class ImageChainTest : public NullTest {};

TEST_F(ImageChainTest, ALayerGoesOnlyToANextHookThatTakesIt) {
    struct Case {
        std::string name;
        std::vector<char> hooks;  // 'p' producer, 'c' consumer, 'n' consumer that takes none,
                                  // 'x' a plain copy
        bool fold = true;
        bool hdr = false;
        bool handedOn;  // whether the producer's layer reaches the consumer
    };
    const std::vector<Case> cases{
        {"producer then consumer", {'p', 'c'}, true, false, true},
        {"an HDR chain: no clamp", {'p', 'c'}, true, true, true},
        {"after a copy", {'x', 'p', 'c'}, true, false, true},
        {"folding off", {'p', 'c'}, false, false, false},
        {"a consumer that takes none", {'p', 'n'}, true, false, false},
        {"another hook between", {'p', 'x', 'c'}, true, false, false},
        {"the producer last", {'c', 'p'}, true, false, false},
    };
    Screen::setSize(64, 32);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        auto& render = world.addSystem(std::make_unique<RenderSystem>());
        render.foldAdditiveLayers = c.fold;
        GameObject& o = world.createObject("cam");
        o.addComponent<Camera>().allowHDR = c.hdr;
        LayerProducer* producer = nullptr;
        LayerConsumer* consumer = nullptr;
        for (char h : c.hooks) {
            if (h == 'p') producer = &o.addComponent<LayerProducer>();
            if (h == 'c' || h == 'n') {
                consumer = &o.addComponent<LayerConsumer>();
                consumer->takes = h == 'c';
            }
            if (h == 'x') o.addComponent<CopyStep>();
        }
        for (int frame = 0; frame < 3; ++frame) {
            world.step(0.016f);
            ASSERT_EQ(producer->handedOn.size(), static_cast<std::size_t>(frame + 1));
            EXPECT_EQ(producer->handedOn.back(), c.handedOn);
            const AdditiveLayer& got = consumer->layers.back();
            if (c.handedOn) {
                EXPECT_EQ(got.texture, producer->layers.back());
                EXPECT_EQ(got.factor, (Vector4{0.5f, 0.25f, 1.0f, 0.0f}));
                // The consumer reads the producer's own source: nothing was drawn for it.
                EXPECT_EQ(consumer->sources.back(), producer->sources.back());
                if (c.hdr) {
                    EXPECT_TRUE(std::isinf(got.range.x) && got.range.x < 0.0f);
                    EXPECT_TRUE(std::isinf(got.range.y) && got.range.y > 0.0f);
                } else {
                    EXPECT_EQ(got.range, (Vector2{0.0f, 1.0f}));
                }
            } else {
                EXPECT_EQ(got.texture, nullptr);
            }
            // The layer, the chain's textures and the scene's are all back in the pool.
            EXPECT_EQ(TemporaryPool::shared().inUseCount(), 0u);
        }
    }
}

TEST_F(ImageChainTest, ALayerLeftUnusedIsReleasedAndReported) {
    LogCapture log;
    World world;
    world.addSystem(std::make_unique<RenderSystem>());
    GameObject& o = world.createObject("cam");
    o.addComponent<Camera>();
    auto& producer = o.addComponent<LayerProducer>();
    auto& consumer = o.addComponent<LayerConsumer>();
    consumer.ignores = true;
    world.step(0.016f);
    ASSERT_EQ(producer.handedOn.size(), 1u);
    EXPECT_TRUE(producer.handedOn[0]);
    EXPECT_EQ(TemporaryPool::shared().inUseCount(), 0u);
    EXPECT_EQ(log.count(LogLevel::Error), 1u);
}

TEST_F(ImageChainTest, OutsideACameraFrameThereIsNoNextHook) {
    RenderTexture source(16, 16, 0);
    RenderTexture destination(16, 16, 0);
    LayerProducer producer;
    producer.onRenderImage(&source, &destination);
    ASSERT_EQ(producer.handedOn.size(), 1u);
    EXPECT_FALSE(producer.handedOn[0]);
    EXPECT_FALSE(ImageChain::passSourceOn());
    EXPECT_EQ(ImageChain::takeAdditiveLayer().texture, nullptr);
    EXPECT_EQ(TemporaryPool::shared().inUseCount(), 0u);
}

}  // namespace
}  // namespace lurk::engine::test
