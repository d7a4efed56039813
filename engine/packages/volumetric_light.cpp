/*
 * Keeps a child object with a cone mesh in step with the Light beside it and with a profile. Most
 * changes only raise a flag, and lateUpdate() turns the flag into a single updateMaterial() call,
 * however many requests came in during the frame. The mesh is rebuilt only when the cone's
 * dimensions change; colours and shader values are written at each update. Listeners hear of
 * profile changes and explicit requests, not of changes to the Light, and may subscribe or
 * unsubscribe from inside the event.
 */
#include "engine/packages/volumetric_light.h"

#include <algorithm>
#include <cmath>

#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/shader.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace lurk::engine {

namespace {
constexpr float kDefaultRange = 10.0f;  // beam of a light without a Light [Units: world units]
constexpr float kDefaultAngle = 30.0f;  // [Units: degrees]

// One default profile, built at first use and shared by the lights that have none of their own.
const VolumetricLightProfile& freshProfile() {
    static const VolumetricLightProfile profile;
    return profile;
}
}  // namespace

VolumetricLight::VolumetricLight() = default;
VolumetricLight::~VolumetricLight() = default;

void VolumetricLight::fields(FieldVisitor& v) {
    v("profile", profile);
}

void VolumetricLight::onEnable() {
    ensureBeam();
    if (GameObject* beam = beam_.get()) beam->setActive(true);
    // Whatever happened while disabled is picked up at the next refresh.
    updateRequested_ = true;
    // Matching the two here means that a profile swapped while disabled refreshes the beam without
    // raising the event in lateUpdate().
    lastProfile_ = profile;
}

void VolumetricLight::onDisable() {
    if (GameObject* beam = beam_.get()) beam->setActive(false);
}

void VolumetricLight::onDestroy() {
    if (GameObject* beam = beam_.get()) beam->destroy();
    beam_.reset();
}

void VolumetricLight::onValidate() {
    updateRequested_ = true;
    notifyPropertiesChanged();
}

// Runs after the frame's update() calls, so changes made there reach the beam in the same frame.
void VolumetricLight::lateUpdate() {
    if (profile != lastProfile_) {
        lastProfile_ = profile;
        updateRequested_ = true;
        notifyPropertiesChanged();
    }
    if (lightChanged()) updateRequested_ = true;
    if (updateRequested_) updateMaterial();
}

void VolumetricLight::requestMaterialUpdate() {
    updateRequested_ = true;
    // A handler asking from inside the event must not raise it again: the listeners are already
    // hearing of a change, and a handler that always asks would never return.
    if (dispatching_ == 0) notifyPropertiesChanged();
}

MeshRenderer* VolumetricLight::beamRenderer() const {
    GameObject* beam = beam_.get();
    return beam ? beam->getComponent<MeshRenderer>() : nullptr;
}

void VolumetricLight::ensureBeam() {
    if (beam_) return;
    GameObject& beam = world().createObject("Volumetric Beam");
    beam.transform().setParent(&transform(), false);
    beam.setLayer(gameObject().layer());
    beam.setScene(gameObject().scene());
    // Mesh and material outlive the beam object and are used again for a new one. updateMaterial()
    // skips the rebuild when the dimensions are unchanged, so the kept mesh must still hold the
    // cone they describe.
    if (!mesh_) {
        mesh_ = std::make_shared<Mesh>();
        mesh_->name = "Volumetric Beam";
    }
    if (!material_) {
        material_ = std::make_shared<Material>(Shader::find("Lurk/VolumetricCone"));
        material_->hideFlags = HideFlags::HideAndDontSave;
    }
    auto& renderer = beam.addComponent<MeshRenderer>();
    renderer.mesh = mesh_;
    renderer.material = material_;
    beam_ = &beam;
}

// Exact comparison works because the stored values are plain copies. When a Light of intensity 1
// is removed, 1 differs from -2 and asks for one update; that update stores -2 and the next check
// is quiet.
bool VolumetricLight::lightChanged() {
    const Light* light = getComponent<Light>();
    if (!light) return lightIntensity_ != -2.0f;  // -2 marks "no Light at the last update"
    return light->color != lightColor_ || light->intensity != lightIntensity_ ||
           light->range != lightRange_ || light->spotAngle != lightAngle_;
}

