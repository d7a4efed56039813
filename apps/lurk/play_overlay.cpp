/*
 * Draws a debugging overlay over the game with Dear ImGui: a status window and an inspector that
 * can edit the components of a selected object. SDL events enter through observe(), which also
 * says whether the overlay claims them. build() then lays out both windows, and render() draws
 * them once the game's picture is done, so the two must be called in that order within a frame.
 * Buttons and edits act on the session during build(), before the game advances. The selection is
 * shared: both the object list and a click into the game set it.
 */
#include "apps/lurk/play_overlay.h"

#include <imgui.h>
#include <imgui_stdlib.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <SDL.h>

#include <cstdio>
#include <string>

#include "apps/lurk/inspector.h"
#include "apps/lurk/play_session.h"
#include "engine/core/errors.h"
#include "engine/core/frame_profiler.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/graphics.h"
#include "engine/render/screen.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/world.h"
#include "gameplay/ai_controller.h"
#include "projection/auto_oversampling_script.h"
#include "projection/orvix.h"
#include "projection/orvix_enums.h"

namespace lurk::app {

using namespace lurk::engine;

namespace {

// One field row; true when the player changed `v`, a copy of the field's value.
bool drawField(const InspectedField& f, FieldValue& v) {
    // ImGui shows the text before "##" but identifies the widget by the whole string. Two fields
    // labelled "x" with paths "a.x" and "b.x" look alike yet keep separate drag and focus state.
    const std::string id = f.label + "##" + f.path;
    switch (f.kind) {
        case InspectedField::Kind::Float:
            return ImGui::DragFloat(id.c_str(), &std::get<float>(v), 0.01f);
        case InspectedField::Kind::Int: return ImGui::DragInt(id.c_str(), &std::get<int>(v), 0.1f);
        case InspectedField::Kind::Bool: return ImGui::Checkbox(id.c_str(), &std::get<bool>(v));
        case InspectedField::Kind::String:
            // Reports a change when Enter is pressed, so half-typed text is not written into the
            // component.
            return ImGui::InputText(id.c_str(), &std::get<std::string>(v),
                                    ImGuiInputTextFlags_EnterReturnsTrue);
        case InspectedField::Kind::Vector2:
            // ImGui gets a pointer to x and reads the following floats as an array. This and the
            // similar cases below rely on the members lying next to each other in order.
            return ImGui::DragFloat2(id.c_str(), &std::get<Vector2>(v).x, 0.01f);
        case InspectedField::Kind::Vector3:
            return ImGui::DragFloat3(id.c_str(), &std::get<Vector3>(v).x, 0.01f);
        case InspectedField::Kind::Vector4:
            return ImGui::DragFloat4(id.c_str(), &std::get<Vector4>(v).x, 0.01f);
        case InspectedField::Kind::Quaternion: {
            // A rotation is edited as three angles. Without a change the function returns before
            // converting back, so merely showing a rotation cannot disturb it through rounding.
            Quaternion& q = std::get<Quaternion>(v);
            Vector3 euler = q.eulerAngles();
            if (!ImGui::DragFloat3(id.c_str(), &euler.x, 0.5f)) return false;
            q = Quaternion::euler(euler.x, euler.y, euler.z);
            return true;
        }
        case InspectedField::Kind::Color: return ImGui::ColorEdit4(id.c_str(), &std::get<Color>(v).r);
        case InspectedField::Kind::Rect:
            return ImGui::DragFloat4(id.c_str(), &std::get<Rect>(v).x, 0.01f);
        case InspectedField::Kind::Reference:
        // References and assets are shown as text and cannot be edited; returning false keeps the
        // caller from writing them back.
        case InspectedField::Kind::Asset:
            ImGui::Text("%s: %s", f.label.c_str(), f.text.c_str());
            return false;
        case InspectedField::Kind::Record: ImGui::TextDisabled("%s", f.label.c_str()); return false;
        case InspectedField::Kind::Array:
            ImGui::TextDisabled("%s [%zu]", f.label.c_str(), f.count);
            return false;
    }
    return false;
}

}  // namespace

// The ImGui context has to exist before either backend is set up. The window and GL context are
// used by the backends, so they must outlive this object.
PlayOverlay::PlayOverlay(SDL_Window* window, void* glContext) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no file of window positions beside the player's files
    ImGui::StyleColorsDark();
    ImGui::GetStyle().Alpha = 0.92f;
    ImGui_ImplSDL2_InitForOpenGL(window, glContext);
    // This line heads the shaders that the backend compiles, so it has to suit the GLES context of
    // the device.
    ImGui_ImplOpenGL3_Init("#version 300 es");
}

