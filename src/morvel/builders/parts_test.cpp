// CTest label: builders_core
// The parts mixin: hinge cups and pilots, mounting plates, panel-face layout,
// routed MDF, aluminium and glass, and door leaves over every front style.
#include "morvel/builders/parts.h"

#include <gtest/gtest.h>

#include "morvel/builders/test_support_builders.h"
#include "morvel/pure/finish_catalog/constants.h"
#include "morvel/pure/construction/system32.h"


namespace morvel::builders::testing {
namespace {

// A slab leaf x0..x0+w, y -t..0, z 0..h on the floor plane.
Ptr<fusion::BRepBody> leaf(Builder& b, const Ptr<fusion::Component>& c, double x0, double w, double h,
                           const std::string& name, double t = 1.8, double back_y = 0.0) {
    // The rectangle is given as {x min, y min, x max, y max} and h is extruded up from z 0, so
    // back_y is the leaf's back face and back_y - t its front. With the defaults the front lies at
    // y -1.8.
    return b._rect_body(c, c->xYConstructionPlane(), name + "_Profile", {x0, back_y - t, x0 + w, back_y}, h, name);
}

// Takes x and z of the recorded centres in stored order and drops y, so the points compare
// directly with the pairs _bore_hinge_holes returns. A test that cares where along y a bore starts
// reads center[1] itself.
std::vector<std::pair<double, double>> xz_of(const std::vector<features::FeatureRecord>& rs) {
    std::vector<std::pair<double, double>> out;
    for (const auto& r : rs) out.emplace_back(r["center"][0].get<double>(), r["center"][2].get<double>());
    return out;
}

void expect_points(const std::vector<std::pair<double, double>>& got,
                   const std::vector<std::pair<double, double>>& want, const std::string& what) {
    // The size check is an ASSERT because the loop indexes both lists up to got.size(). Inside a
    // helper it ends only the helper; the calling test runs on.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].first, want[i].first, 1e-9) << what << " #" << i;
        EXPECT_NEAR(got[i].second, want[i].second, 1e-9) << what << " #" << i;
    }
}

// ---------------------------------------------------------------- hinge cups

TEST_F(BuilderTest, CupSpacingBySpan) {
    // span is the leaf's height and zs the cup heights expected from its bottom edge. On tall
    // leaves the end cups stand 12.5 from the ends and the rest divide the space evenly: 240.5
    // gives six cups at steps of (240.5 - 25) / 5 = 43.1. A third cup comes once the span passes
    // 90, but 90.0000000005 still counts as 90, so a rounding error in a computed height adds no
    // hinge.
    struct Case {
        double span;
        std::vector<double> zs;
    } cases[] = {
        {90, {12.5, 77.5}},
        {37.5, {12.5, 25.0}},
        {28, {28.0 / 3, 56.0 / 3}},  // a short leaf's cups stand a third of its height apart
        // Lower, two hinges keep their bores (a cup and a screw 2.25 to
        // either side) 0.3 apart about the middle; under 10.4 cm none fit
        // clear of each other, and the leaf is not bored.
        {12, {3.475, 8.525}},
        {10.4, {2.675, 7.725}},
        {6.2, {}},
        {90.0000000005, {12.5, 90.0000000005 - 12.5}},
        {90.01, {12.5, 45.005, 77.51}},
        {240.5, {12.5, 55.6, 98.7, 141.8, 184.9, 228.0}},
    };
    // The tightest spacing is 2.25 + 2.25 between facing screws, plus one 0.25 screw diameter,
    // plus 0.3 clear: 5.05. For span 12 that gives 6 - 2.525 = 3.475 and 6 + 2.525 = 8.525. At
    // 10.4 the lowest screw's rim is at 2.675 - 2.25 - 0.125 = 0.3, the same clearance to the
    // leaf's end, which makes 10.4 the limit.
    for (const auto& c : cases) {
        auto door = leaf(builder, comp, 0, 45, c.span, "Door_" + std::to_string(c.span));
        const double v0 = door->volume();
        auto cups = builder._bore_hinge_holes(comp, door, 0, 45, c.span);
        std::vector<std::pair<double, double>> want;
        for (double z : c.zs) want.emplace_back(2.25, z);
        expect_points(cups, want, "span " + std::to_string(c.span));
        expect_points(xz_of(of_type(door, "hinge_cup")), want, "records");
        // Span 6.2 has n = 0, and the checks below then demand no records and an unchanged volume,
        // so an unbored leaf is covered by the same code.
        const std::size_t n = c.zs.size();
        EXPECT_EQ(of_type(door, "hinge_pilot").size(), 2 * n);
        // The cuts removed exactly the cups and pilots.
        EXPECT_NEAR(v0 - door->volume(), n * cylinder(3.5, 1.3) + 2 * n * cylinder(0.25, 1.1), 1e-6);
        // Side mode holds the same pattern in top mode across the width.
        auto flap = leaf(builder, comp, 100, c.span, 35, "Flap_" + std::to_string(c.span));
        // In Top mode the width takes the part of the height: cups are spaced along x from x0 =
        // 100, and their centres lie 2.25 below the top edge, at 35 - 2.25 = 32.75.
        auto top = builder._bore_hinge_holes(comp, flap, 100, c.span, 35, {.hinge_mode = HingeMount::Top});
        ASSERT_EQ(top.size(), n);
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_NEAR(top[i].first, 100 + c.zs[i], 1e-9);
            EXPECT_NEAR(top[i].second, 32.75, 1e-12);
        }
    }
}

