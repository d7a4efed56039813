#include "engine/render/gles_device.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/handle_pool.h"

namespace lurk::engine {

namespace {

// Creating, uploading and configuring textures binds them on this unit, never on the units the
// passes sample from, so a first upload in the middle of binding a material's samplers cannot
// unbind a texture of that pass. GLES 3 guarantees 32 combined units.
constexpr GLenum kScratchTextureUnit = 31;

const char* eglErrorName(EGLint error) {
    switch (error) {
        case EGL_SUCCESS: return "EGL_SUCCESS";
        case EGL_NOT_INITIALIZED: return "EGL_NOT_INITIALIZED";
        case EGL_BAD_ACCESS: return "EGL_BAD_ACCESS";
        case EGL_BAD_ALLOC: return "EGL_BAD_ALLOC";
        case EGL_BAD_ATTRIBUTE: return "EGL_BAD_ATTRIBUTE";
        case EGL_BAD_CONFIG: return "EGL_BAD_CONFIG";
        case EGL_BAD_CONTEXT: return "EGL_BAD_CONTEXT";
        case EGL_BAD_CURRENT_SURFACE: return "EGL_BAD_CURRENT_SURFACE";
        case EGL_BAD_DISPLAY: return "EGL_BAD_DISPLAY";
        case EGL_BAD_MATCH: return "EGL_BAD_MATCH";
        case EGL_BAD_NATIVE_PIXMAP: return "EGL_BAD_NATIVE_PIXMAP";
        case EGL_BAD_NATIVE_WINDOW: return "EGL_BAD_NATIVE_WINDOW";
        case EGL_BAD_PARAMETER: return "EGL_BAD_PARAMETER";
        case EGL_BAD_SURFACE: return "EGL_BAD_SURFACE";
        case EGL_CONTEXT_LOST: return "EGL_CONTEXT_LOST";
        default: return "unknown EGL error";
    }
}

// eglGetError reports on the latest EGL call of the thread, so the code named is that of whichever
// EGL call ran last.
std::string eglFailure(const char* what) {
    return std::string("GLES device: ") + what + " failed (" + eglErrorName(eglGetError()) + ")";
}

const char* glErrorName(GLenum error) {
    switch (error) {
        case GL_NO_ERROR: return "GL_NO_ERROR";
        case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
        case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
        case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
        default: return "unknown GL error";
    }
}

// Looks for a whole word in a space-separated list. A plain strstr would find
// "EGL_KHR_no_config_context" inside a longer name that starts the same way; here the character
// after the match must be a space or the end, and the search goes on past a false match. A null
// list, which eglQueryString returns on failure, holds nothing.
bool hasToken(const char* list, const char* token) {
    if (!list) return false;
    std::size_t n = std::strlen(token);
    for (const char* p = list; (p = std::strstr(p, token)) != nullptr; p += n) {
        bool startOk = p == list || p[-1] == ' ';
        bool endOk = p[n] == '\0' || p[n] == ' ';
        if (startOk && endOk) return true;
    }
    return false;
}

// internalFormat decides the storage. type tells half floats from full ones, which differ in
// whether they can be filtered, and isFloat picks the way readPixels fetches the pixels.
struct FormatInfo {
    GLenum internalFormat;
    GLenum format;
    GLenum type;
    bool isFloat;
};

// The format is resolved first, so the cases see concrete formats. sRGB makes a difference in the
// default case alone, the 8-bit RGBA one; the other formats ignore it.
FormatInfo glFormat(RenderTextureFormat f, bool sRGB) {
    switch (resolveFormat(f)) {
        case RenderTextureFormat::ARGBHalf: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, true};
        case RenderTextureFormat::ARGBFloat: return {GL_RGBA32F, GL_RGBA, GL_FLOAT, true};
        case RenderTextureFormat::RGB565:
            return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false};
        case RenderTextureFormat::R8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, false};
        case RenderTextureFormat::RHalf: return {GL_R16F, GL_RED, GL_HALF_FLOAT, true};
        case RenderTextureFormat::RFloat: return {GL_R32F, GL_RED, GL_FLOAT, true};
        default:
            return {sRGB ? static_cast<GLenum>(GL_SRGB8_ALPHA8) : static_cast<GLenum>(GL_RGBA8),
                    GL_RGBA, GL_UNSIGNED_BYTE, false};
    }
}

// The bound 2D texture clamps at its edges and samples with `filter`, near and far alike.
void clampedSampling(GLenum filter) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
}

// Counts the levels down to 1x1, led by the longer side: 640x480 halves nine times (320, 160, 80,
// 40, 20, 10, 5, 2, 1) and so has 10 levels, while 1x1 has 1. The full count is needed up front
// because glTexStorage2D fixes the number of levels for good.
int mipLevels(int width, int height) {
    int levels = 1;
    for (int size = std::max(width, height); size > 1; size >>= 1) ++levels;
    return levels;
}

// Types without an entry, such as cube samplers or unsigned integers, become Other, and the
// uniform setters drop uploads of that type without an error.
UniformType uniformType(GLenum type) {
    switch (type) {
        case GL_FLOAT: return UniformType::Float;
        case GL_FLOAT_VEC2: return UniformType::Vec2;
        case GL_FLOAT_VEC3: return UniformType::Vec3;
        case GL_FLOAT_VEC4: return UniformType::Vec4;
        case GL_INT: return UniformType::Int;
        case GL_INT_VEC2: return UniformType::IVec2;
        case GL_INT_VEC3: return UniformType::IVec3;
        case GL_INT_VEC4: return UniformType::IVec4;
        case GL_BOOL: return UniformType::Bool;
        case GL_FLOAT_MAT3: return UniformType::Mat3;
        case GL_FLOAT_MAT4: return UniformType::Mat4;
        case GL_SAMPLER_2D: return UniformType::Sampler2D;
        default: return UniformType::Other;
    }
}

// Whether a GL_RENDERER string names one of the software rasterisers (Mesa's llvmpipe and
// softpipe, SwiftShader), which draw on this machine's cores.
bool drawsOnTheCpu(std::string_view renderer) {
    for (std::string_view name : {"llvmpipe", "softpipe", "SwiftShader"}) {
        if (renderer.find(name) != std::string_view::npos) return true;
    }
    return false;
}

class GlesDevice final : public Device {
public:
    // Makes no GL call, since there is no context yet. The caps are defaults until initialise
    // replaces them with the driver's limits.
    GlesDevice(const DeviceConfig& config, bool window)
        : Device(window ? DeviceKind::GlesWindow : DeviceKind::Gles, DeviceCaps{},
                 config.screenWidth, config.screenHeight) {}
    ~GlesDevice() override;

