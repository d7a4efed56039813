// Orvix end to end on GLES: a scene of small bright markers drawn through each projection.
// Every marker's centroid in the composed image lies where WorldToViewportPoint puts it, and
// ScreenPointToRay at that pixel passes through the marker: what is picked is what is seen.
// When a case fails, its image is written to the test's temporary folder.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "engine/render/graphics_trace.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/png.h"
#include "engine/render/primitives.h"
#include "engine/render/screen.h"
#include "engine/render/texture2d.h"
#include "orvix_test_support.h"

namespace lurk::projection::test {
namespace {

struct Marker {
    float yawDegrees;    // in the camera's frame, positive to the right
    float pitchDegrees;  // positive up
    Color color;
};

// Colours that no blend with black, with each other at a distance, or with the mesh path's
// clear colour (0, 0.4, 0.333) can pass for.
const Marker kMarkers[] = {
    {0.0f, 0.0f, {1, 0, 0, 1}},     {-30.0f, 10.0f, {0, 1, 0, 1}}, {28.0f, -12.0f, {0, 0, 1, 1}},
    {-14.0f, -20.0f, {1, 1, 0, 1}}, {18.0f, 17.0f, {1, 0, 1, 1}},  {36.0f, 6.0f, {1, 1, 1, 1}},
};
constexpr float kMarkerDistance = 10.0f;
constexpr float kMarkerDiameter = 0.3f;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Color32> pixels;  // bottom row first
    Color32 at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

Image readScreen() {
    auto shot = Screen::capture();
    return {shot->width(), shot->height(), shot->getPixels32()};
}

Image readTexture(RenderTexture& texture) {
    RenderTexture* previous = RenderTexture::active();
    RenderTexture::setActive(&texture);
    Texture2D t(texture.width(), texture.height(), TextureFormat::RGBA32, false);
    t.readPixels({0, 0, static_cast<float>(texture.width()), static_cast<float>(texture.height())},
                 0, 0);
    RenderTexture::setActive(previous);
    return {t.width(), t.height(), t.getPixels32()};
}

// How much of colour `c` a pixel shows: its weakest channel of c's lit ones, less twice its
// strongest of the others.
float weight(Color32 p, const Color& c) {
    const float v[3] = {p.r / 255.0f, p.g / 255.0f, p.b / 255.0f};
    const float want[3] = {c.r, c.g, c.b};
    float on = 1.0f;
    float off = 0.0f;
    for (int i = 0; i < 3; ++i) {
        if (want[i] > 0.5f) {
            on = std::min(on, v[i]);
        } else {
            off = std::max(off, v[i]);
        }
    }
    return std::max(0.0f, on - 2.0f * off);
}

// The centroid, in pixel units from the image's lower-left corner, of colour `c` within
// `radius` pixels of `around`; none when the colour is not there.
std::optional<Vector2> centroid(const Image& image, const Color& c, Vector2 around, int radius) {
    float sum = 0.0f;
    Vector2 weighted;
    const int cx = static_cast<int>(around.x);
    const int cy = static_cast<int>(around.y);
    for (int y = std::max(0, cy - radius); y <= std::min(image.height - 1, cy + radius); ++y) {
        for (int x = std::max(0, cx - radius); x <= std::min(image.width - 1, cx + radius); ++x) {
            const float w = weight(image.at(x, y), c);
            sum += w;
            weighted +=
                Vector2{(static_cast<float>(x) + 0.5f) * w, (static_cast<float>(y) + 0.5f) * w};
        }
    }
    if (sum < 2.0f) return std::nullopt;
    return weighted / sum;
}

float distanceToRay(const Ray& ray, Vector3 p) {
    const Vector3 v = p - ray.origin;
    return (v - ray.direction * dot(v, ray.direction)).magnitude();
}

void saveForInspection(const Image& image, const std::string& name) {
    Texture2D t(image.width, image.height, TextureFormat::RGBA32, false);
    t.setPixels32(image.pixels);
    const auto path = std::filesystem::path(::testing::TempDir()) / (name + ".png");
    if (!writeFile(path, encodeToPNG(t))) std::printf("image written to %s\n", path.c_str());
}

class OrvixPixelTest : public OrvixGlesTest {
protected:
    // Markers around a camera at `position` pitched by `pitchDegrees` (positive looks down).
    Orvix& buildScene(const std::function<void(Orvix&)>& configure, float pitchDegrees,
                      RenderTexture* target = nullptr) {
        Orvix& orvix = addOrvixCamera([&](Camera& cam, Orvix& o) {
            cam.transform().setPosition({0.5f, 1.5f, -2.0f});
            cam.transform().setEulerAngles({pitchDegrees, 15.0f, 0.0f});
            cam.backgroundColor = Color::black();
            cam.nearClipPlane = 0.1f;
            cam.farClipPlane = 100.0f;
            o.fieldOfView = 70.0f;
            o.targetTexture = target;
            configure(o);
        });
        auto cube = std::shared_ptr<Mesh>(createPrimitiveMesh(PrimitiveType::Sphere));
        auto unlit = std::make_shared<Material>(Shader::find("Unlit/Color"));
        for (const Marker& m : kMarkers) {
            GameObject& object = world().createObject("marker");
            object.transform().setPosition(markerPosition(orvix, m));
            object.transform().setLocalScale(Vector3::one() * kMarkerDiameter);
            auto& renderer = object.addComponent<MeshRenderer>();
            renderer.mesh = cube;
            renderer.material = unlit;
            renderer.color = m.color;
        }
        return orvix;
    }
    static Vector3 markerPosition(const Orvix& orvix, const Marker& m) {
        const float yaw = m.yawDegrees * kDeg2Rad;
        const float pitch = m.pitchDegrees * kDeg2Rad;
        const Vector3 local{std::sin(yaw) * std::cos(pitch), std::sin(pitch),
                            std::cos(yaw) * std::cos(pitch)};
        return orvix.transform().transformPoint(local * kMarkerDistance);
    }
};

struct ProjectionCase {
    const char* name;
    OrvixType type;
    float intensity;
    float factor;
    OrvixFilterMode filter;
    float pitchDegrees;
    Rect viewport{0.0f, 0.0f, 1.0f, 1.0f};
};

const ProjectionCase kProjectionCases[] = {
    {"pannini_half", OrvixType::Pannini, 0.5f, 2.0f, OrvixFilterMode::SimpleBilinear, 0.0f},
    {"pannini_full", OrvixType::Pannini, 1.0f, 2.0f, OrvixFilterMode::DistordedBilinear, 0.0f},
    {"adaptive_half_looking_up", OrvixType::AdaptivePannini, 0.5f, 2.0f,
     OrvixFilterMode::DistordedBilinearOptimized, -20.0f},
    {"adaptive_full_looking_down", OrvixType::AdaptivePannini, 1.0f, 2.0f,
     OrvixFilterMode::SimpleBilinear, 25.0f},
    {"stereo_half", OrvixType::Stereospherical, 0.5f, 2.0f, OrvixFilterMode::UniformBilinear, 0.0f},
    {"stereo_full", OrvixType::Stereospherical, 1.0f, 2.0f, OrvixFilterMode::SimpleBilinear, 10.0f},
    {"oversampling_x2", OrvixType::SimpleOversampling, 1.0f, 2.0f, OrvixFilterMode::UniformBilinear,
     0.0f},
    // Between frames the camera has the whole screen's aspect again; the mappings must keep the
    // aspect that the composition drew with.
    {"pannini_left_half", OrvixType::Pannini, 1.0f, 2.0f, OrvixFilterMode::SimpleBilinear, 0.0f,
     {0.0f, 0.0f, 0.5f, 1.0f}},
    {"stereo_left_half", OrvixType::Stereospherical, 1.0f, 2.0f, OrvixFilterMode::SimpleBilinear,
     0.0f, {0.0f, 0.0f, 0.5f, 1.0f}},
    // The adaptive observer is sized by the centre scaling, which must be measured at that
    // aspect too.
    {"adaptive_left_0.7_looking_up", OrvixType::AdaptivePannini, 1.0f, 2.0f,
     OrvixFilterMode::SimpleBilinear, -20.0f, {0.0f, 0.0f, 0.7f, 1.0f}},
    {"adaptive_left_0.7_looking_down", OrvixType::AdaptivePannini, 0.5f, 2.0f,
     OrvixFilterMode::SimpleBilinear, 25.0f, {0.0f, 0.0f, 0.7f, 1.0f}},
};

TEST_F(OrvixPixelTest, MarkersAreSeenWhereTheMappingsPutThem) {
    for (const ProjectionCase& c : kProjectionCases) {
        SCOPED_TRACE(c.name);
        world_.reset();
        Orvix& orvix = buildScene(
            [&](Orvix& o) {
                o.projectionType = c.type;
                o.intensity = c.intensity;
                o.renderSizeFactor = c.factor;
                o.filterMode = c.filter;
                o.viewportRect = c.viewport;
            },
            c.pitchDegrees);
        step(2);
        ASSERT_TRUE(orvix.IsSupported());
        const Image image = readScreen();
        const Rect area{c.viewport.x * static_cast<float>(image.width),
                        c.viewport.y * static_cast<float>(image.height),
                        c.viewport.width * static_cast<float>(image.width),
                        c.viewport.height * static_cast<float>(image.height)};
        const bool wholeScreen = c.viewport == Rect{0.0f, 0.0f, 1.0f, 1.0f};
        bool failed = false;
        int seen = 0;
        for (const Marker& m : kMarkers) {
            const Vector3 world = markerPosition(orvix, m);
            const Vector3 vp = orvix.WorldToViewportPoint(world);
            const Vector2 expected{area.x + vp.x * area.width, area.y + vp.y * area.height};
            // A part of the screen shows only the markers well inside it.
            constexpr float kMargin = 16.0f;
            if (!wholeScreen &&
                !(expected.x > area.x + kMargin && expected.x < area.x + area.width - kMargin &&
                  expected.y > area.y + kMargin && expected.y < area.y + area.height - kMargin)) {
                continue;
            }
            ++seen;
            const auto found = centroid(image, m.color, expected, 14);
            if (!found) {
                ADD_FAILURE() << "marker at yaw " << m.yawDegrees << ", pitch " << m.pitchDegrees
                              << " not seen near (" << expected.x << ", " << expected.y << ")";
                failed = true;
                continue;
            }
            const float error = (*found - expected).magnitude();
            EXPECT_LT(error, 1.5f)
                << "marker at yaw " << m.yawDegrees << ", pitch " << m.pitchDegrees << ": seen at ("
                << found->x << ", " << found->y << "), mapped to (" << expected.x << ", "
                << expected.y << ")";
            failed |= !(error < 1.5f);
            const Ray ray = orvix.ScreenPointToRay(*found);
            const float miss = distanceToRay(ray, world);
            EXPECT_LT(miss, kMarkerDiameter * 0.5f) << "marker at yaw " << m.yawDegrees;
            failed |= !(miss < kMarkerDiameter * 0.5f);
        }
        EXPECT_GE(seen, 3);
        if (failed) saveForInspection(image, std::string("orvix_") + c.name);
    }
}

// The composition into a texture leaves the same upright image as on the screen.
// The Pannini meshes draw their strip before the enclosing box, so that the box's faces behind
// the strip fail the depth test before they are shaded. The picture is the one of the box drawn
// first: no pixel differs, level, looking up and looking far down (where the box shows).
TEST_F(OrvixPixelTest, StripBeforeTheBoxGivesTheSamePicture) {
    struct Case {
        OrvixType type;
        float intensity;
        float pitch;
    };
    for (const Case c : {Case{OrvixType::Pannini, 1.0f, 0.0f}, Case{OrvixType::Pannini, 0.5f, 30.0f},
                         Case{OrvixType::AdaptivePannini, 1.0f, -20.0f},
                         Case{OrvixType::AdaptivePannini, 1.0f, 70.0f}}) {
        SCOPED_TRACE(::testing::Message() << toString(c.type) << " pitch " << c.pitch);
        world_.reset();
        Orvix& orvix = buildScene(
            [&](Orvix& o) {
                o.projectionType = c.type;
                o.intensity = c.intensity;
                o.renderSizeFactor = 1.5f;
            },
            c.pitch);
        step(2);
        const Image stripFirst = readScreen();
        Mesh& mesh = *orvix.ProjectionMesh();
        const std::vector<int> drawn = mesh.triangles(0);
        ASSERT_GT(drawn.size(), 30u);
        std::vector<int> boxFirst(drawn.end() - 30, drawn.end());
        boxFirst.insert(boxFirst.end(), drawn.begin(), drawn.end() - 30);
        mesh.setTriangles(boxFirst, 0, false);
        step(1);
        ASSERT_EQ(mesh.triangles(0), boxFirst) << "the mesh was rebuilt meanwhile";
        const Image reference = readScreen();
        int differing = 0;
        for (std::size_t i = 0; i < reference.pixels.size(); ++i) {
            if (!(reference.pixels[i] == stripFirst.pixels[i])) ++differing;
        }
        EXPECT_EQ(differing, 0) << "of " << reference.pixels.size();
        world_.reset();
    }
}

// Where the mesh covers the whole viewport the composition clears the depth alone. Composed
// into a target that holds the clear colour (what the colour clear left) and into one that holds
// another colour, the pictures are the same: no pixel shows what was there before. Where the
// mesh leaves pixels unwritten the colour is still cleared, with the same result.
TEST_F(OrvixPixelTest, MeshWritesEveryPixelItNoLongerClears) {
    struct Case {
        OrvixType type;
        float intensity;
        float pitch;
        Rect viewport;
        bool covered;  // whether the mesh covers the viewport (else the colour is cleared)
    };
    const Rect whole{0.0f, 0.0f, 1.0f, 1.0f};
    const Case cases[] = {
        {OrvixType::Pannini, 1.0f, 0.0f, whole, true},
        {OrvixType::Pannini, 0.5f, 30.0f, whole, true},
        {OrvixType::AdaptivePannini, 1.0f, -20.0f, whole, true},
        // Looking steeply down, the adaptive observer sees past the strip's end.
        {OrvixType::AdaptivePannini, 0.5f, 70.0f, whole, false},
        {OrvixType::Stereospherical, 1.0f, 0.0f, whole, true},
        {OrvixType::Stereospherical, 0.5f, 10.0f, whole, true},
        {OrvixType::Stereospherical, 1.0f, 0.0f, {0.25f, 0.1f, 0.5f, 0.7f}, true},
    };
    const Color kFills[] = {{0.0f, 0.4f, 0.333f, 1.0f}, {1.0f, 0.0f, 1.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << toString(c.type) << " intensity " << c.intensity
                                          << " pitch " << c.pitch);
        world_.reset();
        RenderTexture target(kScreenWidth, kScreenHeight, 0);
        buildScene(
            [&](Orvix& o) {
                o.projectionType = c.type;
                o.intensity = c.intensity;
                o.viewportRect = c.viewport;
                o.renderSizeFactor = 1.5f;
            },
            c.pitch, &target);
        step(2);
        std::vector<Image> images;
        for (const Color& fill : kFills) {
            RenderTexture::setActive(&target);
            GL::viewport({0.0f, 0.0f, static_cast<float>(kScreenWidth),
                          static_cast<float>(kScreenHeight)});
            GL::clear(false, true, fill);
            GraphicsTrace trace;
            device->setTrace(&trace);
            step(1);
            device->setTrace(nullptr);
            const auto clears = trace.ofKind(TraceOp::Clear);
            const bool colourCleared = std::any_of(clears.begin(), clears.end(), [&](const TraceRecord& r) {
                return r.texture == &target && r.clearColor;
            });
            EXPECT_EQ(colourCleared, !c.covered);
            images.push_back(readTexture(target));
        }
        int differing = 0;
        for (std::size_t i = 0; i < images[0].pixels.size(); ++i) {
            if (!(images[0].pixels[i] == images[1].pixels[i])) ++differing;
        }
        if (c.viewport.width == 1.0f) {
            EXPECT_EQ(differing, 0) << "of " << images[0].pixels.size();
        } else {
            // Outside the composition viewport the target keeps its fill, and nothing else differs.
            const int outside = kScreenWidth * kScreenHeight -
                                static_cast<int>(std::lround(c.viewport.width * kScreenWidth) *
                                                 std::lround(c.viewport.height * kScreenHeight));
            EXPECT_EQ(differing, outside);
        }
        if (differing != 0 && c.viewport.width == 1.0f) saveForInspection(images[1], "uncovered");
        world_.reset();
    }
}

// The mesh projection as first written: the painter's view-projection applied to the surface
// point in every fragment. The shipped shader applies it per vertex and interpolates the
// result, which is the same linear function of the same perspective-correct interpolation.
constexpr std::string_view kPerFragmentMeshShader = R"(
@shader "Test/Orvix/PerFragmentShapeProj"
@property Intensity vector 1 1 0 0
@property SampleRatio float 1
@property SampleSize vector 0 0 0 0
@property SampleAspect float 1
@property SubSampleDistance float 0.70721357
@common
VARYING vec3 v_surface;
uniform mat4 ObserverViewProj;
uniform mat4 PainterViewProj;
#ifdef LURK_FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _MainTex_TexelSize;
uniform float SampleRatio;
uniform vec4 SampleSize;
uniform float SubSampleDistance;
vec4 manualBilinear(vec2 uv) {
    vec2 p = uv * _MainTex_TexelSize.zw - 0.5;
    vec2 f = fract(p);
    vec2 base = (floor(p) + 0.5) * _MainTex_TexelSize.xy;
    vec4 a = texture(_MainTex, base);
    vec4 b = texture(_MainTex, base + vec2(_MainTex_TexelSize.x, 0.0));
    vec4 c = texture(_MainTex, base + vec2(0.0, _MainTex_TexelSize.y));
    vec4 d = texture(_MainTex, base + _MainTex_TexelSize.xy);
    return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}
vec4 sampleSource(vec2 uv, int pass) {
    vec2 dx = dFdx(uv) * (0.5 * SubSampleDistance);
    vec2 dy = dFdy(uv) * (0.5 * SubSampleDistance);
    if (pass == 1) {
        return 0.25 * (manualBilinear(uv + dx + dy) + manualBilinear(uv + dx - dy) +
                       manualBilinear(uv - dx + dy) + manualBilinear(uv - dx - dy));
    }
    if (pass == 2) {
        return 0.25 * (texture(_MainTex, uv + dx + dy) + texture(_MainTex, uv + dx - dy) +
                       texture(_MainTex, uv - dx + dy) + texture(_MainTex, uv - dx - dy));
    }
    if (pass == 3) {
        vec2 o = SampleSize.xy * (0.5 * SampleRatio * SubSampleDistance);
        return 0.25 * (texture(_MainTex, uv + vec2(o.x, o.y)) + texture(_MainTex, uv + vec2(o.x, -o.y)) +
                       texture(_MainTex, uv + vec2(-o.x, o.y)) + texture(_MainTex, uv + vec2(-o.x, -o.y)));
    }
    return texture(_MainTex, uv);
}
vec4 project(int pass) {
    vec4 c = PainterViewProj * vec4(v_surface, 1.0);
    vec4 color = sampleSource(c.xy / c.w * 0.5 + 0.5, pass);
    return c.w > 0.0 ? color : vec4(0.0, 0.0, 0.0, 1.0);
}
#endif
@pass 0
@ztest on
@zwrite on
@cull off
@vertex
void main() { v_surface = a_position; gl_Position = ObserverViewProj * vec4(a_position, 1.0); }
@fragment
void main() { fragColor = project(0); }
@pass 1
@ztest on
@zwrite on
@cull off
@vertex
void main() { v_surface = a_position; gl_Position = ObserverViewProj * vec4(a_position, 1.0); }
@fragment
void main() { fragColor = project(1); }
@pass 2
@ztest on
@zwrite on
@cull off
@vertex
void main() { v_surface = a_position; gl_Position = ObserverViewProj * vec4(a_position, 1.0); }
@fragment
void main() { fragColor = project(2); }
@pass 3
@ztest on
@zwrite on
@cull off
@vertex
void main() { v_surface = a_position; gl_Position = ObserverViewProj * vec4(a_position, 1.0); }
@fragment
void main() { fragColor = project(3); }
)";

struct PixelDifference {
    int differing = 0;  // pixels with any channel off
    int largest = 0;    // the largest difference of one channel, in levels of 255
};

PixelDifference compare(const Image& a, const Image& b) {
    PixelDifference d;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const Color32 p = a.pixels[i];
        const Color32 q = b.pixels[i];
        const int m = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b),
                                std::abs(p.a - q.a)});
        if (m > 0) ++d.differing;
        d.largest = std::max(d.largest, m);
    }
    return d;
}

