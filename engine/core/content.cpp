/*
 * Maps a kind, name and extension to a regular file under the content root, and reads whole files
 * into strings. Resolving runs in two stages: refusalOf judges the text of the names without
 * touching the disk, then the joined path is canonicalised and isInside compares it with the
 * canonical root. Both stages are needed, since the first cannot see symlinks. readText is
 * separate and static: it takes its path as given, so the name and root checks apply only to paths
 * that came from resolve.
 */
#include "engine/core/content.h"

#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "engine/core/log.h"

#ifndef LURK_CONTENT_DIR
// Without a build setting the root is relative, so it depends on the working directory.
#define LURK_CONTENT_DIR "content"
#endif

namespace lurk::engine {

namespace fs = std::filesystem;

Content::Content() : root_(defaultRoot()) {}
Content::Content(fs::path root) : root_(std::move(root)) {}

fs::path Content::defaultRoot() {
    return fs::path(LURK_CONTENT_DIR);
}

namespace {

// Why a relative name is refused, or nullptr when it is acceptable.
const char* refusalOf(std::string_view name, bool allowEmpty) {
    if (name.empty()) return allowEmpty ? nullptr : "it is empty";
    if (name.front() == '/') return "it is an absolute path";
    if (name.back() == '/') return "it ends with '/'";
    for (char c : name) {
        // Plain char may be signed; without the cast, UTF-8 bytes from 0x80 up would compare below
        // 0x20 and be refused as control characters.
        const auto u = static_cast<unsigned char>(c);
        if (c == '\0') return "it contains a NUL byte";
        if (u < 0x20 || u == 0x7f) return "it contains control characters";
        if (c == '\\') return "it contains a backslash";
        // Drive letters and alternate streams elsewhere; never needed in a content name.
        if (c == ':') return "it contains a colon";
    }
    std::size_t start = 0;
    // Walks the parts between slashes: "a//b" yields "a" and then an empty part, which is refused.
    // After the last part, start is size + 1 and the loop ends.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part.empty()) return "it contains an empty path component";
        if (part == "." || part == "..") return "it contains a '.' or '..' component";
        start = end + 1;
    }
    return nullptr;
}

// Whether `path` is `root` or lies inside it; both canonical.
bool isInside(const fs::path& path, const fs::path& root) {
    // Compares whole components rather than characters, so /data/content2 does not count as inside
    // /data/content.
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        // A trailing separator of the root shows as an empty last element.
        if (r->empty() && std::next(r) == root.end()) break;
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

}  // namespace

const char* Content::nameRefusal(std::string_view name) {
    return refusalOf(name, false);
}

std::optional<fs::path> Content::resolve(std::string_view kind, std::string_view name,
                                         std::string_view extension) const {
    auto refuse = [](const char* what, std::string_view value, const char* reason) {
        Log::error(std::string("Content: refused ") + what + " \"" + printable(value) +
                   "\": " + reason);
        return std::nullopt;
    };
    if (const char* reason = refusalOf(kind, true)) return refuse("kind", kind, reason);
    if (const char* reason = refusalOf(name, false)) return refuse("name", name, reason);
    std::string ext;
    if (!extension.empty()) {
        // "png" becomes ".png", while a bare "." stays as it is and is refused below as a '.'
        // component.
        if (extension.front() != '.') ext = '.';
        ext += extension;
        // One path component appended to the name: no separators, nothing the name rules refuse.
        if (ext.find('/') != std::string::npos || refusalOf(ext, false)) {
            return refuse("extension", extension, "it is not a plain extension");
        }
    }

    std::error_code ec;
    // canonical fails when the folder does not exist, which is how a missing root is noticed. It
    // also resolves the root's own symlinks, without which isInside would compare unlike paths.
    const fs::path root = fs::canonical(root_, ec);
    if (ec) {
        Log::error("Content: the content folder \"" + printable(root_.string(), 400) +
                   "\" cannot be used: " + ec.message());
        return std::nullopt;
    }
    fs::path candidate = root;
    if (!kind.empty()) candidate /= fs::path(kind);
    candidate /= fs::path(std::string(name) + ext);
    // Unlike canonical, this accepts a path whose last parts do not exist, so an absent file gets
    // as far as the quiet is_regular_file test instead of failing here.
    const fs::path resolved = fs::weakly_canonical(candidate, ec);
    if (ec) return std::nullopt;
    if (!isInside(resolved, root)) {
        Log::error("Content: refused name \"" + printable(name) + "\" in \"" + printable(kind) +
                   "\": it leads outside the content folder");
        return std::nullopt;
    }
    if (!fs::is_regular_file(resolved, ec)) return std::nullopt;
    return resolved;
}

std::optional<std::string> Content::readText(const fs::path& path) {
    const std::string shown = printable(path.string(), 400);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        Log::error("Cannot read \"" + shown +
                   "\": " + (ec ? ec.message() : std::string("not a regular file")));
        return std::nullopt;
    }
    const std::uintmax_t size = fs::file_size(path, ec);
    // The error is tested first because size holds no usable value after a failure. The limit
    // applies before the string is allocated; a file of exactly 64 MiB still passes.
    if (ec || size > kMaxTextSize) {
        Log::error("Cannot read \"" + shown +
                   "\": " + (ec ? ec.message() : std::string("larger than 64 MiB")));
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    // A file that shrank after it was measured gives a short read, which sets the fail bit, so no
    // text padded with NULs is returned. An empty file succeeds with an empty string.
    if (!in || !in.read(text.data(), static_cast<std::streamsize>(size))) {
        Log::error("Cannot read \"" + shown + "\": read failed");
        return std::nullopt;
    }
    // The file may have grown since its size was taken; what was read is what it held then.
    return text;
}

}  // namespace lurk::engine