    // Opens the EGL display and context (or the SDL window) and sets up the GL state.
    std::string initialise(const DeviceConfig& config, bool window);

    bool supportsRenderTextureFormat(RenderTextureFormat format) const override;
    std::string description() const override { return description_; }
    std::size_t liveObjectCount() const override {
        // A depth view is part of its render texture, not an object of its own.
        return textures_.liveCount() - depthViews_ + programs_.liveCount() +
               meshes_.liveCount();
    }
    bool setScreenSize(int width, int height) override;
    void present() override;
    void finish() override { glFinish(); }
    bool beginPixelCount() override;
    PixelsDrawn endPixelCount() override;

    TextureHandle createRenderTexture(const RenderTextureDescriptor& descriptor,
                                      std::string& error) override;
    TextureHandle createTexture2D(int width, int height, TextureFormat format, bool mipmaps,
                                  std::string& error) override;
    void uploadTexture2D(TextureHandle texture, std::span<const std::uint8_t> pixels) override;
    void setSampler(TextureHandle texture, FilterMode filter, TextureWrapMode wrap) override;
    void destroyTexture(TextureHandle texture) override;
    TextureHandle renderTextureDepth(TextureHandle texture) override;

    void setRenderTarget(TextureHandle target) override;
    void setViewport(PixelRect viewport) override;
    void clear(bool color, bool depth, Color clearColor, float clearDepth) override;
    void readPixels(PixelRect rect, std::span<Color32> out) override;

    ProgramHandle createProgram(std::string_view vertexSource, std::string_view fragmentSource,
                                std::vector<UniformInfo>& uniforms, std::string& error) override;
    void destroyProgram(ProgramHandle program) override;
    void useProgram(ProgramHandle program) override;
    void setUniformFloats(int location, UniformType type, const float* values,
                          int count) override;
    void setUniformInts(int location, UniformType type, const int* values, int count) override;
    void bindTexture(int unit, TextureHandle texture) override;
    void setRenderState(const RenderState& state) override;
    void setFrontFaceClockwise(bool clockwise) override;

    MeshHandle createMesh() override;
    void uploadMesh(MeshHandle mesh, const MeshData& data) override;
    void destroyMesh(MeshHandle mesh) override;
    void drawMesh(MeshHandle mesh, int firstIndex, int indexCount, Topology topology) override;
    void drawVertices(Topology topology, std::span<const ImmediateVertex> vertices) override;

    SDL_Window* window() const { return window_; }
    SDL_GLContext windowContext() const { return sdlContext_; }

private:
    // One record serves plain textures, render targets and depth views. A single-sampled target
    // draws straight into `texture`; a multisampled one draws into colorRb through fbo and reaches
    // `texture` by a blit through resolveFbo. Names left at 0 were never created, and
    // deleteTexture skips them.
    struct GlTexture {
        GLuint texture = 0;     // what shaders sample (the resolve texture when multisampled)
        GLuint fbo = 0;         // what drawing writes (the multisampled one when multisampled)
        GLuint resolveFbo = 0;  // multisampled only: framebuffer around `texture`
        GLuint colorRb = 0;     // multisampled only
        GLuint depthRb = 0;
        GLuint depthTexture = 0;  // single-sampled targets: the depth attachment, sampleable
        TextureHandle depthView;  // the entry through which shaders sample `depthTexture`
        bool view = false;        // an entry that samples another entry's texture, owns nothing
        int width = 0;
        int height = 0;
        int samples = 1;
        bool renderTarget = false;
        bool mipmaps = false;
        bool autoMips = false;
        bool isFloat = false;
        bool floatLinear = true;  // may be sampled with linear filtering
        bool dirty = false;       // drawn since the last resolve and mipmap build
        TextureFormat format2d = TextureFormat::RGBA32;
    };
    // The vertex array remembers the attribute layout and the index buffer, so drawing needs to
    // bind nothing else.
    struct GlMesh {
        GLuint vao = 0;
        GLuint vbo = 0;
        GLuint ibo = 0;
    };

    bool makeBackBuffer(int width, int height, std::string& error);
    void freeBackBuffer();
    void deleteTexture(GlTexture& t);
    GLuint currentFbo();
    void markDirty();
    void resolve(GlTexture& t);
    int supportedSamples(GLenum internalFormat, int requested) const;

    // The EGL pair is used without a window and the SDL members with one. The destructor tells
    // from them how far initialise got.
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    SDL_Window* window_ = nullptr;
    SDL_GLContext sdlContext_ = nullptr;
    // Set once SDL video has started, so that the destructor balances that start exactly once,
    // even if the window then fails.
    bool sdlVideo_ = false;
    std::string description_;

    bool colorBufferFloat_ = false;
    bool colorBufferHalfFloat_ = false;
    bool floatLinear_ = false;

    // Depth views sit in the texture pool beside real textures; this count lets liveObjectCount
    // subtract them. It has to change together with each view added or removed.
    std::size_t depthViews_ = 0;
    GLuint backFbo_ = 0;
    GLuint backColor_ = 0;
    GLuint backDepth_ = 0;

    GLuint immediateVao_ = 0;
    GLuint immediateVbo_ = 0;
    GLuint pixelQuery_ = 0;  // the occlusion query of beginPixelCount
    bool counting_ = false;
    // Size of the storage now behind immediateVbo_; it grows and never shrinks.
    std::size_t immediateCapacity_ = 0;  // bytes

    HandlePool<TextureHandle, GlTexture> textures_;
    HandlePool<ProgramHandle, GLuint> programs_;
    HandlePool<MeshHandle, GlMesh> meshes_;

    TextureHandle target_;
    PixelRect viewport_;
    RenderState state_;
    bool frontClockwise_ = true;
    // The vertex array bound, mirrored: draws leave theirs bound, and the next draw of the
    // same mesh (most renderers share the cube) does not bind it again. Binding a vertex array
    // makes Mesa set up the vertex input anew at the next draw.
    GLuint boundVao_ = 0;
    void bindVertexArray(GLuint vao) {
        if (vao == boundVao_) return;
        boundVao_ = vao;
        glBindVertexArray(vao);
    }
    std::vector<float> floatScratch_;
    std::vector<float> vertexScratch_;
};

