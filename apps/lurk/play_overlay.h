#pragma once

// The overlay of `lurk play` (F1), drawn with Dear ImGui over the game's screen: frame time,
// the projection's type, filter and automatic factor, the effects, each enemy's behaviour and
// whether it sees the player; and the live inspector: pick an object from the list or by a
// click into the game view (through Orvix's picking), see its components' designer fields and
// edit them while the game runs.
//
// Per frame, around PlaySession::frame: observe() each window event (before the game gets it),
// build() before the step (so an edit is seen by the components in the same frame), render()
// after it, before the frame is presented.

#include <array>

#include "engine/scene/game_object.h"

union SDL_Event;
struct SDL_Window;

namespace lurk::app {

class PlaySession;

class PlayOverlay {
public:
    PlayOverlay(SDL_Window* window, void* glContext);
    ~PlayOverlay();
    PlayOverlay(const PlayOverlay&) = delete;
    PlayOverlay& operator=(const PlayOverlay&) = delete;

    // True when the overlay takes the event (a press on one of its windows).
    bool observe(const SDL_Event& event, bool visible);
    // Builds this frame's windows; `frameSeconds` is the last frame's real length.
    void build(PlaySession& session, float frameSeconds);
    // Draws what build() made into the screen.
    void render();

    // A click at a screen pixel (origin bottom left) into the game: selects what it hits.
    void pick(PlaySession& session, float x, float y);
    engine::GameObject* selected() const { return selected_.get(); }
    void select(engine::GameObject* object) { selected_ = object; }

private:
    void drawStatus(PlaySession& session, float frameSeconds);
    void drawInspector(PlaySession& session);

    bool built_ = false;
    engine::Ref<engine::GameObject> selected_;
    std::array<float, 60> frameTimes_{};
    std::size_t frameIndex_ = 0;
    std::array<char, 64> filter_{};
};

}  // namespace lurk::app
