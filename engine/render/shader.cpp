#include "engine/render/shader.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "engine/core/content.h"
#include "engine/core/log.h"
#include "engine/render/graphics_trace.h"
#include "engine/render/texture.h"

namespace lurk::engine {

namespace {

// State behind the static functions of Shader. Entries of `shaders` are added but never removed or
// replaced, so the raw pointers that find() and loadFromSource() return stay valid for the rest of
// the run. `std::less<>` lets the maps be searched with a string_view without building a string.
struct Cache {
    std::map<std::string, std::unique_ptr<Shader>, std::less<>> shaders;
    std::map<std::string, std::filesystem::path, std::less<>> index;  // name -> file
    // While false, the next find() that misses `shaders` scans the directories.
    bool indexed = false;
    // Names already reported as missing or unreadable, so that code asking for one every frame
    // logs a single error.
    std::set<std::string, std::less<>> missingLogged;
    std::vector<std::filesystem::path> directories{std::filesystem::path(LURK_CONTENT_DIR) /
                                                   "shaders"};
    PropertySheet globals;
};

Cache& cache() {
    // Leaked on purpose: materials in static objects may ask for shaders during exit.
    static Cache* c = new Cache;
    return *c;
}

// Includes the dot, because it is compared with path::extension(), which keeps it.
constexpr std::string_view kShaderExtension = ".shader";

// The part of every stage that the engine writes: version, precision, attribute locations and
// the built-in uniforms. Vertex stages get a last step that flips clip-space y while the
// device draws immediate-mode or draw-mesh-now geometry into a texture.
constexpr std::string_view kCommonPrologue =
    "#version 300 es\n"
    "precision highp float;\n"
    "precision highp int;\n"
    "uniform mat4 _MatrixMVP;\n"
    "uniform mat4 _MatrixMV;\n"
    "uniform mat4 _MatrixP;\n"
    "uniform mat4 _ObjectToWorld;\n"
    "uniform vec2 _TapOffsets[4];\n";
// Attribute locations are fixed here and not left to the linker, so one vertex layout can serve
// every program. VARYING means `out` here and `in` in the fragment prologue, which lets a @common
// block declare the values passed between the stages once for both.
constexpr std::string_view kVertexPrologue =
    "#define LURK_VERTEX 1\n"
    "#define VARYING out\n"
    "layout(location = 0) in vec3 a_position;\n"
    "layout(location = 1) in vec2 a_texcoord0;\n"
    "layout(location = 2) in vec3 a_normal;\n"
    "layout(location = 3) in vec4 a_color;\n"
    "uniform float _FlipClipY;\n";
// Pairs with the `#define main lurk_user_main` that assemble() puts before the stage text. The
// macro must be undefined first, or this main would be renamed too and clash with the shader's
// own. The flip follows the call because that is where gl_Position gets its value.
constexpr std::string_view kVertexEpilogue =
    "\n#undef main\n"
    "void main() {\n"
    "    lurk_user_main();\n"
    "    if (_FlipClipY != 0.0) gl_Position.y = -gl_Position.y;\n"
    "}\n";
constexpr std::string_view kFragmentPrologue =
    "#define LURK_FRAGMENT 1\n"
    "#define VARYING in\n"
    "layout(location = 0) out vec4 fragColor;\n";

// Dropping '\r' makes files with CRLF line ends give the same directives as files with LF. The
// result is a view into the caller's text and must not outlive it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// Runs of spaces and tabs count as one separator and blanks at the ends give no empty words:
// "@pass   0 " yields "@pass" and "0". The words are views into the argument.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

// The whole word must be a number: "0.5" passes, while "0.5f" stops at the f and fails. from_chars
// ignores the locale, so the decimal separator is a dot on every machine.
bool parseFloat(std::string_view s, float& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc{} && p == s.data() + s.size();
}

// Same whole-word rule as parseFloat(), so "2.5" is refused because parsing stops at the dot.
bool parseInt(std::string_view s, int& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc{} && p == s.data() + s.size();
}

// The quoted name of an `@shader "Name"` line; empty when the line is not one.
std::string quotedName(std::string_view rest) {
    rest = trim(rest);
    // The size test keeps a lone quote from counting as its own closing quote. A pair with nothing
    // between also gives an empty name, which callers treat as no name.
    if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') return {};
    return std::string(rest.substr(1, rest.size() - 2));
}

// Each return assigns `out` and then yields true through the comma operator. Any other word leaves
// `out` as it was.
bool onOff(std::string_view word, bool& out) {
    if (word == "on") return out = true, true;
    if (word == "off") return out = false, true;
    return false;
}

// One section of GLSL as parse() collects it. `present` is kept apart from the text because a
// block may exist and be empty; it is what reveals duplicate and absent blocks. `firstLine` is the
// 1-based file line just after the directive.
struct Block {
    std::string text;
    int firstLine = 0;
    bool present = false;
};

// Property ids of the names in `uniform <type> <name>...;` lines, read from the text so that
// every device, the null one included, knows what a shader reads.
void scanUniforms(std::string_view glsl, std::vector<int>& ids) {
    std::size_t pos = 0;
    while ((pos = glsl.find("uniform", pos)) != std::string_view::npos) {
        // Accepts `uniform` only as a separate word, so `my_uniform` fails on the character before
        // it and `uniforms` on the one after.
        bool wordStart = pos == 0 || glsl[pos - 1] == '\n' || glsl[pos - 1] == ' ' ||
                         glsl[pos - 1] == '\t' || glsl[pos - 1] == ';';
        pos += 7;
        if (!wordStart || pos >= glsl.size() || (glsl[pos] != ' ' && glsl[pos] != '\t')) continue;
        std::size_t end = glsl.find(';', pos);
        if (end == std::string_view::npos) break;
        // For `uniform highp vec4 _Tint, _Rects[3];` the words are "highp", "vec4", "_Tint," and
        // "_Rects[3]". The names start at index 2, and cutting the comma and the bracket leaves
        // _Tint and _Rects.
        auto w = words(glsl.substr(pos, end - pos));
        // [precision] type name[, name...]
        std::size_t first = w.size() >= 3 && (w[0] == "highp" || w[0] == "mediump" ||
                                              w[0] == "lowp")
                                ? 2
                                : 1;
        for (std::size_t i = first; i < w.size(); ++i) {
            std::string_view name = w[i];
            while (!name.empty() && name.back() == ',') name.remove_suffix(1);
            if (auto bracket = name.find('['); bracket != std::string_view::npos) {
                name = name.substr(0, bracket);
            }
            // An array size written apart from its name, as in `_Rects [3]`, is a word that
            // becomes empty when cut at the bracket.
            if (!name.empty()) ids.push_back(propertyToID(name));
        }
        pos = end;
    }
}

// The order matters: `#version` has to open the source, and the @common text precedes the stage
// because the stage uses what it declares.
std::string assemble(std::string_view stagePrologue, const Block& common, const Block& stage,
                     bool vertex) {
    std::string s;
    s.reserve(kCommonPrologue.size() + stagePrologue.size() + common.text.size() +
              stage.text.size() + 256);
    s += kCommonPrologue;
    s += stagePrologue;
    if (common.present) {
        s += "#line " + std::to_string(common.firstLine) + "\n";
        s += common.text;
    }
    // Placed before the `#line` directive so that this added line does not shift the numbering of
    // the stage.
    if (vertex) s += "#define main lurk_user_main\n";
    s += "#line " + std::to_string(stage.firstLine) + "\n";
    s += stage.text;
    if (vertex) s += kVertexEpilogue;
    return s;
}

void traceGlobal(int id, const PropertyValue& value) {
    tracePropertySet(TraceOp::SetGlobalProperty, std::string(), id, value);
}

// The typed setters all end here, so none of them can change a global without a trace entry.
void setGlobal(int id, const PropertyValue& value) {
    cache().globals.set(id, value);
    traceGlobal(id, value);
}

// The name a shader file gives itself on its `@shader "Name"` line, or empty.
std::string declaredName(const std::string& text) {
    // Lines before the first directive are passed over, and the search ends at that directive
    // whether or not it is @shader. This agrees with parse(), which demands that @shader come
    // first.
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string_view t = trim(std::string_view(text).substr(pos, end - pos));
        pos = end + 1;
        if (t.starts_with("@shader")) return quotedName(t.substr(7));
        if (t.starts_with("@")) break;
    }
    return {};
}

void buildIndex(Cache& c) {
    c.index.clear();
    // Set even if the scan finds nothing, so that absent or empty directories are not scanned
    // again at each failed lookup. setSearchDirectories() resets it.
    c.indexed = true;
    for (const auto& dir : c.directories) {
        std::error_code ec;
        if (!std::filesystem::is_directory(dir, ec)) continue;
        // Each file is found through the content lookup, with the folder as its root: a link
        // that leads out of the folder is refused (and logged), and only regular files count.
        const Content folder(dir);
        std::vector<std::pair<std::filesystem::path, std::filesystem::path>> files;  // as listed, found
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
            if (entry.path().extension() != kShaderExtension) continue;
            if (auto found = folder.resolve("", entry.path().stem().string(), kShaderExtension)) {
                files.emplace_back(entry.path(), std::move(*found));
            }
        }
        // Directory iteration has no defined order. Sorting makes the choice between duplicates
        // repeatable: if a.shader and b.shader in one folder declare the same name, a.shader is
        // kept, since emplace leaves an existing entry alone. For the same reason an earlier
        // directory wins over a later one.
        std::sort(files.begin(), files.end());
        for (const auto& [file, resolved] : files) {
            const auto text = Content::readText(resolved);
            if (!text) continue;
            const std::string name = declaredName(*text);
            if (name.empty()) {
                Log::error("Shader file " + file.string() +
                           " does not start with an @shader \"Name\" line; skipped");
                continue;
            }
            auto [it, inserted] = c.index.emplace(name, resolved);
            if (!inserted) {
                Log::error("Shader '" + name + "' is defined twice, in " + it->second.string() +
                           " and " + file.string() + "; using the first");
            }
        }
    }
}

}  // namespace

