#include "engine/render/graphics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "engine/core/log.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/png.h"
#include "engine/render/screen.h"
#include "render_test_support.h"

namespace lurk::engine {
namespace {

using test::GlesTest;
using test::kGreen;
using test::kRed;
using test::NullTest;

// Passes uvs through untouched, so any flip in the result comes from the geometry, the matrices or
// the target. Depth test and culling are off, so a mirrored quad still draws even though its
// winding is reversed.
Shader* texturedShader() {
    return Shader::loadFromSource(R"src(@shader "Test/Textured"
@common
VARYING vec2 v_uv;
@pass 0
@ztest off
@zwrite off
@cull off
@vertex
void main() { v_uv = a_texcoord0; gl_Position = _MatrixMVP * vec4(a_position, 1.0); }
@fragment
uniform sampler2D _MainTex;
void main() { fragColor = texture(_MainTex, v_uv); }
)src");
}

// Draws with vertex colours; "ViewProj" replaces the immediate-mode matrices when _UseViewProj
// is set, as the projection shaders use their observer matrix.
Shader* vertexColorShader() {
    // Culling is off here as well: a projection with y negated reverses the winding, and the
    // flipped cases must still show their colours.
    return Shader::loadFromSource(R"src(@shader "Test/VertexColor"
@common
VARYING vec4 v_color;
@pass 0
@ztest off
@zwrite off
@cull off
@vertex
uniform mat4 ViewProj;
uniform float _UseViewProj;
void main() {
    v_color = a_color;
    vec4 p = vec4(a_position, 1.0);
    gl_Position = _UseViewProj > 0.5 ? ViewProj * _ObjectToWorld * p : _MatrixMVP * p;
}
@fragment
void main() { fragColor = v_color; }
)src");
}

// Two quads 4 units wide and 2 high, red above green, to be placed in front of a camera
// looking down -z.
std::unique_ptr<Mesh> redTopQuad() {
    auto mesh = std::make_unique<Mesh>();
    // The corners at y = 0 appear twice because colour belongs to a vertex; sharing them would
    // blend red into green instead of giving a hard edge.
    const Vector3 v[] = {{-2, -2, 0}, {-2, 0, 0}, {2, 0, 0}, {2, -2, 0},
                         {-2, 0, 0},  {-2, 2, 0}, {2, 2, 0}, {2, 0, 0}};
    const Color g = Color::green(), r = Color::red();
    const Color c[] = {g, g, g, g, r, r, r, r};
    // Each quad is split along the diagonal from its first to its third corner: 0-1-2 and 0-2-3
    // for green, the same plus four for red.
    const int t[] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    mesh->setVertices(v);
    mesh->setColors(c);
    mesh->setTriangles(t);
    return mesh;
}

void immediateQuad(bool flipUvs) {
    // vb is the v at the bottom corners and vt at the top ones. With flipUvs the bottom edge
    // samples v = 1, the texture's top row, which turns the image over.
    float vb = flipUvs ? 1.0f : 0.0f, vt = flipUvs ? 0.0f : 1.0f;
    GL::pushMatrix();
    GL::loadOrtho();
    GL::begin(GL::Quads);
    GL::texCoord(0, vb);
    GL::vertex(0, 0, 0.1f);
    GL::texCoord(0, vt);
    GL::vertex(0, 1, 0.1f);
    GL::texCoord(1, vt);
    GL::vertex(1, 1, 0.1f);
    GL::texCoord(1, vb);
    GL::vertex(1, 0, 0.1f);
    GL::end();
    GL::popMatrix();
}

// Pins down who has to flip what: a texture target needs flipped uvs or a converted projection,
// the screen needs neither. The two cases that skip the conversion must come out upside down, so a
// hidden correction added to the drawing code would fail here.
TEST_F(GlesTest, DrawingPathsLeaveUprightImagesUnderTheDeviceConvention) {
    auto source = test::redTopTexture(16, 16);
    auto quad = redTopQuad();
    Material textured(texturedShader());
    textured.setTexture("_MainTex", source.get());
    Material colored(vertexColorShader());
    // At distance 2 a 60 degree view reaches 2 * tan(30) = 1.15 units from the centre, less than
    // the quads' 2, so they fill the target and every sampled pixel is covered.
    const Matrix4x4 P = Matrix4x4::perspective(60.0f, 1.0f, 0.1f, 10.0f);
    const Matrix4x4 model = Matrix4x4::translate({0, 0, -2});

    // Each case draws into `target` (null = the screen) and says where red ends up.
    struct Case {
        const char* name;
        bool intoTexture;
        std::function<void()> draw;
        bool redOnTop;
    };
    const Case cases[] = {
        {"texture blitted twice", true,
         [&] {
             // The target is fetched before the first blit, which draws into another texture and
             // may leave that one active.
             RenderTexture* target = RenderTexture::active();
             RenderTexture middle(16, 16, 0);
             Graphics::blit(source.get(), &middle);
             Graphics::blit(&middle, target);
         },
         true},
        {"immediate quad into a texture with flipped uvs", true,
         [&] {
             textured.setPass(0);
             immediateQuad(true);
         },
         true},
        {"immediate quad into a texture with plain uvs is flipped", true,
         [&] {
             textured.setPass(0);
             immediateQuad(false);
         },
         false},
        {"immediate quad on the screen with plain uvs", false,
         [&] {
             textured.setPass(0);
             immediateQuad(false);
         },
         true},
        {"mesh into a texture, projection converted for a texture", true,
         [&] {
             colored.setFloat("_UseViewProj", 1.0f);
             colored.setMatrix("ViewProj", Graphics::getGPUProjectionMatrix(P, true));
             colored.setPass(0);
             GL::setModelview(Matrix4x4::identity());
             Graphics::drawMeshNow(*quad, model, 0);
         },
         true},
        {"mesh into a texture through the immediate-mode projection", true,
         [&] {
             // The cases share this material, so the switch must be cleared here; otherwise the
             // shader would go on using the ViewProj left by the case before.
             colored.setFloat("_UseViewProj", 0.0f);
             colored.setPass(0);
             // The push and pop keep the projection loaded here from leaking into the cases that
             // follow.
             GL::pushMatrix();
             GL::loadProjectionMatrix(Graphics::getGPUProjectionMatrix(P, true));
             GL::loadIdentity();
             Graphics::drawMeshNow(*quad, model, 0);
             GL::popMatrix();
         },
         true},
        {"mesh on the screen, projection converted for the screen", false,
         [&] {
             colored.setFloat("_UseViewProj", 1.0f);
             colored.setMatrix("ViewProj", Graphics::getGPUProjectionMatrix(P, false));
             colored.setPass(0);
             Graphics::drawMeshNow(*quad, model, 0);
         },
         true},
        {"mesh into a texture, projection not converted, is flipped", true,
         [&] {
             colored.setFloat("_UseViewProj", 1.0f);
             colored.setMatrix("ViewProj", P);
             colored.setPass(0);
             Graphics::drawMeshNow(*quad, model, 0);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderTexture target(16, 16, 0);
        // The draw functions render into whatever is active, so the target is bound and cleared
        // before each one runs.
        RenderTexture::setActive(c.intoTexture ? &target : nullptr);
        GL::clear(true, true, Color::black());
        c.draw();
        int w = c.intoTexture ? 16 : Screen::width(), h = c.intoTexture ? 16 : Screen::height();
        auto pixels = c.intoTexture ? test::readBack(target) : test::readActive(w, h);
        // Samples one row in from each edge: rows 14 and 1 of the 16-pixel texture, 46 and 1 of
        // the 48-row screen. Both are checked, so a result of one colour throughout cannot pass.
        Color32 top = test::at(pixels, w, w / 2, h - 2);
        Color32 bottom = test::at(pixels, w, w / 2, 1);
        EXPECT_TRUE(test::colorNear(top, c.redOnTop ? kRed : kGreen)) << "top rows";
        EXPECT_TRUE(test::colorNear(bottom, c.redOnTop ? kGreen : kRed)) << "bottom rows";
    }
}

TEST_F(GlesTest, TapOffsetsReachTheShaderInUvUnits) {
    Material taps(Shader::loadFromSource(R"src(@shader "Test/Taps"
@pass 0
@ztest off
@zwrite off
@cull off
@vertex
void main() { gl_Position = _MatrixMVP * vec4(a_position, 1.0); }
@fragment
void main() {
    fragColor = vec4(0.5 + _TapOffsets[0].x, 0.5 + _TapOffsets[0].y,
                     0.5 + _TapOffsets[3].x, 0.5 + _TapOffsets[3].y);
}
)src"));
    RenderTexture source(8, 8, 0);
    RenderTexture dest(4, 4, 0);
    // Offsets are scaled by the source size, 1/8, and not by the 4-pixel target. Adding 0.5 makes
    // negative values visible: 0.5 + 0.125 = 0.625 gives 159, and 0.5 - 0.25 gives 64. Taps 0 and
    // 3 are read to show that the order is kept.
    Graphics::blitMultiTap(&source, &dest, taps, {{{1, 2}, {0, 0}, {0, 0}, {-2, -1}}});
    // (1, 2) and (-2, -1) source pixels of 1/8: (0.125, 0.25) and (-0.25, -0.125).
    EXPECT_TRUE(test::colorNear(test::at(test::readBack(dest), 4, 2, 2), {159, 191, 64, 96}));
}

TEST_F(GlesTest, BlitRunsTheChosenPassOrEveryPassInOrder) {
    Material passes(Shader::loadFromSource(R"src(@shader "Test/Passes"
@pass 0
@ztest off
@zwrite off
@cull off
@vertex
void main() { gl_Position = _MatrixMVP * vec4(a_position, 1.0); }
@fragment
void main() { fragColor = vec4(0.25, 0.0, 0.0, 1.0); }
@pass 1
@blend oneone
@ztest off
@zwrite off
@cull off
@vertex
void main() { gl_Position = _MatrixMVP * vec4(a_position, 1.0); }
@fragment
void main() { fragColor = vec4(0.0, 0.5, 0.0, 1.0); }
@pass 2
@blend oneone
@ztest off
@zwrite off
@cull off
@vertex
void main() { gl_Position = _MatrixMVP * vec4(a_position, 1.0); }
@fragment
void main() { fragColor = vec4(0.0, 0.0, 0.75, 1.0); }
)src"));
    struct Case {
        int pass;
        Color32 expected;
    };
    // Pass 0 overwrites while 1 and 2 add, each in its own channel, so the colour tells which
    // passes ran. Pass -1 runs all three: 0.25, 0.5 and 0.75 become 64, 128 and 191. Had pass 0
    // run last, it would have wiped out the other two.
    const Case cases[] = {
        {0, {64, 0, 0, 255}},
        {1, {0, 128, 0, 255}},
        {2, {0, 0, 191, 255}},
        {-1, {64, 128, 191, 255}},
    };
    RenderTexture dest(4, 4, 0);
    for (const Case& c : cases) {
        RenderTexture::setActive(&dest);
        // The additive passes keep what is already in the target, so without this clear each case
        // would include the colours of the previous one.
        GL::clear(false, true, Color::black());
        Graphics::blit(nullptr, &dest, passes, c.pass);
        EXPECT_TRUE(test::colorNear(test::at(test::readBack(dest), 4, 1, 1), c.expected))
            << "pass " << c.pass;
    }
    LogCapture log;
    // Valid passes are 0 to 2, so 3 is the first index out of range.
    Graphics::blit(nullptr, &dest, passes, 3);
    EXPECT_TRUE(log.contains(LogLevel::Error, "has no pass 3"));
}

TEST_F(GlesTest, WireframeDrawsTriangleEdgesOnly) {
    Material lines(Shader::find("Hidden/Immediate"));
    RenderTexture rt(32, 32, 0);
    for (bool wireframe : {false, true}) {
        SCOPED_TRACE(wireframe ? "wireframe" : "filled");
        RenderTexture::setActive(&rt);
        GL::clear(true, true, Color::black());
        GL::setWireframe(wireframe);
        lines.setPass(0);
        GL::pushMatrix();
        GL::loadOrtho();
        GL::begin(GL::Quads);
        GL::color(Color::white());
        for (Vector3 p : {Vector3{0.25f, 0.25f, 0}, Vector3{0.25f, 0.75f, 0},
                          Vector3{0.75f, 0.75f, 0}, Vector3{0.75f, 0.25f, 0}}) {
            GL::vertex(p);
        }
        GL::end();
        GL::popMatrix();
        // Wireframe stays on until it is switched off, so it is reset before anything else draws.
        GL::setWireframe(false);
        auto pixels = test::readBack(rt);
        // The quad covers pixels 8 to 24. This one lies inside it and off both diagonals, so the
        // edge shared by its two triangles cannot light it in wireframe.
        Color32 inside = test::at(pixels, 32, 20, 13);
        EXPECT_EQ(inside.r, wireframe ? 0 : 255);
        int edge = 0;
        // The left edge falls on x = 8, a pixel border, so the brightest of columns 6 to 9 is
        // taken rather than relying on one exact column.
        for (int x = 6; x <= 9; ++x) edge = std::max<int>(edge, test::at(pixels, 32, x, 16).r);
        EXPECT_EQ(edge, 255) << "left edge";
    }
}

TEST_F(GlesTest, ScreenIsNeverFlippedAndSavesAsPng) {
    auto source = test::redTopTexture(8, 8);
    Graphics::blit(source.get(), nullptr);
    auto shot = Screen::capture();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width(), 64);
    EXPECT_EQ(shot->height(), 48);
    // Row 47 is the top of the 48-row capture. A red-topped source must stay red on top with no
    // flip by the caller.
    EXPECT_TRUE(test::colorNear(shot->getPixel(32, 47), kRed));
    EXPECT_TRUE(test::colorNear(shot->getPixel(32, 0), kGreen));

    auto path = std::filesystem::temp_directory_path() / "lurk_screen_test.png";
    // A false result means success, both here and for readFile.
    ASSERT_FALSE(Screen::saveToPNG(path));
    std::vector<std::uint8_t> bytes;
    ASSERT_FALSE(readFile(path, bytes));
    DecodedPNG decoded = decodePNG(bytes);
    ASSERT_TRUE(decoded.texture);
    // PNG is lossless, so the decoded pixel has to match exactly, with no tolerance.
    EXPECT_EQ(decoded.texture->getPixel(32, 47), shot->getPixel(32, 47));
    std::filesystem::remove(path);
    device->present();
    // The blit, the capture and the save above do not count as frames; only present() does.
    EXPECT_EQ(device->presentedFrames(), 1u);
}

TEST_F(GlesTest, BlitRefusesToCopyATextureOntoItself) {
    RenderTexture rt(4, 4, 0);
    LogCapture log;
    Graphics::blit(&rt, &rt);
    EXPECT_TRUE(log.contains(LogLevel::Error, "same texture"));
}

// Counting drawn pixels: on a device that draws on the CPU (llvmpipe) the count says whether
// the pass wrote any pixel, a discarded one not counting, with a pixel in a corner enough; the
// null device cannot tell and says so.
TEST_F(GlesTest, CountingPixelsTellsWhetherAnyPixelWasWritten) {
    Material m(Shader::loadFromSource(R"src(@shader "Test/DiscardOutsideCorner"
@common
VARYING vec2 v_uv;
@pass 0
@ztest off
@zwrite off
@cull off
@vertex
void main() { v_uv = a_texcoord0; gl_Position = _MatrixMVP * vec4(a_position, 1.0); }
@fragment
uniform float _Keep;  // 0: every pixel discarded; 1: only the lower-left pixel written
void main() {
    if (_Keep < 0.5 || gl_FragCoord.x > 1.0 || gl_FragCoord.y > 1.0) discard;
    fragColor = vec4(1.0);
}
)src"));
    ASSERT_TRUE(device->description().find("llvmpipe") == std::string::npos ||
                device->caps().drawsOnTheCpu)
        << device->description();
    if (!device->caps().drawsOnTheCpu) GTEST_SKIP() << "a GPU: the count is not asked for";
    EXPECT_TRUE(Graphics::countsPixels());
    RenderTexture dest(16, 8, 0);
    for (float keep : {0.0f, 1.0f, 0.0f}) {
        m.setFloat("_Keep", keep);
        EXPECT_EQ(Graphics::blitCountingPixels(nullptr, &dest, m, 0),
                  keep > 0.5f ? PixelsDrawn::Some : PixelsDrawn::None)
            << "keep " << keep;
    }
    // A pass that does not exist draws and counts nothing.
    {
        LogCapture log;
        EXPECT_EQ(Graphics::blitCountingPixels(nullptr, &dest, m, 1), PixelsDrawn::Unknown);
        EXPECT_TRUE(log.contains(LogLevel::Error, "has no pass 1"));
    }
    // The device's count itself: nothing drawn counts none; counts do not nest; an end
    // without a begin cannot tell.
    ASSERT_TRUE(device->beginPixelCount());
    EXPECT_FALSE(device->beginPixelCount());
    EXPECT_EQ(device->endPixelCount(), PixelsDrawn::None);
    EXPECT_EQ(device->endPixelCount(), PixelsDrawn::Unknown);
}

TEST_F(NullTest, CountingPixelsIsUnknownWithoutADeviceThatDrawsOnTheCpu) {
    EXPECT_FALSE(device->caps().drawsOnTheCpu);
    EXPECT_FALSE(Graphics::countsPixels());
    Material m(texturedShader());
    RenderTexture dest(4, 4, 0);
    EXPECT_EQ(Graphics::blitCountingPixels(nullptr, &dest, m, 0), PixelsDrawn::Unknown);
    EXPECT_FALSE(device->beginPixelCount());
    EXPECT_EQ(device->endPixelCount(), PixelsDrawn::Unknown);
}

TEST_F(NullTest, MatrixStackSavesBothMatrices) {
    const Matrix4x4 projection = Matrix4x4::perspective(60, 1, 1, 10);
    const Matrix4x4 modelview = Matrix4x4::translate({1, 2, 3});
    GL::loadProjectionMatrix(projection);
    GL::setModelview(modelview);
    GL::pushMatrix();
    // loadOrtho replaces the modelview as well as the projection, so the pop has to bring back
    // both.
    GL::loadOrtho();
    EXPECT_TRUE(GL::modelview().isIdentity());
    EXPECT_EQ(GL::projection(), Matrix4x4::ortho(0, 1, 0, 1, -1, 100));
    GL::popMatrix();
    EXPECT_EQ(GL::projection(), projection);
    EXPECT_EQ(GL::modelview(), modelview);
    LogCapture log;
    // The one push is already undone, so this pop finds an empty stack and must report it.
    GL::popMatrix();
    EXPECT_TRUE(log.contains(LogLevel::Error, "without a matching pushMatrix"));
}

// Converting for a texture negates clip-space y alone. Keeping x, z and w leaves depth and the
// perspective divide as they were, and for the screen the matrix comes back unchanged.
TEST(GraphicsProjection, TextureTargetsGetYFlipped) {
    const Matrix4x4 P = Matrix4x4::perspective(60, 1.5f, 0.1f, 100);
    EXPECT_EQ(Graphics::getGPUProjectionMatrix(P, false), P);
    Matrix4x4 flipped = Graphics::getGPUProjectionMatrix(P, true);
    Vector4 p{0.3f, 0.4f, -2, 1};
    Vector4 a = P * p, b = flipped * p;
    EXPECT_FLOAT_EQ(b.x, a.x);
    EXPECT_FLOAT_EQ(b.y, -a.y);
    EXPECT_FLOAT_EQ(b.z, a.z);
    EXPECT_FLOAT_EQ(b.w, a.w);
}

}  // namespace
}  // namespace lurk::engine
