// CTest label: machining_records
// Records that agree with their bodies, case by case: leaves moved or
// turned after boring carry their records along; plates land on the line-bored column
// (shared holes recorded once), or stay off holes they would meet, the
// bores they take the place of filled within the side however thin; a
// divider's column drilled from both faces is one through hole; face-framed
// drawer boxes fit the frame's opening; a divided cabinet's sink opening
// stays in its compartment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <vector>

#include "morvel/builders/divided.h"
#include "morvel/builders/dressing.h"
#include "morvel/builders/test_support_builders.h"
#include "morvel/pure/construction/system32.h"
#include "util/text.h"

namespace morvel::builders::testing {
namespace {

using Record = features::FeatureRecord;

double at(const Record& r, int k) { return r["center"][static_cast<std::size_t>(k)].get<double>(); }

// Every record of the body inside its box (a drill's centre, both corners of
// a box record).
void expect_inside(const Ptr<fusion::BRepBody>& b, const std::string& what) {
    const util::WorldBox box = box_of(b->boundingBox());
    const double lo[3] = {box[0], box[1], box[2]}, hi[3] = {box[3], box[4], box[5]};
    for (const auto& r : features::stored(b)) {
        if (r.contains("center")) {
            for (int k = 0; k < 3; ++k)
                EXPECT_TRUE(at(r, k) >= lo[k] - 1e-6 && at(r, k) <= hi[k] + 1e-6) << what << ": " << r.dump();
        }
        if (r.contains("box"))
            for (std::size_t k = 0; k < 6; ++k) {
                const double v = r["box"][k].get<double>();
                EXPECT_TRUE(v >= lo[k % 3] - 1e-6 && v <= hi[k % 3] + 1e-6) << what << ": " << r.dump();
            }
    }
}

TEST_F(BuilderTest, LeavesMovedAfterBoringCarryTheirRecords) {
    struct Case {
        const char* what;
        DoorOptions o;
        double cab_height;
        double cup_from_bottom;  // < 0: from the top
    } cases[] = {
        // A wall door: built 1.8 taller and dropped 1.8.
        {"wall door", {.is_upper = true, .x_base = 1.8}, 72, 12.5},
        // The upper of two lift-up flaps: above the mid panel, hinged at its
        // top, routed; its cups and its route move up with it.
        {"lift-up flap",
         {.x_base = 1.8, .z_base = 36.3, .panel_style = sketch_codes::PanelStyle::MdfRouted, .name_prefix = "Cabinet_Door_LiftUp_Upper",
          .hinge_mode = HingeMount::Top},
         35.7, -2.25},
        {"shaker wall door", {.is_upper = true, .x_base = 1.8, .panel_style = sketch_codes::PanelStyle::Shaker}, 72, 12.5},
    };
    int n = 0;
    for (auto c : cases) {
        auto cc = new_component(std::string("Case ") + std::to_string(++n));
        carcass(cc);
        c.o.comp = cc;
        Bodies list = bodies;
        auto made = builder.create_cabinet_door(design, cc->xYConstructionPlane(), 56.4, c.cab_height, 56, 1.8, units::Unit::Cm,
                                                list, c.o);
        ASSERT_TRUE(made) << c.what;
        const auto leaf = made->at(0);
        expect_inside(leaf, c.what);
        const util::WorldBox box = box_of(leaf->boundingBox());
        const auto cups = of_type(leaf, "hinge_cup");
        ASSERT_EQ(cups.size(), 2u) << c.what;
        const double want = c.cup_from_bottom >= 0 ? box[2] + c.cup_from_bottom : box[5] + c.cup_from_bottom;
        EXPECT_NEAR(at(cups[0], 2), want, 1e-9) << c.what;
        if (c.o.panel_style == sketch_codes::PanelStyle::MdfRouted) {
            EXPECT_EQ(of_type(leaf, "route").size(), 1u) << c.what;
        }
    }
}

// A part turned a quarter about a vertical line after its holes were
// recorded: its drill and its pocket turn with it, the pocket's box sorted
// low corner first.
TEST_F(BuilderTest, ATurnedPartCarriesItsRecordsTurned) {
    auto slab = box_body(comp, 0, 0, 10, 2, 0, 30, "Slab");
    features::record(slab, {features::drill(features::Kind::HingeCup, {3, 0, 12}, 3.5, 1.3),
                            features::pocket(features::Kind::Gola, {1, 0, 20, 9, 0.5, 25})});
    auto m = host::core::Matrix3D::create();
    m->setToRotation(-M_PI / 2, host::core::Vector3D::create(0, 0, 1), host::core::Point3D::create(0, 0, 0));
    auto coll = host::core::ObjectCollection::create();
    coll->add(slab);
    comp->features()->moveFeatures()->add(comp->features()->moveFeatures()->createInput(coll, m));
    features::turn(slab, *m);
    expect_inside(slab, "turned slab");
    const auto cup = of_type(slab, "hinge_cup"), gola = of_type(slab, "gola");
    ASSERT_EQ(cup.size(), 1u);
    ASSERT_EQ(gola.size(), 1u);
    const double want_centre[3] = {0, -3, 12}, want_box[6] = {0, -9, 20, 0.5, -1, 25};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(at(cup[0], k), want_centre[k], 1e-9) << k;
    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(gola[0]["box"][k].get<double>(), want_box[k], 1e-9) << k;
}

// A carcass with its line-bored column and one shelf, and the door the
// driver's builders model hangs on it.
TEST_F(BuilderTest, PlatesLandOnTheColumnAndAreRecordedOnce) {
    carcass(comp);
    builder._fill_shelves(comp, floor, 1.8, 58.2, 55.2, 72, 1.8, 1, left, right, bodies, {});
    const auto bores_before = of_type(left, "line_bore").size();
    const double v0 = left->volume();
    auto made = builder.create_cabinet_door(design, floor, 56.4, 72, 56, 1.8, units::Unit::Cm, bodies, {.comp = comp, .x_base = 1.8});
    ASSERT_TRUE(made);

    std::set<double> column;
    for (double z : system32::hole_column(2.05, 69.95)) column.insert(z);
    const auto plates = of_type(left, "hinge_plate");
    ASSERT_EQ(plates.size(), 4u);
    for (const auto& p : plates) {
        EXPECT_EQ(column.count(at(p, 2)), 1u) << "off the column: " << p.dump();
        EXPECT_NEAR(at(p, 0), 1.8, 1e-12);
        EXPECT_NEAR(at(p, 1), 3.7, 1e-12);
    }
    // The shared holes left the line-bore list and were not drilled again.
    EXPECT_EQ(of_type(left, "line_bore").size(), bores_before - 4);
    EXPECT_NEAR(left->volume(), v0, 1e-9);
    std::set<std::pair<double, double>> spots;
    for (const auto& r : features::stored(left))
        EXPECT_TRUE(spots.insert({at(r, 1), at(r, 2)}).second) << "recorded twice: " << r.dump();
    // Each cup stands between its plate's two holes, moved at most 1.6 from the usual heights.
    const auto cups = of_type((*made)[0], "hinge_cup");
    ASSERT_EQ(cups.size(), 2u);
    const double usual[2] = {12.5, 71.55 - 12.5};
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(at(cups[i], 2), (at(plates[2 * i], 2) + at(plates[2 * i + 1], 2)) / 2, 1e-9);
        EXPECT_LE(std::abs(at(cups[i], 2) - usual[i]), 1.6 + 1e-9);
    }
    EXPECT_TRUE(builder.diagnostics().warnings().empty());
}

TEST_F(BuilderTest, PlatesOffThePitchTakeThePlaceOfTheColumnHolesInTheirWay) {
    // A 5 cm plate: no pair of column holes fits it, so the cups keep their
    // heights, and a line bore a plate hole would meet gives way to it: filled
    // back, its record dropped, with a note.
    builder.use_standard(build_standard::read_values(standards::set_active({{"system32", {{"plate_spacing", 5.0}}}})));
    carcass(comp);
    builder._fill_shelves(comp, floor, 1.8, 58.2, 55.2, 72, 1.8, 1, left, right, bodies, {});
    const double v0 = left->volume();
    auto bore_at = [&](double z) {  // in the front column, the plates' row
        for (const auto& r : of_type(left, "line_bore"))
            if (std::abs(at(r, 1) - 3.7) < 1e-6 && std::abs(at(r, 2) - z) < 1e-6) return r;
        return features::FeatureRecord();
    };
    const auto low = bore_at(10.55), high = bore_at(61.75);
    ASSERT_FALSE(low.is_null() || high.is_null());
    auto cylinder = [](const features::FeatureRecord& r) {
        const double rad = r["dia"].get<double>() / 2;
        return M_PI * rad * rad * r["depth"].get<double>();
    };
    auto made = builder.create_cabinet_door(design, floor, 56.4, 72, 56, 1.8, units::Unit::Cm, bodies, {.comp = comp, .x_base = 1.8});
    ASSERT_TRUE(made);
    EXPECT_NEAR(at(of_type((*made)[0], "hinge_cup")[0], 2), 12.5, 1e-9);
    // Cup 12.5: holes at 10.0 (0.55 from the bore at 10.55) and 15.0; cup
    // 59.05: 56.55 and 61.55 (0.2 from the bore at 61.75).
    const auto plates = of_type(left, "hinge_plate");
    ASSERT_EQ(plates.size(), 4u);
    const double want[4] = {10.0, 15.0, 56.55, 61.55};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(at(plates[i], 2), want[i], 1e-9);
    EXPECT_TRUE(bore_at(10.55).is_null() && bore_at(61.75).is_null()) << "the bores in the plates' way are still listed";
    // The two bores are material again; the four plate holes are cut.
    EXPECT_NEAR(left->volume(), v0 + cylinder(low) + cylinder(high) - 4 * cylinder(plates[0]), 1e-6);
    const auto& w = builder.diagnostics().warnings();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_NE(w[0].find("the line-bore hole at z 10.55 of Cabinet_Left_Side is left out: a mounting plate takes its "
                        "place"),
              std::string::npos)
        << w[0];
    EXPECT_NE(w[1].find("the line-bore hole at z 61.75 of Cabinet_Left_Side is left out"), std::string::npos) << w[1];
}

// The same on a carcass of 3 mm board, its column drilled through the
// sides: a bore in a plate's way is filled through the side and no further
// (filled to the bore's depth, it stood 8 mm out of the side's outer face,
// and the side measured 11 mm thick).
TEST_F(BuilderTest, ABoreAPlateTakesThePlaceOfInAThinSideIsFilledWithinIt) {
    builder.use_standard(build_standard::read_values(standards::set_active({{"system32", {{"plate_spacing", 5.0}}}})));
    carcass(comp, 60, 72, 56, 0.3);
    builder._fill_shelves(comp, floor, 0.3, 59.7, 55.2, 72, 0.3, 1, left, right, bodies, {});
    auto made = builder.create_cabinet_door(design, floor, 59.4, 72, 56, 0.3, units::Unit::Cm, bodies, {.comp = comp, .x_base = 0.3});
    ASSERT_TRUE(made);
    const auto& w = builder.diagnostics().warnings();
    EXPECT_TRUE(std::any_of(w.begin(), w.end(), [](const std::string& l) { return util::contains(l, "a mounting plate takes its place"); }));
    const util::WorldBox box = box_of(left->boundingBox());
    EXPECT_NEAR(box[0], 0.0, 1e-9);
    EXPECT_NEAR(box[3], 0.3, 1e-9);
}

TEST_F(BuilderTest, ADividerDrilledFromBothFacesHoldsThroughHolesAndTheLeavesHingedOnIt) {
    carcass(comp);
    auto divider = box_body(comp, 29.1, 0, 30.9, 56, 1.8, 68.4, "Cabinet_Divider_1");
    bodies.push_back(divider);
    builder._fill_shelves(comp, floor, 1.8, 29.1, 55.2, 72, 1.8, 1, left, divider, bodies, {});
    builder._fill_shelves(comp, floor, 30.9, 58.2, 55.2, 72, 1.8, 2, divider, right, bodies, {});
    // One record per spot, through the divider.
    std::set<std::pair<double, double>> spots;
    for (const auto& r : features::stored(divider)) {
        EXPECT_TRUE(spots.insert({at(r, 1), at(r, 2)}).second) << "recorded twice: " << r.dump();
        EXPECT_NEAR(r["depth"].get<double>(), 1.8, 1e-12) << r.dump();
        EXPECT_NEAR(at(r, 0), 29.1, 1e-12) << r.dump();
    }
    EXPECT_EQ(of_type(divider, "shelf_pin").size(), 6u) << "the pins of both compartments' shelves";

    // The left compartment's door hinged on the divider (its right edge at
    // 29.7 lies 0.6 beside it), the right one's on the divider too.
    auto l = builder.create_cabinet_door(design, floor, 30, 72, 56, 1.8, units::Unit::Cm, bodies,
                                         {.comp = comp, .single_hinge_left = false, .name_prefix = "Left_Door"});
    auto r = builder.create_cabinet_door(design, floor, 30, 72, 56, 1.8, units::Unit::Cm, bodies,
                                         {.comp = comp, .x_base = 30, .name_prefix = "Right_Door"});
    ASSERT_TRUE(l && r);
    // The first leaf's plates take the column's through holes (cups at 12.15
    // and 60.15). The second leaf finds those pairs taken and keeps its
    // cups at 12.5 and 59.05: its holes at 10.9 and 14.1 would meet the
    // column and are left out, said; 57.45 and 60.65 are drilled.
    std::vector<double> zs;
    for (const auto& p : of_type(divider, "hinge_plate")) zs.push_back(at(p, 2));
    std::sort(zs.begin(), zs.end());
    const std::vector<double> want = {10.55, 13.75, 57.45, 58.55, 60.65, 61.75};
    ASSERT_EQ(zs.size(), want.size());
    for (std::size_t i = 0; i < zs.size(); ++i) EXPECT_NEAR(zs[i], want[i], 1e-9);
    EXPECT_TRUE(of_type(left, "hinge_plate").empty());
    EXPECT_EQ(builder.diagnostics().warnings().size(), 2u);
}

TEST_F(BuilderTest, FaceFramedDrawerBoxesRunClearOfTheStiles) {
    const auto st = builder._build_cabinet_interior(host::core::Application::get()->userInterface(), design, {},
                                                    comp, floor, sketch_codes::Interior::Drawers, 60, 72, 58, 1.8, 1.8, 56.2, units::Unit::Cm, false,
                                                    bodies, {.construction_style = sketch_codes::Construction::FaceFrame});
    ASSERT_TRUE(st.built);
    // The frame's opening is 3.81 to 56.19; the 2.01 it leaves beside each
    // 1.8 side is stacked from the stock (16 + 6 mm), so every box wall lies
    // inside the spacers' faces (4.0 and 56.0) by the slide's 1.25.
    int walls = 0;
    for (const auto& b : bodies) {
        const std::string n = b->name();
        if (n.rfind("Drawer_", 0) != 0 || n.find("Spacer") != std::string::npos) continue;
        const util::WorldBox box = box_of(b->boundingBox());
        if (box[4] <= 0.0) continue;  // a front, on the frame
        ++walls;
        EXPECT_GE(box[0], 4.0 + 1.25 - 1e-9) << n;
        EXPECT_LE(box[3], 56.0 - 1.25 + 1e-9) << n;
    }
    EXPECT_GT(walls, 0);
    // Each layer a part, from the panel outwards, as deep as the 50 cm boxes.
    expect_box(body(comp, "Drawer_Slide_Spacer_L1"), {1.8, 0, 1.8, 3.4, 50, 70.2}, 1e-6);
    expect_box(body(comp, "Drawer_Slide_Spacer_L2"), {3.4, 0, 1.8, 4.0, 50, 70.2}, 1e-6);
    expect_box(body(comp, "Drawer_Slide_Spacer_R1"), {56.6, 0, 1.8, 58.2, 50, 70.2}, 1e-6);
    expect_box(body(comp, "Drawer_Slide_Spacer_R2"), {56.0, 0, 1.8, 56.6, 50, 70.2}, 1e-6);
    const auto& said = builder.diagnostics().warnings();
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                            [](const std::string& w) {
                                return w.find("Drawer_Slide_Spacer_L is 22 mm (16 + 6 mm) where the face frame "
                                              "leaves 20.1 mm: the slide sits 1.9 mm inside the stile, the drawer "
                                              "boxes that much narrower") != std::string::npos;
                            }),
              1)
        << util::join(said, "\n");
}

