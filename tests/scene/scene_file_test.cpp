/*
 * Checks the way from scene JSON to living objects. Parsing takes the text together with the
 * component and asset registries and gives either a file or one error message, so bad data is
 * caught before a world is touched. instantiateScene then builds and activates all objects in one
 * call, while SceneBuilder does the same in batches with activation as a separate last call. The
 * test components note in a shared list when they wake, which is how the order of activation is
 * observed.
 */
#include "engine/scene/scene_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/content.h"
#include "engine/core/log.h"
#include "engine/scene/assets.h"
#include "engine/scene/component_registry.h"
#include "engine/scene/fields.h"
#include "engine/scene/world.h"
#include "tests/support/test_content.h"

namespace lurk::engine {
namespace {

// The file may give an enum field a value of this type; the load test expects RandomPatrol, which
// differs from the default Stay.
enum class Behavior { Stay = 0, Patrol = 1, RandomPatrol = 2 };

// Used both as a single record and as an array element. Its defaults matter: a key absent from the
// file must leave them in place.
struct Limits {
    float low = 1.0f;
    float high = 5.0f;
    void fields(FieldVisitor& v) {
        v("low", low);
        v("high", high);
    }
};

struct Clip {
    std::string name;
};

// The components are created by the scene code and have no link to the test, so they report
// through this static list. It outlives each test and has to be cleared in SetUp.
std::vector<std::string>& awakeOrder() {
    static std::vector<std::string> order;
    return order;
}

// Exists so that a reference typed on a base class can be tested with a derived component.
class TestBase : public Component {};

class TestTarget : public TestBase {
public:
    int hits = 0;
    void fields(FieldVisitor& v) override { v("hits", hits); }
    void awake() override { awakeOrder().push_back(gameObject().name() + ".TestTarget"); }
};

// Has a field for each kind of value the load test covers. The defaults differ from the values
// expected after loading, so a field that was skipped shows up as a failure.
class TestMover : public Component {
public:
    float speed = 1.0f;
    int count = 0;
    bool loud = false;
    std::string label = "none";
    Vector2 size;
    Vector3 offset;
    Vector4 plane;
    Quaternion turn;
    Color tint;
    Rect area;
    Behavior behavior = Behavior::Stay;
    Limits limits;
    std::vector<Limits> stages;
    // The default is not empty so that the test can see the file's array replace it; appending
    // would leave 9 in front.
    std::vector<float> weights{9.0f};
    std::vector<Ref<GameObject>> points;
    Ref<GameObject> target;
    Ref<TestTarget> buddy;
    Ref<TestTarget> second;
    Ref<Object> anyTarget;
    Ref<TestBase> base;
    Ref<TestTarget> self;
    std::shared_ptr<Clip> clip;
    std::vector<std::shared_ptr<Clip>> clips;

    // What the creation and activation hooks saw.
    bool referencesSetAtAwake = false;
    bool fieldsSetAtEnable = false;

    // These names are the keys a file may use under "fields". The two flags noted by the hooks are
    // left out, so a file cannot set them.
    void fields(FieldVisitor& v) override {
        v("speed", speed);
        v("count", count);
        v("loud", loud);
        v("label", label);
        v("size", size);
        v("offset", offset);
        v("plane", plane);
        v("turn", turn);
        v("tint", tint);
        v("area", area);
        v("behavior", behavior);
        v("limits", limits);
        v("stages", stages);
        v("weights", weights);
        v("points", points);
        v("target", target);
        v("buddy", buddy);
        v("second", second);
        v("anyTarget", anyTarget);
        v("base", base);
        v("self", self);
        v("clip", clip);
        v("clips", clips);
    }
    void awake() override {
        awakeOrder().push_back(gameObject().name() + ".TestMover");
        // Runs inside awake, so it is true just when references to other objects were resolved
        // before the first component woke.
        referencesSetAtAwake = target && buddy && self && points.size() == 3 && points[2];
    }
    // Compares with the values in the test scene, not the defaults: speed starts at 1 and clip at
    // null, so a hook that ran too early leaves the flag false.
    void onEnable() override { fieldsSetAtEnable = speed == 2.5f && clip != nullptr; }
};

// Components and assets as a module would register them, in registries of the test's own.
class SceneFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        components.add<TestMover>("TestMover");
        // The second type names the base, which lets the registry match a TestTarget with a field
        // that holds a TestBase.
        components.add<TestTarget, TestBase>("TestTarget");
        growl = std::make_shared<Clip>(Clip{"growl"});
        step = std::make_shared<Clip>(Clip{"step"});
        // Added in code, so these two names load without a file. The fixture keeps the pointers so
        // that tests can check for the very same asset and not an equal copy.
        assets.add<Clip>("Growl", growl);
        assets.add<Clip>("Step", step);
        // The content folder has no clips: any other name is a missing asset.
        assets.addLoader<Clip>("clip", "clips", ".clip",
                               [](const AssetSource&) { return std::make_shared<Clip>(); });
        awakeOrder().clear();
    }

