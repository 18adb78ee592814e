// CTest label: visualization
// The nested layout on the headless host: a small design of panels (some in
// moved cabinet occurrences, with hinge-cup and pocket records), hand-made
// sheets, and what the layout leaves in the design.
#include "orvane/hosted/visualization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <functional>
#include <map>

#include "host/core/geometry.h"
#include "host/fusion/features.h"
#include "host/fusion/test_support_model.h"
#include "host/fusion/test_support_view.h"
#include "host/core/controls.h"
#include "util/text.h"

namespace orvane::visualization {
namespace {

using host::core::Matrix3D;
using host::core::ValueInput;
using host::core::Vector3D;
using host::fusion::BaseFeature;
using host::fusion::FeatureOperations;
using host::testing_model::box_body;
using host::testing_model::box_of;
using host::testing_model::P;
using nesting::CutRecord;
using nesting::RectPtr;

// Written out instead of taken from FEATURES_GROUP, so if that constant ever changes, the lookups
// here come back empty and the tests fail. Records already stored in designs are found only under
// this exact text.
constexpr std::string_view G = "morvel.features";

// A cup of radius r and depth d bored into the top face (z = top) of `b`.
void bore_top(const Ptr<Component>& c, const Ptr<BRepBody>& b, double x, double y, double top, double r, double d) {
    // The sketch lies on a plane offset to the body's top face, so the cut starts exactly at z =
    // top. The new sketch holds nothing but the circle, which makes profile 0 the disc.
    auto planes = c->constructionPlanes();
    auto in = planes->createInput();
    in->setByOffset(c->xYConstructionPlane(), ValueInput::createByReal(top));
    auto sk = c->sketches()->add(planes->add(in));
    sk->sketchCurves()->sketchCircles()->addByCenterRadius(P(x, y), r);
    auto ex = c->features()->extrudeFeatures();
    auto ei = ex->createInput(sk->profiles()->item(0), FeatureOperations::CutFeatureOperation);
    // The plane's normal is +z, so the negated depth drives the cut down into the body. With d
    // equal to the panel's thickness the cup becomes a through hole, which the geometry test below
    // uses.
    ei->setDistanceExtent(false, ValueInput::createByReal(-d));
    // Limits the cut to this one body; other bodies of the component that the tool crosses stay
    // whole.
    ei->participantBodies({b});
    ex->add(ei);
}

// Gives a marker text when the attribute is missing, so a test can tell "no record written" from a
// record and can compare either with one EXPECT_EQ.
std::string attr(const Ptr<BRepBody>& b, std::string_view name) {
    auto a = b->attributes()->itemByName(G, name);
    return a ? a->value() : std::string("<none>");
}

// Looks only at the direct occurrences of `parent` and takes the first whose component name
// matches exactly. A layout made later under a name already in use is therefore not found by it;
// tests that make several go through the returned occurrences instead.
Ptr<Component> child(const Ptr<Component>& parent, const std::string& name) {
    for (const auto& o : *parent->occurrences())
        if (o->component()->name() == name) return o->component();
    return nullptr;
}

// Inner loops of the planar faces lying at the top of a body's box.
int inner_loops_on_top(const Ptr<BRepBody>& b) {
    // A face counts only when both ends of its box lie at the top within 1e-6, which keeps the
    // flat top face and drops the side walls and a cup's floor. A cup open at the top adds one
    // inner loop there; laid upside down, the same body gives 0.
    const double top = b->boundingBox()->maxPoint()->z();
    int n = 0;
    for (const auto& f : *b->faces()) {
        auto bb = f->boundingBox();
        if (std::abs(bb->minPoint()->z() - top) > 1e-6 || std::abs(bb->maxPoint()->z() - top) > 1e-6) continue;
        for (const auto& l : *f->loops())
            if (!l->isOuter()) ++n;
    }
    return n;
}

// Sizes and positions are in the run's unit, millimetres in these tests, with (x, y) the slot's
// corner on the sheet. The body travels as the rectangle's opaque source reference, which the
// fixture's resolver casts back. With `turns` left out, `rotated` alone decides the quarter turns:
// true is recorded as one turn.
RectPtr piece(const std::string& name, double w, double h, double x, double y, const Ptr<BRepBody>& body,
              bool rotated = false, std::optional<int> turns = std::nullopt) {
    auto r = std::make_shared<Rectangle>(w, h, name, nullptr, true, body);
    r->x = x;
    r->y = y;
    r->rotated = rotated;
    r->turns = turns;
    return r;
}

struct Fixture : ::testing::Test {
    void SetUp() override {
        host::testing_model::reset();
        host::test::set_strict(false);
        design = Design::create();
        root = design->rootComponent();
        // The cast is unchecked, so a rectangle made by `piece` must carry a BRepBody or null.
        // Null comes back as null, and the layout then shows a placeholder.
        opt.resolve_body = [](const Ref& r) { return std::static_pointer_cast<BRepBody>(r); };
        // Keyed by the address of the part's cut-list record. The count comes first so that a
        // lookup never adds an entry, and parts without a record (a null key) get the empty
        // answer.
        opt.banded_edges = [this](const Ref& r) { return bands.count(r.get()) ? bands[r.get()] : std::string(); };
    }
    // Faults belong to the host, not to a test object. A test that leaves early through a failed
    // ASSERT would otherwise hand its fault to the next one.
    void TearDown() override { host::test::clear_faults(); }

    // A cabinet occurrence moved to `at`, holding one panel 60 x 40 x 1.8 lying in its XY plane.
    std::pair<Ptr<Occurrence>, Ptr<BRepBody>> cabinet(const std::string& name, double ax, double ay,
                                                      const std::string& features = "") {
        // The panel sits off its cabinet's origin and the cabinet off the root's, so the three
        // frames cannot be confused: with ax = 100 the panel spans x 5 to 65 in the cabinet and
        // 105 to 165 in the root. Nest records must show the first pair.
        auto m = Matrix3D::create();
        m->translation(Vector3D::create(ax, ay, 0));
        auto occ = root->occurrences()->addNewComponent(m);
        occ->component()->name(name);
        auto b = box_body(occ->component(), 5, 7, 65, 47, 0, 1.8, "Shelf");
        if (!features.empty()) b->attributes()->add(G, "features", features);
        return {occ, occ->bRepBodies()->item(0)};  // the proxy, as a selection gives it
    }