// Every mesh type in every filter mode, on the screen and into a texture, draws the picture of
// the per-fragment projection within rounding, from a source of random texels (where any
// shift of a look-up shows). The composition is driven as the camera's frame drives it: the refresh, then the
// image hook; the reference shader goes on the material between the two.
TEST_F(OrvixPixelTest, PerVertexPainterProjectionDrawsThePerFragmentPicture) {
    Shader* reference = Shader::loadFromSource(kPerFragmentMeshShader, "per-fragment reference");
    ASSERT_NE(reference, nullptr);
    ASSERT_TRUE(reference->isSupported());
    struct Case {
        OrvixType type;
        float intensity;
        float pitch;
    };
    const Case cases[] = {{OrvixType::Pannini, 1.0f, 0.0f},
                          {OrvixType::Pannini, 0.5f, 30.0f},
                          {OrvixType::AdaptivePannini, 1.0f, -20.0f},
                          {OrvixType::AdaptivePannini, 1.0f, 70.0f},
                          {OrvixType::Stereospherical, 1.0f, 10.0f},
                          {OrvixType::Stereospherical, 0.5f, -35.0f}};
    const OrvixFilterMode filters[] = {
        OrvixFilterMode::NearestNeightboor, OrvixFilterMode::SimpleBilinear,
        OrvixFilterMode::DistordedBilinearOptimized, OrvixFilterMode::DistordedBilinear,
        OrvixFilterMode::UniformBilinear};
    std::uint32_t seed = 12345u;
    auto random = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(seed >> 24);
    };
    for (const bool intoTexture : {false, true}) {
        for (const Case& c : cases) {
            for (const OrvixFilterMode filter : filters) {
                SCOPED_TRACE(::testing::Message()
                             << toString(c.type) << " intensity " << c.intensity << " pitch "
                             << c.pitch << " filter " << static_cast<int>(filter)
                             << (intoTexture ? " into a texture" : " on the screen"));
                world_.reset();
                RenderTexture target(kScreenWidth, kScreenHeight, 24);
                Orvix& orvix = buildScene(
                    [&](Orvix& o) {
                        o.projectionType = c.type;
                        o.intensity = c.intensity;
                        o.renderSizeFactor = 1.5f;
                        o.filterMode = filter;
                    },
                    c.pitch, intoTexture ? &target : nullptr);
                step(1);
                ASSERT_TRUE(orvix.IsSupported());
                const int w = orvix.RenderTargetWidth();
                const int h = orvix.RenderTargetHeight();
                ASSERT_GT(w, kScreenWidth);
                Texture2D noise(w, h, TextureFormat::RGBA32, false);
                std::vector<Color32> texels(static_cast<std::size_t>(w * h));
                for (Color32& t : texels) t = {random(), random(), random(), 255};
                ASSERT_TRUE(noise.setPixels32(texels));
                ASSERT_TRUE(noise.apply());
                RenderTexture source(w, h, 24);
                Graphics::blit(&noise, &source);

                auto compose = [&](Shader* shader) {
                    orvix.RefreshViewport();
                    if (shader) orvix.OrvixMaterial()->setShader(shader);
                    orvix.onRenderImage(&source, nullptr);
                    RenderTexture::setActive(nullptr);
                    return intoTexture ? readTexture(target) : readScreen();
                };
                const Image shipped = compose(nullptr);
                const Image expected = compose(reference);
                orvix.RefreshViewport();  // the component's own shader again
                orvix.onRenderImage(&source, nullptr);
                const PixelDifference d = compare(shipped, expected);
                // The two orders of the same arithmetic round apart in the last bits: a
                // bilinear weight moves by a level at most, and a point look-up that lies a
                // hair from a texel border may take the neighbour (on random texels that
                // neighbour is any colour).
                const bool point = filter == OrvixFilterMode::NearestNeightboor ||
                                   filter == OrvixFilterMode::DistordedBilinearOptimized;
                if (point) {
                    EXPECT_LE(d.differing, static_cast<int>(shipped.pixels.size() / 500));
                } else {
                    EXPECT_LE(d.largest, 2) << d.differing << " pixels differ";
                }
                if (::testing::Test::HasFailure()) {
                    saveForInspection(shipped, "per_vertex_shipped");
                    saveForInspection(expected, "per_vertex_reference");
                }
                world_.reset();
            }
        }
    }
}