GlesDevice::~GlesDevice() {
    if (context_ != EGL_NO_CONTEXT || sdlContext_) {
        textures_.forEach([this](GlTexture& t) { deleteTexture(t); });
        programs_.forEach([](GLuint& p) { glDeleteProgram(p); });
        meshes_.forEach([](GlMesh& m) {
            glDeleteVertexArrays(1, &m.vao);
            glDeleteBuffers(1, &m.vbo);
            glDeleteBuffers(1, &m.ibo);
        });
        if (immediateVao_) glDeleteVertexArrays(1, &immediateVao_);
        if (immediateVbo_) glDeleteBuffers(1, &immediateVbo_);
        if (pixelQuery_) glDeleteQueries(1, &pixelQuery_);
        freeBackBuffer();
        glFinish();
    }
    if (sdlContext_) SDL_GL_DeleteContext(sdlContext_);
    if (window_) SDL_DestroyWindow(window_);
    if (sdlVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (display_ != EGL_NO_DISPLAY) {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
#ifndef LURK_SANITIZE
        // Under the sanitizers the display stays open until exit: terminating it unloads the
        // driver, after which LeakSanitizer cannot attribute the driver's allocations.
        eglTerminate(display_);
#endif
    }
}

std::string GlesDevice::initialise(const DeviceConfig& config, bool window) {
    if (window) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            return std::string("GLES window device: SDL video is not available (") +
                   SDL_GetError() + ")";
        }
        sdlVideo_ = true;
        // Without a display SDL falls back to drivers that show nothing: a game in such a
        // "window" runs on with no way to see it or quit it, so that is no window at all.
        const char* driver = SDL_GetCurrentVideoDriver();
        const std::string_view driverName = driver ? driver : "";
        if (driverName.empty() || driverName == "offscreen" || driverName == "dummy" ||
            driverName == "evdev") {
            return "GLES window device: no display to open a window on (SDL video driver \"" +
                   std::string(driverName) + "\"; set DISPLAY, or run under xvfb-run)";
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window_ = SDL_CreateWindow(config.windowTitle.c_str(), SDL_WINDOWPOS_CENTERED,
                                   SDL_WINDOWPOS_CENTERED, config.screenWidth,
                                   config.screenHeight,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
        if (!window_) {
            return std::string("GLES window device: SDL_CreateWindow failed (") +
                   SDL_GetError() + ")";
        }
        sdlContext_ = SDL_GL_CreateContext(window_);
        if (!sdlContext_) {
            return std::string("GLES window device: no OpenGL ES 3.0 context (") +
                   SDL_GetError() + ")";
        }
        SDL_GL_SetSwapInterval(1);
    } else {
        const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (!hasToken(clientExtensions, "EGL_MESA_platform_surfaceless")) {
            return "GLES device: EGL_MESA_platform_surfaceless is not available";
        }
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) return "GLES device: eglGetPlatformDisplayEXT is missing";
        display_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY,
                                      nullptr);
        if (display_ == EGL_NO_DISPLAY) return eglFailure("eglGetPlatformDisplayEXT");
        EGLint major = 0, minor = 0;
        if (!eglInitialize(display_, &major, &minor)) {
            std::string error = eglFailure("eglInitialize");
            display_ = EGL_NO_DISPLAY;
            return error;
        }
        if (!eglBindAPI(EGL_OPENGL_ES_API)) return eglFailure("eglBindAPI");
        // No surface is ever made, so any surface type will do (the default asks for windows,
        // which the surfaceless platform has none of).
        const EGLint configAttributes[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE,
                                           EGL_OPENGL_ES3_BIT, EGL_NONE};
        EGLConfig eglConfig = nullptr;
        EGLint configCount = 0;
        if (!eglChooseConfig(display_, configAttributes, &eglConfig, 1, &configCount) ||
            configCount < 1) {
            const char* displayExtensions = eglQueryString(display_, EGL_EXTENSIONS);
            if (!hasToken(displayExtensions, "EGL_KHR_no_config_context")) {
                return eglFailure("eglChooseConfig (OpenGL ES 3)");
            }
            eglConfig = EGL_NO_CONFIG_KHR;
        }
        const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3,
                                            EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
        context_ = eglCreateContext(display_, eglConfig, EGL_NO_CONTEXT, contextAttributes);
        if (context_ == EGL_NO_CONTEXT) return eglFailure("eglCreateContext (OpenGL ES 3.0)");
        if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
            return eglFailure("eglMakeCurrent (surfaceless)");
        }
    }

    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    description_ = std::string(window ? "GLES window: " : "GLES surfaceless: ") +
                   (renderer ? renderer : "?") + ", " + (version ? version : "?");

    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, i));
        if (!e) continue;
        if (!std::strcmp(e, "GL_EXT_color_buffer_float")) colorBufferFloat_ = true;
        if (!std::strcmp(e, "GL_EXT_color_buffer_half_float")) colorBufferHalfFloat_ = true;
        if (!std::strcmp(e, "GL_OES_texture_float_linear")) floatLinear_ = true;
    }
    GLint maxTexture = 0, maxRenderbuffer = 0, maxSamples = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    caps_.maxTextureSize = std::min(maxTexture, maxRenderbuffer);
    caps_.maxMsaaSamples = std::max(1, static_cast<int>(maxSamples));
    caps_.supportsImageEffects = true;
    caps_.drawsOnTheCpu = drawsOnTheCpu(renderer ? renderer : "");
    glGenQueries(1, &pixelQuery_);

    std::string error;
    if (!makeBackBuffer(screenWidth_, screenHeight_, error)) return error;

    glGenVertexArrays(1, &immediateVao_);
    glGenBuffers(1, &immediateVbo_);
    bindVertexArray(immediateVao_);
    glBindBuffer(GL_ARRAY_BUFFER, immediateVbo_);
    constexpr GLsizei stride = sizeof(ImmediateVertex);
    glEnableVertexAttribArray(kAttribPosition);
    glVertexAttribPointer(kAttribPosition, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(ImmediateVertex, position)));
    glEnableVertexAttribArray(kAttribTexcoord);
    glVertexAttribPointer(kAttribTexcoord, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(ImmediateVertex, uv)));
    glEnableVertexAttribArray(kAttribColor);
    glVertexAttribPointer(kAttribColor, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(ImmediateVertex, color)));
    glVertexAttrib3f(kAttribNormal, 0.0f, 0.0f, 0.0f);
    bindVertexArray(0);

    // Known starting state, mirrored in state_.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    state_ = RenderState{};
    frontClockwise_ = true;
    setRenderTarget({});

    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
        return std::string("GLES device: set-up left ") + glErrorName(e);
    }
    makeCurrent();
    return {};
}

