#pragma once

// PNG files of 2D textures, and whole-file reading and writing.
//
//   auto bytes = encodeToPNG(shot);                  // RGB24 -> 8-bit RGB PNG (colour type 2)
//   if (std::error_code e = writeFile(path, bytes)) Log::error(path + ": " + e.message());
//
// Orientation: a PNG stores the top row of the picture first; textures store the bottom row
// first. Encoding and decoding turn the rows over, so pictures come out the right way up.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "engine/render/texture2d.h"

namespace lurk::engine {

// RGB24 gives an 8-bit RGB file, RGBA32 an 8-bit RGBA file. Empty (with an error logged) when
// the texture has no pixels or libpng fails.
std::vector<std::uint8_t> encodeToPNG(const Texture2D& texture);

struct DecodedPNG {
    std::unique_ptr<Texture2D> texture;  // null on failure
    std::string error;                   // why decoding failed
};

// What a PNG may declare before a single pixel is allocated: a file of a few bytes can
// declare a picture of gigabytes, so the header is checked first.
struct PNGLimits {
    int maxSide = 0;  // [Units: pixels] 0: the current device's largest texture (16384 without one)
    std::int64_t maxPixels = kDefaultMaxPixels;  // [Units: pixels] width * height
    static constexpr std::int64_t kDefaultMaxPixels = 4096 * 4096;  // 64 MiB as RGBA32
};

// Any PNG within the limits; the texture is RGBA32 when the file has alpha, RGB24 otherwise,
// without mipmaps. The pixels are decoded straight into the texture's own buffer.
DecodedPNG decodePNG(std::span<const std::uint8_t> bytes, const PNGLimits& limits = {});

// Writes the whole file, replacing an existing regular file; anything else at the path (a
// folder, a link, a device, a pipe) is refused and left alone. The bytes go to a fresh file
// beside the target, created exclusively and never through a link, flushed to storage with its
// folder and then renamed over the target, so a failed or interrupted write leaves the old
// file intact. The error (none on success) tells the caller what went wrong; every image the
// engine and the apps write goes through here.
std::error_code writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
std::error_code readFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes);

}  // namespace lurk::engine