TEST_F(OrvixPixelTest, TextureTargetGetsTheScreenImageUpright) {
    for (OrvixType type : {OrvixType::SimpleOversampling, OrvixType::Stereospherical,
                           OrvixType::VorlaneBuiltinFisheye}) {
        SCOPED_TRACE(std::string(toString(type)));
        auto configure = [&](Orvix& o) {
            o.projectionType = type;
            o.renderSizeFactor = 2.0f;
        };
        world_.reset();
        buildScene(configure, 0.0f);
        step(2);
        const Image screen = readScreen();

        world_.reset();
        RenderTexture target(kScreenWidth, kScreenHeight, 24);
        buildScene(configure, 0.0f, &target);
        step(2);
        const Image texture = readTexture(target);
        for (const Marker& m : kMarkers) {
            const Vector2 centre{kScreenWidth * 0.5f, kScreenHeight * 0.5f};
            const auto onScreen = centroid(screen, m.color, centre, 400);
            const auto inTexture = centroid(texture, m.color, centre, 400);
            ASSERT_TRUE(onScreen && inTexture) << "marker at yaw " << m.yawDegrees;
            EXPECT_LT((*onScreen - *inTexture).magnitude(), 0.25f)
                << "marker at yaw " << m.yawDegrees << ", pitch " << m.pitchDegrees;
        }
        world_.reset();
    }
}