std::unique_ptr<Shader> Shader::parse(std::string_view text, std::string origin) {
    std::unique_ptr<Shader> shader(new Shader);
    shader->origin_ = std::move(origin);
    shader->text_ = std::string(text);

    struct Pass {
        RenderState state;
        Block vertex;
        Block fragment;
        int localLights = -1;  // `@locallights N`; -1: not a local-light variant
        bool pointLightsOnly = false;  // `@locallights N points`
    };
    std::vector<Pass> passes;
    Block common;
    Block* current = nullptr;  // the block that GLSL lines go to
    std::string error;
    int lineNumber = 0;

    auto fail = [&](const std::string& message) {
        if (error.empty()) error = shader->origin_ + ":" + std::to_string(lineNumber) + ": " + message;
    };

    std::size_t pos = 0;
    while (pos <= text.size() && error.empty()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        std::string_view t = trim(line);

        if (!t.starts_with("@")) {
            if (current) {
                current->text.append(line.data(), line.size());
                current->text += '\n';
            } else if (!t.empty() && !t.starts_with("//")) {
                fail("text outside a @common, @vertex or @fragment block");
            }
            if (end == text.size()) break;
            continue;
        }

        auto w = words(t);
        std::string_view directive = w[0];
        current = nullptr;
        if (directive == "@shader") {
            if (!shader->name_.empty()) fail("second @shader line");
            shader->name_ = quotedName(t.substr(7));
            if (shader->name_.empty()) fail("@shader needs a name in double quotes");
        } else if (shader->name_.empty()) {
            fail("the first directive must be @shader \"Name\"");
        } else if (directive == "@property") {
            if (w.size() < 3) {
                fail("@property needs a name and a type");
                continue;
            }
            int id = propertyToID(w[1]);
            std::string_view type = w[2];
            std::vector<float> numbers;
            for (std::size_t i = 3; i < w.size() && type != "texture"; ++i) {
                float f = 0;
                if (!parseFloat(w[i], f)) fail("bad number '" + std::string(w[i]) + "'");
                numbers.push_back(f);
            }
            auto at = [&](std::size_t i, float fallback) {
                return i < numbers.size() ? numbers[i] : fallback;
            };
            if (type == "float") {
                shader->defaults_.set(id, at(0, 0.0f));
            } else if (type == "int") {
                int v = 0;
                if (w.size() > 3 && !parseInt(w[3], v)) fail("bad integer");
                shader->defaults_.set(id, v);
            } else if (type == "vector") {
                shader->defaults_.set(id, Vector4{at(0, 0), at(1, 0), at(2, 0), at(3, 0)});
            } else if (type == "color") {
                shader->defaults_.set(id, Color{at(0, 0), at(1, 0), at(2, 0), at(3, 1)});
            } else if (type == "texture") {
                std::string_view which = w.size() > 3 ? w[3] : "white";
                DefaultTexture d = DefaultTexture::White;
                if (which == "black") d = DefaultTexture::Black;
                else if (which == "gray") d = DefaultTexture::Gray;
                else if (which != "white") fail("texture default must be white, black or gray");
                shader->defaultTextures_.emplace_back(id, d);
                // No texture: a material starts with the declared default, so a global of the
                // same name never reaches this property.
                shader->defaults_.set(id, TextureRef{});
            } else {
                fail("property type must be float, int, vector, color or texture");
            }
        } else if (directive == "@common") {
            if (!passes.empty()) fail("@common must come before the first @pass");
            if (common.present) fail("second @common block");
            common.present = true;
            common.firstLine = lineNumber + 1;
            current = &common;
        } else if (directive == "@pass") {
            int n = -1;
            if (w.size() != 2 || !parseInt(w[1], n)) fail("@pass needs its number");
            else if (n != static_cast<int>(passes.size())) {
                fail("passes must be numbered 0, 1, 2 ... in order; expected @pass " +
                     std::to_string(passes.size()));
            }
            passes.emplace_back();
        } else if (passes.empty()) {
            fail(std::string(directive) + " outside a @pass");
        } else if (directive == "@vertex" || directive == "@fragment") {
            Block& b = directive == "@vertex" ? passes.back().vertex : passes.back().fragment;
            if (b.present) fail("second " + std::string(directive) + " in this pass");
            b.present = true;
            b.firstLine = lineNumber + 1;
            current = &b;
        } else if (directive == "@locallights") {
            // @locallights N [points]
            int n = -1;
            const bool points = w.size() == 3 && w[2] == "points";
            if (w.size() < 2 || w.size() > 3 || (w.size() == 3 && !points) || !parseInt(w[1], n) ||
                n < 0 || n > kMaxLocalLightSlots) {
                fail("@locallights needs a count of 0 to " + std::to_string(kMaxLocalLightSlots) +
                     ", optionally followed by points");
            } else if (passes.size() == 1) {
                fail("@locallights names a variant of pass 0; pass 0 itself takes every light");
            } else {
                for (const Pass& other : passes) {
                    if (other.localLights == n && other.pointLightsOnly == points) {
                        fail("second pass with @locallights " + std::string(t.substr(13)));
                    }
                }
                passes.back().localLights = n;
                passes.back().pointLightsOnly = points;
            }
        } else if (w.size() != 2) {
            fail(std::string(directive) + " needs one value");
        } else {
            RenderState& s = passes.back().state;
            std::string_view v = w[1];
            if (directive == "@blend") {
                if (v == "off") s.blend = BlendMode::Off;
                else if (v == "alpha") s.blend = BlendMode::Alpha;
                else if (v == "additive") s.blend = BlendMode::Additive;
                else if (v == "oneone") s.blend = BlendMode::OneOne;
                else fail("@blend must be off, alpha, additive or oneone");
            } else if (directive == "@ztest") {
                if (!onOff(v, s.depthTest)) fail("@ztest must be on or off");
            } else if (directive == "@zwrite") {
                if (!onOff(v, s.depthWrite)) fail("@zwrite must be on or off");
            } else if (directive == "@cull") {
                if (v == "off") s.cull = CullMode::Off;
                else if (v == "back") s.cull = CullMode::Back;
                else if (v == "front") s.cull = CullMode::Front;
                else fail("@cull must be off, back or front");
            } else {
                fail("unknown directive " + std::string(directive));
            }
        }
        if (end == text.size()) break;
    }

    if (error.empty()) {
        lineNumber = std::max(1, lineNumber);
        if (shader->name_.empty()) fail("no @shader \"Name\" line");
        else if (passes.empty()) fail("no @pass");
        for (std::size_t i = 0; i < passes.size() && error.empty(); ++i) {
            if (!passes[i].vertex.present || !passes[i].fragment.present) {
                fail("pass " + std::to_string(i) + " needs both @vertex and @fragment");
            }
            if (passes[i].localLights >= 0 && !(passes[i].state == passes[0].state)) {
                fail("pass " + std::to_string(i) +
                     " stands in for pass 0 (@locallights) and needs its render state");
            }
        }
    }
    if (!error.empty()) {
        shader->parseError_ = error;
        return shader;
    }
    if (common.present) scanUniforms(common.text, shader->declaredUniforms_);
    for (const Pass& p : passes) {
        scanUniforms(p.vertex.text, shader->declaredUniforms_);
        scanUniforms(p.fragment.text, shader->declaredUniforms_);
        shader->passes_.push_back({p.state, assemble(kVertexPrologue, common, p.vertex, true),
                                   assemble(kFragmentPrologue, common, p.fragment, false)});
    }
    // For each light count, with and without spot lights among them: the variant that holds
    // them with the fewest slots, one for point lights only where it may; pass 0 otherwise.
    for (int spots = 0; spots < 2; ++spots) {
        for (int count = 0; count <= kMaxLocalLightSlots; ++count) {
            int best = 0, bestSlots = kMaxLocalLightSlots + 1;
            bool bestPoints = false;
            for (std::size_t i = 1; i < passes.size(); ++i) {
                const int n = passes[i].localLights;
                const bool points = passes[i].pointLightsOnly;
                if (n < count || (points && spots)) continue;
                if (n < bestSlots || (n == bestSlots && points && !bestPoints)) {
                    best = static_cast<int>(i), bestSlots = n, bestPoints = points;
                }
            }
            shader->localLightPass_[static_cast<std::size_t>(spots)][static_cast<std::size_t>(count)] =
                static_cast<std::int8_t>(best);
        }
    }
    return shader;
}

