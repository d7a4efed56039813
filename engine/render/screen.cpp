/*
 * Static calls that forward to whichever device is current, keeping no state here between calls. A
 * capture makes the screen the active target, reads its pixels into a new texture and then puts
 * the earlier target back; saving to PNG builds on that capture.
 */
#include "engine/render/screen.h"

#include "engine/render/device.h"
#include "engine/render/png.h"
#include "engine/render/render_texture.h"

namespace lurk::engine {

int Screen::width() { return Device::current() ? Device::current()->screenWidth() : 0; }
int Screen::height() { return Device::current() ? Device::current()->screenHeight() : 0; }

bool Screen::setSize(int width, int height) {
    Device* device = Device::current();
    if (!device || !device->setScreenSize(width, height)) return false;
    if (!RenderTexture::active()) RenderTexture::setActive(nullptr);  // viewport to the new size
    return true;
}

std::unique_ptr<Texture2D> Screen::capture() {
    if (!Device::current() || width() < 1 || height() < 1) return nullptr;
    RenderTexture* previous = RenderTexture::active();
    // A null target stands for the screen. Without this switch the read would not come from the
    // screen while a render texture is active.
    if (previous) RenderTexture::setActive(nullptr);
    auto shot = std::make_unique<Texture2D>(width(), height(), TextureFormat::RGB24, false);
    shot->setName("Screen capture");
    shot->readPixels({0, 0, static_cast<float>(width()), static_cast<float>(height())}, 0, 0);
    if (previous) RenderTexture::setActive(previous);
    return shot;
}

std::error_code Screen::saveToPNG(const std::filesystem::path& path) {
    auto shot = capture();
    if (!shot) return std::make_error_code(std::errc::no_such_device);
    auto bytes = encodeToPNG(*shot);
    // Empty output from the encoder counts as failure, so no file is written.
    if (bytes.empty()) return std::make_error_code(std::errc::io_error);
    return writeFile(path, bytes);
}

void Screen::present() {
    if (Device* device = Device::current()) device->present();
}

}  // namespace lurk::engine