// A material that samples its own "_MainTex" (the lit shader's white default) looks the same in
// every frame: the composition's source, set as a global for its draw, is not left behind for
// the next frame's scene to sample.
TEST_F(OrvixPixelTest, TexturedMaterialsLookTheSameFrameAfterFrame) {
    for (OrvixType type : {OrvixType::SimpleOversampling, OrvixType::Pannini}) {
        SCOPED_TRACE(std::string(toString(type)));
        world_.reset();
        addOrvixCamera([&](Camera& cam, Orvix& o) {
            cam.backgroundColor = Color::black();
            o.projectionType = type;
            o.renderSizeFactor = 2.0f;
        });
        GameObject& wall = world().createObject("wall");
        wall.transform().setPosition({0.0f, 0.0f, 5.0f});
        wall.transform().setLocalScale({20.0f, 20.0f, 1.0f});
        auto& renderer = wall.addComponent<MeshRenderer>();
        renderer.mesh = std::shared_ptr<Mesh>(createPrimitiveMesh(PrimitiveType::Cube));
        renderer.material = std::make_shared<Material>(Shader::find("Lurk/SimpleLit"));
        renderer.color = {0.2f, 0.9f, 0.4f, 1.0f};
        step(1);
        const Color32 first = readScreen().at(kScreenWidth / 2, kScreenHeight / 2);
        EXPECT_GT(first.g, 60);
        step(9);
        const Color32 tenth = readScreen().at(kScreenWidth / 2, kScreenHeight / 2);
        EXPECT_EQ(tenth.r, first.r);
        EXPECT_EQ(tenth.g, first.g);
        EXPECT_EQ(tenth.b, first.b);
    }
}