// Takes things down in the reverse order of the constructor: the backends still need the ImGui
// context while they shut down, and the renderer needs the GL context to free its objects.
PlayOverlay::~PlayOverlay() {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
}

// ImGui gets the event even while hidden, so its view of keys and buttons is current when the
// overlay opens. A hidden overlay claims nothing. Releases are not claimed either, so a key held
// in the game when a text field takes focus can still be let go there.
bool PlayOverlay::observe(const SDL_Event& event, bool visible) {
    ImGui_ImplSDL2_ProcessEvent(&event);
    if (!visible) return false;
    const ImGuiIO& io = ImGui::GetIO();
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEWHEEL: return io.WantCaptureMouse;
        // Tests WantTextInput rather than the broader keyboard capture flag: keys are claimed
        // while a text field is being typed in, and otherwise still reach the game with the
        // overlay open.
        case SDL_KEYDOWN: return io.WantTextInput;
        default: return false;
    }
}

void PlayOverlay::build(PlaySession& session, float frameSeconds) {
    // A ring of recent frame times: once it is full, the newest overwrites the oldest. It is
    // filled while hidden too, so the average is meaningful as soon as the overlay opens.
    frameTimes_[frameIndex_++ % frameTimes_.size()] = frameSeconds;
    // Kept for render(), because the session may toggle the overlay between the two calls. Asking
    // again there could draw a frame that was not built, or skip one that was.
    built_ = session.overlayVisible();
    // The profiler's stages are shown while the overlay is; timing them costs a little.
    FrameProfiler::shared().setEnabled(built_);
    if (!built_) return;
    // The backends go first because they supply what ImGui::NewFrame reads, such as the display
    // size and the elapsed time.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    drawStatus(session, frameSeconds);
    drawInspector(session);
    // Finishes the draw lists without touching GL. They stay valid until the next NewFrame, which
    // lets render() draw them later.
    ImGui::Render();
}