Shader::~Shader() {
    // Program handles mean something only to the device that made them. If another device is
    // current, or none, the programs went with their own device and must not be destroyed here.
    if (compiledSerial_ != 0 && compiledSerial_ == Device::currentSerial()) {
        for (const CompiledPass& p : compiled_) Device::current()->destroyProgram(p.program);
    }
}

Shader* Shader::find(std::string_view name) {
    Cache& c = cache();
    // Loaded shaders come before the index, so a shader registered with loadFromSource() before
    // the first lookup is used in place of a file with the same name.
    if (auto it = c.shaders.find(name); it != c.shaders.end()) return it->second.get();
    if (!c.indexed) buildIndex(c);
    auto it = c.index.find(name);
    if (it == c.index.end()) {
        if (c.missingLogged.emplace(name).second) {
            Log::error("Shader '" + std::string(name) + "' not found");
        }
        return nullptr;
    }
    const auto text = Content::readText(it->second);
    if (!text) {
        if (c.missingLogged.emplace(name).second) {
            Log::error("Shader '" + std::string(name) + "' cannot be read from " +
                       it->second.string());
        }
        return nullptr;
    }
    // A parse error is not reported here: the caller gets a non-null shader whose isSupported()
    // returns false and logs the reason.
    auto shader = parse(*text, it->second.string());
    if (shader->name_ != name) {
        // The file changed since it was indexed: keep it under the indexed name all the same.
        shader->name_ = std::string(name);
    }
    Shader* raw = shader.get();
    c.shaders.emplace(std::string(name), std::move(shader));
    return raw;
}