TEST_F(BuilderTest, PilotsBesideTheCups) {
    auto door = leaf(builder, comp, 0, 45, 72, "Cabinet_Door");
    builder._bore_hinge_holes(comp, door, 0, 45, 72);
    // Each cup has two pilots, 0.95 farther from the hinge edge than its centre (2.25 + 0.95 =
    // 3.2) and 2.25 above and below it, the upper one recorded first: the cup at 12.5 gives 14.75,
    // then 10.25.
    expect_points(xz_of(of_type(door, "hinge_pilot")), {{3.2, 14.75}, {3.2, 10.25}, {3.2, 61.75}, {3.2, 57.25}}, "left");
    // Comparing the whole text pins the key names, their order and how numbers are written, which
    // comparing single values would not.
    EXPECT_EQ(util::compact_json(of_type(door, "hinge_cup")[0]),
              R"({"type": "hinge_cup", "center": [2.25, 0.0, 12.5], "dia": 3.5, "depth": 1.3})");
    ASSERT_TRUE(sketch(comp, "Cabinet_Door_Hinge_Cup_Bores"));
    ASSERT_TRUE(sketch(comp, "Cabinet_Door_Hinge_Screw_Pilots"));

    // Hinged on the right, the pattern is mirrored about the leaf: the cup is at 50 + 45 - 2.25 =
    // 92.75 and its pilots go inwards to 92.75 - 0.95 = 91.8.
    auto r = leaf(builder, comp, 50, 45, 72, "Right");
    builder._bore_hinge_holes(comp, r, 50, 45, 72, {.hinge_on_left = false});
    expect_points(xz_of(of_type(r, "hinge_cup")), {{92.75, 12.5}, {92.75, 59.5}}, "right cups");
    EXPECT_NEAR(of_type(r, "hinge_pilot")[0]["center"][0].get<double>(), 91.8, 1e-12);

    // On a flap the pilots sit 0.95 below the cup centres and 2.25 to either side, the one with
    // the larger x first. The cups still run from low to high x although hinge_on_left is false.
    auto flap = leaf(builder, comp, 10, 60, 35, "Flap");
    builder._bore_hinge_holes(comp, flap, 10, 60, 35, {.hinge_on_left = false, .hinge_mode = HingeMount::Top});
    expect_points(xz_of(of_type(flap, "hinge_cup")), {{22.5, 32.75}, {57.5, 32.75}}, "flap cups");
    expect_points(xz_of(of_type(flap, "hinge_pilot")), {{24.75, 31.8}, {20.25, 31.8}, {59.75, 31.8}, {55.25, 31.8}},
                  "flap pilots");
}

