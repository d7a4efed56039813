// `lurk play` as a player runs it: the real app in a real X window (Xvfb), driven by real key
// presses (xdotool, through the X server). It starts, takes F12, P, F12 and 1, walks, follows a
// resize and quits on Esc with status 0; the two screenshots are pictures, not blank, and differ
// since the projection changed between them; and its recording replays to the same timeline
// and final positions. In the level, a click in mouse look picks the crate aimed at. Skipped
// where Xvfb or xdotool are missing, except when CI is set.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/render/png.h"
#include "engine/render/texture2d.h"

namespace lurk::app {
namespace {

namespace fs = std::filesystem;

// Sends the keys once the app has answered the one before; exits with the step that failed.
constexpr const char* kDriver = R"(#!/usr/bin/env bash
set -u
app="$1"; cd "$2"
export SDL_AUDIODRIVER=dummy
"$app" play demo --size 480x270 --shots shots --record rec.txt --no-sound >out.txt 2>err.txt &
pid=$!
wait_for() {
  for _ in $(seq 1 $(($2 * 10))); do
    grep -q -- "$1" out.txt && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
wid=""
for _ in $(seq 1 600); do
  wid=$(xdotool search --name '^Lurk$' 2>/dev/null | head -1)
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || { kill "$pid"; exit 10; }
wait_for 'scene "demo"' 60 || exit 11
xdotool windowfocus "$wid"; sleep 0.5
xdotool key F12; wait_for 'lurk-shot-0001.png' 240 || exit 12
xdotool key p; wait_for 'projection Stereospherical' 60 || exit 13
xdotool key F12; wait_for 'lurk-shot-0002.png' 240 || exit 14
xdotool key 1; wait_for 'lens effect on' 60 || exit 15
xdotool keydown w; sleep 1; xdotool keyup w
xdotool windowsize "$wid" 400 240; wait_for 'window 400x240' 60 || exit 16
xdotool key Escape
wait "$pid"
echo $? >status.txt
)";

// In the level with mouse look on, turns towards the loose crates and clicks until the
// picking tool reports one: the click picks at the window's centre, where the player aims.
constexpr const char* kClickDriver = R"(#!/usr/bin/env bash
set -u
app="$1"; cd "$2"
export SDL_AUDIODRIVER=dummy
"$app" play level --size 480x270 --no-sound >out.txt 2>err.txt &
pid=$!
wid=""
for _ in $(seq 1 600); do
  wid=$(xdotool search --name '^Lurk$' 2>/dev/null | head -1)
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || { kill "$pid"; exit 10; }
for _ in $(seq 1 600); do grep -q 'scene "level"' out.txt && break; sleep 0.1; done
xdotool windowfocus "$wid"; sleep 0.5
picked=1
for _ in $(seq 1 30); do
  xdotool mousemove_relative -- 6 4; sleep 0.3
  xdotool click 1; sleep 0.3
  if grep -q 'click on PushCrate' err.txt out.txt; then picked=0; break; fi
done
xdotool key Escape
wait "$pid"
echo $? >status.txt
exit $((picked * 20))
)";

bool onPath(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<std::string> lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// What must replay the same: the time-stamped timeline (screenshot paths aside) and the end.
std::vector<std::string> replayable(const std::vector<std::string>& all) {
    std::vector<std::string> out;
    for (const std::string& l : all) {
        const bool stamped = !l.empty() && l[0] == ' ';
        if ((stamped && l.find("screenshot") == std::string::npos) || l.rfind("final ", 0) == 0) {
            out.push_back(l);
        }
    }
    return out;
}

std::unique_ptr<engine::Texture2D> loadPicture(const fs::path& path) {
    std::vector<std::uint8_t> bytes;
    if (engine::readFile(path, bytes)) return nullptr;
    auto decoded = engine::decodePNG(bytes);
    EXPECT_TRUE(decoded.texture) << path << ": " << decoded.error;
    return std::move(decoded.texture);
}

std::string dump(const fs::path& dir) {
    std::string text;
    for (const char* name : {"out.txt", "err.txt", "status.txt", "xvfb-0.txt", "xvfb-1.txt"}) {
        text += std::string("--- ") + name + "\n";
        for (const auto& l : lines(dir / name)) text += l + "\n";
    }
    return text;
}

// Runs a command on an X server of its own. The server picks its display itself (-displayfd):
// it takes the first number whose lock and sockets it can create, so parallel tests never
// share a server, whatever other servers run on the machine, and the number is written only
// once the server accepts connections. The server's own output goes to xvfb.txt.
constexpr const char* kXServer = R"sh(#!/usr/bin/env bash
set -u
log="$1"; shift
: >"$log.display"
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$log.display" >"$log" 2>&1 &
xpid=$!
display=""
for _ in $(seq 1 300); do
  display=$(head -1 "$log.display")
  [ -n "$display" ] && break
  kill -0 "$xpid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$display" ]; then
  echo "no X server started (see $log)" >&2
  kill "$xpid" 2>/dev/null
  exit 30
fi
DISPLAY=":$display" "$@"
status=$?
kill "$xpid" 2>/dev/null
wait "$xpid" 2>/dev/null
exit $status
)sh";