Shader* Shader::loadFromSource(std::string_view text, std::string_view origin) {
    auto shader = parse(text, std::string(origin));
    // Without a name there is no key to cache under. Other parse errors do not prevent
    // registration.
    if (shader->name_.empty()) {
        Log::error("Shader from " + std::string(origin) + " has no name: " + shader->parseError_);
        return nullptr;
    }
    Cache& c = cache();
    if (auto it = c.shaders.find(shader->name_); it != c.shaders.end()) {
        // The comparison covers the whole text, comments and spacing included, and also applies to
        // a shader that find() loaded from a file.
        if (it->second->text_ == text) return it->second.get();
        Log::error("Shader '" + shader->name_ + "' is already loaded with a different source");
        return nullptr;
    }
    Shader* raw = shader.get();
    c.missingLogged.erase(shader->name_);
    c.shaders.emplace(shader->name_, std::move(shader));
    return raw;
}

// Affects only names that are not loaded yet. The next such lookup scans the new directories, and
// names once reported missing may be logged again.
void Shader::setSearchDirectories(std::vector<std::filesystem::path> directories) {
    Cache& c = cache();
    c.directories = std::move(directories);
    c.indexed = false;
    c.missingLogged.clear();
}

const std::vector<std::filesystem::path>& Shader::searchDirectories() {
    return cache().directories;
}

