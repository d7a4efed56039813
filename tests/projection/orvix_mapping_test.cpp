// Orvix: the mappings between the projected image and the world (picking), on the null device.
// That they match what the composition draws is checked on pixels in orvix_pixel_test.cpp.

#include <cmath>

#include "engine/core/errors.h"
#include "orvix_test_support.h"
#include "projection/orvix_toolkit.h"

namespace lurk::projection::test {
namespace {

// Checks the picking mappings against each other, against the camera's transform and, where the
// projection is off, against the camera's own mappings. Most tests add a camera through
// addOrvixCamera, whose callback sets the projection fields, then run step(), so that a frame has
// settled sizes, mesh and aperture before a mapping is asked. Round trips take a world point to a
// viewport point and back to a ray, then measure how far the ray misses the point. The error tests
// need no frame, and InFrameProbe repeats a mapping from inside one.
float distanceToRay(const Ray& ray, Vector3 p) {
    const Vector3 v = p - ray.origin;
    // Takes away the part of v that runs along the ray and measures what is left: direction (0, 0,
    // 1) and v (3, 4, 7) leave (3, 4, 0), a distance of 5. This holds only for a direction of
    // length 1. The line counts as endless both ways, so a point behind the origin can measure 0
    // too.
    return (v - ray.direction * dot(v, ray.direction)).magnitude();
}

struct MeshCase {
    OrvixType type;
    float intensity;
    float pitchDegrees;  // camera pitch; positive looks down
};

std::string describe(const MeshCase& c) {
    return std::string(toString(c.type)) + " intensity " + std::to_string(c.intensity) + " pitch " +
           std::to_string(c.pitchDegrees);
}

const MeshCase kMeshCases[] = {
    {OrvixType::Pannini, 1.0f, 0.0f},           {OrvixType::Pannini, 0.5f, 0.0f},
    {OrvixType::Pannini, 1.0f, 20.0f},          {OrvixType::AdaptivePannini, 1.0f, 0.0f},
    {OrvixType::AdaptivePannini, 1.0f, -25.0f}, {OrvixType::AdaptivePannini, 0.5f, 35.0f},
    {OrvixType::Stereospherical, 1.0f, 0.0f},   {OrvixType::Stereospherical, 0.5f, 0.0f},
    {OrvixType::Stereospherical, 1.0f, -15.0f},
};

class OrvixMappingTest : public OrvixTest {
protected:
    Orvix& meshCamera(const MeshCase& c) {
        Orvix& orvix = addOrvixCamera([&](Camera& cam, Orvix& o) {
            o.projectionType = c.type;
            o.intensity = c.intensity;
            o.fieldOfView = 70.0f;
            // A position off the origin and a yaw of 30 degrees keep camera space and world space
            // apart; with an identity transform, a mapping that forgot to convert between them
            // would still pass.
            cam.transform().setPosition({1.0f, 2.0f, -3.0f});
            cam.transform().setEulerAngles({c.pitchDegrees, 30.0f, 0.0f});
        });
        step();  // a whole frame: sizes, mesh and aperture, then the camera returned
        return orvix;
    }
};

TEST_F(OrvixMappingTest, ViewportCentreLooksForward) {
    for (const MeshCase& c : kMeshCases) {
        SCOPED_TRACE(describe(c));
        Orvix& orvix = meshCamera(c);
        const Ray ray = orvix.ViewportPointToRay({0.5f, 0.5f});
        const Vector3 forward = orvix.transform().forward();
        EXPECT_NEAR(angle(ray.direction, forward), 0.0f, 0.01f);
        EXPECT_EQ(ray.origin, orvix.transform().position());
    }
}

TEST_F(OrvixMappingTest, RayOfAPointsViewportPositionPassesThroughIt) {
    const Vector3 localPoints[] = {{0.0f, 0.0f, 5.0f},  {2.0f, 1.0f, 6.0f},  {-3.0f, -1.5f, 5.0f},
                                   {4.0f, -2.0f, 4.0f}, {-1.0f, 2.5f, 8.0f}, {0.5f, 0.3f, 20.0f}};
    for (const MeshCase& c : kMeshCases) {
        SCOPED_TRACE(describe(c));
        Orvix& orvix = meshCamera(c);
        for (Vector3 local : localPoints) {
            const Vector3 world = orvix.transform().transformPoint(local);
            const Vector3 vp = orvix.WorldToViewportPoint(world);
            const Ray ray = orvix.ViewportPointToRay({vp.x, vp.y});
            // The tolerance grows with distance, about 0.002 radians of error at the camera: 0.01
            // for the point 5 ahead, 0.04 for the one near 20.
            EXPECT_LT(distanceToRay(ray, world), 2e-3f * local.magnitude())
                << "point (" << local.x << ", " << local.y << ", " << local.z << ") at (" << vp.x
                << ", " << vp.y << ")";
            // Right of the camera shows right of the centre, above shows above.
            if (local.x > 0.0f) {
                // A round trip alone would pass if both mappings mirrored the image, so the side
                // is checked as well. Points with an x of 0 belong to neither side.
                EXPECT_GT(vp.x, 0.5f);
            } else if (local.x < 0.0f) {
                EXPECT_LT(vp.x, 0.5f);
            }
        }
    }
}

TEST_F(OrvixMappingTest, DepthIsTheDistanceAlongTheCameraAxis) {
    Orvix& orvix = meshCamera({OrvixType::Stereospherical, 1.0f, 0.0f});
    const Vector3 world = orvix.transform().transformPoint({1.0f, 1.0f, 7.0f});
    // The point lies sqrt(51), about 7.14, from the camera but 7 along its axis, so the tolerance
    // tells the two measures apart.
    EXPECT_NEAR(orvix.WorldToViewportPoint(world).z, 7.0f, 1e-4f);
}

TEST_F(OrvixMappingTest, ObserverFieldOfViewIsStoredByEachMapping) {
    Orvix& orvix = meshCamera({OrvixType::Pannini, 0.8f, 0.0f});
    orvix.WorldToViewportPoint(orvix.transform().transformPoint({1, 0, 5}));
    // The intensity of 0.8 goes in with its sign turned, and the result is brought from radians to
    // degrees, the unit ObserverFOV() holds.
    const float expected =
        OrvixToolkit::ComputePaniniProjFOV(orvix.WidthAperture(), orvix.Aspect(), -0.8f) *
        OrvixToolkit::kRad2Deg;
    EXPECT_FLOAT_EQ(orvix.ObserverFOV(), expected);
    orvix.ViewportPointToRay({0.2f, 0.7f});
    EXPECT_FLOAT_EQ(orvix.ObserverFOV(), expected);
}

TEST_F(OrvixMappingTest, TypesWithoutAMappingThrow) {
    // 42 is no named enumerator; it has to be refused like the named types, with a message that
    // nameOf() can still build.
    for (OrvixType type : {OrvixType::ObliqueOrthographic, OrvixType::VorlaneBuiltinFisheye,
                           OrvixType::PseudoOrthographic, static_cast<OrvixType>(42)}) {
        SCOPED_TRACE(nameOf(type));
        LogCapture log;  // the unnamed type's shader messages
        Orvix& orvix = addOrvixCamera([&](Camera&, Orvix& o) { o.projectionType = type; });
        const std::string message = "Orvix picking in '" + nameOf(type) + "' isn't implemented.";
        // Runs one call and demands a NotImplementedError with the exact text. ADD_FAILURE doesn't
        // leave the function, so the remaining calls are still tried; an exception of another type
        // isn't caught here.
        auto expectThrows = [&](auto&& call) {
            try {
                call();
                ADD_FAILURE() << "no exception";
            } catch (const NotImplementedError& e) {
                EXPECT_EQ(e.what(), message);
            }
        };
        expectThrows([&] { orvix.ViewportPointToRay({0.5f, 0.5f}); });
        expectThrows([&] { orvix.WorldToViewportPoint({0.0f, 0.0f, 5.0f}); });
        expectThrows([&] { orvix.ScreenPointToRay({10.0f, 10.0f}); });
    }
    EXPECT_EQ(std::string(toString(OrvixType::ObliqueOrthographic)), "ObliqueOrthographic");
}

TEST_F(OrvixMappingTest, ErrorNamesTheComponentsOwnType) {
    Orvix& orvix = addOrvixCamera([](Camera&, Orvix& o) { o.projectionType = OrvixType::Pannini; });
    try {
        // The second argument picks the mapping, and this type has none, yet the message must name
        // the component's projectionType. Without the argument, Pannini wouldn't throw.
        orvix.ViewportPointToRay({0.5f, 0.5f}, OrvixType::ObliqueOrthographic);
        ADD_FAILURE() << "no exception";
    } catch (const NotImplementedError& e) {
        EXPECT_STREQ(e.what(), "Orvix picking in 'Pannini' isn't implemented.");
    }
}

TEST_F(OrvixMappingTest, CameraOwnMappingsWhereTheProjectionIsOff) {
    struct Case {
        const char* name;
        OrvixType type;
        float intensity;
        bool enabled;
        OrvixType asked;
    };
    const Case cases[] = {
        {"simple oversampling", OrvixType::SimpleOversampling, 1.0f, true,
         OrvixType::SimpleOversampling},
        {"no projection distance", OrvixType::Pannini, 0.0f, true, OrvixType::Pannini},
        {"negative distance", OrvixType::Stereospherical, -1.0f, true, OrvixType::Stereospherical},
        {"disabled, even for a type without a mapping", OrvixType::Pannini, 1.0f, false,
         OrvixType::ObliqueOrthographic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Orvix& orvix = addOrvixCamera([&](Camera& cam, Orvix& o) {
            o.projectionType = c.type;
            o.intensity = c.intensity;
            cam.transform().setEulerAngles({10.0f, -20.0f, 0.0f});
        });
        step();
        // Switched off only after the frame, so the camera has already rendered with the
        // projection. The type asked for in this case has no mapping, and still no exception may
        // come: the enabled state has to count before the type does.
        if (!c.enabled) orvix.setEnabled(false);
        const Camera& camera = *orvix.GetCamera();
        const Ray own = camera.viewportPointToRay({0.3f, 0.8f, 0.0f});
        const Ray ray = orvix.ViewportPointToRay({0.3f, 0.8f}, c.asked);
        EXPECT_EQ(ray.origin, own.origin);
        EXPECT_EQ(ray.direction, own.direction);
        const Vector3 p{2.0f, 1.0f, 9.0f};
        EXPECT_EQ(orvix.WorldToViewportPoint(p, c.asked), camera.worldToViewportPoint(p));
    }
}

// Reads the projection's centre scaling and a mapping while the camera renders.
class InFrameProbe : public Component {
public:
    // Input in world space, to be set before the frame runs; the next two fields are results that
    // onPostRender writes.
    Vector3 point;
    float scaling = 0.0f;
    Vector3 mapped;
    void onPostRender() override {
        Orvix& o = *getComponent<Orvix>();
        scaling = o.ProjectionMaxPixelScaling();
        mapped = o.WorldToViewportPoint(point);
    }
};

// The adaptive projection's observer is sized by the centre scaling, which compares its rays
// with the painter's. With a partial viewport the camera's own projection has the whole
// target's aspect between frames and the composition's inside them: the scaling, and so what a
// pick finds, must be the same at both times.
TEST_F(OrvixMappingTest, CentreScalingAndPicksAreTheSameInsideAndBetweenFrames) {
    // At 0.7 of the width the viewport is 224 by 240 pixels, an aspect of 0.93, while the whole
    // target has 1.33. The gap is wide enough for a mapping that takes the wrong one to show.
    makeNullDevice(320, 240);
    for (OrvixType type :
         {OrvixType::AdaptivePannini, OrvixType::Pannini, OrvixType::Stereospherical}) {
        SCOPED_TRACE(std::string(toString(type)));
        world_.reset();
        Orvix& orvix = addOrvixCamera([&](Camera& c, Orvix& o) {
            o.projectionType = type;
            o.viewportRect = {0.0f, 0.0f, 0.7f, 1.0f};
            o.fieldOfView = 90.0f;
            c.transform().setEulerAngles({-15.0f, 0.0f, 0.0f});
        });
        auto& probe = orvix.gameObject().addComponent<InFrameProbe>();
        probe.point = orvix.transform().transformPoint({3.0f, 1.0f, 6.0f});
        step();
        // The probe's field starts at 0, so this also proves that onPostRender ran.
        EXPECT_GT(probe.scaling, 1.0f);
        EXPECT_NEAR(orvix.ProjectionMaxPixelScaling(), probe.scaling, 1e-4f);
        const Vector3 between = orvix.WorldToViewportPoint(probe.point);
        // On a 224-pixel-wide viewport, 1e-4 is a fortieth of a pixel.
        EXPECT_NEAR(between.x, probe.mapped.x, 1e-4f);
        EXPECT_NEAR(between.y, probe.mapped.y, 1e-4f);
    }
}

TEST_F(OrvixMappingTest, SimpleOversamplingScreenRayIsTheCamerasOwn) {
    // With the viewport on the right half, pixel x 300 lies left of its edge at 960; both rays
    // must still come out alike for that pixel.
    Orvix& orvix = addOrvixCamera([](Camera&, Orvix& o) { o.viewportRect = {0.5f, 0, 0.5f, 1}; });
    step();
    const Ray own = orvix.GetCamera()->screenPointToRay({300.0f, 200.0f, 0.0f});
    const Ray ray = orvix.ScreenPointToRay({300.0f, 200.0f});
    EXPECT_EQ(ray.direction, own.direction);
    EXPECT_EQ(ray.origin, own.origin);
}

// ScreenPointToRay works in the pixels of the rectangle that the composition covers.
TEST_F(OrvixMappingTest, ScreenPointsAreTakenWithinTheViewport) {
    struct Case {
        Rect viewport;
        Vector2 pixel;     // a screen pixel
        Vector2 expected;  // its viewport point
    };
    // The rectangle's corner is taken off and the rest divided by its size. For the upper right
    // rectangle, which starts at (1440, 540) and measures 480 by 540, pixel (1680, 810) gives
    // 240/480 and 270/540, so (0.5, 0.5). The last row is its far corner, which maps to 1.
    const Case cases[] = {
        {{0, 0, 1, 1}, {960, 540}, {0.5f, 0.5f}},
        {{0.5f, 0, 0.5f, 1}, {1440, 540}, {0.5f, 0.5f}},
        {{0.5f, 0, 0.5f, 1}, {1200, 270}, {0.25f, 0.25f}},
        {{0.75f, 0.5f, 0.25f, 0.5f}, {1680, 810}, {0.5f, 0.5f}},
        {{0.75f, 0.5f, 0.25f, 0.5f}, {1920, 1080}, {1.0f, 1.0f}},
    };
    for (OrvixType type :
         {OrvixType::Pannini, OrvixType::AdaptivePannini, OrvixType::Stereospherical}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(toString(type)) + " pixel " + std::to_string(c.pixel.x) +
                         ", " + std::to_string(c.pixel.y));
            Orvix& orvix = addOrvixCamera([&](Camera&, Orvix& o) {
                o.projectionType = type;
                o.viewportRect = c.viewport;
            });
            step();
            // Comparing with the ray of the known viewport point leaves the pixel conversion as
            // the one thing under test.
            const Ray expected = orvix.ViewportPointToRay(c.expected);
            const Ray ray = orvix.ScreenPointToRay(c.pixel);
            EXPECT_NEAR(angle(ray.direction, expected.direction), 0.0f, 1e-3f);
        }
    }
}

}  // namespace
}  // namespace lurk::projection::test
