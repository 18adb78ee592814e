// CTest label: pricing
// What the pricing command reads from the model: the priced bodies and the
// exclusion boxes, counts and hardware from feature records and names, the
// per-linear-metre measures with the floor rule, and the sheet-yield
// estimate; on a small headless kitchen with one cabinet placed twice.
#include "morvel/pricing/quote_tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "host/core/application.h"
#include "host/core/materials.h"
#include "host/core/command_driver.h"
#include "host/core/controls.h"
#include "morvel/core/log.h"
#include "morvel/pricing/test_support_quote.h"
#include "morvel/pure/standards_store/standards.h"
#include "morvel/pure/standards_store/test_support_settings.h"
#include "takeoff/hosted/host_body.h"
#include "util/json.h"
#include "util/text.h"

namespace qt = morvel::quote_tool;
namespace pr = morvel::pricing;
namespace core = host::core;
using morvel::testing::QuoteKitchen;
using namespace host::testing_model;

namespace {

class QuoteModel : public ::testing::Test {
protected:
    void SetUp() override {
        host::test::reset();
        morvel::standards::set_active(util::OrderedJson::object());
        morvel::log::clear_recent_entries();
        k = QuoteKitchen::make();
    }
    void TearDown() override {
        morvel::standards::set_active(util::OrderedJson::object());
        host::test::reset();
    }
    // The detailed road's engine over `bodies`, with the dialog's default
    // exclusions.
    takeoff::TakeoffGenerator extracted(const qt::Bodies& bodies,
                                        const std::set<std::string>& ex = {"countertop", "glass", "aluminum", "scene"}) {
        takeoff::TakeoffGenerator gen(k.design, units::Unit::Mm);
        gen.extract_components_from_bodies(takeoff::host_bodies(bodies), ex);
        return gen;
    }
    // A scratch component of the root with bare bodies of these names.
    qt::Bodies named(const std::vector<std::string>& names) {
        auto occ = QuoteKitchen::place(k.design, "Scratch", 0, 500, 0);
        qt::Bodies out;
        double x = 0;
        for (const auto& n : names) {
            box_body(occ->component(), x, 0, x + 1, 1, 0, 1, n);
            x += 2;
        }
        for (const auto& b : occ->bRepBodies()->snapshot()) out.push_back(b);
        return out;
    }
    bool logged(std::string_view needle) const {
        for (const auto& e : morvel::log::recent_entries())
            if (util::contains(e, needle)) return true;
        return false;
    }

    morvel::testing::SettingsDir settings_;
    QuoteKitchen k;
};

// A dialog of only the inputs the reads need, built by the test.
host::test::CommandRun dialog(const std::function<void(const Ptr<core::CommandInputs>&)>& build) {
    struct Created : core::CommandCreatedEventHandler {
        std::function<void(const Ptr<core::CommandInputs>&)> build;
        void notify(const Ptr<core::CommandCreatedEventArgs>& args) override { build(args->command()->commandInputs()); }
    };
    auto h = std::make_shared<Created>();
    h->build = build;
    auto ui = core::Application::get()->userInterface();
    static int n = 0;
    const std::string id = "QuoteTest" + std::to_string(++n);
    ui->commandDefinitions()->addButtonDefinition(id, id, "")->commandCreated().add(h);
    return host::test::start_command(id);
}

}  // namespace

