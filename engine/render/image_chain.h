#pragma once

// The image-hook chain of the camera frame being rendered, as its hooks see it.
//
// Each image hook reads its source and writes its destination, the next hook's source. Where a
// hook's last step only adds a texture over its source (light shafts: image + shafts x factor)
// and the next hook samples its source once per output pixel anyway (a projection's screen
// composition), that sum need not be drawn at full size: the hook may leave its source as its
// output and hand the texture on as a pending additive layer, which the next hook adds where it
// samples the source, in its own draw. Only a next hook that declares it takes a layer
// (Component::takesAdditiveLayer) is handed one; before any other, the producer draws the sum
// as it would without a chain. The chain releases a handed-on texture once the next hook has
// run: nothing of it outlives the camera frame.
//
//   producer:  if (ImageChain::nextTakesAdditiveLayer()) {
//                  ImageChain::passSourceOn();                    // output = source
//                  ImageChain::handOnAdditiveLayer(shafts, factor);  // the chain owns `shafts`
//              } else { composite source + shafts into destination; release shafts; }
//   consumer:  const AdditiveLayer layer = ImageChain::takeAdditiveLayer();
//              if (layer.texture) sample source + layer.texture x layer.factor
//
// Outside a camera frame's chain (a hook called directly) there is no next hook: producers draw
// everything themselves.

#include "engine/math/math.h"
#include "engine/render/render_types.h"

namespace lurk::engine {

class Component;
class RenderTexture;

// A texture to add over an image: image.rgb + texture(layer, uv).rgb x factor.rgb, at the uv
// where the image is sampled; alpha stays the image's. The sum drawn at full size would have
// been stored texel by texel in the producer's destination, clamped to `range` there (0 to 1
// for 8-bit formats): a consumer that filters the image clamps each texel's sum before
// blending, or whatever the sum saturates comes out brighter at its edges.
struct AdditiveLayer {
    RenderTexture* texture = nullptr;  // a pool temporary; null = no layer
    Vector4 factor;
    Vector2 range{0.0f, 1.0f};  // (lowest, highest) value the destination's format stores
};

class ImageChain {
public:
    // Makes a chain current for one camera frame; the previous one (an outer camera frame whose
    // hook renders this camera) is current again once it goes. `fold`: whether layers may be
    // handed on at all (false draws every sum where its producer runs).
    explicit ImageChain(bool fold);
    ~ImageChain();
    ImageChain(const ImageChain&) = delete;
    ImageChain& operator=(const ImageChain&) = delete;

    // The render system, around each hook: `next` is the hook after it (null for the last),
    // `destination` the texture the hook writes (null = the screen).
    void beginHook(const Component* next, bool last, const RenderTexture* destination);
    // Whether the hook left its source as its output (its destination is unwritten).
    bool keptSource() const { return keepSource_; }
    // After the hook (`ran`: false when it was gone): the layer it was given goes back to the
    // pool; the one it handed on becomes the next hook's.
    void endHook(bool ran);

    // For the hook running now: whether the next hook takes a pending additive layer.
    static bool nextTakesAdditiveLayer();
    // The hook's output is its source: the chain hands that on and takes the destination back.
    // False (nothing changes) where the hook is the last or runs outside a chain.
    static bool passSourceOn();
    // Hands `texture` (a pool temporary, now owned by the chain) on to the next hook, to be
    // added over this hook's output. False where the next hook takes no layer: the caller keeps
    // the texture and draws the sum itself.
    static bool handOnAdditiveLayer(RenderTexture* texture, Vector4 factor);
    // The layer the previous hook handed on, to be added over this hook's source (texture null:
    // none). The chain keeps the texture until the hook returns.
    static AdditiveLayer takeAdditiveLayer();

    // The values a texture of `format` stores: 0 to 1 for the fixed-point formats, any for the
    // others (-infinity to infinity).
    static Vector2 storableRange(RenderTextureFormat format);

private:
    static ImageChain* current_;
    ImageChain* previous_;
    bool fold_;
    bool nextTakes_ = false;
    bool last_ = true;
    bool keepSource_ = false;
    bool taken_ = false;
    Vector2 destinationRange_{0.0f, 1.0f};
    AdditiveLayer incoming_;  // handed on by the previous hook, for the running one
    AdditiveLayer outgoing_;  // handed on by the running hook, for the next one
};

}  // namespace lurk::engine
