#include <cstdio>
#include <string>

#include "apps/lurk/app.h"
#include "engine/core/log.h"
#include "engine/scene/world.h"

namespace lurk::app {

using namespace lurk::engine;

namespace {

// Prints one timeline line per event, stamped with game time.
class Timeline {
public:
    explicit Timeline(World& world) : world_(world) {}
    void event(const std::string& what) const {
        std::printf("%7.2f  %s\n", world_.time().time(), what.c_str());
    }

private:
    World& world_;
};

// A door that opens after a delay: a small stand-in level until the game's components land.
class Door : public Component {
public:
    float openAfter = 1.5f;  // [Units: s]
    const Timeline* timeline = nullptr;

    void start() override {
        timeline->event(gameObject().name() + " waits");
        startTask(openLater());
    }
    Task openLater() {
        co_await WaitForSeconds{openAfter};
        transform().translate({0, 3, 0}, Space::World);
        timeline->event(gameObject().name() + " opens");
    }
};

}  // namespace

int runDemo(const DemoOptions& options) {
    World world;
    world.random().setSeed(options.seed);
    Timeline timeline(world);

    GameObject& door = world.createObject("Door");
    auto& d = door.addComponent<Door>();
    d.timeline = &timeline;

    const float dt = 1.0f / options.frameRate;
    const int frames = static_cast<int>(options.seconds * options.frameRate);
    for (int i = 0; i < frames; ++i) world.step(dt);
    timeline.event("demo ends");
    return 0;
}

}  // namespace lurk::app
