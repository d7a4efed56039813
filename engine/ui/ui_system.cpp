#include "engine/ui/ui_system.h"

#include <algorithm>

#include "engine/core/frame_profiler.h"
#include "engine/render/device.h"
#include "engine/render/graphics.h"
#include "engine/render/material.h"
#include "engine/render/render_system.h"
#include "engine/render/render_texture.h"
#include "engine/render/screen.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "engine/scene/game_object.h"
#include "engine/ui/graphic.h"

namespace lurk::engine {

namespace {

// Quads through "Hidden/Immediate" under GL::loadOrtho: pass 0 plain colour, pass 1 colour times
// the texture.
class ImmediatePainter final : public UiPainter {
public:
    ImmediatePainter(Material& material, int screenWidth, int screenHeight)
        : material_(material),
          invWidth_(1.0f / static_cast<float>(screenWidth)),
          invHeight_(1.0f / static_cast<float>(screenHeight)) {}

    void drawQuad(Rect pixels, Rect uv, Color color, Texture* texture) override {
        // The negated comparisons reject NaN sizes along with zero and negative ones.
        if (!(pixels.width > 0.0f) || !(pixels.height > 0.0f)) return;
        static const int mainTex = Shader::propertyToID("_MainTex");
        material_.setTexture(mainTex, texture);
        if (!material_.setPass(texture ? 1 : 0)) return;
        // Pixels become the 0..1 coordinates of loadOrtho: on a screen 1920 wide, x 480 gives
        // 0.25.
        const float x0 = pixels.xMin() * invWidth_;
        const float x1 = pixels.xMax() * invWidth_;
        const float y0 = pixels.yMin() * invHeight_;
        const float y1 = pixels.yMax() * invHeight_;
        GL::begin(GL::Quads);
        GL::color(color);
        GL::texCoord(uv.xMin(), uv.yMin());
        GL::vertex(x0, y0, 0.0f);
        GL::texCoord(uv.xMin(), uv.yMax());
        GL::vertex(x0, y1, 0.0f);
        GL::texCoord(uv.xMax(), uv.yMax());
        GL::vertex(x1, y1, 0.0f);
        GL::texCoord(uv.xMax(), uv.yMin());
        GL::vertex(x1, y0, 0.0f);
        GL::end();
    }

private:
    Material& material_;
    float invWidth_;
    float invHeight_;
};

// Binds each render texture the elements will show through an empty draw, before anything is
// queued for the screen. llvmpipe flushes the work queued so far when a draw first samples a
// texture that was drawn into earlier in the frame (a camera's raw image): bound in the middle
// of the overlay, that cuts the overlay in two device passes; bound first, the flush has
// nothing to cut and the overlay is one pass. The empty draw writes no pixel.
class TexturePrimer final : public UiPainter {
public:
    explicit TexturePrimer(Material& material) : material_(material) {}

    void drawQuad(Rect pixels, Rect, Color, Texture* texture) override {
        if (!(pixels.width > 0.0f) || !(pixels.height > 0.0f)) return;
        if (!dynamic_cast<RenderTexture*>(texture) || texture == last_) return;
        last_ = texture;
        static const int mainTex = Shader::propertyToID("_MainTex");
        material_.setTexture(mainTex, texture);
        if (!material_.setPass(1)) return;
        GL::begin(GL::Triangles);
        for (int i = 0; i < 3; ++i) GL::vertex(0.0f, 0.0f, 0.0f);
        GL::end();
    }

private:
    Material& material_;
    const Texture* last_ = nullptr;
};

}  // namespace

UiSystem::UiSystem() = default;

UiSystem::~UiSystem() {
    // An element that outlives the system would otherwise call remove() on a destroyed object from
    // onDisable().
    for (Graphic* g : elements_) g->system_ = nullptr;
}

UiSystem& UiSystem::in(World& world) {
    if (UiSystem* system = world.getSystem<UiSystem>()) return *system;
    return world.addSystem(std::make_unique<UiSystem>());
}

void UiSystem::add(Graphic& element) {
    // A second entry in the list would draw the element twice.
    if (element.system_ == this) return;
    element.system_ = this;
    elements_.push_back(&element);
}

void UiSystem::remove(Graphic& element) {
    if (element.system_ != this) return;
    element.system_ = nullptr;
    std::erase(elements_, &element);
}

void UiSystem::adoptExisting(World& world) {
    // One scan is enough: with the system in the world, onEnable() finds it from then on.
    if (adopted_) return;
    adopted_ = true;
    for (const auto& object : world.objects()) {
        for (const auto& component : object->components()) {
            auto* g = dynamic_cast<Graphic*>(component.get());
            if (g && !g->system_ && g->isActiveAndEnabled() && !g->isDestroying()) add(*g);
        }
    }
}

void UiSystem::update(World& world) {
    adoptExisting(world);
    // Tested on every update, so a RenderSystem added later or switched back to presenting is
    // taken over too.
    if (RenderSystem* renderer = world.getSystem<RenderSystem>();
        renderer && renderer->presentEachFrame) {
        renderer->presentEachFrame = false;
        presents_ = true;
    }
}

void UiSystem::sortElements() {
    // Insertion sort: stable, allocation-free, and linear for the usual already-sorted list.
    for (std::size_t i = 1; i < elements_.size(); ++i) {
        Graphic* g = elements_[i];
        std::size_t j = i;
        // The strict comparison keeps equal orders in place; orders 0, 2, 1 shift the 2 right and
        // become 0, 1, 2.
        while (j > 0 && elements_[j - 1]->sortingOrder > g->sortingOrder) {
            elements_[j] = elements_[j - 1];
            --j;
        }
        elements_[j] = g;
    }
}

Material* UiSystem::material() {
    if (!material_ && !materialMissing_) {
        // Shader::find reports a missing shader once; the ui then draws nothing.
        Shader* shader = Shader::find("Hidden/Immediate");
        if (!shader) {
            // Remembered so that later frames skip the lookup.
            materialMissing_ = true;
            return nullptr;
        }
        material_ = std::make_unique<Material>(shader);
        material_->hideFlags = HideFlags::HideAndDontSave;
        material_->setName("UiSystem");
    }
    return material_.get();
}

void UiSystem::render(World& world) {
    adoptExisting(world);
    Device* device = Device::current();
    if (device && !elements_.empty()) {
        const ProfileScope stage("ui");
        sortElements();
        if (Material* m = material()) {
            const int width = device->screenWidth();
            const int height = device->screenHeight();
            Graphics::setRenderTarget(nullptr);
            GL::viewport(Rect{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)});
            GL::pushMatrix();
            GL::loadOrtho();
            TexturePrimer primer(*m);
            for (Graphic* g : elements_) g->draw(primer);
            ImmediatePainter painter(*m, width, height);
            for (Graphic* g : elements_) g->draw(painter);
            GL::popMatrix();
        }
    }
    if (presents_) Screen::present();
    ++framesDrawn_;
}

}  // namespace lurk::engine
