#pragma once

// The user-interface layer of a world: a WorldSystem that draws every active and enabled
// element (RawImage, Image) over the screen after the cameras, in sorting order, then presents
// the frame.
//
//   UiSystem::in(world);                         // adds it the first time
//   auto& bar = world.createObject("Bar").addComponent<Image>();
//
// Presenting: the RenderSystem presents right after the cameras, which would show each frame
// before its overlay. So in its update phase (before any rendering) the ui system turns the
// RenderSystem's presentEachFrame off and presents itself once it has drawn. A RenderSystem
// that an app has set not to present (screenshots, tests) keeps the ui system from presenting
// too. Without a device nothing is drawn and nothing fails.

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/scene/world.h"

namespace lurk::engine {

class ComponentRegistry;
class Graphic;
class Material;

// Registers RawImage and Image (with Graphic as a base that references may name).
void registerUiComponents(ComponentRegistry& registry);

class UiSystem final : public WorldSystem {
public:
    UiSystem();
    ~UiSystem() override;
    UiSystem(const UiSystem&) = delete;
    UiSystem& operator=(const UiSystem&) = delete;

    void update(World& world) override;
    // Opens its own profiler stage, "ui", while it draws.
    std::string_view profileName() const override { return ""; }
    void render(World& world) override;
    // After the RenderSystem (1000): the overlay goes over the cameras' images.
    int order() const override { return 1100; }

    // The world's ui system, added the first time it is asked for.
    static UiSystem& in(World& world);

    // Whether render() presents the frame after drawing (see above). An app may set it.
    bool presentsFrames() const { return presents_; }
    void setPresentsFrames(bool presents) { presents_ = presents; }

    // Elements it draws (active and enabled), in drawing order as of the last frame.
    const std::vector<Graphic*>& elements() const { return elements_; }
    std::size_t framesDrawn() const { return framesDrawn_; }

private:
    friend class Graphic;
    void add(Graphic& element);
    void remove(Graphic& element);
    // Elements enabled before the system was added registered nowhere: picked up once.
    void adoptExisting(World& world);
    void sortElements();
    Material* material();

    std::vector<Graphic*> elements_;
    std::unique_ptr<Material> material_;
    bool adopted_ = false;
    bool presents_ = false;
    bool materialMissing_ = false;
    std::size_t framesDrawn_ = 0;
};

}  // namespace lurk::engine