TEST_F(OrvixPixelTest, FisheyeKeepsTheCentreAndBendsTheEdges) {
    Orvix& orvix = buildScene(
        [](Orvix& o) {
            o.projectionType = OrvixType::VorlaneBuiltinFisheye;
            o.renderSizeFactor = 2.0f;
        },
        0.0f);
    step(2);
    ASSERT_TRUE(orvix.IsSupported());
    const Image image = readScreen();
    const Vector2 centre{kScreenWidth * 0.5f, kScreenHeight * 0.5f};
    const auto red = centroid(image, {1, 0, 0, 1}, centre, 6);
    ASSERT_TRUE(red);
    EXPECT_LT((*red - centre).magnitude(), 1.0f);
    // Off-centre markers move outward from where the perspective camera shows them: the
    // fisheye magnifies the middle. Above stays above, right stays right.
    for (const Marker& m : kMarkers) {
        if (m.yawDegrees == 0.0f) continue;
        const Vector3 vp = orvix.GetCamera()->worldToViewportPoint(markerPosition(orvix, m));
        const Vector2 perspective{vp.x * kScreenWidth, vp.y * kScreenHeight};
        const auto seen = centroid(image, m.color, centre, 400);
        ASSERT_TRUE(seen) << "marker at yaw " << m.yawDegrees;
        const Vector2 a = perspective - centre;
        const Vector2 b = *seen - centre;
        EXPECT_GT(b.magnitude(), a.magnitude()) << "marker at yaw " << m.yawDegrees;
        EXPECT_GT(dot(a, b), 0.0f);
    }
}