TEST_F(QuoteModel, PickedBodiesExclusionBoxesAndCabinetNames) {
    auto run = dialog([](const Ptr<core::CommandInputs>& in) {
        auto sel = in->addSelectionInput("pricingSelection", "Select Bodies", "");
        sel->addSelectionFilter("Bodies");
        sel->addSelectionFilter("Occurrences");
        sel->setSelectionLimits(0, 0);
        in->addBoolValueInput("pxCountertop", "", true, "", true);
        in->addBoolValueInput("pxGlass", "", true, "", true);
        in->addBoolValueInput("pxAluminum", "", true, "", true);
        in->addBoolValueInput("pxScene", "", true, "", true);
    });
    auto inputs = run.command()->commandInputs();
    EXPECT_TRUE(qt::_selected_bodies(inputs).empty());
    const auto door_b = QuoteKitchen::of(k.base_b, {"Cabinet_Door"}).at(0);
    const auto glass = QuoteKitchen::of(k.wall, {"Cabinet_Door_Glass"}).at(0);
    run.select("pricingSelection", door_b);
    run.select("pricingSelection", k.tower);  // an occurrence is no body: dropped
    run.select("pricingSelection", glass);
    run.select("pricingSelection", door_b);  // picked twice, listed twice
    EXPECT_EQ(qt::_selected_bodies(inputs), (qt::Bodies{door_b, glass, door_b}));

    EXPECT_EQ(qt::_exclude_categories(inputs), (std::set<std::string>{"countertop", "glass", "aluminum", "scene"}));
    for (const char* id : {"pxCountertop", "pxGlass", "pxAluminum"}) run.set_check(id, false);
    EXPECT_EQ(qt::_exclude_categories(inputs), (std::set<std::string>{"scene"}));
    run.set_check("pxScene", false);
    EXPECT_TRUE(qt::_exclude_categories(inputs).empty());
    run.cancel();

    // No dialog input at all: nothing picked, nothing excluded.
    auto bare = dialog([](const Ptr<core::CommandInputs>&) {});
    EXPECT_TRUE(qt::_selected_bodies(bare.command()->commandInputs()).empty());
    EXPECT_TRUE(qt::_exclude_categories(bare.command()->commandInputs()).empty());
    bare.cancel();

    // Cabinet names: the component of the placement, the root's for a root body.
    EXPECT_EQ(qt::_cabinet_name_for_body(door_b), "Base_600");
    auto root_body = box_body(k.design->rootComponent(), 0, 0, 1, 1, 0, 1, "Loose");
    EXPECT_EQ(qt::_cabinet_name_for_body(root_body), k.design->rootComponent()->name());
    EXPECT_EQ(qt::_cabinet_name_for_body(nullptr), "");
    host::test::FaultRule rule;
    rule.member = "BRepBody::assemblyContext";
    host::test::add_fault(rule);
    EXPECT_EQ(qt::_cabinet_name_for_body(door_b), "");
    host::test::clear_faults();
}

