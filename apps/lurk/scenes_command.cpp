/*
 * Prints the content's scene list on stdout as two columns, name and description, or the load
 * error on stderr with the usage status. An empty list prints nothing and still counts as done.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/lurk/app.h"
#include "apps/lurk/command_line.h"
#include "engine/core/content.h"
#include "engine/core/log.h"
#include "engine/scene/scene_manager.h"

namespace lurk::app {

using namespace lurk::engine;

int runScenes() {
    SceneList::Result listed = SceneList::load(Content());
    if (!listed.ok()) {
        std::fprintf(stderr, "lurk scenes: %s\n", listed.error.c_str());
        return kExitUsage;
    }
    // Names and descriptions are content: printed as the log prints them.
    std::vector<std::string> names;
    // Measured on the printable() text, in bytes, over the whole list before the first row goes
    // out.
    std::size_t width = 0;
    for (const SceneList::Entry& entry : listed.list.entries()) {
        names.push_back(printable(entry.name));
        width = std::max(width, names.back().size());
    }
    // names[i] stands for entries()[i].
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& about = listed.list.entries()[i].description;
        std::printf("%-*s  %s\n", static_cast<int>(width), names[i].c_str(),
                    about.empty() ? "(no description)" : printable(about).c_str());
    }
    return kExitDone;
}

}  // namespace lurk::app