TEST(FramedDrawers, BoxesFitTheFrameOpeningOnSpacers) {
    const std::vector<double> stock = {0.6, 1.6, 1.8, 1.9, 5.0};
    struct Case {
        const char* what;
        double pl, pr, fl, fr, s;
        std::vector<double> stocked;
        FramedDrawers want;
        std::vector<double> layers_l, layers_r;
    } cases[] = {
        // 60 cm carcass, 1.6 sides, 3.81 stiles, 1.25 slides: 16 + 6 mm fill
        // the 22.1 mm to 0.1 mm, and the boxes keep to the frame's opening.
        {"outer stiles", 1.6, 58.4, 3.81, 56.19, 1.25, stock, {5.06, 49.88, 2.21, 2.21}, {1.6, 0.6}, {1.6, 0.6}},
        // Right of a 1.6 divider at 30: its stile 1.905 each side; 2 x 6 mm
        // stand 0.95 mm inside it, the boxes that much narrower.
        {"beside a divider", 30.8, 58.4, 31.905, 56.19, 1.25, stock, {33.25, 21.69, 1.105, 2.21}, {0.6, 0.6},
         {1.6, 0.6}},
        // A frame opening wider than the carcass opening: no spacer.
        {"frame flush", 1.8, 58.2, 1.0, 59.0, 1.25, stock, {3.05, 53.9, 0.0, 0.0}, {}, {}},
        // No stock to make them of: none, the boxes to the frame.
        {"no stock", 1.8, 58.2, 3.81, 56.19, 1.25, {}, {5.06, 49.88, 2.01, 2.01}, {}, {}},
    };
    for (const auto& c : cases) {
        const auto got = framed_drawers(c.pl, c.pr, c.fl, c.fr, c.s, c.stocked);
        EXPECT_NEAR(got.box_x0, c.want.box_x0, 1e-9) << c.what;
        EXPECT_NEAR(got.box_width, c.want.box_width, 1e-9) << c.what;
        EXPECT_NEAR(got.spacer_l, c.want.spacer_l, 1e-9) << c.what;
        EXPECT_NEAR(got.spacer_r, c.want.spacer_r, 1e-9) << c.what;
        EXPECT_EQ(got.stack_l.layers, c.layers_l) << c.what;
        EXPECT_EQ(got.stack_r.layers, c.layers_r) << c.what;
    }
    EXPECT_EQ(frame_column_opening(60, 3.81, {30}, 0), std::make_pair(3.81, 30 - 1.905));
    EXPECT_EQ(frame_column_opening(60, 3.81, {30}, 1), std::make_pair(30 + 1.905, 60 - 3.81));
}

