/*
 * Supplies the loaders that turn asset files into textures, materials and meshes, and shader names
 * into handles. registerRenderAssets() hands them to the registry; each returns a shared_ptr or
 * throws a runtime_error whose text is the reason. Loading a material goes back into the same
 * registry for the textures it names. Ownership differs by kind: a material keeps its textures
 * alive, primitive meshes are shared through a static cache, and shader handles own nothing.
 */
#include "engine/render/assets_render.h"

#include <array>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/content.h"
#include "engine/core/log.h"
#include "engine/render/material.h"
#include "engine/render/png.h"
#include "engine/render/shader.h"
#include "engine/render/texture2d.h"
#include "engine/scene/assets.h"

namespace lurk::engine {

namespace {

using json = nlohmann::json;

// The registry quotes the whole reason through printable(), which escapes double quotes:
// names inside a reason go in single quotes.
std::string inQuotes(std::string_view text) {
    return "'" + printable(text) + "'";
}

json parseJson(const std::filesystem::path& file) {
    const auto text = Content::readText(file);
    if (!text) throw std::runtime_error("the file cannot be read");
    // With exceptions turned off, bad input gives a discarded value, which the next line turns
    // into this loader's own message.
    json j = json::parse(*text, nullptr, false);
    if (j.is_discarded()) throw std::runtime_error("the file is not valid JSON");
    if (!j.is_object()) throw std::runtime_error("the file must hold a JSON object");
    return j;
}

// Matches the exact lower-case name, so "Cube" fails. On failure `type` is left as it was.
bool primitiveNamed(std::string_view name, PrimitiveType& type) {
    struct Entry {
        std::string_view name;
        PrimitiveType type;
    };
    static constexpr std::array<Entry, 4> kPrimitives{{{"cube", PrimitiveType::Cube},
                                                       {"sphere", PrimitiveType::Sphere},
                                                       {"plane", PrimitiveType::Plane},
                                                       {"quad", PrimitiveType::Quad}}};
    for (const Entry& e : kPrimitives) {
        if (e.name == name) {
            type = e.type;
            return true;
        }
    }
    return false;
}

std::shared_ptr<Texture2D> loadTexture(const AssetSource& source) {
    std::vector<std::uint8_t> bytes;
    // A set error code means the read failed; the bytes are used only after this test.
    if (std::error_code e = readFile(source.file, bytes)) {
        throw std::runtime_error("the file cannot be read: " + e.message());
    }
    DecodedPNG decoded = decodePNG(bytes);
    if (!decoded.texture) throw std::runtime_error(decoded.error);
    decoded.texture->setName(source.name);
    return std::shared_ptr<Texture2D>(std::move(decoded.texture));
}

// A material together with the textures its properties name: material texture properties are
// weak references, so the asset itself keeps them alive.
struct MaterialAsset {
    explicit MaterialAsset(Shader* shader) : material(shader) {}
    Material material;
    std::vector<std::shared_ptr<Texture2D>> textures;
};

// The declared type of a property, when the shader declares one.
const PropertyValue* declared(const Shader& shader, int id) {
    return shader.defaults().find(id);
}

// The kind of JSON value picks the setter; the shader's declaration only decides between int and
// float, and between colour and vector. Any failure throws, so loadMaterial() drops the
// half-filled asset.
void setProperty(MaterialAsset& asset, const std::string& name, const json& value,
                 AssetRegistry& assets) {
    Material& m = asset.material;
    const int id = propertyToID(name);
    const PropertyValue* decl = m.shader() ? declared(*m.shader(), id) : nullptr;
    // Always throws, so the code after each call can rely on the condition it tested.
    const auto fail = [&](const std::string& why) {
        throw std::runtime_error("property " + inQuotes(name) + " " + why);
    };
    if (value.is_number()) {
        const float f = value.get<float>();
        if (decl && std::holds_alternative<int>(*decl)) {
            m.setInt(id, saturatingInt(f));
        } else {
            m.setFloat(id, f);
        }
    } else if (value.is_array()) {
        if (value.size() < 2 || value.size() > 4) fail("expects 2 to 4 numbers");
        // Two numbers are enough, with the third defaulting to 0. The fourth depends on the
        // target: [0.2, 0.4] becomes the colour (0.2, 0.4, 0, 1) but the vector (0.2, 0.4, 0, 0).
        std::array<float, 4> v{0.0f, 0.0f, 0.0f, 1.0f};
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (!value[i].is_number()) fail("expects numbers only");
            v[i] = value[i].get<float>();
        }
        // Without a declaration the name decides, and case matters: "_TintColor" is set as a
        // colour, "_tintcolor" as a vector.
        const bool isColor =
            decl ? std::holds_alternative<Color>(*decl) : name.find("Color") != std::string::npos;
        if (isColor) {
            // Colours of three numbers are opaque.
            m.setColor(id, Color{v[0], v[1], value.size() > 2 ? v[2] : 0.0f,
                                 value.size() > 3 ? v[3] : 1.0f});
        } else {
            m.setVector(id, Vector4{v[0], v[1], v[2], value.size() > 3 ? v[3] : 0.0f});
        }
    } else if (value.is_string()) {
        std::string why;
        // The cast relies on the type asked for: the request is keyed by Texture2D, so the untyped
        // result must be one.
        auto texture = std::static_pointer_cast<Texture2D>(
            assets.tryLoad(std::type_index(typeid(Texture2D)), value.get<std::string>(), &why));
        if (!texture) fail("names a texture that cannot be loaded: " + why);
        // The material takes the raw pointer before the move below empties `texture`. The list
        // then holds the owning reference.
        m.setTexture(id, texture.get());
        asset.textures.push_back(std::move(texture));
    } else if (value.is_null()) {
        // An explicit null clears the texture, whereas leaving the property out sets nothing.
        m.setTexture(id, nullptr);
    } else {
        fail("expects a number, an array of numbers or a texture name");
    }
}

std::shared_ptr<Material> loadMaterial(const AssetSource& source, AssetRegistry& assets) {
    const json j = parseJson(source.file);
    // Unknown keys are errors, so a misspelt "propertes" is reported and not silently ignored.
    for (const auto& [key, value] : j.items()) {
        if (key != "shader" && key != "properties") {
            throw std::runtime_error("unknown key " + inQuotes(key) +
                                     " (a material has 'shader' and 'properties')");
        }
    }
    const auto shaderName = j.find("shader");
    // The order of the tests matters: the end iterator must not be dereferenced, and
    // get<std::string>() throws the JSON library's own error on a value that is not a string.
    if (shaderName == j.end() || !shaderName->is_string() ||
        shaderName->get<std::string>().empty()) {
        throw std::runtime_error("'shader' must name a shader");
    }
    Shader* shader = Shader::find(shaderName->get<std::string>());
    if (!shader) {
        throw std::runtime_error("the shader " + inQuotes(shaderName->get<std::string>()) +
                                 " does not exist");
    }
    auto asset = std::make_shared<MaterialAsset>(shader);
    asset->material.setName(source.name);
    // "properties" is optional; without it no property is set on the material.
    if (const auto properties = j.find("properties"); properties != j.end()) {
        if (!properties->is_object()) {
            throw std::runtime_error("'properties' must be an object of name: value");
        }
        for (const auto& [name, value] : properties->items()) {
            setProperty(*asset, name, value, assets);
        }
    }
    // The handle points at the material but shares ownership of the whole MaterialAsset, so the
    // textures live until the last such handle is gone.
    return std::shared_ptr<Material>(asset, &asset->material);
}

// Keys other than "primitive" are ignored, unlike in a material file.
std::shared_ptr<Mesh> loadMesh(const AssetSource& source) {
    const json j = parseJson(source.file);
    const auto primitive = j.find("primitive");
    if (primitive == j.end() || !primitive->is_string()) {
        throw std::runtime_error("'primitive' must name cube, sphere, plane or quad");
    }
    PrimitiveType type{};
    if (!primitiveNamed(primitive->get<std::string>(), type)) {
        throw std::runtime_error("unknown primitive " + inQuotes(primitive->get<std::string>()) +
                                 " (cube, sphere, plane or quad)");
    }
    // Two mesh files naming the same primitive get the same Mesh object, so a change made through
    // one shows in the other. The asset's own name is not put on it for that reason.
    return primitiveMesh(type);
}

}  // namespace

