#pragma once

// The scene manager: the scene list, and loading scenes by name in place of the current one.
//
//   auto& scenes = world.addSystem(SceneManager::fromContent(world));   // reads the list
//   scenes.loadScene("MainMenu");                                       // at once
//   SceneLoadOperation op = scenes.loadSceneAsync("Level1");            // over several frames
//   ... each frame: bar.fillAmount = op.progress(); if (op.isDone()) ...
//
// Names only: a scene is loaded by its name on the scene list (content/scenes/scenes.json),
// never by a path. A name that is not on the list, or a file that does not pass the checks of
// SceneFile, gives one error log and changes nothing: the running scene goes on untouched.
//
// Replacing a scene: the objects of the current scene (GameObject::scene() equal to its id) are
// deactivated at once, so their onDisable hooks run before the new scene's awake and onEnable,
// and destroyed at the end of the frame step (their onDestroy hooks run then). Objects with
// scene 0, made at run time or kept by dontDestroyOnLoad(), stay, except children of a scene's
// objects, which go with their parent.
//
// Loading in the background runs on the main thread, one piece per frame in the manager's
// update (the systems phase, after timed tasks): the first frame reads and checks the file;
// the following frames create objects, then set parents and fields, objectsPerFrame() steps
// each; the last frame replaces the current scene and activates the new one. progress() rises
// from 0 to 0.9 while the scene is read and built and is 1 once the scene is active, when
// isDone() turns true; a load that fails is done at once, with progress where it was. Loads
// requested while one is in progress wait in a queue and run in request order, each replacing
// the scene before it. A synchronous loadScene() does not wait for that queue.

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/content.h"
#include "engine/scene/world.h"

namespace lurk::engine {

class AssetRegistry;
class ComponentRegistry;
class SceneBuilder;

// The scenes that the game has: a name, and the file in content/scenes/ that holds it.
class SceneList {
public:
    struct Entry {
        std::string name;
        std::string file;  // a content name under scenes/, ending in ".json"
        std::string description;  // what the scene is for, one line (optional, for listings)
    };
    struct Result;

    // Reads content/scenes/scenes.json.
    static Result load(const Content& content);
    // Parses a list; `label` names it in messages.
    static Result parse(std::string_view text, std::string_view label);

    // Adds an entry (tools and tests). A taken or empty name, or a file name that is not a
    // plain ".json" content name, is refused with an error.
    bool add(std::string_view name, std::string_view file);
    const Entry* find(std::string_view name) const;
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::string check(std::string_view name, std::string_view file) const;
    std::vector<Entry> entries_;
};

struct SceneList::Result {
    SceneList list;
    std::string error;  // empty on success
    bool ok() const { return error.empty(); }
};

namespace detail {
struct SceneLoadState;
}  // namespace detail

// A handle to one background load. Copies share the load.
class SceneLoadOperation {
public:
    SceneLoadOperation() = default;

    // False for a default-constructed handle, which reads as never done.
    bool valid() const { return state_ != nullptr; }
    // From 0 to 1, never falling; 1 once the scene is active.
    float progress() const;
    bool isDone() const;
    // Done and the scene is active (false for a load that failed).
    bool succeeded() const;
    // Why the load failed; empty otherwise.
    const std::string& error() const;
    const std::string& sceneName() const;

private:
    friend class SceneManager;
    explicit SceneLoadOperation(std::shared_ptr<detail::SceneLoadState> state)
        : state_(std::move(state)) {}
    std::shared_ptr<detail::SceneLoadState> state_;
};

class SceneManager final : public WorldSystem {
public:
    // Steps of background building per frame (see SceneBuilder::build).
    static constexpr std::size_t kDefaultObjectsPerFrame = 32;

    SceneManager(World& world, SceneList list, Content content, const ComponentRegistry& components,
                 AssetRegistry& assets);
    // A manager whose list is read from the content folder's scenes/scenes.json; a bad or
    // missing list is logged and leaves the list empty.
    static std::unique_ptr<SceneManager> fromContent(World& world, Content content = Content());
    static std::unique_ptr<SceneManager> fromContent(World& world, Content content,
                                                     const ComponentRegistry& components,
                                                     AssetRegistry& assets);
    ~SceneManager() override;

    const SceneList& sceneList() const { return list_; }

    // Loads the scene at once in place of the current one. False (with one error log, nothing
    // changed) when the name is not on the list or the file does not pass the checks, and when
    // called from the hooks of a scene that is being activated (use loadSceneAsync there).
    bool loadScene(std::string_view name);
    // Starts loading in the background (or queues the load behind the running one). A name not
    // on the list gives an operation that is done and failed at once.
    SceneLoadOperation loadSceneAsync(std::string_view name);
    // Whether background loads are running or queued.
    bool isLoading() const { return !queue_.empty(); }

    // The scene loaded last: its name (empty before the first load) and the id its objects
    // carry (0 before the first load).
    const std::string& activeSceneName() const { return activeName_; }
    int activeSceneId() const { return activeId_; }

    // Keeps a root object and its children through scene changes (they move to scene 0).
    // A child object is refused with a warning: it goes with its parent.
    void dontDestroyOnLoad(GameObject& object);

    std::size_t objectsPerFrame() const { return objectsPerFrame_; }
    // [Limit: >= 1; 0 counts as 1]
    void setObjectsPerFrame(std::size_t steps) { objectsPerFrame_ = steps == 0 ? 1 : steps; }

    // Advances the background load at the front of the queue by one piece.
    void update(World& world) override;
    // Early among the systems, so a scene activated this frame is seen by the others.
    int order() const override { return -1000; }

private:
    // The file behind a listed name, or an error message.
    const SceneList::Entry* listed(std::string_view name, std::string& error) const;
    // Deactivates the current scene's objects now and destroys them at the end of the step.
    void unloadCurrent();
    void finish(detail::SceneLoadState& state, std::string error);
    // Replaces the current scene with a built one and activates it.
    void replaceWith(SceneBuilder& builder, const std::string& name);

    World* world_;
    SceneList list_;
    Content content_;
    const ComponentRegistry* components_;
    AssetRegistry* assets_;
    std::deque<std::shared_ptr<detail::SceneLoadState>> queue_;
    std::string activeName_;
    int activeId_ = 0;
    int nextSceneId_ = 1;
    // Set while a scene's objects wake: a load asked for by their hooks is refused, since the
    // scene being activated would otherwise end up neither current nor unloaded.
    bool activating_ = false;
    std::size_t objectsPerFrame_ = kDefaultObjectsPerFrame;
};

}  // namespace lurk::engine