// Two hinge cups, two pilots and eight shelf pins through the copy's
// proxies; slides and handles by name; cabinets and parts from the priced
// parts only, a placed copy being a cabinet of its own.
TEST_F(QuoteModel, CountsComeFromFeatureRecordsNamesAndPricedParts) {
    const auto bodies_a = QuoteKitchen::of(k.base_a);
    const auto gen = extracted(bodies_a);
    auto got = qt::_gather_counts(gen, bodies_a);
    EXPECT_EQ(got.hardware.hinge, 2);
    EXPECT_EQ(got.hardware.shelf_pin, 8);
    EXPECT_EQ(got.counts.holes, 12);  // the route is no hole
    EXPECT_EQ(got.hardware.drawer_slide, 1);  // Alu_Back_1
    EXPECT_EQ(got.hardware.handle, 1);        // Cabinet_Door
    EXPECT_EQ(got.counts.parts, 5);           // four carcass panels and the door; the aluminium back is excluded
    ASSERT_EQ(got.cabinets.size(), 1u);
    EXPECT_EQ(got.cabinets[0].cabinet, "Base_600");
    EXPECT_EQ(got.cabinets[0].parts, 5);

    // Every body of the kitchen: the copy is priced as a second cabinet; the
    // countertop's only body is excluded, so it has no line, and the glass
    // door is left out of its cabinet's parts but its hinges would count.
    const auto gen_all = extracted(k.bodies);
    got = qt::_gather_counts(gen_all, k.bodies);
    std::vector<std::pair<std::string, int>> lines;
    for (const auto& l : got.cabinets) lines.emplace_back(l.cabinet, l.parts);
    EXPECT_EQ(lines, (std::vector<std::pair<std::string, int>>{
                         {"Base_600", 5}, {"Base_600", 5}, {"Wall_600", 4}, {"Tower_600", 4}, {"Fridge_Surround", 4}}));
    EXPECT_EQ(got.counts.cabinets, 5);
    EXPECT_EQ(got.hardware.hinge, 4);
    EXPECT_EQ(got.counts.holes, 24);
    EXPECT_EQ(got.hardware.drawer_slide, 2);
    EXPECT_EQ(got.hardware.handle, 2);  // the glass door takes no handle by name
    EXPECT_EQ(qt::_hardware_counts(gen_all, k.bodies),
              (std::map<std::string, int>{{"drawer_slide", 2}, {"handle", 2}, {"hinge", 4}, {"shelf_pin", 16}}));

    // Nothing priced, nothing selected.
    takeoff::TakeoffGenerator empty(k.design, units::Unit::Mm);
    got = qt::_gather_counts(empty, {});
    EXPECT_EQ(got.counts.parts, 0);
    EXPECT_EQ(got.counts.holes, 0);
    EXPECT_EQ(got.counts.cabinets, 0);
    EXPECT_EQ(got.hardware.as_map(), (std::map<std::string, int>{{"drawer_slide", 0}, {"handle", 0}, {"hinge", 0}, {"shelf_pin", 0}}));
    // A part record without a body counts as a part and names no cabinet.
    empty.components.push_back(std::make_shared<takeoff::Component>("Loose", 10, 10, 1.8, 1.8, "Plywood"));
    got = qt::_gather_counts(empty, {});
    EXPECT_EQ(got.counts.parts, 1);
    EXPECT_TRUE(got.cabinets.empty());
    // A cover panel and a wall run's bottom skin placed as components of
    // their own, as the build places them: priced as parts, not as cabinets.
    auto cover = QuoteKitchen::place(k.design, "Cabinet 9", 900, 0, 0);
    box_body(cover->component(), 0, 0, 1.8, 60, 0, 220, "Cabinet_MDF_Cover_Panel");
    auto bottom = QuoteKitchen::place(k.design, "MDF_Bottom_Cover_1", 0, 0, 143.2);
    box_body(bottom->component(), 0, 0, 280, 35, 0, 1.8, "Cabinet_MDF_Cover_Bottom");
    auto with_covers = bodies_a;
    for (const auto& occ : {cover, bottom})
        for (const auto& b : QuoteKitchen::of(occ)) with_covers.push_back(b);
    got = qt::_gather_counts(extracted(with_covers), with_covers);
    EXPECT_EQ(got.counts.parts, 7);
    lines.clear();
    for (const auto& l : got.cabinets) lines.emplace_back(l.cabinet, l.parts);
    EXPECT_EQ(lines, (std::vector<std::pair<std::string, int>>{{"Base_600", 5}}));
    EXPECT_EQ(got.counts.cabinets, 1);
}

