// CTest label: flip
// The flip command on a laid-out nest, driven headlessly: the dialog route
// (start_command) and the context-menu route, the Move and the copy route of
// a turn, and what a turn leaves in the records.
#include "morvel/cutlist/turnover_tool.h"

#include <gtest/gtest.h>

#include "host/core/geometry.h"
#include "host/fusion/features.h"
#include "host/fusion/test_support_model.h"
#include "host/core/command_driver.h"
#include "host/core/controls.h"
#include "morvel/shell/hostlink.h"
#include "morvel/core/state.h"
#include "morvel/shell/test_support_shell.h"
#include "orvane/hosted/visualization.h"
#include "util/json.h"

namespace {

namespace core = host::core;
namespace fusion = host::fusion;
namespace tt = morvel::turnover_tool;
using host::Ptr;
using orvane::nesting::Rectangle;
using orvane::nesting::Sheet;

// The group that attr() reads under and the tests write under, so a record placed by hand and one
// written by a flip are looked up the same way.
constexpr std::string_view G = "morvel.features";
// Describes the hole that lay_out() bores into the first side: centre (10, 30) on the top face at
// 1.8, radius 0.4, 1.0 deep. The tests compare it as a whole string, so a flip that reformatted
// the record would fail as surely as one that lost it. holed() also finds its part by this text.
const char* const FEATURES = R"([{"type": "hole", "center": [10, 30, 1.8], "dia": 0.8, "depth": 1.0}])";

std::string attr(const Ptr<fusion::BRepBody>& b, std::string_view name) {
    auto a = b->attributes()->itemByName(G, name);
    return a ? a->value() : std::string("<none>");
}

// The six numbers are min x, y, z and then max x, y, z: holes_at() takes z from 2 and 5, and the
// dialog test takes y from 1 and 4.
util::WorldBox box(const Ptr<fusion::BRepBody>& b) { return host::testing_model::box_of(b->boundingBox()); }
void expect_same_box(const util::WorldBox& a, const util::WorldBox& b) {
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(a[i], b[i], 1e-6) << "at " << i;
}

// Inner loops (holes) of the planar faces at the top (sign +1) or bottom of a body's box.
int holes_at(const Ptr<fusion::BRepBody>& b, int sign, double* hole_y = nullptr) {
    const util::WorldBox bx = box(b);
    const double z = sign > 0 ? bx[5] : bx[2];
    int n = 0;
    for (const auto& f : *b->faces()) {
        auto fb = f->boundingBox();
        // Both ends of the face's z range must lie on the wanted plane. A side wall has only one
        // end there, and the floor of a blind hole has neither: in a body from 0 to 1.8 with a
        // hole 1.0 deep, the floor is at 0.8.
        if (std::abs(fb->minPoint()->z() - z) > 1e-6 || std::abs(fb->maxPoint()->z() - z) > 1e-6) continue;
        for (const auto& loop : *f->loops()) {
            if (loop->isOuter()) continue;
            ++n;
            // With several holes the last one found wins, and with none the caller's value stays
            // as it was, so the result means something only when the count returned is 1.
            if (hole_y) {
                auto lb = loop->boundingBox();
                *hole_y = (lb->minPoint()->y() + lb->maxPoint()->y()) / 2.0;
            }
        }
    }
    return n;
}

// Fixture for a running shell with a fresh design. SetUp() leaves the design empty; cabinet, board
// and parts are filled only by lay_out(), which a test calls first if it needs a nest. Tests that
// build their own bodies work from root alone.
class Flip : public morvel::testing::RunningShellTest {
protected:
    void SetUp() override {
        RunningShellTest::SetUp();
        auto app = core::Application::get();
        app->documents()->add();
        // Read after the document is added, so that the active product is the new document's
        // design.
        design = fusion::Design::cast(app->activeProduct());
        root = design->rootComponent();
    }
    void TearDown() override {
        // Faults go first, so that none a test left armed is in force while the base class tears
        // down.
        host::test::clear_faults();
        RunningShellTest::TearDown();
    }

