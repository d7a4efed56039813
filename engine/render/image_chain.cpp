#include "engine/render/image_chain.h"

#include <limits>

#include "engine/core/log.h"
#include "engine/render/render_texture.h"
#include "engine/render/temporary_pool.h"
#include "engine/scene/component.h"

namespace lurk::engine {

ImageChain* ImageChain::current_ = nullptr;

ImageChain::ImageChain(bool fold) : previous_(current_), fold_(fold) {
    current_ = this;
}

ImageChain::~ImageChain() {
    // A layer handed on by the last hook that ran (the next one gone meanwhile) goes back too.
    if (incoming_.texture) TemporaryPool::shared().release(incoming_.texture);
    if (outgoing_.texture) TemporaryPool::shared().release(outgoing_.texture);
    current_ = previous_;
}

Vector2 ImageChain::storableRange(RenderTextureFormat format) {
    switch (resolveFormat(format)) {
        case RenderTextureFormat::ARGB32:
        case RenderTextureFormat::RGB565:
        case RenderTextureFormat::R8:
            return {0.0f, 1.0f};
        default:
            return {-std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::infinity()};
    }
}

void ImageChain::beginHook(const Component* next, bool last, const RenderTexture* destination) {
    last_ = last;
    // The screen stores 8 bits.
    destinationRange_ =
        storableRange(destination ? destination->format() : RenderTextureFormat::ARGB32);
    nextTakes_ = fold_ && !last && next && next->takesAdditiveLayer();
    keepSource_ = false;
    taken_ = false;
}

void ImageChain::endHook(bool ran) {
    if (incoming_.texture) {
        if (ran && !taken_) {
            // Its producer drew nothing of it: the hook that said it takes layers did not.
            Log::error("ImageChain: an image hook left the additive layer handed to it unused");
        }
        TemporaryPool::shared().release(incoming_.texture);
    }
    incoming_ = outgoing_;
    outgoing_ = {};
    nextTakes_ = false;
}

bool ImageChain::nextTakesAdditiveLayer() {
    return current_ && current_->nextTakes_;
}

bool ImageChain::passSourceOn() {
    if (!current_ || current_->last_) return false;
    current_->keepSource_ = true;
    return true;
}

bool ImageChain::handOnAdditiveLayer(RenderTexture* texture, Vector4 factor) {
    if (!texture || !nextTakesAdditiveLayer() || current_->outgoing_.texture) return false;
    current_->outgoing_ = {texture, factor, current_->destinationRange_};
    return true;
}

AdditiveLayer ImageChain::takeAdditiveLayer() {
    if (!current_) return {};
    current_->taken_ = true;
    return current_->incoming_;
}

}  // namespace lurk::engine
