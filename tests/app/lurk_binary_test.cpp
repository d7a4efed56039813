// The built `lurk`, run as a user runs it: exit codes and what it prints for bad command lines.
// None of these cases needs a graphics device: every one is refused before anything loads.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

namespace {

// The exit code stays -1 unless the program ran and ended by itself. A failed pipe or fork, or an
// end by a signal, therefore matches none of the codes the tests expect.
struct AppRun {
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};

// Starts the program directly, without a shell, so arguments with quotes, spaces or control
// characters arrive exactly as written. It returns once the program has ended and its output is
// read to the end.
AppRun runLurk(std::vector<std::string> args) {
    args.insert(args.begin(), LURK_APP_BINARY);
    std::vector<char*> argv;
    // The pointers go into the strings of args, so they are taken after the program path is
    // inserted, as that insertion can move the strings.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        // After dup2 the child writes through its standard descriptors and no longer needs the
        // pipe's own two.
        close(pipeFds[0]);
        close(pipeFds[1]);
        execv(argv[0], argv.data());
        // Reached only if execv fails. _exit skips the exit handlers and buffered output copied
        // from the test process, and 127 is none of the codes the tests expect.
        _exit(127);
    }
    // While the parent holds a write end open, read would not report the end of the output and the
    // loop below would hang.
    close(pipeFds[1]);
    AppRun run;
    std::array<char, 4096> buffer;
    // The output is drained before waitpid. In the other order, a child that fills the pipe would
    // block on its write while the parent waits for it to end.
    for (ssize_t n; (n = read(pipeFds[0], buffer.data(), buffer.size())) > 0;) {
        run.output.append(buffer.data(), static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    // After a failed fork child is -1, which waitpid would take as a request to wait for any
    // child.
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    }
    return run;
}

bool has(const AppRun& run, std::string_view text) {
    return run.output.find(text) != std::string::npos;
}

// Each row gives the arguments after the program name and a piece of text that the output must
// contain. An empty argument list counts as a bad command line too, and must show the usage.
TEST(LurkApp, EveryBadCommandLineExitsWith2) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        // The parser's own errors.
        {{"demo", "--bogus"}, "--bogus"},
        {{"render", "gallery"}, "--out"},
        {{"bogus"}, "bogus"},
        {{"demo", "--fps"}, "--fps"},
        {{"demo", "--fps", "fast"}, "--fps"},
        {{}, "Usage"},
        // Non-finite and out-of-range numbers.
        {{"demo", "--seconds", "nan"}, "--seconds: must be a number from 0.1 to 600, not \"nan\""},
        {{"demo", "--fps", "inf"}, "--fps"},
        {{"demo", "--seed", "4294967296"}, "--seed"},
        {{"render", "gallery", "--out", "x.png", "--fov", "nan"}, "--fov"},
        {{"render", "gallery", "--out", "x.png", "--projection", "Pannini", "--intensity", "nan"},
         "--intensity"},
        {{"render", "gallery", "--out", "x.png", "--projection", "Pannini", "--factor", "-inf"},
         "--factor"},
        {{"render", "gallery", "--out", "x.png", "--size", "4294967297x10"}, "\"4294967297x10\""},
        {{"render", "gallery", "--out", "x.png", "--frames", "0"}, "--frames"},
        // Projection options, checked before any scene loads: the scene does not even exist.
        {{"render", "no_such_scene", "--out", "x.png", "--projection", "Bogus", "--filter",
          "NearestNeightboor"},
         "lurk render: unknown projection \"Bogus\""},
        {{"render", "no_such_scene", "--out", "x.png", "--projection", "Pannini", "--filter",
          "Bogus"},
         "lurk render: unknown filter \"Bogus\""},
        {{"render", "no_such_scene", "--out", "x.png", "--filter", "NearestNeightboor"},
         "--filter needs --projection"},
        {{"render", "no_such_scene", "--out", "x.png", "--intensity", "0.5"},
         "--intensity needs --projection"},
        {{"render", "no_such_scene", "--out", "x.png", "--factor", "2"},
         "--factor needs --projection"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE("lurk " + line);
        const AppRun run = runLurk(c.args);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_TRUE(has(run, c.says)) << run.output;
        // Nothing was loaded, and a valid value is never named as the fault.
        EXPECT_FALSE(has(run, "Cannot load scene")) << run.output;
        // The closing quote matters: a message about a bad filter lists this name among the valid
        // ones without quotes, and quotes only the value it complains about.
        EXPECT_FALSE(has(run, "NearestNeightboor\"")) << run.output;
    }
}

TEST(LurkApp, AFailureAtRunTimeExitsWith1) {
    // Nothing can be written under /proc: the command runs and then cannot finish its work (or
    // finds no graphics device, which is a failure at run time too).
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"render", "gallery", "--size", "64x36", "--out", "/proc/lurk_test/x.png"}, "lurk render"},
        {{"demo", "--seconds", "0.5", "--every", "60", "--frames", "/proc/lurk_test/frames"},
         "lurk demo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const AppRun run = runLurk(c.args);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_TRUE(has(run, c.says)) << run.output;
        // Either reason will do, so the test passes on machines with and without a graphics
        // device.
        EXPECT_TRUE(has(run, "/proc/lurk_test") || has(run, "no graphics device")) << run.output;
    }
}

TEST(LurkApp, HelpExitsWith0) {
    // The first element names its type because the element type of the list is deduced from it.
    // The other braces then convert to it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"render", "--help"}, {"demo", "--help"}}) {
        const AppRun run = runLurk(args);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(has(run, "Usage")) << run.output;
    }
    EXPECT_TRUE(has(runLurk({"--help"}), "Exit codes: 0 done, 1 failure at run time, 2 bad"));
}

// Sends control characters and a quote through two different options. They must come back as
// visible escapes, for example a backslash and an n for the newline.
TEST(LurkApp, NamesInItsErrorsAreEscapedAsTheLogEscapesThem) {
    const AppRun run = runLurk({"render", "gallery", "--out", "x.png", "--size", "\x1b[2J\"1x1"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
    EXPECT_TRUE(has(run, "not \"\\x1b[2J\\\"1x1\"")) << run.output;
    const AppRun projection =
        runLurk({"render", "gallery", "--out", "x.png", "--projection", "\n[error] forged"});
    EXPECT_EQ(projection.exitCode, 2);
    // Printed raw, the newline would put "[error] forged" on a line of its own, where it would
    // look like a separate message.
    EXPECT_FALSE(has(projection, "\n[error] forged")) << projection.output;
    EXPECT_TRUE(has(projection, "\"\\n[error] forged\"")) << projection.output;
}

// The spaces are part of the check. Names are padded to a common column, so "gallery" is followed
// by two spaces and "demo" by five. Scenes with "test_" in their names must stay out of the list,
// and each scene listed must have a description.
TEST(LurkApp, ScenesListsThePlayersScenesWithWhatEachIsFor) {
    const AppRun run = runLurk({"scenes"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(has(run, "gallery  a lit room of pillars")) << run.output;
    EXPECT_TRUE(has(run, "start    the game's first scene")) << run.output;
    EXPECT_TRUE(has(run, "level    the level")) << run.output;
    EXPECT_TRUE(has(run, "demo     the small demo level")) << run.output;
    EXPECT_FALSE(has(run, "test_")) << run.output;
    EXPECT_FALSE(has(run, "(no description)")) << run.output;
}

}  // namespace