TEST_F(BuilderTest, CupsStartOnTheLeafsBackFaceAndKeepMaterialBehind) {
    // A face-frame leaf with its back face at y = -1.905: the cups are cut into it and recorded there.
    auto ff = leaf(builder, comp, 0, 45, 72, "FF_Door", 1.8, -1.905);
    const double v0 = ff->volume();
    // Bores started at y 0 would end at -1.3, before this leaf's back face at -1.905, and remove
    // nothing. The volume check below therefore fails if back_y is not used for the cut, and the
    // record check fails if it is not used for the centre.
    auto cups = builder._bore_hinge_holes(comp, ff, 0, 45, 72, {.back_y = -1.905, .thickness = 1.8});
    ASSERT_EQ(cups.size(), 2u);
    EXPECT_NEAR(of_type(ff, "hinge_cup")[0]["center"][1].get<double>(), -1.905, 1e-12);
    EXPECT_NEAR(v0 - ff->volume(), 2 * cylinder(3.5, 1.3) + 4 * cylinder(0.25, 1.1), 1e-6);

    // A 1.2 cm leaf: cups and pilots stop 0.3 before its front, with a warning.
    auto thin = leaf(builder, comp, 100, 45, 72, "Thin_Door", 1.2);
    const double t0 = thin->volume();
    builder._bore_hinge_holes(comp, thin, 100, 45, 72, {.thickness = 1.2});
    // The full depths are 1.3 for a cup and 1.1 for a pilot. Both exceed 1.2 - 0.3 = 0.9, so both
    // are cut and recorded at 0.9, and the volume check proves that the record and the cut agree.
    EXPECT_NEAR(of_type(thin, "hinge_cup")[0]["depth"].get<double>(), 0.9, 1e-12);
    EXPECT_NEAR(of_type(thin, "hinge_pilot")[0]["depth"].get<double>(), 0.9, 1e-12);
    EXPECT_NEAR(t0 - thin->volume(), 2 * cylinder(3.5, 0.9) + 4 * cylinder(0.25, 0.9), 1e-6);
    EXPECT_TRUE(logged("Hinge cup depth of Thin_Door clamped to 0.90 cm"));
}

TEST_F(BuilderTest, CupFailureIsShownAndGivesNoCups) {
    // The leaf is itself an extrusion, so it is made before the fault is set; otherwise its own
    // extrude would take one of the counted calls.
    auto door = leaf(builder, comp, 0, 45, 72, "Cabinet_Door");
    host::test::FaultRule rule;
    rule.member = "ExtrudeFeatures::add";
    rule.nth = 2;  // the pilots' cut
    host::test::add_fault(rule);
    // The cups' cut has already gone through when the pilots' cut fails, yet no cup is returned
    // and no record stored. Results must appear only when both cuts succeeded.
    EXPECT_TRUE(builder._bore_hinge_holes(comp, door, 0, 45, 72).empty());
    ASSERT_EQ(box_texts().size(), 1u);
    // rfind with position 0 tests for a prefix, so whatever follows the first line of the message
    // is left open.
    EXPECT_EQ(box_texts()[0].rfind("Hinge hole boring failed: injected failure\n", 0), 0u) << box_texts()[0];
    EXPECT_TRUE(features::stored(door).empty());
}

// ---------------------------------------------------------------- mounting plates