TEST_F(QuoteModel, SlidesAndHandlesByTheirNames) {
    struct Case {
        const char* name;
        int slide, handle;
    } cases[] = {
        {"Drawer_Back", 1, 0},          {"DRAWER_2_BACK", 1, 0},     {"Alu_Back_3", 1, 0},
        {"Drawer_Back_Panel", 0, 0},    {"Cabinet_Door", 0, 1},      {"Cabinet_Door_Glass", 0, 0},
        {"Door_Alu_Frame", 0, 1},       {"Door_Stile_L", 0, 0},      {"Door_Rail_Top", 0, 0},
        {"Door_Field", 0, 0},           {"Drawer_Front_Panel", 0, 1}, {"Cabinet_Oven_Front_Panel", 0, 0},
        {"Spacer_Front_Panel", 0, 0},   {"Alu_Front_2", 0, 1},       {"My_Alu_Back_1", 0, 0},
        {"", 0, 0},
        // A glass door's leaf is its aluminium frame: one pull on it, none on
        // its pane. An appliance's own doors come with the appliance.
        {"Cabinet_Door_Alu_Frame", 0, 1}, {"Appliance_Oven_Door", 0, 0}, {"Appliance_Fridge_Door_L", 0, 0},
        {"Appliance_Microwave_Door", 0, 0}, {"Appliance_Dishwasher_Front_Panel", 0, 0},
        {"Room_Window_1_Alu_Frame_Left", 0, 0},
    };
    for (const auto& c : cases) {
        const auto bodies = named({c.name});
        takeoff::TakeoffGenerator gen(k.design, units::Unit::Mm);
        const auto got = qt::_gather_counts(gen, bodies);
        EXPECT_EQ(got.hardware.drawer_slide, c.slide) << c.name;
        EXPECT_EQ(got.hardware.handle, c.handle) << c.name;
    }
    // A name that cannot be read adds no slide or handle; its features still count.
    const auto door = QuoteKitchen::of(k.base_a, {"Cabinet_Door"});
    host::test::FaultRule rule;
    rule.member = "BRepBody::name";
    host::test::add_fault(rule);
    takeoff::TakeoffGenerator gen(k.design, units::Unit::Mm);
    const auto got = qt::_gather_counts(gen, door);
    host::test::clear_faults();
    EXPECT_EQ(got.hardware.handle, 0);
    EXPECT_EQ(got.hardware.hinge, 2);
    EXPECT_TRUE(logged("Pricing: reading a body's name"));

    // A gola cabinet grips its fronts by the channel the build cut into it
    // (its sketch names the channel): its door and drawer front take no
    // handle; its hinges and slide still count. The same cabinet without the
    // channel takes two.
    auto cab = QuoteKitchen::place(k.design, "Cabinet 7", 0, 800, 0);
    auto leaf = box_body(cab->component(), 0, -2, 60, 0, 30, 70, "Cabinet_Door");
    morvel::features::record(leaf, {morvel::features::drill(morvel::features::Kind::HingeCup, {2.2, -1.0, 40}, 3.5, 1.3),
                                    morvel::features::drill(morvel::features::Kind::HingeCup, {2.2, -1.0, 62}, 3.5, 1.3)});
    box_body(cab->component(), 0, -2, 60, 0, 0, 28, "Drawer_1_Front_Panel");
    box_body(cab->component(), 2, 50, 58, 51, 2, 20, "Drawer_1_Back");
    takeoff::TakeoffGenerator plain_gen(k.design, units::Unit::Mm);
    EXPECT_EQ(qt::_gather_counts(plain_gen, QuoteKitchen::of(cab)).hardware.handle, 2);
    EXPECT_FALSE(qt::_is_gola(cab->component()));
    cab->component()->sketches()->add(cab->component()->xYConstructionPlane())->name("Gola_Top_Recess_Profile");
    ASSERT_TRUE(qt::_is_gola(cab->component()));
    takeoff::TakeoffGenerator gola_gen(k.design, units::Unit::Mm);
    const auto gola = qt::_gather_counts(gola_gen, QuoteKitchen::of(cab)).hardware;
    EXPECT_EQ(gola.handle, 0);
    EXPECT_EQ(gola.hinge, 2);
    EXPECT_EQ(gola.drawer_slide, 1);
}

