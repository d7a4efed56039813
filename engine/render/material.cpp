#include "engine/render/material.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/render/device.h"
#include "engine/render/graphics_internal.h"
#include "engine/render/graphics_trace.h"
#include "engine/render/quality_settings.h"
#include "engine/render/texture.h"
#include "engine/render/texture2d.h"

namespace lurk::engine {

namespace {

// The sRGB decoding curve for one channel: linear near black, a power curve above. For example,
// 0.5 becomes about 0.214. Alpha is not passed through it.
float toLinear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

Texture& defaultTexture(DefaultTexture d) {
    switch (d) {
        case DefaultTexture::Black: return Texture2D::black();
        case DefaultTexture::Gray: return Texture2D::gray();
        default: return Texture2D::white();
    }
}

// Gives null for three cases alike: no value, a value of another type, and a reference without a
// live texture. Callers then fall back to a default texture.
Texture* textureOf(const PropertyValue* v) {
    auto* ref = v ? std::get_if<TextureRef>(v) : nullptr;
    return ref ? ref->get() : nullptr;
}

// The value of a float or vector property as four floats (colours in the active colour
// space); zero for none or another type.
Vector4 asVector(const PropertyValue* value) {
    if (!value) return {};
    if (auto* f = std::get_if<float>(value)) return {*f, 0, 0, 0};
    if (auto* n = std::get_if<int>(value)) return {static_cast<float>(*n), 0, 0, 0};
    if (auto* x = std::get_if<Vector4>(value)) return *x;
    if (auto* c = std::get_if<Color>(value)) {
        Color linear = *c;
        if (QualitySettings::current().activeColorSpace == ColorSpace::Linear) {
            linear = {toLinear(c->r), toLinear(c->g), toLinear(c->b), c->a};
        }
        return linear.toVector4();
    }
    return {};
}

// Writes a float or vector array uniform at once from its element properties, each the
// material's own or else the global one.
void uploadArray(Device& device, const CompiledPass::Uniform& u, const PropertySheet& own,
                 const PropertySheet& globals) {
    const int width = u.type == UniformType::Float  ? 1
                      : u.type == UniformType::Vec2 ? 2
                      : u.type == UniformType::Vec3 ? 3
                                                    : 4;
    float values[kMaxUniformArray * 4];
    int n = 0;
    for (int id : u.elements) {
        const PropertyValue* v = own.find(id);
        const Vector4 x = asVector(v ? v : globals.find(id));
        const float xs[4] = {x.x, x.y, x.z, x.w};
        for (int k = 0; k < width; ++k) values[n++] = xs[k];
    }
    device.setUniformFloats(u.location, u.type, values, static_cast<int>(u.elements.size()));
}

// Writes one uniform from a property value converted to the uniform's type.
void upload(Device& device, const CompiledPass::Uniform& u, const PropertyValue* value) {
    // Floats and ints are staged in separate arrays because the device takes them through
    // different calls. With no value, both stay zero and a matrix uniform gets the identity.
    float f[16] = {};
    int i[4] = {};
    Vector4 v;
    bool isMatrix = false;
    if (value) {
        std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, float>) {
                    v = {x, 0, 0, 0};
                } else if constexpr (std::is_same_v<T, int>) {
                    v = {static_cast<float>(x), 0, 0, 0};
                } else if constexpr (std::is_same_v<T, Vector4>) {
                    v = x;
                } else if constexpr (std::is_same_v<T, Color>) {
                    Color c = x;
                    // Conversion happens here rather than in the setters, so getColor returns what
                    // was set and a change of colour space takes effect at the next pass. Global
                    // colours come through here too. A Vector4 is never converted, even if it
                    // holds a colour.
                    if (QualitySettings::current().activeColorSpace == ColorSpace::Linear) {
                        c = {toLinear(c.r), toLinear(c.g), toLinear(c.b), c.a};
                    }
                    v = c.toVector4();
                } else if constexpr (std::is_same_v<T, Matrix4x4>) {
                    for (int k = 0; k < 16; ++k) f[k] = x[k];
                    isMatrix = true;
                }
            },
            *value);
    }
    const bool intUniform = u.type == UniformType::Int || u.type == UniformType::Bool ||
                            u.type == UniformType::IVec2 || u.type == UniformType::IVec3 ||
                            u.type == UniformType::IVec4;
    if (value && intUniform) {
        // Only int uniforms convert, and saturate: a float property may hold any float.
        if (auto* n = std::get_if<int>(value)) i[0] = *n;
        else i[0] = saturatingInt(v.x);
        i[1] = saturatingInt(v.y), i[2] = saturatingInt(v.z), i[3] = saturatingInt(v.w);
    }
    if (!isMatrix) {
        f[0] = v.x, f[1] = v.y, f[2] = v.z, f[3] = v.w;
    }
    switch (u.type) {
        case UniformType::Float:
        case UniformType::Vec2:
        case UniformType::Vec3:
        case UniformType::Vec4: device.setUniformFloats(u.location, u.type, f, 1); break;
        case UniformType::Mat4:
            if (!isMatrix) {
                Matrix4x4 identity = Matrix4x4::identity();
                for (int k = 0; k < 16; ++k) f[k] = identity[k];
            }
            device.setUniformFloats(u.location, u.type, f, 1);
            break;
        case UniformType::Mat3: {
            // Takes the upper-left 3x3 of the matrix and packs it column by column: row 1, column
            // 2 lands in m3[2 * 3 + 1], element 7. The translation column is dropped.
            Matrix4x4 m = Matrix4x4::identity();
            if (isMatrix) {
                for (int k = 0; k < 16; ++k) m[k] = f[k];
            }
            float m3[9];
            for (int c = 0; c < 3; ++c) {
                for (int r = 0; r < 3; ++r) m3[c * 3 + r] = m.m(r, c);
            }
            device.setUniformFloats(u.location, u.type, m3, 1);
            break;
        }
        case UniformType::Int:
        case UniformType::Bool:
        case UniformType::IVec2:
        case UniformType::IVec3:
        case UniformType::IVec4: device.setUniformInts(u.location, u.type, i, 1); break;
        default: break;
    }
}

}  // namespace

