#include "engine/render/primitives.h"

#include <cmath>
#include <vector>

namespace lurk::engine {

namespace {

struct Builder {
    std::vector<Vector3> positions;
    std::vector<Vector3> normals;
    std::vector<Vector2> uvs;
    std::vector<int> triangles;

    // Keeps the three vertex arrays the same length and returns the new vertex's index for use in
    // `triangles`.
    int add(Vector3 p, Vector3 n, Vector2 uv) {
        positions.push_back(p);
        normals.push_back(n);
        uvs.push_back(uv);
        return static_cast<int>(positions.size()) - 1;
    }

    // A rectangle seen from outside with `right` and `up` as its half axes; its corners run
    // clockwise from there, so the face points along cross(up, right).
    void face(Vector3 centre, Vector3 right, Vector3 up) {
        // The operand order decides which way the face looks. For the quad, up (0, 0.5, 0) and
        // right (0.5, 0, 0) give (0, 0, -0.25), normalized to (0, 0, -1).
        Vector3 n = cross(up, right).normalized();
        int bl = add(centre - right - up, n, {0, 0});
        int br = add(centre + right - up, n, {1, 0});
        int tl = add(centre - right + up, n, {0, 1});
        int tr = add(centre + right + up, n, {1, 1});
        triangles.insert(triangles.end(), {bl, tl, tr, bl, tr, br});
    }

    std::unique_ptr<Mesh> build(const char* name) {
        auto mesh = std::make_unique<Mesh>();
        mesh->name = name;
        mesh->setVertices(positions);
        mesh->setNormals(normals);
        mesh->setUVs(uvs);
        mesh->setTriangles(triangles, 0, true);
        return mesh;
    }
};

std::unique_ptr<Mesh> cube() {
    Builder b;
    const float h = 0.5f;
    b.face({0, 0, -h}, {h, 0, 0}, {0, h, 0});   // -z
    b.face({0, 0, h}, {-h, 0, 0}, {0, h, 0});   // +z
    b.face({h, 0, 0}, {0, 0, h}, {0, h, 0});    // +x
    b.face({-h, 0, 0}, {0, 0, -h}, {0, h, 0});  // -x
    b.face({0, h, 0}, {h, 0, 0}, {0, 0, h});    // +y
    b.face({0, -h, 0}, {h, 0, 0}, {0, 0, -h});  // -y
    auto mesh = b.build("Cube");
    mesh->markSolidBox();
    return mesh;
}

std::unique_ptr<Mesh> plane() {
    Builder b;
    constexpr int cells = 10;
    constexpr float size = 10.0f;
    // Both loops include the end value, since 10 cells need 11 vertices a side: 121 in all.
    for (int z = 0; z <= cells; ++z) {
        for (int x = 0; x <= cells; ++x) {
            float u = static_cast<float>(x) / cells, v = static_cast<float>(z) / cells;
            b.add({(u - 0.5f) * size, 0, (v - 0.5f) * size}, {0, 1, 0}, {u, v});
        }
    }
    for (int z = 0; z < cells; ++z) {
        for (int x = 0; x < cells; ++x) {
            // A row holds 11 vertices, so the one above is 11 further on. Cell x = 2, z = 1 gives
            // bl 13, br 14, tl 24 and tr 25.
            int bl = z * (cells + 1) + x, br = bl + 1, tl = bl + cells + 1, tr = tl + 1;
            b.triangles.insert(b.triangles.end(), {bl, tl, tr, bl, tr, br});
        }
    }
    return b.build("Plane");
}

std::unique_ptr<Mesh> quad() {
    Builder b;
    b.face({0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0});
    return b.build("Quad");
}

std::unique_ptr<Mesh> sphere() {
    Builder b;
    constexpr int around = 24, rings = 16;
    constexpr float radius = 0.5f;
    for (int i = 0; i <= rings; ++i) {
        // Runs from -90 degrees at row 0 through 0 at row 8 to +90 degrees at row 16.
        float elevation = kPi * static_cast<float>(i) / rings - kPi * 0.5f;
        // The last column repeats the first one's positions with u = 1 instead of 0; without it
        // the final strip would run the texture backwards across its whole width.
        for (int j = 0; j <= around; ++j) {
            float azimuth = 2.0f * kPi * static_cast<float>(j) / around;
            Vector3 n{std::cos(elevation) * std::sin(azimuth), std::sin(elevation),
                      std::cos(elevation) * std::cos(azimuth)};
            b.add(n * radius, n,
                  {static_cast<float>(j) / around, static_cast<float>(i) / rings});
        }
    }
    // Seen from outside, a larger azimuth lies to the left; the rows at the poles have one
    // degenerate triangle per cell, which is left out.
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < around; ++j) {
            int a = i * (around + 1) + j;  // bottom right
            int l = a + 1;                 // bottom left
            int c = a + around + 1;        // top right
            int d = c + 1;                 // top left
            // In the bottom row `a` and `l` meet at the pole, and in the top row `c` and `d` do,
            // so the triangle using both is skipped. That leaves 720 triangles.
            if (i != 0) b.triangles.insert(b.triangles.end(), {l, c, a});
            if (i != rings - 1) b.triangles.insert(b.triangles.end(), {l, d, c});
        }
    }
    return b.build("Sphere");
}

}  // namespace

std::unique_ptr<Mesh> createPrimitiveMesh(PrimitiveType type) {
    switch (type) {
        case PrimitiveType::Cube: return cube();
        case PrimitiveType::Sphere: return sphere();
        case PrimitiveType::Plane: return plane();
        case PrimitiveType::Quad: return quad();
    }
    // Reached for a value outside the enumerators; the caller gets an empty mesh, not null.
    return std::make_unique<Mesh>();
}

}  // namespace lurk::engine
