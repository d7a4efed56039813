/*
 * Checks that one fields() list per type serves both reading and writing. A Lister walks the list
 * and records each value it handles under a dotted path. findFloatField takes such a path and
 * gives a pointer to the live member, so a write through it changes the component itself.
 */
#include "engine/scene/fields.h"

#include <gtest/gtest.h>

#include <map>

#include "engine/scene/world.h"

namespace lurk::engine {
namespace {

enum class Mode { Off = 0, On = 1, Auto = 2 };

struct Limits {
    float low = 1.0f;
    float high = 5.0f;
    // A record needs no base class; a member function of this shape is enough for the visitor to
    // go into it.
    void fields(FieldVisitor& v) {
        v("low", low);
        v("high", high);
    }
};

class Designed : public Component {
public:
    float speed = 3.5f;
    int count = 2;
    bool loud = true;
    std::string label = "x";
    Vector3 offset{1, 2, 3};
    Mode mode = Mode::Auto;
    Limits limits;
    std::vector<float> weights{0.5f, 0.25f};
    Ref<GameObject> target;

    void fields(FieldVisitor& v) override {
        v("speed", speed);
        v("count", count);
        v("loud", loud);
        v("label", label);
        v("offset", offset);
        v("mode", mode);
        v("limits", limits);
        v("weights", weights);
        v("target", target);
    }
};

// Lists the fields it meets as "path=value" for the kinds a designer sets most.
class Lister : public FieldVisitorBase {
public:
    std::vector<std::string> seen;
    std::vector<std::string> records;
    void field(std::string_view n, float& v) override { add(n, std::to_string(v)); }
    void field(std::string_view n, int& v) override { add(n, std::to_string(v)); }
    void field(std::string_view n, bool& v) override { add(n, v ? "true" : "false"); }
    void field(std::string_view n, std::string& v) override { add(n, v); }
    void reference(std::string_view n, ObjectId& id, std::type_index) override {
        add(n, id.isNone() ? "none" : "set");
    }
    // The name stays on the stack until endRecord, so fields met in between get it as a prefix.
    // Returning true lets the walk enter the record.
    bool beginRecord(std::string_view n) override {
        records.emplace_back(n);
        return true;
    }
    void endRecord() override { records.pop_back(); }
    void add(std::string_view n, const std::string& v) {
        std::string path;
        // With "limits" open, "low" becomes "limits.low=1.000000"; at the top level the prefix is
        // empty.
        for (const auto& r : records) path += r + ".";
        seen.push_back(path + std::string(n) + "=" + v);
    }
};

TEST(Fields, OneListServesReadingAndWriting) {
    World world;
    auto& d = world.createObject().addComponent<Designed>();
    Lister lister;
    d.fields(lister);
    // The enum arrives through the int overload, so Auto reads as 2. Array elements come with an
    // empty name, which gives "=0.500000". The vector is absent because Lister has no overload for
    // it.
    EXPECT_EQ(lister.seen, (std::vector<std::string>{
                               "speed=3.500000", "count=2", "loud=true", "label=x", "mode=2",
                               "limits.low=1.000000", "limits.high=5.000000", "=0.500000",
                               "=0.250000", "target=none"}));

    float* high = findFloatField(d, "limits.high");
    ASSERT_NE(high, nullptr);
    *high = 9.0f;
    EXPECT_EQ(d.limits.high, 9.0f);
    // An unknown last part gives null even though the record before it exists.
    EXPECT_EQ(findFloatField(d, "limits.missing"), nullptr);
    EXPECT_EQ(d.weights.size(), 2u);  // walking arrays leaves them as they were
}

}  // namespace
}  // namespace lurk::engine