TEST_F(BuilderTest, PlatePanelChoice) {
    // A panel qualifies by name, by height and by where it stands to the door's hinge edge, which
    // is door_x0 for a left hinge and door_x1 for a right one. The edge must lie within the
    // panel's x span or at most 1.0 from its face: a side ending at 1.8 serves an edge at 2.8 but
    // not one at 3.0.
    struct Case {
        const char* what;
        std::vector<std::tuple<std::string, double, double, double>> panels;  // name, x0, x1, height
        bool left;
        double door_x0, door_x1;
        std::string bored;  // "" for none
    } cases[] = {
        {"nearer divider wins", {{"Cabinet_Left_Side", 0, 1.8, 72}, {"Cabinet_Divider_1", 17.2, 19.0, 72}}, true, 20, 60, "Cabinet_Divider_1"},
        {"face 1.0 past the edge", {{"Cabinet_Left_Side", 0, 1.8, 72}, {"Cabinet_Divider_1", 17.2, 19.0, 72}}, true, 18, 60, "Cabinet_Divider_1"},
        {"edge over the divider", {{"Cabinet_Left_Side", 0, 1.8, 72}, {"Cabinet_Divider_1", 17.2, 19.0001, 72}}, true, 18, 60, "Cabinet_Divider_1"},
        {"left hinge 1.0 beside", {{"Cabinet_Left_Side", 0, 1.8, 72}}, true, 2.8, 60, "Cabinet_Left_Side"},
        {"left hinge 1.2 beside", {{"Cabinet_Left_Side", 0, 1.8, 72}}, true, 3.0, 60, ""},
        {"right hinge 57.2", {{"Cabinet_Right_Side", 57.2, 59, 72}}, false, 0, 58.2, "Cabinet_Right_Side"},
        {"right hinge beyond 1.0", {{"Cabinet_Right_Side", 59.3, 61, 72}}, false, 0, 58.2, ""},
        {"nearer span wins", {{"Side_B", 59, 61, 72}, {"Side_A", 58, 60, 72}}, false, 0, 58.2, "Side_A"},
        {"overlay leaf edge over the side", {{"Cabinet_Left_Side", 0, 1.6, 72}}, true, 0.3, 60, "Cabinet_Left_Side"},
        {"overlay right leaf over the side", {{"Cabinet_Left_Side", 0, 1.8, 72}, {"Cabinet_Right_Side", 58.2, 60, 72}}, false, 0.3, 59.7, "Cabinet_Right_Side"},
        {"shelf by name", {{"Cabinet_Shelf_1", 0, 1.8, 72}}, true, 2, 60, ""},
        {"LEG by name", {{"LEG_2", 0, 1.8, 72}}, true, 2, 60, "LEG_2"},
        {"door in the name", {{"Door_Side_Trim", 0, 1.8, 72}}, true, 2, 60, ""},
        {"9.99 tall", {{"Cabinet_Left_Side", 0, 1.8, 9.99}}, true, 2, 60, ""},
        {"too short for the cups", {{"Cabinet_Left_Side", 0, 1.8, 50}}, true, 2, 60, ""},
    };
    // When two panels qualify, the nearer one wins whatever the list order: for an edge at 58.2,
    // Side_A spans 58 to 60 and contains it, while Side_B starts 0.8 away. In the 50 high case the
    // lower cup at 12.5 would fit, but 59.5 would not, and the panel is then left unbored
    // altogether.
    for (const auto& c : cases) {
        // Case names and panel names repeat between rows, so each row gets its own component; a
        // plate sketch found below can then only come from this row.
        auto cc = new_component(c.what);
        Bodies list;
        for (const auto& [n, x0, x1, h] : c.panels) list.push_back(box_body(cc, x0, 0, x1, 56, 0, h, n));
        builder._bore_plate_holes(cc, list, c.left, c.door_x0, c.door_x1, {12.5, 59.5});
        for (const auto& b : list) {
            const bool want = b->name() == c.bored;
            // Two cup heights with two plate holes each make four records on the chosen panel. The
            // others must have neither records nor a plate sketch.
            EXPECT_EQ(of_type(b, "hinge_plate").size(), want ? 4u : 0u) << c.what << ": " << b->name();
            EXPECT_EQ(static_cast<bool>(sketch(cc, b->name() + "_Hinge_Plate_Holes")), want) << c.what;
        }
    }
}

