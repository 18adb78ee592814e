// CTest label: prepare_cam
// What the Prepare CAM command relies on of the setup driver's run: a call
// with the four required arguments runs as one that gives every option its
// default outright; the progress question and Cancel; the drill-tool cache;
// the bottom-height agreement; the shared-edge cutout's tab modes.
#include "morvel/cam/setup_driver.h"
#include "morvel/cam/setup_driver_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "host/cam/cam_dump.h"
#include "morvel/pure/cam_rules/setup_plan.h"
#include "morvel/cam/test_support_cam_setups.h"
#include "util/text.h"

namespace {

namespace ms = morvel::machining_setup;
using host::Ptr;
using morvel::machining_test::CamSetupsTest;

class DriverRun : public CamSetupsTest {
protected:
    // A fresh host holding one layout of `boards` boards, each a demo sheet.
    void fresh_layout(int boards) {
        restart(profile());
        nest = layout("Nest - Test 18mm");
        for (int n = 1; n <= boards; ++n) demo_sheet(board(nest, n, (n - 1) * 250.0), (n - 1) * 250.0);
    }
};

TEST_F(DriverRun, FourArgumentsRunAsEveryDefaultGivenOutright) {
    struct Outcome {
        int n_ok, n_ops;
        std::vector<std::string> notes;
        std::string diag, dump;
    };
    auto outcome = [&](const std::optional<ms::CamSetupOptions>& given) {
        fresh_layout(1);
        auto app = host::core::Application::get();
        const auto r = given ? ms::_create_cam_setups(app, sheets(), 0.0, orvane::CutGap::from_cm(0.6), *given)
                             : ms::_create_cam_setups(app, sheets(), 0.0, orvane::CutGap::from_cm(0.6));
        return Outcome{r.n_ok, r.n_ops, r.notes, diagnostic(), host::test::cam_dump_json(cam).dump(1)};
    };
    const ms::CamSetupOptions every_default{.progress_cb = nullptr,
                                            .side_offset_cm = 0.0,
                                            .exclude_holes = false,
                                            .exclude_hinges = false,
                                            .stepdown_cm = std::nullopt,
                                            .bottom_height_cm = std::nullopt,
                                            .finish_passes = 0,
                                            .hinge_mode = ms::HingeCut::Drill,
                                            .hold_mode = ms::HoldMode::Tabs,
                                            .tab_width_cm = 1.0,
                                            .tab_height_cm = 0.5,
                                            .tab_count = 4,
                                            .tab_shape = "triangular",
                                            .tabs_small_only = false,
                                            .onion_skin_cm = std::nullopt,
                                            .compression = true,
                                            .common_line = false,
                                            .entry = "ramp",
                                            .generate_toolpaths = true};
    const Outcome bare = outcome(std::nullopt);
    const Outcome full = outcome(every_default);
    EXPECT_EQ(bare.n_ok, 1);
    EXPECT_GT(bare.n_ops, 0);
    EXPECT_EQ(std::tie(full.n_ok, full.n_ops, full.notes), std::tie(bare.n_ok, bare.n_ops, bare.notes));
    EXPECT_EQ(full.diag, bare.diag);
    EXPECT_EQ(full.dump, bare.dump);
    // Not a run of the command's settings: those differ in what they make.
    const Outcome dialog = outcome(dialog_defaults());
    EXPECT_NE(dialog.dump, bare.dump);
}

TEST_F(DriverRun, TheProgressQuestionAndCancel) {
    // The question alone: no callback goes on, a callback's answer decides,
    // one that throws goes on.
    struct Case {
        const char* what;
        std::function<bool(const std::string&)> cb;
        bool go_on;
    };
    const std::vector<Case> cases = {
        {"none", nullptr, true},
        {"yes", [](const std::string&) { return true; }, true},
        {"no", [](const std::string&) { return false; }, false},
        {"throws", [](const std::string&) -> bool { throw std::runtime_error("display gone"); }, true},
    };
    for (const auto& c : cases) {
        ms::CamRun run(host::core::Application::get(), {}, 0.0, orvane::CutGap::from_cm(0.6), {.progress_cb = c.cb});
        ms::CamRunProbe at{run};
        EXPECT_EQ(run._tick("Setup 1/1 \xE2\x80\x94 x\xE2\x80\xA6"), c.go_on) << c.what;
        EXPECT_TRUE(at.notes().empty()) << c.what;
    }
    // Cancel at the third sheet's question, after two completed setups.
    fresh_layout(3);
    auto o = dialog_defaults();
    std::vector<std::string> asked;
    o.progress_cb = [&](const std::string& m) {
        asked.push_back(m);
        return m.rfind("Setup 3/3", 0) != 0;
    };
    const auto r = run(sheets(), o);
    EXPECT_EQ(r.n_ok, 2);
    EXPECT_EQ(std::count(r.notes.begin(), r.notes.end(), "Cancelled after 2 setup(s)."), 1);
    EXPECT_EQ(asked.size(), 4u);
    EXPECT_FALSE(setup_named("Nest - Test 18mm / Sheet_3"));
    EXPECT_TRUE(setup_named("Nest - Test 18mm / Sheet_2"));
}

TEST_F(DriverRun, DrillToolsAreCachedByTheExactDiameter) {
    tool_library({}, {0.35});
    ms::CamRun run(host::core::Application::get(), {}, 0.0, orvane::CutGap::from_cm(0.6));
    ms::CamRunProbe at{run};
    const auto a = run._drill_tool(0.35);
    const auto b = run._drill_tool(0.3500001);
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(at.drill_tool_cache().size(), 2u);
    EXPECT_TRUE(at.notes().empty());
    // A hole smaller than every tool: both kinds noted once, none kept and
    // given again without a second look.
    EXPECT_FALSE(run._drill_tool(0.3));
    EXPECT_FALSE(run._drill_tool(0.3));
    EXPECT_EQ(at.notes(), (std::vector<std::string>{"No \xC3\x98" "3mm drill found in the tool libraries \xE2\x80\x94 op created "
                                    "without a tool (assign one in the op dialog).",
                                    "No \xC3\x98" "3mm end mill found in the tool libraries \xE2\x80\x94 op created "
                                    "without a tool (assign one in the op dialog)."}));
    EXPECT_EQ(at.drill_tool_cache().count(0.3), 1u);
}

// What the stages of a sheet return is what the run made of it: the holes
// machined are those its drilling operations name, and the operations read
// back at the end are the setup's own, in its order.
TEST_F(DriverRun, TheSheetsStagesReturnWhatTheyMade) {
    struct Seen {
        std::vector<double> drilled, cup_milled;
        std::vector<std::string> ops;
        bool listed = false;
    };
    class Keeping : public ms::CamRun {
    public:
        using CamRun::CamRun;
        std::vector<Seen> seen;

    protected:
        void _sheet_done(const SheetView& s) override {
            Seen k{s.holes.drilled, s.holes.cup_milled, {}, s.ops.listed};
            for (const auto& op : s.ops.ops) k.ops.push_back(op.name);
            seen.push_back(std::move(k));
        }
    };
    fresh_layout(1);
    for (const auto hinge : {ms::HingeCut::Drill, ms::HingeCut::Pocket}) {
        auto o = dialog_defaults();
        o.hinge_mode = hinge;
        Keeping run(host::core::Application::get(), sheets(), 0.0, orvane::CutGap::from_cm(0.6), o);
        ASSERT_EQ(run.run().n_ok, 1);
        ASSERT_EQ(run.seen.size(), 1u);
        const Seen& k = run.seen[0];
        EXPECT_TRUE(k.listed);
        std::vector<std::string> named;
        auto ops = setup_named("Nest - Test 18mm / Sheet_1")->operations();
        for (std::size_t i = 0; i < ops->count(); ++i) named.push_back(ops->item(i)->name());
        EXPECT_EQ(k.ops, named);
        const auto made = [&](double d_cm, bool cup) {
            const std::string name = ms::drill_op_name(ms::hole_mm(d_cm), cup, "Nest - Test 18mm / Sheet_1");
            return std::count(named.begin(), named.end(), name);
        };
        // The demo sheet's door has two 35 mm cups and a 2.5 mm pilot, its
        // side three 5 mm shelf pins.
        if (hinge == ms::HingeCut::Drill) {
            EXPECT_EQ(k.drilled, (std::vector<double>{0.25, 0.5, 3.5}));
            EXPECT_TRUE(k.cup_milled.empty());
        } else {
            EXPECT_EQ(k.drilled, (std::vector<double>{0.25, 0.5}));
            EXPECT_EQ(k.cup_milled, (std::vector<double>{3.5}));
        }
        for (double d : k.drilled) EXPECT_EQ(made(d, false), 1) << d;
        for (double d : k.cup_milled) EXPECT_EQ(made(d, true), 1) << d;
    }
}

TEST(DriverRunPlan, BottomHeightsAgreeWithinAMillimetreOfTheFirst) {
    struct Case {
        std::vector<double> z;
        bool same;
    };
    // No rectangular part at all: no common bottom (the driver's rule).
    const std::vector<Case> cases = {{{1.80, 1.90, 1.75}, true}, {{1.80, 1.91}, false}, {{}, false}};
    for (const auto& c : cases) {
        ms::SheetPlan p;
        for (double z : c.z) p.rects.push_back(ms::PartRect{0, 0, 10, 10, z});
        p.rects.push_back(std::nullopt);  // a non-rectangular part has no say
        p.put(ms::bottom_heights(p));
        EXPECT_EQ(p.same_z, c.same) << ::testing::PrintToString(c.z);
    }
}

// The run counts the part pairs nested closer than the cutter, for its
// callers to refuse on: none on the demo sheet (its parts one cutter apart),
// one pair on a board whose two parts lie 3 mm apart.
TEST_F(DriverRun, PartsNestedCloserThanTheCutterAreCounted) {
    fresh_layout(1);
    EXPECT_EQ(run(sheets(), dialog_defaults()).too_close_pairs, 0u);
    restart(profile());
    nest = layout("Nest - Test 18mm");
    auto b = board(nest, 1);
    part(b, 2, 2, 42, 32, "Left");
    part(b, 42.3, 2, 82.3, 32, "Right");
    part(b, 2, 60, 22, 68, "Rail");
    const auto made = run(sheets(), dialog_defaults());
    EXPECT_EQ(made.too_close_pairs, 1u);
    // The warnings are the notes the driver says need attention; its plain
    // notes (the run's head, the tool, the tabs) are not.
    std::vector<std::string> warned, marked;
    for (std::size_t i = 0; i < made.notes.size(); ++i) {
        if (std::find(made.attention.begin(), made.attention.end(), i) != made.attention.end())
            warned.push_back(made.notes[i]);
        if (util::contains(made.notes[i], "\u26a0")) marked.push_back(made.notes[i]);
    }
    EXPECT_EQ(warned, marked);
    EXPECT_TRUE(std::any_of(warned.begin(), warned.end(),
                            [](const std::string& n) { return util::contains(n, "nested closer than the cutter"); }));
    EXPECT_LT(warned.size(), made.notes.size());
}

TEST_F(DriverRun, TheSharedEdgeCutoutTakesPlannedTabsOnlyWhenTabsAreOn) {
    ms::CamRun run(host::core::Application::get(), {}, 0.0, orvane::CutGap::from_cm(0.6));
    ms::SheetSetup sheet{.label = "L", .bodies = {panel(0, 0, 60, 40)}};
    ms::SheetPlan plan;
    ms::GuideStage guide;
    plan.cl_spans[0] = {};
    auto sk = root->sketches()->add(root->xYConstructionPlane());
    auto lines = sk->sketchCurves()->sketchLines();
    guide.open_perim_lines = {{lines->addByTwoPoints(host::core::Point3D::create(-0.3, -0.3, 0),
                                                    host::core::Point3D::create(60.3, -0.3, 0))}};
    plan.open_perim_idx = {0};
    const ms::TabPoints pts = {sk->sketchPoints()->add(host::core::Point3D::create(30, -0.3, 0))};
    sheet.setup = setup({sheet.bodies[0]});
    const ms::SheetCuts cuts{.sheet = sheet, .plan = plan, .guide = guide, .tool = tool(6)};
    struct Case {
        bool tabs_on;
        ms::TabPoints pts;
        ms::TabMode mode;
    };
    for (const auto& c : std::vector<Case>{{true, pts, ms::TabMode::planned},
                                           {false, pts, ms::TabMode::none},
                                           {true, {}, ms::TabMode::even}}) {
        ms::TabsTaken taken;
        EXPECT_EQ(run._open_cutout_op(cuts, {0}, c.tabs_on, c.pts, taken), 1);
        EXPECT_EQ(taken.open, c.mode);
    }
    EXPECT_EQ(sheet.setup->operations()->count(), 3u);
}

}  // namespace