// The fisheye shader as it was before its settings-only values (k, tan k, the corner radius)
// moved to the vertex stage: every pass works them out per pixel.
constexpr const char* kPerPixelFisheyeShader = R"(// The projection camera's built-in fisheye (VorlaneBuiltinFisheye): a full-screen quad whose
// texture look-up bends the perspective render into an equidistant fisheye.
//   pass 0  plain sampling (point or bilinear, as the component set the source)
//   pass 1  distorted bilinear
//   pass 2  distorted bilinear, faster variant
//   pass 3  uniform bilinear
@shader "Test/Orvix/VorlaneFishEyeReference"
@property Intensity vector 1 1 0 0
@property SampleRatio float 1
@property SampleSize vector 0 0 0 0
@property SampleAspect float 1
@property SubSampleDistance float 0.70721357
// "_MainTex" is no property: the component binds the source as a global for its draw.

@common
VARYING vec2 v_uv;
#ifdef LURK_FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _MainTex_TexelSize;
uniform vec4 Intensity;          // (intensity factor, intensity factor, 0, 0)
uniform float SampleRatio;       // source texels per final pixel along x
uniform vec4 SampleSize;         // (1 / source width, 1 / source height, 0, 0)
uniform float SampleAspect;      // source width / height
uniform float SubSampleDistance; // 1 / filterSharpen