// The app under Xvfb, driven by a shell script of real X input (xdotool) in a folder of its own.
class PlayWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!onPath("Xvfb") || !onPath("xdotool")) {
            if (std::getenv("CI")) FAIL() << "Xvfb and xdotool are needed (scripts/setup.sh)";
            GTEST_SKIP() << "no Xvfb or xdotool here (scripts/setup.sh installs them)";
        }
    }

    // A fresh folder with the driver script in it, run on an X server of its own; its exit
    // status.
    static int drive(const char* script, const fs::path& dir) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "driver.sh") << script;
        return std::system((xserver(dir) + "bash '" + (dir / "driver.sh").string() + "' '" +
                            LURK_APP + "' '" + dir.string() + "'")
                               .c_str());
    }

    // The command prefix that runs what follows on a new X server, logging into dir.
    static std::string xserver(const fs::path& dir) {
        static int calls = 0;
        const fs::path script = dir / "xserver.sh";
        if (!fs::exists(script)) std::ofstream(script) << kXServer;
        const fs::path log = dir / ("xvfb-" + std::to_string(calls++) + ".txt");
        return "bash '" + script.string() + "' '" + log.string() + "' ";
    }
};

TEST_F(PlayWindowTest, PlaysTakesKeysWritesScreenshotsAndReplays) {
    const fs::path dir = fs::path(::testing::TempDir()) / "lurk-play-window-test";
    const int driven = drive(kDriver, dir);
    ASSERT_EQ(driven, 0) << "driver step " << WEXITSTATUS(driven) << " failed\n" << dump(dir);
    ASSERT_EQ(lines(dir / "status.txt"), std::vector<std::string>{"0"}) << dump(dir);

    // Two screenshots of the supersampled size, not blank, different after the projection changed.
    auto first = loadPicture(dir / "shots/lurk-shot-0001.png");
    auto second = loadPicture(dir / "shots/lurk-shot-0002.png");
    ASSERT_TRUE(first && second) << dump(dir);
    EXPECT_EQ(first->width(), 1920);
    EXPECT_EQ(first->height(), 1080);
    const auto a = first->getPixels32();
    const auto b = second->getPixels32();
    ASSERT_EQ(a.size(), b.size());
    std::set<std::uint32_t> colours;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        colours.insert(static_cast<std::uint32_t>(a[i].r) << 16 | a[i].g << 8 | a[i].b);
        differing += a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b;
    }
    EXPECT_GT(colours.size(), 16u) << "the first screenshot is blank";
    EXPECT_GT(differing, a.size() / 200) << "the projection change did not show";

    // The resize reached the projection: its target has the window's new proportions.
    int targetWidth = 0, targetHeight = 0;
    for (const std::string& l : lines(dir / "out.txt")) {
        std::sscanf(l.c_str(), "projection target %dx%d", &targetWidth, &targetHeight);
    }
    EXPECT_GE(targetWidth, 400) << dump(dir);
    EXPECT_NEAR(static_cast<double>(targetWidth) / targetHeight, 400.0 / 240.0, 0.02);

    // The recording replays to the same timeline and final positions.
    const std::vector<std::string> played = replayable(lines(dir / "out.txt"));
    ASSERT_GE(played.size(), 6u) << dump(dir);
    const int replayed =
        std::system((xserver(dir) + "env SDL_AUDIODRIVER=dummy '" + LURK_APP + "' play --replay '" +
                     (dir / "rec.txt").string() + "' --shots '" + (dir / "replayed").string() +
                     "' --no-sound >'" + (dir / "replay.txt").string() + "' 2>'" +
                     (dir / "replay-err.txt").string() + "'")
                        .c_str());
    ASSERT_EQ(replayed, 0) << dump(dir);
    EXPECT_EQ(replayable(lines(dir / "replay.txt")), played);
    EXPECT_TRUE(fs::exists(dir / "replayed/lurk-shot-0002.png"));
}

TEST_F(PlayWindowTest, AClickInMouseLookPicksTheCrateAimedAt) {
    const fs::path dir = fs::path(::testing::TempDir()) / "lurk-play-window-click-test";
    const int driven = drive(kClickDriver, dir);
    ASSERT_EQ(driven, 0) << "driver step " << WEXITSTATUS(driven) << " failed\n" << dump(dir);
    EXPECT_EQ(lines(dir / "status.txt"), std::vector<std::string>{"0"}) << dump(dir);
}

}  // namespace
}  // namespace lurk::app