std::shared_ptr<Mesh> primitiveMesh(PrimitiveType type) {
    // Filled on first request and held until the program ends. The enumerator is the index, so
    // PrimitiveType values must stay within 0 to 3; a new primitive needs a larger array as well
    // as an entry in primitiveNamed().
    static std::array<std::shared_ptr<Mesh>, 4> meshes;
    auto& mesh = meshes[static_cast<std::size_t>(type)];
    if (!mesh) mesh = std::shared_ptr<Mesh>(createPrimitiveMesh(type));
    return mesh;
}

void registerRenderAssets(AssetRegistry& assets) {
    assets.addLoader<Texture2D>("texture", "textures", ".png", loadTexture);
    // The lambda keeps a reference to the registry, which must therefore still exist at the same
    // address whenever a material is loaded.
    assets.addLoader<Material>(
        "material", "materials", ".json",
        [&assets](const AssetSource& source) { return loadMaterial(source, assets); });
    assets.addLoader<Mesh>("mesh", "meshes", ".json", loadMesh);
    // Shaders by the name their file declares ("Hidden/Orvix/OverSampling"). The shader cache
    // owns them for the life of the program, so the handle owns nothing.
    assets.addLoader<Shader>("shader", "", "", [](const AssetSource& source) {
        // Looks the shader up by asset name alone; source.file is not used.
        Shader* shader = Shader::find(source.name);
        if (!shader) throw std::runtime_error("no shader file declares that name");
        // Built on an empty owner, the handle tests as non-null but has a use count of 0, so a
        // weak_ptr made from it is expired from the start.
        return std::shared_ptr<Shader>(std::shared_ptr<void>(), shader);
    });
}

}  // namespace lurk::engine