// Builds the framebuffer that stands for the screen. The size is recorded once the framebuffer is
// complete; on failure the new objects are freed and `error` is filled. The caller must have freed
// the old back buffer, because the names are overwritten here.
bool GlesDevice::makeBackBuffer(int width, int height, std::string& error) {
    if (width > caps_.maxTextureSize || height > caps_.maxTextureSize) {
        error = "GLES device: screen of " + std::to_string(width) + "x" + std::to_string(height) +
                " exceeds the maximum size " + std::to_string(caps_.maxTextureSize);
        return false;
    }
    glGenFramebuffers(1, &backFbo_);
    glGenRenderbuffers(1, &backColor_);
    glGenRenderbuffers(1, &backDepth_);
    glBindRenderbuffer(GL_RENDERBUFFER, backColor_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, backDepth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, backFbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, backColor_);
    // The depth storage also holds stencil bits, and the combined attachment point connects both
    // at once.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              backDepth_);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        error = "GLES device: back buffer framebuffer incomplete (0x" + std::to_string(status) +
                ")";
        freeBackBuffer();
        return false;
    }
    screenWidth_ = width;
    screenHeight_ = height;
    return true;
}

void GlesDevice::freeBackBuffer() {
    if (backFbo_) glDeleteFramebuffers(1, &backFbo_);
    if (backColor_) glDeleteRenderbuffers(1, &backColor_);
    if (backDepth_) glDeleteRenderbuffers(1, &backDepth_);
    // Zeroing the names lets this run again, as it does when a failed resize is followed by the
    // destructor.
    backFbo_ = backColor_ = backDepth_ = 0;
}

// The 8-bit formats and RGB565 can be drawn to in every GLES 3 context. Half floats need either
// colour buffer extension, full floats need the float one. Formats not listed count as
// unsupported, so a new one has to be added both here and in glFormat.
bool GlesDevice::supportsRenderTextureFormat(RenderTextureFormat format) const {
    switch (resolveFormat(format)) {
        case RenderTextureFormat::ARGB32:
        case RenderTextureFormat::RGB565:
        case RenderTextureFormat::R8: return true;
        case RenderTextureFormat::ARGBHalf:
        case RenderTextureFormat::RHalf: return colorBufferFloat_ || colorBufferHalfFloat_;
        case RenderTextureFormat::ARGBFloat:
        case RenderTextureFormat::RFloat: return colorBufferFloat_;
        default: return false;
    }
}

// A size out of range is refused with the old buffer intact. The present size returns early and
// keeps the content; any other size makes a new buffer, whose content is undefined until it is
// drawn or cleared.
bool GlesDevice::setScreenSize(int width, int height) {
    if (width < 1 || height < 1 || width > caps_.maxTextureSize ||
        height > caps_.maxTextureSize) {
        return false;
    }
    if (width == screenWidth_ && height == screenHeight_) return true;
    freeBackBuffer();
    std::string error;
    if (!makeBackBuffer(width, height, error)) {
        Log::error(error);
        return false;
    }
    if (window_) SDL_SetWindowSize(window_, width, height);
    // The screen's framebuffer was just replaced, so if the screen is the target the new one has
    // to be bound.
    if (!target_) setRenderTarget({});
    return true;
}

