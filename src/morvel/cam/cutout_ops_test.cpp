// CTest label: cam_geometry
// The cut-out operations of a sheet: tab removal (band and chain passes),
// the contour cutout, the skin finish and the common line, on parts of the
// headless host, with the notes and misses each one leaves.
#include "morvel/cam/cutout_ops.h"

#include <gtest/gtest.h>

#include <functional>

#include <limits>

#include "host/base.h"
#include "morvel/cam/part_geometry.h"
#include "morvel/cam/test_support_machining.h"
#include "util/text.h"

namespace {

using namespace morvel::machining_setup;
using morvel::machining_test::MachiningTest;
namespace test = host::test;
using Strings = std::vector<std::string>;

// Each test starts with three parts, an empty setup, a tool and a sketch for guide lines. The
// caches, `report` and `misses` come from the base class. Notes pile up from call to call, so a
// test that checks the whole list clears it first or starts the host anew.
class CutoutOps : public MachiningTest {
protected:
    // The base goes first, since make_parts draws its panels on the host that the base sets up.
    void SetUp() override {
        MachiningTest::SetUp();
        make_parts();
    }
    // The footprints are far apart, so the cutting order can be told: Small 600 cm², Big 2400 and
    // Worktop 7200. The Worktop's recess, 50 by 40 cm, goes through the full thickness and is the
    // one opening among the three parts.
    void make_parts() {
        big = panel(0, 0, 60, 40, 0, 1.8, "Big");
        small = panel(70, 0, 90, 30, 0, 1.8, "Small");
        sink = panel(0, 50, 120, 110, 0, 1.8, "Worktop");
        host::camtest::recess(sink, 30, 60, 80, 100, 1.8, 1.8);
        s = sheet_setup({big, small, sink});
        bit = tool(4);  // 6 mm end mill
        sk = root->sketches()->add(root->xYConstructionPlane());
    }
    // Coordinates in cm, on the plane the parts stand on. Draws on the current sketch, so lines
    // for a new host must be drawn after make_parts has run again.
    Ptr<fusion::SketchLine> line(double x0, double y0, double x1, double y1) {
        return sk->sketchCurves()->sketchLines()->addByTwoPoints(host::core::Point3D::create(x0, y0, 0),
                                                                 host::core::Point3D::create(x1, y1, 0));
    }
    // The operations of the setup, and what each selects as text.
    Ptr<cam::Operation> op(std::size_t i) { return s->operations()->item(i); }
    static Ptr<cam::CAMParameters> prm(const Ptr<cam::Operation>& o) { return o->parameters(); }
    // The chains in the order of the selection, so comparing lists also checks the order in which
    // the builder added them.
    static std::vector<Ptr<cam::ChainSelection>> chains(const Ptr<cam::Operation>& o) {
        auto v = cam::CadContours2dParameterValue::cast(o->parameters()->itemByName("contours")->value());
        std::vector<Ptr<cam::ChainSelection>> out;
        auto sel = v->getCurveSelections();
        for (const auto& c : *sel) out.push_back(cam::ChainSelection::cast(c));
        return out;
    }
    // The body each chain's seed edge belongs to, by name ("line" for a
    // sketch line).
    static Strings selected(const Ptr<cam::Operation>& o) {
        Strings out;
        for (const auto& ch : chains(o)) {
            // One seed stands for one loop, so the first entry is enough. A part with an opening
            // therefore shows up twice, as "Worktop", "Worktop".
            auto g = ch->inputGeometry().at(0);
            auto e = fusion::BRepEdge::cast(g);
            out.push_back(e ? e->body()->name() : "line");
        }
        return out;
    }
    // Starts a host that knows drilling alone, so that asking for "contour2d" throws in the
    // builders' first step. The parts and the setup must then be made again, as the old ones
    // belong to the host that was replaced.
    void refuse_contours() {
        restart({{"cam_strategies", {"drill"}}});
        make_parts();
    }