TEST_F(BuilderTest, PlateHolesOnThePanel) {
    carcass(comp);
    const double v0 = left->volume();
    // Plate holes lie 1.6 below and above each cup height, the lower one first: 59.5 gives 57.9
    // and 61.1. For 1.0 the lower one would be at -0.6, off the panel, and only 2.6 remains.
    builder._bore_plate_holes(comp, bodies, true, 1.8, 58.2, {1.0, 59.5});
    // The cup at 1.0 keeps only its upper hole (the lower one would break out at z 0).
    auto holes = of_type(left, "hinge_plate");
    ASSERT_EQ(holes.size(), 3u);
    expect_points(xz_of(holes), {{1.8, 2.6}, {1.8, 57.9}, {1.8, 61.1}}, "plate holes");
    // The holes are bored into the side's inner face at x 1.8, with their centres at y 3.7.
    EXPECT_NEAR(holes[0]["center"][1].get<double>(), 3.7, 1e-12);
    EXPECT_NEAR(v0 - left->volume(), 3 * cylinder(0.5, 1.1), 1e-6);

    // A failing cut: one warning, no records, the build goes on.
    host::test::FaultRule rule;
    // The rule is added after the left side has been bored, so it hits the right side's cut and
    // leaves the earlier records alone.
    rule.member = "ExtrudeFeatures::add";
    host::test::add_fault(rule);
    builder._bore_plate_holes(comp, bodies, false, 1.8, 58.2, {12.5, 59.5});
    EXPECT_TRUE(logged("Hinge plate holes skipped:\n"));
    EXPECT_TRUE(features::stored(right).empty());
}

// ---------------------------------------------------------------- panel-face layout

TEST(PanelFaceRects, Layouts) {
    using sketch_codes::PanelStyle;
    // The first four arguments are x0, x1, z0, z1. The opening is the face less the rail width of
    // 6.0 all round, and the panel reaches 1.0 - 0.25 = 0.75 past the opening on each side, to
    // 5.25 and 39.75 in x.
    auto s = _panel_face_rects(0, 45, 0, 72, PanelStyle::Shaker, 6.0, 1.0, 0.25, 5.7);
    ASSERT_EQ(s.style, PanelStyle::Shaker);
    EXPECT_EQ((*s.stiles)[0], std::make_pair(0.0, 6.0));
    EXPECT_EQ((*s.stiles)[1], std::make_pair(39.0, 45.0));
    EXPECT_EQ((*s.rails)[1], std::make_pair(66.0, 72.0));
    EXPECT_EQ(*s.opening, (util::Box{6.0, 6.0, 39.0, 66.0}));
    EXPECT_EQ(*s.panel, (util::Box{5.25, 5.25, 39.75, 66.75}));
    EXPECT_FALSE(s.pocket);
    // A face away from the origin shows that the offsets are added to x0 and z0: 10 + 6 - 0.75 =
    // 15.25 and 8 + 6 - 0.75 = 13.25.
    auto off = _panel_face_rects(10, 55, 8, 80, PanelStyle::Shaker, 6.0, 1.0, 0.25, 5.7);
    EXPECT_EQ(*off.panel, (util::Box{15.25, 13.25, 49.75, 74.75}));
    // The order of the operations shows in the last digit.
    auto std_face = _panel_face_rects(0, 45, 0, 72, PanelStyle::Shaker, 5.7, 1.0, 0.2, 5.7);
    EXPECT_EQ((*std_face.panel)[2], 40.099999999999994);
    EXPECT_NE((*std_face.panel)[2], 40.1);
    // A routed face is framed by the last argument, 6.0, and not by the rail width, 5.7. It fills
    // pocket in place of opening.
    auto mdf = _panel_face_rects(0, 45, 0, 72, PanelStyle::MdfRouted, 5.7, 1.0, 0.2, 6.0);
    EXPECT_EQ(mdf.style, PanelStyle::MdfRouted);
    EXPECT_EQ(*mdf.pocket, (util::Box{6.0, 6.0, 39.0, 66.0}));
    EXPECT_FALSE(mdf.opening);
    struct Slab {
        double x1, z1;
        PanelStyle style;
        double rail, margin;
    } slabs[] = {{13.0, 72, PanelStyle::Shaker, 6.0, 5.7},
                 {12.4, 72, PanelStyle::Shaker, 5.7, 5.7},
                 {45, 11.0, PanelStyle::MdfRouted, 5.7, 5.0},
                 {45, 72, PanelStyle::Slab, 5.7, 5.7}};
    // A frame that leaves only 1.0 in either direction turns the face into a slab: 13.0 - 2 * 6.0
    // = 1.0 in width for Shaker, 11.0 - 2 * 5.0 = 1.0 in height for routed MDF. The returned style
    // changes too, so callers must read it from the result and not from their request.
    for (const auto& c : slabs) {
        auto r = _panel_face_rects(0, c.x1, 0, c.z1, c.style, c.rail, 1.0, 0.2, c.margin);
        EXPECT_EQ(r.style, PanelStyle::Slab) << code_words::word(c.style) << " " << c.x1;
        EXPECT_FALSE(r.stiles || r.pocket);
    }
    // Just above that limit the frame stays: 13.5 - 2 * 6.0 leaves an opening 1.5 wide.
    EXPECT_EQ(*_panel_face_rects(0, 13.5, 0, 72, PanelStyle::Shaker, 6.0, 1.0, 0.2, 5.7).opening,
              (util::Box{6.0, 6.0, 7.5, 66.0}));
}

