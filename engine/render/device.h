#pragma once

// The graphics device: the GPU side of textures, programs and meshes, and the draw calls.
//
// CPU-side objects (RenderTexture, Texture2D, Shader, Material, Mesh) live in this module and
// ask the *current* device for their GPU resources on demand. There is at most one current
// device: creating one makes it current, destroying it leaves none. Each device carries a
// serial number that is never reused, and every CPU object remembers the serial of the device
// that holds its resource, so a resource from a destroyed device reads as absent (a render
// texture is no longer created, a shader or mesh is uploaded again) and is never touched.
//
//   auto made = createDevice(DeviceKind::Gles, {.screenWidth = 640, .screenHeight = 480});
//   if (!made.device) Log::error(made.error);
//
// Backends: DeviceKind::Null (keeps sizes and formats, draws nothing, reads zeros),
// DeviceKind::Gles (OpenGL ES 3.0 through EGL surfaceless, offscreen back buffer) and
// DeviceKind::GlesWindow (OpenGL ES 3.0 in an SDL2 window).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/math.h"
#include "engine/render/render_texture.h"
#include "engine/render/render_types.h"

namespace lurk::engine {

class GraphicsTrace;

enum class DeviceKind : std::uint8_t { Null, Gles, GlesWindow };
inline constexpr int kDeviceKindCount = 3;
const char* toString(DeviceKind kind);

struct DeviceConfig {
    int screenWidth = 1280;   // [Units: pixels] [Limit: >= 1] back buffer or window width
    int screenHeight = 720;   // [Units: pixels] [Limit: >= 1]
    std::string windowTitle = "Lurk";  // GlesWindow only
};

struct DeviceCaps {
    int maxTextureSize = 16384;       // [Units: pixels] longest side of any texture
    int maxMsaaSamples = 4;           // larger requests are lowered to this
    bool supportsImageEffects = true;  // full-screen image effects can run
    // The device draws on this machine's own cores (a software rasteriser): waiting for a
    // result in the middle of a frame holds up no GPU, since the waiting thread has nothing
    // else to feed. Where this is false, nothing waits for the device before the frame's end.
    bool drawsOnTheCpu = false;
};

// Types of the active uniforms of a linked program, as the binding code needs them.
enum class UniformType : std::uint8_t {
    Float, Vec2, Vec3, Vec4, Int, IVec2, IVec3, IVec4, Bool, Mat3, Mat4, Sampler2D, Other
};

struct UniformInfo {
    std::string name;  // without a trailing "[0]"
    UniformType type = UniformType::Other;
    int location = -1;
    int arraySize = 1;
};

// A vertex of immediate-mode and full-screen drawing.
struct ImmediateVertex {
    Vector3 position;
    Vector2 uv;
    Color color = Color::white();
};

// Mesh data handed to the device; the arrays other than positions may be empty (then the
// shader reads uv (0, 0), normal (0, 0, 0), colour white). Indices address `positions`.
struct MeshData {
    std::span<const Vector3> positions;
    std::span<const Vector2> uvs;
    std::span<const Vector3> normals;
    std::span<const Color> colors;
    std::span<const std::uint32_t> indices;
};

// Vertex attribute locations every shader program is linked with.
inline constexpr int kAttribPosition = 0;  // "a_position"  vec3
inline constexpr int kAttribTexcoord = 1;  // "a_texcoord0" vec2
inline constexpr int kAttribNormal = 2;    // "a_normal"    vec3
inline constexpr int kAttribColor = 3;     // "a_color"     vec4

class Device {
public:
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    virtual ~Device();

    // The device that CPU objects use, or null.
    static Device* current();
    // Serial of the current device, 0 when there is none.
    static std::uint64_t currentSerial();

    DeviceKind kind() const { return kind_; }
    std::uint64_t serial() const { return serial_; }
    const DeviceCaps& caps() const { return caps_; }
    virtual bool supportsRenderTextureFormat(RenderTextureFormat format) const = 0;
    // One line naming the renderer, for logs.
    virtual std::string description() const = 0;
    // Textures, programs and meshes the device holds now: a frame that leaks none leaves it
    // where it was.
    virtual std::size_t liveObjectCount() const = 0;

    // --- The screen: an offscreen back buffer when headless, else the window. ---
    int screenWidth() const { return screenWidth_; }
    int screenHeight() const { return screenHeight_; }
    // Resizes the back buffer; its content is lost. [Limit: >= 1 each, <= max texture size]
    virtual bool setScreenSize(int width, int height) = 0;
    // Ends the frame: shows the back buffer in the window, if there is one.
    virtual void present() = 0;
    // Waits until the device has done all the work given to it (the frame profiler's timing).
    virtual void finish() {}
    // Counts whether the draws between begin and end write any pixel (that passes the depth
    // test and is not discarded) into the current target; end waits for them to finish. Only
    // devices that draw on the CPU count (begin returns false and end Unknown elsewhere).
    // Counts do not nest.
    virtual bool beginPixelCount() { return false; }
    virtual PixelsDrawn endPixelCount() { return PixelsDrawn::Unknown; }
    std::uint64_t presentedFrames() const { return presentedFrames_; }