    // A cabinet with two equal-named sides (one with a blind hole from the
    // top and its record) and a shelf, laid out on one board.
    void lay_out() {
        cabinet = root->occurrences()->addNewComponent(core::Matrix3D::create());
        cabinet->component()->name("Cabinet");
        auto c = cabinet->component();
        // The model is in centimetres and the sheet in millimetres: 60 by 40 by 1.8 here is the
        // 600 by 400 rectangle added below, on an 18.0 thick sheet.
        auto a = host::testing_model::box_body(c, 0, 0, 60, 40, 0, 1.8, "Side");
        bore(c, a, 10, 30);
        a->attributes()->add(G, "features", FEATURES);
        auto b = host::testing_model::box_body(c, 100, 0, 160, 40, 0, 1.8, "Side");
        auto s = host::testing_model::box_body(c, 200, 0, 250, 30, 0, 1.8, "Shelf");
        Sheet sheet(2440, 1220, "Plywood", 18.0);
        // The body itself travels in the rectangle as its reference. The x positions passed below
        // keep the parts apart on the 2440 wide sheet: 10 to 610, 700 to 1300 and 1400 to 1900.
        auto add = [&](const Ptr<fusion::BRepBody>& body, double w, double h, double x) {
            auto r = std::make_shared<Rectangle>(w, h, body->name(), nullptr, true, body);
            r->x = x;
            r->y = 10;
            sheet.rectangles.push_back(r);
        };
        add(a, 600, 400, 10);
        add(b, 600, 400, 700);
        add(s, 500, 300, 1400);
        orvane::visualization::Options opt;
        // The cast is unchecked. It holds because the add lambda above puts nothing but BRepBody
        // pointers into the rectangles.
        opt.resolve_body = [](const orvane::nesting::Ref& r) { return std::static_pointer_cast<fusion::BRepBody>(r); };
        orvane::visualization::NestingVisualization viz(design, opt);
        auto made = viz.create_nested_visualization({sheet}, units::Unit::Mm, 10, false, false);
        ASSERT_EQ(made.size(), 1u);
        board = std::static_pointer_cast<fusion::Occurrence>(made[0]);
        // The component's body 0 is the board, left out here by its name. The two parts that come
        // from equal-named sides both stay, which the count of 3 below confirms.
        for (const auto& p : *board->bRepBodies())  // proxies, as a pick gives them
            if (p->name() != board->component()->bRepBodies()->item(0)->name()) parts.push_back(p);
        ASSERT_EQ(parts.size(), 3u);
    }
    // Cuts a blind hole of radius 0.4 from the top. The sketch plane is fixed at z = 1.8, so the
    // body must have its top there; the extent of -1.0 then takes the hole down to 0.8 and leaves
    // the bottom face whole.
    static void bore(const Ptr<fusion::Component>& c, const Ptr<fusion::BRepBody>& b, double x, double y) {
        auto planes = c->constructionPlanes();
        auto in = planes->createInput();
        in->setByOffset(c->xYConstructionPlane(), core::ValueInput::createByReal(1.8));
        auto sk = c->sketches()->add(planes->add(in));
        sk->sketchCurves()->sketchCircles()->addByCenterRadius(host::testing_model::P(x, y), 0.4);
        auto ex = c->features()->extrudeFeatures();
        auto ei = ex->createInput(sk->profiles()->item(0), fusion::FeatureOperations::CutFeatureOperation);
        ei->setDistanceExtent(false, core::ValueInput::createByReal(-1.0));
        // Binds the cut to this one body, whatever else the component holds.
        ei->participantBodies({b});
        ex->add(ei);
    }
    // The parts are proxies seen through the board's occurrence; the records are read from the
    // native body behind them.
    Ptr<fusion::BRepBody> native(std::size_t i) const { return parts[i]->nativeObject(); }
    // Finds the bored part by its features record, since a name could not tell the two sides
    // apart. This needs the layout to have carried the record over from the cabinet's body; if it
    // did not, the result is null.
    Ptr<fusion::BRepBody> holed() const {
        for (const auto& p : *board->component()->bRepBodies())
            if (attr(p, "features") == FEATURES) return p;
        return nullptr;
    }
    // Adds the picks one at a time to the command's selection input, so a repeated pick reaches
    // the command as a user's second click would, and returns what OK gave.
    bool dialog(const std::vector<Ptr<core::Base>>& picks) {
        auto run = host::test::start_command("MorvelFlipPiece");
        for (const auto& p : picks) run.select("flipSel", p);
        return run.ok();
    }
    std::string last_box() const {
        const auto& boxes = host::test::message_boxes();
        return boxes.empty() ? std::string() : boxes.back().text;
    }