// Frames are counted even without a window, where nothing else happens.
void GlesDevice::present() {
    ++presentedFrames_;
    if (!window_) return;
    int w = 0, h = 0;
    // The window can be resized by the user and may count pixels differently from its nominal
    // size, so its real pixel size is asked each frame. The blit stretches the whole back buffer
    // over it: a 1280x720 buffer fills a 1920x1080 window, smoothed by the linear filter.
    SDL_GL_GetDrawableSize(window_, &w, &h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, backFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, screenWidth_, screenHeight_, 0, 0, w, h, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
    SDL_GL_SwapWindow(window_);
    // The blit changed both the read and the draw binding; this restores the target that the
    // caller had set.
    glBindFramebuffer(GL_FRAMEBUFFER, currentFbo());
}

// Picks the largest sample count the format supports that does not exceed the request. With a
// device limit of 4 and supported counts 4 and 2, a request of 8 gives 4 and a request of 3 gives
// 2. A result of 1 means a plain target, which is also the answer when the driver lists no counts.
int GlesDevice::supportedSamples(GLenum internalFormat, int requested) const {
    requested = std::min(requested, caps_.maxMsaaSamples);
    if (requested <= 1) return 1;
    GLint n = 0;
    glGetInternalformativ(GL_RENDERBUFFER, internalFormat, GL_NUM_SAMPLE_COUNTS, 1, &n);
    if (n <= 0) return 1;
    std::vector<GLint> counts(static_cast<std::size_t>(n));
    glGetInternalformativ(GL_RENDERBUFFER, internalFormat, GL_SAMPLES, n, counts.data());
    for (GLint c : counts) {  // descending order
        if (c <= requested) return c;
    }
    return 1;
}

// Builds a colour texture that shaders sample, a framebuffer to draw through and, if asked for,
// depth storage. Nothing enters the pool until the framebuffer is complete and GL reports no
// error, so a failure leaves no handle behind. The caller's render target is bound again on both
// outcomes after that check.
TextureHandle GlesDevice::createRenderTexture(const RenderTextureDescriptor& d,
                                              std::string& error) {
    if (!supportsRenderTextureFormat(d.colorFormat)) {
        error = std::string("format ") + toString(d.colorFormat) +
                " is not renderable on this device";
        return {};
    }
    if (std::max(d.width, d.height) > caps_.maxTextureSize) {
        error = "size exceeds the device's maximum texture size " +
                std::to_string(caps_.maxTextureSize);
        return {};
    }
    // Empties errors left by earlier calls, so that the check further down blames this creation
    // for its own errors alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    FormatInfo fi = glFormat(d.colorFormat, d.sRGB && formatHasSRGB(d.colorFormat));
    GlTexture t;
    t.width = d.width;
    t.height = d.height;
    t.renderTarget = true;
    t.mipmaps = d.useMipMap;
    t.autoMips = d.useMipMap && d.autoGenerateMips;
    t.isFloat = fi.isFloat;
    // GLES 3 can filter half floats by itself but needs an extension for 32-bit ones. setSampler
    // falls back to nearest sampling where this is false, since a linear filter would make the
    // texture incomplete and it would sample as black.
    t.floatLinear = !fi.isFloat || fi.type == GL_HALF_FLOAT || floatLinear_;
    t.samples = supportedSamples(fi.internalFormat, d.msaaSamples);

    glGenTextures(1, &t.texture);
    glActiveTexture(GL_TEXTURE0 + kScratchTextureUnit);
    glBindTexture(GL_TEXTURE_2D, t.texture);
    // Even a multisampled target gets this texture: it is where the samples are resolved to,
    // because shaders cannot sample the multisampled renderbuffer.
    glTexStorage2D(GL_TEXTURE_2D, d.useMipMap ? mipLevels(d.width, d.height) : 1,
                   fi.internalFormat, d.width, d.height);
    clampedSampling(GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);

    GLenum depthFormat = 0;
    GLenum depthAttachment = GL_DEPTH_ATTACHMENT;
    if (d.depthBufferBits == 16) depthFormat = GL_DEPTH_COMPONENT16;
    if (d.depthBufferBits == 24) depthFormat = GL_DEPTH_COMPONENT24;
    // The 32-bit request gets 24 bits of depth and 8 of stencil, which must go to the combined
    // attachment. Any depth value other than 16, 24 or 32 leaves depthFormat at 0, and the target
    // then has no depth at all.
    if (d.depthBufferBits == 32) {
        depthFormat = GL_DEPTH24_STENCIL8;
        depthAttachment = GL_DEPTH_STENCIL_ATTACHMENT;
    }

    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    if (t.samples > 1) {
        glGenRenderbuffers(1, &t.colorRb);
        glBindRenderbuffer(GL_RENDERBUFFER, t.colorRb);
        // Colour and depth use the same t.samples, because a framebuffer whose attachments differ
        // in sample count is incomplete.
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, t.samples, fi.internalFormat, d.width,
                                         d.height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  t.colorRb);
    } else {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
    }
    if (depthFormat && t.samples == 1) {
        // A depth texture rather than a renderbuffer: the same storage to draw into, and a
        // camera that needs its depth afterwards samples it instead of drawing it again.
        const GLenum depthType = depthFormat == GL_DEPTH_COMPONENT16 ? GL_UNSIGNED_SHORT
                                 : depthFormat == GL_DEPTH24_STENCIL8 ? GL_UNSIGNED_INT_24_8
                                                                      : GL_UNSIGNED_INT;
        const GLenum depthBase =
            depthFormat == GL_DEPTH24_STENCIL8 ? GL_DEPTH_STENCIL : GL_DEPTH_COMPONENT;
        glGenTextures(1, &t.depthTexture);
        glActiveTexture(GL_TEXTURE0 + kScratchTextureUnit);
        glBindTexture(GL_TEXTURE_2D, t.depthTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(depthFormat), d.width, d.height, 0,
                     depthBase, depthType, nullptr);
        // Depth textures are not filterable in GLES 3 (linear filtering makes them incomplete).
        clampedSampling(GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, depthAttachment, GL_TEXTURE_2D, t.depthTexture, 0);
    } else if (depthFormat) {
        glGenRenderbuffers(1, &t.depthRb);
        glBindRenderbuffer(GL_RENDERBUFFER, t.depthRb);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, t.samples, depthFormat, d.width,
                                         d.height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, depthAttachment, GL_RENDERBUFFER, t.depthRb);
    }
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // The blit that resolves samples needs a second framebuffer around the plain texture. Its
    // status replaces the first, so the one check below covers both.
    if (status == GL_FRAMEBUFFER_COMPLETE && t.samples > 1) {
        glGenFramebuffers(1, &t.resolveFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, t.resolveFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
        status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    }
    // Read before the bindings are restored, so that it covers the creation calls.
    GLenum glError = glGetError();
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, currentFbo());
    if (status != GL_FRAMEBUFFER_COMPLETE || glError != GL_NO_ERROR) {
        error = glError != GL_NO_ERROR
                    ? std::string("the device reported ") + glErrorName(glError)
                    : "framebuffer incomplete (status 0x" + std::to_string(status) + ")";
        // Deletes whatever was made so far. No depth view exists yet, so the pool is not touched.
        deleteTexture(t);
        return {};
    }
    const TextureHandle handle = textures_.add(t);
    // The view is a second pool entry with the same GL name as the depth texture, so bindTexture
    // can treat it like any other texture. It has no render target flag, so binding it triggers no
    // resolve of the colour.
    if (t.depthTexture) {
        GlTexture view;
        view.texture = t.depthTexture;
        view.width = t.width;
        view.height = t.height;
        view.view = true;
        view.floatLinear = false;
        const TextureHandle viewHandle = textures_.add(view);
        // The record is looked up again after the second add, so no pointer into the pool is held
        // while the pool may grow.
        textures_.get(handle)->depthView = viewHandle;
        ++depthViews_;
    }
    return handle;
}

// Gives an empty handle for plain textures, for views and for targets without a depth texture,
// since their depthView was never set.
TextureHandle GlesDevice::renderTextureDepth(TextureHandle handle) {
    const GlTexture* t = textures_.get(handle);
    return t && t->renderTarget ? t->depthView : TextureHandle{};
}

// Reserves storage whose content is undefined until uploadTexture2D fills it. Size and format are
// fixed from here on; another size needs another texture.
TextureHandle GlesDevice::createTexture2D(int width, int height, TextureFormat format,
                                          bool mipmaps, std::string& error) {
    if (width < 1 || height < 1 || std::max(width, height) > caps_.maxTextureSize) {
        error = "size " + std::to_string(width) + "x" + std::to_string(height) +
                " is outside 1 .. " + std::to_string(caps_.maxTextureSize);
        return {};
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    GlTexture t;
    t.width = width;
    t.height = height;
    t.mipmaps = mipmaps;
    t.format2d = format;
    glGenTextures(1, &t.texture);
    glActiveTexture(GL_TEXTURE0 + kScratchTextureUnit);
    glBindTexture(GL_TEXTURE_2D, t.texture);
    glTexStorage2D(GL_TEXTURE_2D, mipmaps ? mipLevels(width, height) : 1,
                   format == TextureFormat::RGB24 ? GL_RGB8 : GL_RGBA8, width, height);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
        error = std::string("the device reported ") + glErrorName(e);
        deleteTexture(t);
        return {};
    }
    return textures_.add(t);
}