    SceneFileResult parse(const std::string& text) {
        // The label stands in for a real path; error messages are expected to begin with it.
        return SceneFile::parse(text, "scenes/test_case.json", components, assets);
    }

    ComponentRegistry components;
    AssetRegistry assets;
    std::shared_ptr<Clip> growl;
    std::shared_ptr<Clip> step;
};

// Gives the first match, or null. Names may repeat within a scene, so an object with a shared name
// has to be taken by its index instead.
GameObject* named(const std::vector<Ref<GameObject>>& objects, std::string_view name) {
    for (const auto& r : objects) {
        if (r && r->name() == name) return r.get();
    }
    return nullptr;
}

// Placement passes through rotations, where rounding makes exact comparison too strict.
void expectNear(Vector3 a, Vector3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST_F(SceneFileTest, LoadsObjectsHierarchyFieldsAndReferences) {
    LogCapture log;
    SceneFileResult parsed = SceneFile::load(lurk::tests::testContent(), "test_objects.json", components, assets);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(parsed.file->label(), "scenes/test_objects.json");

    World world;
    auto objects = instantiateScene(world, parsed.file, 7);
    // An assertion, not an expectation, because objects[6] is read further down.
    ASSERT_EQ(objects.size(), 9u);
    EXPECT_EQ(log.count(LogLevel::Error), 0u);
    for (const auto& o : objects) EXPECT_EQ(o->scene(), 7);

    GameObject* level = named(objects, "Level");
    GameObject* wp0 = named(objects, "Wp0");
    GameObject* wp1 = named(objects, "Wp1");
    GameObject* enemy = named(objects, "Enemy");
    GameObject* buddy = named(objects, "Buddy");
    GameObject* lateChild = named(objects, "Late child");
    GameObject* lateParent = named(objects, "LateParent");
    // The pointers are used without further checks below, so a missing object has to end the test
    // here.
    ASSERT_TRUE(level && wp0 && wp1 && enemy && buddy && lateChild && lateParent);

    // Identity and hierarchy; the file gives local placement.
    EXPECT_EQ(enemy->tag(), "Enemy");
    EXPECT_EQ(enemy->layer(), 8);
    EXPECT_EQ(level->tag(), "Untagged");
    EXPECT_EQ(wp0->transform().parent(), &level->transform());
    EXPECT_EQ(wp1->transform().parent(), &level->transform());
    EXPECT_EQ(enemy->transform().parent(), &level->transform());
    EXPECT_EQ(lateChild->transform().parent(), &lateParent->transform());
    expectNear(enemy->transform().localPosition(), {1, 2, 3});
    expectNear(level->transform().localScale(), {2, 2, 2});
    expectNear(level->transform().localEulerAngles(), {0, 90, 0});
    expectNear(enemy->transform().localEulerAngles(), {0, 0, 90});
    // Level turned by 90 degrees about y and scaled by 2: local +z of 1 lands at +x of 2.
    expectNear(wp0->transform().position(), {12, 0, 0});

    // Active flags.
    EXPECT_TRUE(enemy->activeInHierarchy());
    // The flag comes from the file. Its two components exist and can be referenced, yet they must
    // not wake.
    EXPECT_FALSE(buddy->activeSelf());
    EXPECT_TRUE(lateChild->activeInHierarchy());

    // Designer fields of every kind.
    auto* mover = enemy->getComponent<TestMover>();
    ASSERT_NE(mover, nullptr);
    EXPECT_EQ(mover->speed, 2.5f);
    EXPECT_EQ(mover->count, 7);
    EXPECT_TRUE(mover->loud);
    EXPECT_EQ(mover->label, "grunt");
    EXPECT_EQ(mover->size, (Vector2{4, 5}));
    EXPECT_EQ(mover->offset, (Vector3{1, -2, 3.5f}));
    EXPECT_EQ(mover->plane, (Vector4{0, 1, 0, -2}));
    expectNear(mover->turn.eulerAngles(), {0, 180, 0});
    EXPECT_EQ(mover->tint, (Color{1, 0.5f, 0.25f, 1}));
    EXPECT_EQ(mover->area, (Rect{0, 0, 640, 480}));
    EXPECT_EQ(mover->behavior, Behavior::RandomPatrol);
    EXPECT_EQ(mover->limits.low, -1.0f);
    EXPECT_EQ(mover->limits.high, 9.0f);
    ASSERT_EQ(mover->stages.size(), 2u);
    EXPECT_EQ(mover->stages[0].low, 0.5f);
    EXPECT_EQ(mover->stages[0].high, 5.0f);  // absent: the default stays
    EXPECT_EQ(mover->stages[1].high, 3.0f);
    // The default single 9 is gone: an array in the file replaces the whole vector.
    EXPECT_EQ(mover->weights, (std::vector<float>{0.25f, 0.75f, 1.0f}));

    // References: by name, by id, to components bare and by type and index, through a base.
    ASSERT_EQ(mover->points.size(), 3u);
    EXPECT_EQ(mover->points[0].get(), wp0);
    EXPECT_EQ(mover->points[1].get(), wp1);
    EXPECT_EQ(mover->points[2].get(), lateChild);
    EXPECT_EQ(mover->target.get(), buddy);
    auto buddyTargets = buddy->getComponents<TestTarget>();
    // Buddy carries the same component type twice, so a reference needs an index to reach the
    // second; the bare form takes the first.
    ASSERT_EQ(buddyTargets.size(), 2u);
    EXPECT_EQ(mover->buddy.get(), buddyTargets[0]);
    EXPECT_EQ(mover->second.get(), buddyTargets[1]);
    EXPECT_EQ(buddyTargets[0]->hits, 1);
    EXPECT_EQ(buddyTargets[1]->hits, 2);
    EXPECT_FALSE(buddyTargets[1]->enabled());
    EXPECT_EQ(mover->base.get(), buddyTargets[0]);
    EXPECT_EQ(mover->self.get(), enemy->getComponent<TestTarget>());
    EXPECT_EQ(enemy->getComponent<TestTarget>()->hits, 3);
    // Two objects are named "Crate", so the name cannot select one. Objects come back in file
    // order, which makes index 6 dependable.
    GameObject* crateB = objects[6].get();
    EXPECT_EQ(crateB->name(), "Crate");
    EXPECT_EQ(mover->anyTarget.get(), crateB);

    // Assets by name, shared with the registry's cache.
    EXPECT_EQ(mover->clip, growl);
    ASSERT_EQ(mover->clips.size(), 3u);
    EXPECT_EQ(mover->clips[0], step);
    EXPECT_EQ(mover->clips[1], growl);
    // A null element keeps its place in the array and is not dropped, hence the size of three.
    EXPECT_EQ(mover->clips[2], nullptr);

    // Activation in file order, once everything was set; a child listed before its parent
    // wakes with its parent; the inactive object's components have not woken.
    EXPECT_TRUE(mover->referencesSetAtAwake);
    EXPECT_TRUE(mover->fieldsSetAtEnable);
    // Enemy's two components wake in the order they are listed. "Crate.TestTarget" appears twice
    // because there are two crates, and Buddy's two components do not appear at all.
    EXPECT_EQ(awakeOrder(),
              (std::vector<std::string>{"Enemy.TestMover", "Enemy.TestTarget", "Crate.TestTarget",
                                        "Crate.TestTarget", "LateParent.TestTarget",
                                        "Late child.TestTarget"}));
}

TEST_F(SceneFileTest, BuildsInBatchesWithNothingAwakeUntilActivation) {
    SceneFileResult parsed = SceneFile::load(lurk::tests::testContent(), "test_objects.json", components, assets);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    World world;
    SceneBuilder builder(world, parsed.file, 3);
    float last = 0.0f;
    int batches = 0;
    // Calls one to four do 4, 8, 12 and 16 of the 18 steps and return false. The fifth does the
    // last two and returns true, so the loop body runs four times.
    while (!builder.build(4)) {
        ++batches;
        EXPECT_GT(builder.fraction(), last);
        last = builder.fraction();
    }
    EXPECT_EQ(batches, 4);  // 9 objects: 18 steps, 4 at a time
    // The fraction measures building alone: it is already 1 although nothing has been activated.
    EXPECT_EQ(builder.fraction(), 1.0f);
    EXPECT_TRUE(awakeOrder().empty());
    // Holds for objects that the file marks as active too; the builder keeps them off so that no
    // hook sees a half-built scene.
    for (const auto& o : builder.objects()) EXPECT_FALSE(o->activeInHierarchy());
    builder.activate();
    EXPECT_EQ(awakeOrder().size(), 6u);
}

TEST_F(SceneFileTest, QuaternionAndEulerRotationsAgree) {
    // Four numbers are read as a quaternion with w last, three as Euler angles in degrees. Half of
    // 90 degrees is 45, whose sine and cosine are both 0.70710678, so both objects turn a quarter
    // about z.
    auto parsed = parse(R"({"objects": [
        {"name": "A", "transform": {"rotation": [0, 0, 0.70710678, 0.70710678]}},
        {"name": "B", "transform": {"rotation": [0, 0, 90]}}]})");
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    World world;
    auto objects = instantiateScene(world, parsed.file, 1);
    // Compares the angle between the rotations and not their components, since a quaternion and
    // its negative describe the same rotation.
    EXPECT_LT(angle(objects[0]->transform().rotation(), objects[1]->transform().rotation()), 0.01f);
}