TEST(CompartmentOpening, TheSinkStaysInsideItsCompartment) {
    // 100 cm, dividers at 30 and 60: clear spans 1.8-29.1, 30.9-59.1, 60.9-98.2.
    const auto spans = compartment_spans(100, 1.8, {30, 60});
    struct Case {
        const char* what;
        std::vector<bool> doors;
        double open_w;
        std::size_t comp;
        bool cut;
        std::optional<std::size_t> written = std::nullopt;
        std::vector<std::size_t> taken = {};
    } cases[] = {
        {"widest door compartment", {true, false, true}, 30, 2, true},
        {"as wide as its clearances leave", {true, false, true}, 36.3, 2, true},
        {"too wide for its clearances", {true, false, true}, 36.5, 2, false},
        {"no doors: the widest", {false, false, false}, 20, 2, true},
        {"the wider of two door compartments", {true, true, false}, 20, 1, true},
        {"where it is written", {true, false, true}, 20, 1, true, 1},
        // Another opening's compartment is never taken: the next widest free one.
        {"written where another stands", {true, true, true}, 20, 2, true, 0, {0}},
        {"the widest taken", {true, true, true}, 20, 1, true, std::nullopt, {2}},
        {"only drawers free", {true, false, true}, 20, 1, true, std::nullopt, {0, 2}},
    };
    for (const auto& c : cases) {
        const auto got = compartment_opening(spans, c.doors, 55.2, c.open_w, 44, c.written, c.taken);
        EXPECT_EQ(got.compartment, c.comp) << c.what;
        ASSERT_EQ(got.rect.has_value(), c.cut) << c.what;
        if (!c.cut) continue;
        const auto& rect = *got.rect;
        EXPECT_NEAR(rect[2] - rect[0], c.open_w, 1e-9) << c.what;
        EXPECT_NEAR((rect[0] + rect[2]) / 2, (spans.left[c.comp] + spans.right[c.comp]) / 2, 1e-9) << c.what;
        EXPECT_GE(rect[0], spans.left[c.comp] + OPENING_PANEL_CLEARANCE_CM - 1e-9) << c.what;
        EXPECT_LE(rect[2], spans.right[c.comp] - OPENING_PANEL_CLEARANCE_CM + 1e-9) << c.what;
    }
    EXPECT_EQ(compartment_opening(compartment_spans(100, 1.8, {50}), {true, true}, 55.2, 40, 44).compartment, 0u)
        << "equal widths: the first";
}

}  // namespace
}  // namespace morvel::builders::testing
