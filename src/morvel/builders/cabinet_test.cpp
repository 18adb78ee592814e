// CTest label: builders_core
// The cabinet mixin on a headless 60 x 72 x 56 carcass: shelves with System 32
// pin holes and line boring, LED grooves, spacer extensions.
#include "morvel/builders/cabinet.h"

#include <gtest/gtest.h>

#include "morvel/builders/test_support_builders.h"

namespace morvel::builders::testing {
namespace {

class Shelves : public BuilderTest {
protected:
    void fill(int shelves) {
        if (!left || left->parentComponent() != comp) carcass(comp);
        builder._fill_shelves(comp, floor, 1.8, 58.2, 56, 72, 1.8, shelves, left, right, bodies, {});
    }
    static std::vector<double> heights(const std::vector<features::FeatureRecord>& rs, double y) {
        std::vector<double> out;
        for (const auto& r : rs)
            if (std::abs(r["center"][1].get<double>() - y) < 1e-9) out.push_back(r["center"][2].get<double>());
        return out;
    }
};

TEST_F(Shelves, OneShelfOnTheLineBoredColumn) {
    carcass(comp);
    const double side_before = left->volume();
    fill(1);
    // The column: 21 holes from 4.15 to 68.15 on two rows (y 3.7 and 52.3).
    auto pins = of_type(left, "shelf_pin");
    auto bores = of_type(left, "line_bore");
    ASSERT_EQ(pins.size(), 2u);
    ASSERT_EQ(bores.size(), 40u);
    EXPECT_EQ(types(left).front(), "shelf_pin");
    EXPECT_EQ(util::compact_json(pins[0]), R"({"type": "shelf_pin", "center": [1.8, 3.7, 36.15], "dia": 0.5, "depth": 1.1})");
    EXPECT_NEAR(pins[1]["center"][1].get<double>(), 52.3, 1e-12);
    std::vector<double> column = heights(bores, 3.7);
    column.push_back(36.15);
    std::sort(column.begin(), column.end());
    ASSERT_EQ(column.size(), 21u);
    for (std::size_t i = 0; i < column.size(); ++i) EXPECT_NEAR(column[i], 4.15 + 3.2 * i, 1e-9);
    EXPECT_EQ(heights(bores, 52.3).size(), 20u);
    // The right side gets the same holes at its own face.
    EXPECT_EQ(of_type(right, "line_bore").size(), 40u);
    EXPECT_NEAR(of_type(right, "shelf_pin")[0]["center"][0].get<double>(), 58.2, 1e-12);
    EXPECT_EQ(circles(sketch(comp, "Cabinet_Shelf_Left_Pin_Holes")), 42u);
    EXPECT_EQ(circles(sketch(comp, "Cabinet_Shelf_Right_Pin_Holes")), 42u);
    // The shelf, 1 cm behind the front, resting 0.25 above its pins.
    auto shelf = body(comp, "Cabinet_Shelf_1");
    expect_box(shelf, {1.8, 1, 36.4, 58.2, 56, 38.2});
    EXPECT_EQ(bodies.back(), shelf);
    ASSERT_TRUE(sketch(comp, "Cabinet_Shelf_1_Profile"));
    // The side lost exactly its 42 bores.
    EXPECT_NEAR(side_before - left->volume(), 42 * cylinder(0.5, 1.1), 1e-6);
    EXPECT_TRUE(box_texts().empty());
}

TEST_F(Shelves, HeightsSnapToTheColumn) {
    struct Case {
        int count;
        std::vector<double> undersides;
    } cases[] = {{2, {23.6, 46.0}}, {3, {20.4, 36.4, 52.4}}};
    for (const auto& c : cases) {
        comp = new_component("Cabinet " + std::to_string(c.count));
        floor = comp->xYConstructionPlane();
        fill(c.count);
        for (std::size_t k = 0; k < c.undersides.size(); ++k)
            EXPECT_NEAR(box_of(body(comp, "Cabinet_Shelf_" + std::to_string(k + 1))->boundingBox())[2],
                        c.undersides[k], 1e-9)
                << c.count << " shelves, shelf " << k + 1;
        // A shelf's hole is never bored a second time.
        EXPECT_EQ(of_type(left, "shelf_pin").size() + of_type(left, "line_bore").size(), 42u);
    }
}

TEST_F(Shelves, LineBoringOffSpreadsEvenlyOnTheSingleSeat) {
    builder.use_standard(build_standard::read_values(standards::set_active({{"system32", {{"line_bore", false}}}})));
    fill(2);
    expect_box(body(comp, "Cabinet_Shelf_1"), {1.8, 1, 24.6, 58.2, 56, 26.4});
    expect_box(body(comp, "Cabinet_Shelf_2"), {1.8, 1, 47.4, 58.2, 56, 49.2});
    EXPECT_EQ(types(left), (std::vector<std::string>(4, "shelf_pin")));
    auto pins = of_type(left, "shelf_pin");
    EXPECT_NEAR(pins[0]["center"][2].get<double>(), 23.4, 1e-9);
    EXPECT_NEAR(pins[2]["center"][2].get<double>(), 46.2, 1e-9);
    EXPECT_EQ(circles(sketch(comp, "Cabinet_Shelf_Left_Pin_Holes")), 4u);
}

TEST_F(Shelves, ZeroShelves) {
    fill(0);
    EXPECT_EQ(of_type(left, "line_bore").size(), 42u);
    EXPECT_TRUE(of_type(left, "shelf_pin").empty());
    EXPECT_FALSE(body(comp, "Cabinet_Shelf_1"));

    // Line boring off as well: empty sketches, no cut, no records.
    builder.use_standard(build_standard::read_values(standards::set_active({{"system32", {{"line_bore", false}}}})));
    comp = new_component("Empty");
    floor = comp->xYConstructionPlane();
    const auto cuts = comp->features()->extrudeFeatures()->count();
    fill(0);
    EXPECT_EQ(circles(sketch(comp, "Cabinet_Shelf_Left_Pin_Holes")), 0u);
    EXPECT_EQ(comp->features()->extrudeFeatures()->count(), cuts + 4);  // the carcass's own four panels
    EXPECT_TRUE(features::stored(left).empty());
}

// 25 shelves in a 72 cm carcass: its 21 holes take 21 of them. The four left
// out are one job warning naming the cabinet (the build's summary lists the
// job warnings), logged once with its level word once, and no box.
TEST_F(Shelves, ShelvesLeftOutAreOneJobWarningNamingTheCabinet) {
    comp->name("Pantry");
    fill(25);
    EXPECT_TRUE(body(comp, "Cabinet_Shelf_21"));
    EXPECT_FALSE(body(comp, "Cabinet_Shelf_22"));
    const std::string text = "Pantry: 4 of 25 shelves did not fit and were left out (shelf 22, 23, 24, 25)";
    EXPECT_EQ(builder.diagnostics().warnings(), std::vector<std::string>{"Warning: " + text});
    std::vector<std::string> lines;
    for (const auto& e : log::recent_entries())
        if (e.find("shelves did not fit") != std::string::npos) lines.push_back(e);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "WARNING " + text);
    EXPECT_TRUE(box_texts().empty());
}

TEST_F(Shelves, AFailingCutIsShownAndTheRecordsStay) {
    carcass(comp);
    host::test::FaultRule rule;
    rule.member = "ExtrudeFeatures::add";
    rule.nth = 2;  // the shelf, then the left cut
    host::test::add_fault(rule);
    builder._fill_shelves(comp, floor, 1.8, 58.2, 56, 72, 1.8, 1, left, right, bodies, {});
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_TRUE(box_texts()[0].rfind("Pin hole error:\n", 0) == 0) << box_texts()[0];
    EXPECT_EQ(of_type(left, "line_bore").size(), 40u);
    EXPECT_TRUE(body(comp, "Cabinet_Shelf_1"));
}

TEST_F(Shelves, SketchPlaneMustBeTheFloor) {
    carcass(comp);
    auto raised = builder._plane_z(comp, floor, 10);
    EXPECT_THROW(builder._fill_shelves(comp, raised, 1.8, 58.2, 56, 72, 1.8, 1, left, right, bodies, {}),
                 std::logic_error);
    // A plane offset by 0 from the floor is the floor.
    auto same = builder._plane_z(comp, floor, 0);
    EXPECT_NO_THROW(builder._fill_shelves(comp, same, 1.8, 58.2, 56, 72, 1.8, 1, left, right, bodies, {}));
}

// ---------------------------------------------------------------- LED grooves

// The carcass the grooves are cut in: 60 x 72 of 1.8 panels, 56 deep to the back.
const CarcassSizes lit{.width = 60, .height = 72, .depth = 58, .thickness = 1.8, .back_thickness = 2.0,
                       .structure_depth = 56};

TEST_F(BuilderTest, LedGroovesCutTheirOwnPanels) {
    // The top spans the whole width here, so that the ceiling groove could reach the sides.
    left = box_body(comp, 0, 0, 1.8, 56, 0, 70.2, "Cabinet_Left_Side");
    right = box_body(comp, 58.2, 0, 60, 56, 0, 70.2, "Cabinet_Right_Side");
    top = box_body(comp, 0, 0, 60, 56, 70.2, 1.8, "Cabinet_Top");
    const double l0 = left->volume(), r0 = right->volume(), t0 = top->volume();
    builder.create_lighting_slots(design, floor, comp, left, right, top, lit, 68.4, 1.8, 0.9, 5.0);
    EXPECT_NEAR(t0 - top->volume(), 60 * 1.8 * 0.9, 1e-6);
    EXPECT_NEAR(l0 - left->volume(), 0.9 * 1.8 * 68.4, 1e-6);
    EXPECT_NEAR(r0 - right->volume(), 0.9 * 1.8 * 68.4, 1e-6);
    // Where the grooves lie: the top's slot from y 5.0 to 6.8, 0.9 up into it.
    auto ceiling = sketch(comp, "LED_Ceiling_Slot_Profile");
    ASSERT_TRUE(ceiling);
    EXPECT_NEAR(box_of(ceiling->profiles()->item(0)->boundingBox())[1], 5.0, 1e-9);
    EXPECT_TRUE(box_texts().empty());

    // Without the top, the ceiling groove is skipped: the sides keep their own grooves only.
    auto c2 = new_component("No top");
    auto l2 = box_body(c2, 0, 0, 1.8, 56, 0, 72, "Cabinet_Left_Side");
    auto r2 = box_body(c2, 58.2, 0, 60, 56, 0, 72, "Cabinet_Right_Side");
    const double lv = l2->volume();
    builder.create_lighting_slots(design, c2->xYConstructionPlane(), c2, l2, r2, nullptr, lit, 68.4, 1.8,
                                  0.9, 5.0);
    EXPECT_FALSE(sketch(c2, "LED_Ceiling_Slot_Profile"));
    EXPECT_NEAR(lv - l2->volume(), 0.9 * 1.8 * 68.4, 1e-6);
    EXPECT_TRUE(logged("LED groove LED_Ceiling_Slot_Profile skipped"));
}

TEST_F(BuilderTest, LedGrooveFailureIsShownAndTheEarlierGroovesStay) {
    carcass(comp);
    const double t0 = top->volume(), r0 = right->volume();
    host::test::FaultRule rule;
    rule.member = "ExtrudeFeatures::add";
    rule.nth = 2;
    host::test::add_fault(rule);
    builder.create_lighting_slots(design, floor, comp, left, right, top, lit, 68.4, 1.8, 0.9, 5.0);
    EXPECT_LT(top->volume(), t0);
    EXPECT_DOUBLE_EQ(right->volume(), r0);
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_EQ(box_texts()[0].rfind("Lighting slot error:\n", 0), 0u);
}

// ---------------------------------------------------------------- spacers

class Spacers : public BuilderTest {
protected:
    void SetUp() override {
        BuilderTest::SetUp();
        base = box_body(comp, 0, 0, 60, 56, 0, 1.8, "Cabinet_Base");
        top = box_body(comp, 0, 0, 60, 56, 70.2, 1.8, "Cabinet_Top");
        bodies = {base, top};
    }
    void build(double l, double r) {
        builder._build_spacer_extensions(design, {}, comp, floor, 60, 72, 1.8, 56, l, r, bodies);
    }
};

TEST_F(Spacers, BothPanelsStayOneBodyAcrossTheZones) {
    build(3.0, 4.5);
    EXPECT_EQ(comp->bRepBodies()->count(), 4u);  // base, top and two fillers
    expect_box(base, {-3.0, 0, 0, 64.5, 56, 1.8});
    expect_box(top, {-3.0, 0, 70.2, 64.5, 56, 72});
    ASSERT_EQ(bodies.size(), 4u);
    EXPECT_EQ(bodies[2]->name(), "Cabinet_Spacer_Front_Panel_L");
    EXPECT_EQ(bodies[3]->name(), "Cabinet_Spacer_Front_Panel_R");
    // The fillers stand in the door plane (the dialog's 1.8 cm doors), the
    // carcass's full height, leaving the zone's outer 1.8 cm to the
    // perpendicular run's fronts.
    expect_box(bodies[2], {-1.2, -1.8, 0, 0, 0, 72});
    expect_box(bodies[3], {60, -1.8, 0, 62.7, 0, 72});
    EXPECT_TRUE(sketch(comp, "Cabinet_Spacer_Base_Ext_R_Profile"));
}

TEST_F(Spacers, ZoneWidthsAndMissingPanels) {
    build(0.01, 0.011);
    EXPECT_FALSE(sketch(comp, "Cabinet_Spacer_Base_Ext_L_Profile"));
    expect_box(base, {0, 0, 0, 60.011, 56, 1.8});

    // No top panel: the right zone's top extension is a body of its own.
    auto c = new_component("No top");
    auto b = box_body(c, 0, 0, 60, 56, 0, 1.8, "Cabinet_Base");
    Bodies list = {b};
    builder._build_spacer_extensions(design, {}, c, c->xYConstructionPlane(), 60, 72, 1.8, 56, 0, 4.5, list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1]->name(), "Cabinet_Spacer_Top_R");
    EXPECT_EQ(list[2]->name(), "Cabinet_Spacer_Front_Panel_R");
    expect_box(list[1], {60, 0, 70.2, 64.5, 56, 72});
}

TEST_F(Spacers, AFailureIsLogged) {
    host::test::FaultRule rule;
    rule.member = "ExtrudeFeatures::add";
    host::test::add_fault(rule);
    build(0, 4.5);
    EXPECT_TRUE(logged("Spacer extensions failed:\n"));
    EXPECT_EQ(bodies.size(), 2u);
    EXPECT_TRUE(box_texts().empty());
}

}  // namespace
}  // namespace morvel::builders::testing