void GlesDevice::uploadTexture2D(TextureHandle handle, std::span<const std::uint8_t> pixels) {
    GlTexture* t = textures_.get(handle);
    if (!t || t->renderTarget) return;
    // The span must hold the whole image, or GL would read past its end. A 4x4 RGB24 image needs
    // 48 bytes, an RGBA32 one 64; a shorter span is ignored and extra bytes are not read.
    std::size_t expected = static_cast<std::size_t>(t->width) * static_cast<std::size_t>(t->height) *
                           static_cast<std::size_t>(bytesPerPixel(t->format2d));
    if (pixels.size() < expected) return;
    glActiveTexture(GL_TEXTURE0 + kScratchTextureUnit);
    glBindTexture(GL_TEXTURE_2D, t->texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t->width, t->height,
                    t->format2d == TextureFormat::RGB24 ? GL_RGB : GL_RGBA, GL_UNSIGNED_BYTE,
                    pixels.data());
    // The other levels are derived from level 0, so they have to be rebuilt after every upload.
    if (t->mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
}

void GlesDevice::setSampler(TextureHandle handle, FilterMode filter, TextureWrapMode wrap) {
    GlTexture* t = textures_.get(handle);
    if (!t) return;
    // Point filtering and textures that cannot be filtered both end up as nearest. A 32-bit float
    // texture asked for trilinear without the extension, for example, gets nearest within the
    // nearest level.
    bool linear = filter != FilterMode::Point && t->floatLinear;
    GLint minFilter = linear ? GL_LINEAR : GL_NEAREST;
    if (t->mipmaps) {
        // Bilinear smooths within one mip level, trilinear also between two. These modes apply to
        // minifying alone; the magnifying filter below never uses mipmaps.
        if (!linear) minFilter = GL_NEAREST_MIPMAP_NEAREST;
        else if (filter == FilterMode::Trilinear) minFilter = GL_LINEAR_MIPMAP_LINEAR;
        else minFilter = GL_LINEAR_MIPMAP_NEAREST;
    }
    GLint wrapMode = wrap == TextureWrapMode::Repeat  ? GL_REPEAT
                     : wrap == TextureWrapMode::Clamp ? GL_CLAMP_TO_EDGE
                                                      : GL_MIRRORED_REPEAT;
    glActiveTexture(GL_TEXTURE0 + kScratchTextureUnit);
    glBindTexture(GL_TEXTURE_2D, t->texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapMode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapMode);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
}

// Frees the GL objects of one entry and blanks the record, so a second call deletes nothing. It
// does not remove the entry itself from the pool; destroyTexture does that.
void GlesDevice::deleteTexture(GlTexture& t) {
    // A view owns no GL object. Its texture name belongs to the render texture, which deletes it.
    if (t.view) return void(t = GlTexture{});
    if (t.depthView) {
        // Removed while the handle is still in the record, so no handle to the deleted depth
        // texture stays valid.
        textures_.remove(t.depthView);
        --depthViews_;
    }
    if (t.depthTexture) glDeleteTextures(1, &t.depthTexture);
    if (t.texture) glDeleteTextures(1, &t.texture);
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.resolveFbo) glDeleteFramebuffers(1, &t.resolveFbo);
    if (t.colorRb) glDeleteRenderbuffers(1, &t.colorRb);
    if (t.depthRb) glDeleteRenderbuffers(1, &t.depthRb);
    t = GlTexture{};
}

void GlesDevice::destroyTexture(TextureHandle handle) {
    GlTexture* t = textures_.get(handle);
    if (!t || t->view) return;  // a depth view goes with its render texture
    // Noted before the entry goes. Deleting the bound framebuffer makes GL fall back to
    // framebuffer 0, so the back buffer has to be bound afterwards.
    bool wasTarget = handle == target_;
    deleteTexture(*t);
    textures_.remove(handle);
    if (wasTarget) setRenderTarget({});
}

// A target handle that no longer resolves gives the back buffer, so restoring the binding never
// uses a deleted framebuffer.
GLuint GlesDevice::currentFbo() {
    if (GlTexture* t = textures_.get(target_)) return t->fbo;
    return backFbo_;
}

void GlesDevice::markDirty() {
    // The screen has no record and needs none, as it is never sampled through a handle.
    if (GlTexture* t = textures_.get(target_)) t->dirty = true;
}

// Brings `texture` up to date with what was drawn, at most once per batch of drawing. Samples are
// resolved before the mipmaps are built, because the mipmaps are made from the resolved level.
void GlesDevice::resolve(GlTexture& t) {
    if (!t.dirty) return;
    t.dirty = false;
    if (t.samples > 1) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, t.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.resolveFbo);
        // Resolving samples requires equal source and destination rectangles, so this copy cannot
        // scale.
        glBlitFramebuffer(0, 0, t.width, t.height, 0, 0, t.width, t.height, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, currentFbo());
    }
    // Targets with mipmaps but without automatic generation skip this, and their smaller levels
    // are not filled here.
    if (t.autoMips) {
        glActiveTexture(GL_TEXTURE0 + kScratchTextureUnit);
        glBindTexture(GL_TEXTURE_2D, t.texture);
        glGenerateMipmap(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
    }
}

void GlesDevice::setRenderTarget(TextureHandle target) {
    GlTexture* t = textures_.get(target);
    // A handle to a plain texture or a depth view has no framebuffer to draw through, so it
    // selects the screen. The viewport is not changed; a caller moving to a target of another size
    // has to set it.
    target_ = t && t->renderTarget ? target : TextureHandle{};
    glBindFramebuffer(GL_FRAMEBUFFER, currentFbo());
}

void GlesDevice::setViewport(PixelRect v) {
    viewport_ = v;
    // GL rejects negative sizes and would then keep the old viewport; with 0 nothing is drawn.
    glViewport(v.x, v.y, std::max(0, v.width), std::max(0, v.height));
}

