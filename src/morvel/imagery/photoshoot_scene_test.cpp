// CTest label: photoshoot
// The photo shoot's reading of a design: which level of the component tree
// gives the scene, what is left out by name and by visibility, and the
// picked points read from selection inputs.
#include "morvel/imagery/photoshoot_scene.h"

#include <gtest/gtest.h>

#include "host/core/user_interface.h"
#include "host/fusion/brep.h"
#include "host/fusion/sketch.h"
#include "host/core/command_driver.h"
#include "host/core/controls.h"
#include "host/core/test_support_ui.h"
#include "morvel/core/log.h"
#include "morvel/imagery/test_support_photoshoot.h"
#include "util/text.h"

namespace {

namespace ps = morvel::photoshoot;
namespace fusion = host::fusion;
using morvel::camera::WorldBox;
using ps::test::cabinet;
using ps::test::group;
using host::Ptr;

// Units 60 cm wide stand side by side along x, 60 deep and 90 high: unit_at(2) runs from x = 120
// to x = 180.
WorldBox unit_at(int i) { return {60.0 * i, 0, 0, 60.0 * i + 60, 60, 90}; }

// Gives each test an empty design and its root component. Some tests call SetUp again in their
// body to start over with a fresh design, so it must work more than once per test.
class SceneScan : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes before the design is fetched, so that design_ and root_ belong to the
        // new host state and not to the one just dropped.
        host::test::reset();
        morvel::log::clear_recent_entries();
        design_ = ps::test::active_design();
        root_ = design_->rootComponent();
    }
    void TearDown() override { host::test::reset(); }
    Ptr<fusion::Design> design_;
    Ptr<fusion::Component> root_;
};

// The top level gives one box, Kitchen, which is not more than two, so the leaves are read.
// Kitchen has children and is no leaf itself, which leaves exactly the 12 cabinets.
TEST_F(SceneScan, AGroupedKitchenOfTwelveCabinetsIsReadFromItsLeaves) {
    auto kitchen = group(root_, "Kitchen");
    for (int i = 0; i < 12; ++i) cabinet(kitchen->component(), "Cabinet_" + std::to_string(i + 1), unit_at(i));
    const ps::Scene scene = ps::_gather_boxes(design_);
    EXPECT_EQ(scene.source, "leaf occurrences");
    ASSERT_EQ(scene.boxes.size(), 12u);
    EXPECT_EQ(scene.names.front(), "Cabinet_1");
    EXPECT_EQ(scene.names.back(), "Cabinet_12");
    // The last unit runs from x = 660 to x = 720; comparing all six numbers also checks the order
    // in which the box is filled.
    const WorldBox expected = unit_at(11);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(scene.boxes.back()[k], expected[k], 1e-9) << k;
}

