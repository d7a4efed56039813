/*
 * Writes a recording as text and reads it back. toText puts out the header, then each frame line
 * followed by its events; parse attaches an event to the newest frame, so the order of lines alone
 * says which frame it belongs to. save and load add the file access around these two. Failures to
 * read the file and failures to parse it both arrive in Loaded::error.
 */
#include "engine/window/input_recording.h"

#include <cmath>
#include <cstdio>
#include <span>

#include "engine/render/png.h"

namespace lurk::engine {

namespace {

// Cuts the first line off `text` and returns it as a view of the same characters. A last line
// without a newline is returned whole and leaves `text` empty, which ends the loop in parse.
std::string_view nextLine(std::string_view& text) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Lets files with Windows line ends read the same.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// substr stops at the end of `s`, so a line shorter than the prefix simply compares unequal.
bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string InputRecording::toText() const {
    std::string text(kFirstLine);
    text += "\nscene " + scene + "\nseed " + std::to_string(seed) + "\nsize " +
            std::to_string(width) + " " + std::to_string(height) + "\n";
    // A frame line needs at most 18 characters: the tag and blank, 15 for the float, and the
    // newline.
    char line[48];
    for (const Frame& frame : frames) {
        std::snprintf(line, sizeof line, "f %.9g\n", static_cast<double>(frame.deltaTime));
        text += line;
        for (const InputEvent& event : frame.events) {
            text += formatInputEvent(event);
            text += '\n';
        }
    }
    return text;
}

InputRecording::Loaded InputRecording::parse(std::string_view text, std::string_view label) {
    Loaded out;
    int lineNumber = 0;
    // Drops what was read so far, so a caller never gets half a recording. The line number is
    // captured by reference and names the line being read at the time of the failure.
    auto fail = [&](const std::string& what) {
        out.error = std::string(label) + ":" + std::to_string(lineNumber) + ": " + what;
        out.recording = {};
        return out;
    };
    // Header lines may come in any order, and a repeated one replaces the earlier value. Flags are
    // needed because a seed of 0 is valid and cannot stand for a missing one.
    bool scene = false, seed = false, size = false;
    while (!text.empty()) {
        const std::string_view line = nextLine(text);
        ++lineNumber;
        if (lineNumber == 1) {
            if (line != kFirstLine) return fail("not an input recording (the first line is not \"" +
                                                std::string(kFirstLine) + "\")");
            continue;
        }
        // Blank lines are skipped after they are counted, so the numbers in error messages match
        // the file.
        if (line.empty()) continue;
        const std::string s(line);
        char tail = 0;
        if (startsWith(line, "scene ")) {
            out.recording.scene = s.substr(6);
            if (out.recording.scene.empty()) return fail("empty scene name");
            scene = true;
        } else if (startsWith(line, "seed ")) {
            unsigned long long value = 0;
            // Read into a wider type so that 4294967296 is seen as too large instead of wrapping
            // to 0. "-1" becomes a huge value and is refused too.
            if (std::sscanf(s.c_str() + 5, "%llu %c", &value, &tail) != 1 || value > 0xffffffffull) {
                return fail("the seed is not a 32-bit number");
            }
            out.recording.seed = static_cast<unsigned>(value);
            seed = true;
        } else if (startsWith(line, "size ")) {
            int w = 0, h = 0;
            if (std::sscanf(s.c_str() + 5, "%d %d %c", &w, &h, &tail) != 2 || w < 1 || h < 1 ||
                w > 16384 || h > 16384) {
                return fail("the size is not two numbers from 1 to 16384");
            }
            out.recording.width = w;
            out.recording.height = h;
            size = true;
        } else if (startsWith(line, "f ")) {
            float dt = 0.0f;
            // NaN would pass both range comparisons, so it needs its own test. A length of 0 is
            // accepted.
            if (std::sscanf(s.c_str() + 2, "%f %c", &dt, &tail) != 1 || !std::isfinite(dt) ||
                dt < 0.0f || dt > kMaxFrameSeconds) {
                return fail("a frame's length must be 0 to 10 seconds");
            }
            out.recording.frames.push_back({dt, {}});
        } else {
            // Anything else must be an event. Event tags do not clash with the prefixes above:
            // focus uses a capital F, and none starts with s.
            InputEvent event;
            if (!parseInputEvent(line, event)) return fail("cannot read \"" + s + "\"");
            // Must come before back(), which is undefined on an empty vector.
            if (out.recording.frames.empty()) return fail("an event before the first frame");
            out.recording.frames.back().events.push_back(event);
        }
    }
    // Empty text never enters the loop, so the first-line check has not run.
    if (lineNumber == 0) return fail("empty file");
    if (!scene || !seed || !size) return fail("the header needs scene, seed and size");
    return out;
}

std::error_code InputRecording::save(const std::filesystem::path& path) const {
    const std::string text = toText();
    return writeFile(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

InputRecording::Loaded InputRecording::load(const std::filesystem::path& path) {
    std::vector<std::uint8_t> bytes;
    if (std::error_code e = readFile(path, bytes)) {
        Loaded out;
        // A file that cannot be read has no line to name, so the message holds just the path and
        // the system's reason.
        out.error = path.string() + ": " + e.message();
        return out;
    }
    return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                 path.string());
}

}  // namespace lurk::engine
