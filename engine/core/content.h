#pragma once

// Content lookup by name.
//
//   Content content;                                    // root: the build's content folder
//   auto file = content.resolve("shaders", "Hidden/LensEffects/Blur", ".shader");
//   if (file) { auto text = Content::readText(*file); }
//
// Names come from content and scene files, so they are outside input and can never reach
// outside the root: a kind or name that is empty (names only), absolute, contains "." or ".."
// components, empty components ("a//b"), backslashes, colons, NUL or other control bytes is
// refused with an error log. '/' separates subfolders inside a name. After the lexical checks,
// symlinks are resolved (weakly_canonical) and the result must still lie inside the canonical
// root, so a link inside the content folder that points elsewhere is refused too.
//
// The root is given by the caller; the default is the compile-time LURK_CONTENT_DIR (the
// repository's content/ folder). Apps may take another root from their command line or the
// environment and pass it in; this class reads no environment.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lurk::engine {

class Content {
public:
    // Largest file that readText returns, so a wrong path (a device, a huge file) cannot
    // exhaust memory. [Units: bytes]
    static constexpr std::uintmax_t kMaxTextSize = 64u * 1024u * 1024u;

    Content();
    explicit Content(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }
    static std::filesystem::path defaultRoot();

    // The file root/kind/name+extension, with symlinks resolved, when the names pass the checks
    // and a regular file is there. std::nullopt otherwise: a refused name or a missing root logs
    // an error; a file that simply is not there logs nothing (the caller says what it missed).
    // `kind` is a subfolder ("shaders", "scenes"; empty for the root itself); `extension` is
    // appended as given, with a '.' put in front when it has none ("png" and ".png" agree).
    std::optional<std::filesystem::path> resolve(std::string_view kind, std::string_view name,
                                                 std::string_view extension) const;

    // Why `name` is not an acceptable content name (by the rules above), or nullptr when it is.
    // For readers of lists of names, so that a bad entry is refused when the list is read.
    static const char* nameRefusal(std::string_view name);

    // The whole file as bytes, or std::nullopt with an error log when it cannot be read, is not
    // a regular file, or is larger than kMaxTextSize.
    static std::optional<std::string> readText(const std::filesystem::path& path);

private:
    std::filesystem::path root_;
};

}  // namespace lurk::engine
