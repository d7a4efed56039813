#pragma once

// Assets by name: textures, clips, animator controllers, materials... loaded once and shared.
//
//   // The module that owns the type registers its loader, once, at start-up:
//   void registerRenderAssets(AssetRegistry& assets) {
//       assets.addLoader<Texture>("texture", "textures", ".png",
//                                 [](const AssetSource& src) { return Texture::loadPng(src.file);
//                                 });
//   }
//   // Anyone then loads by name; the same name gives the same object until it is unloaded:
//   std::shared_ptr<Texture> t = AssetRegistry::global().load<Texture>("GlitchNoiseTex");
//
// A name is never a path. The registry turns it into a file through the content lookup
// (engine/core/content.h) as <content>/<folder>/<name><extension>, with the loader's folder and
// extension, so no name can reach outside the content folder. '/' separates subfolders inside a
// name ("Hidden/LensEffects/Blur"). A loader registered with an empty folder and extension
// finds its assets by name alone and gets an empty file (shaders: the shader cache knows the
// name that each shader file declares).
//
// A missing or unreadable asset is reported once, with an error log, and reads as absent
// (nullptr) from then on without another message; unload(name) forgets that, so a later load
// tries again. Assets are cached per class and name: a texture "Rock" and a clip "Rock" are two
// assets. A load<T>() finds only loaders and assets registered for exactly T.
//
// Lifetime: the cache holds one reference to each loaded asset. unload(name) and unloadUnused()
// only drop the cache's reference; whoever still holds the asset keeps it alive, and the next
// load of that name loads a fresh one.
//
// Main thread only.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/core/content.h"

namespace lurk::engine {

// What a loader is given: the asset's name and the file that the content lookup found for it.
struct AssetSource {
    std::string_view name;
    std::string_view kind;
    const std::filesystem::path& file;
};

class AssetRegistry {
public:
    template <class T>
    using LoadFunction = std::function<std::shared_ptr<T>(const AssetSource&)>;

    AssetRegistry();
    explicit AssetRegistry(Content content);
    ~AssetRegistry();
    AssetRegistry(const AssetRegistry&) = delete;
    AssetRegistry& operator=(const AssetRegistry&) = delete;

    const Content& content() const { return content_; }
    // Points the registry at another content folder. Cached assets stay.
    void setContent(Content content) { content_ = std::move(content); }

    // Registers the loader of class T under a kind name ("texture"), reading files
    // <folder>/<name><extension> of the content folder. A loader returns nullptr (after logging
    // its reason) when the file cannot be decoded. Registering T again replaces its loader; a
    // kind name already taken by another class is refused with an error.
    template <class T>
    bool addLoader(std::string_view kind, std::string_view folder, std::string_view extension,
                   LoadFunction<T> load) {
        if (!load) return addLoaderImpl(std::type_index(typeid(T)), kind, folder, extension, {});
        return addLoaderImpl(std::type_index(typeid(T)), kind, folder, extension,
                             [fn = std::move(load)](const AssetSource& source) {
                                 return std::shared_ptr<void>(fn(source));
                             });
    }

    // Puts an asset made in code into the cache under a name (generated textures, tests). It is
    // then shared like a loaded one; a null asset is refused.
    template <class T>
    bool add(std::string_view name, std::shared_ptr<T> asset) {
        return addImpl(std::type_index(typeid(T)), name, std::shared_ptr<void>(std::move(asset)));
    }

    // The asset of class T with that name, loaded on first use; nullptr when it is missing or
    // cannot be loaded (reported once).
    template <class T>
    std::shared_ptr<T> load(std::string_view name) {
        return std::static_pointer_cast<T>(load(std::type_index(typeid(T)), name));
    }
    std::shared_ptr<void> load(std::type_index type, std::string_view name);
    // The same by kind name ("texture"); the caller knows the class behind the kind.
    std::shared_ptr<void> load(std::string_view kind, std::string_view name);

    // As load(), but reports nothing: on failure `whyNot` (when given) says why, for callers
    // that report the failure in their own words (the scene loader names file, object and
    // field). A failure here is not remembered as reported.
    std::shared_ptr<void> tryLoad(std::type_index type, std::string_view name,
                                  std::string* whyNot = nullptr);

    template <class T>
    bool isLoaded(std::string_view name) const {
        return isLoaded(std::type_index(typeid(T)), name);
    }
    bool isLoaded(std::type_index type, std::string_view name) const;
    // Whether a loader is registered for exactly that class.
    bool hasLoader(std::type_index type) const { return findLoader(type) != nullptr; }
    // The kind name registered for that class, or empty.
    std::string_view kindOf(std::type_index type) const;

    // Drops the cache's reference to every asset of that name (of any class) and forgets that
    // a failure of that name was reported. Returns how many assets were dropped.
    std::size_t unload(std::string_view name);
    // Drops every cached asset that nobody else holds. Returns how many were dropped.
    std::size_t unloadUnused();
    // Number of assets in the cache.
    std::size_t loadedCount() const { return cache_.size(); }

    // The instance the app and the scene manager use by default (content: the default root).
    static AssetRegistry& global();

private:
    using ErasedLoad = std::function<std::shared_ptr<void>(const AssetSource&)>;
    struct Loader {
        std::type_index type{typeid(void)};
        std::string kind;
        std::string folder;
        std::string extension;
        ErasedLoad load;
    };
    using Key = std::pair<std::type_index, std::string>;

    bool addLoaderImpl(std::type_index type, std::string_view kind, std::string_view folder,
                       std::string_view extension, ErasedLoad load);
    bool addImpl(std::type_index type, std::string_view name, std::shared_ptr<void> asset);
    const Loader* findLoader(std::type_index type) const;
    const Loader* findLoader(std::string_view kind) const;
    // Shared by load() and tryLoad(): the asset or nullptr with the reason.
    std::shared_ptr<void> obtain(std::type_index type, std::string_view name, std::string& whyNot);
    // The name as quoted in messages, with the kind when one is known.
    std::string describe(std::type_index type, std::string_view name) const;

    Content content_;
    std::vector<Loader> loaders_;
    std::map<Key, std::shared_ptr<void>> cache_;
    std::set<Key> reported_;
    std::set<std::string> reportedKinds_;
};

}  // namespace lurk::engine