// The four measures and the billed cabinets; every case on its own small
// selection of the kitchen.
TEST_F(QuoteModel, LinearMeasuresOfTheSelection) {
    auto glass = QuoteKitchen::of(k.wall, {"Cabinet_Door_Glass"});
    auto m = qt::_gather_linear_measures(glass);
    EXPECT_DOUBLE_EQ(m.measures.glass_m, 0.596);
    EXPECT_DOUBLE_EQ(m.measures.cabinet_m, 0.6);  // its cabinet bills its own width, hung: not its height

    auto slab = QuoteKitchen::of(k.counter);
    m = qt::_gather_linear_measures(slab);
    EXPECT_DOUBLE_EQ(m.measures.counter_m2, 1.86);
    EXPECT_DOUBLE_EQ(m.measures.cabinet_m, 0.0);  // a countertop component is no cabinet
    EXPECT_TRUE(m.cabinets.empty());

    // An upstand: 300 x 62 x 20 over all, 84,000 cm3 of stone (a 4 cm slab
    // with a 2 x 16 upstand at the back) bills its volume at 4 cm: 2.1 m2.
    auto up = QuoteKitchen::place(k.design, "Countertop_2", 0, 100, 72);
    auto slab_b = box_body(up->component(), 0, 0, 300, 62, 0, 4, "Countertop_2");
    auto back = box_body(up->component(), 0, 60, 300, 62, 4, 16, "Back");
    auto tools = core::ObjectCollection::create();
    tools->add(back);
    auto comb = up->component()->features()->combineFeatures();
    auto cin = comb->createInput(slab_b, tools);
    cin->operation(FeatureOperations::JoinFeatureOperation);
    comb->add(cin);
    ASSERT_NEAR(slab_b->volume(), 84000, 1e-6);
    m = qt::_gather_linear_measures(QuoteKitchen::of(up));
    EXPECT_DOUBLE_EQ(m.measures.counter_m2, 2.1);
    // Its smallest extent as the slab when it is a plausible thickness;
    // otherwise the standard's thickness.
    morvel::standards::set_active({{"materials", {{"counter_thickness_cm", 12.0}}}});
    m = qt::_gather_linear_measures(QuoteKitchen::of(up));
    EXPECT_DOUBLE_EQ(m.measures.counter_m2, 1.86);  // 84,000 / 12 is less than the box product
    morvel::standards::set_active(util::OrderedJson::object());

    // An L of stone, 300 x 62 along the back and 62 x 200 down the side
    // (2.7156 m2 of outline against 6.0 m2 of box), with a 74 x 45 sink cut
    // through it: the outline is billed, the sink not deducted.
    auto l = QuoteKitchen::place(k.design, "Countertop_3", 0, 300, 72);
    auto arm = box_body(l->component(), 0, 0, 300, 62, 0, 4, "Countertop_3");
    auto leg = box_body(l->component(), 0, 62, 62, 200, 0, 4, "Leg");
    auto sink = box_body(l->component(), 100, 10, 174, 55, 0, 4, "Sink");
    for (const auto& [tool, op] : {std::pair{leg, FeatureOperations::JoinFeatureOperation},
                                   std::pair{sink, FeatureOperations::CutFeatureOperation}}) {
        auto c = core::ObjectCollection::create();
        c->add(tool);
        auto in = l->component()->features()->combineFeatures()->createInput(arm, c);
        in->operation(op);
        l->component()->features()->combineFeatures()->add(in);
    }
    ASSERT_NEAR(arm->volume(), (300 * 62 + 62 * 138 - 74 * 45) * 4.0, 1e-6);
    m = qt::_gather_linear_measures(QuoteKitchen::of(l));
    EXPECT_DOUBLE_EQ(m.measures.counter_m2, 2.716);  // 18,600 + 8,556 cm2, rounded

    // A base unit on a plinth bills its width: its carcass (72) is under the
    // threshold, though it stands 82 tall on its toe-kick strips.
    auto tk = QuoteKitchen::place(k.design, "Base_TK", 500, 0, 10);
    QuoteKitchen::carcass(tk->component(), 60, 56, 72, nullptr);
    box_body(tk->component(), 0, 5, 60, 6.6, -10, 10, "Toekick_Front");
    m = qt::_gather_linear_measures(QuoteKitchen::of(tk));
    ASSERT_EQ(m.cabinets.size(), 1u);
    EXPECT_DOUBLE_EQ(*m.cabinets[0].length_m, 0.6);
    EXPECT_DOUBLE_EQ(qt::_component_height_cm(tk->component()), 72.0);

    // Cabinets: the base copies, the tower by its height, the fridge by its
    // fixed run, the wall cabinet by its width; entries in key order.
    std::vector<Ptr<BRepBody>> cabs;
    for (const auto& occ : {k.base_b, k.base_a, k.tower, k.fridge, k.wall}) {
        const auto b = QuoteKitchen::of(occ);
        cabs.insert(cabs.end(), b.begin(), b.end());
    }
    m = qt::_gather_linear_measures(cabs);
    std::vector<std::pair<std::string, double>> got;
    for (const auto& c : m.cabinets) got.emplace_back(c.cabinet, *c.length_m);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, double>>{
                       {"Base_600", 0.6}, {"Base_600", 0.6}, {"Fridge_Surround", 1.5}, {"Tower_600", 2.0}, {"Wall_600", 0.6}}));
    EXPECT_DOUBLE_EQ(m.measures.cabinet_m, 5.3);
    EXPECT_EQ(m.measures.alu_drawers, 2);
    for (const auto& c : m.cabinets) EXPECT_EQ(c.parts, 0);

    // Nothing selected, or nothing that matches.
    m = qt::_gather_linear_measures({});
    EXPECT_EQ(m.measures.cabinet_m, 0.0);
    EXPECT_EQ(m.measures.alu_drawers, 0);
    EXPECT_EQ(m.measures.glass_m, 0.0);
    EXPECT_EQ(m.measures.counter_m2, 0.0);
    EXPECT_TRUE(m.cabinets.empty());
}