// ---------------------------------------------------------------- routed MDF

TEST_F(BuilderTest, CarvingAShippedProfile) {
    auto slab = leaf(builder, comp, 0, 40, 70, "Cabinet_Door");
    const double v0 = slab->volume();
    auto carving = builder._apply_mdf_route_to_door(comp, slab, 0, 40, 0, 70, -1.8, "Arosa", {.thickness = 1.8});
    ASSERT_TRUE(carving) << carving.error;
    EXPECT_EQ(carving.error, "");
    // The exact volume depends on the profile, so the test asks only for a real cut, more than 1.0
    // removed.
    EXPECT_LT(slab->volume(), v0 - 1.0);
    EXPECT_TRUE(sketch(comp, "Cabinet_Door_Route_Recess"));
    EXPECT_EQ(comp->features()->sweepFeatures()->count(), 1u);
    EXPECT_EQ(comp->features()->chamferFeatures()->count(), 1u);
    // The path sketch stays in the component after the sweep, but hidden.
    EXPECT_FALSE(sketch(comp, "Cabinet_Door_Route_Path")->isVisible());
    // The slab keeps its outline; the carving stays within its thickness.
    expect_box(slab, {0, -1.8, 0, 40, 0, 70});
}

TEST_F(BuilderTest, EveryShippedStyleCarvesWithinTheLeaf) {
    double x = 0;
    // Walking the shipped table itself means that a style added there is tested without touching
    // this test. Each leaf stands 50 farther along x, so the carving is also proved away from x 0.
    for (const auto& [style, entry] : morvel::constants::MDF_MOULDLINES) {
        auto slab = leaf(builder, comp, x, 40, 70, "Door_" + style);
        const double v0 = slab->volume();
        auto carving = builder._apply_mdf_route_to_door(comp, slab, x, x + 40, 0, 70, -1.8, style, {.thickness = 1.8});
        EXPECT_TRUE(carving) << style << " at " << x << ": " << carving.error;
        EXPECT_LT(slab->volume(), v0 - 1.0) << style;
        expect_box(slab, {x, -1.8, 0, x + 40, 0, 70});
        x += 50;
    }
}

