// CTest label: cam_setups
// The per-sheet setup driver on nested layouts of the host: a whole run
// against its golden cam_diagnostic.txt, the tool policy, progress and
// cancellation, each hold mode's operations, a sheet that fails, the closing
// stage, and hosts without slots or pockets.
#include "morvel/cam/setup_driver.h"
#include "morvel/cam/setup_driver_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "host/cam/cam_dump.h"
#include "host/core/controls.h"
#include "morvel/cam/gcode_plan.h"
#include "morvel/cam/test_support_cam_setups.h"
#include "morvel/core/log.h"
#include "util/files.h"
#include "util/format.h"
#include "util/text.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

namespace ms = morvel::machining_setup;
using host::Ptr;
using morvel::machining_test::CamSetupsTest;

bool has(const std::vector<std::string>& lines, const std::string& needle) {
    return std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return l.find(needle) != std::string::npos; });
}
std::size_t count(const std::vector<std::string>& lines, const std::string& needle) {
    return std::count_if(lines.begin(), lines.end(), [&](const auto& l) { return l.find(needle) != std::string::npos; });
}

class CamSetups : public CamSetupsTest {};

TEST_F(CamSetups, AFixtureRunsDiagnosticEqualsItsGolden) {
    nest = layout("Nest - Test 18mm");
    demo_sheet(board(nest, 1));
    const auto r = run(sheets(), dialog_defaults());
    EXPECT_EQ(r.n_ok, 1);
    EXPECT_EQ(morvel::test::golden_diff("src/morvel/cam/testdata/cam_diagnostic.txt", diagnostic()), "");
    // The notes end with the toolpath, timing and file lines.
    ASSERT_GE(r.notes.size(), 3u);
    EXPECT_EQ(r.notes[r.notes.size() - 3], util::format("Toolpath generation started for %d op(s) in 1 setup(s) (cutout "
                                                        "contours + drills).",
                                                        r.n_ops));
    EXPECT_EQ(r.notes.back(), "Diagnostic written to " + (logs.path() / "cam_diagnostic.txt").string());
    // Holes and grooves before the first cutout.
    const auto names = op_names(setup_named("Nest - Test 18mm / Sheet_1"));
    const auto first_cut = std::find_if(names.begin(), names.end(), [](const auto& n) {
        return morvel::gcode_plan::is_final_stage(morvel::gcode_plan::stage_of(n));
    });
    for (auto it = first_cut; it != names.end(); ++it)
        EXPECT_TRUE(morvel::gcode_plan::is_final_stage(morvel::gcode_plan::stage_of(*it))) << *it;
}

TEST_F(CamSetups, ToolPolicyPicksTheCutoutBitForTheGap) {
    struct Case {
        bool common_line;
        std::vector<double> mills;
        std::string picked;  // the diagnostic's tool line
        std::string note;    // the first policy note
    };
    const std::vector<Case> cases = {
        {false, {0.6}, "Cutout endmill selected: \xC3\x98" "6.00 mm", "\xE2\x9A\xA0 Cutout endmill \xC3\x98" "6.0 mm is not smaller"},
        {false, {0.4, 0.5, 0.6}, "Cutout endmill selected: \xC3\x98" "5.00 mm", "Cutout endmill \xC3\x98" "5.0 mm (fits"},
        {true, {0.4, 0.5, 0.6}, "Cutout endmill selected: \xC3\x98" "6.00 mm", "Cutout endmill \xC3\x98" "6.0 mm is as wide as the"},
        {true, {0.5}, "Cutout endmill selected: \xC3\x98" "5.00 mm", "\xE2\x9A\xA0 COMMON LINE INACTIVE: it needs an end mill "
                                                                 "of exactly the nesting gap \xC3\x98" "6.00 mm, but the "
                                                                 "largest available is \xC3\x98" "5.00 mm. Either add a "
                                                                 "\xC3\x98" "6.00 mm flat end mill to your tool library, "
                                                                 "or set the Cut List Cut Gap to 5.00 mm"},
    };
    for (const auto& c : cases) {
        tool_library(c.mills);
        nest = layout("Nest - Test 18mm");
        auto b = board(nest, 1);
        part(b, 2, 2, 62, 42, "A");
        part(b, 62.6, 2, 122.6, 42, "B");
        auto o = dialog_defaults();
        o.common_line = c.common_line;
        const auto r = run(sheets(), o);
        const auto diag = util::split(diagnostic(), "\n");
        EXPECT_TRUE(has(diag, c.picked)) << c.picked;
        ASSERT_GE(r.notes.size(), 2u);
        EXPECT_EQ(r.notes[1].rfind(c.note, 0), 0u) << r.notes[1];
        // The configuration shows the option as passed; a common line the
        // tool cannot pair cuts no shared pass.
        EXPECT_TRUE(has(diag, util::format("  common-line cutting                 : %s", c.common_line)));
        if (c.mills == std::vector<double>{0.5}) {
            EXPECT_FALSE(has(op_names(setup_named("Nest - Test 18mm / Sheet_1")), "Common line"));
            EXPECT_FALSE(has(r.notes, "common line \xE2\x80\x94 no facing edges"));
        }
    }
}