TEST_F(QuoteModel, NameTestsIgnoreCaseAndKeysSortByCharacterCode) {
    auto m = qt::_gather_linear_measures(named({"GLASS_DOOR_Panel", "Glass_Door_Countertop_Edge", "Alu_Back_Glass_Door"}));
    EXPECT_DOUBLE_EQ(m.measures.glass_m, 0.03);  // three 1 cm glass door panes, no countertop
    EXPECT_EQ(m.measures.counter_m2, 0.0);
    EXPECT_EQ(m.measures.alu_drawers, 1);
    // Glass that is no door's is not billed as glass panels: a window's pane,
    // a hob's top, a bare pane.
    m = qt::_gather_linear_measures(named({"Room_Window_1_Glass", "Appliance_Hob_Glass", "Glass", "Appliance_Oven_Door_Glass"}));
    EXPECT_EQ(m.measures.glass_m, 0.0);

    auto c2 = QuoteKitchen::place(k.design, "Cab_2", 600, 0, 0);
    auto c10 = QuoteKitchen::place(k.design, "Cab_10", 700, 0, 0);
    QuoteKitchen::carcass(c2->component(), 40, 56, 72, nullptr);
    QuoteKitchen::carcass(c10->component(), 45, 56, 72, nullptr);
    auto bodies = QuoteKitchen::of(c2);
    const auto more = QuoteKitchen::of(c10);
    bodies.insert(bodies.end(), more.begin(), more.end());
    m = qt::_gather_linear_measures(bodies);
    ASSERT_EQ(m.cabinets.size(), 2u);
    EXPECT_EQ(m.cabinets[0].cabinet, "Cab_10");  // "Cab_10:1" sorts before "Cab_2:1"
    EXPECT_EQ(m.cabinets[1].cabinet, "Cab_2");
    // Components named as countertops or nests in any case are never cabinets.
    auto nest = QuoteKitchen::place(k.design, "NEST - Plywood 18mm", 0, 900, 0);
    QuoteKitchen::carcass(nest->component(), 40, 56, 72, nullptr);
    EXPECT_TRUE(qt::_gather_linear_measures(QuoteKitchen::of(nest)).cabinets.empty());

    // As the build names them: a cover panel and a wall run's bottom cover
    // placed as components of their own are no cabinets, and a fridge
    // surround is told by its parts.
    auto cover = QuoteKitchen::place(k.design, "Cabinet 9", 900, 0, 0);
    box_body(cover->component(), 0, 0, 1.8, 60, 0, 220, "Cabinet_MDF_Cover_Panel");
    auto bottom = QuoteKitchen::place(k.design, "MDF_Bottom_Cover_1", 0, 0, 143.2);
    box_body(bottom->component(), 0, 0, 280, 35, 0, 1.8, "Cabinet_MDF_Cover_Bottom");
    auto fridge = QuoteKitchen::place(k.design, "Cabinet 8", 1000, 0, 0);
    box_body(fridge->component(), 0, 0, 70, 60, 0, 220, "Fridge_Right_Leg");
    box_body(fridge->component(), 0, -2, 70, 0, 0, 220, "Cabinet_Door");
    bodies = QuoteKitchen::of(cover);
    for (const auto& occ : {bottom, fridge})
        for (const auto& b : QuoteKitchen::of(occ)) bodies.push_back(b);
    m = qt::_gather_linear_measures(bodies);
    ASSERT_EQ(m.cabinets.size(), 1u);
    EXPECT_EQ(m.cabinets[0].cabinet, "Cabinet 8");
    EXPECT_DOUBLE_EQ(*m.cabinets[0].length_m, 1.5);
    EXPECT_FALSE(qt::_is_cabinet(cover->component()));
    EXPECT_TRUE(qt::_component_kind(fridge->component()).fridge);
}

