/*
 * Turns scene names into running scenes, either at once or spread over frames, and keeps one scene
 * current at a time. SceneList checks names and file names and maps one to the other. loadScene
 * parses, builds and activates within the call, while loadSceneAsync queues a SceneLoadState that
 * update moves through its stages and that SceneLoadOperation reads through a shared pointer. Both
 * routes end in replaceWith, which unloads the current scene by its id and then activates the new
 * one. Objects with scene id 0 belong to no loaded scene and survive each change.
 */
#include "engine/scene/scene_manager.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/scene/assets.h"
#include "engine/scene/component_registry.h"
#include "engine/scene/scene_file.h"

namespace lurk::engine {

namespace {

// Used in messages only; SceneList::load spells out the lookup separately, so a change of location
// has to be made in both places.
constexpr const char* kListLabel = "scenes/scenes.json";
// Progress stops here until the scene is active, so a bar that fills at 0.9 is full once the
// scene is built and only activation remains.
constexpr float kBuiltProgress = 0.9f;

std::string inQuotes(std::string_view text) {
    return "\"" + printable(text) + "\"";
}

}  // namespace

namespace detail {

// Shared by the manager's queue and the SceneLoadOperation handles, so a load goes on when its
// handle is dropped, and a handle can still read the outcome after the queue has let go.
struct SceneLoadState {
    enum class Stage { Reading, Building, Activating, Done };

    std::string name;
    std::string file;
    Stage stage = Stage::Reading;
    float progress = 0.0f;
    bool succeeded = false;
    std::string error;
    // Null until Reading has parsed the file, and null again once finish has run.
    std::unique_ptr<SceneBuilder> builder;

    // Keeps the larger value, so the progress shown never goes backwards between updates.
    void raiseProgress(float p) { progress = std::max(progress, p); }
};

}  // namespace detail

// --- SceneList --------------------------------------------------------------------------------

std::string SceneList::check(std::string_view name, std::string_view file) const {
    // An empty return value means accepted; otherwise it is the message, which add logs and parse
    // prefixes with the entry's position.
    if (name.empty()) return "a scene needs a non-empty \"name\"";
    if (find(name)) return "the scene name " + inQuotes(name) + " is listed twice";
    constexpr std::string_view ext = ".json";
    // The size test comes first because the subtraction would wrap around for a shorter name. It
    // also refuses ".json" alone: 5 characters is not enough, while "a.json" with 6 passes.
    if (file.size() <= ext.size() || file.substr(file.size() - ext.size()) != ext) {
        return "the file of scene " + inQuotes(name) + " must be a \".json\" file name, got " +
               inQuotes(file);
    }
    // A file of the scenes folder, by name: checked here, when the list is read, by the rules
    // of the content lookup that will open it, and without subfolders.
    const char* refusal = Content::nameRefusal(file);
    // Looked at only when the content rules gave no refusal, so their reason takes precedence in
    // the message.
    if (!refusal && file.find('/') != std::string_view::npos) refusal = "it contains a '/'";
    if (refusal) {
        return "the file of scene " + inQuotes(name) + " must be a file name of the scenes " +
               "folder, not a path: " + inQuotes(file) + " is refused because " + refusal;
    }
    return {};
}

bool SceneList::add(std::string_view name, std::string_view file) {
    if (std::string e = check(name, file); !e.empty()) {
        Log::error("SceneList: " + e);
        return false;
    }
    entries_.push_back({std::string(name), std::string(file), {}});
    return true;
}

// Compares names exactly, case included. The result points into entries_, so it must not be kept
// beyond the list.
const SceneList::Entry* SceneList::find(std::string_view name) const {
    for (const auto& e : entries_) {
        if (e.name == name) return &e;
    }
    return nullptr;
}

// Stops at the first problem. result.list then still holds the entries accepted before it, and
// fromContent passes these on to the manager.
SceneList::Result SceneList::parse(std::string_view text, std::string_view label) {
    using json = nlohmann::json;
    Result result;
    const std::string prefix = "Scene list " + inQuotes(label) + ": ";
    json root;
    try {
        // The last two arguments make the parser throw on bad syntax, which the catch below relies
        // on, and skip comments in the text.
        root = json::parse(text.begin(), text.end(), nullptr, true, true);
    } catch (const json::exception& e) {
        std::string what = e.what();
        if (auto at = what.find("] "); at != std::string::npos) what = what.substr(at + 2);
        result.error = prefix + "not valid JSON: " + printable(what, 300);
        return result;
    }
    // The order matters: contains guards the indexing, which on this non-const object would
    // otherwise insert a null "scenes". The size test refuses additional keys.
    if (!root.is_object() || root.size() != 1 || !root.contains("scenes") ||
        !root["scenes"].is_array()) {
        result.error = prefix + "a scene list is a JSON object with one \"scenes\" array";
        return result;
    }
    const json& scenes = root["scenes"];
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        const json& s = scenes[i];
        const std::string at = prefix + "scenes[" + std::to_string(i) + "]: ";
        const bool described = s.is_object() && s.contains("description");
        // Exact key counts catch misspelled or unknown keys. An entry with "name", "file" and
        // "title" has 3 keys but no "description", so 2 are expected and it is refused. As s is
        // const, a key may only be indexed after contains has confirmed it.
        if (!s.is_object() || s.size() != (described ? 3u : 2u) || !s.contains("name") ||
            !s.contains("file") || !s["name"].is_string() || !s["file"].is_string() ||
            (described && !s["description"].is_string())) {
            result.error = at +
                           "each scene is {\"name\": \"...\", \"file\": \"....json\"} with an "
                           "optional \"description\": \"...\"";
            return result;
        }
        const auto& name = s["name"].get_ref<const std::string&>();
        const auto& file = s["file"].get_ref<const std::string&>();
        // Checked against the list built so far, which is how duplicates show up: if scenes[0] and
        // scenes[2] share a name, the error names scenes[2].
        if (std::string e = result.list.check(name, file); !e.empty()) {
            result.error = at + e;
            return result;
        }
        result.list.entries_.push_back(
            {name, file, described ? s["description"].get<std::string>() : std::string()});
    }
    return result;
}