// The cutter is the library's end mill, else the bit asked, never the gap:
// with no end mill a run plans its sheets for the bit asked (its operations
// go without a tool), and a run with no bit asked either makes no setup and
// says why.
TEST_F(CamSetups, WithoutAnEndMillTheCutterIsTheBitAskedElseNoSetup) {
    tool_library({});
    nest = layout("Nest - Test 18mm");
    auto b = board(nest, 1);
    part(b, 2, 2, 62, 42, "A");
    part(b, 62.6, 2, 122.6, 42, "B");
    auto o = dialog_defaults();
    const auto refused = run(sheets(), o);
    EXPECT_EQ(std::make_tuple(refused.n_ok, refused.n_ops), std::make_tuple(0, 0));
    EXPECT_EQ(refused.notes, std::vector<std::string>{ms::no_cutter_note(orvane::CutGap::from_cm(0.6))});
    EXPECT_EQ(refused.attention, std::vector<std::size_t>{0});
    EXPECT_FALSE(setup_named("Nest - Test 18mm / Sheet_1"));
    EXPECT_EQ(diagnostic(), "");

    // An 8 mm bit asked: the parts 6 mm apart are closer than it, which the
    // gap's width would have hidden.
    o.cutter_cm = 0.8;
    const auto asked = run(sheets(), o);
    EXPECT_EQ(asked.n_ok, 1);
    ASSERT_GE(asked.notes.size(), 2u);
    EXPECT_EQ(asked.notes[0].rfind("Cutout bit \xC3\x98" "8.0 mm,", 0), 0u) << asked.notes[0];
    EXPECT_EQ(asked.notes[1].rfind("No flat end mill found in the tool libraries", 0), 0u) << asked.notes[1];
    EXPECT_EQ(asked.too_close_pairs, 1u);
    const auto diag = util::split(diagnostic(), "\n");
    EXPECT_TRUE(has(diag, "Cutout endmill selected: NONE (gap \xC3\x98" "6.00 mm)"));
    EXPECT_TRUE(has(diag, "End mills available: NONE"));
}

// A nest that says no gap (no two parts face each other) is run with the bit
// asked and said to have none.
TEST_F(CamSetups, ANestWithoutAGapIsCutWithTheBitAsked) {
    tool_library({0.5, 0.6});
    nest = layout("Nest - Test 18mm");
    part(board(nest, 1), 2, 2, 62, 42, "A");
    auto o = dialog_defaults();
    o.cutter_cm = 0.5;
    const auto r = run(sheets(), o, std::nullopt);
    EXPECT_EQ(r.n_ok, 1);
    ASSERT_GE(r.notes.size(), 2u);
    EXPECT_EQ(r.notes[1], "Cutout endmill \xC3\x98" "5.0 mm (the nest records no cut gap and no two of its parts face "
                          "each other).");
    const auto diag = util::split(diagnostic(), "\n");
    EXPECT_TRUE(has(diag, "  nesting gap (cut gap) / cutout bit  : none / \xC3\x98" "5.00 mm"));
    EXPECT_TRUE(has(diag, "Cutout endmill selected: \xC3\x98" "5.00 mm (no gap)"));
    o.cutter_cm.reset();
    EXPECT_EQ(run(sheets(), o, std::nullopt).notes, std::vector<std::string>{ms::no_cutter_note(std::nullopt)});
}