int Shader::localLightPass(int count, bool spots) const {
    if (count < 0 || count > kMaxLocalLightSlots) return 0;
    return localLightPass_[spots ? 1 : 0][static_cast<std::size_t>(count)];
}

const RenderState& Shader::passState(int pass) const {
    // Static because a reference to it is returned; it gives out-of-range passes the default
    // opaque state.
    static const RenderState none;
    if (pass < 0 || pass >= passCount()) return none;
    return passes_[static_cast<std::size_t>(pass)].state;
}

DefaultTexture Shader::defaultTexture(int property) const {
    for (const auto& [id, d] : defaultTextures_) {
        if (id == property) return d;
    }
    return DefaultTexture::White;
}

// Works from the parsed text and needs no device. A uniform that a stage declares but never uses
// still counts, even if the compiler drops it from the program.
bool Shader::hasProperty(int property) const {
    if (defaults_.has(property)) return true;
    for (const auto& [id, d] : defaultTextures_) {
        if (id == property) return true;
    }
    return std::find(declaredUniforms_.begin(), declaredUniforms_.end(), property) !=
           declaredUniforms_.end();
}

bool Shader::isSupported() const {
    Device* device = Device::current();
    if (!device) return false;
    if (compiledSerial_ == device->serial()) return supported_;
    compiled_.clear();  // programs of an earlier device went with it
    // Recorded before compiling so that a failure is remembered as well; otherwise an unsupported
    // shader would be compiled again at every call.
    compiledSerial_ = device->serial();
    supported_ = compile();
    return supported_;
}

