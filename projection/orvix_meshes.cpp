// Orvix: the projection meshes and the centre scaling.
//
// The mesh types draw a surface around the camera's centre, in the camera's own frame: a strip
// of the vertical unit cylinder (Pannini types) inside an enclosing box, or a patch of the unit
// sphere (stereospherical type). The observer matrix of the composition places each vertex on
// the screen, the painter matrix finds its colour in the oversized source image.

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/render/mesh.h"
#include "projection/orvix.h"
#include "projection/orvix_toolkit.h"

namespace lurk::projection {

using engine::Vector3;

namespace {

// The enclosing box of the Pannini meshes: it covers what the observer sees past the strip.
// clang-format off
constexpr std::array<Vector3, 8> kBoxVertices{{
    {-1, -32, -1}, {1, -32, -1}, {-1, -32, 2}, {1, -32, 2},
    {-1, 32, -1},  {1, 32, -1},  {-1, 32, 2},  {1, 32, 2},
}};
// Bottom, top, back, left, right; the face at z = 2 is open.
constexpr std::array<int, 30> kBoxTriangles{{
    0, 1, 2, 1, 2, 3,  // bottom, y = -32
    4, 5, 6, 5, 6, 7,  // top, y = 32
    0, 1, 4, 4, 1, 5,  // back, z = -1
    2, 0, 4, 2, 4, 6,  // left, x = -1
    1, 3, 5, 5, 3, 7,  // right, x = 1
}};
// clang-format on

// A precision far beyond the offered range (4 to 250) would ask for millions of vertices; the
// build stops growing there so that a bad value in a scene cannot exhaust memory.
constexpr int kMaxBuildPrecision = 1024;

}  // namespace

void Orvix::UpdateProjectionMeshes() {
    const engine::Camera* c = cam.get();
    const float aspect = c ? c->aspect() : 1.0f;
    widthAperture =
        2.0f * OrvixToolkit::ACotan(
                   OrvixToolkit::Cotan(fieldOfViewY * OrvixToolkit::kDeg2Rad * 0.5f) / aspect);
    if (!projMesh) {
        projMesh = std::make_unique<engine::Mesh>();
        projMesh->name = "Orvix projection mesh";
    }

    const int p = std::min(projectionPrecision, kMaxBuildPrecision);
    std::vector<Vector3> vertices;
    std::vector<int> triangles;
    switch (projectionType) {
        case OrvixType::Pannini:
        case OrvixType::AdaptivePannini: {
            const std::size_t columns = p >= 0 ? static_cast<std::size_t>(p) : 0;
            vertices.reserve(kBoxVertices.size() + 2 * columns + 2);
            triangles.reserve(kBoxTriangles.size() + 6 * columns);
            vertices.assign(kBoxVertices.begin(), kBoxVertices.end());
            // The adaptive observer looks up or down the strip, so the strip is wider.
            const float w =
                projectionType == OrvixType::AdaptivePannini ? 1.5f * widthAperture : widthAperture;
            if (p >= 0) {
                for (int i = 0; i <= p; ++i) {
                    const float angle =
                        (w / static_cast<float>(p)) * static_cast<float>(i) - w * 0.5f;
                    const float s = std::sin(angle);
                    const float co = std::cos(angle);
                    vertices.push_back({s, 32.0f, co});
                    vertices.push_back({s, -32.0f, co});
                    if (i < p) {
                        const int t = 8 + 2 * i;
                        triangles.insert(triangles.end(), {t, t + 1, t + 2, t + 2, t + 1, t + 3});
                    }
                }
            }
            // The box after the strip: drawn first, its faces would be shaded all over the
            // screen and then covered by the strip almost everywhere; drawn second, the depth
            // test (which runs before shading) rejects them wherever the strip is in front.
            triangles.insert(triangles.end(), kBoxTriangles.begin(), kBoxTriangles.end());
            break;
        }
        case OrvixType::Stereospherical: {
            const std::size_t side = p >= 0 ? static_cast<std::size_t>(p) + 1 : 0;
            vertices.reserve(side * side);
            triangles.reserve(p > 0 ? 6 * static_cast<std::size_t>(p) * static_cast<std::size_t>(p)
                                    : 0);
            const float fovY = fieldOfViewY * OrvixToolkit::kDeg2Rad;
            const float startYaw = -widthAperture * 0.5f;
            const float startPitch = -fovY * 0.5f;
            const float stepYaw = widthAperture / static_cast<float>(p);
            const float stepPitch = fovY / static_cast<float>(p);
            // Row 0 is the bottom edge, column 0 the left edge; vertex (i, j) has index
            // i (p + 1) + j.
            for (int i = 0; i <= p; ++i) {
                for (int j = 0; j <= p; ++j) {
                    vertices.push_back(
                        OrvixToolkit::SpherePoint(startPitch + stepPitch * static_cast<float>(i),
                                                  startYaw + stepYaw * static_cast<float>(j)));
                    if (i < p && j < p) {
                        const int f = i * (p + 1) + j;
                        const int g = (i + 1) * (p + 1) + j;
                        triangles.insert(triangles.end(), {f, f + 1, g, g, f + 1, g + 1});
                    }
                }
            }
            break;
        }
        default:
            return;  // the mesh keeps whatever it held
    }
    // Cleared first: the old triangles may refer past the new vertex list.
    projMesh->clear();
    projMesh->setVertices(vertices);
    projMesh->setTriangles(triangles, 0, false);
}

float Orvix::GetStereoProjectionCenterScaling(float _intensity) {
    (void)_intensity;
    // The adaptive projection is measured as the plain Pannini one.
    const OrvixType type =
        projectionType == OrvixType::AdaptivePannini ? OrvixType::Pannini : projectionType;
    // Where the projection's rays are the camera's own (the component off, no projection
    // distance, the plain type), nothing is magnified.
    if (type == OrvixType::SimpleOversampling || !isActiveAndEnabled() ||
        !(GetIntensityFactor(type) * intensity > 0.0f)) {
        return 1.0f;
    }
    const engine::Ray ra = ViewportPointToRay({0.51f, 0.51f}, type);
    const engine::Ray rb = ViewportPointToRay({0.5f, 0.5f}, type);
    const Vector3 ca = PainterViewportDirection({0.51f, 0.51f});
    const Vector3 cb = PainterViewportDirection({0.5f, 0.5f});
    return engine::angle(ca, cb) / engine::angle(ra.direction, rb.direction);
}

Vector3 Orvix::PainterViewportDirection(engine::Vector2 vp_pos) const {
    // The painter's frustum as the composition draws it: fieldOfViewY at the aspect of the
    // mappings. The camera's own projection is that only inside the camera frame; between
    // frames it is automatic, at the whole target's aspect, which differs for a partial
    // viewportRect. Directions in the camera's frame, +z forward.
    const float t = std::tan(fieldOfViewY * OrvixToolkit::kDeg2Rad * 0.5f);
    return {(2.0f * vp_pos.x - 1.0f) * t * MappingAspect(), (2.0f * vp_pos.y - 1.0f) * t, 1.0f};
}

}  // namespace lurk::projection
