// CTest label: tall_units
// The cooker housing: panel and drawer modes, its oven slot, the vent cut,
// dividers and fillers, and the refused layout.
#include "morvel/builders/test_support_dialog.h"

namespace morvel::builders::testing {
namespace {

// Runs the cooker housing on the fixture's real builder and checks its bodies, slot records, log
// lines and message boxes, with sizes in cm.
class Cooker : public DialogTest {
protected:
    // Depth 58, panels 1.8, back 0.6 and structure depth 56 are fixed, and the expected numbers
    // below rest on them. The codes come before the choices here, the reverse of the builder's own
    // order.
    BuildStatus build(double W, double H, util::Json* slots, double oven_h = 59.5, const TextOv& ov = {},
                      const BuildChoices& in = {}, std::array<double, 2> door_trim = {0.0, 0.0}) {
        return builder._build_cooker_plan(ui(), design, in, comp, floor, W, H, 58, 1.8, 0.6, 56, bodies, oven_h,
                                          ov, slots, door_trim);
    }
};

TEST_F(Cooker, PanelModeWithItsOvenSlot) {
    util::Json slots = util::Json::array();
    ASSERT_TRUE(build(60, 72, &slots).built);
    expect_box(body(comp, "Cabinet_Oven_Shelf"), {1.8, 0, 5.9, 58.2, 52, 7.7});
    // The two back pieces end at 7.7 and start again at 67.2, so the back stays open over the
    // oven's height.
    expect_box(body(comp, "Cabinet_Back"), {0, 56, 0, 60, 58, 7.7});
    expect_box(body(comp, "Cabinet_Back_Strip"), {0, 56, 67.2, 60, 58, 72});
    expect_box(body(comp, "Cabinet_Top"), {0, 0, 70.2, 60, 56, 72});
    expect_box(body(comp, "Cabinet_Oven_Front_Panel"), {0.3, -1.8, 0, 59.7, 0, 7.25});
    expect_box(body(comp, "Cabinet_Oven_Front_Panel_Top"), {0.3, -1.8, 67.0, 59.7, 0, 71.55});
    EXPECT_FALSE(body(comp, "Cabinet_Oven_Divider_L"));
    // The vent slot: 30 x 4 out of the base.
    EXPECT_NEAR(body(comp, "Cabinet_Base")->volume(), 1.8 * (60 * 56 - 120), 1e-6);
    EXPECT_TRUE(sketch(comp, "Vent_Opening_Profile"));
    ASSERT_EQ(slots.size(), 1u);
    const auto& s = slots[0];
    EXPECT_EQ(s["kind"], "oven");
    EXPECT_NEAR(s["x0"].get<double>(), 1.8, 1e-9);
    EXPECT_NEAR(s["z0"].get<double>(), 7.7, 1e-9);
    EXPECT_NEAR(s["w"].get<double>(), 56.4, 1e-9);
    EXPECT_NEAR(s["h"].get<double>(), 59.5, 1e-9);
    EXPECT_NEAR(s["d"].get<double>(), 52, 1e-9);
    // The face is measured from the slot's own x0: 1.8 - 1.5 = 0.3, and 59.4 further on is 59.7,
    // the same edges as the fixed fronts.
    EXPECT_NEAR(s["face"]["x0"].get<double>(), -1.5, 1e-9);
    EXPECT_NEAR(s["face"]["w"].get<double>(), 59.4, 1e-9);
    EXPECT_TRUE(logged("Stove-oven diagnostic: stove+oven: H=72.0 oven niche 60 z[7.7, 67.2]"));
    EXPECT_TRUE(logged("Stove-oven: fixed front below the oven (zone 4.1 clear < 8.0)"));
    EXPECT_TRUE(box_texts().empty());
}

// The dialog ticks the gola and the written code turns it off; the logged gola=False shows that
// the text wins. The niche is 56 wide in an 80 housing, so (80 - 56) / 2 = 12.0 is left at each
// end, closed by a 1.8 divider and a front panel.
TEST_F(Cooker, DrawerModeDividersAndGolaFromTheText) {
    util::Json slots = util::Json::array();
    ASSERT_TRUE(build(80, 80, &slots, 59.5, written_codes({.gola = false}),
                      dialog([](const Inputs& i) { check(i, "cabinetGolaHandle", true); }))
                    .built);
    expect_box(body(comp, "Cabinet_Oven_Divider_L"), {10.2, 0, 15.7, 12.0, 52, 75.2});
    expect_box(body(comp, "Cabinet_Oven_Divider_R"), {68.0, 0, 15.7, 69.8, 52, 75.2});
    EXPECT_TRUE(body(comp, "Cabinet_Oven_Front_Panel_L"));
    EXPECT_TRUE(body(comp, "Cabinet_Oven_Front_Panel_R"));
    EXPECT_FALSE(body(comp, "Cabinet_Oven_Front_Panel"));
    bool drawer = false;
    for (const auto& b : bodies) drawer = drawer || b->name().rfind("Drawer_", 0) == 0;
    EXPECT_TRUE(drawer);
    EXPECT_TRUE(logged("Stove-oven: drawer below the oven zone 12.1 clear (gola=False)"));
    EXPECT_NEAR(slots[0]["x0"].get<double>(), 12.0, 1e-9);
    EXPECT_NEAR(slots[0]["w"].get<double>(), 56.0, 1e-9);
}

// An end whose neighbour's front or cover stands before it: every front
// (the drawer's, the top filler) and the oven's fascia stand in by the
// trim, and the summary says the fascia is narrower than the standard's.
TEST_F(Cooker, ATrimmedEndKeepsItsFrontsClearOfTheNeighbour) {
    util::Json slots = util::Json::array();
    ASSERT_TRUE(build(60, 80, &slots, 59.5, {}, {}, {1.8, 0.0}).built);
    expect_box(body(comp, "Cabinet_Oven_Front_Panel_Top"), {2.1, -1.8, 75.0, 59.7, 0, 79.55});
    const auto drawer = body(comp, "Drawer_1_Front_Panel");
    ASSERT_TRUE(drawer);
    EXPECT_NEAR(drawer->boundingBox()->minPoint()->x(), 2.1, 1e-6);
    EXPECT_NEAR(drawer->boundingBox()->maxPoint()->x(), 59.7, 1e-6);
    ASSERT_EQ(slots.size(), 1u);
    // The sum is the fascia's left edge in the cabinet: 0.3 plus the trim of 1.8 is 2.1, and 59.7
    // - 2.1 leaves 57.6.
    EXPECT_NEAR(slots[0]["x0"].get<double>() + slots[0]["face"]["x0"].get<double>(), 2.1, 1e-9);
    EXPECT_NEAR(slots[0]["face"]["w"].get<double>(), 57.6, 1e-9);
    const auto warned = builder.diagnostics().warnings();
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_NE(warned[0].find("its fronts stand 1.8 cm in from its left end"), std::string::npos) << warned[0];
    EXPECT_NE(warned[0].find("the oven's fascia is built 57.6 cm wide, not 59.5"), std::string::npos) << warned[0];
}

// Everything but the oven takes 67.9 - 59.5 = 8.4: three panels of 1.8 and the 3.0 above the oven.
// A carcass of 60.0 therefore holds an oven of at most 51.6, which is the OV516 of the advice.
TEST_F(Cooker, RefusedLayoutBuildsNothing) {
    util::Json slots = util::Json::array();
    auto st = build(60, 60, &slots);
    EXPECT_FALSE(st.built);
    EXPECT_TRUE(bodies.empty());
    EXPECT_TRUE(slots.empty());
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_EQ(box_texts()[0],
              "Stove + oven cabinet: oven niche 60 + shelf + hob clearance need 67.9 cm of carcass; the carcass is 60.0: "
              "write its height as 679mm or more, or OV516 or less");
    // In a build run the refusal is its cabinet's failure line, named by the
    // run: the builder adds no second, nameless line to the summary.
    builder.collect_messages(true);
    // The status carries the reason without the title the box puts before it, and the box count
    // stays at the 1 of the first build.
    st = build(60, 60, &slots);
    EXPECT_FALSE(st.built);
    EXPECT_EQ(st.error, "oven niche 60 + shelf + hob clearance need 67.9 cm of carcass; the carcass is 60.0: write its "
                        "height as 679mm or more, or OV516 or less");
    EXPECT_EQ(box_texts().size(), 1u);
    EXPECT_TRUE(builder.diagnostics().warnings().empty()) << builder.diagnostics().warnings().front();
}

}  // namespace
}  // namespace morvel::builders::testing