// Two runs in one process read through caches of their own: what the first
// read stays its own, and the second reads the host again and sees a record
// edited between them. A run handed none reads through its own.
TEST_F(CamSetups, TwoRunsKeepTheirReadsApart) {
    nest = layout("Nest - Test 18mm");
    auto body = part(board(nest, 1), 2, 2, 62, 42, "P");
    const auto picked = sheets();
    ASSERT_EQ(picked.size(), 1u);
    const ms::Part& p = picked[0].parts.front().first;
    const auto app = host::core::Application::get();
    const auto gap = orvane::CutGap::from_cm(0.6);
    ms::ReadCaches first, second;
    ASSERT_EQ(ms::_create_cam_setups(app, picked, 0.0, gap, dialog_defaults(), &first).n_ok, 1);
    ASSERT_EQ(first.parts.count(p.identity()), 1u);
    const auto meta = first.parts.at(p.identity()).meta;
    const auto tools = first.tools->inventory;

    body->attributes()->add("morvel.features", "nest", R"({"name": "P edited"})");
    ASSERT_EQ(ms::_create_cam_setups(app, picked, 0.0, gap, dialog_defaults(), &second).n_ok, 1);
    EXPECT_EQ(second.parts.at(p.identity()).meta->nest_info["name"], "P edited");
    EXPECT_NE(second.tools->inventory, tools);
    EXPECT_EQ(first.parts.at(p.identity()).meta, meta);
    EXPECT_EQ(meta->nest_info["name"], "P");
    EXPECT_EQ(first.tools->inventory, tools);

    ASSERT_EQ(run(picked, dialog_defaults()).n_ok, 1);
    EXPECT_EQ(ms::_part_meta(&first, p), meta);
    EXPECT_TRUE(caches.parts.empty() && !caches.tools) << "the fixture's own, untouched";
}

TEST_F(CamSetups, ProgressNamesEverySheetAndACancelStopsTheRun) {
    nest = layout("Nest - Plywood 16mm Grey");
    for (int n = 1; n <= 3; ++n) part(board(nest, n, (n - 1) * 250.0), (n - 1) * 250.0 + 2, 2, (n - 1) * 250.0 + 62, 42, "P");
    std::vector<std::string> asked;
    auto o = dialog_defaults();
    o.progress_cb = [&](const std::string& m) {
        asked.push_back(m);
        return true;
    };
    auto r = run(sheets(), o);
    EXPECT_EQ(r.n_ok, 3);
    EXPECT_EQ(asked, (std::vector<std::string>{"Opening the Manufacture workspace\xE2\x80\xA6",
                                                "Setup 1/3 \xE2\x80\x94 Nest - Plywood 16mm Grey / Sheet_1\xE2\x80\xA6",
                                                "Setup 2/3 \xE2\x80\x94 Nest - Plywood 16mm Grey / Sheet_2\xE2\x80\xA6",
                                                "Setup 3/3 \xE2\x80\x94 Nest - Plywood 16mm Grey / Sheet_3\xE2\x80\xA6"}));
    // Again, cancelled at the second sheet: the first setup replaced, no
    // second, the closing stage still runs.
    o.progress_cb = [&](const std::string& m) { return m.rfind("Setup 2/3", 0) != 0; };
    r = run(sheets(), o);
    EXPECT_EQ(r.n_ok, 1);
    EXPECT_TRUE(has(r.notes, "Cancelled after 1 setup(s)."));
    EXPECT_TRUE(has(r.notes, "Diagnostic written to"));
    EXPECT_EQ(cam->setups()->count(), 3u);  // sheets 2 and 3 keep the first run's setups
    // Cancelled before the workspace opens; a callback that throws goes on.
    o.progress_cb = [](const std::string&) { return false; };
    r = run(sheets(), o);
    EXPECT_EQ(r.n_ok, 0);
    EXPECT_EQ(r.notes, std::vector<std::string>{"Cancelled."});
    o.progress_cb = [](const std::string&) -> bool { throw std::runtime_error("display gone"); };
    EXPECT_EQ(run(sheets(), o).n_ok, 3);
}

TEST_F(CamSetups, EachHoldModesOperations) {
    struct Case {
        std::string hold;
        std::vector<std::string> final_ops;  // the final stage, in tool-block order, label cut off
    };
    const std::vector<Case> cases = {
        {"tabs", {"Common line", "Cutout", "Cutout (shared edges)", "Tab removal"}},
        {"onion", {"Common line", "Cutout (skin)", "Cutout (skin, shared edges)", "Skin finish", "Skin finish (shared edges)"}},
        {"none", {"Common line", "Cutout", "Cutout (shared edges)"}},
    };
    for (const auto& c : cases) {
        restart({});
        nest = layout("Nest - Test 18mm");
        demo_sheet(board(nest, 1));
        auto o = dialog_defaults();
        o.hold_mode = morvel::cam_choices::hold_mode_of(c.hold);
        const auto r = run(sheets(), o);
        ASSERT_EQ(r.n_ok, 1) << c.hold;
        std::vector<std::string> finals;
        for (const auto& n : op_names(setup_named("Nest - Test 18mm / Sheet_1")))
            if (morvel::gcode_plan::is_final_stage(morvel::gcode_plan::stage_of(n)))
                finals.push_back(n.substr(0, n.find(" - Nest")));
        EXPECT_EQ(finals, c.final_ops) << c.hold;
    }
}