bool Shader::compile() const {
    Device* device = Device::current();
    std::string reason = parseError_;
    if (reason.empty()) {
        static const int mvp = propertyToID("_MatrixMVP"), mv = propertyToID("_MatrixMV"),
                         p = propertyToID("_MatrixP"), o2w = propertyToID("_ObjectToWorld"),
                         taps = propertyToID("_TapOffsets"), flip = propertyToID("_FlipClipY");
        std::vector<UniformInfo> uniforms;
        for (std::size_t i = 0; i < passes_.size(); ++i) {
            std::string error;
            ProgramHandle program =
                device->createProgram(passes_[i].vertex, passes_[i].fragment, uniforms, error);
            if (!program) {
                reason = "pass " + std::to_string(i) + ": " + error;
                break;
            }
            CompiledPass cp;
            cp.deviceSerial = device->serial();
            cp.program = program;
            cp.state = passes_[i].state;
            int unit = 0;
            for (const UniformInfo& u : uniforms) {
                int id = propertyToID(u.name);
                if (id == mvp) cp.matrixMVP = u.location;
                else if (id == mv) cp.matrixMV = u.location;
                else if (id == p) cp.matrixP = u.location;
                else if (id == o2w) cp.objectToWorld = u.location;
                else if (id == taps) cp.tapOffsets = u.location;
                else if (id == flip) cp.flipClipY = u.location;
                else {
                    CompiledPass::Uniform bound;
                    bound.property = id;
                    bound.location = u.location;
                    bound.type = u.type;
                    if (u.type == UniformType::Sampler2D) bound.textureUnit = unit++;
                    const bool floats = u.type == UniformType::Float || u.type == UniformType::Vec2 ||
                                        u.type == UniformType::Vec3 || u.type == UniformType::Vec4;
                    if (floats && u.arraySize > 1) {
                        for (int e = 0; e < std::min(u.arraySize, kMaxUniformArray); ++e) {
                            bound.elements.push_back(propertyToID(u.name + std::to_string(e)));
                        }
                    }
                    constexpr std::string_view suffix = "_TexelSize";
                    if (u.name.size() > suffix.size() && u.name.ends_with(suffix)) {
                        bound.texelSizeOf =
                            propertyToID(std::string_view(u.name).substr(0, u.name.size() - suffix.size()));
                    }
                    cp.uniforms.push_back(bound);
                }
            }
            compiled_.push_back(std::move(cp));
        }
    }
    if (reason.empty()) return true;
    for (const CompiledPass& cp : compiled_) device->destroyProgram(cp.program);
    compiled_.clear();
    if (failureLoggedSerial_ != device->serial()) {
        failureLoggedSerial_ = device->serial();
        Log::error("Shader '" + name_ + "' is not supported: " + reason);
    }
    return false;
}

