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
// Any PNG; the texture is RGBA32 when the file has alpha, RGB24 otherwise, without mipmaps.
DecodedPNG decodePNG(std::span<const std::uint8_t> bytes);

// Writes the whole file, replacing an existing one. The bytes go to a temporary file beside
// it that is renamed over the target, so a failed write leaves the old file intact. The error
// (none on success) tells the caller what went wrong.
std::error_code writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
std::error_code readFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes);

}  // namespace lurk::engine