TEST_F(BuilderTest, ProfileNamesOutsideTheFolderAndSmallDoors) {
    auto slab = leaf(builder, comp, 0, 40, 70, "Cabinet_Door");
    const double v0 = slab->volume();
    // The plane count and the volume are taken before the calls, to prove that a name without a
    // profile is turned down before any geometry is made.
    const std::size_t planes = comp->constructionPlanes()->count();
    // Names with path parts get the same answer as a plain unknown style, even where the path
    // would lead back to a shipped one.
    for (std::string name : {"NoSuchStyle", "../mouldlines/AROSA", "/etc/passwd", ".."}) {
        auto carving = builder._apply_mdf_route_to_door(comp, slab, 0, 40, 0, 70, -1.8, name);
        EXPECT_FALSE(carving) << name;
        EXPECT_EQ(carving.error.rfind("profile DXF not found: ", 0), 0u) << name << ": " << carving.error;
    }
    EXPECT_EQ(comp->constructionPlanes()->count(), planes);
    EXPECT_DOUBLE_EQ(slab->volume(), v0);
    // Arosa is a shipped style, so only the size can fail here: 11.0 - 2 * 5.0 leaves 1.0 between
    // the margins.
    auto small = builder._apply_mdf_route_to_door(comp, slab, 0, 11.0, 0, 70, -1.8, "Arosa", {.offset = 5.0});
    EXPECT_FALSE(small);
    EXPECT_EQ(small.error, "door too small to frame (11.0 x 70.0)");
}

TEST_F(BuilderTest, MissingProfileGivesAFlatPocketAndItsRecord) {
    auto slab = leaf(builder, comp, 0.3, 40, 70, "Cabinet_Door");
    const double v0 = slab->volume();
    // With no profile to carve, _route_mdf_leaf falls back to a flat pocket. The result is still
    // false and carries the error, so a false result does not mean that the leaf is untouched.
    auto carving = builder._route_mdf_leaf(comp, slab, 0.3, 40, 70, -1.8, "ogee", 1.8);
    EXPECT_FALSE(carving);
    EXPECT_EQ(carving.error, "profile DXF not found: ogee");
    EXPECT_TRUE(sketch(comp, "Door_Route_Profile"));
    // The pocket keeps 5.7 clear on every side and is 0.6 deep: 28.6 * 58.6 * 0.6 = 1005.576.
    EXPECT_NEAR(v0 - slab->volume(), (40 - 11.4) * (70 - 11.4) * 0.6, 1e-6);
    ASSERT_EQ(types(slab), std::vector<std::string>{"route"});
    auto route = features::stored(slab)[0];
    // The box holds the three minima, then the three maxima. In x it runs from 0.3 + 5.7 = 6.0 to
    // 40.3 - 5.7 = 34.6, in y from the front at -1.8 to -1.2.
    const double want[] = {6.0, -1.8, 5.7, 34.6, -1.2, 64.3};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(route["box"][i].get<double>(), want[i], 1e-12);
    EXPECT_EQ(route["edge_profile"], "ogee");
    EXPECT_EQ(route["depth"], 0.6);
    // A leaf within the margin stays plain.
    auto small = leaf(builder, comp, 50, 12.4, 70, "Small");
    // 12.4 - 11.4 leaves only 1.0 for a pocket. The empty error tells this plain leaf from one
    // whose profile was not found.
    auto plain = builder._route_mdf_leaf(comp, small, 50, 12.4, 70, -1.8, "ogee", 1.8);
    EXPECT_FALSE(plain);
    EXPECT_EQ(plain.error, "");
    EXPECT_TRUE(features::stored(small).empty());
}