    Ptr<fusion::Design> design;
    Ptr<fusion::Component> root;
    Ptr<fusion::Occurrence> cabinet, board;
    // Proxies, not native bodies: to match one with the result of holed(), compare its
    // nativeObject().
    std::vector<Ptr<fusion::BRepBody>> parts;
};

TEST_F(Flip, DialogTurnsAPartOverByMoveKeepingBoxAndRecords) {
    lay_out();
    auto body = holed();
    ASSERT_TRUE(body);
    const util::WorldBox before = box(body);
    const std::string nest_before = attr(body, "nest");
    double y_before = 0, y_after = 0;
    ASSERT_EQ(holes_at(body, +1, &y_before), 1);
    ASSERT_EQ(holes_at(body, -1), 0);
    const std::size_t n_bodies = board->component()->bRepBodies()->count();

    // holed() gives a native body, while a pick is a proxy, so the matching proxy is looked up.
    Ptr<core::Base> pick;
    for (const auto& p : parts)
        if (p->nativeObject() == body) pick = p;
    // Two turns would cancel out, putting the hole back on top and flipped back to false, so the
    // checks below would catch a double turn.
    EXPECT_TRUE(dialog({pick, pick}));  // picked twice: turned once
    // The copy route keeps the count too, as it adds one body and removes one. What tells the Move
    // apart is that the old body handle still answers in the checks below.
    EXPECT_EQ(board->component()->bRepBodies()->count(), n_bodies);  // the same entity, by a Move
    expect_same_box(box(body), before);
    EXPECT_EQ(holes_at(body, +1), 0);
    ASSERT_EQ(holes_at(body, -1, &y_after), 1);
    // About x through the box centre: the hole lies at fh - v across the footprint.
    EXPECT_NEAR(y_after - before[1], (before[4] - before[1]) - (y_before - before[1]), 1e-6);
    EXPECT_EQ(attr(body, "features"), FEATURES);
    // The order of the keys is checked as well as their presence: flipped keeps its place and
    // flip_axis is added at the end.
    auto rec = util::parse_json(attr(body, "nest"));
    std::vector<std::string> keys;
    for (auto it = rec.begin(); it != rec.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"rotated", "turns", "name", "cabinet", "bmin", "bmax", "flipped",
                                              "flip_axis"}));
    EXPECT_EQ(rec["flipped"], true);
    EXPECT_EQ(rec["flip_axis"], "x");
    EXPECT_TRUE(logged("Flipped 1 part(s)."));

    // Again: flipped goes back to false, the rest of the record as written first.
    EXPECT_TRUE(dialog({pick}));
    auto again = util::parse_json(attr(body, "nest"));
    EXPECT_EQ(again["flipped"], false);
    // The second turn keeps flip_axis, which the first record did not have. With it erased, the
    // text must equal the original exactly, key order included.
    again.erase("flip_axis");
    EXPECT_EQ(util::compact_json(again), nest_before);
}

TEST_F(Flip, BoardPickFlipsEveryPartEqualNamesIncluded) {
    lay_out();
    auto board_body = board->bRepBodies()->item(0);
    // The board carries no nest record, and that is how it differs from the parts lying on it.
    ASSERT_FALSE(tt::_has_nest_attr(board_body));
    std::vector<tt::FlipTarget> out;
    std::set<std::string> seen;
    // Targets are appended to out, while seen carries what is already listed from one call to the
    // next, so both must be shared between calls for the repeat below to be dropped.
    tt::_collect_part_occs(board_body, out, seen);
    tt::_collect_part_occs(parts[1], out, seen);  // already listed through its board
    ASSERT_EQ(out.size(), 3u);
    for (const auto& t : out) EXPECT_EQ(t.comp, board->component());
    EXPECT_TRUE(dialog({board_body}));
    // Checked by index, because a lookup by name would find the same side twice.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(util::parse_json(attr(native(i), "nest"))["flipped"], true) << i;
    EXPECT_TRUE(logged("Flipped 3 part(s)."));
}