// Floor-standing within 30.0 cm of the floor, boundary included; the floor
// is the lower of the selection's lowest bottom and the design's, so a wall
// cabinet priced alone bills its width, as the dialog promises.
TEST_F(QuoteModel, FloorStandingAndTheFloorLevel) {
    auto hung_tall = [&](double z) {
        auto occ = QuoteKitchen::place(k.design, "Tall_" + std::to_string(static_cast<int>(z * 10)), 800, 0, z);
        QuoteKitchen::carcass(occ->component(), 50, 56, 100, nullptr);
        return occ;
    };
    auto at30 = hung_tall(30.0), above = hung_tall(30.5);
    auto m = qt::_gather_linear_measures(QuoteKitchen::of(at30));
    ASSERT_EQ(m.cabinets.size(), 1u);
    EXPECT_DOUBLE_EQ(*m.cabinets[0].length_m, 1.0);  // 30.0 above the floor: floor-standing, bills its height
    m = qt::_gather_linear_measures(QuoteKitchen::of(above));
    EXPECT_DOUBLE_EQ(*m.cabinets[0].length_m, 0.5);

    // The 60 x 90 upper alone: its width, not its height.
    auto upper = QuoteKitchen::place(k.design, "Upper_600", 0, 30, 145);
    QuoteKitchen::carcass(upper->component(), 60, 35, 90, nullptr);
    m = qt::_gather_linear_measures(QuoteKitchen::of(upper));
    EXPECT_DOUBLE_EQ(m.measures.cabinet_m, 0.6);
    EXPECT_EQ(qt::_design_floor_z(k.design), 0.0);

    // In a design of wall cabinets only, the lowest of them is the floor.
    host::test::reset();
    auto app = core::Application::get();
    app->documents()->add();
    auto walls = Design::cast(app->activeProduct());
    auto u1 = QuoteKitchen::place(walls, "Upper_A", 0, 0, 145);
    QuoteKitchen::carcass(u1->component(), 60, 35, 90, nullptr);
    m = qt::_gather_linear_measures(QuoteKitchen::of(u1));
    EXPECT_DOUBLE_EQ(m.measures.cabinet_m, 0.9);
}