Material::Material(Shader* shader) : shader_(shader) {
    if (shader_) {
        name_ = shader_->name();
        // Copying the defaults makes every declared property present from the start, so a global
        // of the same name cannot reach its uniform.
        properties_ = shader_->defaults();
    }
}

Material::Material(const Material& other) = default;
Material& Material::operator=(const Material& other) = default;
Material::~Material() = default;

void Material::setShader(Shader* shader) {
    shader_ = shader;
    // Re-arms the missing-shader message, so setting a null shader later is reported once more.
    missingShaderLogged_ = false;
    if (shader_) {
        name_ = shader_->name();
        // Only properties not yet held take the new shader's defaults; values already present win,
        // including defaults copied from the previous shader. A null shader leaves the name and
        // the values as they are.
        for (const auto& [id, value] : shader_->defaults().values()) {
            if (!properties_.has(id)) properties_.set(id, value);
        }
    }
}

// The traced route shared by the typed setters. The quiet functions below write to the sheet
// directly instead.
void Material::set(int id, const PropertyValue& value) {
    properties_.set(id, value);
    tracePropertySet(TraceOp::SetProperty, name_, id, value);
}

void Material::setTexture(int id, Texture* texture) {
    // For a declared property, null is stored as an empty reference, not removed: the entry keeps
    // covering the uniform, and setPass then binds the declared default instead of a global.
    if (!texture && !(shader_ && shader_->defaults().has(id))) {
        // An undeclared property set to none no longer covers its uniform: the global of that
        // name reaches it again, as before it was set.
        properties_.remove(id);
        tracePropertySet(TraceOp::SetProperty, name_, id, TextureRef{});
        return;
    }
    set(id, texture ? texture->ref() : TextureRef{});
}

void Material::bindTextureQuietly(int id, Texture* texture) {
    properties_.set(id, texture ? texture->ref() : TextureRef{});
}

void Material::restorePropertyQuietly(int id, const std::optional<PropertyValue>& value) {
    if (value) {
        properties_.set(id, *value);
    } else {
        // Removal differs from storing an empty reference, which would go on hiding the global of
        // that name.
        properties_.remove(id);
    }
}

const PropertyValue* Material::lookup(int id) const { return properties_.find(id); }

