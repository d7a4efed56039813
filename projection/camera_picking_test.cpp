// CameraPickingTest: picking and dragging objects through the projection, with debug lines.

#include "projection/camera_picking_test.h"

#include "engine/core/errors.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/render/debug_draw.h"
#include "engine/render/screen.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "projection/orvix.h"

namespace lurk::projection {

using engine::Collider;
using engine::Color;
using engine::DebugDraw;
using engine::GameObject;
using engine::Log;
using engine::Ray;
using engine::Rigidbody;
using engine::Vector2;
using engine::Vector3;

namespace {

constexpr Color kCyan{0.0f, 1.0f, 1.0f, 1.0f};
constexpr float kClickLineDuration = 8.0f;  // [Units: s]
constexpr float kDragLineDuration = 4.0f;   // [Units: s]

// The colliders of `object` and of its active descendants, depth first; an inactive object
// contributes nothing, nor do its children.
void collectColliders(const GameObject& object, std::vector<engine::Ref<Collider>>& out) {
    if (!object.activeInHierarchy()) return;
    for (Collider* c : object.getComponents<Collider>()) out.emplace_back(c);
    for (engine::Transform* child : object.transform().children()) {
        collectColliders(child->gameObject(), out);
    }
}

}  // namespace

void CameraPickingTest::fields(engine::FieldVisitor& v) {
    v("clickableObjectGroup", clickableObjectGroup);
    v("drawDebugLines", drawDebugLines);
}

// init ends up true only when the group, the camera and the projection were all found. A missing
// group does not end the search, so camera or projection errors are still logged in the same run.
void CameraPickingTest::start() {
    init = true;
    clickables.clear();
    if (GameObject* group = clickableObjectGroup.get()) {
        // The list is a snapshot: colliders added to the group, or activated in it, after this
        // point cannot be picked until start runs again.
        collectColliders(*group, clickables);
    } else {
        Log::warning("CameraRedBallClicker script must have a clickable object group to work.");
        init = false;
    }
    cam = getComponent<engine::Camera>();
    if (!cam) {
        Log::error("CameraRedBallClicker script must have a camera to work.");
        init = false;
        return;
    }
    orvix = getComponent<Orvix>();
    if (!orvix) {
        Log::error("CameraRedBallClicker script must have a CustomCameraProjection to work.");
        init = false;
    }
}

// Divides the pixel position by the screen size to compare it with the viewport rectangle as
// fractions. On a 1920 by 1080 screen, (960, 270) becomes (0.5, 0.25). Without a projection no
// point counts as inside.
bool CameraPickingTest::IsScreenPointInViewport(Vector2 screen_position) const {
    const Orvix* projection = orvix.get();
    if (!projection) return false;
    const Vector2 p{screen_position.x / static_cast<float>(engine::Screen::width()),
                    screen_position.y / static_cast<float>(engine::Screen::height())};
    return projection->viewportRect.contains(p);
}

void CameraPickingTest::update() {
    // The references are tested again on every tick because the camera or projection can be
    // destroyed after start succeeded.
    if (!init || !orvix || !cam) return;
    const engine::Input& input = world().input();
    const Vector3 mousePosition = input.mousePosition();
    const Vector2 mouse = mousePosition.xy();
    try {
        // Picking comes before dragging, so a newly picked body gets its first push in the same
        // tick.
        if (input.getMouseButtonDown(0)) pick(mouse, mousePosition);
        drag(mouse);
    } catch (const engine::NotImplementedError& e) {
        // The projection type has no picking: the tick ends here, nothing picked or pushed.
        Log::error(e.what());
    }
}

void CameraPickingTest::pick(Vector2 mouse, Vector3 mousePosition) {
    // Dropped before any test, so a click that misses or falls outside the viewport leaves nothing
    // held.
    heldObject.reset();
    if (!IsScreenPointInViewport(mouse)) return;
    const Ray ray = orvix->ScreenPointToRay(mouse);
    if (drawDebugLines) DebugClickAt(mousePosition);
    const float far = cam->farClipPlane;
    for (const engine::Ref<Collider>& ref : clickables) {
        Collider* c = ref.get();
        if (!c) continue;
        engine::RaycastHit hit;
        if (!c->raycast(ray, far, hit) || hit.collider != c) continue;
        // Only a body can be dragged; a collider without one is passed over.
        Rigidbody* body = c->getComponent<Rigidbody>();
        if (!body) continue;
        heldObject = body;
        // The body is held at three quarters of its distance from this object: one picked 10 units
        // away is pulled in to 7.5.
        objectDistance =
            0.75f * engine::distance(transform().position(), body->transform().position());
        Log::info("click on " + c->gameObject().name());
        // The first collider in list order that is hit and has a body wins, whether or not another
        // lies nearer along the ray.
        break;
    }
}

void CameraPickingTest::drag(Vector2 mouse) {
    Rigidbody* held = heldObject.get();
    if (!held) return;
    const engine::Input& input = world().input();
    if (!input.getMouseButton(0)) {
        // Releasing only forgets the body; no further push is made, and it keeps the velocity it
        // has.
        heldObject.reset();
        return;
    }
    const Ray ray = orvix->ScreenPointToRay(mouse);
    const Vector3 target = ray.origin + ray.direction * objectDistance;
    // The gap to the target minus a tenth of the current velocity, which damps the swing around
    // the target. With a gap of 2 and a velocity of 5 along the same axis, 2 - 0.5 = 1.5 is added.
    // Being applied as a velocity change, it acts alike on light and heavy bodies.
    const Vector3 v = (target - held->transform().position()) + (-0.1f * held->velocity());
    const float scroll = input.getAxis("Mouse ScrollWheel");
    held->addForce(v, engine::ForceMode::VelocityChange);
    if (scroll > 0.0f) {
        // Only the sign of the scroll counts, and the new distance takes effect on the next tick
        // because the target is already computed. A step out takes 7.5 to 8.25, and a step back
        // returns it to 7.5.
        objectDistance *= 1.1f;
    } else if (scroll < 0.0f) {
        objectDistance *= 1.0f / 1.1f;
    }
    const Vector3 position = held->position();
    // A segment is drawn only if the last recorded position belongs to this same body; otherwise
    // the line would jump across from the one held before.
    if (drawDebugLines && debugHeldObject.get() == held) {
        DebugDraw::line(world(), position, debugHeldPos, kCyan, kDragLineDuration, true);
    }
    // Recorded even with debug lines off, so switching them on in mid-drag starts from the
    // previous tick's position.
    debugHeldObject = held;
    debugHeldPos = position;
}

// Shows how the projection bends rays by sampling the screen row and the screen column through the
// mouse. Each sample gets a cross at the far plane distance, and neighbouring samples are joined
// by blue lines closer in.
void CameraPickingTest::DebugClickAt(Vector3 mousePosition) {
    Orvix& projection = *orvix;
    const engine::Camera& camera = *cam;
    engine::World& w = world();
    const float far = camera.farClipPlane;
    // The field of view in degrees, used as a length: near enough to show the bend.
    const float near = camera.fieldOfView;
    const auto sw = static_cast<float>(engine::Screen::width());
    const auto sh = static_cast<float>(engine::Screen::height());
    Vector3 lastNearA;
    Vector3 lastNearB;
    // Seventeen samples, since 0.0625 is 1/16 and both screen edges are included. On a screen 1920
    // wide they lie 120 pixels apart, with i = 8 at 960.
    for (int i = 0; i <= 16; ++i) {
        const float step = static_cast<float>(i);
        const Ray rayA = projection.ScreenPointToRay({step * sw * 0.0625f, mousePosition.y});
        const Vector3 nearA = rayA.origin + rayA.direction * near;
        DrawCross(w, rayA.origin + rayA.direction * far, kCyan, 5.0f, kClickLineDuration, false);
        const Ray rayB = projection.ScreenPointToRay({mousePosition.x, step * sh * 0.0625f});
        const Vector3 nearB = rayB.origin + rayB.direction * near;
        DrawCross(w, rayB.origin + rayB.direction * far, kCyan, 5.0f, kClickLineDuration, false);
        // The first sample has no predecessor to be joined to.
        if (i > 0) {
            DebugDraw::line(w, lastNearA, nearA, Color::blue(), kClickLineDuration, false);
            DebugDraw::line(w, lastNearB, nearB, Color::blue(), kClickLineDuration, false);
        }
        lastNearA = nearA;
        lastNearB = nearB;
    }
    const Ray ray = projection.ScreenPointToRay(mousePosition.xy());
    // The clicked ray itself is depth tested, so scene geometry can hide it, while the crosses and
    // blue lines are drawn without the test.
    DebugDraw::ray(w, ray.origin, ray.direction * far, Color::red(), kClickLineDuration, true);
    DrawCross(w, ray.origin + ray.direction * far, Color::red(), 10.0f, kClickLineDuration, false);
}

// Draws three rays along the world axes, each starting size before pos and running twice that
// length, so they cross at their midpoints. With size 5 and pos.x = 10, the first runs from x = 5
// to 15.
void CameraPickingTest::DrawCross(engine::World& world, Vector3 pos, Color color, float size,
                                  float duration, bool depthtest) {
    DebugDraw::ray(world, pos - Vector3{size, 0.0f, 0.0f}, Vector3{2.0f * size, 0.0f, 0.0f}, color,
                   duration, depthtest);
    DebugDraw::ray(world, pos - Vector3{0.0f, size, 0.0f}, Vector3{0.0f, 2.0f * size, 0.0f}, color,
                   duration, depthtest);
    DebugDraw::ray(world, pos - Vector3{0.0f, 0.0f, size}, Vector3{0.0f, 0.0f, 2.0f * size}, color,
                   duration, depthtest);
}

}  // namespace lurk::projection