TEST_F(SceneScan, TheLevelFollowsHowManyBoxesEachLevelGives) {
    struct Case {
        const char* what;
        std::function<void(const Ptr<fusion::Component>&)> build;
        std::size_t boxes;
        std::string source;
        std::string last_name;
    } cases[] = {
        {"three top-level, one a grouped kitchen: no finer level",
         [](const Ptr<fusion::Component>& root) {
             // Kitchen, Tall and Island make three boxes, one over the limit of two, so the six
             // units inside Kitchen are never looked at.
             auto k = group(root, "Kitchen");
             for (int i = 0; i < 6; ++i) cabinet(k->component(), "Unit_" + std::to_string(i), unit_at(i));
             cabinet(root, "Tall", unit_at(8));
             cabinet(root, "Island", {0, 200, 0, 200, 290, 90});
         },
         3, "top-level occurrences", "Island"},
        {"two cabinets and a root body: the body is added last",
         [](const Ptr<fusion::Component>& root) {
             // Two boxes send the scan on. The leaves are the same two cabinets and change
             // nothing, and one body is not more than two boxes, so it is appended.
             cabinet(root, "Base_1", unit_at(0));
             cabinet(root, "Base_2", unit_at(1));
             host::testing_model::box_body(root, 200, 0, 260, 60, 0, 90, "Loose_Body");
         },
         3, "top-level occurrences + root bodies", "Loose_Body"},
        {"five root bodies and no occurrence",
         [](const Ptr<fusion::Component>& root) {
             // No occurrence means 0 boxes at both occurrence levels; five bodies outnumber them
             // and become the scene, with no "top-level" in the source.
             for (int i = 0; i < 5; ++i)
                 host::testing_model::box_body(root, 60.0 * i, 0, 60.0 * i + 60, 60, 0, 90, "Body_" + std::to_string(i));
         },
         5, "root bodies", "Body_4"},
        {"an empty design", [](const Ptr<fusion::Component>&) {}, 0, "top-level occurrences", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case on an empty design; otherwise the components of the earlier cases would
        // be counted as well.
        SetUp();
        c.build(root_);
        const ps::Scene scene = ps::_gather_boxes(design_);
        EXPECT_EQ(scene.boxes.size(), c.boxes);
        EXPECT_EQ(scene.names.size(), c.boxes);
        EXPECT_EQ(scene.source, c.source);
        // The empty design has no last name to compare, and back() must not be called on an empty
        // list.
        if (!c.last_name.empty() && !scene.names.empty()) {
            EXPECT_EQ(scene.names.back(), c.last_name);
        }
    }
}

// The Sheet_N boards of a nested layout, a failed layout's boards, the room's
// walls and an appliance's parts sit below components whose names say what
// they are; at the leaf level they used to pass as cabinets.
TEST_F(SceneScan, AKitchenWithANestedAndAFailedLayoutBesideItKeepsNoBoard) {
    // At the top level only Kitchen passes the name test, so one box is left and the leaves are
    // read. There are ten of them, and six have names that pass on their own, such as "Sheet_1"
    // and "Wall_North"; only the walk up to their parents keeps them out.
    auto kitchen = group(root_, "Kitchen");
    for (int i = 0; i < 4; ++i) cabinet(kitchen->component(), "Cabinet_" + std::to_string(i + 1), unit_at(i));
    auto nest = group(root_, "Nest - Plywood 16mm Grey");
    for (int i = 0; i < 3; ++i) cabinet(nest->component(), "Sheet_" + std::to_string(i + 1), {500.0 + 130 * i, 0, 0, 622.0 + 130 * i, 244, 1.6});
    auto failed = group(root_, "Failed_Nesting_Layout");
    cabinet(failed->component(), "Sheet_1", {900, 0, 0, 1022, 244, 1.6});
    auto room = group(root_, "Room");
    cabinet(room->component(), "Wall_North", {0, 300, 0, 400, 310, 250});
    auto appliances = group(root_, "Appliances");
    cabinet(appliances->component(), "Fridge_Door", {300, 0, 0, 360, 60, 200});

    const ps::Scene scene = ps::_gather_boxes(design_);
    EXPECT_EQ(scene.source, "leaf occurrences");
    // The whole list is compared, so one stray board fails the test even if every cabinet is
    // present.
    EXPECT_EQ(scene.names, (std::vector<std::string>{"Cabinet_1", "Cabinet_2", "Cabinet_3", "Cabinet_4"}));
}

TEST_F(SceneScan, NamesThatAreNeverPhotographed) {
    struct Case {
        const char* name;
        bool skipped;
    } cases[] = {
        {"Nest - Plywood 16mm Grey", true}, {"  ROOM", true},           {"Appliance_Fridge", true},
        {"Failed_Nesting_Layout (2)", true}, {"Kitchen room", false},  {"Sheet_1", false},
        {"", false},                         {"Cabinet_1", false},
    };
    // The match is at the start of the stripped name: "  ROOM" is skipped and "Kitchen room" is
    // not, while the "(2)" after the failed layout's name makes no difference. "Sheet_1" passes
    // here, which is why the path has to be judged too.
    for (const auto& c : cases) EXPECT_EQ(ps::_skip_name(c.name), c.skipped) << "'" << c.name << "'";
}

// First checks what visibility removes, then makes single host reads fail to see how much of the
// scene each failure costs: one item inside an occurrence, a whole level when the children are
// counted.
TEST_F(SceneScan, HiddenThingsAreLeftOutAndFailuresCostOnlyTheirOwnItem) {
    auto off = cabinet(root_, "Bulb_Off", unit_at(0));
    off->isLightBulbOn(false);
    auto hidden_parent = group(root_, "Hidden_Group");
    cabinet(hidden_parent->component(), "Inside_Hidden", unit_at(1));
    // Inside_Hidden keeps its own bulb on, so the leaf scan cannot drop it by that. If it got
    // through, two leaves would outnumber the one top-level box and the source below would read
    // "leaf occurrences".
    hidden_parent->isLightBulbOn(false);
    auto kept = cabinet(root_, "Kept", unit_at(2));
    auto hidden_body = host::testing_model::box_body(root_, 0, 100, 60, 160, 0, 90, "Hidden_Body");
    hidden_body->isLightBulbOn(false);
    // Shows that a root body is kept even though its name starts like a skipped component's.
    host::testing_model::box_body(root_, 100, 100, 160, 160, 0, 90, "Room_Body");

    ps::Scene scene = ps::_gather_boxes(design_);
    // Kept is the one box at both occurrence levels, and one visible body does not outnumber it,
    // so the body is appended after it.
    EXPECT_EQ(scene.names, (std::vector<std::string>{"Kept", "Room_Body"}));
    EXPECT_EQ(scene.source, "top-level occurrences + root bodies");

    // A failure inside one occurrence drops that occurrence, with a warning.
    host::test::add_fault({.member = "Occurrence::boundingBox", .object = kept.get()});
    scene = ps::_gather_boxes(design_);
    // With Kept unreadable there are 0 boxes, so the one visible body replaces the empty scene.
    EXPECT_EQ(scene.names, (std::vector<std::string>{"Room_Body"}));
    EXPECT_EQ(ps::test::log_count("an occurrence left out"), 2u) << "the top level and the leaf level read it";
    // The fault stays active over several reads, as the count of two shows, so it is removed
    // before the next part.
    host::test::clear_faults();

    // Two cabinets at the top: a failure reading any one's children gives up
    // the whole leaf level, which would have found three.
    SetUp();
    // A and B give two boxes at the top; the leaves are A, B1 and B2, and three beat two.
    auto a = cabinet(root_, "A", unit_at(0));
    auto b = group(root_, "B");
    cabinet(b->component(), "B1", unit_at(1));
    cabinet(b->component(), "B2", unit_at(2));
    EXPECT_EQ(ps::_gather_boxes(design_).source, "leaf occurrences");
    host::test::add_fault({.member = "Occurrence::childOccurrences", .object = a.get()});
    scene = ps::_gather_boxes(design_);
    // The leaf level is lost, not just A: B1 and B2 are missing although their own reads would
    // succeed. The top-level pair found earlier stands.
    EXPECT_EQ(scene.names, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(scene.source, "top-level occurrences");
    EXPECT_EQ(ps::test::log_count("the leaf occurrences"), 1u);
}

TEST_F(SceneScan, PickedPointsAreWorldPositionsInSelectionOrder) {
    auto comp = root_;
    auto planes = comp->constructionPlanes();
    auto in = planes->createInput();
    // The sketch lies on a plane 50 cm up, so a point drawn at (10, 20, 0) must come back with z =
    // 50. On the base plane, sketch and world coordinates could not be told apart.
    in->setByOffset(comp->xYConstructionPlane(), host::core::ValueInput::createByReal(50));
    auto sk = comp->sketches()->add(planes->add(in));
    auto p1 = sk->sketchPoints()->add(host::core::Point3D::create(10, 20, 0));
    auto p2 = sk->sketchPoints()->add(host::core::Point3D::create(-5, 7.5, 0));
    auto body = host::testing_model::box_body(comp, 0, 0, 10, 10, 0, 10);
    auto edge = body->edges()->item(0);
    auto vertex = body->vertices()->item(0);
    auto cp = ps::test::construction_point(comp, "P", {1, 2, 3});

    EXPECT_EQ(ps::_point_of(p1), (ps::Vec3{10, 20, 50}));
    EXPECT_EQ(ps::_point_of(cp), (ps::Vec3{1, 2, 3}));
    // The expected value is the vertex's own geometry, so the test does not depend on which corner
    // comes first.
    const auto v = vertex->geometry();
    EXPECT_EQ(ps::_point_of(vertex), (ps::Vec3{v->x(), v->y(), v->z()}));
    // An edge and a sketch are valid entities with no single position, so they give none instead
    // of an error.
    EXPECT_FALSE(ps::_point_of(edge));
    EXPECT_FALSE(ps::_point_of(sk));

    auto ui = host::core::Application::get()->userInterface();
    auto def = ui->commandDefinitions()->addButtonDefinition("PickTest", "PickTest", "");
    def->commandCreated().add(uitest::on_created([](const Ptr<host::core::CommandCreatedEventArgs>& a) {
        a->command()->commandInputs()->addSelectionInput("sel", "Points", "pick")->setSelectionLimits(0, 0);
        // This input is here only to be asked for points later, as an input of the wrong kind.
        a->command()->commandInputs()->addStringValueInput("txt", "Text", "");
    }));
    auto run = host::test::start_command("PickTest");
    // The picks run against the order of creation, with an edge between them. The result must be
    // p2 then p1, with no gap or placeholder for the edge.
    run.select("sel", p2);
    run.select("sel", edge);
    run.select("sel", p1);
    // The inputs are read while the command is still open; it is cancelled only after the last
    // check.
    const auto inputs = run.command()->commandInputs();
    EXPECT_EQ(ps::_capture_points(inputs, "sel"), (std::vector<ps::Vec3>{{-5, 7.5, 50}, {10, 20, 50}}));
    EXPECT_TRUE(ps::_capture_points(inputs, "nothing").empty());
    EXPECT_TRUE(ps::_capture_points(inputs, "txt").empty());
    run.cancel();
}

}  // namespace
