#pragma once

// A shader with property values. Properties are set by name or by id (Shader::propertyToID).
// A property the shader declares (`@property`) always has a value on its material: its declared
// default until set. A pass reads, for each uniform, the material's value; only a uniform that
// no material property covers reads the global value of that name, else zero (white, or the
// declared default, for textures). Colours are converted to linear when the project's colour
// space is Linear.
//
//   auto material = std::make_unique<Material>(Shader::find("Hidden/LensEffects/Bloom"));
//   material->hideFlags = HideFlags::HideAndDontSave;
//   material->setFloat("_BloomIntensity", 2.0f);
//   Graphics::blit(source, destination, *material, 0);
//
// Texture properties hold weak references: a texture destroyed meanwhile reads as unset.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/math/math.h"
#include "engine/render/shader.h"
#include "engine/render/shader_properties.h"

namespace lurk::engine {

class Texture;

enum class HideFlags : std::uint8_t {
    None,
    HideAndDontSave,  // made at run time: not shown in tools, never saved with a scene
};

class Material {
public:
    // A material of that shader, starting from the shader's property defaults. A null shader
    // is allowed (the material then draws nothing and says so once).
    explicit Material(Shader* shader);
    Material(const Material& other);
    Material& operator=(const Material& other);
    ~Material();

    HideFlags hideFlags = HideFlags::None;

    Shader* shader() const { return shader_; }
    // Switches to another shader; the property values set so far stay.
    void setShader(Shader* shader);
    // The shader's name unless set otherwise.
    const std::string& name() const { return name_; }
    void setName(std::string_view name) { name_.assign(name.data(), name.size()); }

    int passCount() const { return shader_ ? shader_->passCount() : 0; }
    // Makes pass `pass` current for immediate-mode drawing and drawMeshNow: binds its program,
    // render state and properties as they are now. False (error logged) when the shader is
    // missing, unsupported, or has no such pass.
    bool setPass(int pass);

    void setFloat(std::string_view name, float value) { setFloat(propertyToID(name), value); }
    void setFloat(int id, float value) { set(id, value); }
    void setInt(std::string_view name, int value) { setInt(propertyToID(name), value); }
    void setInt(int id, int value) { set(id, value); }
    void setVector(std::string_view name, Vector4 value) { setVector(propertyToID(name), value); }
    void setVector(int id, Vector4 value) { set(id, value); }
    void setColor(std::string_view name, Color value) { setColor(propertyToID(name), value); }
    void setColor(int id, Color value) { set(id, value); }
    void setMatrix(std::string_view name, const Matrix4x4& value) {
        setMatrix(propertyToID(name), value);
    }
    void setMatrix(int id, const Matrix4x4& value) { set(id, value); }
    // Null sets a declared property back to its default texture; an undeclared one is cleared,
    // so that its uniform reads the global again.
    void setTexture(std::string_view name, Texture* texture) {
        setTexture(propertyToID(name), texture);
    }
    void setTexture(int id, Texture* texture);

    // Values set on the material (or the shader's defaults); zero, identity or null otherwise.
    float getFloat(std::string_view name) const { return getFloat(propertyToID(name)); }
    float getFloat(int id) const;
    int getInt(std::string_view name) const { return getInt(propertyToID(name)); }
    int getInt(int id) const;
    Vector4 getVector(std::string_view name) const { return getVector(propertyToID(name)); }
    Vector4 getVector(int id) const;
    Color getColor(std::string_view name) const { return getColor(propertyToID(name)); }
    Color getColor(int id) const;
    Matrix4x4 getMatrix(std::string_view name) const { return getMatrix(propertyToID(name)); }
    Matrix4x4 getMatrix(int id) const;
    Texture* getTexture(std::string_view name) const { return getTexture(propertyToID(name)); }
    Texture* getTexture(int id) const;

    // Whether the material sets the property or its shader declares or reads it.
    bool hasProperty(std::string_view name) const { return hasProperty(propertyToID(name)); }
    bool hasProperty(int id) const;

    const PropertySheet& properties() const { return properties_; }
    // Sets a texture without recording it in the trace: the blits bind their source this way.
    void bindTextureQuietly(int id, Texture* texture);
    // Puts back a value saved before bindTextureQuietly (none: the property is removed).
    void restorePropertyQuietly(int id, const std::optional<PropertyValue>& value);

private:
    void set(int id, const PropertyValue& value);
    const PropertyValue* lookup(int id) const;

    Shader* shader_ = nullptr;
    std::string name_;
    PropertySheet properties_;
    bool missingShaderLogged_ = false;
};

}  // namespace lurk::engine
