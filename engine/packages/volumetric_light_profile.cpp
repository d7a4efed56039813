/*
 * Turns a JSON file of named settings into a shared light profile, and registers that loader for
 * the content system. The loader starts from a fresh profile and lets it present its own fields to
 * a reader, which overwrites those the file gives, so absent settings keep their defaults. The
 * reader also remembers the names it found; afterwards the loader compares them with the file's
 * keys to catch misspelt ones. Each failure is thrown as a runtime_error with a readable reason,
 * and no partly filled profile is returned.
 */
#include "engine/packages/volumetric_light_profile.h"

#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>

#include "engine/core/content.h"
#include "engine/core/log.h"
#include "engine/scene/assets.h"

namespace lurk::engine {

void VolumetricLightProfile::fields(FieldVisitor& v) { visitVolumetricSettings(*this, v); }

namespace {

using json = nlohmann::json;

// Names inside reasons go in single quotes: the registry escapes double quotes.
// Reads the settings a profile file gives into the profile's fields, through the profile's one
// field list. A value of the wrong kind throws, naming the setting.
class ProfileReader final : public FieldVisitorBase {
public:
    // Holds a reference, so the JSON must outlive the reader; it must also be an object, which the
    // loader checks first.
    explicit ProfileReader(const json& settings) : settings_(settings) {}

    void field(std::string_view name, float& value) override {
        if (const json* j = find(name)) value = number(name, *j);
    }
    void field(std::string_view name, int& value) override {
        if (const json* j = find(name)) {
            // A number written with a decimal point counts as a float here: 8 is accepted, 8.0 is
            // refused.
            if (!j->is_number_integer()) fail(name, "expects a whole number");
            value = j->get<int>();
        }
    }
    void field(std::string_view name, bool& value) override {
        if (const json* j = find(name)) {
            if (!j->is_boolean()) fail(name, "expects true or false");
            value = j->get<bool>();
        }
    }
    void field(std::string_view name, Vector3& value) override {
        if (const json* j = find(name)) {
            const auto v = numbers(name, *j, 3, 3);
            value = {v[0], v[1], v[2]};
        }
    }
    void field(std::string_view name, Color& value) override {
        if (const json* j = find(name)) {
            const auto v = numbers(name, *j, 3, 4);
            // Alpha may be left out: [1, 0.5, 0] gives an opaque colour with alpha 1.
            value = {v[0], v[1], v[2], v.size() > 3 ? v[3] : 1.0f};
        }
    }

    const std::set<std::string>& seen() const { return seen_; }

private:
    // Null means the file lacks the setting, and the caller then leaves the field untouched.
    const json* find(std::string_view name) {
        const auto it = settings_.find(std::string(name));
        if (it == settings_.end()) return nullptr;
        seen_.insert(std::string(name));
        return &*it;
    }
    [[noreturn]] static void fail(std::string_view name, std::string_view why) {
        throw std::runtime_error("the setting '" + std::string(name) + "' " + std::string(why));
    }
    static float number(std::string_view name, const json& j) {
        if (!j.is_number()) fail(name, "expects a number");
        return j.get<float>();
    }
    static std::vector<float> numbers(std::string_view name, const json& j, std::size_t least,
                                      std::size_t most) {
        if (!j.is_array() || j.size() < least || j.size() > most) {
            // Equal bounds read "an array of 3 numbers"; differing ones read "3 to 4 numbers".
            fail(name, "expects an array of " + std::to_string(least) +
                           (least == most ? "" : " to " + std::to_string(most)) + " numbers");
        }
        std::vector<float> out;
        for (const json& e : j) out.push_back(number(name, e));
        return out;
    }

    const json& settings_;
    std::set<std::string> seen_;
};

std::shared_ptr<VolumetricLightProfile> loadProfile(const AssetSource& source) {
    const auto text = Content::readText(source.file);
    if (!text) throw std::runtime_error("the file cannot be read");
    // With exceptions turned off, malformed text yields a discarded value, so both failures share
    // one message below.
    const json j = json::parse(*text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        throw std::runtime_error("the file must hold a JSON object of settings");
    }
    auto profile = std::make_shared<VolumetricLightProfile>();
    ProfileReader reader(j);
    profile->fields(reader);
    // Must follow the field walk, since only then does the seen set hold every key the profile
    // knows.
    for (const auto& [key, value] : j.items()) {
        if (!reader.seen().count(key)) {
            throw std::runtime_error("unknown setting '" + printable(key) + "'");
        }
    }
    const int blend = static_cast<int>(profile->blendMode);
    // The reader checks only the kind of a value, so a whole number outside the enum, such as 3,
    // is stopped here.
    if (blend < 0 || blend > 2) {
        throw std::runtime_error("the setting 'blendMode' must be 0, 1 or 2");
    }
    return profile;
}

}  // namespace

void registerVolumetricProfileAssets(AssetRegistry& assets) {
    assets.addLoader<VolumetricLightProfile>("volumetricLightProfile", "volumetric", ".json",
                                             loadProfile);
}

}  // namespace lurk::engine
