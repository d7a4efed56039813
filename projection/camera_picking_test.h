#pragma once

// CameraPickingTest: a test tool for the projection's picking. On an Orvix camera's object, a
// left click inside the projected viewport casts the world ray that Orvix::ScreenPointToRay
// gives for the mouse position against the clickable colliders (those of
// clickableObjectGroup and its active descendants, in that order); the first one hit is
// picked, and while the button stays down its rigid body is pushed towards the point
// objectDistance along the current mouse ray. The scroll wheel moves that point nearer or
// farther. With drawDebugLines it draws how the screen row and column through a click bend
// through the projection, and the path of a dragged object.

#include <string_view>
#include <vector>

#include "engine/math/math.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/object.h"
#include "projection/orvix.h"

namespace lurk::projection {

class CameraPickingTest : public engine::Component {
public:
    // Designer settings.
    engine::Ref<engine::GameObject> clickableObjectGroup;  // whose colliders can be picked
    bool drawDebugLines = false;

    std::string_view typeName() const override { return "CameraPickingTest"; }
    void fields(engine::FieldVisitor& v) override;

    void start() override;
    void update() override;

    // Whether `screen_position` (pixels) lies in Orvix's viewportRect on the screen, lower
    // edges included, upper edges excluded.
    bool IsScreenPointInViewport(engine::Vector2 screen_position) const;
    // Draws the rays of the screen row and column through `mousePosition` (pixels) for 8 s.
    void DebugClickAt(engine::Vector3 mousePosition);
    // A three-axis cross of arms 2 x size along the world axes, shown for `duration` seconds.
    static void DrawCross(engine::World& world, engine::Vector3 pos, engine::Color color,
                          float size, float duration, bool depthtest);

    // Read-only views, for tools and tests.
    bool IsInit() const { return init; }
    engine::Rigidbody* HeldObject() const { return heldObject.get(); }
    float ObjectDistance() const { return objectDistance; }
    std::size_t ClickableCount() const { return clickables.size(); }

private:
    void pick(engine::Vector2 mouse, engine::Vector3 mousePosition);
    void drag(engine::Vector2 mouse);

    std::vector<engine::Ref<engine::Collider>> clickables;
    engine::Ref<engine::Camera> cam;
    engine::Ref<Orvix> orvix;
    bool init = false;
    engine::Ref<engine::Rigidbody> heldObject;
    engine::Ref<engine::Rigidbody> debugHeldObject;
    engine::Vector3 debugHeldPos{0.0f, 0.0f, 0.0f};
    float objectDistance = 0.0f;  // [Units: world units] along the mouse ray
};

}  // namespace lurk::projection