    Sheet sheet_of(std::vector<RectPtr> rects, std::string color = "Walnut") {
        // Given in millimetres with an 18 mm thickness, so the board comes out 122 x 244 x 1.8 cm.
        // Material, thickness and colour together form the layout's name, "Nest - Plywood 18mm
        // Walnut" by default.
        Sheet s(1220, 2440, "Plywood", 18.0);
        s.color = color;
        s.rectangles = std::move(rects);
        return s;
    }

    Ptr<Component> layout_named(const std::string& name) { return child(root, name); }

    Ptr<Design> design;
    Ptr<Component> root;
    Options opt;
    std::map<const void*, std::string> bands;
};

// ---------------------------------------------------------------- layout, names, boxes, records

TEST_F(Fixture, LaysOutGroupsWithNamesBoxesAndRecords) {
    // The dado reaches from z = 1.2 to the top face at 1.8, so it opens on the high side. The box
    // frame already shows that side for this panel, hence "flipped": false in the record expected
    // below.
    const std::string feats = R"([{"type": "dado", "box": [5, 7, 1.2, 65, 10, 1.8]}])";
    auto [occ_a, shelf_a] = cabinet("Base_600", 100, 0, feats);
    auto [occ_b, shelf_b] = cabinet("Base_450", 200, 50);
    NestingVisualization viz(design, opt);
    // The first panel unturned, the second turned once by the packer.
    auto s = sheet_of({piece("Shelf_A", 600, 400, 100, 200, shelf_a), piece("Shelf_B", 400, 600, 800, 0, shelf_b, true)});
    // A spacing of 250 mm is 25 cm, above the 10 cm minimum of MIN_GAP_CM, so the requested gap is
    // the one that applies.
    auto made = viz.create_nested_visualization({s}, units::Unit::Mm, 250.0, true, false);
    ASSERT_EQ(made.size(), 1u);  // the board; both parts went in with the batch
    const auto& rep = viz.reports().at(0);
    EXPECT_EQ(rep.batched, 2);
    EXPECT_EQ(rep.dropped, 0);

    auto layout = layout_named("Nest - Plywood 18mm Walnut");
    ASSERT_TRUE(layout);
    auto board = child(layout, "Sheet_1");
    ASSERT_TRUE(board);
    // Scene edge 265 (cabinet B's panel), widest sheet 122, gap 25.
    const double x0 = 265 + 122 + 25;
    auto bodies = board->bRepBodies();
    // The board's own body and the two batched parts share one component. The board comes first,
    // and the parts are looked up by name further down.
    ASSERT_EQ(bodies->count(), 3u);
    auto b0 = box_of(bodies->item(0)->boundingBox());
    EXPECT_EQ(bodies->item(0)->name(), "Sheet_1_Plywood_18.0mm");
    EXPECT_NEAR(b0[3] - b0[0], 122, 1e-9);
    EXPECT_NEAR(b0[4] - b0[1], 244, 1e-9);
    EXPECT_NEAR(b0[5], 1.8, 1e-9);
    EXPECT_DOUBLE_EQ(bodies->item(0)->opacity(), 0.3);
    // Having no nest record is what sets the board's body apart from the part bodies beside it.
    EXPECT_EQ(attr(bodies->item(0), "nest"), "<none>");
    // Part boxes in the board's frame (the board sits at x0).
    auto a = bodies->itemByName("Shelf_A_Nested");
    auto b = bodies->itemByName("Shelf_B_Nested_R90");
    ASSERT_TRUE(a && b);
    auto ba = box_of(a->boundingBox()), bb = box_of(b->boundingBox());
    // The slot corner (100, 200) mm becomes (10, 20) cm, and the 600 x 400 panel ends at (70, 60).
    // The underside lies at 1.8 + LIFT_CM = 1.81, just clear of the board, and the top at 1.81 +
    // 1.8 = 3.61.
    const util::WorldBox want_a{10, 20, 1.81, 70, 60, 3.61};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(ba[i], want_a[i], 1e-6) << "at " << i;
    // The 60 x 40 panel was turned once, so at its slot corner of 800 mm it is 40 wide and 60
    // high.
    EXPECT_NEAR(bb[0], 80, 1e-6);
    EXPECT_NEAR(bb[3] - bb[0], 40, 1e-6);
    EXPECT_NEAR(bb[4] - bb[1], 60, 1e-6);
    // The record's box is the native body's, in its cabinet's frame, whatever the occurrence's offset; the
    // record names the cabinet, as the board's labels do.
    EXPECT_EQ(attr(a, "nest"),
              R"({"rotated": false, "turns": 0, "name": "Shelf_A", "cabinet": "Base_600", "bmin": [5.0, 7.0, 0.0], "bmax": [65.0, 47.0, 1.8], "flipped": false})");
    EXPECT_EQ(attr(b, "nest"),
              R"({"rotated": true, "turns": 1, "name": "Shelf_B", "cabinet": "Base_450", "bmin": [5.0, 7.0, 0.0], "bmax": [65.0, 47.0, 1.8], "flipped": false})");
    EXPECT_EQ(attr(a, "features"), feats);
    EXPECT_EQ(attr(b, "features"), "<none>");
    EXPECT_EQ(a->material(), shelf_a->material());
    // Board placement and the next group beside this one.
    auto board_occ = layout->occurrences()->item(0);
    EXPECT_NEAR(board_occ->transform()->translation()->x(), x0, 1e-9);
    // The right edge is kept between calls, so the next group starts from it: 412 + 122 = 534
    // here.
    EXPECT_NEAR(*viz._scene_max_x, x0 + 122, 1e-9);
    viz.create_nested_visualization({sheet_of({}, "")}, units::Unit::Mm, 250.0);
    auto second = layout_named("Nest - Plywood 18mm");
    ASSERT_TRUE(second);
    // An empty sheet still gets a board. It stands at 534 + 122 + 25 = 681, the same sum of edge,
    // sheet width and gap as for the first group.
    EXPECT_NEAR(second->occurrences()->item(0)->transform()->translation()->x(), x0 + 122 + 122 + 25, 1e-9);
    // Every sketch of the layout is hidden, none deleted.
    for (const auto& sk : *board->sketches()) EXPECT_FALSE(sk->isVisible()) << sk->name();
}

// The closing fit frames the active viewport on the whole design, the new
// layout beside the model included; a fit that fails is a warning, and a
// failed group fits nothing.
TEST_F(Fixture, ClosingFitFramesTheDesignAndAFailingFitIsOnlyAWarning) {
    using host::testing_view::Projector;
    // The closing fit works on the active viewport, so this test replaces the fixture's design
    // with the application's active one; the layout has to go into the design that the camera
    // shows.
    design = host::testing_view::active_design();
    root = design->rootComponent();
    auto [occ, shelf] = cabinet("Base_600", 0, 0);
    auto viewport = host::core::Application::get()->activeViewport();
    std::vector<std::string> log;
    opt.warn = [&](const std::string& s) { log.push_back(s); };
    {
        NestingVisualization viz(design, opt);
        ASSERT_FALSE(viz.create_nested_visualization({sheet_of({piece("Shelf", 600, 400, 0, 0, shelf)})}, units::Unit::Mm, 250.0).empty());
        EXPECT_EQ(host::test::call_count("Viewport::fit"), 1u);
        // Every body, the cabinet's and the sheet's 122 x 244 board far to its right, lies in view.
        Projector px(viewport->camera(), 1600, 900);
        double x0 = 1e9, x1 = -1e9;
        int bodies = 0;
        // Occurrence bodies report their boxes in the root frame, so the cabinet's panel and the
        // laid-out bodies can be projected through the same camera. Half a pixel is allowed at
        // each border for rounding.
        for (const auto& o : *root->allOccurrences())
            for (const auto& b : *o->bRepBodies()) {
                ++bodies;
                auto box = b->boundingBox();
                for (const auto& c : host::testing_view::corners(host::testing_view::v3(box->minPoint()),
                                                                 host::testing_view::v3(box->maxPoint()))) {
                    auto p = px(c);
                    EXPECT_GE(p[1], -0.5);
                    EXPECT_LE(p[1], 900.5);
                    x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]);
                }
            }
        EXPECT_EQ(bodies, 3);  // the shelf, the board and the shelf laid on it
        EXPECT_GE(x0, -0.5);
        EXPECT_LE(x1, 1600.5);
        // Lying in view alone would also pass with the camera much too far away. Filling at least
        // 1440 of the 1600 pixels shows that the fit is tight as well.
        EXPECT_GT(x1 - x0, 0.9 * 1600);  // the width limits: the row is long and low
    }
    host::test::reset_counters();
    host::test::add_fault({.member = "Viewport::fit"});
    {
        NestingVisualization viz(design, opt);
        EXPECT_EQ(viz.create_nested_visualization({sheet_of({piece("Shelf", 600, 400, 0, 0, shelf)})}, units::Unit::Mm, 250.0).size(), 1u);
        EXPECT_FALSE(viz.reports()[0].failed);
        ASSERT_FALSE(log.empty());
        // The fit is the group's closing step, so its warning is the last line logged. The group
        // itself still counts as made: its board is returned and `failed` stays false.
        EXPECT_EQ(log.back(), "Nesting visualization: the view cannot be fitted: injected failure");
    }
    host::test::clear_faults();
    // The block above did call the fit, so the counter must start again for the zero expected
    // below to mean anything.
    host::test::reset_counters();
    host::test::add_fault({.member = "Component::allOccurrences"});
    {
        NestingVisualization viz(design, opt);
        EXPECT_TRUE(viz.create_nested_visualization({sheet_of({piece("Shelf", 600, 400, 0, 0, shelf)})}).empty());
        EXPECT_EQ(host::test::call_count("Viewport::fit"), 0u);
    }
}

