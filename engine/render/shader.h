#pragma once

// Shaders: content files in content/shaders/ (GLSL ES 3.00), one file per shader name, with
// numbered passes, each holding a vertex and a fragment stage and its render state. The file
// format and the uniform naming rules are in docs/rendering.md.
//
//   Shader* blur = Shader::find("Hidden/LensEffects/Blur");   // null when there is none
//   if (blur && blur->isSupported()) material = std::make_unique<Material>(blur);
//
// find() scans the search directories once for `@shader "Name"` lines, loads a shader the
// first time it is asked for and keeps it for the life of the program; shaders are referenced,
// never owned, by materials. A missing name logs an error once. A shader whose source does not
// parse, compile or link on the current device is unsupported; the reason is logged once (per
// device).
//
// Global properties (setGlobalTexture("_MainTex", t), ...) reach only the uniforms that no
// property of the material covers; a property the shader declares always has a value on its
// material. Whoever binds a texture as a global for a draw or a frame unbinds it when that use
// ends: nothing drawn later may sample a texture the pool has taken back.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/math.h"
#include "engine/render/device.h"
#include "engine/render/render_types.h"
#include "engine/render/shader_properties.h"

namespace lurk::engine {

class Texture;

// Texture a sampler reads when neither the material nor the globals give one.
enum class DefaultTexture : std::uint8_t { White, Black, Gray };

// Elements of a uniform array that properties fill (the rest keep their default of zero).
inline constexpr int kMaxUniformArray = 32;

// Local lights a lit pass can take at most (the renderer's "_LocalLight..." globals).
inline constexpr int kMaxLocalLightSlots = 8;

// A pass compiled for one device, with its uniforms resolved to properties. Engine-internal:
// materials bind it, the drawing code sets its built-in uniforms.
struct CompiledPass {
    struct Uniform {
        int property = -1;      // property id of the uniform's name
        int location = -1;
        UniformType type = UniformType::Other;
        int textureUnit = -1;   // samplers only
        int texelSizeOf = -1;   // "<tex>_TexelSize": property id of <tex>, else -1
        // An array of floats or vectors (`uniform vec4 _Name[8]`): the property ids of its
        // elements, "_Name0", "_Name1", ...; empty for a single value.
        std::vector<int> elements;
    };
    std::uint64_t deviceSerial = 0;
    ProgramHandle program;
    RenderState state;
    std::vector<Uniform> uniforms;  // material and global properties
    // Built-in uniforms set at every draw (-1 when the program does not use them).
    int matrixMVP = -1;
    int matrixMV = -1;
    int matrixP = -1;
    int objectToWorld = -1;
    int tapOffsets = -1;
    int flipClipY = -1;
};

class Shader {
public:
    ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    // The shader of that name, loaded on first use; null (error logged once) if none exists.
    static Shader* find(std::string_view name);
    // Registers a shader written in the file format (its `@shader` line names it), for tools
    // and tests. Giving the same name again returns the shader already registered when the
    // text is identical; with a different text it logs an error and returns null.
    static Shader* loadFromSource(std::string_view text, std::string_view origin = "<source>");
    // Directories that find() scans, in order; content/shaders/ of the source tree by default.
    static void setSearchDirectories(std::vector<std::filesystem::path> directories);
    static const std::vector<std::filesystem::path>& searchDirectories();

    static int propertyToID(std::string_view name) { return engine::propertyToID(name); }

    // Global properties.
    static void setGlobalFloat(std::string_view name, float value);
    static void setGlobalFloat(int id, float value);
    static void setGlobalInt(std::string_view name, int value);
    static void setGlobalInt(int id, int value);
    static void setGlobalVector(std::string_view name, Vector4 value);
    static void setGlobalVector(int id, Vector4 value);
    static void setGlobalColor(std::string_view name, Color value);
    static void setGlobalColor(int id, Color value);
    static void setGlobalMatrix(std::string_view name, const Matrix4x4& value);
    static void setGlobalMatrix(int id, const Matrix4x4& value);
    static void setGlobalTexture(std::string_view name, Texture* texture);
    static void setGlobalTexture(int id, Texture* texture);
    static float getGlobalFloat(std::string_view name);
    static Vector4 getGlobalVector(std::string_view name);
    static Texture* getGlobalTexture(std::string_view name);
    static Texture* getGlobalTexture(int id);
    static const PropertySheet& globals();
    static void clearGlobals();

    const std::string& name() const { return name_; }
    // Where the shader came from (its file, or the origin given to loadFromSource).
    const std::string& origin() const { return origin_; }
    // Whether every pass parses, compiles and links on the current device.
    bool isSupported() const;
    int passCount() const { return static_cast<int>(passes_.size()); }
    const RenderState& passState(int pass) const;
    // The pass that draws in place of pass 0 for a renderer lit by `count` local lights, some
    // of them spot lights or not: the `@locallights N` variant with the fewest slots N >= count
    // (of those, one marked `points` when there is no spot light; a `points` variant never
    // takes spot lights), else 0 (also for a shader without variants, or a count out of
    // 0 .. kMaxLocalLightSlots). A variant has pass 0's render state and the same picture for
    // the lights it takes; it only does less work.
    int localLightPass(int count, bool spots) const;
    // Values a new material starts from, from the file's `@property` lines.
    const PropertySheet& defaults() const { return defaults_; }
    DefaultTexture defaultTexture(int property) const;
    // Whether the shader declares the property (`@property`) or a pass reads it as a uniform.
    bool hasProperty(int property) const;

    // The pass compiled for the current device; null when unsupported or out of range.
    const CompiledPass* compiledPass(int pass) const;

private:
    struct PassSource {
        RenderState state;
        std::string vertex;    // complete GLSL, prologue included
        std::string fragment;
    };

    Shader() = default;
    static std::unique_ptr<Shader> parse(std::string_view text, std::string origin);
    bool compile() const;

    std::string name_;
    std::string origin_;
    std::string text_;
    std::string parseError_;
    std::vector<PassSource> passes_;
    PropertySheet defaults_;
    std::vector<std::pair<int, DefaultTexture>> defaultTextures_;
    std::vector<int> declaredUniforms_;  // property ids of the `uniform` lines of the stages
    // By [any spot light][light count].
    std::array<std::array<std::int8_t, kMaxLocalLightSlots + 1>, 2> localLightPass_{};

    mutable std::vector<CompiledPass> compiled_;
    mutable std::uint64_t compiledSerial_ = 0;  // device the passes were compiled for
    mutable bool supported_ = false;
    mutable std::uint64_t failureLoggedSerial_ = 0;
};

}  // namespace lurk::engine