// A run whose second sheet fails once its cutouts are made.
class FailingCutouts : public ms::CamRun {
public:
    using CamRun::CamRun;

protected:
    void _stage(const char* name, const std::function<void()>& body) override {
        CamRun::_stage(name, [&] {
            body();
            if (std::string(name) == "_cutout_stage" && ++cutouts == 2) throw host::HostError(host::ErrorKind::Failed, "board lost");
        });
    }

private:
    int cutouts = 0;
};

TEST_F(CamSetups, ASecondSheetFailingInItsCutoutCostsThatSheetOnly) {
    nest = layout("Nest - Test 18mm");
    demo_sheet(board(nest, 1));
    demo_sheet(board(nest, 2, 250.0), 250.0);
    const auto r = FailingCutouts(host::core::Application::get(), sheets(), 0.0, orvane::CutGap::from_cm(0.6), dialog_defaults()).run();
    EXPECT_EQ(r.n_ok, 1);
    EXPECT_EQ(count(r.notes, "SETUP FAILED"), 1u);
    EXPECT_TRUE(has(r.notes, "\xE2\x9A\xA0 Nest - Test 18mm / Sheet_2: SETUP FAILED (board lost) \xE2\x80\x94 ops after the "
                             "failure point were NOT created; see cam_diagnostic.txt."));
    EXPECT_TRUE(has(r.notes, "in 1 setup(s)"));
    const auto ops2 = setup_named("Nest - Test 18mm / Sheet_2")->operations()->count();
    const auto ops1 = setup_named("Nest - Test 18mm / Sheet_1")->operations()->count();
    EXPECT_EQ(static_cast<std::size_t>(r.n_ops), ops1 + ops2);
    const auto diag = util::split(diagnostic(), "\n");
    EXPECT_TRUE(has(diag, "  !! SETUP FAILED: board lost"));
    // The breadcrumb of the stages that led there, one per line.
    EXPECT_TRUE(has(diag, "       in _cutout_stage"));
    EXPECT_TRUE(has(diag, "       in sheet 2 (Nest - Test 18mm / Sheet_2)"));
    EXPECT_TRUE(has(diag, util::format("Setups created: 1   toolpath ops: %d", r.n_ops)));
}

TEST_F(CamSetups, ClosingStageGenerationMissesAndTheFile) {
    nest = layout("Nest - Test 18mm");
    demo_sheet(board(nest, 1));
    // Misses: holeMode by every drill, tabShape by every tabbed cutout.
    restart({{"cam_params_removed", {"holeMode", "tabShape"}}});
    nest = layout("Nest - Test 18mm");
    demo_sheet(board(nest, 1));
    auto r = run(sheets(), dialog_defaults());
    const auto diag = util::split(diagnostic(), "\n");
    EXPECT_TRUE(has(diag, "Parameters NOT set this run (the dumps name every parameter of the first setup): holeMode, tabShape"));
    EXPECT_TRUE(has(r.notes, "Operation parameter dump: "));
    // The misses are the run's own: a second run that misses nothing neither
    // inherits them nor takes them from the first run's result.
    const auto first = r.param_misses;
    EXPECT_EQ(std::set<std::string>(first.begin(), first.end()), (std::set<std::string>{"holeMode", "tabShape"}));
    auto clean = dialog_defaults();
    clean.exclude_holes = clean.exclude_hinges = true;
    clean.hold_mode = ms::HoldMode::None;
    const auto second = run(sheets(), clean);
    EXPECT_GT(second.n_ops, 0);
    EXPECT_TRUE(second.param_misses.empty());
    EXPECT_FALSE(has(util::split(diagnostic(), "\n"), "Parameters NOT set this run"));
    EXPECT_EQ(r.param_misses, first);

    // Generation off; generation refused, then refused again.
    auto o = dialog_defaults();
    o.generate_toolpaths = false;
    r = run(sheets(), o);
    EXPECT_TRUE(has(r.notes, "Toolpath generation SKIPPED (\"Generate Toolpaths Now\" is off)"));
    restart({{"generation_throws", true}});
    nest = layout("Nest - Test 18mm");
    demo_sheet(board(nest, 1));
    EXPECT_TRUE(has(run(sheets(), dialog_defaults()).notes, "Toolpath generation started (invalid toolpaths only)."));
    restart({{"generation_throws", true}, {"generate_all_throws", true}});
    nest = layout("Nest - Test 18mm");
    demo_sheet(board(nest, 1));
    EXPECT_TRUE(has(run(sheets(), dialog_defaults()).notes, "Could not auto-generate toolpaths"));

    // An empty pick: no operation, no toolpath note, the file still written.
    r = run({}, dialog_defaults());
    EXPECT_EQ(r.n_ops, 0);
    EXPECT_FALSE(has(r.notes, "Toolpath generation"));
    EXPECT_TRUE(has(util::split(diagnostic(), "\n"), "Setups created: 0   toolpath ops: 0"));

    // A log folder that cannot be written (a file stands where it should
    // be): the run returns as usual, without the note, and the log says why.
    ASSERT_TRUE(util::atomic_write(logs.path() / "blocker", "a file\n"));
    morvel::test::ScopedEnv blocked("MORVEL_LOG_DIR", (logs.path() / "blocker" / "logs").string());
    morvel::log::clear_recent_entries();
    r = ms::_create_cam_setups(host::core::Application::get(), {}, 0.0, orvane::CutGap::from_cm(0.6), dialog_defaults());
    EXPECT_FALSE(has(r.notes, "Diagnostic written to"));
    EXPECT_TRUE(has(r.notes, "Timing: "));
    EXPECT_TRUE(has(morvel::log::recent_entries(), "cam_diagnostic.txt failed"));
}

