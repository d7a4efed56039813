#include "engine/render/png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>

#include "engine/core/log.h"

namespace lurk::engine {

std::vector<std::uint8_t> encodeToPNG(const Texture2D& texture) {
    if (texture.width() < 1 || texture.height() < 1) {
        Log::error("Cannot encode Texture2D '" + texture.name() + "' as PNG: it has no pixels");
        return {};
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(texture.width());
    image.height = static_cast<png_uint_32>(texture.height());
    image.format = texture.format() == TextureFormat::RGB24 ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
    // A negative stride tells libpng that the first row in memory is the bottom one.
    auto stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));
    std::span<const std::uint8_t> pixels = texture.getRawTextureData();

    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), stride, nullptr)) {
        Log::error(std::string("Cannot encode PNG: ") + image.message);
        png_image_free(&image);
        return {};
    }
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), stride,
                                   nullptr)) {
        Log::error(std::string("Cannot encode PNG: ") + image.message);
        png_image_free(&image);
        return {};
    }
    out.resize(size);
    return out;
}

DecodedPNG decodePNG(std::span<const std::uint8_t> bytes) {
    DecodedPNG result;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (bytes.empty() || !png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        result.error = std::string("not a readable PNG (") +
                       (bytes.empty() ? "no data" : image.message) + ")";
        png_image_free(&image);
        return result;
    }
    bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    auto texture = std::make_unique<Texture2D>(static_cast<int>(image.width),
                                               static_cast<int>(image.height),
                                               alpha ? TextureFormat::RGBA32 : TextureFormat::RGB24,
                                               false);
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    auto stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), stride, nullptr)) {
        result.error = std::string("PNG data is damaged (") + image.message + ")";
        png_image_free(&image);
        return result;
    }
    texture->loadRawTextureData(pixels);
    result.texture = std::move(texture);
    return result;
}

std::error_code writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    if (path.empty() || !path.has_filename()) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    std::filesystem::path partial = path;
    partial += ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file) return {errno, std::generic_category()};
    std::error_code error;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        error = {errno ? errno : EIO, std::generic_category()};
    }
    if (std::fclose(file) != 0 && !error) error = {errno ? errno : EIO, std::generic_category()};
    if (!error) std::filesystem::rename(partial, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
    }
    return error;
}

std::error_code readFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return {errno, std::generic_category()};
    std::error_code error;
    std::uint8_t buffer[16384];
    for (;;) {
        std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
        bytes.insert(bytes.end(), buffer, buffer + n);
        if (n < sizeof buffer) {
            if (std::ferror(file)) error = {EIO, std::generic_category()};
            break;
        }
    }
    std::fclose(file);
    if (error) bytes.clear();
    return error;
}

}  // namespace lurk::engine
