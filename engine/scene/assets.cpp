/*
 * Turns a class and a name into one shared object: the first request runs the loader registered
 * for that class, and later ones are answered from the cache. The load() overloads and tryLoad()
 * lead to obtain(), which checks the cache, the name, the loader and the file in that order and
 * gives back the asset or a reason. load() logs the reason and records the key in reported_, while
 * tryLoad() hands it to its caller. cache_ and reported_ use the same key, so adding or unloading
 * an asset has to update both.
 */
#include "engine/scene/assets.h"

#include <exception>

#include "engine/core/log.h"

namespace lurk::engine {

namespace {

// Why an asset name is refused, or nullptr. The content lookup refuses the same names with its
// own error; checking here first keeps a refused name to the one message of whoever asked
// (the scene loader's names the file, object and field).
const char* nameProblem(std::string_view name) {
    // This test must come first, since front() and back() are undefined on an empty view.
    if (name.empty()) return "the name is empty";
    if (name.front() == '/' || name.back() == '/') return "a name cannot start or end with '/'";
    std::size_t start = 0;
    // Runs one step past the last character so that the final part is checked too: in "a/..", i =
    // 4 gives the part "..", which is refused.
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size()) {
            // Where char is signed, bytes from 0x80 up would be negative and count as control
            // characters; the cast lets UTF-8 names through.
            const auto c = static_cast<unsigned char>(name[i]);
            if (c < 0x20 || c == 0x7f) return "the name contains control characters";
            if (c == '\\' || c == ':') return "a name is not a path: no '\\' or ':'";
            if (c != '/') continue;
        }
        const std::string_view part = name.substr(start, i - start);
        // The outer slashes are already excluded, so an empty part here comes from a doubled one,
        // as in "a//b".
        if (part.empty() || part == "." || part == "..") {
            return "a name is not a path: no empty, '.' or '..' parts";
        }
        start = i + 1;
    }
    return nullptr;
}

std::string inQuotes(std::string_view text) {
    return "\"" + printable(text) + "\"";
}

}  // namespace

AssetRegistry::AssetRegistry() = default;
AssetRegistry::AssetRegistry(Content content) : content_(std::move(content)) {}
AssetRegistry::~AssetRegistry() = default;

bool AssetRegistry::addLoaderImpl(std::type_index type, std::string_view kind,
                                  std::string_view folder, std::string_view extension,
                                  ErasedLoad load) {
    if (kind.empty() || !load) {
        Log::error("AssetRegistry: a loader needs a kind name and a load function");
        return false;
    }
    // Runs before loaders_ is touched, so a refused registration leaves the earlier loaders as
    // they were. The same class under its own kind passes and replaces its loader below.
    if (const Loader* byKind = findLoader(kind); byKind && byKind->type != type) {
        Log::error("AssetRegistry: the asset kind " + inQuotes(kind) +
                   " is already registered for another class");
        return false;
    }
    Loader loader{type, std::string(kind), std::string(folder), std::string(extension),
                  std::move(load)};
    // Overwriting in place keeps one loader per class. Assets already cached for the class stay,
    // so the new loader serves only names that are not in the cache.
    for (auto& l : loaders_) {
        if (l.type == type) {
            l = std::move(loader);
            return true;
        }
    }
    loaders_.push_back(std::move(loader));
    return true;
}

bool AssetRegistry::addImpl(std::type_index type, std::string_view name,
                            std::shared_ptr<void> asset) {
    if (!asset) {
        Log::error("AssetRegistry: cannot add the null asset " + inQuotes(name));
        return false;
    }
    if (const char* problem = nameProblem(name)) {
        Log::error("AssetRegistry: cannot add the asset " + inQuotes(name) + ": " + problem);
        return false;
    }
    Key key{type, std::string(name)};
    // load() looks in reported_ before the cache, so without this an asset added after a failed
    // load would stay hidden.
    reported_.erase(key);
    // Replaces an asset already cached under this key; holders of the old one keep it.
    cache_[std::move(key)] = std::move(asset);
    return true;
}

// The pointer leads into loaders_ and holds only until the next registration, which may overwrite
// the entry or reallocate the vector.
const AssetRegistry::Loader* AssetRegistry::findLoader(std::type_index type) const {
    for (const auto& l : loaders_) {
        if (l.type == type) return &l;
    }
    return nullptr;
}

const AssetRegistry::Loader* AssetRegistry::findLoader(std::string_view kind) const {
    for (const auto& l : loaders_) {
        if (l.kind == kind) return &l;
    }
    return nullptr;
}

std::string_view AssetRegistry::kindOf(std::type_index type) const {
    const Loader* l = findLoader(type);
    // The view refers to the loader's own string, so it must not be kept across a later
    // registration.
    return l ? std::string_view(l->kind) : std::string_view{};
}

