/*
 * Resolves content names against a temporary folder tree and checks which file, if any, comes
 * back. Three outcomes are kept apart: a file inside the root gives its canonical path, a missing
 * file gives an empty result without a log entry, and a name that is malformed or leads outside
 * gives an empty result and one error. The fixture builds real files and symbolic links, so
 * following links is tested on the file system itself.
 */
#include "engine/core/content.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/log.h"
#include "tests/core/temp_dir.h"

namespace lurk::engine {
namespace {

namespace fs = std::filesystem;

// Creates the missing parent folders first, because opening a stream does not. The stream is a
// temporary, so the file is closed on return.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// root/ holds the content; beside it lie a secret file and a folder whose name starts with the
// root's name, both of which must stay out of reach.
class ContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = dir / "content";
        writeFile(root / "shaders" / "Hidden" / "LensEffects" / "Blur.shader", "blur");
        writeFile(root / "scenes" / "Level 1.json", "{}");
        writeFile(root / "top.txt", "top");
        writeFile(dir / "secret.txt", "secret");
        writeFile(dir / "content-other" / "x.txt", "other");
        // This link leads to the folder that holds the root, so secret.txt can be reached through
        // it by a name without any "..".
        fs::create_directory_symlink(dir.path(), root / "shaders" / "outside");
        fs::create_symlink(dir / "secret.txt", root / "shaders" / "escape.shader");
        // The target path begins with the same characters as the root's, so comparing the two as
        // plain strings would take it for a path inside; the comparison has to go by whole path
        // components.
        fs::create_directory_symlink(dir / "content-other", root / "shaders" / "sibling");
        fs::create_symlink(root / "shaders" / "Hidden" / "LensEffects" / "Blur.shader",
                           root / "shaders" / "alias.shader");
    }
    testing::TempDir dir;
    fs::path root;
};

TEST_F(ContentTest, ResolvesNamesUnderTheRoot) {
    Content content(root);
    // The root is made canonical because the temporary folder may itself lie behind a link, and
    // resolve() returns paths with links followed.
    const fs::path blur =
        fs::canonical(root) / "shaders" / "Hidden" / "LensEffects" / "Blur.shader";
    EXPECT_EQ(content.resolve("shaders", "Hidden/LensEffects/Blur", ".shader"), blur);
    // The dot of the extension is optional, the kind may span several folders, the name may carry
    // its own extension, and an empty kind means the root itself.
    EXPECT_EQ(content.resolve("shaders", "Hidden/LensEffects/Blur", "shader"), blur);
    EXPECT_EQ(content.resolve("shaders/Hidden", "LensEffects/Blur.shader", ""), blur);
    EXPECT_EQ(content.resolve("", "top", ".txt"), fs::canonical(root / "top.txt"));
    EXPECT_EQ(content.resolve("scenes", "Level 1", ".json"),
              fs::canonical(root / "scenes" / "Level 1.json"));
    // A link that stays inside the content folder is followed.
    EXPECT_EQ(content.resolve("shaders", "alias", ".shader"), blur);
    // Stops the test here if nothing was found, since the next line dereferences the result.
    ASSERT_TRUE(content.resolve("shaders", "alias", ".shader"));
    EXPECT_EQ(Content::readText(*content.resolve("shaders", "alias", ".shader")), "blur");
}

// Callers may probe for optional files, so absence must stay silent; refused names, in contrast,
// log an error.
TEST_F(ContentTest, MissingFilesAreNotFoundWithoutAnError) {
    Content content(root);
    LogCapture log;
    EXPECT_FALSE(content.resolve("shaders", "Hidden/Nothing", ".shader"));
    EXPECT_FALSE(content.resolve("shaders", "Hidden", ""));  // a folder is not a file
    EXPECT_FALSE(content.resolve("nothing", "top", ".txt"));
    EXPECT_EQ(log.count(LogLevel::Error), 0u);
}

TEST_F(ContentTest, RefusesNamesThatCouldLeaveTheRoot) {
    Content content(root);
    struct Case {
        std::string kind, name, extension;
    };
    // Kind, name and extension each get bad values, as any of them could redirect the joined path.
    // Several cases point at files that do exist, such as "../../secret", so an empty result there
    // cannot come from a failed lookup. The length of 24 covers the 23 characters of the path and
    // the NUL, which a plain literal would cut off.
    const Case cases[] = {
        {"shaders", "", ".shader"},
        {"shaders", "/etc/passwd", ""},
        {"", (dir / "secret").string(), ".txt"},
        {"shaders", "../../secret", ".txt"},
        {"shaders", "Hidden/../../../secret", ".txt"},
        {"shaders", "..", ""},
        {"shaders", "./Hidden/LensEffects/Blur", ".shader"},
        {"shaders", "Hidden//LensEffects/Blur", ".shader"},
        {"shaders", "Hidden/LensEffects/", ""},
        {"shaders", "Hidden\\LensEffects\\Blur", ".shader"},
        {"shaders", "C:secret", ".txt"},
        {"shaders", std::string("Hidden/LensEffects/Blur\0", 24), ".shader"},
        {"shaders", "Hidden/LensEffects/Blur\n", ".shader"},
        {"..", "secret", ".txt"},
        {"/tmp", "secret", ".txt"},
        {"shaders/../..", "secret", ".txt"},
        {"shaders", "Hidden/LensEffects/Blur", "/../../x"},
        {"shaders", "Hidden/LensEffects/Blur", ".."},
        // Links inside the content folder that lead out of it.
        {"shaders", "outside/secret", ".txt"},
        {"shaders", "escape", ".shader"},
        {"shaders", "sibling/x", ".txt"},
        {"shaders/outside", "secret", ".txt"},
    };
    for (const Case& c : cases) {
        // Some names contain a NUL or a line break, so they are escaped before they go into the
        // test output.
        SCOPED_TRACE(printable(c.kind + " | " + c.name + " | " + c.extension));
        LogCapture log;
        EXPECT_FALSE(content.resolve(c.kind, c.name, c.extension));
        EXPECT_EQ(log.count(LogLevel::Error), 1u);
        EXPECT_TRUE(log.contains(LogLevel::Error, "Content: refused"));
    }
}

TEST_F(ContentTest, AMissingRootIsAnError) {
    // Built before the capture starts, so the one error counted below comes from resolve().
    Content content(dir / "no-such-folder");
    LogCapture log;
    EXPECT_FALSE(content.resolve("shaders", "x", ".shader"));
    EXPECT_EQ(log.count(LogLevel::Error), 1u);
}

TEST_F(ContentTest, ReadTextReturnsTheBytesOrAnError) {
    EXPECT_EQ(Content::readText(root / "top.txt"), "top");
    writeFile(root / "empty.txt", "");
    // An empty file is a success with empty text, distinct from the empty result of a failed read.
    EXPECT_EQ(Content::readText(root / "empty.txt"), "");
    // A missing file, a folder and a device. /dev/zero never reports an end, so reading it until
    // the end would never finish; it has to be turned down beforehand.
    for (const fs::path& bad : {root / "missing.txt", root / "shaders", fs::path("/dev/zero")}) {
        LogCapture log;
        EXPECT_FALSE(Content::readText(bad));
        EXPECT_EQ(log.count(LogLevel::Error), 1u);
    }
}

// The path comes from a macro set at build time.
TEST(Content, DefaultRootIsTheBuildsContentFolder) {
    EXPECT_EQ(Content().root(), fs::path(LURK_CONTENT_DIR));
}

}  // namespace
}  // namespace lurk::engine