float Material::getFloat(int id) const {
    const PropertyValue* v = lookup(id);
    if (!v) return 0.0f;
    // Float and int properties read as each other, while any other type reads as 0, the same as a
    // missing property.
    if (auto* f = std::get_if<float>(v)) return *f;
    if (auto* i = std::get_if<int>(v)) return static_cast<float>(*i);
    return 0.0f;
}
int Material::getInt(int id) const {
    const PropertyValue* v = lookup(id);
    if (!v) return 0;
    if (auto* i = std::get_if<int>(v)) return *i;
    if (auto* f = std::get_if<float>(v)) return saturatingInt(*f);
    return 0;
}
Vector4 Material::getVector(int id) const {
    const PropertyValue* v = lookup(id);
    if (!v) return {};
    if (auto* x = std::get_if<Vector4>(v)) return *x;
    if (auto* c = std::get_if<Color>(v)) return c->toVector4();
    return {};
}
Color Material::getColor(int id) const {
    const PropertyValue* v = lookup(id);
    if (!v) return Color::clear();
    if (auto* c = std::get_if<Color>(v)) return *c;
    // Vectors and colours are interchangeable here, with x, y, z, w read as r, g, b, a.
    if (auto* x = std::get_if<Vector4>(v)) return {x->x, x->y, x->z, x->w};
    return Color::clear();
}
Matrix4x4 Material::getMatrix(int id) const {
    const PropertyValue* v = lookup(id);
    auto* m = v ? std::get_if<Matrix4x4>(v) : nullptr;
    return m ? *m : Matrix4x4::identity();
}
Texture* Material::getTexture(int id) const { return textureOf(lookup(id)); }

bool Material::hasProperty(int id) const {
    return properties_.has(id) || (shader_ && shader_->hasProperty(id));
}

bool Material::setPass(int pass) {
    Device* device = Device::current();
    if (!shader_) {
        if (!missingShaderLogged_) {
            missingShaderLogged_ = true;
            Log::error("Material '" + name_ + "' has no shader; nothing is drawn with it");
        }
        return false;
    }
    if (pass < 0 || pass >= shader_->passCount()) {
        Log::error("Material '" + name_ + "': shader '" + shader_->name() + "' has no pass " +
                   std::to_string(pass) + " (it has " + std::to_string(shader_->passCount()) +
                   ")");
        return false;
    }
    const CompiledPass* cp = device ? shader_->compiledPass(pass) : nullptr;
    if (!cp) return false;  // unsupported: the shader logged why, once

    device->useProgram(cp->program);
    device->setRenderState(cp->state);
    const PropertySheet& globals = Shader::globals();
    for (const CompiledPass::Uniform& u : cp->uniforms) {
        // A property the material holds covers its uniform, even when it holds no texture (the
        // declared default); only uniforms that no property covers read the globals.
        if (u.type == UniformType::Sampler2D) {
            const PropertyValue* own = properties_.find(u.property);
            Texture* t = textureOf(own ? own : globals.find(u.property));
            TextureHandle h = t ? t->prepareForSampling() : TextureHandle{};
            if (!h) h = defaultTexture(shader_->defaultTexture(u.property)).prepareForSampling();
            device->setUniformInts(u.location, u.type, &u.textureUnit, 1);
            device->bindTexture(u.textureUnit, h);
            continue;
        }
        if (u.texelSizeOf >= 0) {
            const PropertyValue* own = properties_.find(u.texelSizeOf);
            Texture* t = textureOf(own ? own : globals.find(u.texelSizeOf));
            if (!t) t = &defaultTexture(shader_->defaultTexture(u.texelSizeOf));
            if (t->width() > 0 && t->height() > 0) {
                auto w = static_cast<float>(t->width()), h = static_cast<float>(t->height());
                PropertyValue size = Vector4{1.0f / w, 1.0f / h, w, h};
                upload(*device, u, &size);
                continue;
            }
        }
        if (!u.elements.empty()) {
            uploadArray(*device, u, properties_, globals);
            continue;
        }
        const PropertyValue* v = properties_.find(u.property);
        if (!v) v = globals.find(u.property);
        upload(*device, u, v);
    }
    detail::setBoundPass(cp);
    if (GraphicsTrace* trace = activeTrace()) {
        TraceRecord r;
        r.op = TraceOp::SetPass;
        r.material = name_;
        r.pass = pass;
        trace->record(std::move(r));
    }
    return true;
}

}  // namespace lurk::engine