std::string AssetRegistry::describe(std::type_index type, std::string_view name) const {
    std::string text = "asset " + inQuotes(name);
    if (const Loader* l = findLoader(type)) text += " (" + l->kind + ")";
    return text;
}

std::shared_ptr<void> AssetRegistry::obtain(std::type_index type, std::string_view name,
                                            std::string& whyNot) {
    Key key{type, std::string(name)};
    // Looking here first lets assets put in by add() be found without a loader or a file.
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;

    if (const char* problem = nameProblem(name)) {
        whyNot = "the " + describe(type, name) + " cannot be loaded: " + problem;
        return nullptr;
    }
    const Loader* loader = findLoader(type);
    if (!loader) {
        whyNot = "no asset loader is registered for the class of the " + describe(type, name) +
                 " (its module registers it at start-up)";
        return nullptr;
    }
    // Used only in messages: folder "textures", name "Rock" and extension ".png" show as
    // "textures/Rock.png".
    const std::string shownFile = (loader->folder.empty() ? "" : loader->folder + "/") +
                                  std::string(name) + loader->extension;
    // A loader without folder and extension finds its assets by name alone (shaders, which
    // their own cache finds by the name their file declares).
    const bool byName = loader->folder.empty() && loader->extension.empty();
    // An optional holding an empty path still counts as found, so the check below passes and the
    // loader receives the empty path.
    const auto file = byName ? std::optional<std::filesystem::path>(std::filesystem::path())
                             : content_.resolve(loader->folder, name, loader->extension);
    if (!file) {
        whyNot = "the " + describe(type, name) + " is missing: no file " + inQuotes(shownFile) +
                 " in the content folder";
        return nullptr;
    }
    std::shared_ptr<void> asset;
    try {
        // The source only refers to the name, the kind and the path, so a loader must copy
        // whatever it keeps after returning.
        asset = loader->load(AssetSource{name, loader->kind, *file});
    } catch (const std::exception& e) {
        whyNot = "the " + describe(type, name) + " could not be loaded from " +
                 inQuotes(shownFile) + ": " + printable(e.what());
        return nullptr;
    }
    if (!asset) {
        whyNot = "the " + describe(type, name) + " could not be loaded from " + inQuotes(shownFile);
        return nullptr;
    }
    // Failures return earlier and leave no entry, so the next tryLoad() of that name runs the
    // loader again.
    cache_.emplace(std::move(key), asset);
    return asset;
}

std::shared_ptr<void> AssetRegistry::tryLoad(std::type_index type, std::string_view name,
                                             std::string* whyNot) {
    std::string reason;
    auto asset = obtain(type, name, reason);
    // On success the caller's string is left untouched, so the returned pointer is what tells the
    // outcome.
    if (!asset && whyNot) *whyNot = std::move(reason);
    return asset;
}

std::shared_ptr<void> AssetRegistry::load(std::type_index type, std::string_view name) {
    Key key{type, std::string(name)};
    // Comes before the cache lookup, so a recorded key reads as absent until addImpl() or unload()
    // erases it.
    if (reported_.count(key)) return nullptr;
    std::string reason;
    auto asset = obtain(type, name, reason);
    if (!asset) {
        Log::error("AssetRegistry: " + reason);
        reported_.insert(std::move(key));
    }
    return asset;
}

std::shared_ptr<void> AssetRegistry::load(std::string_view kind, std::string_view name) {
    const Loader* loader = findLoader(kind);
    if (!loader) {
        // insert() yields true only the first time, giving one message per unknown kind whatever
        // names are asked for. The loader lookup above still runs on each call, so a kind
        // registered later works at once.
        if (reportedKinds_.insert(std::string(kind)).second) {
            Log::error("AssetRegistry: no asset kind " + inQuotes(kind) +
                       " is registered (asked for " + inQuotes(name) + ")");
        }
        return nullptr;
    }
    return load(loader->type, name);
}

bool AssetRegistry::isLoaded(std::type_index type, std::string_view name) const {
    return cache_.count(Key{type, std::string(name)}) != 0;
}

// The result counts cache entries only: a texture and a clip both named "Rock" give 2, a forgotten
// failure adds nothing.
std::size_t AssetRegistry::unload(std::string_view name) {
    std::erase_if(reported_, [&](const Key& k) { return k.second == name; });
    return std::erase_if(cache_, [&](const auto& entry) { return entry.first.second == name; });
}

std::size_t AssetRegistry::unloadUnused() {
    // A count of 1 is the cache's own reference. An asset held by another cached one may be
    // visited before its holder goes, and then stays until the next call.
    return std::erase_if(cache_, [](const auto& entry) { return entry.second.use_count() == 1; });
}

AssetRegistry& AssetRegistry::global() {
    static AssetRegistry registry;
    return registry;
}

}  // namespace lurk::engine