// Bilinear from four point fetches: the distorted modes point-sample the source.
vec4 manualBilinear(vec2 uv) {
    vec2 p = uv * _MainTex_TexelSize.zw - 0.5;
    vec2 f = fract(p);
    vec2 base = (floor(p) + 0.5) * _MainTex_TexelSize.xy;
    vec4 a = texture(_MainTex, base);
    vec4 b = texture(_MainTex, base + vec2(_MainTex_TexelSize.x, 0.0));
    vec4 c = texture(_MainTex, base + vec2(0.0, _MainTex_TexelSize.y));
    vec4 d = texture(_MainTex, base + _MainTex_TexelSize.xy);
    return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}

// Four taps spread over the final pixel's footprint in the source, which the projection
// stretches differently across the image: the filter follows the distortion.
vec4 distortedBilinear(vec2 uv) {
    vec2 dx = dFdx(uv) * (0.5 * SubSampleDistance);
    vec2 dy = dFdy(uv) * (0.5 * SubSampleDistance);
    return 0.25 * (manualBilinear(uv + dx + dy) + manualBilinear(uv + dx - dy) +
                   manualBilinear(uv - dx + dy) + manualBilinear(uv - dx - dy));
}

// The same footprint with one point fetch per tap: four fetches instead of sixteen.
vec4 distortedBilinearFast(vec2 uv) {
    vec2 dx = dFdx(uv) * (0.5 * SubSampleDistance);
    vec2 dy = dFdy(uv) * (0.5 * SubSampleDistance);
    return 0.25 * (texture(_MainTex, uv + dx + dy) + texture(_MainTex, uv + dx - dy) +
                   texture(_MainTex, uv - dx + dy) + texture(_MainTex, uv - dx - dy));
}

// Four bilinear taps over a fixed box of SampleRatio source texels, whatever the distortion.
vec4 uniformBilinear(vec2 uv) {
    vec2 o = SampleSize.xy * (0.5 * SampleRatio * SubSampleDistance);
    return 0.25 * (texture(_MainTex, uv + vec2(o.x, o.y)) + texture(_MainTex, uv + vec2(o.x, -o.y)) +
                   texture(_MainTex, uv + vec2(-o.x, o.y)) + texture(_MainTex, uv + vec2(-o.x, -o.y)));
}
#endif
#ifdef LURK_FRAGMENT
// Equidistant fisheye from the perspective render: a point at radius r of the screen shows the
// direction at angle r / rmax * k from the axis, looked up where the perspective image has it
// (at tan of that angle). Corners map to corners; the centre is magnified by tan(k) / k.
vec2 fisheye(vec2 uv) {
    float k = clamp(Intensity.x, 0.0, 1.0);
    vec2 p = (uv - 0.5) * 2.0;
    p.x *= SampleAspect;
    float r = length(p);
    float rmax = length(vec2(SampleAspect, 1.0));
    if (k > 0.001 && r > 0.0) p *= (tan(r / rmax * k) / tan(k) * rmax) / r;
    p.x /= SampleAspect;
    return p * 0.5 + 0.5;
}
#endif

@pass 0
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() {
    vec2 uv = fisheye(v_uv);
    fragColor = texture(_MainTex, uv);
}

