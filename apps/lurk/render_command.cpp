#include <cstdio>
#include <memory>

#include "apps/lurk/app.h"
#include "apps/lurk/levels.h"
#include "engine/core/log.h"
#include "engine/render/device.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"

namespace lurk::app {

using namespace lurk::engine;

int runRender(const RenderOptions& options) {
    auto made = createDevice(DeviceKind::Gles, {.screenWidth = options.width,
                                                .screenHeight = options.height});
    if (!made.device) {
        std::fprintf(stderr, "lurk render: no graphics device: %s\n", made.error.c_str());
        return 1;
    }
    int status = 0;
    {
        World world;
        world.addSystem(std::make_unique<RenderSystem>()).presentEachFrame = false;
        if (options.scene == "gallery") {
            buildGallery(world);
        } else {
            std::fprintf(stderr, "lurk render: unknown scene '%s' (known: gallery)\n",
                         options.scene.c_str());
            return 2;
        }
        world.step(1.0f / 60.0f);
        if (std::error_code error = Screen::saveToPNG(options.out)) {
            std::fprintf(stderr, "lurk render: cannot write %s: %s\n", options.out.c_str(),
                         error.message().c_str());
            status = 1;
        } else {
            std::printf("wrote %s (%dx%d)\n", options.out.c_str(), options.width,
                        options.height);
        }
    }
    return status;
}

}  // namespace lurk::app
