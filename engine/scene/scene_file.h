#pragma once

// Scene files: JSON in content/scenes/, read in two steps.
//
//   SceneFileResult parsed = SceneFile::load(content, "level1.json", components, assets);
//   if (!parsed.ok()) { Log::error(parsed.error); return; }      // nothing was created
//   SceneBuilder builder(world, parsed.file, sceneId);
//   while (!builder.build(32)) { /* one batch per frame */ }
//   builder.activate();
//
// 1. SceneFile::parse reads and checks everything: JSON syntax, every object's keys, the
//    transform, parents (found, unambiguous, no cycles), component types (registered), every
//    designer field (known to the component's fields() list, of the right JSON type),
//    references (found in the file and of a class the field can hold) and assets (loaded
//    through the AssetRegistry). The first problem gives one error that names the file, the
//    object, the component and the field, and nothing is created.
// 2. SceneBuilder creates the checked scene in a world: every object inactive first, with its
//    components (so no creation hook runs yet), then parents and designer fields with the
//    references resolved, then activation in file order, so that awake and onEnable see every
//    field and reference set. A child that comes before its parent in the file wakes when its
//    parent is activated. The validation hook (onValidate) is not run: it belongs to the editor,
//    after a designer changed a field; loading reproduces saved values.
//
// docs/scenes.md describes the file format.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/game_object.h"

namespace lurk::engine {

class AssetRegistry;
class ComponentRegistry;
class Content;
class World;

namespace detail {
struct SceneData;
}  // namespace detail

class SceneFile;

struct SceneFileResult {
    std::shared_ptr<const SceneFile> file;  // null on failure
    std::string error;                      // the one message, on failure
    bool ok() const { return file != nullptr; }
};

// A parsed and checked scene file; it creates nothing by itself.
class SceneFile {
public:
    ~SceneFile();
    SceneFile(const SceneFile&) = delete;
    SceneFile& operator=(const SceneFile&) = delete;

    // Parses and checks `text`. `label` names the file in messages ("scenes/level1.json").
    // Assets that fields name are loaded here, and the parsed file holds them until it goes.
    static SceneFileResult parse(std::string_view text, std::string_view label,
                                 const ComponentRegistry& components, AssetRegistry& assets);
    // Reads <content>/scenes/<file> and parses it. `file` is a content name, never a path.
    static SceneFileResult load(const Content& content, std::string_view file,
                                const ComponentRegistry& components, AssetRegistry& assets);

    const std::string& label() const;
    std::size_t objectCount() const;

private:
    friend class SceneBuilder;
    SceneFile();
    std::unique_ptr<detail::SceneData> data_;
};

// Creates a parsed scene's objects in a world, in batches.
class SceneBuilder {
public:
    // Objects are tagged with `sceneId` (GameObject::setScene). [Limit: != 0 for loaded scenes]
    SceneBuilder(World& world, std::shared_ptr<const SceneFile> file, int sceneId);
    ~SceneBuilder();
    SceneBuilder(const SceneBuilder&) = delete;
    SceneBuilder& operator=(const SceneBuilder&) = delete;

    // Does up to `budget` steps of work: creating one object (inactive, with its components)
    // is a step, setting one object's parent and designer fields is another. Returns true
    // once everything is built and only activation remains. [Limit: budget >= 1]
    bool build(std::size_t budget);
    bool built() const;
    // Builds whatever remains, then activates the objects in file order. Runs once.
    void activate();
    bool activated() const { return activated_; }
    // Work done, from 0 to 1 (1 once built; activation is not counted).
    float fraction() const;
    // Destroys (deferred) the objects created so far: a load that is given up.
    void abandon();

    // The created objects, in file order (absent ones were destroyed meanwhile).
    const std::vector<Ref<GameObject>>& objects() const { return objects_; }
    int sceneId() const { return sceneId_; }

private:
    void createOne(std::size_t index);
    void applyOne(std::size_t index);

    World* world_;
    std::shared_ptr<const SceneFile> file_;
    int sceneId_;
    std::vector<Ref<GameObject>> objects_;
    std::vector<std::vector<Ref<Component>>> components_;
    std::size_t created_ = 0;
    std::size_t applied_ = 0;
    bool activated_ = false;
};

// Parses nothing: builds and activates a parsed scene at once. Returns the created objects.
std::vector<Ref<GameObject>> instantiateScene(World& world, std::shared_ptr<const SceneFile> file,
                                              int sceneId);

}  // namespace lurk::engine