TEST_F(Flip, CabinetBodiesAreNothingToFlip) {
    lay_out();
    // This is the first side, which has a features record from lay_out(). That record alone does
    // not make a body a part to flip.
    auto cab_body = cabinet->bRepBodies()->item(0);
    std::vector<tt::FlipTarget> out;
    std::set<std::string> seen;
    tt::_collect_part_occs(cab_body, out, seen);
    tt::_collect_part_occs(cabinet, out, seen);
    tt::_collect_part_occs(nullptr, out, seen);
    EXPECT_TRUE(out.empty());
    dialog({cab_body});
    EXPECT_EQ(last_box(), "Nothing to flip.\n\nSelect one or more nested parts (or whole \"Nest - ...\" groups) "
                          "created by Generate Cut List.");
}

TEST_F(Flip, PerPartOccurrencesOnlyInsideALayoutEachBodyOnce) {
    // An older layout: a bodiless layout occurrence holding a board and a
    // part in an occurrence of its own, without nest records.
    auto layout = root->occurrences()->addNewComponent(core::Matrix3D::create());
    layout->component()->name("Nest - Plywood");
    auto sheet = layout->component()->occurrences()->addNewComponent(core::Matrix3D::create());
    sheet->component()->name("Sheet_1");
    host::testing_model::box_body(sheet->component(), 0, 0, 244, 122, 0, 1.8, "Sheet_1_Plywood");
    auto part = layout->component()->occurrences()->addNewComponent(core::Matrix3D::create());
    part->component()->name("Door_Nested");
    // The part starts at 1.81, just clear of the board's top at 1.8.
    host::testing_model::box_body(part->component(), 1, 1, 61, 41, 1.81, 1.8, "Door");
    // Seen from the root, as a pick gives them.
    Ptr<fusion::Occurrence> part_seen, board_seen;
    const auto children = layout->childOccurrences();
    for (const auto& o : *children) (o->component()->name() == "Sheet_1" ? board_seen : part_seen) = o;
    ASSERT_TRUE(part_seen && board_seen);

    std::vector<tt::FlipTarget> out;
    std::set<std::string> seen;
    tt::_collect_part_occs(part_seen, out, seen);
    // Picking the occurrence and picking its body lead to the same target, so the second call adds
    // nothing.
    tt::_collect_part_occs(part_seen->bRepBodies()->item(0), out, seen);  // the same body once more
    tt::_collect_part_occs(board_seen, out, seen);                        // a board without tagged parts
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].comp, part->component());
    // The target holds the native body, although the picks were proxies.
    EXPECT_EQ(out[0].body, part->component()->bRepBodies()->item(0));
    // The whole layout: the same single target.
    std::vector<tt::FlipTarget> all;
    // A new set is needed here: with the first one the door would count as listed already and the
    // layout would give no target.
    std::set<std::string> seen2;
    tt::_collect_part_occs(layout, all, seen2);
    EXPECT_EQ(all.size(), 1u);
    EXPECT_TRUE(dialog({part_seen->bRepBodies()->item(0)}));
    EXPECT_TRUE(logged("Flipped 1 part(s)."));
}