// Bad files: one message that names the file, the object and the field; nothing is created.
TEST_F(SceneFileTest, BadFilesGiveOneErrorNamingFileObjectAndField) {
    struct Case {
        const char* what;
        const char* text;
        std::vector<const char*> mentions;
    };
    // Left open after "fields". Each short case supplies the fields object and then the closing
    // brackets: in {"sped": 1}}]}]} the first brace ends the fields and the rest end the
    // component, its array, the object, the objects array and the file. The extra object "Wp"
    // gives references something to find.
    const std::string moverWith = R"({"objects": [{"name": "Wp"}, {"name": "Grunt", "components":
        [{"type": "TestMover", "fields": )";
    const std::vector<Case> cases = {
        {"bad JSON", R"({"objects": [ {"name": "A",, ]})", {"not valid JSON", "line 1"}},
        {"not a scene", R"([1, 2])", {"\"objects\" array"}},
        {"unknown top-level key", R"({"objects": [], "objekts": []})", {"\"objekts\""}},
        {"unknown component type",
         R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
         {"object \"A\"", "field \"components[0].type\"", "unknown component type \"Nope\""}},
        {"wrong value type",
         R"({"speed": "fast"}}]}]})",
         {"object \"Grunt\"", "component \"TestMover\"", "field \"speed\"", "expects a number"}},
        {"fraction for an int", R"({"count": 2.5}}]}]})", {"field \"count\"", "whole number"}},
        {"unknown field", R"({"sped": 1}}]}]})", {"field \"sped\"", "unknown field"}},
        {"unknown field in a record",
         R"({"limits": {"lo": 1}}}]}]})",
         {"field \"limits.lo\"", "unknown field"}},
        {"wrong type in a record",
         R"({"limits": {"low": true}}}]}]})",
         {"field \"limits.low\"", "expects a number"}},
        {"short vector",
         R"({"offset": [1, 2]}}]}]})",
         {"field \"offset\"", "[x, y, z]", "array of 2"}},
        {"wrong array element",
         R"({"points": ["Wp", 3]}}]}]})",
         {"field \"points[1]\"", "got a number"}},
        {"dangling reference",
         R"({"target": "Ghost"}}]}]})",
         {"field \"target\"", "no object with the id or name \"Ghost\""}},
        {"component reference to an object without it",
         R"({"buddy": "Wp"}}]}]})",
         {"field \"buddy\"", "has no component that this field can hold"}},
        {"component of the wrong type",
         R"({"buddy": {"object": "Grunt", "component": "TestMover"}}}]}]})",
         {"field \"buddy\"", "cannot be held by this field"}},
        {"component index past the end",
         R"({"self": {"object": "Wp", "component": "TestTarget", "index": 1}}}]}]})",
         {"field \"self\"", "no \"TestTarget\" component"}},
        {"component in an object field",
         R"({"target": {"object": "Wp", "component": "TestTarget"}}}]}]})",
         {"field \"target\"", "holds a scene object"}},
        {"missing asset", R"({"clip": "Roar"}}]}]})", {"field \"clip\"", "\"Roar\"", "missing"}},
        {"asset name that is a path",
         R"({"clip": "../secret"}}]}]})",
         {"field \"clip\"", "not a path"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = c.text;
        // Searching backwards from position 0 can match just at the start, so this asks whether
        // the text is a whole file. Anything else is a fragment that needs the prefix.
        if (text.rfind("{\"objects\"", 0) != 0 && text.rfind("[", 0) != 0) text = moverWith + text;
        LogCapture log;
        SceneFileResult parsed = parse(text);
        EXPECT_FALSE(parsed.ok());
        // With no file there is nothing to instantiate, which is what keeps a bad scene from being
        // partly created.
        EXPECT_EQ(parsed.file, nullptr);
        // A result of 0 demands that the label stands at the very start of the message, not merely
        // somewhere in it.
        EXPECT_EQ(parsed.error.rfind("Scene file \"scenes/test_case.json\": ", 0), 0u)
            << parsed.error;
        for (const char* m : c.mentions) {
            EXPECT_NE(parsed.error.find(m), std::string::npos) << parsed.error << "\nlacks " << m;
        }
        // The message is the caller's to log: parsing logs nothing.
        EXPECT_EQ(log.messages().size(), 0u);
    }
}

// Covers the keys of objects themselves, where the test above covers component fields. Parent
// links are resolved while parsing, so missing parents, loops and ambiguous names fail before an
// object exists.
TEST_F(SceneFileTest, BadObjectsAndParentsAreRefused) {
    struct Case {
        const char* what;
        const char* objects;
        std::vector<const char*> mentions;
    };
    // Each text is one or more elements of the "objects" array. Messages carry the element's index
    // as well as its name, because a name can be shared or, as with the number 5, unusable. Two
    // objects called "Twin" are allowed by themselves; the error belongs to the third, which
    // refers to them by that name.
    const std::vector<Case> cases = {
        {"unknown object key",
         R"({"name": "A", "postion": [0, 0, 0]})",
         {"object \"A\" (objects[0])", "field \"postion\"", "unknown key"}},
        {"layer out of range", R"({"name": "A", "layer": 40})", {"field \"layer\"", "0 to 31"}},
        {"tag not a string", R"({"name": "A", "tag": 3})", {"field \"tag\"", "expects a string"}},
        {"active not a bool", R"({"name": "A", "active": 1})", {"field \"active\""}},
        {"bad transform",
         R"({"name": "A", "transform": {"position": [0, "up", 0]}})",
         {"field \"transform.position\"", "element 1"}},
        {"zero quaternion",
         R"({"name": "A", "transform": {"rotation": [0, 0, 0, 0]}})",
         {"field \"transform.rotation\"", "non-zero"}},
        {"missing parent",
         R"({"name": "A", "parent": "Nobody"})",
         {"field \"parent\"", "\"Nobody\""}},
        {"own parent", R"({"name": "A", "parent": "A"})", {"field \"parent\"", "own parent"}},
        {"parent cycle",
         R"({"name": "A", "parent": "B"}, {"name": "B", "parent": "C"},
                            {"name": "C", "parent": "A"})",
         {"object \"A\"", "field \"parent\"", "loops"}},
        {"ambiguous name",
         R"({"name": "Twin"}, {"name": "Twin"}, {"name": "C", "parent": "Twin"})",
         {"object \"C\" (objects[2])", "2 objects are named \"Twin\"", "\"id\""}},
        {"duplicate id",
         R"({"name": "A", "id": "x"}, {"name": "B", "id": "x"})",
         {"object \"B\"", "field \"id\"", "already used"}},
        {"name not a string", R"({"name": 5})", {"objects[0]", "field \"name\""}},
        {"unknown component key",
         R"({"name": "A", "components": [{"type": "TestTarget",
                                      "feilds": {}}]})",
         {"field \"components[0].feilds\"", "unknown key"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SceneFileResult parsed = parse(std::string("{\"objects\": [") + c.objects + "]}");
        EXPECT_FALSE(parsed.ok());
        for (const char* m : c.mentions) {
            EXPECT_NE(parsed.error.find(m), std::string::npos) << parsed.error << "\nlacks " << m;
        }
    }
}

TEST_F(SceneFileTest, MissingFileAndRefusedNamesAreErrors) {
    LogCapture log;
    // A well-formed name with no file behind it gives an error result that names the path under
    // the scenes folder.
    auto missing = SceneFile::load(Content(), "test_no_such_scene.json", components, assets);
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(missing.error.find("\"scenes/test_no_such_scene.json\": not found"),
              std::string::npos);
    // Climbing out of the scenes folder must fail too; here the failure alone is checked, not the
    // wording.
    auto outside = SceneFile::load(Content(), "../CMakeLists.txt", components, assets);
    EXPECT_FALSE(outside.ok());
}

}  // namespace
}  // namespace lurk::engine