void VolumetricLight::updateMaterial() {
    updateRequested_ = false;
    ++materialUpdates_;

    const VolumetricLightProfile& p = profile ? *profile : freshProfile();
    const Light* light = getComponent<Light>();
    float range = kDefaultRange;
    float angle = kDefaultAngle;
    Color tint = Color::white();
    if (light) {
        lightColor_ = light->color;
        lightIntensity_ = light->intensity;
        lightRange_ = light->range;
        lightAngle_ = light->spotAngle;
        range = light->range;
        angle = light->spotAngle;
        tint = light->color * light->intensity;
    } else {
        lightIntensity_ = -2.0f;
    }

    const float length = std::max(range, 0.0f);
    const float tip = std::max(p.tipRadius, 0.0f);
    // The spot angle spans the whole cone, so half of it goes into the tangent. The clamp keeps
    // that half below 90 degrees, where the tangent has no finite value. With the default range 10
    // and angle 30, tan(15 degrees) is about 0.268, so the far radius is the tip radius plus about
    // 2.68.
    const float halfAngle = clamp(angle, 0.1f, 179.0f) * 0.5f * kDeg2Rad;
    const float radius = tip + length * std::tan(halfAngle);
    if (length != length_ || radius != radius_ || tip != tipRadius_) {
        length_ = length;
        radius_ = radius;
        tipRadius_ = tip;
        if (mesh_) buildConeMesh(*mesh_, length_, radius_, tipRadius_);
    }

    if (MeshRenderer* renderer = beamRenderer()) {
        const Color albedo = p.mediumAlbedo;
        // Light colour, albedo and brightness multiply into the colour channels, which may exceed
        // 1. Density travels in alpha and is held to 0..1.
        renderer->color = Color{tint.r * albedo.r * p.brightness, tint.g * albedo.g * p.brightness,
                                tint.b * albedo.b * p.brightness, clamp01(p.density)};
    }
    if (material_) {
        static const int fallOff = Shader::propertyToID("_FallOff");
        static const int border = Shader::propertyToID("_Border");
        material_->setFloat(fallOff, p.distanceFallOff);
        material_->setFloat(border, p.border);
    }
}

// Returns the id to pass to unsubscribe(), or 0 for an empty handler, which is not stored.
int VolumetricLight::subscribe(Handler handler) {
    if (!handler) return 0;
    const int id = nextId_++;
    subscriptions_.push_back({id, std::make_shared<Handler>(std::move(handler))});
    return id;
}

void VolumetricLight::unsubscribe(int id) {
    for (auto& s : subscriptions_) {
        if (s.id != id || !s.handler) continue;
        // Erasing now would shift the entries under the loop in notifyPropertiesChanged(). The
        // handler is emptied instead, which also stops it from being called later in the same
        // event.
        if (dispatching_ > 0) {
            s.handler.reset();
            removedDuringDispatch_ = true;
        } else {
            std::erase_if(subscriptions_, [id](const Subscription& e) { return e.id == id; });
        }
        return;
    }
}

std::size_t VolumetricLight::subscriberCount() const {
    return static_cast<std::size_t>(
        std::count_if(subscriptions_.begin(), subscriptions_.end(),
                      [](const Subscription& s) { return s.handler != nullptr; }));
}

// Calls may nest, so dispatching_ counts depth instead of being a flag.
void VolumetricLight::notifyPropertiesChanged() {
    ++dispatching_;
    // Handlers added meanwhile wait for the next event; the shared handle keeps a handler alive
    // while it runs even if it unsubscribes itself.
    const std::size_t count = subscriptions_.size();
    // Goes by index because a handler that subscribes can make the vector reallocate. The entries
    // up to count stay in place, since none is erased during dispatch.
    for (std::size_t i = 0; i < count; ++i) {
        std::shared_ptr<Handler> handler = subscriptions_[i].handler;
        if (handler) (*handler)(*this);
    }
    // Only the outermost call sweeps out emptied entries; an inner one would pull them from under
    // the outer loop.
    if (--dispatching_ == 0 && removedDuringDispatch_) {
        removedDuringDispatch_ = false;
        std::erase_if(subscriptions_, [](const Subscription& s) { return !s.handler; });
    }
}

// Builds the open side of a cone along +z, with the tip ring at z = 0, the wide ring at z = length
// and no end caps. Three segments give 4 vertices per ring, 8 in all, and 6 triangles.
void buildConeMesh(Mesh& mesh, float length, float radius, float tipRadius, int segments) {
    segments = std::max(segments, 3);
    const int ring = segments + 1;  // the seam vertex repeats with u = 1
    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;
    std::vector<Vector2> uvs;
    std::vector<int> triangles;
    vertices.reserve(static_cast<std::size_t>(ring) * 2);
    normals.reserve(vertices.capacity());
    uvs.reserve(vertices.capacity());
    triangles.reserve(static_cast<std::size_t>(segments) * 6);
    // The side's outward normal leans back against the opening of the cone.
    const float lean = length > 0.0f ? -(radius - tipRadius) / length : 0.0f;
    // The tip ring goes in first, so a far vertex has the index of its tip vertex plus ring. With
    // a tip radius of 0 the tip vertices coincide but keep separate normals and u values.
    for (int end = 0; end < 2; ++end) {
        const float r = end == 0 ? tipRadius : radius;
        const float z = end == 0 ? 0.0f : length;
        for (int s = 0; s < ring; ++s) {
            const float u = static_cast<float>(s) / static_cast<float>(segments);
            const float a = u * 2.0f * kPi;
            const float c = std::cos(a);
            const float sn = std::sin(a);
            vertices.push_back({c * r, sn * r, z});
            normals.push_back(Vector3{c, sn, lean}.normalized());
            uvs.push_back({u, static_cast<float>(end)});
        }
    }
    // Each segment is a quad of two triangles. The repeated seam vertex saves wrapping the index:
    // with 3 segments the last quad uses 2, 3, 6 and 7.
    for (int s = 0; s < segments; ++s) {
        const int a = s;
        const int b = s + 1;
        const int c = ring + s;
        const int d = ring + s + 1;
        triangles.insert(triangles.end(), {a, b, c, b, d, c});
    }
    mesh.clear();
    mesh.setVertices(vertices);
    mesh.setNormals(normals);
    mesh.setUVs(uvs);
    mesh.setTriangles(triangles);
}

}  // namespace lurk::engine
