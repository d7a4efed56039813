/*
 * Converts textures to and from PNG bytes with libpng's simplified interface, and moves whole
 * files between memory and disk. Decoding goes from header to limit check to allocation to pixels,
 * and hands over a texture after the last step has succeeded. Writing goes through a temporary
 * file that is flushed and then renamed, with the target checked at the start and again before the
 * rename. The file functions report failures as error codes, the decoder as text in its result,
 * and the encoder in the log.
 */
#include "engine/render/png.h"

#include <png.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "engine/core/log.h"
#include "engine/render/device.h"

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

    // With a null buffer libpng just works out how many bytes the PNG needs and puts that in
    // `size`; the second call does the writing.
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
    // The second call sets `size` to the bytes really written, so the buffer is cut to that.
    out.resize(size);
    return out;
}

DecodedPNG decodePNG(std::span<const std::uint8_t> bytes, const PNGLimits& limits) {
    DecodedPNG result;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // The empty test comes first so that libpng is not called without data, and the message below
    // can then say "no data" instead of reading image.message.
    if (bytes.empty() || !png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        result.error = std::string("not a readable PNG (") +
                       (bytes.empty() ? "no data" : image.message) + ")";
        png_image_free(&image);
        return result;
    }
    // Only the header has been read: refuse a size the device cannot hold, or one beyond the
    // pixel budget, before anything of that size is allocated.
    int maxSide = limits.maxSide;
    if (maxSide <= 0) {
        const Device* device = Device::current();
        maxSide = device ? device->caps().maxTextureSize : DeviceCaps{}.maxTextureSize;
    }
    // Widened to 64 bits so that the product cannot overflow. A value equal to the budget passes:
    // with the default, 4096 x 4096 is accepted and 4097 x 4096 is refused.
    const auto width = static_cast<std::int64_t>(image.width);
    const auto height = static_cast<std::int64_t>(image.height);
    if (width > maxSide || height > maxSide || width * height > limits.maxPixels) {
        result.error = "the PNG declares " + std::to_string(width) + "x" +
                       std::to_string(height) + " pixels, more than the largest texture (" +
                       std::to_string(maxSide) + " pixels a side) or the budget of " +
                       std::to_string(limits.maxPixels) + " pixels allows";
        png_image_free(&image);
        return result;
    }
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // Setting the format asks libpng to convert whatever the file holds, such as palette, grey or
    // 16-bit samples, to 8-bit RGB or RGBA.
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    auto texture = std::make_unique<Texture2D>(static_cast<int>(image.width),
                                               static_cast<int>(image.height),
                                               alpha ? TextureFormat::RGBA32 : TextureFormat::RGB24,
                                               false);
    std::span<std::uint8_t> pixels = texture->getRawTextureData();
    // libpng gets a bare pointer below and writes this many bytes through it, so the texture's
    // buffer must match exactly before the read starts.
    if (pixels.size() != PNG_IMAGE_SIZE(image)) {
        result.error = "the PNG's pixels do not fit a texture";
        png_image_free(&image);
        return result;
    }
    // A negative stride tells libpng that the first row in memory is the bottom one.
    auto stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));
    // The null background is allowed because alpha is kept whenever the file has it; libpng needs
    // a background colour when it has to remove alpha.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), stride, nullptr)) {
        result.error = std::string("PNG data is damaged (") + image.message + ")";
        png_image_free(&image);
        return result;
    }
    result.texture = std::move(texture);
    return result;
}

namespace {

// Errors of writeFile that have no errno of their own.
enum class WriteError { NotARegularFile = 1 };

class WriteErrorCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "lurk.write"; }
    std::string message(int code) const override {
        switch (static_cast<WriteError>(code)) {
            case WriteError::NotARegularFile:
                return "something other than a regular file is there; it is left alone";
        }
        return "unknown write error";
    }
};

// Error codes compare their categories by address, so every code must refer to this one instance.
const std::error_category& writeErrorCategory() {
    static const WriteErrorCategory category;
    return category;
}

// Call it straight after the failing call, before anything else can change errno. EIO stands in
// for an errno of 0, which would otherwise read as success.
std::error_code lastError() { return {errno ? errno : EIO, std::generic_category()}; }

// What is at `path` may be replaced when it is absent or a regular file (never a link, a
// device, a pipe, a socket or a folder).
std::error_code checkReplaceable(const std::filesystem::path& path) {
    struct stat st {};
    // lstat describes a link itself rather than what it points to, so a link fails the
    // regular-file test below.
    if (::lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT ? std::error_code{} : lastError();
    }
    if (S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::is_a_directory);
    if (!S_ISREG(st.st_mode)) {
        return {static_cast<int>(WriteError::NotARegularFile), writeErrorCategory()};
    }
    return {};
}

// Opens the folder and flushes its entries to storage.
std::error_code syncFolder(const std::filesystem::path& folder) {
    // Flushing a file does not cover its name: creating or renaming it changes the folder, which
    // needs its own fsync.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return lastError();
    std::error_code error;
    if (::fsync(fd) != 0) error = lastError();
    ::close(fd);
    return error;
}

std::error_code writeAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // One write may take fewer bytes than asked: if 4096 of 10000 go out, the span shrinks to
        // the remaining 5904 and the loop goes on. An interrupted call is simply repeated.
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace

std::error_code writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    if (path.empty() || !path.has_filename()) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    if (std::error_code e = checkReplaceable(path)) return e;
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");

    // A fresh file beside the target, under a name nobody else chose: O_EXCL fails on anything
    // already there (a planted link included) and O_NOFOLLOW never follows a link.
    std::random_device entropy;
    std::filesystem::path temporary;
    int fd = -1;
    // A name that is taken leads to another random one, up to 16 times; any other error ends the
    // attempt at once.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char suffix[16];
        // The suffix is 13 characters and a terminator, which fits the 16 bytes. "shot.png"
        // becomes something like ".shot.png.0a1b2c3d.tmp", in the same folder because rename
        // cannot cross file systems.
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", entropy());
        temporary = folder / ("." + path.filename().string() + suffix);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) return lastError();
    }
    if (fd < 0) return std::make_error_code(std::errc::file_exists);

    // The data must reach storage before the rename, or a crash could leave the target's name on
    // incomplete contents. The first error is kept and later steps are skipped, except close,
    // which runs regardless so that the descriptor is not leaked.
    std::error_code error = writeAll(fd, bytes);
    if (!error && ::fsync(fd) != 0) error = lastError();
    if (::close(fd) != 0 && !error) error = lastError();
    if (!error) error = syncFolder(folder);
    // Checked again just before the rename: the target may have changed while we wrote.
    if (!error) error = checkReplaceable(path);
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) error = lastError();
    if (error) {
        ::unlink(temporary.c_str());
        return error;
    }
    // Makes the rename itself durable. An error from here comes after the target has already been
    // replaced.
    return syncFolder(folder);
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
        // A short read means either the end of the file or a failure, and ferror tells them apart.
        // A file of exactly 16384 bytes takes a second read, which returns 0.
        if (n < sizeof buffer) {
            if (std::ferror(file)) error = {EIO, std::generic_category()};
            break;
        }
    }
    std::fclose(file);
    // A failed read gives the caller no partial contents.
    if (error) bytes.clear();
    return error;
}

}  // namespace lurk::engine