    // --- Textures. Creation returns none and fills `error` when the device refuses. ---
    virtual TextureHandle createRenderTexture(const RenderTextureDescriptor& descriptor,
                                              std::string& error) = 0;
    virtual TextureHandle createTexture2D(int width, int height, TextureFormat format,
                                          bool mipmaps, std::string& error) = 0;
    // Uploads all pixels (tightly packed rows, bottom row first) and rebuilds the mipmaps.
    virtual void uploadTexture2D(TextureHandle texture, std::span<const std::uint8_t> pixels) = 0;
    virtual void setSampler(TextureHandle texture, FilterMode filter, TextureWrapMode wrap) = 0;
    virtual void destroyTexture(TextureHandle texture) = 0;
    // The depth attachment of a single-sampled render texture as a texture that shaders may
    // sample (window depth in .r, sampled nearest), valid while the render texture lives and
    // destroyed with it; none where the device keeps depth in a buffer shaders cannot read
    // (multisampled targets, targets without depth, devices without depth textures).
    virtual TextureHandle renderTextureDepth(TextureHandle) { return {}; }

    // --- Targets. None means the screen. A multisampled target is resolved (and its mipmaps
    // rebuilt when it generates them) before it is sampled or read. ---
    virtual void setRenderTarget(TextureHandle target) = 0;
    virtual void setViewport(PixelRect viewport) = 0;
    // Clears inside the viewport.
    virtual void clear(bool color, bool depth, Color clearColor, float clearDepth) = 0;
    // Reads RGBA8 pixels of the current target, bottom row first. `out` holds
    // rect.width * rect.height values; the rectangle lies inside the target.
    virtual void readPixels(PixelRect rect, std::span<Color32> out) = 0;

    // --- Programs (GLSL ES 3.00 sources, complete). ---
    virtual ProgramHandle createProgram(std::string_view vertexSource,
                                        std::string_view fragmentSource,
                                        std::vector<UniformInfo>& uniforms,
                                        std::string& error) = 0;
    virtual void destroyProgram(ProgramHandle program) = 0;
    virtual void useProgram(ProgramHandle program) = 0;
    // Uniform uploads go to the program in use.
    virtual void setUniformFloats(int location, UniformType type, const float* values,
                                  int count) = 0;
    virtual void setUniformInts(int location, UniformType type, const int* values, int count) = 0;
    virtual void bindTexture(int unit, TextureHandle texture) = 0;
    virtual void setRenderState(const RenderState& state) = 0;
    // Which screen winding is a front face; the device flips it while it flips clip space.
    virtual void setFrontFaceClockwise(bool clockwise) = 0;

    // --- Geometry. ---
    virtual MeshHandle createMesh() = 0;
    virtual void uploadMesh(MeshHandle mesh, const MeshData& data) = 0;
    virtual void destroyMesh(MeshHandle mesh) = 0;
    // Draws `indexCount` indices from `firstIndex` of the mesh's index list.
    virtual void drawMesh(MeshHandle mesh, int firstIndex, int indexCount, Topology topology) = 0;
    virtual void drawVertices(Topology topology, std::span<const ImmediateVertex> vertices) = 0;

    // --- Observation. The trace (none by default) records high-level operations of the
    // module while this device is current; detached it costs one pointer test. ---
    void setTrace(GraphicsTrace* trace) { trace_ = trace; }
    GraphicsTrace* trace() const { return trace_; }

protected:
    Device(DeviceKind kind, DeviceCaps caps, int screenWidth, int screenHeight);
    // Makes this device the current one; backends call it once they are ready.
    void makeCurrent();

    DeviceCaps caps_;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    std::uint64_t presentedFrames_ = 0;

private:
    DeviceKind kind_;
    std::uint64_t serial_;
    GraphicsTrace* trace_ = nullptr;
};

struct DeviceResult {
    std::unique_ptr<Device> device;  // null on failure
    std::string error;               // why creation failed (also logged at error level)
};

// Creates a device of that kind and makes it current.
DeviceResult createDevice(DeviceKind kind, const DeviceConfig& config = {});

// The trace of the current device, or null: the one test that recording code pays for.
GraphicsTrace* activeTrace();

}  // namespace lurk::engine