SceneList::Result SceneList::load(const Content& content) {
    auto path = content.resolve("scenes", "scenes", ".json");
    if (!path) {
        return {SceneList{},
                "Scene list " + inQuotes(kListLabel) + ": not found in the content folder"};
    }
    auto text = Content::readText(*path);
    if (!text) return {SceneList{}, "Scene list " + inQuotes(kListLabel) + ": cannot be read"};
    return parse(*text, kListLabel);
}

// --- SceneLoadOperation -----------------------------------------------------------------------

float SceneLoadOperation::progress() const {
    // A handle without a state reads as progress 0, not done and not succeeded, with empty texts.
    return state_ ? state_->progress : 0.0f;
}

bool SceneLoadOperation::isDone() const {
    return state_ && state_->stage == detail::SceneLoadState::Stage::Done;
}

bool SceneLoadOperation::succeeded() const {
    return state_ && state_->succeeded;
}

const std::string& SceneLoadOperation::error() const {
    // The function returns a reference, so the empty text has to outlive the call.
    static const std::string none;
    return state_ ? state_->error : none;
}

const std::string& SceneLoadOperation::sceneName() const {
    static const std::string none;
    return state_ ? state_->name : none;
}

// --- SceneManager -----------------------------------------------------------------------------

SceneManager::SceneManager(World& world, SceneList list, Content content,
                           const ComponentRegistry& components, AssetRegistry& assets)
    : world_(&world),
      list_(std::move(list)),
      content_(std::move(content)),
      components_(&components),
      assets_(&assets) {}

std::unique_ptr<SceneManager> SceneManager::fromContent(World& world, Content content) {
    return fromContent(world, std::move(content), ComponentRegistry::global(),
                       AssetRegistry::global());
}

std::unique_ptr<SceneManager> SceneManager::fromContent(World& world, Content content,
                                                        const ComponentRegistry& components,
                                                        AssetRegistry& assets) {
    // Must come before content is moved into the manager below. A failed list is logged and the
    // manager is created all the same; loading a name it lacks then fails with its own error.
    SceneList::Result listed = SceneList::load(content);
    if (!listed.ok()) Log::error(listed.error);
    return std::make_unique<SceneManager>(world, std::move(listed.list), std::move(content),
                                          components, assets);
}

SceneManager::~SceneManager() {
    // Objects of loads still in progress are the manager's to clean up; after the world has
    // torn its objects down the handles simply read as absent.
    for (auto& state : queue_) {
        // Update works on the front of the queue only, so loads waiting behind it have no builder
        // yet and nothing to clean up.
        if (state->builder) state->builder->abandon();
    }
}

const SceneList::Entry* SceneManager::listed(std::string_view name, std::string& error) const {
    const SceneList::Entry* entry = list_.find(name);
    if (!entry) {
        error = "Cannot load scene " + inQuotes(name) +
                ": no scene of that name is on the scene list (" + kListLabel + ")";
    }
    return entry;
}

void SceneManager::unloadCurrent() {
    // Id 0 also marks the objects kept across loads; without this return the loop below would
    // collect and destroy them.
    if (activeId_ == 0) return;
    // Handles first: deactivation hooks may create or destroy objects.
    std::vector<Ref<GameObject>> old;
    for (const auto& o : world_->objects()) {
        if (o->scene() == activeId_ && !o->isDestroying()) old.emplace_back(o.get());
    }
    // Everything is deactivated before this function destroys anything. Each handle is read again
    // in both loops, because a hook may have destroyed its object in the meantime.
    for (auto& ref : old) {
        if (GameObject* o = ref.get()) o->setActive(false);
    }
    for (auto& ref : old) {
        if (GameObject* o = ref.get()) o->destroy();
    }
}

