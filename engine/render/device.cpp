/*
 * Creates graphics devices through a table of backends and keeps the one process-wide pointer to
 * the current device. A backend calls makeCurrent itself once it is ready; the destructor clears
 * the pointer.
 */
#include "engine/render/device.h"

#include <array>

#include "engine/core/frame_profiler.h"
#include "engine/core/log.h"
#include "engine/render/gles_device.h"
#include "engine/render/null_device.h"

namespace lurk::engine {

namespace {

Device* g_current = nullptr;
// Starts at 1 because currentSerial returns 0 for no device. The counter just rises, so a later
// device never matches a serial remembered from an earlier one.
std::uint64_t g_nextSerial = 1;

struct Backend {
    DeviceKind kind;
    const char* name;
    DeviceResult (*create)(const DeviceConfig&);
};

// One entry per DeviceKind, in enumeration order; the static_assert below keeps them in step.
constexpr std::array<Backend, kDeviceKindCount> kBackends{{
    {DeviceKind::Null, "null", &createNullDevice},
    {DeviceKind::Gles, "gles", &createGlesDevice},
    {DeviceKind::GlesWindow, "gles-window", &createGlesWindowDevice},
}};

constexpr bool backendsInOrder() {
    for (std::size_t i = 0; i < kBackends.size(); ++i) {
        if (static_cast<std::size_t>(kBackends[i].kind) != i) return false;
    }
    return true;
}
static_assert(backendsInOrder(), "kBackends must list every DeviceKind once, in order");

}  // namespace

const char* toString(DeviceKind kind) {
    auto i = static_cast<std::size_t>(kind);
    return i < kBackends.size() ? kBackends[i].name : "?";
}

Device::Device(DeviceKind kind, DeviceCaps caps, int screenWidth, int screenHeight)
    : caps_(caps),
      screenWidth_(screenWidth),
      screenHeight_(screenHeight),
      kind_(kind),
      serial_(g_nextSerial++) {}

Device::~Device() {
    // A newer device may have become current since, and destroying an older one must leave that
    // pointer alone.
    if (g_current == this) g_current = nullptr;
}

void Device::makeCurrent() { g_current = this; }

Device* Device::current() { return g_current; }

std::uint64_t Device::currentSerial() { return g_current ? g_current->serial() : 0; }

GraphicsTrace* activeTrace() { return g_current ? g_current->trace() : nullptr; }

DeviceResult createDevice(DeviceKind kind, const DeviceConfig& config) {
    // The kind doubles as the table index, which the static_assert makes valid; a value cast from
    // outside the enumeration is refused here.
    auto i = static_cast<std::size_t>(kind);
    if (i >= kBackends.size()) return {nullptr, "Unknown device kind"};
    if (config.screenWidth < 1 || config.screenHeight < 1) {
        DeviceResult bad{nullptr, "Cannot create a " + std::string(kBackends[i].name) +
                                      " device with a screen of " +
                                      std::to_string(config.screenWidth) + "x" +
                                      std::to_string(config.screenHeight)};
        Log::error(bad.error);
        return bad;
    }
    // The profiler's finish timing waits for whichever device is current.
    FrameProfiler::shared().setFinishFunction([] {
        if (Device* device = Device::current()) device->finish();
    });
    DeviceResult result = kBackends[i].create(config);
    if (!result.device) {
        // Callers can count on a message whenever the device is null.
        if (result.error.empty()) result.error = "Graphics device could not be created";
        Log::error(result.error);
    }
    return result;
}

}  // namespace lurk::engine