TEST_F(CamSetups, HostsWithoutSlotsOrPockets) {
    struct Case {
        nlohmann::json profile;
        std::string note;  // one note the host's lack gives
    };
    const std::vector<Case> cases = {
        {nlohmann::json::object(), ""},
        {{{"cam_strategies", {"drill", "contour2d", "pocket2d"}}}, "the SLOT strategy is unavailable on this build"},
        {{{"cam_strategies", {"drill", "contour2d"}}}, "the SLOT strategy is unavailable on this build"},
    };
    for (const auto& c : cases) {
        restart(c.profile);
        nest = layout("Nest - Test 18mm");
        demo_sheet(board(nest, 1));
        const auto r = run(sheets(), dialog_defaults());
        EXPECT_EQ(r.n_ok, 1) << c.profile;
        if (!c.note.empty()) {
            EXPECT_TRUE(has(r.notes, c.note)) << c.profile;
        }
        // Every part is still drilled and cut out.
        const auto names = op_names(setup_named("Nest - Test 18mm / Sheet_1"));
        EXPECT_TRUE(has(names, "Drill \xC3\x98" "5mm")) << c.profile;
        EXPECT_TRUE(has(names, "Groove 6.0 mm wide")) << c.profile;
        EXPECT_TRUE(has(names, "Cutout - ")) << c.profile;
    }
}

TEST_F(CamSetups, DrillToolsAreTheLargestNotBiggerThanTheHoleOncePerDiameter) {
    struct Case {
        std::vector<double> mills, drills;
        std::optional<double> got;  // the tool's diameter
        std::vector<std::string> notes;
    };
    const std::string warn = "\xE2\x9A\xA0 \xC3\x98" "5 mm holes are drilled with a \xC3\x98";
    const std::string no_drill = "No \xC3\x98" "5mm drill found in the tool libraries \xE2\x80\x94 op created without a "
                                 "tool (assign one in the op dialog).";
    const std::vector<Case> cases = {
        {{}, {0.5}, 0.5, {}},
        {{}, {0.49}, 0.49, {warn + "4.9 mm tool (no \xC3\x98" "5 mm drill in the tool library) \xE2\x80\x94 add one for "
                                   "exact holes."}},
        {{0.4}, {0.51}, 0.4, {"No \xC3\x98" "5mm drill found in the tool libraries: drilling with the \xC3\x98" "4mm flat end mill",
                              warn + "4 mm tool (no \xC3\x98" "5 mm drill in the tool library) \xE2\x80\x94 add "
                                                 "one for exact holes."}},
        // Never a tool bigger than the hole, however near.
        {{}, {0.51}, std::nullopt, {no_drill, "No \xC3\x98" "5mm end mill found in the tool libraries \xE2\x80\x94 op "
                                              "created without a tool (assign one in the op dialog)."}},
    };
    for (const auto& c : cases) {
        tool_library(c.mills, c.drills);
        ms::CamRun run(host::core::Application::get(), {}, 0.0, orvane::CutGap::from_cm(0.6));
        ms::CamRunProbe at{run};
        const auto t = run._drill_tool(0.5);
        EXPECT_EQ(ms::_tool_dia_cm(t), c.got);
        EXPECT_EQ(at.notes(), c.notes);
        // Once per diameter: the same tool again, no note again.
        EXPECT_EQ(run._drill_tool(0.5), t);
        EXPECT_EQ(at.notes().size(), c.notes.size());
    }
}