@pass 1
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() {
    vec2 uv = fisheye(v_uv);
    fragColor = distortedBilinear(uv);
}

@pass 2
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() {
    vec2 uv = fisheye(v_uv);
    fragColor = distortedBilinearFast(uv);
}

@pass 3
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() {
    vec2 uv = fisheye(v_uv);
    fragColor = uniformBilinear(uv);
}
)";

// The fisheye composition takes its settings-only values from the vertex stage and draws the
// same picture as the per-pixel reference, to the bit: every filter pass, full and partial
// viewports (another aspect), two sample ratios, on the screen and into a texture, frame after
// frame from sources of random texels (where any shift of a look-up shows).
TEST_F(OrvixPixelTest, FisheyeDrawsThePerPixelReferencePicture) {
    Shader* reference = Shader::loadFromSource(kPerPixelFisheyeShader, "per-pixel fisheye");
    ASSERT_NE(reference, nullptr);
    ASSERT_TRUE(reference->isSupported());
    struct Case {
        float factor;
        Rect viewport;
    };
    const Case cases[] = {{1.5f, {0.0f, 0.0f, 1.0f, 1.0f}},
                          {1.0f, {0.0f, 0.0f, 1.0f, 1.0f}},
                          {2.0f, {0.25f, 0.0f, 0.45f, 1.0f}}};
    const OrvixFilterMode filters[] = {
        OrvixFilterMode::NearestNeightboor, OrvixFilterMode::SimpleBilinear,
        OrvixFilterMode::DistordedBilinearOptimized, OrvixFilterMode::DistordedBilinear,
        OrvixFilterMode::UniformBilinear};
    std::uint32_t seed = 424242u;
    auto random = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(seed >> 24);
    };
    for (const bool intoTexture : {false, true}) {
        for (const Case& c : cases) {
            for (const OrvixFilterMode filter : filters) {
                SCOPED_TRACE(::testing::Message()
                             << "factor " << c.factor << " viewport width " << c.viewport.width
                             << " filter " << static_cast<int>(filter)
                             << (intoTexture ? " into a texture" : " on the screen"));
                world_.reset();
                RenderTexture target(kScreenWidth, kScreenHeight, 24);
                Orvix& orvix = buildScene(
                    [&](Orvix& o) {
                        o.projectionType = OrvixType::VorlaneBuiltinFisheye;
                        o.renderSizeFactor = c.factor;
                        o.viewportRect = c.viewport;
                        o.filterMode = filter;
                    },
                    0.0f, intoTexture ? &target : nullptr);
                step(1);
                ASSERT_TRUE(orvix.IsSupported());
                const int w = orvix.RenderTargetWidth();
                const int h = orvix.RenderTargetHeight();
                for (int frame = 0; frame < 3; ++frame) {
                    SCOPED_TRACE(::testing::Message() << "frame " << frame);
                    Texture2D noise(w, h, TextureFormat::RGBA32, false);
                    std::vector<Color32> texels(static_cast<std::size_t>(w * h));
                    for (Color32& t : texels) t = {random(), random(), random(), 255};
                    ASSERT_TRUE(noise.setPixels32(texels));
                    ASSERT_TRUE(noise.apply());
                    RenderTexture source(w, h, 24);
                    Graphics::blit(&noise, &source);
                    auto compose = [&](Shader* shader) {
                        orvix.RefreshViewport();
                        if (shader) orvix.OrvixMaterial()->setShader(shader);
                        orvix.onRenderImage(&source, nullptr);
                        RenderTexture::setActive(nullptr);
                        return intoTexture ? readTexture(target) : readScreen();
                    };
                    const Image shipped = compose(nullptr);
                    const Image expected = compose(reference);
                    orvix.RefreshViewport();  // the component's own shader again
                    orvix.onRenderImage(&source, nullptr);
                    RenderTexture::setActive(nullptr);
                    const PixelDifference d = compare(shipped, expected);
                    EXPECT_EQ(d.differing, 0) << "largest difference " << d.largest;
                    if (::testing::Test::HasFailure()) {
                        saveForInspection(shipped, "fisheye_shipped");
                        saveForInspection(expected, "fisheye_reference");
                        return;
                    }
                }
                world_.reset();
            }
        }
    }
}

TEST_F(OrvixPixelTest, ProjectionShadersCompileOnTheDevice) {
    for (std::string_view name :
         {kOverSamplingShaderName, kStereoShapeProjShaderName, kVorlaneFishEyeShaderName}) {
        Shader* shader = Shader::find(name);
        ASSERT_NE(shader, nullptr) << name;
        EXPECT_TRUE(shader->isSupported()) << name;
        // The four filter passes; the mesh shader has them a second time without depth, and
        // its bilinear pass with and without depth adding an additive layer.
        EXPECT_EQ(shader->passCount(), name == kStereoShapeProjShaderName ? 10 : 4) << name;
    }
}

}  // namespace
}  // namespace lurk::projection::test