// Each layout records the cut gap its boards were packed with, for the
// commands that machine and price the nest later; a layout made without one
// records none.
TEST_F(Fixture, EveryLayoutRecordsTheCutGapItWasPackedWith) {
    auto [occ, shelf] = cabinet("Base_600", 100, 0);
    Options packed = opt;
    packed.cut_gap = orvane::CutGap::from_mm(6);
    NestingVisualization viz(design, packed);
    viz.create_nested_visualization({sheet_of({piece("Shelf", 600, 400, 0, 0, shelf)})}, units::Unit::Mm, 250.0);
    // The gap comes from the options and not from the sheets, so a second group without parts,
    // laid out by the same object, must record it too.
    viz.create_nested_visualization({sheet_of({}, "Oak")}, units::Unit::Mm, 250.0);
    int layouts = 0;
    for (const auto& o : root->occurrences()->snapshot()) {
        // Skips the cabinet, which stands beside the layouts in the root.
        if (!util::startswith(o->component()->name(), "Nest")) continue;
        ++layouts;
        const auto a = o->component()->attributes()->itemByName(G, "cut_gap_cm");
        ASSERT_TRUE(a) << o->component()->name();
        // Compares the value read back rather than its text, so the record's number format may
        // change as long as `from_record` returns the same gap.
        EXPECT_EQ(orvane::cut_gap::from_record(a->value()), orvane::CutGap::from_mm(6)) << a->value();
    }
    // Without this count the loop would also pass if it met no layout at all.
    EXPECT_EQ(layouts, 2);
    NestingVisualization plain(design, opt);
    plain.create_nested_visualization({sheet_of({}, "Ash")}, units::Unit::Mm, 250.0);
    const auto ash = layout_named("Nest - Plywood 18mm Ash");
    ASSERT_TRUE(ash);
    EXPECT_FALSE(ash->attributes()->itemByName(G, "cut_gap_cm"));
}

TEST_F(Fixture, EmptyGroupAndNameFallbacks) {
    NestingVisualization viz(design, opt);
    // No sheets means no occurrences in the answer, yet the layout component is still made, under
    // its fallback name. In this empty design the remembered right edge becomes 0 rather than
    // staying unset.
    EXPECT_TRUE(viz.create_nested_visualization({}, units::Unit::Mm).empty());
    EXPECT_TRUE(layout_named("Nesting_Layout"));
    EXPECT_DOUBLE_EQ(*viz._scene_max_x, 0.0);
    // With no material the name falls back to "Stock", with no colour the last word is left out,
    // and the thickness keeps the run's own unit instead of being turned into centimetres.
    Sheet s(100, 50, "", 0.75);
    EXPECT_EQ(viz._layout_name({s}, units::Unit::In), "Nest - Stock 0.75in");
    EXPECT_DOUBLE_EQ(NestingVisualization::_to_cm(10, units::Unit::Cm), 10);
    EXPECT_DOUBLE_EQ(NestingVisualization::_to_cm(10, units::Unit::Mm), 1);
    EXPECT_NEAR(NestingVisualization::_to_cm(1, units::Unit::In), 2.54, 1e-12);
}