void GlesDevice::clear(bool color, bool depth, Color c, float clearDepth) {
    if (!color && !depth) return;
    markDirty();
    // glClear ignores the viewport and fills the whole target, but it obeys the scissor. Cutting
    // to the viewport keeps one camera from wiping the area of another on the same target.
    glEnable(GL_SCISSOR_TEST);
    glScissor(viewport_.x, viewport_.y, std::max(0, viewport_.width),
              std::max(0, viewport_.height));
    GLbitfield mask = 0;
    if (color) {
        glClearColor(c.r, c.g, c.b, c.a);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (depth) {
        // A depth clear also obeys the depth mask, so with writes off it would have no effect. The
        // mask returns to the value in state_ below, which keeps the mirror true.
        glDepthMask(GL_TRUE);
        glClearDepthf(clearDepth);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    glClear(mask);
    if (depth && !state_.depthWrite) glDepthMask(GL_FALSE);
    glDisable(GL_SCISSOR_TEST);
}

void GlesDevice::readPixels(PixelRect r, std::span<Color32> out) {
    std::size_t n = static_cast<std::size_t>(std::max(0, r.width)) *
                    static_cast<std::size_t>(std::max(0, r.height));
    // Nothing is written unless `out` can hold the whole rectangle; a 2x3 rectangle needs 6
    // values. The rectangle itself is not checked against the target.
    if (n == 0 || out.size() < n) return;
    GlTexture* t = textures_.get(target_);
    bool isFloat = t && t->isFloat;
    // glReadPixels cannot read a multisampled framebuffer, so the samples are resolved and read
    // from the plain texture. The binding is restored at the end.
    if (t && t->samples > 1) {
        resolve(*t);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, t->resolveFbo);
    }
    if (isFloat) {
        // GLES 3 does not deliver bytes from a float target. Four floats per pixel are read and
        // then converted: 6 pixels take 24 floats, and pixel 2 starts at index 8.
        floatScratch_.resize(n * 4);
        glReadPixels(r.x, r.y, r.width, r.height, GL_RGBA, GL_FLOAT, floatScratch_.data());
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = toColor32({floatScratch_[i * 4], floatScratch_[i * 4 + 1],
                                floatScratch_[i * 4 + 2], floatScratch_[i * 4 + 3]});
        }
    } else {
        glReadPixels(r.x, r.y, r.width, r.height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    }
    if (t && t->samples > 1) glBindFramebuffer(GL_FRAMEBUFFER, currentFbo());
}

// Returns 0 and fills `log` on failure, with the shader object already deleted. On success the
// caller owns the shader.
GLuint compileStage(GLenum stage, std::string_view source, std::string& log) {
    GLuint shader = glCreateShader(stage);
    const char* text = source.data();
    // A string_view need not end in a null character, so the length is passed along with the text.
    GLint length = static_cast<GLint>(source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint logLength = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
        // At least one character is allocated, as a driver may report a log length of 0.
        std::string info(static_cast<std::size_t>(std::max(1, logLength)), '\0');
        glGetShaderInfoLog(shader, logLength, nullptr, info.data());
        while (!info.empty() && (info.back() == '\0' || info.back() == '\n')) info.pop_back();
        log = std::string(stage == GL_VERTEX_SHADER ? "vertex" : "fragment") +
              " stage does not compile: " + info;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Compiles both stages, links them and lists the active uniforms. `error` holds the driver's log
// when the returned handle is empty, and each failure path deletes what it created. A uniform that
// the shader declares but does not use is usually removed by the driver and then missing from the
// list.
ProgramHandle GlesDevice::createProgram(std::string_view vertexSource,
                                        std::string_view fragmentSource,
                                        std::vector<UniformInfo>& uniforms, std::string& error) {
    uniforms.clear();
    GLuint vs = compileStage(GL_VERTEX_SHADER, vertexSource, error);
    if (!vs) return {};
    GLuint fs = compileStage(GL_FRAGMENT_SHADER, fragmentSource, error);
    if (!fs) {
        glDeleteShader(vs);
        return {};
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    // Locations take effect at link time, so they are bound before glLinkProgram. They let one
    // vertex layout serve every program.
    glBindAttribLocation(program, kAttribPosition, "a_position");
    glBindAttribLocation(program, kAttribTexcoord, "a_texcoord0");
    glBindAttribLocation(program, kAttribNormal, "a_normal");
    glBindAttribLocation(program, kAttribColor, "a_color");
    glLinkProgram(program);
    // Attached shaders are just marked here; GL keeps them until the program is deleted.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint logLength = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
        std::string info(static_cast<std::size_t>(std::max(1, logLength)), '\0');
        glGetProgramInfoLog(program, logLength, nullptr, info.data());
        while (!info.empty() && (info.back() == '\0' || info.back() == '\n')) info.pop_back();
        error = "program does not link: " + info;
        glDeleteProgram(program);
        return {};
    }
    GLint active = 0, maxLength = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &active);
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    std::string name(static_cast<std::size_t>(std::max(1, maxLength)), '\0');
    for (GLint i = 0; i < active; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(i), maxLength, &length, &size, &type,
                           name.data());
        std::string n(name.data(), static_cast<std::size_t>(length));
        GLint location = glGetUniformLocation(program, n.c_str());
        if (location < 0) continue;  // uniform blocks are not used by the engine
        // GL reports an array under the name of its first element: a uniform "_Points[0]" of size
        // 4 is stored as "_Points" with arraySize 4. Shorter names cannot carry the suffix
        // together with a name of their own.
        if (n.size() > 3 && n.ends_with("[0]")) n.resize(n.size() - 3);
        uniforms.push_back({std::move(n), uniformType(type), location, size});
    }
    return programs_.add(program);
}

bool GlesDevice::beginPixelCount() {
    if (!caps_.drawsOnTheCpu || !pixelQuery_ || counting_) return false;
    glBeginQuery(GL_ANY_SAMPLES_PASSED, pixelQuery_);
    counting_ = true;
    return true;
}

PixelsDrawn GlesDevice::endPixelCount() {
    if (!counting_) return PixelsDrawn::Unknown;
    glEndQuery(GL_ANY_SAMPLES_PASSED);
    counting_ = false;
    GLuint any = 1;
    glGetQueryObjectuiv(pixelQuery_, GL_QUERY_RESULT, &any);  // waits for the draws
    return any ? PixelsDrawn::Some : PixelsDrawn::None;
}

void GlesDevice::destroyProgram(ProgramHandle handle) {
    if (GLuint* p = programs_.get(handle)) {
        glDeleteProgram(*p);
        programs_.remove(handle);
    }
}

void GlesDevice::useProgram(ProgramHandle handle) {
    GLuint* p = programs_.get(handle);
    // An unknown handle selects program 0, so the previous program does not stay in use by
    // accident.
    glUseProgram(p ? *p : 0);
}

// `count` is the number of array elements, not of floats: two Vec4 values mean count 2 and 8
// floats. Matrices are passed without transposing, so they must be in column order. Integer types
// do nothing here.
void GlesDevice::setUniformFloats(int location, UniformType type, const float* v, int count) {
    switch (type) {
        case UniformType::Float: glUniform1fv(location, count, v); break;
        case UniformType::Vec2: glUniform2fv(location, count, v); break;
        case UniformType::Vec3: glUniform3fv(location, count, v); break;
        case UniformType::Vec4: glUniform4fv(location, count, v); break;
        case UniformType::Mat3: glUniformMatrix3fv(location, count, GL_FALSE, v); break;
        case UniformType::Mat4: glUniformMatrix4fv(location, count, GL_FALSE, v); break;
        default: break;
    }
}

// A sampler takes the number of a texture unit, the same number given to bindTexture, and not a
// texture name. Booleans are uploaded as integers.
void GlesDevice::setUniformInts(int location, UniformType type, const int* v, int count) {
    switch (type) {
        case UniformType::Int:
        case UniformType::Bool:
        case UniformType::Sampler2D: glUniform1iv(location, count, v); break;
        case UniformType::IVec2: glUniform2iv(location, count, v); break;
        case UniformType::IVec3: glUniform3iv(location, count, v); break;
        case UniformType::IVec4: glUniform4iv(location, count, v); break;
        default: break;
    }
}

void GlesDevice::bindTexture(int unit, TextureHandle handle) {
    GlTexture* t = textures_.get(handle);
    // Must come before the unit is selected, because resolve leaves unit 0 active; the bind below
    // would otherwise go to the wrong unit.
    if (t && t->renderTarget) resolve(*t);
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    // An empty or stale handle unbinds the unit, so the shader does not sample the texture of an
    // earlier pass.
    glBindTexture(GL_TEXTURE_2D, t ? t->texture : 0);
    glActiveTexture(GL_TEXTURE0);
}

// Issues GL calls for the differences from state_ alone, so passes with equal state cost nothing.
// A new field in RenderState needs its own comparison here, or it would be stored without ever
// taking effect.
void GlesDevice::setRenderState(const RenderState& s) {
    if (s.blend != state_.blend) {
        switch (s.blend) {
            case BlendMode::Off: glDisable(GL_BLEND); break;
            case BlendMode::Alpha:
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                break;
            case BlendMode::Additive:
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE);
                break;
            case BlendMode::OneOne:
                glEnable(GL_BLEND);
                glBlendFunc(GL_ONE, GL_ONE);
                break;
        }
    }
    if (s.depthTest != state_.depthTest) {
        if (s.depthTest) glEnable(GL_DEPTH_TEST);
        else glDisable(GL_DEPTH_TEST);
    }
    // clear relies on this mirror to know whether to turn depth writes off again.
    if (s.depthWrite != state_.depthWrite) glDepthMask(s.depthWrite ? GL_TRUE : GL_FALSE);
    if (s.cull != state_.cull) {
        if (s.cull == CullMode::Off) {
            glDisable(GL_CULL_FACE);
        } else {
            // Culling may have been off, so it is enabled again along with the choice of side.
            glEnable(GL_CULL_FACE);
            glCullFace(s.cull == CullMode::Back ? GL_BACK : GL_FRONT);
        }
    }
    state_ = s;
}

