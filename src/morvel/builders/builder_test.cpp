// CTest label: builders_core
// Door leaves through the combined builder over every front style, single or
// pair, base or wall, side or top hinge; and the driver's builders model read
// back by OpenCASCADE's own STEP reader.
#include "morvel/builders/builder.h"

#include <gtest/gtest.h>


#include "morvel/builders/test_support_builders.h"
#include "morvel/builders/test_support_step.h"
#include "testing/testing.h"
#include "util/files.h"

namespace morvel::builders::testing {
namespace {

// Runs 4 styles x single/pair x base/wall x side/top hinge, 32 doors in all, and compares each
// with sizes worked out by hand below. The text in `what` names the failing combination, since one
// assertion line serves all of them.
TEST_F(BuilderTest, DoorLeavesOverStylesPairsHeightsAndHinges) {
    // `name` is more than a label: the checks below branch on it ("alu", "shaker", "mdf"), so a
    // renamed row would fall through to the plain slab expectations.
    struct Style {
        const char* name;
        sketch_codes::DoorMaterial door_style;
        sketch_codes::PanelStyle panel_style;
    } styles[] = {{"slab", sketch_codes::DoorMaterial::Solid, sketch_codes::PanelStyle::Slab},
                  {"shaker", sketch_codes::DoorMaterial::Solid, sketch_codes::PanelStyle::Shaker},
                  {"mdf", sketch_codes::DoorMaterial::Solid, sketch_codes::PanelStyle::MdfRouted},
                  {"alu", sketch_codes::DoorMaterial::AluGlass, sketch_codes::PanelStyle::Shaker}};
    int n = 0;
    for (const auto& st : styles)
        for (bool pair : {false, true})
            for (bool wall : {false, true})
                for (HingeMount mode : {HingeMount::Side, HingeMount::Top}) {
                    const std::string what = std::string(st.name) + (pair ? " pair" : " single") +
                                             (wall ? " wall " : " base ") +
                                             (mode == HingeMount::Top ? "top" : "side");
                    // A component of its own for each case keeps the leaf names apart: `body(c,
                    // ...)` looks parts up by name, and all the cases build a "Cabinet_Door" or
                    // "Cabinet_Door_1".
                    auto c = new_component("Door case " + std::to_string(++n));
                    carcass(c);
                    // The builder appends its leaves to the list it is given, so it gets a copy
                    // and the fixture's own list does not grow with them.
                    Bodies list = bodies;
                    // The opening between the sides: x 1.8 to 58.2.
                    auto made = builder.create_cabinet_door(
                        design, c->xYConstructionPlane(), 56.4, 72, 56, 1.8, units::Unit::Cm, list,
                        {.is_double = pair, .is_upper = wall, .comp = c, .door_style = st.door_style,
                         .x_base = 1.8, .panel_style = st.panel_style, .hinge_mode = mode});
                    ASSERT_TRUE(made) << what;
                    ASSERT_EQ(made->size(), pair ? 2u : 1u) << what;
                    // A single leaf is the 56.4 opening less 0.3 at each side, 55.8; a pair also
                    // loses 0.6 in the middle, (56.4 - 1.2) / 2 = 27.6. The height is 72 less a
                    // 0.45 top gap. A wall leaf reaches one 1.8 board below the cabinet while its
                    // top stays put: -1.8 + 73.35 = 71.55.
                    const double w = pair ? 27.6 : 55.8, h = 71.55 + (wall ? 1.8 : 0), lift = wall ? -1.8 : 0;
                    // One design serves the whole run, so these parameters must have been updated
                    // by the latest call and not still hold the size of the first door.
                    EXPECT_NEAR(design->userParameters()->itemByName("Door_Width")->value(), w, 1e-9) << what;
                    EXPECT_NEAR(design->userParameters()->itemByName("Door_Height")->value(), h, 1e-9) << what;
                    int plates = 0;
                    for (std::size_t i = 0; i < made->size(); ++i) {
                        const std::string leaf = pair ? "Cabinet_Door_" + std::to_string(i + 1) : "Cabinet_Door";
                        // The first leaf starts at the opening's 1.8 plus the 0.3 reveal. In a
                        // pair the second starts at 2.1 + 28.2 = 30.3 and ends at 57.9, again 0.3
                        // short of the opening's end at 58.2.
                        const double x = 2.1 + i * (w + 0.6);
                        auto b = (*made)[i];
                        const std::string sv = st.name;
                        if (sv == "alu") {
                            EXPECT_EQ(b->name(), leaf + "_Alu_Frame") << what;
                            expect_box(b, {x, -1.8, lift, x + w, 0, lift + h});
                            // The glass sits 2 cm inside the frame's outline on all four edges and
                            // is 0.4 thick, centred in the 1.8 frame: -1.1 to -0.7 around -0.9.
                            expect_box(body(c, leaf + "_Glass"), {x + 2, -1.1, lift + 2, x + w - 2, -0.7, lift + h - 2});
                            // No cup in the profile: a swing leaf's frame hinges are recorded.
                            EXPECT_EQ(types(b), mode == HingeMount::Side ? std::vector<std::string>(2, "hinge_frame")
                                                               : std::vector<std::string>{})
                                << what;
                            // Skips the cup and pilot checks below, which hold for wooden leaves;
                            // the plate count after the loop still covers aluminium doors.
                            continue;
                        }
                        if (sv == "shaker") {
                            if (mode == HingeMount::Top) {
                                // The body handed back is the frame part that carries the hinges,
                                // so a top-hinged leaf answers with its top rail. That rail runs
                                // between the stiles: on a single leaf from 7.8 to 52.2.
                                EXPECT_EQ(b->name(), leaf + "_Rail_Top") << what;
                                expect_box(b, {x + 5.7, -1.8, lift + h - 5.7, x + w - 5.7, 0, lift + h});
                            } else {
                                // A pair hinges on its outer edges, the first leaf left and the
                                // second right; a single leaf hinges left unless told otherwise.
                                const bool hinge_left = !pair || i == 0;
                                EXPECT_EQ(b->name(), leaf + (hinge_left ? "_Stile_L" : "_Stile_R")) << what;
                                const double sx = hinge_left ? x : x + w - 5.7;
                                expect_box(b, {sx, -1.8, lift, sx + 5.7, 0, lift + h});
                            }
                            // The field enters the frame by 0.8 on each side, so its edge lies 5.7
                            // - 0.8 = 4.9 in from the leaf's edge.
                            expect_box(body(c, leaf + "_Field"), {x + 5.7 - 0.8, -1.2, lift + 4.9, x + w - 4.9, -0.6,
                                                                 lift + h - 4.9}, 1e-9);
                        } else {
                            EXPECT_EQ(b->name(), leaf) << what;
                            expect_box(b, {x, -1.8, lift, x + w, 0, lift + h});
                        }
                        // The comparison is order-sensitive: the route comes first, then both
                        // cups, then the four pilots, two to a hinge.
                        std::vector<std::string> want;
                        if (sv == "mdf") want.push_back("route");
                        for (int k = 0; k < 2; ++k) want.push_back("hinge_cup");
                        for (int k = 0; k < 4; ++k) want.push_back("hinge_pilot");
                        EXPECT_EQ(types(b), want) << what;
                        // Records move with the leaf.
                        auto cups = of_type(b, "hinge_cup");
                        // A side hinge's first cup is 12.5 above the leaf's lower edge; a top
                        // hinge's lies 2.25 under the upper edge. For a base leaf that is 71.55 -
                        // 2.25 = 69.3, and a wall leaf gives the same height.
                        EXPECT_NEAR(cups[0]["center"][2].get<double>(), lift + (mode == HingeMount::Top ? h - 2.25 : 12.5), 1e-9)
                            << what;
                    }
                    plates = static_cast<int>(of_type(left, "hinge_plate").size() + of_type(right, "hinge_plate").size());
                    // Plates only for swing doors: two holes per hinge, at the moved hinge heights.
                    const int want_plates = mode == HingeMount::Top ? 0 : (pair ? 8 : 4);
                    EXPECT_EQ(plates, want_plates) << what;
                    if (want_plates) {
                        // The first plate hole is 1.6 below its hinge height: 10.9 for a base
                        // cabinet and 9.1 for a wall one, whose leaf hangs 1.8 lower.
                        EXPECT_NEAR(of_type(left, "hinge_plate")[0]["center"][2].get<double>(), 12.5 + lift - 1.6, 1e-9)
                            << what;
                    }
                }
    // A refused door reports through a message box, so an empty list shows that none of the cases
    // did.
    EXPECT_TRUE(box_texts().empty());
}

TEST_F(BuilderTest, DoorLeafEdgeCases) {
    carcass(comp);
    auto made = builder.create_cabinet_door(design, floor, 60, 72, 56, 1.8, units::Unit::Cm, bodies,
                                            {.comp = comp, .top_gap_override = 0.0, .single_hinge_left = false,
                                             .name_prefix = ""});
    ASSERT_TRUE(made);
    // With the top gap overridden to zero the leaf keeps the full 72, and the 60 wide opening
    // loses only its two 0.3 reveals.
    expect_box((*made)[0], {0.3, -1.8, 0, 59.7, 0, 72});
    EXPECT_EQ((*made)[0]->name(), "Cabinet_Door");
    // The right-hand hinge measures its cup from the far edge, 57.45 here. The comparison is
    // exact, so the order of this sum matters.
    EXPECT_EQ(of_type((*made)[0], "hinge_cup")[0]["center"][0].get<double>(), 0.3 + 59.4 - 2.25);
    // A base leaf is drawn where it belongs; a move feature here would mean it had been shifted
    // after drawing.
    EXPECT_EQ(comp->features()->moveFeatures()->count(), 0u);

    // A face-frame leaf: cups cut from its back face, no plate holes.
    auto ff = builder.create_cabinet_door(design, floor, 60, 72, 56, 1.8, units::Unit::Cm, bodies,
                                          {.comp = comp, .front_y_offset = -1.905, .name_prefix = "FF_Door"});
    ASSERT_TRUE(ff);
    EXPECT_NEAR(of_type((*ff)[0], "hinge_cup")[0]["center"][1].get<double>(), -1.905, 1e-12);
    // Checks the solid and not just the record: the cups must really have taken more than 1 cubic
    // centimetre from the leaf.
    EXPECT_LT((*ff)[0]->volume(), 59.4 * 71.55 * 1.8 - 1);

    // A sketch plane that is not the floor is refused with the door's message.
    auto raised = builder._plane_z(comp, floor, 5);
    EXPECT_FALSE(builder.create_cabinet_door(design, raised, 60, 72, 56, 1.8, units::Unit::Cm, bodies, {.comp = comp}));
    ASSERT_EQ(box_texts().size(), 1u);
    // `rfind` with position 0 is a starts-with test, so the text after the reason is free to
    // change. The single message also shows that the two doors above raised none.
    EXPECT_EQ(box_texts()[0].rfind("Door creation failed: create_cabinet_door: the sketch plane", 0), 0u);
}

// ---------------------------------------------------------------- the driver's model

TEST(BuildersDriver, StepReadsBackWithNamesBoxesAndBoredVolume) {
    const std::string exe = morvel::test::build_program("morvel-host").string();
    ASSERT_TRUE(std::filesystem::exists(exe)) << "build the morvel-host target first";
    morvel::test::TempDir dir("builders_driver");
    morvel::testing::SettingsDir settings;
    auto run = morvel::test::run_program({exe, "builders", dir.path().string()});
    ASSERT_EQ(run.status, 0) << run.output;
    auto bodies = read_step(dir / "builders.step");
    // Points into `bodies`, which therefore must stay unchanged while the map is in use.
    std::map<std::string, const StepBody*> by_name;
    for (const auto& b : bodies) by_name.emplace(b.name, &b);  // the first of a name
    for (const char* n : {"Cabinet_Left_Side", "Cabinet_Right_Side", "Cabinet_Shelf_1", "Cabinet_Shelf_2",
                          "Slab_Door", "Shaker_Door_Stile_L", "Shaker_Door_Field", "MDF_Door", "Alu_Door_Alu_Frame",
                          "Alu_Door_Glass", "Slab_Pair_1", "Slab_Pair_2", "Cabinet_Door"})
        EXPECT_TRUE(by_name.count(n)) << n << "\n" << run.output;
    // Both sides lost exactly their 42 pin bores: the left side's plate holes
    // are four of its line bores, drilled once.
    const auto* side = by_name["Cabinet_Left_Side"];
    // `operator[]` gives a null pointer for a name the model lacks, which the assertion below
    // catches before either side is read.
    const auto* other = by_name["Cabinet_Right_Side"];
    ASSERT_TRUE(side && other);
    const double solid = 1.8 * 56 * 72;
    // The tolerance is far smaller than one bore, so a hole left out or drilled twice in a new
    // place fails.
    EXPECT_NEAR(solid - other->volume_cm3, 42 * cylinder_volume(0.5, 1.1), 1e-3);
    EXPECT_NEAR(solid - side->volume_cm3, 42 * cylinder_volume(0.5, 1.1), 1e-3);
    EXPECT_NEAR(side->box[3], 1.8, 1e-6);
    EXPECT_NEAR(side->box[5], 72, 1e-6);
    // The carcass's door: cups and pilots removed from a 55.8 x 71.55 x 1.8 leaf.
    const auto* door = by_name["Cabinet_Door"];
    ASSERT_TRUE(door);
    // Exact volumes show that the cups and pilots were cut once and do not overlap one another.
    EXPECT_NEAR(55.8 * 71.55 * 1.8 - door->volume_cm3, 2 * cylinder_volume(3.5, 1.3) + 4 * cylinder_volume(0.25, 1.1),
                1e-3);
    EXPECT_NEAR(door->box[1], -1.8, 1e-6);
    ASSERT_TRUE(std::filesystem::exists(dir / "builders.glb"));
    // The Khronos glTF validator, where tests/node holds it.
    EXPECT_EQ(morvel::test::glb_problems(dir / "builders.glb"), "");
}

}  // namespace
}  // namespace morvel::builders::testing