TEST(NestRecordText, ExactForm) {
    using V = NestingVisualization;
    EXPECT_EQ(V::nest_record_text(true, 1, "Shelf", std::pair{std::array{12.5, -3.0, 0.0}, std::array{72.5, -1.2, 30.0}},
                                  true),
              R"({"rotated": true, "turns": 1, "name": "Shelf", "bmin": [12.5, -3.0, 0.0], "bmax": [72.5, -1.2, 30.0], "flipped": true})");
    // Without a box the bmin and bmax keys are left out altogether, not written as null. The
    // "frame" key appears only for a part laid by its longest edge, and comes last.
    EXPECT_EQ(V::nest_record_text(false, 2, "Skew", std::nullopt, false, true),
              R"({"rotated": false, "turns": 2, "name": "Skew", "flipped": false, "frame": "edge"})");
    EXPECT_EQ(V::nest_record_text(false, 3, "Caf\xc3\xa9 \"1\"", std::nullopt),
              R"({"rotated": false, "turns": 3, "name": "Caf\u00e9 \"1\""})");
    // Pins the number format: the shortest digits that read back to the same double (0.1 + 0.2
    // gives 0.30000000000000004), a two-digit exponent in 1e-05, and a trailing .0 on whole
    // values.
    EXPECT_EQ(V::nest_record_text(false, 0, "", std::pair{std::array{0.1 + 0.2, 0.00001, 60.0}, std::array{1.0, 2.0, 3.0}}),
              R"({"rotated": false, "turns": 0, "name": "", "bmin": [0.30000000000000004, 1e-05, 60.0], "bmax": [1.0, 2.0, 3.0]})");
}

// ---------------------------------------------------------------- machined side and the door rule

TEST_F(Fixture, DoorFaceRuleAndMachinedSide) {
    struct Case {
        const char* features;
        bool door_face_up;
        int cups_on_top;  // inner loops on the nested copy's top face
    };
    // A 1.3 deep cup bored into the panel's top (z = 1.8); the records say where it is.
    const char* cup = R"([{"type": "hinge_cup", "center": [20, 20, 1.15], "dia": 3.5, "depth": 1.3}])";
    // A box from z = 0 to 0.6 in a 1.8 panel opens on the low side, against the cup that is really
    // bored into the top. The cup's own record has its centre at 1.8 - 1.3 / 2 = 1.15, above the
    // middle at 0.9, so it speaks for the high side.
    const char* pocket_below = R"([{"type": "dado", "box": [0, 0, 0, 60, 5, 0.6]}])";
    // The first two rows differ only in the door rule, which turns a door with recorded cups over.
    // In the last row the rule is on as well, but with no readable cup record it has nothing to
    // act on, and the geometry puts the cup side up.
    const Case cases[] = {
        {cup, false, 1},          // hinge side up
        {cup, true, 0},           // show face up
        {pocket_below, false, 0}, // the records' side wins over the cup's geometry
        {"", false, 1},           // no records: the geometry finds the cup
        {"not json", true, 1},    // unreadable records count as none
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(i);
        auto occ = root->occurrences()->addNewComponent(Matrix3D::create());
        occ->component()->name("Door_" + std::to_string(i++));
        auto door = box_body(occ->component(), 0, 0, 60, 40, 0, 1.8, "Door");
        bore_top(occ->component(), door, 20, 20, 1.8, 1.75, 1.3);
        if (*c.features) door->attributes()->add(G, "features", c.features);
        NestingVisualization viz(design, opt);
        auto made = viz.create_nested_visualization({sheet_of({piece("Door", 600, 400, 0, 0, door)})}, units::Unit::Mm, 10,
                                                    false, c.door_face_up);
        ASSERT_EQ(made.size(), 1u);
        // Reached through the returned occurrence and not by name, because every pass makes
        // another layout for the same material and a search from the root could end in an earlier
        // one. The references are untyped; this one is known to be the board's occurrence, as it
        // is the only one returned.
        auto board = std::static_pointer_cast<Occurrence>(made[0])->component();
        auto body = board->bRepBodies()->itemByName("Door_Nested");
        ASSERT_TRUE(body);
        EXPECT_EQ(inner_loops_on_top(body), c.cups_on_top);
    }
}

TEST_F(Fixture, MachinedSideRulesOnRecords) {
    using V = NestingVisualization;
    auto j = [](const char* t) {
        auto v = util::parse_json(t);
        return std::vector<util::OrderedJson>(v.begin(), v.end());
    };
    // A 1.8 thick panel whose middle plane lies at z = 0.9; the 2 passed below picks z as the
    // thickness axis. The answers are +1 for the high side, -1 for the low side and 0 for
    // undecided.
    const std::array<double, 3> mn{0, 0, 0}, mx{60, 40, 1.8};
    EXPECT_EQ(V::_open_side({}, 2, mn, mx), 0);
    // The box touches the high face (1.8) but stops at 1.0, well short of the low one, so it votes
    // high. The next line is its mirror image.
    EXPECT_EQ(V::_open_side(j(R"([{"box": [0,0,1.0, 5,5,1.8]}])"), 2, mn, mx), 1);
    EXPECT_EQ(V::_open_side(j(R"([{"box": [0,0,0, 5,5,0.8]}])"), 2, mn, mx), -1);
    // Boxes that reach both faces, or stop just 0.05 short of them, say nothing about a side and
    // must not vote.
    EXPECT_EQ(V::_open_side(j(R"([{"box": [0,0,0, 5,5,1.8]}, {"box": [0,0,0.05, 5,5,1.75]}])"), 2, mn, mx), 0);
    EXPECT_EQ(V::_open_side(j(R"([{"center": [1,1,0.9]}])"), 2, mn, mx), -1);  // half-way votes low
    // A number, a string, a box with too few values and a centre that is not numeric are passed
    // over one by one. The last entry, at z = 1.7, still votes high, so one bad record does not
    // silence the good ones.
    EXPECT_EQ(V::_open_side(j(R"([7, "x", {"box": [1,2]}, {"center": ["a"]}, {"center": [1,1,1.7]}])"), 2, mn, mx), 1);
    // With a type filter, a record of another type and a record without a type both drop out.
    // Nothing is left to vote, hence 0.
    EXPECT_EQ(V::_open_side(j(R"([{"type": "dado", "center": [1,1,1.7]}, {"center": [1,1,0.1]}])"), 2, mn, mx,
                            {"hinge_cup"}),
              0);
}