TEST_F(CamSetups, InnerFunctionsSplitThePartsIntoClosedAndShared) {
    ms::CamRun run(host::core::Application::get(), {}, 0.0, orvane::CutGap::from_cm(0.6));
    ms::SheetSetup sheet{.label = "L"};
    ms::Bodies& bodies = sheet.bodies;
    ms::SheetPlan plan;
    ms::GuideStage guide;
    for (int k = 0; k < 4; ++k) bodies.push_back(panel(k * 70.0, 0, k * 70.0 + 60, 40));
    plan.cl_spans[1] = {};
    plan.cl_poly[2] = {0};
    EXPECT_EQ(ms::_closed_of(bodies, plan, {0, 1, 2}), (ms::Bodies{bodies[0]}));
    EXPECT_EQ(ms::_inner_of(bodies, plan, {0, 1, 2}), (ms::Bodies{bodies[1], bodies[2]}));
    EXPECT_EQ(ms::_closed_of(bodies, plan, {0, 0}), (ms::Bodies{bodies[0], bodies[0]}));
    EXPECT_FALSE(ms::_inner_of(bodies, plan, {0, 3}));
    EXPECT_TRUE(ms::_closed_of(bodies, plan, {1, 2}).empty());
    plan.force_closed = {1};
    EXPECT_EQ(ms::_closed_of(bodies, plan, {0, 1, 2}), (ms::Bodies{bodies[0], bodies[1]}));
    EXPECT_EQ(ms::_inner_of(bodies, plan, {0, 1, 2}), (ms::Bodies{bodies[2]}));

    // Open chains planned as parts (3, 1, 3).
    auto lines = root->sketches()->add(root->xYConstructionPlane())->sketchCurves()->sketchLines();
    auto& open = guide.open_perim_lines;
    for (int k = 0; k < 3; ++k)
        open.push_back({lines->addByTwoPoints(host::core::Point3D::create(k * 10.0, -5, 0),
                                              host::core::Point3D::create(k * 10.0 + 8, -5, 0))});
    plan.open_perim_idx = {3, 1, 3};
    // Equal footprints: each part's chains together, the parts as they come.
    EXPECT_EQ(ms::_open_of(&caches, bodies, plan, open, {1, 3}), (ms::ChainLines{open[0], open[2], open[1]}));
    // A smaller part 1 is freed first.
    bodies[1] = panel(70.0, 0, 100.0, 40);
    EXPECT_EQ(ms::_open_of(&caches, bodies, plan, open, {1, 3}), (ms::ChainLines{open[1], open[0], open[2]}));
    EXPECT_EQ(ms::_open_of(&caches, bodies, plan, open, {1}), (ms::ChainLines{open[1]}));
    EXPECT_FALSE(ms::_open_of(&caches, bodies, plan, open, {5}));

    // The shared-edge cutout: nothing for parts without chains; tabs on
    // without points spread them evenly; tabs off keeps them off.
    sheet.setup = setup({bodies[0]});
    const ms::SheetCuts cuts{.sheet = sheet, .plan = plan, .guide = guide, .tool = tool(4)};
    ms::TabsTaken taken;
    EXPECT_EQ(run._open_cutout_op(cuts, {0}, true, {}, taken), 0);
    EXPECT_EQ(sheet.setup->operations()->count(), 0u);
    EXPECT_EQ(run._open_cutout_op(cuts, {3}, true, {}, taken), 1);
    EXPECT_EQ(taken.open, ms::TabMode::even);
    EXPECT_EQ(sheet.setup->operations()->item(0)->name(), "Cutout (shared edges) - L");
    EXPECT_EQ(run._open_cutout_op(cuts, {1}, false, {}, taken), 1);
    EXPECT_EQ(taken.open, ms::TabMode::none);
    EXPECT_EQ(taken.closed, ms::TabMode::none);
}

}  // namespace