TEST_F(BuilderTest, FlatPocketFailureIsLogged) {
    auto slab = leaf(builder, comp, 0, 40, 70, "Cabinet_Door");
    // Both x limits are 5, so the outline has no width and encloses nothing to extrude. The call
    // must log this and return, not throw.
    builder._cut_route_pocket(comp, slab, 5, 5, 5, 60, -1.8, 0.6);  // no region
    EXPECT_TRUE(logged("Route pocket not cut:\n"));
}

// ---------------------------------------------------------------- aluminium and glass

TEST_F(BuilderTest, AluminiumFrameAndGlassFollowTheBackFace) {
    // The second pass puts the leaf's back at -1.905, which shows that the glass is placed from
    // back_y and not from y 0.
    for (double back : {0.0, -1.905}) {
        auto c = new_component("Alu " + std::to_string(back));
        auto frame = leaf(builder, c, 0, 60, 70, "Door_Alu_Frame", 1.8, back);
        Bodies list;
        auto pane =
            builder._create_alu_glass_door_body(c, c->xYConstructionPlane(), frame, 0, 60, 70, 1.8, 2.0, "Door", list, back);
        ASSERT_TRUE(pane);
        EXPECT_EQ(pane->name(), "Door_Glass");
        EXPECT_EQ(pane->material()->name(), "Glass");
        // The pane is 0.4 thick about the middle of the 1.8 leaf (back - 0.9) and fills the
        // opening left by the 2.0 wide frame. Only the pane is added to the list; the frame is the
        // caller's own body, cut in place.
        expect_box(pane, {2, back - 1.1, 2, 58, back - 0.7, 68});
        EXPECT_NEAR(frame->volume(), (60 * 70 - 56 * 66) * 1.8, 1e-6);
        EXPECT_EQ(list, Bodies{pane});
    }
    // Two frame widths of 4.0 use up the whole 8, so no opening is left and no pane comes back.
    auto narrow = leaf(builder, comp, 0, 8, 70, "Narrow");
    Bodies list;
    EXPECT_FALSE(builder._create_alu_glass_door_body(comp, floor, narrow, 0, 8, 70, 1.8, 4.0, "Narrow", list));
}

// ---------------------------------------------------------------- primitives

TEST_F(BuilderTest, Primitives) {
    // The corners are given in reverse and the height is negative: the rectangle is still taken as
    // 0..10 by 0..5, and the body hangs below the plane. Without a name argument the body must
    // still end up with some name.
    auto a = builder._rect_body(comp, floor, "A_Profile", {10, 5, 0, 0}, -2.0);
    expect_box(a, {0, 0, -2, 10, 5, 0});
    EXPECT_EQ(a->name().empty(), false);
    // The tool is 2 by 2 by 1 and lies wholly inside the first body, so the cut takes exactly 4.
    // The cut also consumes the tool, and its pointer is invalid afterwards.
    auto tool = builder._rect_body(comp, floor, "T_Profile", {2, 2, 4, 4}, -1.0, "Tool");
    builder._cut_into(comp, a, tool);
    EXPECT_FALSE(tool->isValid());
    EXPECT_NEAR(a->volume(), 100 - 4, 1e-9);
    builder._lift_bodies(comp, {a}, 3.0);
    expect_box(a, {0, 0, 1, 10, 5, 3});
    builder._set_length_param(design, "Door_Width", 59.4, units::Unit::Mm, "Individual door width");
    // A second call on an existing parameter changes only its value; unit and comment stay as
    // first set. value() reads in Fusion's internal centimetres, whatever unit the parameter
    // shows.
    builder._set_length_param(design, "Door_Width", 39.4, units::Unit::Cm, "other");
    auto p = design->userParameters()->itemByName("Door_Width");
    EXPECT_DOUBLE_EQ(p->value(), 39.4);
    EXPECT_EQ(p->unit(), "mm");
    EXPECT_EQ(p->comment(), "Individual door width");
}

}  // namespace
}  // namespace morvel::builders::testing