    Ptr<fusion::BRepBody> big, small, sink;
    Ptr<cam::Setup> s;
    Ptr<cam::Tool> bit;
    Ptr<fusion::Sketch> sk;
};

// ---- tab removal ---------------------------------------------------------------------

TEST_F(CutoutOps, TheBandPassRunsThePerimetersBelowTheTabs) {
    // The larger part is given first and stays first, which shows that this pass does not sort by
    // footprint. The tabs of 0.5 cm put the band's top at 5 + 1 = 6 mm.
    EXPECT_EQ(_add_tab_removal_op(&caches, s, {sink, small}, bit, 0.5, "S", report, misses), 1);
    ASSERT_EQ(s->operations()->count(), 1u);
    auto o = op(0);
    EXPECT_EQ(o->name(), "Tab removal - S");
    EXPECT_EQ(selected(o), (Strings{"Worktop", "Small"})) << "the sink is not re-cut";
    for (const auto& [name, e] : std::vector<std::pair<std::string, std::string>>{
             {"topHeight_mode", "'from contour'"}, {"topHeight_offset", "6.0 mm"},
             {"bottomHeight_mode", "'from contour'"}, {"bottomHeight_offset", "-1.0 mm"},
             {"compensation", "'right'"}, {"group_tabs", "false"}, {"doMultipleDepths", "false"},
             {"doLeadIn", "false"}, {"doLeadOut", "false"}, {"doRamp", "false"}, {"stockToLeave", "0 mm"}})
        EXPECT_EQ(expr(prm(o), name), e) << name;
    EXPECT_TRUE(o->tool());
    EXPECT_TRUE(report.notes.empty());
    EXPECT_TRUE(misses.empty());

    // No bodies, hence no seeds: the input is dropped before it joins the setup, and the count
    // below stays at 1.
    EXPECT_EQ(_add_tab_removal_op(&caches, s, {}, nullptr, 0.5, "S", report, misses), 0);
    EXPECT_EQ(report.notes, (Strings{"S: tab-removal band pass had no perimeter to follow — the op was NOT created."}));
    EXPECT_EQ(s->operations()->count(), 1u);

    report.notes.clear();
    // Refuses a single call. The selection fails, yet the builder returns 1 and still writes the
    // heights, as the 6.0 mm further down shows.
    test::add_fault({.member = "CadContours2dParameterValue::applyCurveSelections", .count = 1,
                     .effect = test::Effect::Refuse});
    EXPECT_EQ(_add_tab_removal_op(&caches, s, {big}, nullptr, 0.5, "S", report, misses), 1);
    EXPECT_EQ(report.notes, (Strings{"S: tab-removal geometry not auto-selected — pick the part perimeters in the op."}));
    EXPECT_EQ(s->operations()->count(), 2u);
    // A null tool is allowed and leaves no note.
    EXPECT_FALSE(op(1)->tool());
    EXPECT_EQ(expr(prm(op(1)), "topHeight_offset"), "6.0 mm");

    // Never shallower than a cut-out set deeper than the band's own 1 mm.
    EXPECT_EQ(_add_tab_removal_op(&caches, s, {big}, bit, 0.5, "S", report, misses, -0.5), 1);
    // The cutout bottom of -0.5 mm is shallower than the band's own -1.0, so the band's value
    // wins.
    EXPECT_EQ(expr(prm(op(2)), "bottomHeight_offset"), "-1.0 mm");
    // Here the cutout goes deeper than the band, and its -2.5 mm replaces the -1.0.
    EXPECT_EQ(_add_tab_removal_chains_op(s, {{line(0, 0, 1, 0)}}, bit, 1.0, 0.5, 0.6, "S", report, misses,
                                         {.compensation = "off", .cutout_bottom_mm = -2.5}),
              1);
    EXPECT_EQ(expr(prm(op(3)), "bottomHeight_offset"), "-2.5 mm");
    report.notes.clear();

    refuse_contours();
    EXPECT_EQ(_add_tab_removal_op(&caches, s, {big}, bit, 0.5, "S", report, misses), 0);
    EXPECT_EQ(report.notes, (Strings{"S: tab-removal op failed (this build knows no strategy 'contour2d')."}));
}

TEST_F(CutoutOps, TheChainPassIsOneShortPassPerLine) {
    // Three chains with 2, 2 and 1 lines. Each line becomes a selection of its own, hence the five
    // below.
    const ChainLines lines = {{line(0, 0, 1, 0), line(1, 0, 2, 0)}, {line(5, 0, 6, 0), line(6, 0, 7, 0)},
                              {line(9, 0, 10, 0)}};
    EXPECT_EQ(_add_tab_removal_chains_op(s, lines, bit, 1.0, 0.5, 0.6, "S", report, misses, {.compensation = "off"}), 1);
    auto o = op(0);
    EXPECT_EQ(o->name(), "Tab removal - S");
    ASSERT_EQ(chains(o).size(), 5u);
    for (const auto& ch : chains(o)) {
        EXPECT_EQ(ch->startExtensionLength(), 0.0);
        EXPECT_FALSE(ch->isOpen());
    }
    EXPECT_EQ(expr(prm(o), "compensationType"), "'off'");
    // Not written by the builder: with "off" it sets the type alone, and the side still reads as
    // the host had it.
    EXPECT_EQ(expr(prm(o), "compensation"), "'right'");
    EXPECT_EQ(expr(prm(o), "topHeight_offset"), "6.0 mm");
    EXPECT_EQ(expr(prm(o), "bottomHeight_offset"), "-1.0 mm");
    // The sheet's tab report tells the tabs and their passes: the operation says nothing of them.
    EXPECT_EQ(report.notes, Strings{});
    EXPECT_EQ(report.lines, Strings{});

    report.notes.clear();
    report.lines.clear();
    // The refusal is met inside the helper that adds the lines. It writes the note with the host's
    // reason, and the operation is still made.
    test::add_fault({.member = "CadContours2dParameterValue::applyCurveSelections", .count = 1,
                     .effect = test::Effect::Refuse});
    EXPECT_EQ(_add_tab_removal_chains_op(s, lines, nullptr, 0.5, 0.5, 0.6, "S", report, misses,
                                         {.compensation = "left", .display = "Tab Cleanup"}),
              1);
    o = op(1);
    EXPECT_EQ(o->name(), "Tab Cleanup - S");
    EXPECT_EQ(expr(prm(o), "compensation"), "'left'");
    // The counterpart of the case above: with a side given, the type keeps the host's value.
    EXPECT_EQ(expr(prm(o), "compensationType"), "'computer'");
    EXPECT_EQ(report.notes, (Strings{"S: tab cleanup geometry not auto-selected (the host refused the selection) — pick the "
                              "chains in the op dialog."}));
    EXPECT_EQ(report.lines, Strings{});

    refuse_contours();
    // The empty list of lines plays no part, because the builder already fails when it asks for
    // the input. The warning uses the display name in lower case.
    EXPECT_EQ(_add_tab_removal_chains_op(s, {}, bit, 1.0, 0.5, 0.6, "S", report, misses, {.display = "Tab Cleanup"}), 0);
    EXPECT_EQ(report.notes, (Strings{"S: tab cleanup op failed (this build knows no strategy 'contour2d')."}));
}

// ---- the contour cutout ------------------------------------------------------------------

TEST_F(CutoutOps, TheCutoutTakesSmallPartsFirstAndOpeningsOnlyWithoutTabs) {
    // 20 by 30 cm, so its footprint ties with Small's and the result depends on the order given.
    auto twin = panel(100, 0, 120, 30, 0, 1.8, "Twin");  // as small as Small
    // At 10 by 10 cm it would come first by its size; without a box its area is infinite and it
    // goes last.
    auto boxless = panel(130, 0, 140, 10, 0, 1.8, "Boxless");
    // Tied to one body, so the other parts keep their boxes.
    test::add_fault({.member = "BRepBody::boundingBox", .object = boxless.get()});
    // A wall cabinet's bottom with the hood's cut-outs, as nested (turned).
    auto two_holes = panel(0, 120, 60, 160, 0, 1.8, "Bottom_Nested_R90");
    // The record gives the label its two halves. The body's own name, with its nesting and turn
    // ending, must not show up in the note.
    two_holes->attributes()->add("morvel.features", "nest", R"({"name": "Bottom", "cabinet": "Cabinet 12"})");
    host::camtest::recess(two_holes, 5, 125, 15, 135, 1.8, 1.8);
    host::camtest::recess(two_holes, 30, 125, 40, 135, 1.8, 1.8);

    EXPECT_TRUE(_add_contour_op(&caches, s, {boxless, big, small, twin}, bit, 0.6, "S", report, misses));
    EXPECT_EQ(selected(op(0)), (Strings{"Small", "Twin", "Big"})) << "a body without a box has no seeds either";
    EXPECT_EQ(_body_area_cm2(&caches, boxless), std::numeric_limits<double>::infinity());
    EXPECT_EQ(_body_area_cm2(&caches, big), 2400.0);
    EXPECT_EQ(op(0)->name(), "Cutout - S");
    EXPECT_TRUE(report.notes.empty());
    EXPECT_TRUE(misses.empty());

    // Starts on a value that neither call below should leave, so that a builder which forgot to
    // write the mode would be found out.
    TabMode status = TabMode::planned;
    // The three openings are two in the nested bottom and one in the worktop. The worktop is
    // listed for its openings alone, so its outer loop must be missing from the selection.
    EXPECT_TRUE(_add_contour_op(&caches, s, {two_holes}, bit, 0.6, "S", report, misses,
                                {.tab_mode = &status, .display = "Cutout (openings)", .inner_only_bodies = {sink}}));
    EXPECT_EQ(op(1)->name(), "Cutout (openings) - S");
    EXPECT_EQ(selected(op(1)), (Strings{"Bottom_Nested_R90", "Bottom_Nested_R90", "Bottom_Nested_R90", "Worktop"}));
    // The note names the parts the openings lie in as the labels do,
    // whatever the openings are for (here a hood's in a wall cabinet's
    // bottom); a part without a nest record by its body's name.
    EXPECT_EQ(report.notes, (Strings{"S: 3 interior opening(s) (in Cabinet 12 / Bottom, Worktop) added to the cutout "
                                     "— verify inside/outside compensation in the op."}));
    EXPECT_EQ(status, TabMode::none);
    EXPECT_EQ(expr(prm(op(1)), "group_tabs"), "false");

    report.notes.clear();
    EXPECT_TRUE(_add_contour_op(&caches, s, {sink}, bit, 0.6, "S", report, misses,
                                {.tabs = true, .tab_mode = &status, .inner_only_bodies = {two_holes}}));
    // With tabs, one loop is left: the worktop's own opening and those of the other part both drop
    // out.
    EXPECT_EQ(selected(op(2)), Strings{"Worktop"});
    EXPECT_EQ(status, TabMode::even);
    EXPECT_EQ(expr(prm(op(2)), "group_tabs"), "true");
    // The whole list, so there is no note on openings. Without tab points the tabs are spread
    // evenly, at the default size and count.
    EXPECT_EQ(report.notes, Strings{"S: holding tabs ON (10×5 mm, 4 per part, evenly spaced)."});
}

TEST_F(CutoutOps, TheCutoutsOwnSettingsAndOpenChains) {
    // No bodies at all: the open lines alone are enough for an operation. One chain of three lines
    // gives three selections, each lengthened by 0.35 cm at both ends.
    EXPECT_TRUE(_add_contour_op(&caches, s, {}, bit, 0.6, "S", report, misses,
                                {.open_chain_lines = {{line(0, 0, 1, 0), line(1, 0, 1, 1), line(1, 1, 0, 1)}},
                                 .open_ext_cm = 0.35,
                                 .display = "Cutout (shared edges)",
                                 .compensation_off = true}));
    auto o = op(0);
    ASSERT_EQ(chains(o).size(), 3u);
    for (const auto& ch : chains(o)) {
        EXPECT_EQ(ch->startExtensionLength(), 0.35);
        EXPECT_EQ(ch->endExtensionLength(), 0.35);
        EXPECT_FALSE(ch->isOpen());
    }
    EXPECT_EQ(expr(prm(o), "compensationType"), "'off'");
    // The 0.6 cm bit less 0.1 cm.
    EXPECT_EQ(expr(prm(o), "maximumStepdown"), "0.5 cm");
    EXPECT_EQ(expr(prm(o), "rampType"), "'profile'");
    EXPECT_TRUE(report.notes.empty());

    // Only empty chains still count as geometry.
    EXPECT_TRUE(_add_contour_op(&caches, s, {}, nullptr, 0.6, "S", report, misses, {.open_chain_lines = {{}, {}}}));
    // The list holds two chains without a line. It is not empty, so the check for geometry passes,
    // and the operation is made with nothing selected.
    EXPECT_TRUE(chains(op(1)).empty());
    EXPECT_FALSE(op(1)->tool());

    // Neither seeds nor chains this time. The earlier operations stay and no third one is added.
    EXPECT_FALSE(_add_contour_op(&caches, s, {}, bit, 0.6, "S", report, misses));
    EXPECT_EQ(report.notes, (Strings{"S: \"Cutout\" had no geometry to cut — the op was NOT created (nothing was skipped; "
                              "every part is machined by another op)."}));
    EXPECT_EQ(s->operations()->count(), 2u);
}

TEST_F(CutoutOps, WhatTheHostRefusesTheCutoutNotes) {
    restart({{"compensation_type_refused", true}});
    make_parts();
    test::add_fault({.member = "OperationInput::tool", .effect = test::Effect::Refuse});
    // Both refusals are mild: the operation is made, with one note for the tool and one for the
    // compensation.
    EXPECT_TRUE(_add_contour_op(&caches, s, {big}, bit, 0.6, "S", report, misses, {.compensation_off = true}));
    EXPECT_EQ(s->operations()->count(), 1u);
    EXPECT_EQ(report.notes, (Strings{"S: could not assign the tool.",
                              "S: compensationType=off not settable — set it to \"Off\" in the Cutout op or it will "
                              "offset sideways off the tool-center chains."}));
    // A refused tool is told by its note; `misses` takes the names of settings.
    EXPECT_EQ(misses.names, Strings{"compensationType"});

    refuse_contours();
    EXPECT_FALSE(_add_contour_op(&caches, s, {big}, bit, 0.6, "S", report, misses));
    // One note, although two stood before and nothing here clears them: the restart inside
    // refuse_contours also starts the report anew.
    EXPECT_EQ(report.notes, (Strings{"S: contour op failed (this build knows no strategy 'contour2d')."}));

    report.notes.clear();
    restart({});
    make_parts();
    // A null chain makes select_loops throw. The builder catches that close by, so the result is
    // an operation without geometry and not a failure.
    test::add_fault({.member = "CurveSelections::createNewChainSelection", .effect = test::Effect::Null});
    EXPECT_TRUE(_add_contour_op(&caches, s, {big}, bit, 0.6, "S", report, misses));
    EXPECT_EQ(report.notes, (Strings{"S: contour geometry not auto-selected — pick the part bottom profiles in the op dialog."}));
    EXPECT_EQ(s->operations()->count(), 1u);
}

// A null from the host is a failure, never an operation counted: each
// builder notes it and returns nothing made.
TEST_F(CutoutOps, ANullFromTheHostIsNoOperation) {
    // Brings the four builders to one shape, so that the same checks run over them. The cutout
    // returns a bool and is turned into 0 or 1.
    struct Builder {
        const char* what;
        std::function<int()> call;
        const char* failed;
    };
    const std::vector<Builder> builders = {
        {"cutout", [&] { return _add_contour_op(&caches, s, {big}, bit, 0.6, "S", report, misses) ? 1 : 0; }, "S: contour op failed"},
        {"band", [&] { return _add_tab_removal_op(&caches, s, {big}, bit, 0.5, "S", report, misses); }, "S: tab-removal op failed"},
        {"skin", [&] { return _add_skin_finish_op(&caches, s, {big}, bit, "S", report, misses, 0.04); }, "S: skin-finish op failed"},
        {"common line", [&] { return _add_common_line_op(s, {{line(0, 0, 5, 0)}}, bit, 0.6, "S", report, misses); },
         "S: common-line op failed"},
    };
    // One null comes at the last step and one near the first, so the four builders are tried at
    // both ends of their path. Eight runs share one setup, which works because none of them may
    // add to it.
    for (const char* member : {"Operations::add", "OperationInput::parameters"})
        for (const auto& b : builders) {
            SCOPED_TRACE(std::string(member) + " / " + b.what);
            // Emptied for each run; a note from the run before would otherwise satisfy the check
            // that this one wrote something.
            report.notes.clear();
            // Without this the fault on add would still be set while the one on the parameters is
            // being tried.
            test::clear_faults();
            test::add_fault({.member = member, .effect = test::Effect::Null});
            EXPECT_EQ(b.call(), 0);
            ASSERT_FALSE(report.notes.empty());
            // The last note and its beginning are compared. A builder may write other notes before
            // it fails, and the reason in brackets differs with the member that gave null.
            EXPECT_TRUE(util::startswith(report.notes.back(), b.failed)) << report.notes.back();
            EXPECT_EQ(s->operations()->count(), 0u);
        }
}

// ---- the skin finish ---------------------------------------------------------------------

TEST_F(CutoutOps, TheSkinFinishFreesPartsFromTheirSkin) {
    // The worktop appears twice below, for its outer loop and its opening, and after Big because
    // its footprint is larger.
    EXPECT_EQ(_add_skin_finish_op(&caches, s, {big, sink}, bit, "S", report, misses, 0.04), 1);
    auto o = op(0);
    EXPECT_EQ(o->name(), "Skin finish - S");
    EXPECT_EQ(selected(o), (Strings{"Big", "Worktop", "Worktop"})) << "openings too: this pass has no tabs";
    EXPECT_EQ(expr(prm(o), "topHeight_mode"), "'from contour'");
    // A skin of 0.4 mm plus 1 mm above it.
    EXPECT_EQ(expr(prm(o), "topHeight_offset"), "1.4 mm");
    // No bottom height was given, so the builder leaves the host's value in place.
    EXPECT_EQ(expr(prm(o), "bottomHeight_offset"), "0 mm");
    EXPECT_EQ(expr(prm(o), "compensation"), "'right'");
    EXPECT_EQ(expr(prm(o), "group_tabs"), "false");
    EXPECT_EQ(expr(prm(o), "doMultipleDepths"), "false");

    // A bottom height of 0.0 must act like none. The thicker skin of 1 mm moves the top to 2.0 mm.
    EXPECT_EQ(_add_skin_finish_op(&caches, s, {big}, nullptr, "S", report, misses, 0.1, {.bottom_height_cm = 0.0}), 1);
    EXPECT_EQ(expr(prm(op(1)), "topHeight_offset"), "2.0 mm");
    EXPECT_EQ(expr(prm(op(1)), "bottomHeight_offset"), "0 mm");
    // Lines without bodies: the step that selects loops is passed over, and the line is the whole
    // selection. The bottom of -0.05 cm is expected as -0.5 mm.
    EXPECT_EQ(_add_skin_finish_op(&caches, s, {}, bit, "S", report, misses, 0.04,
                                  {.bottom_height_cm = -0.05,
                                   .open_chain_lines = {{line(0, 0, 5, 0)}},
                                   .compensation_off = true,
                                   .display = "Skin finish (shared edges)"}),
              1);
    o = op(2);
    EXPECT_EQ(o->name(), "Skin finish (shared edges) - S");
    EXPECT_EQ(selected(o), Strings{"line"});
    EXPECT_EQ(expr(prm(o), "bottomHeight_mode"), "'from contour'");
    EXPECT_EQ(expr(prm(o), "bottomHeight_offset"), "-0.5 mm");
    EXPECT_EQ(expr(prm(o), "compensationType"), "'off'");
    EXPECT_TRUE(report.notes.empty());
    EXPECT_TRUE(misses.empty());
}

// A skin finish with nothing to follow was made and counted; it is not made.
TEST_F(CutoutOps, ASkinFinishWithoutGeometryIsNotCreated) {
    // Big has no opening, and as an inner-only part its outer loop does not count, so nothing is
    // left to follow.
    EXPECT_EQ(_add_skin_finish_op(&caches, s, {}, bit, "S", report, misses, 0.04, {.inner_only_bodies = {big}}), 0);
    EXPECT_EQ(s->operations()->count(), 0u);
    EXPECT_EQ(report.notes, (Strings{"S: \"Skin finish\" had no geometry to cut — the op was NOT created (nothing was "
                              "skipped; every part is machined by another op)."}));

    report.notes.clear();
    refuse_contours();
    EXPECT_EQ(_add_skin_finish_op(&caches, s, {big}, bit, "S", report, misses, 0.04), 0);
    EXPECT_EQ(report.notes, (Strings{"S: skin-finish op failed (this build knows no strategy 'contour2d')."}));
}

// ---- common line -----------------------------------------------------------------------------

TEST_F(CutoutOps, TheCommonLineCutsCentrelinesWithCompensationOff) {
    // The lines lie 0.3 cm, half the 0.6 cm tool, off the edges of the parts: 60.3 beside Big's
    // edge at 60, and 90.3 beside Small's at 90. The middle chain has two lines.
    const ChainLines centre = {{line(60.3, -0.7, 60.3, 40.7)}, {line(0, 40.3, 30, 40.3), line(30, 40.3, 60, 40.3)},
                               {line(90.3, 0, 90.3, 30)}};
    EXPECT_EQ(_add_common_line_op(s, centre, nullptr, 0.6, "S", report, misses, {.tab_points = {}}), 1);
    auto o = op(0);
    EXPECT_EQ(o->name(), "Common line - S");
    EXPECT_FALSE(o->tool());
    // Four lines are selected, while the note below speaks of three passes because it counts the
    // chains.
    EXPECT_EQ(chains(o).size(), 4u);
    EXPECT_EQ(expr(prm(o), "compensationType"), "'off'");
    EXPECT_EQ(expr(prm(o), "maximumStepdown"), "0.5 cm") << "the tool's diameter less 1 mm";
    EXPECT_EQ(expr(prm(o), "group_tabs"), "false");
    // Tabs are off, so the single tab the builder passes on is not written and the host's 3
    // remains. The next case, with tabs on, reads 1.
    EXPECT_EQ(expr(prm(o), "tabsPerContour"), "3");
    EXPECT_EQ(report.notes, (Strings{"S: common line — 3 centerline pass(es) each cutting two facing edges at once "
                              "(compensation off, drawn 4 mm past each end)."}));

    report.notes.clear();
    // The bit's 0.8 cm goes before the tool's 0.6 for the stepdown; 0.8 less 0.1 in doubles gives
    // the long figure below. The 4 mm in the note still come from the 0.6.
    EXPECT_EQ(_add_common_line_op(s, {centre[0]}, bit, 0.6, "S", report, misses, {.bit_dia_cm = 0.8, .tabs = true}), 1);
    EXPECT_EQ(expr(prm(op(1)), "maximumStepdown"), "0.7000000000000001 cm");
    EXPECT_EQ(expr(prm(op(1)), "tabsPerContour"), "1");
    // Just the last note is compared, since the tabs write one of their own before it.
    EXPECT_EQ(report.notes.back(),
              "S: common line — 1 centerline pass(es) each cutting two facing edges at once (compensation off, drawn 4 "
              "mm past each end).");

    restart({{"compensation_type_refused", true}});
    make_parts();
    // The refused compensation costs a note, not the operation, and the closing note still follows
    // it.
    EXPECT_EQ(_add_common_line_op(s, {{line(0, 0, 5, 0)}}, bit, 0.6, "S", report, misses), 1);
    EXPECT_EQ(report.notes, (Strings{"S: compensationType=off not settable — the common-line pass would offset sideways; set "
                              "it to \"Off\" in the op or delete the op.",
                              "S: common line — 1 centerline pass(es) each cutting two facing edges at once "
                              "(compensation off, drawn 4 mm past each end)."}));

    report.notes.clear();
    refuse_contours();
    // `centre` still holds lines of the host that was replaced. That does no harm here, because
    // the builder fails before it reads them.
    EXPECT_EQ(_add_common_line_op(s, centre, bit, 0.6, "S", report, misses), 0);
    EXPECT_EQ(report.notes, (Strings{"S: common-line op failed (this build knows no strategy 'contour2d')."}));
}

}  // namespace