// A rectangle (x0, y0)-(x1, y1) cut d deep into `b` from the plane z = z0 (d < 0 cuts downwards).
void cut_rect(const Ptr<Component>& c, const Ptr<BRepBody>& b, double x0, double y0, double x1, double y1, double z0,
              double d) {
    auto planes = c->constructionPlanes();
    auto in = planes->createInput();
    in->setByOffset(c->xYConstructionPlane(), ValueInput::createByReal(z0));
    auto sk = c->sketches()->add(planes->add(in));
    sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(x0, y0), P(x1, y1));
    auto ex = c->features()->extrudeFeatures();
    auto ei = ex->createInput(sk->profiles()->item(0), FeatureOperations::CutFeatureOperation);
    // The sign picks the direction along +z. From z0 = 0 a d of 0.5 cuts upwards into the
    // underside; from z0 = 1.8 a d of -0.5 cuts down into the top.
    ei->setDistanceExtent(false, ValueInput::createByReal(d));
    ei->participantBodies({b});
    ex->add(ei);
}

TEST_F(Fixture, MachinedSideFromGeometryAndUntrustedRecords) {
    struct Case {
        const char* what;
        std::function<void(const Ptr<Component>&, const Ptr<BRepBody>&)> cut;
        int side;
    };
    // A through hole opens on both faces and so decides nothing. The rebate runs the full 40 cm
    // side and leaves no inner loop, only a smaller top face, so a search for inner loops alone
    // would miss it; the groove across the bottom is the same case on the low side.
    const Case cases[] = {
        {"plain", [](auto&, auto&) {}, 0},
        {"blind hole on top", [](auto& c, auto& b) { bore_top(c, b, 20, 20, 1.8, 0.5, 1.0); }, 1},
        {"through hole", [](auto& c, auto& b) { bore_top(c, b, 20, 20, 1.8, 0.5, 1.8); }, 0},
        {"groove across the bottom", [](auto& c, auto& b) { cut_rect(c, b, 0, 10, 60, 11, 0, 0.5); }, -1},
        {"rebate open to the outline on top", [](auto& c, auto& b) { cut_rect(c, b, 0, 0, 5, 40, 1.8, -0.5); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto occ = root->occurrences()->addNewComponent(Matrix3D::create());
        auto panel = box_body(occ->component(), 0, 0, 60, 40, 0, 1.8, "Panel");
        c.cut(occ->component(), panel);
        EXPECT_EQ(NestingVisualization::_geometric_open_side(panel, 2, {0, 0, 0}, {60, 40, 1.8}), c.side);
    }
    // Records that are too deep, too large or no list are no records, and
    // each says why.
    auto occ = root->occurrences()->addNewComponent(Matrix3D::create());
    auto panel = box_body(occ->component(), 0, 0, 60, 40, 0, 1.8, "Panel");
    std::vector<std::string> trouble;
    // Well-formed brackets, but 40 levels deep: the depth limit refuses them. Each later add under
    // the same name replaces the value before it.
    panel->attributes()->add(G, "features", std::string(40, '[') + std::string(40, ']'));
    EXPECT_TRUE(NestingVisualization::_read_features(panel, &trouble).empty());
    // The text grows past 3 MiB and is closed properly by the final "{}]", so it is valid JSON and
    // can be refused only for its size.
    std::string big = "[";
    while (big.size() < (3u << 20)) big += R"({"type": "shelf_pin", "center": [1, 1, 1]}, )";
    big += "{}]";
    panel->attributes()->add(G, "features", big);
    EXPECT_TRUE(NestingVisualization::_read_features(panel, &trouble).empty());
    panel->attributes()->add(G, "features", R"({"type": "dado"})");
    EXPECT_TRUE(NestingVisualization::_read_features(panel, &trouble).empty());
    ASSERT_EQ(trouble.size(), 3u);
    EXPECT_NE(trouble[0].find("cannot be read"), std::string::npos) << trouble[0];
    EXPECT_NE(trouble[1].find("more than the"), std::string::npos) << trouble[1];
    EXPECT_NE(trouble[2].find("are not a list"), std::string::npos) << trouble[2];
    // Reading checks only that the value is a list; the bare number is kept as an entry. Callers
    // must therefore expect entries that are not objects, as `_open_side` does.
    panel->attributes()->add(G, "features", R"([1, {"type": "dado"}])");
    EXPECT_EQ(NestingVisualization::_read_features(panel, &trouble).size(), 2u);
    EXPECT_EQ(trouble.size(), 3u);
}

// A panel 1.8 thick extruded from a closed outline on the XY plane.
Ptr<BRepBody> prism(const Ptr<Component>& c, const std::vector<std::pair<double, double>>& pts) {
    // The points must follow the outline in order without crossing; the modulo joins the last to
    // the first. An open outline would give no profile to extrude.
    auto sk = c->sketches()->add(c->xYConstructionPlane());
    auto lines = sk->sketchCurves()->sketchLines();
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const auto& [ax, ay] = pts[i];
        const auto& [bx, by] = pts[(i + 1) % pts.size()];
        lines->addByTwoPoints(P(ax, ay), P(bx, by));
    }
    auto ex = c->features()->extrudeFeatures();
    auto ei = ex->createInput(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
    ei->setDistanceExtent(false, ValueInput::createByReal(1.8));
    return ex->add(ei)->bodies()->item(0);
}

TEST_F(Fixture, BoxFrameUnlessTheBodyLiesAskew) {
    // Both fill less than half their box: an L lies square in it and keeps
    // the box frame; a 60 x 20 panel drawn 30 degrees askew is laid by its
    // longest edge, with a warning, and its record says so.
    auto occ_l = root->occurrences()->addNewComponent(Matrix3D::create());
    // The L covers 60 x 10 + 10 x 60 = 1200 of its 60 x 70 = 4200 box, about 29 percent. Its
    // straight edges still run along the box, and that is what keeps it in the box frame.
    auto ell = prism(occ_l->component(), {{0, 0}, {60, 0}, {60, 10}, {10, 10}, {10, 70}, {0, 70}});
    const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
    std::vector<std::pair<double, double>> skew;
    for (auto [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {60, 0}, {60, 20}, {0, 20}})
        skew.emplace_back(x * c - y * s, x * s + y * c);
    auto occ_s = root->occurrences()->addNewComponent(Matrix3D::create());
    auto askew = prism(occ_s->component(), skew);
    // Checks the test's own premise. The turned panel's box is 60 cos 30 + 20 sin 30 = 61.96 by 60
    // sin 30 + 20 cos 30 = 47.32, so its 60 x 20 face fills only about 41 percent.
    ASSERT_LT(askew->volume(), 0.5 * 61.96 * 47.32 * 1.8);

    std::vector<std::string> trouble;
    auto lay = lay_part(ell, false, &trouble);
    ASSERT_TRUE(lay);
    EXPECT_TRUE(lay->box_frame);
    EXPECT_TRUE(trouble.empty());
    lay = lay_part(askew, false, &trouble);
    ASSERT_TRUE(lay);
    EXPECT_FALSE(lay->box_frame);
    // A placement describes quarter turns of the box frame, so a part laid by its longest edge has
    // none. Callers have to handle the empty answer.
    EXPECT_FALSE(placement_of(*lay, 0));

    NestingVisualization viz(design, opt);
    // The L is 60 wide and 70 high as drawn, while its slot is 70 x 60. The box frame lays the
    // longer side along the sheet's x, so it fits without an extra turn and its name gets no _R90.
    viz.create_nested_visualization({sheet_of({piece("Ell", 700, 600, 0, 0, ell), piece("Skew", 600, 200, 0, 700, askew)})},
                                    units::Unit::Mm, 250.0, false);
    auto board = child(layout_named("Nest - Plywood 18mm Walnut"), "Sheet_1");
    auto laid_l = board->bRepBodies()->itemByName("Ell_Nested");
    auto laid_s = board->bRepBodies()->itemByName("Skew_Nested");
    ASSERT_TRUE(laid_l && laid_s);
    EXPECT_EQ(attr(laid_l, "nest").find("frame"), std::string::npos) << attr(laid_l, "nest");
    EXPECT_NE(attr(laid_s, "nest").find(R"("flipped": false, "frame": "edge"})"), std::string::npos)
        << attr(laid_s, "nest");
    auto bs = box_of(laid_s->boundingBox());
    EXPECT_NEAR(bs[3] - bs[0], 60, 1e-6);  // laid along its own long edge
    EXPECT_NEAR(bs[4] - bs[1], 20, 1e-6);
    const auto& w = viz.reports()[0].warnings;
    // Exactly one line: the lay is worked out once per part and group and then kept, so the later
    // steps that need it do not warn again.
    EXPECT_EQ(std::count_if(w.begin(), w.end(),
                            [](const std::string& l) { return l.find("Skew: the body fills only") != l.npos; }),
              1);
    EXPECT_EQ(std::count_if(w.begin(), w.end(), [](const std::string& l) { return l.find("Ell") != l.npos; }), 0);
}

// ---------------------------------------------------------------- placeholders and fall-backs

TEST_F(Fixture, PlaceholdersWhenCopiesFail) {
    auto [occ, shelf] = cabinet("Base_600", 0, 0, R"([{"type": "shelf_pin", "center": [1, 1, 0.5]}])");
    // Here the copy answers null instead of throwing; both parts must then end as placeholders,
    // the second because it has no source body to begin with.
    host::test::add_fault({.member = "TemporaryBRepManager::copy", .effect = host::test::Effect::Null});
    NestingVisualization viz(design, opt);
    auto s = sheet_of({piece("Door", 600, 400, 100, 200, shelf, false, 2), piece("", 100, 100, 0, 0, nullptr)});
    auto made = viz.create_nested_visualization({s}, units::Unit::Mm, 250.0);
    // Unlike batched parts, a placeholder gets a component of its own, so the answer holds the
    // board and two slabs, in that order.
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(viz.reports()[0].placeholders, 2);
    auto layout = layout_named("Nest - Plywood 18mm Walnut");
    auto ph = child(layout, "Door_Placeholder_R180");
    ASSERT_TRUE(ph);
    auto slab = ph->bRepBodies()->item(0);
    EXPECT_EQ(slab->name(), "Door_Placeholder_R180");
    auto t = layout->occurrences()->item(1)->transform()->translation();
    EXPECT_NEAR(t->z(), 1.81, 1e-12);
    // The features are copied from the source body even though its geometry could not be, so the
    // slab still carries the part's machining records.
    EXPECT_EQ(attr(slab, "features"), R"([{"type": "shelf_pin", "center": [1, 1, 0.5]}])");
    // The slab says how the part would have lain: its pin opens on the low face, which a 60 x 40 panel in x-y
    // shows only flipped.
    EXPECT_EQ(attr(slab, "nest"),
              R"({"rotated": false, "turns": 2, "name": "Door", "cabinet": "Base_600", "bmin": [5.0, 7.0, 0.0], "bmax": [65.0, 47.0, 1.8], "flipped": true})");
    auto bare = child(layout, "_Placeholder");
    ASSERT_TRUE(bare);
    // With no source body there is no box and no cabinet to write, so those keys are absent; the
    // rest of the record is still there.
    EXPECT_EQ(attr(bare->bRepBodies()->item(0), "nest"), R"({"rotated": false, "turns": 0, "name": "", "flipped": false})");
    EXPECT_EQ(attr(bare->bRepBodies()->item(0), "features"), "<none>");
}

TEST_F(Fixture, FailedBatchLeavesNoStrayBodiesAndClosesItsEdit) {
    std::vector<RectPtr> rects;
    for (int k = 0; k < 5; ++k) {
        auto [occ, shelf] = cabinet("Cab_" + std::to_string(k), 100.0 * k, 0);
        rects.push_back(piece("P" + std::to_string(k), 600, 400, 0, 450.0 * k, shelf));
    }
    // The third insertion fails, when two bodies are already in the board. The batch has to take
    // those back before the parts go in singly, or they would lie there twice.
    host::test::add_fault({.member = "BRepBodies::add", .nth = 3});
    NestingVisualization viz(design, opt);
    auto made = viz.create_nested_visualization({sheet_of(rects)}, units::Unit::Mm, 250.0);
    EXPECT_EQ(made.size(), 6u);  // board and five part components
    EXPECT_EQ(viz.reports()[0].batched, 0);
    EXPECT_EQ(viz.reports()[0].single, 5);
    auto layout = layout_named("Nest - Plywood 18mm Walnut");
    auto board = child(layout, "Sheet_1");
    ASSERT_EQ(board->bRepBodies()->count(), 1u);  // the board body alone
    // An edit left open on a base feature would get in the way of later work in the design, so the
    // failure path must finish it too.
    for (const auto& f : *board->features()->baseFeatures()) EXPECT_FALSE(f->isEditing());
    for (int k = 0; k < 5; ++k) {
        auto comp = child(layout, "P" + std::to_string(k) + "_Nested");
        ASSERT_TRUE(comp) << k;
        ASSERT_EQ(comp->bRepBodies()->count(), 1u);
        EXPECT_NE(attr(comp->bRepBodies()->item(0), "nest"), "<none>");
        // This is the body's box in its own component's frame, so the body itself holds the sheet
        // position in y (450 mm times k is 45 cm times k).
        EXPECT_NEAR(comp->bRepBodies()->item(0)->boundingBox()->minPoint()->y(), 45.0 * k, 1e-6);
    }
}

TEST_F(Fixture, FootprintAcrossItsSlotTurnsOnceMoreElsePlaceholder) {
    auto [o1, a] = cabinet("Base_600", 0, 0);
    auto [o2, b] = cabinet("Base_450", 100, 0);
    NestingVisualization viz(design, opt);
    // A slot 40 x 60 for a 60 x 40 panel that was not turned; a 30 x 30 slot fits neither way.
    auto made = viz.create_nested_visualization(
        {sheet_of({piece("Across", 400, 600, 0, 0, a), piece("Wrong", 300, 300, 500, 0, b)})}, units::Unit::Mm, 250.0);
    auto layout = layout_named("Nest - Plywood 18mm Walnut");
    auto board = child(layout, "Sheet_1");
    auto across = board->bRepBodies()->itemByName("Across_Nested_R90");
    ASSERT_TRUE(across);
    auto bx = box_of(across->boundingBox());
    EXPECT_NEAR(bx[3] - bx[0], 40, 1e-6);
    EXPECT_NEAR(bx[4] - bx[1], 60, 1e-6);
    // The record must hold the turns the body really lies at, including the added one, although
    // the packer gave none.
    EXPECT_NE(attr(across, "nest").find(R"("turns": 1)"), std::string::npos);
    EXPECT_TRUE(child(layout, "Wrong_Placeholder"));
    const auto& w = viz.reports()[0].warnings;
    // Parts that did not fit are remembered, so the part is named once however many steps try to
    // place it.
    EXPECT_EQ(std::count_if(w.begin(), w.end(), [](const std::string& s) { return s.find("Wrong lies") != s.npos; }),
              1);
}

TEST(BatchMatching, NearestWithinAHundredthAndOfTheSameSize) {
    using Box = std::optional<std::pair<std::array<double, 3>, std::array<double, 3>>>;
    auto at = [](double x, double y, double w = 60, double h = 40) {
        return Box(std::pair{std::array{x, y, 1.81}, std::array{x + w, y + h, 3.61}});
    };
    struct Case {
        std::vector<Box> boxes;
        std::optional<std::size_t> want;
    };
    // The distance is the sum |dx| + |dy|: an offset of (0.006, 0.005) makes 0.011 and is refused,
    // although the straight line is only about 0.008. An unreadable box keeps its place in the
    // list, so the sixth row answers 2, the index among all bodies.
    const Case cases[] = {
        {{at(10, 20)}, 0},
        {{at(10.005, 20.005)}, 0},            // 0.01 exactly is taken
        {{at(10.006, 20.005)}, std::nullopt},  // 0.011 is not
        {{at(10.5, 20)}, std::nullopt},        // within the old centimetre, not within 0.01
        {{at(10, 20, 40, 60)}, std::nullopt},  // a neighbour's body of another size at the slot
        {{std::nullopt, at(10, 20, 40, 60), at(10, 20)}, 2},
        {{at(10, 20), at(10, 20)}, 0},         // equal distances: the earliest
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(i++);
        EXPECT_EQ(NestingVisualization::_match_body(c.boxes, 10, 20, 60, 40), c.want);
    }
}

// ---------------------------------------------------------------- mended faults around the records

TEST_F(Fixture, BodyWithoutNestRecordLosesItsFeaturesAndIsReported) {
    auto [occ, shelf] = cabinet("Base_600", 0, 0, R"([{"type": "dado"}])");
    host::test::add_fault({.member = "Attributes::add", .nth = 2});  // the nest record of the first part
    NestingVisualization viz(design, opt);
    viz.create_nested_visualization({sheet_of({piece("Shelf", 600, 400, 0, 0, shelf)})}, units::Unit::Mm, 250.0);
    auto board = child(layout_named("Nest - Plywood 18mm Walnut"), "Sheet_1");
    auto body = board->bRepBodies()->itemByName("Shelf_Nested");
    ASSERT_TRUE(body);
    EXPECT_EQ(attr(body, "nest"), "<none>");
    // The features go on before the nest record, so when the second write fails they must be
    // removed again. Without the nest record nothing tells how the part lies, and its features
    // could not be placed on the sheet.
    EXPECT_EQ(attr(body, "features"), "<none>");
    EXPECT_EQ(viz.reports()[0].untagged, 1);
}

TEST_F(Fixture, DroppedPartsAndFailedGroupsAreReported) {
    auto [occ, shelf] = cabinet("Base_600", 0, 0);
    std::vector<std::string> log;
    opt.warn = [&](const std::string& s) { log.push_back(s); };
    {
        // No copy, and no slab for the placeholder (the board's extrude is the first).
        host::test::add_fault({.member = "TemporaryBRepManager::copy", .effect = host::test::Effect::Null});
        // The board needs the first extrude, so every one from the second on fails. The part then
        // ends up neither as a body nor as a slab and is counted as dropped.
        host::test::add_fault({.member = "ExtrudeFeatures::add", .nth = 2, .from_nth = true});
        NestingVisualization viz(design, opt);
        viz.create_nested_visualization({sheet_of({piece("Shelf", 600, 400, 0, 0, shelf)})}, units::Unit::Mm, 250.0);
        EXPECT_EQ(viz.reports()[0].dropped, 1);
        EXPECT_EQ(viz.reports()[0].dropped_names, std::vector<std::string>{"Sheet_1: Shelf"});
        ASSERT_FALSE(host::test::message_boxes().empty());
        EXPECT_NE(host::test::message_boxes().back().text.find("1 part(s) of Nest - Plywood 18mm Walnut"),
                  std::string::npos);
        host::test::clear_faults();
    }
    {
        // A failure in the driver's own steps: one message, no layout left behind.
        host::test::add_fault({.member = "Component::allOccurrences"});
        NestingVisualization viz(design, opt);
        // Taken here and not assumed, because the layout of the block above is still in the
        // design.
        const std::size_t before = root->occurrences()->count();
        EXPECT_TRUE(viz.create_nested_visualization({sheet_of({piece("Shelf", 600, 400, 0, 0, shelf)})}).empty());
        EXPECT_EQ(root->occurrences()->count(), before);
        EXPECT_TRUE(viz.reports()[0].failed);
        EXPECT_EQ(host::test::message_boxes().back().text.rfind("Nesting visualization failed:\ninjected failure\n", 0),
                  0u);
        // A removed layout leaves no right edge behind, so a later group is not placed beside
        // something that is no longer there.
        EXPECT_FALSE(viz._scene_max_x);
    }
    EXPECT_FALSE(log.empty());
}

// ---------------------------------------------------------------- overlays

TEST_F(Fixture, LabelsBandingMarksAndCutSequence) {
    auto [occ, shelf] = cabinet("Base_600", 0, 0);
    auto tall = piece("Side", 100, 800, 700, 0, nullptr);        // portrait: fitted text
    // Lying one quarter turn round, the part's N edge ends up on the left of its 40 x 60 slot. The
    // mark expected below is therefore a vertical line near x = 0.
    auto wide = piece("Shelf", 400, 600, 0, 0, shelf, false, 1);  // banded N, one turn: a mark on the left
    auto tiny = piece("Strip", 25, 600, 900, 0, nullptr);         // too narrow for a label
    // Only the address matters here, as the key into `bands`; the int is never read.
    wide->component = std::make_shared<int>(0);
    bands[wide->component.get()] = "N";
    Sheet s = sheet_of({wide, tall, tiny});
    // The cuts are listed out of order, and number 9 has no position. The drawing sorts them by
    // `seq` and leaves that one out, which gives R1, T2 and C3: the kind's first letter and the
    // number.
    s.cuts = std::vector<CutRecord>{{.seq = 3, .kind = "crosscut", .axis = "v", .pos = 600.0, .span = {0, 400}},
                                    {.seq = 1, .kind = "rip", .axis = "h", .pos = 600.0, .span = {0, 1220}},
                                    {.seq = 9, .kind = "odd", .axis = "h", .pos = std::nullopt, .span = {0, 1}},
                                    {.seq = 2, .kind = "trim", .axis = "x", .pos = 10.0, .span = {0, 50}}};
    NestingVisualization viz(design, opt);
    viz.create_nested_visualization({s}, units::Unit::Mm, 250.0);
    auto board = child(layout_named("Nest - Plywood 18mm Walnut"), "Sheet_1");
    auto labels = board->sketches()->itemByName("Labels");
    auto marks = board->sketches()->itemByName("Edge_Banding");
    auto cuts = board->sketches()->itemByName("Cut_Sequence");
    ASSERT_TRUE(labels && marks && cuts);
    ASSERT_EQ(labels->sketchTexts()->count(), 2u);
    EXPECT_EQ(labels->sketchTexts()->item(0)->text(), "Base_600 / Shelf");
    EXPECT_DOUBLE_EQ(labels->sketchTexts()->item(0)->height(), 2.5);
    EXPECT_EQ(labels->sketchTexts()->item(1)->text(), "Side");
    EXPECT_DOUBLE_EQ(labels->sketchTexts()->item(1)->height(), 1.8);
    auto lines = marks->sketchCurves()->sketchLines();
    ASSERT_EQ(lines->count(), 1u);
    auto g = lines->item(0)->geometry();
    // The mark lies 0.6 cm inside the left edge and stops 2 cm short of each end of the 60 cm
    // side, so it runs from y = 2 to 58.
    EXPECT_NEAR(g->startPoint()->x(), 0.6, 1e-9);
    EXPECT_NEAR(g->startPoint()->y(), 2.0, 1e-9);
    EXPECT_NEAR(g->endPoint()->y(), 58.0, 1e-9);
    std::vector<std::string> texts;
    for (const auto& t : *cuts->sketchTexts()) texts.push_back(t->text());
    EXPECT_EQ(texts, (std::vector<std::string>{"R1", "T2", "C3"}));
    auto cut_lines = cuts->sketchCurves()->sketchLines();
    ASSERT_EQ(cut_lines->count(), 3u);
    // The rip at 600 mm spans 0 to 1220 mm, so its line ends at (122, 60) in centimetres, and its
    // text sits 0.4 above the line.
    EXPECT_NEAR(cut_lines->item(0)->geometry()->endPoint()->x(), 122, 1e-9);
    EXPECT_NEAR(cut_lines->item(0)->geometry()->endPoint()->y(), 60, 1e-9);
    EXPECT_NEAR(cuts->sketchTexts()->item(0)->position()->y(), 60.4, 1e-9);
    // A plain sheet from the dense packer draws no cut sequence.
    NestingVisualization viz2(design, opt);
    auto made2 = viz2.create_nested_visualization({sheet_of({}, "Oak")}, units::Unit::Mm, 250.0, false);
    ASSERT_EQ(made2.size(), 1u);
    auto board2 = std::static_pointer_cast<Occurrence>(made2[0])->component();
    // Component names are unique in the design, so the second board called Sheet_1 gets a suffix.
    // Code that looks boards up by the bare name finds only the first.
    EXPECT_EQ(board2->name(), "Sheet_1 (1)");
    EXPECT_EQ(board2->sketches()->count(), 1u);  // "Board" only
}

}  // namespace
}  // namespace orvane::visualization
