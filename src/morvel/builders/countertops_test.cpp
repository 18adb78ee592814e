// CTest label: countertops
// The countertop builder and the corner door on the host: slab numbering,
// the join with its injected failures, slabs that lost their own component,
// records with a wrong frame, and the driver's model read back by
// OpenCASCADE's own STEP reader.
#include "morvel/builders/builder.h"

#include <gtest/gtest.h>

#include <BRepBndLib.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopoDS_Shape.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Pnt.hxx>

#include "morvel/builders/test_support_builders.h"
#include "morvel/builders/test_support_step.h"
#include "testing/testing.h"

namespace morvel::builders::testing {
namespace {

using countertop_plan::Cut;
using countertop_plan::Vec3;

// A slab facing the common way: width along x, depth along y, so wd × dd points up. The slab
// stands on top_z rather than hanging from it: with top_z 87 and the 4 cm thickness the tests
// expect z 87 to 91, and the front edge runs 3 cm past the origin, to y -3.
CountertopSlabRecord straight(double ox, double w, double d = 60) {
    CountertopSlabRecord r;
    r.wd = Vec3{1, 0, 0}, r.dd = Vec3{0, 1, 0}, r.origin = Vec3{ox, 0, 0}, r.top_z = 87;
    r.w = w, r.d = d;
    return r;
}
// The origin's z of 999 is deliberately absurd: a builder that read the height from it instead of
// from top_z would fail the box check at once.
CountertopSlabRecord l_record(double ox) {
    CountertopSlabRecord r;
    r.l = true;
    r.wd = Vec3{1, 0, 0}, r.dd = Vec3{0, 1, 0}, r.origin = Vec3{ox, 500, 999}, r.top_z = 87;
    r.Lx = 120, r.Ly = 90, r.Dx = 60, r.Dy = 58;
    return r;
}
// Islands take W and D in place of w and d. Moving oy far from the other slabs keeps the island in
// a touch-group of its own.
CountertopSlabRecord island(double oy) {
    CountertopSlabRecord r;
    r.island = true;
    r.wd = Vec3{1, 0, 0}, r.dd = Vec3{0, 1, 0}, r.origin = Vec3{0, oy, 0}, r.top_z = 87;
    r.W = 240, r.D = 100;
    return r;
}

// Drives the builder's countertop methods and keeps the diagnostic lines of the last build, so
// that tests can check the report together with the bodies left in the design.
class Countertops : public BuilderTest {
protected:
    // The records go in by reference because the builder writes back into them, for example s0.
    // Clearing diag first lets a test index its lines from the start of this build.
    int build(std::vector<CountertopSlabRecord>& slabs, const std::vector<CountertopPiece>* extra = nullptr) {
        diag.clear();
        auto ui = host::core::Application::get()->userInterface();
        return builder._build_countertops(design, {}, ui, slabs, &diag, extra);
    }
    // Compares whole lines, so the indentation and the decimals of a report line are part of what
    // is tested.
    bool has_line(std::string_view l) const {
        for (const auto& d : diag)
            if (d == l) return true;
        return false;
    }
    std::vector<std::string> component_names() const {
        std::vector<std::string> out;
        for (auto& o : design->rootComponent()->occurrences()->snapshot()) out.push_back(o->component()->name());
        return out;
    }
    // Null when no join has produced its component; tests that go on to use the result assert on
    // it first.
    Ptr<fusion::Component> joined() const {
        for (auto& o : design->rootComponent()->occurrences()->snapshot())
            if (o->component()->name() == "Countertops") return o->component();
        return nullptr;
    }
    // A rule outlives the build it was added for: a test that needs a healthy host afterwards
    // calls clear_faults. A non-zero nth narrows the rule to one call, as with 1 for the first.
    void fault(const char* member, host::test::Effect effect = host::test::Effect::Throw, int nth = 0) {
        host::test::FaultRule r;
        r.member = member;
        r.effect = effect;
        r.nth = nth;
        host::test::add_fault(r);
    }
    std::vector<std::string> diag;
};

TEST_F(Countertops, NumberingCopyFailureAndReport) {
    // Two runs (a 200 cm hole between), a too-small run, two L slabs, one island.
    std::vector<CountertopSlabRecord> slabs{straight(0, 60), straight(60, 60), straight(400, 60), straight(700, 0.5),
                                            l_record(1000), l_record(1200), island(2000)};
    // With no copies the join leaves the slabs in their own components, which is what makes their
    // numbering visible below.
    fault("TemporaryBRepManager::copy", host::test::Effect::Null);
    // Seven records give five slabs: the first two meet at x 60 and become one, the 0.5 cm run is
    // dropped, and the run at 400, two L slabs and the island follow.
    EXPECT_EQ(build(slabs), 5);  // nothing copied: the number of pieces passed in
    EXPECT_TRUE(has_line("  JOIN: body copy unavailable — kept separate slabs"));
    EXPECT_TRUE(has_line("    run len=0.5 depth=60.0 → SKIPPED (too small)"));
    // The dropped run uses up no number, so the names stay consecutive. Cabinet comes first, which
    // puts the first L slab, Countertop_3, at occurrence index 3.
    EXPECT_EQ(component_names(), (std::vector<std::string>{"Cabinet", "Countertop_1", "Countertop_2", "Countertop_3",
                                                           "Countertop_4", "Countertop_5"}));
    EXPECT_EQ(slabs[2].s0, 400.0);
    // The first L slab: outer corner at (1000, 500, 87), origin z not used.
    auto l = design->rootComponent()->occurrences()->item(3)->bRepBodies()->item(0);
    expect_box(l, {1000, 500, 87, 1120, 590, 91});
    // With the 3 cm front overhang the X arm is 60 + 3 = 63 deep and the Y arm 58 + 3 = 61 wide.
    // The Y arm adds only the 90 - 63 = 27 beyond the X arm, so the shared corner is counted once.
    EXPECT_NEAR(l->volume(), (120 * 63 + 61 * 27) * 4.0, 1e-6);
    // The header counts records as passed in, including the one skipped later. All four straight
    // ones share a front line, hence one run-group. Index 1, because the report opens with an
    // empty line.
    EXPECT_EQ(diag[1], "--- COUNTERTOP BUILD: 4 straight + 2 L + 1 island slab(s) → 1 run-group(s), thickness=4.0cm ---");
    EXPECT_EQ(diag.back(), "--- RESULT: 5 slab body(ies) built → 5 countertop body(ies) after join ---");
    EXPECT_TRUE(logged("Countertop diagnostic:\n"));
}

// When the join cannot copy the slabs, they stay apart and each one that
// exists counts; a piece whose body is gone counts for nothing (it once
// counted, so a join of vanished slabs was reported as built countertops).
TEST_F(Countertops, JoinCountsOnlySlabsThatExist) {
    std::vector<CountertopSlabRecord> slabs{straight(0, 60), straight(300, 60), straight(600, 60)};
    // The rule stays active for the direct _join_countertops calls further down, so they take the
    // same no-copy path as the build.
    fault("TemporaryBRepManager::copy", host::test::Effect::Null);
    ASSERT_EQ(build(slabs), 3);
    std::vector<CountertopPiece> pieces;
    for (auto& o : design->rootComponent()->occurrences()->snapshot())
        if (o->component()->name().rfind("Countertop_", 0) == 0)
            pieces.push_back({o, o->component()->bRepBodies()->item(0), std::nullopt});
    ASSERT_EQ(pieces.size(), 3u);
    // The piece still holds its pointer after deleteMe, so the join has to ask whether the body is
    // valid, not whether the pointer is set: 3 - 1 = 2.
    pieces[1].body->deleteMe();
    std::vector<std::string> lines;
    auto log = [&](const std::string& l) { lines.push_back(l); };
    EXPECT_EQ(builder._join_countertops(design, pieces, log), 2);
    EXPECT_EQ(lines.back(), "  JOIN: body copy unavailable — kept separate slabs");
    pieces[0].body->deleteMe();
    pieces[2].body->deleteMe();
    EXPECT_EQ(builder._join_countertops(design, pieces, log), 0);
}

TEST_F(Countertops, EmptyBuildAndFailedRecord) {
    std::vector<CountertopSlabRecord> none;
    EXPECT_EQ(build(none), 0);
    // The full report is compared because an empty build still runs through to the join and the
    // result line; having nothing to build raises no message box.
    EXPECT_EQ(diag, (std::vector<std::string>{
                        "", "--- COUNTERTOP BUILD: 0 straight + 0 L + 0 island slab(s) → 0 run-group(s), thickness=4.0cm ---",
                        "  JOIN: body copy unavailable — kept separate slabs",
                        "--- RESULT: 0 slab body(ies) built → 0 countertop body(ies) after join ---"}));
    EXPECT_TRUE(box_texts().empty());
    // A record without w: one failure message, 0, the earlier group's slab stays unjoined.
    std::vector<CountertopSlabRecord> bad{straight(0, 60), straight(0, 60)};
    bad[1].origin = Vec3{0, 30, 0};  // another front line: a group of its own
    bad[1].w.reset();
    // The exception ends the whole build, so the result is 0 although the first group's slab
    // already exists.
    EXPECT_EQ(build(bad), 0);
    ASSERT_EQ(box_texts().size(), 1u);
    // rfind with position 0 is a prefix test; the message may go on after the newline with text
    // that is not pinned here.
    EXPECT_EQ(box_texts()[0].rfind("Countertop creation failed: countertop record has no 'w'\n", 0), 0u);
    EXPECT_FALSE(joined());
}

// Where the failure message goes: a box on the caller's user interface, only
// the log without one, and while a build run collects messages never a box
// but one job warning, with or without a user interface.
TEST_F(Countertops, FailureMessageByCallerAndCollecting) {
    // All four combinations of collecting and user interface. Collecting decides first; the user
    // interface matters only when it is off.
    struct Case {
        bool collect, with_ui;
        std::size_t boxes;
        bool warned;  // in the diagnostics
        const char* level;
    } cases[] = {{false, true, 1, false, "ERROR"}, {false, false, 0, false, "ERROR"},
                 {true, true, 0, true, "WARNING"}, {true, false, 0, true, "WARNING"}};
    const std::string text = "Countertop creation failed: countertop record has no 'w'\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "collect " << c.collect << ", ui " << c.with_ui);
        builder.collect_messages(c.collect);
        builder.diagnostics().clear();
        log::clear_recent_entries();
        // Message boxes pile up over the cases, unlike the diagnostics and the log, which are
        // emptied for each one, so the check is on the increase.
        const auto before = box_texts().size();
        std::vector<CountertopSlabRecord> bad{straight(0, 60)};
        bad[0].w.reset();
        auto ui = c.with_ui ? host::core::Application::get()->userInterface() : nullptr;
        // Called directly because the fixture's build always passes a user interface.
        EXPECT_EQ(builder._build_countertops(design, {}, ui, bad, &diag), 0);
        EXPECT_EQ(box_texts().size(), before + c.boxes);
        if (c.boxes) {
            EXPECT_EQ(box_texts().back().rfind(text, 0), 0u);
        }
        ASSERT_EQ(builder.diagnostics().warnings().size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(builder.diagnostics().warnings()[0].rfind(text, 0), 0u);
        }
        if (c.with_ui && !c.collect) continue;  // shown, not logged
        EXPECT_TRUE(logged(std::string(c.level) + " " + text));
    }
}

TEST_F(Countertops, JoinLinesCombineFailureAndCounts) {
    // The run ends at 12.4 + 60.2 = 72.6. The fractions also show the rounding of the report: 12.4
    // prints as 12 and 72.6 as 73.
    std::vector<CountertopSlabRecord> slabs{straight(12.4, 60.2), l_record(0), island(2000)};
    slabs[1].origin = Vec3{72.7, 0, 0};  // the L's corner 0.1 beyond the run's end: they touch
    fault("CombineFeatures::add");
    // Two bodies of the failed group plus the lone island make 3. A failed combine therefore loses
    // no slab; it only leaves them apart.
    EXPECT_EQ(build(slabs), 3);  // the failed group counts its two bodies
    EXPECT_TRUE(has_line("  body 0: bbox x[12,73] y[-3,60] z[87,91]"));
    EXPECT_TRUE(has_line("  touch-groups: [[0, 1], [2]]"));
    EXPECT_TRUE(has_line("  group [0, 1]: JOIN FAILED (injected failure) — left separate"));
    EXPECT_TRUE(has_line("  group [2]: single body, no join"));
    host::test::clear_faults();
    // Fresh records, since the first build has written into the others.
    std::vector<CountertopSlabRecord> again{straight(12.4, 60.2), l_record(0)};
    again[1].origin = Vec3{72.7, 0, 0};
    EXPECT_EQ(build(again), 1);
    EXPECT_TRUE(has_line("  group [0, 1]: JOINED 2 bodies → 1"));
}

TEST_F(Countertops, SlabWithoutItsComponentIsMovedToItsPlaceAndItsSourceRemoved) {
    std::vector<CountertopSlabRecord> slabs{straight(300, 60)};
    slabs[0].cut = Cut{"sink", 56, 44};
    slabs[0].sd = 56;
    // Only the first call throws. The slab then has no component of its own and lands in the root,
    // while the later call that creates the join's component still succeeds.
    fault("Occurrences::addNewComponent", host::test::Effect::Throw, 1);
    EXPECT_EQ(build(slabs), 1);
    auto ct = joined();
    ASSERT_TRUE(ct);
    ASSERT_EQ(ct->bRepBodies()->count(), 1u);
    auto b = ct->bRepBodies()->item(0);
    expect_box(b, {300, -3, 87, 360, 60, 91});
    // The slab is 60 by 63 with the overhang, and the opening comes out 50 by 44, narrower than
    // the 56 given in the cut.
    EXPECT_NEAR(b->volume(), (60 * 63 - 50 * 44) * 4.0, 1e-6);
    // The root body was only a source for the copy; left in place it would occupy the same space
    // as the joined top.
    EXPECT_EQ(design->rootComponent()->bRepBodies()->count(), 0u);  // no second, overlapping top
}

TEST_F(Countertops, ExtraPiecesKeepTheirOccurrenceAndCopiesKeepAttributes) {
    // The panel ends at x 4 and the slab starts at 400, so they cannot touch and the join must
    // return two bodies.
    auto panel = box_body(comp, 0, 0, 4, 60, 0, 91, "Waterfall_End");
    panel->attributes()->add("morvel.features", "features", "[{\"type\": \"route\"}]");
    panel->attributes()->add("morvel.bandrules", "sides", "NE");
    auto occ = design->rootComponent()->occurrences()->item(0);
    std::vector<CountertopPiece> extra{{occ, panel, false}};
    std::vector<CountertopSlabRecord> slabs{straight(400, 60)};
    EXPECT_EQ(build(slabs, &extra), 2);
    // The source body goes once it is copied, but the cabinet that held it must survive, as it is
    // not a component the countertop build made.
    EXPECT_FALSE(panel->isValid());
    EXPECT_TRUE(occ->isValid());
    auto ct = joined();
    ASSERT_TRUE(ct);
    ASSERT_EQ(ct->bRepBodies()->count(), 2u);
    // Built slabs come before extra pieces in the joined component, so index 1 is the panel's
    // copy.
    auto copy = ct->bRepBodies()->item(1);
    expect_box(copy, {0, 0, 0, 4, 60, 91});
    auto attrs = copy->attributes();
    // A temporary B-rep copy carries geometry only, so the attributes have to be written onto the
    // new body separately.
    ASSERT_TRUE(attrs->itemByName("morvel.features", "features"));
    EXPECT_EQ(attrs->itemByName("morvel.features", "features")->value(), "[{\"type\": \"route\"}]");
    ASSERT_TRUE(attrs->itemByName("morvel.bandrules", "sides"));
}

TEST_F(Countertops, RecordWithAWrongFrameIsSkippedAndNoBodyIsReported) {
    std::vector<CountertopSlabRecord> slabs{straight(0, 60), straight(100, 60)};
    slabs[0].dd = Vec3{0, -1, 0};  // the slab would grow down into the cabinets
    // A bad frame costs only its own record, in contrast to a missing w, which stops the build.
    EXPECT_EQ(build(slabs), 1);
    ASSERT_GE(diag.size(), 3u);
    EXPECT_EQ(diag[2].rfind("  straight record 0 skipped: wd=(1.0, 0.0, 0.0) dd=(0.0, -1.0, 0.0)", 0), 0u) << diag[2];
    EXPECT_TRUE(logged("Countertop record 0 skipped"));
    // s0 stays unset on a skipped record, so a reader must check it before use.
    EXPECT_FALSE(slabs[0].s0);
    // The join keeps no body: its count (0) comes back, with a warning.
    fault("BRepBody::boundingBox");
    std::vector<CountertopSlabRecord> one{straight(0, 60)};
    EXPECT_EQ(build(one), 0);
    EXPECT_TRUE(has_line("  WARNING: 1 slab(s) started, but no countertop body came out of the join"));
}

TEST_F(Countertops, CornerDoorOnEitherSide) {
    struct Case {
        morvel::code_words::CornerType type;
        double x0, x1;
    } cases[] = {{morvel::code_words::CornerType::Left, -1.8, 0},
                 {morvel::code_words::CornerType::Right, 60, 61.8},
                 {morvel::code_words::CornerType::LShape, 60, 61.8}};  // any but the left: the right side
    for (const auto& c : cases) {
        const std::string word(morvel::code_words::word(c.type));
        Bodies list;
        auto cab = new_component("Corner " + word);
        // The 999 and the 7 are markers: neither shows up in the expected box, whose thickness is
        // 1.8 in each case. The door clears 0.3 at both sides of the 56 depth (0.3 to 55.7) and
        // 0.45 at the top (72 to 71.55).
        builder.create_corner_door(cab, 60, 72, 999, 56, 7, list, {.corner_type = c.type});
        ASSERT_EQ(list.size(), 1u) << word;
        EXPECT_EQ(list[0]->name(), "Corner_Cabinet_Door");
        expect_box(list[0], {c.x0, 0.3, 0, c.x1, 55.7, 71.55});
        // Equal to the full box, 55.4 by 71.55 by 1.8, so nothing has been cut out of the door.
        EXPECT_NEAR(list[0]->volume(), 55.4 * 71.55 * 1.8, 1e-6);
        EXPECT_TRUE(sketch(cab, "Corner_Cabinet_Mouldline"));
    }
    Bodies list;
    // Without a component the failure is reported in a message box and does not reach the caller
    // as an exception; the list stays untouched.
    builder.create_corner_door(nullptr, 60, 72, 56, 56, 1.8, list);
    EXPECT_TRUE(list.empty());
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_EQ(box_texts()[0].rfind("Corner door creation failed: ", 0), 0u);
}

TEST_F(Countertops, CornerPlanThroughTheBuilder) {
    std::vector<corner_plan::CornerRectEntry> rects(3);
    rects[0].l_outline =
        std::vector<corner_plan::Vec3>{{0, 0, 0}, {120, 0, 0}, {120, 60, 0}, {58, 60, 0}, {58, 90, 0}, {0, 90, 0}};
    rects[1] = {.rect = {.width = 120, .depth = 60, .x = 300, .y = 0},
                .codes = sketch_codes::Codes{.from_texts = true, .sink = true}};
    // Shares the edge y 60 with rects[1] from x 300 to 360, so the two form a corner by position.
    // Only the sink code on rects[1] speaks against planning one there.
    rects[2] = {.rect = {.width = 60, .depth = 120, .x = 300, .y = 60}};
    std::vector<std::string> debug;
    auto plan = builder._build_corner_plan(rects, &debug);
    // The plan is keyed by the index in rects; find gives a null-like result for an index without
    // an entry, hence the check before l_shape.
    EXPECT_TRUE(plan.find(0) && plan.find(0)->l_shape);
    // Its SINK claims rect[1], which no blind corner takes over.
    EXPECT_FALSE(plan.contains(1));
    bool claimed = false;
    for (const auto& line : debug) claimed = claimed || line.find("kind-claimed") != std::string::npos;
    EXPECT_TRUE(claimed);
}

// ---------------------------------------------------------------- the driver's model

using morvel::builders::testing::read_step;
using morvel::builders::testing::StepBody;

// Only TopAbs_IN counts. A point on a face classifies as TopAbs_ON and gives false just like one
// outside, so probes must keep clear of the faces by more than the tolerance.
bool solid_at(const StepBody& b, double x, double y, double z) {
    BRepClass3d_SolidClassifier c(b.shape, gp_Pnt(x / b.k, y / b.k, z / b.k), 1e-7);
    return c.State() == TopAbs_IN;
}

// End to end: builds and runs the real program, then judges the exported STEP file, so export and
// units are covered as well as the modelling.
TEST(CountertopsDriver, StepReadsBackTwoJoinedTopsAndTheCornerDoor) {
    const std::string exe = morvel::test::build_program("morvel-host").string();
    ASSERT_TRUE(std::filesystem::exists(exe)) << "build the morvel-host target first";
    morvel::test::TempDir dir("countertops_driver");
    morvel::testing::SettingsDir settings;
    auto run = morvel::test::run_program({exe, "countertops", dir.path().string()});
    ASSERT_EQ(run.status, 0) << run.output;
    auto bodies = read_step(dir / "countertops.step");
    std::vector<const StepBody*> tops;
    // Points into bodies, as tops does, so that vector must stay unchanged from here on.
    const StepBody* door = nullptr;
    for (const auto& b : bodies) {
        if (b.name == "Countertop") tops.push_back(&b);
        if (b.name == "Corner_Cabinet_Door") door = &b;
    }
    ASSERT_EQ(tops.size(), 2u) << run.output;
    auto near_box = [](const StepBody& b, std::array<double, 6> want) {
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(b.box[i], want[i], 1e-6) << b.name << " " << i;
    };
    // Told apart by their lowest y (box[1]), 0 for the L and 200 for the island, so the order of
    // the bodies in the file does not matter.
    const StepBody& l = tops[0]->box[1] < 100 ? *tops[0] : *tops[1];
    const StepBody& isl = tops[0]->box[1] < 100 ? *tops[1] : *tops[0];
    near_box(l, {0, 0, 87, 240, 90, 91});
    // (240 × 63 + 61 × 27 - 50 × 44) × 4 = 14567 × 4 = 58268: X arm, rest of the Y arm, less the
    // sink opening, times the thickness.
    EXPECT_NEAR(l.volume_cm3, 58268, 1e-3);
    EXPECT_FALSE(solid_at(l, 150, 32, 89));  // the sink opening x [125, 175], y [10, 54]
    // Half a centimetre inside the opening's corner, where a box or volume check alone would not
    // show a misplaced cut.
    EXPECT_FALSE(solid_at(l, 125.5, 10.5, 89));
    EXPECT_TRUE(solid_at(l, 124.5, 32, 89));
    EXPECT_TRUE(solid_at(l, 150, 9.5, 89));
    EXPECT_TRUE(solid_at(l, 150, 54.5, 89));
    EXPECT_TRUE(solid_at(l, 30, 80, 89));  // the L's Y arm
    // Past the Y arm's width of 61 and behind the X arm's depth of 63: the empty inner corner that
    // makes the shape an L.
    EXPECT_FALSE(solid_at(l, 100, 80, 89));
    near_box(isl, {0, 200, 87, 240, 300, 91});
    ASSERT_TRUE(door);
    near_box(*door, {-1.8, 0.3, 0, 0, 55.7, 71.55});
}

}  // namespace
}  // namespace morvel::builders::testing