void PlayOverlay::render() {
    if (!built_) return;
    // The game's frame runs between build() and render() and may leave another target bound, so it
    // is reset before drawing.
    Graphics::setRenderTarget(nullptr);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void PlayOverlay::drawStatus(PlaySession& session, float frameSeconds) {
    ImGui::SetNextWindowPos({10, 10}, ImGuiCond_FirstUseEver);
    ImGui::Begin("Lurk", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    float sum = 0.0f;
    // Until the ring is full, just the filled slots are averaged: after 3 frames n is 3, and the
    // unused slots do not pull the mean down.
    std::size_t n = std::min(frameIndex_, frameTimes_.size());
    for (std::size_t i = 0; i < n; ++i) sum += frameTimes_[i];
    // Averages times and inverts the result, rather than averaging rates: frames of 10 ms and 30
    // ms give 20 ms and 50 fps. The tests for zero avoid dividing by it.
    const float average = n ? sum / static_cast<float>(n) : frameSeconds;
    ImGui::Text("frame %.1f ms (%.0f fps)", static_cast<double>(average * 1000.0f),
                average > 0.0f ? static_cast<double>(1.0f / average) : 0.0);
    const FrameProfiler& profiler = FrameProfiler::shared();
    // The order of the tests matters: BeginTable must not run under a closed header, and EndTable
    // may be called just when BeginTable returned true.
    if (!profiler.lastFrame().empty() && ImGui::CollapsingHeader("frame stages") &&
        ImGui::BeginTable("stages", 4, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_RowBg)) {
        ImGui::TableSetupColumn("stage");
        ImGui::TableSetupColumn("cpu ms");
        ImGui::TableSetupColumn("gpu ms");
        ImGui::TableSetupColumn("passes");
        ImGui::TableHeadersRow();
        for (const ProfileSample& sample : profiler.lastFrame()) {
            // Keeps the table to the outermost stages; samples nested inside them are skipped.
            if (sample.depth != 0) continue;
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(sample.name());
            ImGui::TableNextColumn();
            ImGui::Text("%.2f", sample.cpuMs);
            ImGui::TableNextColumn();
            ImGui::Text("%.2f", sample.gpuMs);
            ImGui::TableNextColumn();
            ImGui::Text("%d", sample.passes);
        }
        ImGui::EndTable();
    }
    ImGui::Text("scene \"%s\"%s  t = %.1f s", session.scenes().activeSceneName().c_str(),
                session.paused() ? "  PAUSED" : "", static_cast<double>(session.world().time().time()));
    ImGui::Separator();
    if (projection::Orvix* orvix = session.projection()) {
        ImGui::Text("projection %s", projection::nameOf(orvix->projectionType).c_str());
        ImGui::Text("filter %s", std::string(projection::toString(orvix->filterMode)).c_str());
        // The factor counts as automatic when the script component is present on the projection's
        // object, whether or not it is enabled.
        const bool automatic =
            orvix->gameObject().getComponent<projection::AutoOversamplingScript>() != nullptr;
        ImGui::Text("factor %.2f%s  target %dx%d", static_cast<double>(orvix->renderSizeFactor),
                    automatic ? " (automatic)" : "", orvix->RenderTargetWidth(),
                    orvix->RenderTargetHeight());
        if (ImGui::SmallButton("P projection")) session.cycleProjection();
        ImGui::SameLine();
        if (ImGui::SmallButton("F filter")) session.cycleFilter();
    } else {
        ImGui::TextDisabled("no projection camera");
    }
    if (ImGui::SmallButton("1 lens")) session.toggleLens();
    ImGui::SameLine();
    if (ImGui::SmallButton("2 glitch")) session.toggleGlitch();
    ImGui::SameLine();
    if (ImGui::SmallButton("3 shafts")) session.toggleShafts();
    ImGui::SameLine();
    if (ImGui::SmallButton("F12 shot")) session.screenshot();
    ImGui::Separator();
    const auto enemies = session.enemies();
    if (enemies.empty()) ImGui::TextDisabled("no enemies");
    for (gameplay::AIController* enemy : enemies) {
        const bool sees = session.seesPlayer(*enemy);
        ImGui::Text("%s: %s", enemy->gameObject().name().c_str(),
                    gameplay::toString(enemy->waypoints.behavior));
        ImGui::SameLine();
        if (sees) {
            ImGui::TextColored({1.0f, 0.35f, 0.3f, 1.0f}, "sees the player");
        } else {
            // Separates two reasons for not being seen: isVisible can be true while seesPlayer is
            // false, and the player counts as hidden when isVisible is false too.
            ImGui::TextDisabled(enemy->visible.isVisible ? "does not see the player"
                                                          : "player hidden");
        }
    }
    ImGui::End();
}

void PlayOverlay::drawInspector(PlaySession& session) {
    const ImGuiIO& io = ImGui::GetIO();
    // With no settings file, these defaults apply on the first showing in each run, and the player
    // may move the window afterwards. At a width of 1280 it starts at x = 890 and, being 380 wide,
    // ends at 1270, leaving a 10 pixel margin.
    ImGui::SetNextWindowPos({io.DisplaySize.x - 390, 10}, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize({380, io.DisplaySize.y - 20}, ImGuiCond_FirstUseEver);
    ImGui::Begin("Inspector");
    ImGui::TextDisabled("pick from the list, or click into the game");
    ImGui::InputText("filter", filter_.data(), filter_.size());
    ImGui::BeginChild("objects", {0, 150}, true);
    const std::string_view filter(filter_.data());
    for (const auto& object : session.world().objects()) {
        if (object->isDestroying()) continue;
        const std::string& name = object->name();
        // Matches part of the name, with upper and lower case distinct. An empty filter lists
        // everything that is not being destroyed.
        if (!filter.empty() && name.find(filter) == std::string::npos) continue;
        // Objects may share a name, so the address serves as the widget's ID; otherwise clicks on
        // equal names would conflict.
        ImGui::PushID(object.get());
        if (ImGui::Selectable(name.c_str(), object.get() == selected_.get())) select(object.get());
        ImGui::PopID();
    }
    ImGui::EndChild();

    // Read after the list, so a click there shows its object in the same frame. Without a
    // selection the window must still be closed with End before returning.
    GameObject* object = selected_.get();
    if (!object) {
        ImGui::End();
        return;
    }
    ImGui::Text("%s  (tag \"%s\", layer %d)", object->name().c_str(), object->tag().c_str(),
                object->layer());
    Transform& transform = object->transform();
    Vector3 position = transform.position();
    if (ImGui::DragFloat3("position", &position.x, 0.05f)) transform.setPosition(position);
    ImGui::BeginChild("components");
    for (const auto& component : object->components()) {
        if (component->isDestroying()) continue;
        ImGui::PushID(component.get());
        const std::string name = componentName(*component);
        if (ImGui::CollapsingHeader(name.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
            bool enabled = component->enabled();
            // The box edits a local copy, and setEnabled runs just on a click, so drawing the row
            // does not by itself touch the component's state.
            if (ImGui::Checkbox("enabled", &enabled)) component->setEnabled(enabled);
            for (const InspectedField& field : inspectFields(*component)) {
                // ImGui takes an indent of 0 as its default spacing, so the extra pixel keeps
                // depth 0 nearly flush; depth 2 gives 25. Unindent has to use the same amount.
                ImGui::Indent(static_cast<float>(field.depth) * 12.0f + 1.0f);
                FieldValue value = field.value;
                // The widget changes a copy, and editField writes it back by path when drawField
                // reports a change.
                if (drawField(field, value)) editField(*component, field.path, value);
                ImGui::Unindent(static_cast<float>(field.depth) * 12.0f + 1.0f);
            }
        }
        ImGui::PopID();
    }
    ImGui::EndChild();
    ImGui::End();
}

// Selects the object under a screen point by casting a ray into the physics world. A miss, or a
// world without a main camera or physics, leaves the selection as it was. Objects without a
// collider cannot be hit and have to be chosen from the list.
void PlayOverlay::pick(PlaySession& session, float x, float y) {
    Camera* camera = session.mainCamera();
    auto* physics = session.world().getSystem<PhysicsWorld>();
    if (!camera || !physics) return;
    Ray ray;
    // An active projection changes where things appear on screen, so the ray has to come from it;
    // the plain camera ray serves when there is none or it is disabled.
    if (projection::Orvix* orvix = session.projection(); orvix && orvix->isActiveAndEnabled()) {
        try {
            ray = orvix->ScreenPointToRay({x, y});
        } catch (const NotImplementedError&) {
            // Gives up rather than falling back to the camera's ray, which would pick something
            // other than what the player sees at that point.
            Log::info("lurk play: picking is not available through the " +
                      projection::nameOf(orvix->projectionType) + " projection");
            return;
        }
    } else {
        ray = camera->screenPointToRay({x, y, 0.0f});
    }
    RaycastHit hit;
    // The far clip plane limits the reach, so the ray does not select things beyond what the
    // camera draws.
    if (physics->raycast(ray.origin, ray.direction, camera->farClipPlane, kAllLayers, &hit) &&
        hit.collider) {
        select(&hit.collider->gameObject());
    }
}

}  // namespace lurk::app
