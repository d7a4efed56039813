// Orvix: the projection meshes (sizes and shapes) and the centre scaling, on the null device.

#include <cmath>

#include "engine/render/mesh.h"
#include "orvix_test_support.h"
#include "projection/orvix_toolkit.h"

namespace lurk::projection::test {
namespace {

// Compares the meshes that the projection draws on with counts, angles and index orders worked out
// by hand. The callback of addOrvixCamera sets type and precision up front, so most tests read
// ProjectionMesh() straight away, without a frame. Later changes to those fields don't reach the
// mesh by themselves: world().validate() has to bring a shader refresh first. The aperture decides
// how wide the meshes are, so it is checked against the field of view and aspect as well.
TEST_F(OrvixTest, MeshSizes) {
    struct Case {
        OrvixType type;
        int precision;
        int vertices;
        int indices;
    };
    // With precision p the Pannini strip has p + 1 columns of two vertices plus the box's 8, and
    // 6p + 30 indices: 32 gives 66 + 8 = 74 and 192 + 30 = 222. The stereospherical grid has (p +
    // 1) squared vertices and 6 times p squared indices: 4 gives 25 and 96.
    const Case cases[] = {
        {OrvixType::Pannini, 32, 74, 222},
        {OrvixType::AdaptivePannini, 32, 74, 222},
        {OrvixType::Stereospherical, 32, 1089, 6144},
        {OrvixType::Pannini, 4, 18, 54},
        {OrvixType::Stereospherical, 4, 25, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(toString(c.type)) + " " + std::to_string(c.precision));
        Orvix& orvix = addOrvixCamera([&](Camera&, Orvix& o) {
            o.projectionType = c.type;
            o.projectionPrecision = c.precision;
        });
        const Mesh* mesh = orvix.ProjectionMesh();
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->vertexCount(), c.vertices);
        EXPECT_EQ(static_cast<int>(mesh->triangles(0).size()), c.indices);
        EXPECT_EQ(mesh->subMeshCount(), 1);
    }
}

TEST_F(OrvixTest, PanniniStripSpansTheHorizontalAperture) {
    for (OrvixType type : {OrvixType::Pannini, OrvixType::AdaptivePannini}) {
        SCOPED_TRACE(std::string(toString(type)));
        Orvix& orvix = addOrvixCamera([&](Camera&, Orvix& o) { o.projectionType = type; });
        const auto& v = orvix.ProjectionMesh()->vertices();
        // The adaptive strip is half as wide again as the aperture; both edge checks below use
        // this width.
        const float w = orvix.WidthAperture() * (type == OrvixType::AdaptivePannini ? 1.5f : 1.0f);
        // The enclosing box comes first.
        EXPECT_EQ(v[0], (Vector3{-1, -32, -1}));
        EXPECT_EQ(v[7], (Vector3{1, 32, 2}));
        // Column 0 on the left at -W/2, the last column at +W/2, each top then bottom.
        EXPECT_NEAR(std::atan2(v[8].x, v[8].z), -w * 0.5f, 1e-5f);
        EXPECT_EQ(v[8].y, 32.0f);
        EXPECT_EQ(v[9].y, -32.0f);
        // Index 72 is 8 + 2 * 32, the top of the last column at the default precision of 32.
        EXPECT_NEAR(std::atan2(v[72].x, v[72].z), w * 0.5f, 1e-5f);
        for (std::size_t i = 8; i < v.size(); ++i) {
            EXPECT_NEAR(v[i].x * v[i].x + v[i].z * v[i].z, 1.0f, 1e-5f);
        }
        // The strip's cells first (so that the depth test spares the box behind them), then
        // the box's 30 indices.
        const auto& t = orvix.ProjectionMesh()->triangles(0);
        ASSERT_GE(t.size(), 36u);
        // Vertices 8 and 9 are the left column's top and bottom, 10 and 11 the next column's; the
        // two triangles share the edge 9-10 and wind the same way.
        EXPECT_EQ(std::vector<int>(t.begin(), t.begin() + 6), (std::vector<int>{8, 9, 10, 10, 9, 11}));
        EXPECT_EQ(std::vector<int>(t.end() - 30, t.end() - 24), (std::vector<int>{0, 1, 2, 1, 2, 3}));
    }
}

TEST_F(OrvixTest, StereosphericalGridCoversTheFieldInEqualAngles) {
    Orvix& orvix = addOrvixCamera([](Camera&, Orvix& o) {
        o.projectionType = OrvixType::Stereospherical;
        o.projectionPrecision = 4;
    });
    const auto& v = orvix.ProjectionMesh()->vertices();
    const float halfPitch = orvix.FieldOfViewY() * OrvixToolkit::kDeg2Rad * 0.5f;
    const float halfYaw = orvix.WidthAperture() * 0.5f;
    // The asin of y is the pitch only because the grid's vertices lie on the unit sphere.
    auto pitch = [](Vector3 p) { return std::asin(p.y); };
    auto yaw = [](Vector3 p) { return std::atan2(p.x, p.z); };
    // Row 0 is the bottom edge, column 0 the left edge.
    EXPECT_NEAR(pitch(v[0]), -halfPitch, 1e-5f);
    EXPECT_NEAR(yaw(v[0]), -halfYaw, 1e-5f);
    EXPECT_NEAR(yaw(v[4]), halfYaw, 1e-5f);
    EXPECT_NEAR(pitch(v[24]), halfPitch, 1e-5f);
    // Vertices run row by row, five to a row at precision 4, so v[5] starts the second row. A step
    // is the whole angle over 4 cells, which is half of the half angle.
    EXPECT_NEAR(pitch(v[5]) - pitch(v[0]), halfPitch * 0.5f, 1e-5f);
    EXPECT_NEAR(yaw(v[1]) - yaw(v[0]), halfYaw * 0.5f, 1e-5f);
    const auto& t = orvix.ProjectionMesh()->triangles(0);
    EXPECT_EQ(std::vector<int>(t.begin(), t.begin() + 6), (std::vector<int>{0, 1, 5, 5, 1, 6}));
}

TEST_F(OrvixTest, WidthApertureIsTheHorizontalFieldOfThePainter) {
    makeNullDevice(1600, 900);
    Orvix& orvix = addOrvixCamera([](Camera&, Orvix& o) {
        o.projectionType = OrvixType::Pannini;
        o.fieldOfView = 60.0f;
    });
    // The value is 2 * atan(tan(30 degrees) * 1600 / 900) = 2 * atan(1.0264) = 1.59685 radians,
    // about 91.5 degrees.
    EXPECT_NEAR(orvix.WidthAperture(), 1.59685f, 1e-4f);
}

TEST_F(OrvixTest, LinearTypesKeepAnEmptyMesh) {
    Orvix& orvix = addOrvixCamera([](Camera&, Orvix& o) {
        o.projectionType = OrvixType::VorlaneBuiltinFisheye;
        o.fieldOfView = 60.0f;
    });
    ASSERT_NE(orvix.ProjectionMesh(), nullptr);
    EXPECT_EQ(orvix.ProjectionMesh()->vertexCount(), 0);
    EXPECT_NEAR(orvix.WidthAperture(), 2.0f * std::atan(std::tan(0.5236f) * 16.0f / 9.0f), 1e-3f);

    // A type change alone, between refreshes of the shader, keeps the previous mesh.
    step();  // the start hook's refresh is behind
    orvix.projectionType = OrvixType::Pannini;
    step();
    EXPECT_EQ(orvix.ProjectionMesh()->vertexCount(), 0);
    // This call is what brings the refresh; the frame before it left the mesh empty although the
    // type had changed.
    world().validate(orvix);
    EXPECT_EQ(orvix.ProjectionMesh()->vertexCount(), 74);
}

TEST_F(OrvixTest, PrecisionChangeRebuildsAtTheNextShaderRefresh) {
    Orvix& orvix =
        addOrvixCamera([](Camera&, Orvix& o) { o.projectionType = OrvixType::Stereospherical; });
    orvix.projectionPrecision = 8;
    world().validate(orvix);
    EXPECT_EQ(orvix.ProjectionMesh()->vertexCount(), 81);
    // A precision far beyond the offered range builds a bounded mesh rather than exhaust memory.
    orvix.projectionPrecision = 1 << 20;
    world().validate(orvix);
    // The bound is 1024 cells a side. Unbounded, 1 << 20 would ask for about 1.1e12 vertices.
    EXPECT_EQ(orvix.ProjectionMesh()->vertexCount(), 1025 * 1025);
}

TEST_F(OrvixTest, CentreScaling) {
    struct Case {
        OrvixType type;
        float intensity;
        bool enabled;
        bool magnifies;  // false: exactly 1
    };
    const Case cases[] = {
        {OrvixType::Stereospherical, 0.0f, true, false},
        {OrvixType::Pannini, 0.0f, true, false},
        {OrvixType::Stereospherical, 1.0f, false, false},
        {OrvixType::Stereospherical, 1.0f, true, true},
        {OrvixType::Pannini, 1.0f, true, true},
        {OrvixType::AdaptivePannini, 1.0f, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(toString(c.type)) + " " + std::to_string(c.intensity) +
                     (c.enabled ? "" : " disabled"));
        Orvix& orvix = addOrvixCamera([&](Camera&, Orvix& o) {
            o.projectionType = c.type;
            o.intensity = c.intensity;
        });
        // The disabled row matches a magnifying one in type and intensity, so the enabled state
        // alone has to bring the scaling back to 1.
        if (!c.enabled) orvix.setEnabled(false);
        const float s = orvix.GetStereoProjectionCenterScaling();
        if (c.magnifies) {
            EXPECT_GT(s, 1.05f);
        } else {
            EXPECT_FLOAT_EQ(s, 1.0f);
        }
    }
}

}  // namespace
}  // namespace lurk::projection::test