// Kept apart from RenderState, because the winding depends on how the target is flipped and not on
// the material.
void GlesDevice::setFrontFaceClockwise(bool clockwise) {
    if (clockwise == frontClockwise_) return;
    frontClockwise_ = clockwise;
    glFrontFace(clockwise ? GL_CW : GL_CCW);
}

MeshHandle GlesDevice::createMesh() {
    GlMesh m;
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glGenBuffers(1, &m.ibo);
    bindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    constexpr GLsizei stride = 12 * sizeof(float);
    glEnableVertexAttribArray(kAttribPosition);
    glVertexAttribPointer(kAttribPosition, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(kAttribTexcoord);
    glVertexAttribPointer(kAttribTexcoord, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(kAttribNormal);
    glVertexAttribPointer(kAttribNormal, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(5 * sizeof(float)));
    glEnableVertexAttribArray(kAttribColor);
    glVertexAttribPointer(kAttribColor, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(8 * sizeof(float)));
    bindVertexArray(0);
    return meshes_.add(m);
}

void GlesDevice::uploadMesh(MeshHandle handle, const MeshData& d) {
    GlMesh* m = meshes_.get(handle);
    if (!m) return;
    std::size_t n = d.positions.size();
    vertexScratch_.resize(n * 12);
    for (std::size_t i = 0; i < n; ++i) {
        float* v = &vertexScratch_[i * 12];
        Vector3 p = d.positions[i];
        Vector2 uv = i < d.uvs.size() ? d.uvs[i] : Vector2{};
        Vector3 normal = i < d.normals.size() ? d.normals[i] : Vector3{};
        Color c = i < d.colors.size() ? d.colors[i] : Color::white();
        v[0] = p.x, v[1] = p.y, v[2] = p.z, v[3] = uv.x, v[4] = uv.y;
        v[5] = normal.x, v[6] = normal.y, v[7] = normal.z;
        v[8] = c.r, v[9] = c.g, v[10] = c.b, v[11] = c.a;
    }
    bindVertexArray(m->vao);
    glBindBuffer(GL_ARRAY_BUFFER, m->vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexScratch_.size() * sizeof(float)),
                 vertexScratch_.data(), GL_STATIC_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(d.indices.size() * sizeof(std::uint32_t)),
                 d.indices.data(), GL_STATIC_DRAW);
    bindVertexArray(0);
}

void GlesDevice::destroyMesh(MeshHandle handle) {
    if (GlMesh* m = meshes_.get(handle)) {
        if (boundVao_ == m->vao) bindVertexArray(0);
        glDeleteVertexArrays(1, &m->vao);
        glDeleteBuffers(1, &m->vbo);
        glDeleteBuffers(1, &m->ibo);
        meshes_.remove(handle);
    }
}

void GlesDevice::drawMesh(MeshHandle handle, int firstIndex, int indexCount, Topology topology) {
    GlMesh* m = meshes_.get(handle);
    if (!m || indexCount <= 0) return;
    markDirty();
    bindVertexArray(m->vao);
    glDrawElements(topology == Topology::Lines ? GL_LINES : GL_TRIANGLES, indexCount,
                   GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(static_cast<std::size_t>(firstIndex) *
                                                 sizeof(std::uint32_t)));
}

void GlesDevice::drawVertices(Topology topology, std::span<const ImmediateVertex> vertices) {
    if (vertices.empty()) return;
    markDirty();
    std::size_t bytes = vertices.size_bytes();
    bindVertexArray(immediateVao_);
    glBindBuffer(GL_ARRAY_BUFFER, immediateVbo_);
    if (bytes > immediateCapacity_) {
        immediateCapacity_ = std::max(bytes, std::size_t{64 * 1024});
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(immediateCapacity_), nullptr,
                     GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices.data());
    glDrawArrays(topology == Topology::Lines ? GL_LINES : GL_TRIANGLES, 0,
                 static_cast<GLsizei>(vertices.size()));
}

DeviceResult createGles(const DeviceConfig& config, bool window) {
    auto device = std::make_unique<GlesDevice>(config, window);
    std::string error = device->initialise(config, window);
    // Leaving here destroys the half-built device, whose destructor releases what initialise had
    // opened.
    if (!error.empty()) return {nullptr, error};
    return {std::move(device), {}};
}

}  // namespace

DeviceResult createGlesDevice(const DeviceConfig& config) { return createGles(config, false); }

DeviceResult createGlesWindowDevice(const DeviceConfig& config) {
    return createGles(config, true);
}

// Gives null for a null device, for another backend and for a GLES device without a window. The
// window stays owned by the device, so the pointer is good for as long as the device lives.
SDL_Window* sdlWindowOf(const Device* device) {
    const auto* gles = dynamic_cast<const GlesDevice*>(device);
    return gles ? gles->window() : nullptr;
}

void* sdlGlContextOf(const Device* device) {
    const auto* gles = dynamic_cast<const GlesDevice*>(device);
    return gles ? gles->windowContext() : nullptr;
}

}  // namespace lurk::engine