// The estimate: the plain area ratio per material combination.
TEST(QuoteEstimate, SheetsFromPartAreaPerCombination) {
    auto part = [](takeoff::PartList& g, const char* mat, double w, double h, double t_cm, const std::string& color = "",
                   int qty = 1) {
        takeoff::ComponentOptions o;
        o.color = color;
        o.quantity = qty;
        o.thickness_cm = t_cm;
        g.components.push_back(std::make_shared<takeoff::Component>("P", w, h, t_cm, t_cm, mat, o));
    };
    takeoff::PartList cm(units::Unit::Cm);
    EXPECT_TRUE(qt::_estimate_group_rows(cm, 244, 122).empty());
    part(cm, "Plywood", 60, 40, 1.8, "", 3);
    part(cm, "Plywood", 200, 60, 1.8002);  // the same combination to 3 places
    part(cm, "Plywood", 200, 60, 1.8);
    auto rows = qt::_estimate_group_rows(cm, 244, 122);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].sheets, 2);
    EXPECT_NEAR(rows[0].util_pct, 31200.0 / (2 * 29768.0) * 100, 1e-12);  // 52.405...
    EXPECT_EQ(rows[0].thickness, 1.8);
    EXPECT_FALSE(rows[0].parts);

    struct Case {
        const char* what;
        double w, h;  // one part
        int qty;
        double sheet_w, sheet_h;
        int sheets;
        double util;
    } cases[] = {
        {"exactly two boards", 244, 122, 2, 244, 122, 2, 100.0},
        {"a few small parts", 10, 10, 1, 244, 122, 1, 100.0 / 29768 * 100},
        {"parts of zero size", 0, 50, 1, 244, 122, 1, 0.0},
        {"a board of zero width", 50, 50, 1, 0, 122, 1, 0.0},
        {"quantity 0 counts once", 100, 100, 0, 100, 100, 1, 100.0},
        {"quantity 3 counts three times", 100, 100, 3, 100, 100, 3, 100.0},
    };
    for (const auto& c : cases) {
        takeoff::PartList g(units::Unit::Cm);
        part(g, "MDF", c.w, c.h, 1.6, "", c.qty);
        rows = qt::_estimate_group_rows(g, c.sheet_w, c.sheet_h);
        ASSERT_EQ(rows.size(), 1u) << c.what;
        EXPECT_EQ(rows[0].sheets, c.sheets) << c.what;
        EXPECT_NEAR(rows[0].util_pct, c.util, 1e-9) << c.what;
    }

    // Millimetres: the board in mm, parts read in mm, 1.8 cm reports 18.
    takeoff::PartList mm(units::Unit::Mm);
    part(mm, "Plywood", 1220, 2440, 1.8);
    rows = qt::_estimate_group_rows(mm, 244, 122);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].sheets, 1);
    EXPECT_DOUBLE_EQ(rows[0].util_pct, 100.0);
    EXPECT_DOUBLE_EQ(rows[0].thickness, 18.0);

    // Row order: material by code point, thinner first, colours in order.
    takeoff::PartList order(units::Unit::Cm);
    part(order, "oak", 10, 10, 1.8);
    part(order, "Plywood", 10, 10, 1.8, "White");
    part(order, "Plywood", 10, 10, 1.2);
    part(order, "Plywood", 10, 10, 1.8, "Grey");
    part(order, "MDF", 10, 10, 1.8);
    rows = qt::_estimate_group_rows(order, 244, 122);
    std::vector<std::string> seen;
    for (const auto& r : rows) seen.push_back(r.material + " " + util::format("%g", r.thickness) + " " + r.color);
    EXPECT_EQ(seen, (std::vector<std::string>{"MDF 1.8 ", "Plywood 1.2 ", "Plywood 1.8 Grey", "Plywood 1.8 White",
                                              "oak 1.8 "}));
}
