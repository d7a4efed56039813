#pragma once

// A volumetric light: a beam of lit air drawn as a soft additive cone along its object's
// forward axis. Its look comes from its settings profile (VolumetricLightProfile; may be
// none); its shape and colour from the Light on the same object when there is one (range,
// spot angle, colour, intensity), else a 10-unit, 30-degree white beam.
//
//   auto& beam = lamp.addComponent<VolumetricLight>();
//   beam.profile = std::make_shared<VolumetricLightProfile>();
//   int id = beam.subscribe([](VolumetricLight& light) { /* read light.profile */ });
//   beam.profile->brightness = 3.0f;
//   beam.requestMaterialUpdate();        // announced now, applied at its next refresh
//   beam.unsubscribe(id);
//
// Refresh: in its late frame tick the light updates its beam's material and mesh when asked to
// (requestMaterialUpdate), when the profile was replaced, and when the Light's colour,
// intensity, range or angle changed; materialUpdateCount() counts those updates. Profile
// values changed in place are not picked up until the next request.
//
// Properties-changed event: raised with the light as argument by notifyPropertiesChanged(), by
// each material update request (whoever asks has changed the profile; the other listeners hear
// of it at once), by the validation hook (a designer changed a field) and when the refresh finds
// the profile replaced. A request made by a handler while the event runs only marks the update,
// so a handler that answers the event with a request does not raise it again. Handlers may
// subscribe and unsubscribe while the event runs: a handler removed meanwhile is not called, one
// added meanwhile is called from the next event on.
//
// The beam is drawn by a MeshRenderer on a child object ("Volumetric Beam") that the light
// creates at its first activation and destroys with itself; "Lurk/VolumetricCone" is the
// shader. The stand-in always blends additively; the profile's other settings are kept for
// the components that animate them.

#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/math/math.h"
#include "engine/packages/volumetric_light_profile.h"
#include "engine/scene/component.h"
#include "engine/scene/fields.h"

namespace lurk::engine {

class Material;
class Mesh;
class MeshRenderer;

class VolumetricLight final : public Component {
public:
    using Handler = std::function<void(VolumetricLight&)>;

    // Designer fields.
    std::shared_ptr<VolumetricLightProfile> profile;  // none: drawn as a fresh profile is

    VolumetricLight();
    ~VolumetricLight() override;

    std::string_view typeName() const override { return "VolumetricLight"; }
    void fields(FieldVisitor& v) override;

    void onEnable() override;
    void lateUpdate() override;
    void onDisable() override;
    void onDestroy() override;
    void onValidate() override;

    // The properties-changed event. subscribe returns an id (> 0) for unsubscribe; unknown ids
    // are ignored.
    int subscribe(Handler handler);
    void unsubscribe(int id);
    std::size_t subscriberCount() const;
    void notifyPropertiesChanged();

    // Asks for the material to be brought up to date with the profile at the next refresh, and
    // raises the properties-changed event unless it is already running.
    void requestMaterialUpdate();
    bool materialUpdatePending() const { return updateRequested_; }
    // Material updates done so far (the first one at the first refresh).
    int materialUpdateCount() const { return materialUpdates_; }

    // The beam's parts, for tests and tools (null before the first activation).
    MeshRenderer* beamRenderer() const;
    Material* material() const { return material_.get(); }
    // The beam's length and its radius at the far end. [Units: world units]
    float beamLength() const { return length_; }
    float beamRadius() const { return radius_; }

private:
    struct Subscription {
        int id = 0;
        std::shared_ptr<Handler> handler;  // null once unsubscribed during an event
    };
    void ensureBeam();
    void updateMaterial();
    bool lightChanged();

    std::vector<Subscription> subscriptions_;
    int nextId_ = 1;
    int dispatching_ = 0;
    bool removedDuringDispatch_ = false;

    Ref<GameObject> beam_;
    std::shared_ptr<Mesh> mesh_;
    std::shared_ptr<Material> material_;
    std::shared_ptr<VolumetricLightProfile> lastProfile_;
    bool updateRequested_ = true;
    int materialUpdates_ = 0;
    // The Light's values at the last update.
    Color lightColor_;
    float lightIntensity_ = -1.0f;
    float lightRange_ = -1.0f;
    float lightAngle_ = -1.0f;
    float length_ = 0.0f;
    float radius_ = 0.0f;
    float tipRadius_ = -1.0f;
};

// The beam mesh: an open cone along +z from a ring of `tipRadius` at the origin to a ring of
// `radius` at z = `length`; uv.y runs from 0 at the tip to 1 at the far end.
void buildConeMesh(Mesh& mesh, float length, float radius, float tipRadius, int segments = 24);

}  // namespace lurk::engine