bool SceneManager::loadScene(std::string_view name) {
    // A nested load would unload the very scene whose objects are being activated further up the
    // call stack. A queued load waits for a later update instead.
    if (activating_) {
        Log::error("Cannot load scene " + inQuotes(name) +
                   " while another scene is being activated; use loadSceneAsync");
        return false;
    }
    std::string error;
    const SceneList::Entry* entry = listed(name, error);
    if (!entry) {
        Log::error(error);
        return false;
    }
    // Parsed before anything is unloaded, so a missing or faulty file leaves the current scene
    // running.
    SceneFileResult parsed = SceneFile::load(content_, entry->file, *components_, *assets_);
    if (!parsed.ok()) {
        Log::error("Cannot load scene " + inQuotes(name) + ": " + parsed.error);
        return false;
    }
    // Each load takes a fresh id, even for the same scene again, so old and new objects can be
    // told apart while both exist. Objects of a queued load under construction have their own id
    // too and are not unloaded here.
    SceneBuilder builder(*world_, parsed.file, nextSceneId_++);
    replaceWith(builder, entry->name);
    Log::info("Scene " + inQuotes(activeName_) + " loaded");
    return true;
}

SceneLoadOperation SceneManager::loadSceneAsync(std::string_view name) {
    auto state = std::make_shared<detail::SceneLoadState>();
    state->name = std::string(name);
    std::string error;
    const SceneList::Entry* entry = listed(name, error);
    if (!entry) {
        // An unlisted name gives an operation that is already done, with its error set, and never
        // enters the queue.
        finish(*state, std::move(error));
        return SceneLoadOperation(state);
    }
    state->file = entry->file;
    queue_.push_back(state);
    return SceneLoadOperation(state);
}

// An empty error means success. On failure progress stays where it was, so callers should test
// isDone rather than wait for 1.
void SceneManager::finish(detail::SceneLoadState& state, std::string error) {
    state.stage = detail::SceneLoadState::Stage::Done;
    state.builder.reset();
    if (error.empty()) {
        state.succeeded = true;
        state.progress = 1.0f;
        Log::info("Scene " + inQuotes(state.name) + " loaded");
    } else {
        Log::error(error);
        state.error = std::move(error);
    }
}

// Advances the front load by one stage or one batch per call, so loads run one at a time in the
// order requested. A successful load needs at least three calls: reading, building, activating.
void SceneManager::update(World&) {
    if (queue_.empty()) return;
    // A copy of the pointer, so the state outlives pop_front, and hooks that queue further loads
    // during activation do not disturb it.
    std::shared_ptr<detail::SceneLoadState> state = queue_.front();
    using Stage = detail::SceneLoadState::Stage;
    switch (state->stage) {
        case Stage::Reading: {
            SceneFileResult parsed = SceneFile::load(content_, state->file, *components_, *assets_);
            if (!parsed.ok()) {
                finish(*state, "Cannot load scene " + inQuotes(state->name) + ": " + parsed.error);
                queue_.pop_front();
                return;
            }
            // Reading counts as one step and each object as two, matching the builder's create and
            // apply steps. Four objects give 9 steps, so progress after reading is 0.9 / 9 = 0.1.
            // An empty scene has 1 step and goes straight to 0.9.
            const std::size_t work = 1 + 2 * parsed.file->objectCount();
            state->builder = std::make_unique<SceneBuilder>(*world_, parsed.file, nextSceneId_++);
            state->stage = Stage::Building;
            state->raiseProgress(kBuiltProgress / static_cast<float>(work));
            return;
        }
        case Stage::Building: {
            SceneBuilder& b = *state->builder;
            const bool built = b.build(objectsPerFrame_);
            const float work = static_cast<float>(1 + 2 * b.objects().size());
            // With four objects and a fraction of 0.5, done is 1 + 0.5 * 8 = 5 of 9 steps, and
            // progress is 0.9 * 5 / 9 = 0.5.
            const float done = 1.0f + b.fraction() * (work - 1.0f);
            state->raiseProgress(kBuiltProgress * done / work);
            // Activation waits for the next call, so it does not add to the frame that built the
            // last batch.
            if (built) state->stage = Stage::Activating;
            return;
        }
        case Stage::Activating: {
            // Has to precede finish, which releases the builder.
            replaceWith(*state->builder, state->name);
            finish(*state, {});
            queue_.pop_front();
            return;
        }
        case Stage::Done:
            queue_.pop_front();
            return;
    }
}

void SceneManager::replaceWith(SceneBuilder& builder, const std::string& name) {
    unloadCurrent();
    // Current before the hooks run, so that they see the scene they belong to.
    activeName_ = name;
    activeId_ = builder.sceneId();
    activating_ = true;
    // For loadScene this also builds the whole scene, since build was never called; a queued load
    // arrives here fully built.
    builder.activate();
    activating_ = false;
}

void SceneManager::dontDestroyOnLoad(GameObject& object) {
    if (object.transform().parent()) {
        Log::warning("SceneManager::dontDestroyOnLoad: " + inQuotes(object.name()) +
                     " is not a root object; it goes with its parent");
        return;
    }
    // Walks the whole subtree with an explicit stack. Unloading selects objects by their own scene
    // id, so a child left with the old id would be destroyed although its root stays.
    std::vector<GameObject*> stack{&object};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        g->setScene(0);
        for (Transform* child : g->transform().children()) stack.push_back(&child->gameObject());
    }
}

}  // namespace lurk::engine