// The bounds are tested first, so an invalid index compiles nothing. The pointer leads into
// compiled_ and is valid only until isSupported() clears that list for another device.
const CompiledPass* Shader::compiledPass(int pass) const {
    if (pass < 0 || pass >= passCount() || !isSupported()) return nullptr;
    return &compiled_[static_cast<std::size_t>(pass)];
}

void Shader::setGlobalFloat(std::string_view name, float v) { setGlobal(propertyToID(name), v); }
void Shader::setGlobalFloat(int id, float v) { setGlobal(id, v); }
void Shader::setGlobalInt(std::string_view name, int v) { setGlobal(propertyToID(name), v); }
void Shader::setGlobalInt(int id, int v) { setGlobal(id, v); }
void Shader::setGlobalVector(std::string_view name, Vector4 v) {
    setGlobal(propertyToID(name), v);
}
void Shader::setGlobalVector(int id, Vector4 v) { setGlobal(id, v); }
void Shader::setGlobalColor(std::string_view name, Color v) { setGlobal(propertyToID(name), v); }
void Shader::setGlobalColor(int id, Color v) { setGlobal(id, v); }
void Shader::setGlobalMatrix(std::string_view name, const Matrix4x4& v) {
    setGlobal(propertyToID(name), v);
}
void Shader::setGlobalMatrix(int id, const Matrix4x4& v) { setGlobal(id, v); }
void Shader::setGlobalTexture(std::string_view name, Texture* t) {
    // A null texture stores an empty reference and does not remove the entry, so the unbinding is
    // traced like any other set.
    setGlobal(propertyToID(name), t ? t->ref() : TextureRef{});
}
void Shader::setGlobalTexture(int id, Texture* t) { setGlobal(id, t ? t->ref() : TextureRef{}); }

float Shader::getGlobalFloat(std::string_view name) {
    const PropertyValue* v = cache().globals.find(propertyToID(name));
    if (!v) return 0.0f;
    if (auto* f = std::get_if<float>(v)) return *f;
    // An int global reads as its float value; other types, like an unset name, give 0.
    if (auto* i = std::get_if<int>(v)) return static_cast<float>(*i);
    return 0.0f;
}
Vector4 Shader::getGlobalVector(std::string_view name) {
    const PropertyValue* v = cache().globals.find(propertyToID(name));
    if (!v) return {};
    if (auto* x = std::get_if<Vector4>(v)) return *x;
    // A colour is stored as its own type, so it needs converting here to be read as a vector.
    if (auto* c = std::get_if<Color>(v)) return c->toVector4();
    return {};
}
Texture* Shader::getGlobalTexture(std::string_view name) {
    return getGlobalTexture(propertyToID(name));
}
Texture* Shader::getGlobalTexture(int id) {
    const PropertyValue* v = cache().globals.find(id);
    // Null for an unset id and also for one that holds a value of another type.
    auto* ref = v ? std::get_if<TextureRef>(v) : nullptr;
    return ref ? ref->get() : nullptr;
}
const PropertySheet& Shader::globals() { return cache().globals; }
// Empties the sheet directly and, unlike the setters, writes no trace entry.
void Shader::clearGlobals() { cache().globals.clear(); }

}  // namespace lurk::engine
