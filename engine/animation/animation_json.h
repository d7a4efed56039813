#pragma once

// Internal to the animation module: reading clips and controllers from JSON with messages that
// name the item at fault. Every reader throws ContentError; the public entry points turn it into
// a returned error (fromJson) or let the asset registry report it with the file name (loaders).

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lurk::engine {
class AnimationClip;
}

namespace lurk::engine::animation_json {

using Json = nlohmann::json;

struct ContentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(std::string_view where, std::string_view what);

// Parses text, turning a syntax error into a ContentError.
Json parse(std::string_view text);

// `value` must be an object whose keys are all in `allowed` ("comment" is always allowed).
void requireObject(const Json& value, std::string_view where);
void checkKeys(const Json& object, std::initializer_list<std::string_view> allowed,
               std::string_view where);

// Optional members with a default; a member of the wrong type is a fault.
float number(const Json& object, const char* key, float fallback, std::string_view where);
bool boolean(const Json& object, const char* key, bool fallback, std::string_view where);
std::string text(const Json& object, const char* key, std::string_view fallback,
                 std::string_view where);
// A required string member.
std::string requiredText(const Json& object, const char* key, std::string_view where);

// "\"name\"" with the name made printable.
std::string quoteName(std::string_view name);

// A clip object (inline in a controller or the whole of a clip file).
std::shared_ptr<AnimationClip> parseClip(const Json& value, std::string_view defaultName,
                                         std::string_view where);

}  // namespace lurk::engine::animation_json
