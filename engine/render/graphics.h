#pragma once

// Drawing on the current device: full-screen copies (blits), draw-mesh-now, immediate mode.
//
// Device convention for texture targets (docs/rendering.md has the picture):
// - Row 0 of every texture is the bottom of the picture (v = 0 at the bottom).
// - Blits and camera renders into a texture keep the image upright.
// - Immediate-mode drawing (GL) and Graphics::drawMeshNow into a texture flip clip-space y,
//   as devices with a top-left origin do. getGPUProjectionMatrix(P, true) pre-flips y to
//   make up for it; the quad path flips its texture coordinates instead. Both leave upright
//   images in textures.
// - The screen is never flipped.
// The device's own flip does not change which faces are culled: a clockwise face stays a
// front face. A projection flipped by the caller (getGPUProjectionMatrix(P, true)) does
// reverse the winding, as any mirroring matrix does; passes that draw such geometry usually
// cull nothing, or use GL::setInvertCulling.

#include <array>

#include "engine/math/math.h"
#include "engine/render/render_texture.h"

namespace lurk::engine {

class Material;
class Mesh;
class Texture;

class Graphics {
public:
    // Plain copy of `source` into `dest` (null = the screen), through "Hidden/BlitCopy".
    static void blit(Texture* source, RenderTexture* dest);
    // Copy through one pass of `material`, or through every pass in order when `pass` is -1.
    // The source is set as the material's "_MainTex" (nothing is set for a null source).
    // Afterwards `dest` is the active render target. Copying a texture onto itself is refused.
    static void blit(Texture* source, RenderTexture* dest, Material& material, int pass = -1);
    // Copy through every pass of `material` with four tap offsets, in source pixels. The
    // shader receives them as "_TapOffsets" (vec2[4]) in uv units, i.e. already multiplied by
    // the source's texel size: tap i samples at uv + _TapOffsets[i].
    static void blitMultiTap(Texture* source, RenderTexture* dest, Material& material,
                             const std::array<Vector2, 4>& offsets);

    // Draws a sub-mesh with the pass made current by Material::setPass, with the model matrix
    // `matrix` and the immediate-mode model-view and projection matrices.
    static void drawMeshNow(Mesh& mesh, const Matrix4x4& matrix, int subMesh = 0);
    // The same for the run of the sub-mesh's triangle list from index `firstIndex` on, of
    // `indexCount` indices (whole triangles, kept inside the list); wireframe draws it all.
    static void drawMeshNow(Mesh& mesh, const Matrix4x4& matrix, int subMesh, int firstIndex,
                            int indexCount);
    // Draws a sub-mesh with one pass of `material` under explicit view and projection
    // matrices, without the into-texture flip: the path of camera renders.
    static void drawMesh(Mesh& mesh, const Matrix4x4& model, Material& material, int pass,
                         const Matrix4x4& view, const Matrix4x4& projection, int subMesh = 0);

    // The projection `projection` as the device wants it: with y negated when the drawing goes
    // into a texture through immediate mode or drawMeshNow (see above), unchanged otherwise.
    static Matrix4x4 getGPUProjectionMatrix(const Matrix4x4& projection, bool renderIntoTexture);

    // Same as RenderTexture::setActive / active.
    static void setRenderTarget(RenderTexture* texture) { RenderTexture::setActive(texture); }
    static RenderTexture* activeRenderTarget() { return RenderTexture::active(); }

    // Whether the current device runs full-screen image effects (false without a device).
    static bool supportsImageEffects();

    // Copy through one pass of `material`, as blit does, telling whether the pass wrote any
    // pixel (an occlusion query: a pixel discarded or failing the depth test does not count).
    // The answer waits for the pass to finish, so only a device that draws on the CPU gives one
    // (countsPixels(), DeviceCaps::drawsOnTheCpu); elsewhere it is Unknown, and the caller goes
    // on as if pixels were written.
    //
    //   if (Graphics::countsPixels() &&
    //       Graphics::blitCountingPixels(source, mask, material, kDiscardBlackPass) ==
    //           PixelsDrawn::None) { /* every pixel of the pass was discarded */ }
    static PixelsDrawn blitCountingPixels(Texture* source, RenderTexture* dest,
                                          Material& material, int pass);
    // Whether blitCountingPixels can answer on the current device.
    static bool countsPixels();
};

// Immediate-mode drawing, in the style of old fixed-function GL.
//
//   material.setPass(0);
//   GL::pushMatrix();
//   GL::loadOrtho();
//   GL::begin(GL::Quads);
//   GL::texCoord(0, 0); GL::vertex(0, 0, 0.1f);   // ... four corners
//   GL::end();
//   GL::popMatrix();
//
// Vertices carry the current texture coordinate and colour. Drawing uses the pass made current
// by Material::setPass; the shader reads "_MatrixMVP" (projection x model-view).
class GL {
public:
    enum Mode { Triangles, Quads, Lines };

    // Saves / restores both the model-view and the projection matrix (32 levels).
    static void pushMatrix();
    static void popMatrix();
    // Projection covering 0..1 in x and y (z from -1 to 100 in front), model-view identity.
    static void loadOrtho();
    static void loadProjectionMatrix(const Matrix4x4& projection);
    static void loadIdentity();  // model-view := identity
    static const Matrix4x4& modelview();
    static void setModelview(const Matrix4x4& modelview);
    static const Matrix4x4& projection();

    static void begin(Mode mode);
    static void texCoord(Vector2 uv);
    static void texCoord(float u, float v) { texCoord(Vector2{u, v}); }
    static void color(Color color);
    static void vertex(Vector3 position);
    static void vertex(float x, float y, float z) { vertex(Vector3{x, y, z}); }
    static void end();

    // Triangles (and quads) drawn as their edges from now on, immediate and draw-mesh-now.
    static void setWireframe(bool on);
    static bool wireframe();
    // Swaps which winding counts as a front face.
    static void setInvertCulling(bool on);
    static bool invertCulling();

    // The drawing area of the active target, in pixels from its lower-left corner.
    static void viewport(Rect pixelRect);
    // Clears the viewport area of the active target.
    static void clear(bool clearDepth, bool clearColor, Color backgroundColor,
                      float depth = 1.0f);
};

}  // namespace lurk::engine