TEST_F(Flip, TurnsAboutTheLongSideOfTheBoxFrame) {
    // The half turn is about the part's u, the sheet axis its nest record's
    // turns put it on; without turns, the longer side of its footprint. A
    // hole bored at (10, 20) from the top ends on the bottom, mirrored
    // across that axis.
    struct Case {
        double w, h;
        const char* nest;  // "" for none
        const char* axis;
    };
    // The two squares have no longer side, so only turns can decide: 1 gives y and 2 gives x. In
    // the last case turns is text, not a number, and counts as absent, so the 60 side along y
    // decides. The third has no record at all, and the flip must write one.
    const Case cases[] = {
        {50, 50, R"({"rotated": false, "turns": 1, "name": "Sq", "flipped": false})", "y"},  // u along y
        {50, 50, R"({"rotated": false, "turns": 2, "name": "Sq", "flipped": true})", "x"},
        {60, 40, "", "x"},
        {40, 60, R"({"name": "Old", "turns": "one"})", "y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.nest) + " " + std::to_string(c.w));
        auto occ = root->occurrences()->addNewComponent(core::Matrix3D::create());
        auto comp = occ->component();
        auto body = host::testing_model::box_body(comp, 0, 0, c.w, c.h, 0, 1.8, "Part");
        bore(comp, body, 10, 20);
        // An empty string means that no attribute is written, not that an empty one is.
        if (*c.nest) body->attributes()->add(G, "nest", c.nest);
        ASSERT_TRUE(tt::_flip_body(comp, body));
        auto rec = util::parse_json(attr(body, "nest"));
        EXPECT_EQ(rec["flip_axis"], c.axis);
        // Looks for the exact spelling used in the cases, space included. A record without the
        // key, or no record, counts as not flipped, so the first turn must give true.
        const bool was = std::string(c.nest).find("\"flipped\": true") != std::string::npos;
        EXPECT_EQ(rec["flipped"], !was);
        ASSERT_EQ(holes_at(body, -1), 1);
        for (const auto& f : *body->faces()) {
            // The flip keeps the body's box, so the bottom is still at z = 0 and only faces lying
            // wholly there pass.
            if (std::abs(f->boundingBox()->maxPoint()->z()) > 1e-6) continue;
            for (const auto& loop : *f->loops()) {
                if (loop->isOuter()) continue;
                auto lb = loop->boundingBox();
                const double x = (lb->minPoint()->x() + lb->maxPoint()->x()) / 2;
                const double y = (lb->minPoint()->y() + lb->maxPoint()->y()) / 2;
                const bool about_x = std::string(c.axis) == "x";
                // The coordinate along the axis stays and the other is mirrored. For the hole at
                // (10, 20), the 50 square about y gives (40, 20) and about x (10, 30); 60 by 40
                // about x gives (10, 20), where a turn about y would give (50, 20); 40 by 60 about
                // y gives (30, 20).
                EXPECT_NEAR(x, about_x ? 10 : c.w - 10, 1e-6);
                EXPECT_NEAR(y, about_x ? c.h - 20 : 20, 1e-6);
            }
        }
    }
}

TEST_F(Flip, CopyRouteWhenTheMoveIsRefused) {
    lay_out();
    auto body = holed();
    const util::WorldBox before = box(body);
    const std::string name = body->name();
    // With the free move refused, the flip has to fall back on turning a copy and replacing the
    // body.
    host::test::add_fault({.member = "MoveFeatureInput::defineAsFreeMove", .effect = host::test::Effect::Refuse});
    ASSERT_TRUE(tt::_flip_body(board->component(), body));
    // The copy is the newest body, so it stands last in the component. The old handle is no use
    // for the checks from here on, as its body has been replaced.
    auto fresh = board->component()->bRepBodies()->item(board->component()->bRepBodies()->count() - 1);
    EXPECT_NE(fresh, body);
    EXPECT_EQ(fresh->name(), name);
    expect_same_box(box(fresh), before);
    EXPECT_EQ(attr(fresh, "features"), FEATURES);
    auto rec = util::parse_json(attr(fresh, "nest"));
    EXPECT_EQ(rec["flipped"], true);
    EXPECT_EQ(rec["flip_axis"], "x");
    EXPECT_EQ(holes_at(fresh, -1), 1);
    // The other parts of the sheet's shared feature are still there.
    EXPECT_EQ(board->component()->bRepBodies()->count(), 4u);
}

TEST_F(Flip, CopyRouteFailingToRemoveTheOldBodyLeavesItAlone) {
    lay_out();
    auto body = holed();
    const std::size_t n = board->component()->bRepBodies()->count();
    // Counted beforehand because a copy route that fails must also take back any base feature it
    // made, not just the extra body.
    const std::size_t bases = board->component()->features()->baseFeatures()->count();
    host::test::add_fault({.member = "MoveFeatureInput::defineAsFreeMove", .effect = host::test::Effect::Refuse});
    // Lets the copy be made and then fails the removal of the original, so the flip has to undo
    // its own work.
    host::test::add_fault({.member = "RemoveFeatures::add"});
    EXPECT_FALSE(tt::_flip_body(board->component(), body));
    EXPECT_EQ(board->component()->bRepBodies()->count(), n);
    EXPECT_EQ(board->component()->features()->baseFeatures()->count(), bases);
    EXPECT_TRUE(body->isValid());
    EXPECT_EQ(attr(body, "features"), FEATURES);
    // The last base feature must not be left open for editing. The index relies on the layout
    // having made at least one.
    EXPECT_EQ(board->component()->features()->baseFeatures()->item(bases - 1)->isEditing(), false);
}

// Each way a flip can fail before it touches the body says why in the log,
// and the part stays as it was.
TEST_F(Flip, AFlipThatCannotStartSaysWhy) {
    lay_out();
    auto body = holed();
    const util::WorldBox before = box(body);
    // The first case fails before either route is tried. The other two refuse the Move so that the
    // copy route is reached, then make the copy come back null or fail.
    struct Case {
        std::vector<host::test::FaultRule> faults;
        const char* says;
    } cases[] = {
        {{{.member = "BRepBody::boundingBox", .count = 1}}, "Flip: reading the box of a part failed"},
        {{{.member = "MoveFeatureInput::defineAsFreeMove", .effect = host::test::Effect::Refuse},
          {.member = "TemporaryBRepManager::copy", .effect = host::test::Effect::Null}},
         "the host made no copy of it"},
        {{{.member = "MoveFeatureInput::defineAsFreeMove", .effect = host::test::Effect::Refuse},
          {.member = "TemporaryBRepManager::copy"}},
         "Flip: turning a copy of"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        host::test::clear_faults();
        for (const auto& f : c.faults) host::test::add_fault(f);
        EXPECT_FALSE(tt::_flip_body(board->component(), body));
        // Each case has its own wording, so a line logged by an earlier case cannot satisfy a
        // later one.
        EXPECT_TRUE(logged(c.says));
        // Cleared before the box is read again: the first case's fault is on
        // BRepBody::boundingBox, which the comparison below calls itself.
        host::test::clear_faults();
        EXPECT_TRUE(body->isValid());
        expect_same_box(box(body), before);
    }
}

TEST_F(Flip, ContextMenuOffersAndRunsTheFlip) {
    lay_out();
    // The selection must be set before the menu is shown, because showing the menu is what stores
    // the tokens that the command later works from.
    host::test::set_active_selection({parts[0], parts[1]});
    auto ids = host::test::show_context_menu();
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids[0], tt::FLIP_NOW_ID);
    EXPECT_EQ(morvel::state::_flip_now_tokens.size(), 2u);
    host::test::run_context_menu_control(tt::FLIP_NOW_ID);
    EXPECT_TRUE(logged("Morvel Flip (context menu): 2 flipped, 0 failed"));
    // The run uses up the stored tokens, so a second run without a new display would have nothing
    // to turn.
    EXPECT_TRUE(morvel::state::_flip_now_tokens.empty());
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(util::parse_json(attr(native(i), "nest"))["flipped"], true);

    // A display without targets offers nothing and clears what was stored.
    host::test::set_active_selection({parts[2]});
    // Stores one token first, so that the empty list after the next display shows that it was
    // cleared and not merely never filled.
    host::test::show_context_menu();
    EXPECT_EQ(morvel::state::_flip_now_tokens.size(), 1u);
    host::test::set_active_selection({cabinet->bRepBodies()->item(0)});
    EXPECT_TRUE(host::test::show_context_menu().empty());
    EXPECT_TRUE(morvel::state::_flip_now_tokens.empty());

    // A run with nothing stored.
    host::test::set_active_selection({parts[2]});
    host::test::show_context_menu();
    // Emptied by hand between display and run, to reach the command with no targets. It must then
    // show the hint and log zero counts.
    morvel::state::_flip_now_tokens.clear();
    host::test::run_context_menu_control(tt::FLIP_NOW_ID);
    EXPECT_EQ(last_box(), "Flipped 0 part(s).\n\nSelect nested parts created by Generate Cut List, then right-click.");
    EXPECT_TRUE(logged("Morvel Flip (context menu): 0 flipped, 0 failed"));
}

// The line about failures appears only when there are some, while the count of flipped parts is
// given even when it is 0.
TEST(FlipSummary, Lines) {
    EXPECT_EQ(tt::summary_text(3, 0), "Flipped 3 part(s).");
    EXPECT_EQ(tt::summary_text(2, 1), "Flipped 2 part(s).\n1 part(s) could not be flipped.");
    EXPECT_EQ(tt::summary_text(0, 2), "Flipped 0 part(s).\n2 part(s) could not be flipped.");
}

}  // namespace
