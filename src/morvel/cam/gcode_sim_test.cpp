// CTest label: gcode_sim
// The posted G-code (`morvel-host post-gcode`) of the bundled kitchen and of
// an L kitchen drawn here from sketches, each run through a material-removal
// model of each sheet (test_support_gcode_sim.h): LinuxCNC's interpreter rs274 reads every file, the files of a sheet run in
// their order, and the parts as OpenCASCADE laid them are the truth. Every
// part comes free, nothing cuts into a part, every hole is drilled at its
// diameter, depth and centre while its part is still held, the parts come
// free smallest first and lie where the origin says, every tab-removal pass
// cuts a tab still standing and no feed runs more than 2 mm over the
// material under the tool. Each planted fault in one sheet's files is
// caught, and a sliver of board far narrower than the cells is seen, under
// a feed and under a rapid; neighbours come free smallest first, and a cut
// beside a part already free is found when asked. Small nested boards, each
// laid to show one way the last cuts went wrong (a part in an L's notch, two
// gaps' middles a fraction apart on one line, neighbours' cut-outs over a
// part's tabs, tabs into a neighbour's kerf or into waste the kerfs close
// round, a part boxed in by kerfs, one hanging on a shared-edge neighbour
// across a kerf, one whose tabs are all its neighbours' joints, tabs into a
// strip the common lines cut through, a joint across one cutter that both
// parts' shared-edge cut-outs run, a boxed-in door whose laid tabs face no
// neighbour, a tab into a pocket of waste on a part with no tab to the
// sheet, a boxed-in cover whose tabs face no neighbour squarely, shared-edge
// tabs on a closed cut-out's along one line, passes begun at a sloped tab's
// foot, parts in an L's notch held through closed waste alone, a joint
// that is a part's last hold across 7 and 10 mm, a notched part beside a
// rectangle larger than it but smaller than its box, parts of a board
// thinner than their tabs are tall), are cut as the kitchens are, and so are
// single boards of generated kitchens kept as their cut lists laid them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "host/core/geometry.h"
#include "host/fusion/design.h"
#include "host/fusion/exchange.h"
#include "host/fusion/features.h"
#include "host/fusion/sketch.h"
#include "host/core/controls.h"
#include "morvel/cam/test_support_gcode_sim.h"
#include "testing/testing.h"
#include "util/files.h"
#include "util/format.h"
#include "util/json.h"
#include "util/paths.h"

namespace {

namespace fs = std::filesystem;
namespace sim = morvel::gcode_sim;
namespace fusion = host::fusion;
using host::core::Point3D;

// The sheet on the machine 0.3 mm thicker than nominal (boards vary by a few
// tenths of a millimetre): every part must still come free.
constexpr double kExtraThicknessMm = 0.3;
// The width of the kitchens' cut-out cutter: no cut comes nearer a free part.
constexpr double kCutterWidthMm = 6.0;

// One kitchen's posted G-code: the run of `post-gcode` in a temporary
// folder of its own (HOME at its "home", OUTDIR at its "out"), each sheet's
// laid parts with its files in run order, and the run's tool table.
struct Kitchen {
    struct Job {
        sim::Sheet sheet;
        std::vector<fs::path> files;  // in run order
    };
    explicit Kitchen(const std::string& name) : dir("gcode_sim_" + name) {}
    fs::path out() const { return dir.path() / "out"; }
    fs::path tool_table() const { return out() / "tools.tbl"; }

    morvel::test::TempDir dir;
    morvel::test::RunResult run;
    std::map<std::string, Job> jobs;
    std::map<int, double> tools;  // diameter (mm) by tool number
};

// Runs `post-gcode` on `design` and reads what it wrote.
std::unique_ptr<Kitchen> posted(const std::string& name, const std::function<fs::path(const fs::path&)>& design) {
    auto k = std::make_unique<Kitchen>(name);
    const fs::path file = design(k->dir.path());
    k->run = morvel::test::run_program(
        {"env", "HOME=" + (k->dir.path() / "home").string(), "bin/morvel-host", "post-gcode", file.string(), k->out().string(),
         "--laid-bodies"},
        false);
    if (k->run.status != 0) return k;
    const std::string summary = util::read_file(k->out() / "summary.txt");
    std::smatch m;
    if (!std::regex_search(summary, m, std::regex("\nFolder: ([^\n]+)\n"))) return k;
    const fs::path folder = m[1].str();
    const auto cam = nlohmann::json::parse(util::read_file(k->out() / "cam.json"));
    const auto programs = nlohmann::json::parse(util::read_file(k->out() / "programs.json"));
    std::string table;
    for (const auto& s : cam["setups"]) {
        k->jobs[s["name"]].sheet = sim::sheet_of(util::OrderedJson::parse(s.dump()));
        for (const auto& o : s["operations"])
            if (!o["tool"].is_null() && !o["tool"]["number"].is_null())
                k->tools[o["tool"]["number"].get<int>()] = o["tool"]["diameter"].get<double>() * 10;
    }
    for (const auto& [n, d] : k->tools) table += util::format("T%d P%d D%.4f ;tool %d\n", n, n, d, n);
    EXPECT_TRUE(util::atomic_write(k->tool_table(), table));
    std::vector<fs::path> files;
    for (const auto& f : morvel::test::files_in(folder))
        if (f.extension() == ".nc") files.push_back(f);
    std::sort(files.begin(), files.end());
    for (const auto& f : files)
        for (const auto& p : programs)
            if (p["name"] == f.stem().string()) k->jobs[p["setup"]].files.push_back(f);
    return k;
}

// Rectangles (x0, y0, x1, y1, in cm) of a sketch `z` cm above the floor,
// each with its codes written inside.
using Boxes = std::vector<std::pair<std::array<double, 4>, const char*>>;
host::Ptr<fusion::Sketch> sketch_of(const host::Ptr<fusion::Component>& root, const char* name, double z) {
    host::Ptr<fusion::Sketch> sk;
    if (z == 0) {
        sk = root->sketches()->add(root->xYConstructionPlane());
    } else {
        auto planes = root->constructionPlanes();
        auto at = planes->createInput();
        at->setByOffset(root->xYConstructionPlane(), host::core::ValueInput::createByReal(z));
        sk = root->sketches()->add(planes->add(at));
    }
    sk->name(name);
    return sk;
}
void write_codes(const host::Ptr<fusion::Sketch>& sk, const char* codes, double x, double y) {
    auto in = sk->sketchTexts()->createInput2(codes, 2.0);
    in->setAsMultiLine(Point3D::create(x, y, 0), Point3D::create(x + 20, y + 3, 0),
                       fusion::HorizontalAlignments::LeftHorizontalAlignment,
                       fusion::VerticalAlignments::BottomVerticalAlignment, 0);
    sk->sketchTexts()->add(in);
}
void add_boxes(const host::Ptr<fusion::Sketch>& sk, const Boxes& boxes) {
    for (const auto& [r, codes] : boxes) {
        sk->sketchCurves()->sketchLines()->addTwoPointRectangle(Point3D::create(r[0], r[1], 0), Point3D::create(r[2], r[3], 0));
        write_codes(sk, codes, r[0] + std::min(4.0, (r[2] - r[0]) / 3), r[1] + std::min(10.0, (r[3] - r[1]) / 3));
    }
}

// A kitchen unlike the bundled one, drawn here and saved in `dir`: an L of
// an L-shaped corner unit (arms 100 cm along the back wall and down the
// left, 60 and 40 cm deep), a drawer unit and a tall two-door pantry along
// the back, a door unit down the left arm, and a two-door wall unit over the
// drawers.
fs::path drawn_l_kitchen(const fs::path& dir) {
    auto design = fusion::Design::create();
    design->designIntent(fusion::DesignIntentTypes::HybridDesignIntentType);
    auto root = design->rootComponent();
    auto base = sketch_of(root, "Base run", 0);
    const std::vector<std::array<double, 2>> l = {{0, 260}, {60, 260}, {60, 300}, {100, 300}, {100, 360}, {0, 360}};
    for (std::size_t i = 0; i < l.size(); ++i) {
        const auto& a = l[i];
        const auto& b = l[(i + 1) % l.size()];
        base->sketchCurves()->sketchLines()->addByTwoPoints(Point3D::create(a[0], a[1], 0), Point3D::create(b[0], b[1], 0));
    }
    write_codes(base, "720mm", 10, 330);
    add_boxes(base, {{{100, 300, 160, 360}, "720mm 3D"},
                     {{160, 300, 220, 360}, "2100mm 4 shelf 2DR"},
                     {{0, 200, 60, 260}, "720mm DR"}});
    add_boxes(sketch_of(root, "Wall cabinets", 145), {{{100, 325, 160, 360}, "UP Z1450 720mm 2DR"}});
    const fs::path file = dir / "l_kitchen.morvel.json";
    fusion::saveDesign(design, file);
    host::test::reset();
    return file;
}

class GcodeSim : public ::testing::Test {
protected:
    static void TearDownTestSuite() {
        delete kitchens;
        kitchens = nullptr;
        host::test::reset();
    }
    // The kitchen of that name, posted on first asking: "bundled" (the
    // example design) or "drawn" (drawn_l_kitchen).
    static const Kitchen& kitchen(const std::string& name) {
        if (!kitchens) kitchens = new std::map<std::string, std::unique_ptr<Kitchen>>();
        auto& k = (*kitchens)[name];
        if (!k)
            k = name == "drawn" ? posted(name, drawn_l_kitchen)
                                : posted(name, [](const fs::path&) { return util::addin_root() / "examples" / "kitchen.morvel.json"; });
        return *k;
    }

    // Every tab-removal pass cuts a tab still standing, no feed runs more
    // than 2 mm (and a hair) over the material under the tool, and none
    // comes within a cutter's width of a part once it is free.
    static sim::Options options(const Kitchen& k) {
        sim::Options o;
        o.extra_thickness_mm = kExtraThicknessMm;
        o.tool_dia_mm = k.tools;
        o.air_mm = 2.01;
        o.must_cut = {"Tab removal"};
        o.freed_clear_mm = kCutterWidthMm;
        return o;
    }
    // The moves of the files' texts, as rs274 reads them, in order.
    static std::vector<sim::Move> moves_of(const Kitchen& k, const std::vector<std::string>& texts) {
        std::vector<sim::Move> all;
        morvel::test::TempDir scratch("gcode_sim_file");
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const fs::path file = scratch.path() / util::format("f%d.nc", i);
            EXPECT_TRUE(util::atomic_write(file, texts[i]));
            const auto rs = morvel::test::run_rs274(file, k.tool_table());
            EXPECT_EQ(rs.run.status, 0) << rs.run.output;
            std::optional<std::array<double, 3>> at;
            if (!all.empty()) at = std::array<double, 3>{all.back().x1, all.back().y1, all.back().z1};
            const auto mv = sim::read_canon(rs.canon, at);
            all.insert(all.end(), mv.begin(), mv.end());
        }
        return all;
    }
    static std::vector<std::string> texts_of(const Kitchen::Job& j) {
        std::vector<std::string> t;
        for (const auto& f : j.files) t.push_back(util::read_file(f));
        return t;
    }

    // Every sheet of the kitchen's G-code cuts its parts free and nothing
    // else, with the work origin where the operator zeroes: the board's
    // lower-left corner on its top face (the board is the stock).
    static void expect_every_sheet_cut_free(const Kitchen& k) {
        ASSERT_EQ(k.run.status, 0) << k.run.output << k.run.errors;
        ASSERT_FALSE(k.jobs.empty()) << k.run.output;
        int parts = 0, holes = 0;
        for (const auto& [name, job] : k.jobs) {
            SCOPED_TRACE(name);
            ASSERT_FALSE(job.files.empty());
            EXPECT_NEAR(job.sheet.x0, 0.0, 1e-6);
            EXPECT_NEAR(job.sheet.y0, 0.0, 1e-6);
            EXPECT_NEAR(job.sheet.z_top, 0.0, 1e-6);
            const auto r = sim::simulate(job.sheet, moves_of(k, texts_of(job)), options(k));
            EXPECT_EQ(r.text(), "");
            parts += static_cast<int>(job.sheet.parts.size());
            for (const auto& p : job.sheet.parts) holes += static_cast<int>(p.holes.size());
        }
        EXPECT_GT(parts, 0);
        EXPECT_GT(holes, 0);
    }

    static inline std::map<std::string, std::unique_ptr<Kitchen>>* kitchens = nullptr;
};

TEST_F(GcodeSim, EverySheetOfTheBundledKitchenCutsItsPartsFreeAndNothingElse) {
    if (const auto why = morvel::test::gcode_readers_missing(); !why.empty()) MORVEL_SKIP_FOR_WANT_OF(why);
    expect_every_sheet_cut_free(kitchen("bundled"));
}

TEST_F(GcodeSim, EverySheetOfADrawnLKitchenCutsItsPartsFreeAndNothingElse) {
    if (const auto why = morvel::test::gcode_readers_missing(); !why.empty()) MORVEL_SKIP_FOR_WANT_OF(why);
    const Kitchen& k = kitchen("drawn");
    // The drawing made what it means: the L, the drawers, the pantry, the
    // door unit and the wall unit.
    EXPECT_NE(k.run.output.find("Built 5 cabinets."), std::string::npos) << k.run.output;
    expect_every_sheet_cut_free(k);
}

// ---- small nested boards

// A part of a nested board: its name and its outline (cm, counter-clockwise,
// in the board's frame).
struct Laid {
    const char* name;
    std::vector<std::array<double, 2>> outline;
};
std::vector<std::array<double, 2>> rect(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// A nest of one plywood board (`size`, cm; 244 x 122 unless given; `t` cm
// thick, 16 mm unless given) holding `parts`, laid as the cut list lays
// them, saved in `dir`.
fs::path nested_board(const fs::path& dir, const std::vector<Laid>& parts, std::array<double, 2> size = {244, 122},
                      double t = 1.6) {
    auto design = fusion::Design::create();
    design->designIntent(fusion::DesignIntentTypes::HybridDesignIntentType);
    auto root = design->rootComponent();
    auto lay = root->occurrences()->addNewComponent(host::core::Matrix3D::create());
    lay->component()->name(util::format("Nest - Test Ply %gmm", t * 10));
    auto board = lay->component()->occurrences()->addNewComponent(host::core::Matrix3D::create());
    board->component()->name("Sheet_1");
    auto c = board->component();
    auto body = [&](const std::vector<std::array<double, 2>>& ring, double z0, const std::string& name) {
        auto planes = c->constructionPlanes();
        auto at = planes->createInput();
        at->setByOffset(c->xYConstructionPlane(), host::core::ValueInput::createByReal(z0));
        auto sk = c->sketches()->add(planes->add(at));
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const auto& a = ring[i];
            const auto& b = ring[(i + 1) % ring.size()];
            sk->sketchCurves()->sketchLines()->addByTwoPoints(Point3D::create(a[0], a[1], 0), Point3D::create(b[0], b[1], 0));
        }
        auto ex = c->features()->extrudeFeatures();
        auto in = ex->createInput(sk->profiles()->item(0), fusion::FeatureOperations::NewBodyFeatureOperation);
        in->setDistanceExtent(false, host::core::ValueInput::createByReal(t));
        auto b = ex->add(in)->bodies()->item(0);
        b->name(name);
        return b;
    };
    body(rect(0, 0, size[0], size[1]), 0, "Sheet_1_Board");
    for (const auto& p : parts) {
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (const auto& q : p.outline) x0 = std::min(x0, q[0]), y0 = std::min(y0, q[1]), x1 = std::max(x1, q[0]), y1 = std::max(y1, q[1]);
        auto b = body(p.outline, t, p.name);
        const util::OrderedJson rec{{"rotated", false}, {"turns", 0}, {"name", p.name},
                                    {"bmin", {0.0, 0.0, 0.0}}, {"bmax", {x1 - x0, y1 - y0, t}}};
        b->attributes()->add("morvel.features", "nest", util::compact_json(rec));
    }
    const fs::path file = dir / "board.morvel.json";
    fusion::saveDesign(design, file);
    host::test::reset();
    return file;
}

// A drawer side (6.66 x 46.8 cm) over a cabinet top, `gap` cm from a row of
// seven drawer sides on its right and six on its left, 0.6 cm under a
// shorter side over its end: every edge faces a neighbour's kerf.
std::vector<Laid> boxed_in_side(double gap) {
    const double x1 = 74.2 - gap, x0 = x1 - 6.66, left = x0 - gap;
    std::vector<Laid> parts{{"Cabinet_Top", rect(63.1, 58.4, 121, 108.4)}, {"Boxed_Side", rect(x0, 109, x1, 155.8)}};
    static const char* const right[] = {"Right_1", "Right_2", "Right_3", "Right_4", "Right_5", "Right_6", "Right_7"};
    static const char* const lefts[] = {"Left_1", "Left_2", "Left_3", "Left_4", "Left_5", "Left_6"};
    for (int i = 0; i < 7; ++i) parts.push_back({right[i], rect(74.2, 109 + 7.26 * i, 121, 115.66 + 7.26 * i)});
    for (int i = 0; i < 6; ++i) parts.push_back({lefts[i], rect(left - 46.8, 111.16 + 7.26 * i, left, 117.82 + 7.26 * i)});
    parts.push_back({"Short_Side", rect(x1 - 5.975, 156.4, x1, 203.2)});
    return parts;
}

// Small nested boards, each laid to show one way the last cuts go wrong,
// posted and cut as the kitchens are: every part comes free, nothing cuts
// into a part, no pass runs beside a part already free or cuts only air.
TEST_F(GcodeSim, SmallBoardsCutTheirPartsFreeAndNothingElse) {
    if (const auto why = morvel::test::gcode_readers_missing(); !why.empty()) MORVEL_SKIP_FOR_WANT_OF(why);
    struct Case {
        const char* what;
        std::vector<Laid> parts;
        std::array<double, 2> board{244, 122};  // cm
        // What the run says is left to trim by hand ("" for nothing).
        std::string trim = "";
        double thickness = 1.6;  // cm
    };
    const std::vector<Case> cases = {
        // The pass between the shelf and the L's lower inner edge ends one
        // cutter short of its upper inner edge: run past its end as far as
        // elsewhere, it cuts into the L. The L is cut as a closed profile,
        // which runs along both passes: a tab on them it would take (and
        // enter the kerf beside through air), so they carry none.
        {"a part in an L's notch",
         {{"L_Base", {{10, 10}, {90, 10}, {90, 50}, {50, 50}, {50, 90}, {10, 90}}},
          {"Notch_Shelf", rect(50.6, 50.6, 80, 80)}}},
        // Two pairs on one line, their gaps' middles 0.4 mm apart: each
        // pass runs on its own gap's middle.
        {"two gaps' middles 0.4 mm apart on one line",
         {{"Toe_Kick", rect(10, 10, 60, 50)},
          {"Drawer_Front", rect(10, 50.6, 60, 90)},
          {"Side_Low", rect(60.6, 10, 110, 49.96)},
          {"Side_High", rect(60.6, 50.56, 110, 90)}}},
        // Two doors over one another beside a column of drawer fronts: the
        // common line between the doors ends short of the one between the
        // upper door and the middle front, their kerfs meeting beside the
        // door's corner, and a shared-edge cut entered there has the two
        // hold its tool's disc between them but for a hair 4 um deep at
        // its rim. Looked for over the whole disc, no floor holds it: the
        // tool stops 2 mm over the stock and feeds down through the cut, in
        // air.
        {"a pass entered beside two kerfs meeting at the tool's rim",
         {{"Door_Low", rect(35.775, 73.6, 60.175, 145.15)},
          {"Door_High", rect(35.1, 145.75, 59.5, 217.3)},
          {"Front_Low", rect(11.4583, 61.6, 35.175, 116)},
          {"Front_Middle", rect(8.36, 116.6, 34.5, 176)}},
         {122, 244}},
        // Four parts a cutter from the corners of a drawer bottom, too short
        // beside it to share a pass: their cut-outs run where its corner
        // tabs would stand.
        {"a drawer bottom whose neighbours' cut-outs run over its corner tabs",
         {{"Drawer_Bottom", rect(50, 40, 90, 60)},
          {"Low_Left", rect(40, 10, 55, 39.4)},
          {"Low_Right", rect(85, 10, 100, 39.4)},
          {"High_Left", rect(40, 60.6, 55, 90)},
          {"High_Right", rect(85, 60.6, 100, 90)}}},
        // A door with a rail a cutter from each of its eight corner tabs,
        // too short beside it to share a pass: the rails, smaller, are cut
        // out first, their cut-outs take the door's tabs, and the door came
        // free with its own cut-out, before the rails. A rail too narrow for
        // corner tabs has one in the middle of its long edge, where its
        // cut-out would begin, rising out of the cut from the tab's top at
        // every depth: it begins past the tab.
        {"a door whose tabs the smaller rails round it take",
         {{"Door", rect(50, 40, 90, 60)},
          {"Rail_1", rect(40, 20, 55, 39.4)},
          {"Rail_2", rect(20, 41, 49.4, 50)},
          {"Rail_3", rect(85, 20, 100, 39.4)},
          {"Rail_4", rect(90.6, 41, 120, 50)},
          {"Rail_5", rect(90.6, 51, 120, 59.5)},
          {"Rail_6", rect(85, 60.6, 100, 80)},
          {"Rail_7", rect(40, 60.6, 55, 80)},
          {"Rail_8", rect(20, 51, 49.4, 59.5)}}},
        // Cabinet sides and tops in rows, a base 12 mm under a top (two
        // kerfs, no common line): the tabs on the base's top edge join it to
        // nothing once the top is cut out, and their passes run beside it,
        // before the passes that free it, wherever the shorter way lies.
        {"tabs into a neighbour's kerf, the part freed elsewhere",
         {{"Top_1", rect(1, 61.6, 61, 121)},
          {"Top_2", rect(61.6, 61.6, 121.6, 121)},
          {"Base_1", rect(122.2, 61.6, 182.2, 121)},
          {"Oven_Floor", rect(182.8, 64.2, 242.2, 121)},
          {"Top_3", rect(182.8, 4.2, 242.8, 63.6)},
          {"Base_2", rect(1, 1.6, 61, 61)},
          {"Tower_Top", rect(61.6, 11, 121.6, 61)},
          {"Base_3", rect(122.2, 11, 181.6, 61)},
          {"Back_1", rect(61.6, 2.3, 115.9, 10.4)},
          {"Back_2", rect(116.5, 2.3, 170.8, 10.4)}}},
        // Drawer backs a kerf under a long drawer side, too short beside it
        // for a common line: the side's closed cut-out takes the backs' tabs
        // on that edge, so the side hangs on its own tabs alone (not on the
        // backs through them), and every pass beside a part runs while it is
        // held.
        {"drawer backs whose tabs a long side's cut-out takes",
         {{"Left_Side", rect(1, 61.6, 84.8, 121)},
          {"Right_Side", rect(85.4, 61.6, 169.2, 121)},
          {"Top_1", rect(169.8, 41, 227.7, 121)},
          {"Base", rect(1, 1.6, 79.2, 61)},
          {"Top_2", rect(79.8, 1.6, 158, 61)},
          {"Back_1", rect(228.3, 48.5, 232.225, 121)},
          {"Back_2", rect(232.825, 48.5, 237.585, 121)},
          {"Front", rect(158.6, 33.74, 231.1, 40.4)},
          {"Back_3", rect(238.185, 48.5, 242.945, 121)},
          {"Back_4", rect(158.6, 28.38, 231.1, 33.14)},
          {"Back_5", rect(158.6, 23.02, 231.1, 27.78)},
          {"Back_6", rect(158.6, 17.66, 231.1, 22.42)},
          {"Back_7", rect(158.6, 13.585, 231.1, 17.06)},
          {"Back_8", rect(158.6, 8.225, 231.1, 12.985)},
          {"Side", rect(231.7, 1.1, 241.7, 47.9)},
          {"Short_Side", rect(158.6, 2.25, 205.4, 7.625)}}},
        // A cabinet side over a narrower base, a common line between them
        // and a tab of the side's cut-out where that line begins: the line
        // takes the tab but for the foot of its slope, whose slivers on the
        // kerf's edges hold nothing, and no removal pass runs for them.
        {"a cut-out's tab at the start of a common line",
         {{"Base", rect(51.6, 1, 121, 171)},
          {"Side", {{46.7, 171.6}, {121, 171.6}, {121, 241}, {95.76, 241}, {95.76, 239.5}, {90.76, 239.5}, {90.76, 241}, {51.7, 241}, {51.7, 239.5}, {46.7, 239.5}}},
          {"Spacer", rect(1, 1, 51, 69.8)},
          {"Bottom_1", rect(6, 70.4, 51, 149.2)},
          {"Bottom_2", rect(1.1, 149.8, 46.1, 224.4)}},
         {122, 244}},
        // A board of L-shaped parts alone, an L corner shelf and a notched
        // side a kerf above it (their kerfs one line): they lie at one
        // height and get planned tabs. With evenly spaced ones, the band
        // pass round the shelf takes its tab at the corner beside the side,
        // which came free before it.
        {"a board of L-shaped parts alone",
         {{"Corner_L_Shelf", {{23.2, 1}, {121, 1}, {121, 98.8}, {62.6, 98.8}, {62.6, 59.4}, {23.2, 59.4}}},
          {"Notched_Side", {{34.2, 99.4}, {121, 99.4}, {121, 133.8}, {39.2, 133.8}, {39.2, 132.3}, {34.2, 132.3}}}},
         {122, 244}},
        {"drawer parts in rows",
         {{"Front_1", rect(10, 10, 70, 30)},
          {"Front_2", rect(70.6, 10, 120, 25)},
          {"Side_1", rect(10, 30.6, 55, 45)},
          {"Side_2", rect(55.6, 30.6, 100, 42)},
          {"Back_1", rect(100.6, 25.6, 130, 40)},
          {"Door", rect(10, 45.6, 80, 110)},
          {"Cover", rect(80.6, 42.6, 140, 100)}}},
        // A cabinet base in an L shelf's notch, a drawer side two kerfs from
        // its edge: the kerfs meet, so a tab on that edge joins the base to
        // nothing and its pass runs beside it once its other tabs are cut.
        {"a part whose edge two kerfs from a neighbour carried tabs",
         {{"Cabinet_Left_Side", {{60.4, 121}, {1, 121}, {1, 52.2}, {58.9, 52.2}, {58.9, 57.2}, {60.4, 57.2}, {60.4, 92.96}, {58.9, 92.96}, {58.9, 97.96}, {60.4, 97.96}}},
          {"Corner_L_Shelf_1", {{61, 121}, {61, 23.2}, {119.4, 23.2}, {119.4, 62.6}, {158.8, 62.6}, {158.8, 121}}},
          {"Cabinet_Right_Side", rect(159.4, 61.6, 233.7, 121)},
          {"Cabinet_Right_Side_2", rect(159.4, 1.6, 233.7, 61)},
          {"Cabinet_Top", rect(1, 11.6, 60.4, 51.6)},
          {"Drawer_2_Right", rect(1, 1, 47.8, 11)},
          {"Alu_Back_Bottom", rect(61, 4.6, 108.6, 22.6)},
          {"Drawer_2_Left", rect(109.2, 12.6, 156, 22.6)},
          {"Drawer_1_Left", rect(109.2, 2, 156, 12)},
          {"Drawer_2_Back", rect(234.3, 66.7, 242.4, 121)},
          {"Drawer_1_Back", rect(234.3, 11.8, 242.4, 66.1)},
          {"Cabinet_Base", rect(120, 23.8, 154.4, 62)}}},
        // Drawer fronts and sides in rows between cabinet sides, pairs of
        // them joined only to each other at the last: the pass between a
        // pair runs once both are loose whatever the order, and that alone
        // must not let the tabs on a side's edge run after the side beside
        // it came free.
        {"pairs freed together beside a large part's tabs",
         {{"Cabinet_Base", rect(61.6, 1, 121, 91)},
          {"Drawer_7_Front", rect(113.02, 91.6, 121, 174.1)},
          {"Cabinet_Left_Side", rect(53.02, 91.6, 112.42, 173.6)},
          {"Cabinet_Right_Side", rect(39, 174.7, 121, 234.1)},
          {"Cabinet_Top", rect(1.6, 1, 61, 91)},
          {"Drawer_2_Left", rect(76, 234.7, 121, 242.68)},
          {"Drawer_8_Front", rect(44.44, 91.6, 52.42, 174.1)},
          {"Drawer_9_Front", rect(35.86, 91.6, 43.84, 174.1)},
          {"Drawer_2_Front", rect(27.28, 91.6, 35.26, 174.1)},
          {"Drawer_3_Front", rect(18.7, 91.6, 26.68, 174.1)},
          {"Drawer_4_Front", rect(10.12, 91.6, 18.1, 174.1)},
          {"Drawer_5_Front", rect(1.54, 91.6, 9.52, 174.1)},
          {"Drawer_7_Left", rect(30.42, 174.7, 38.4, 219.7)},
          {"Drawer_7_Right", rect(30.4, 234.7, 75.4, 242.68)},
          {"Drawer_8_Left", rect(21.84, 174.7, 29.82, 219.7)},
          {"Drawer_8_Right", rect(13.26, 174.7, 21.24, 219.7)},
          {"Drawer_9_Left", rect(4.68, 174.7, 12.66, 219.7)}},
         {122, 244}},
        // A narrow toe-kick boxed in by kerfs along both long edges but for
        // a pocket of waste under a toe-kick laid across, which the cuts
        // close round: a tab moved into it holds the toe-kick to nothing,
        // and the shared-edge cut-out freed it before the smaller drawer
        // sides beside it. Its one sound tab is on its free end.
        {"a tab moved into waste the neighbours' kerfs close round",
         {{"Cabinet_Side", rect(52.2, 1, 121, 35.4)},
          {"Toe_Kick_Upright", rect(43.6, 1, 51.6, 53.8)},
          {"Toe_Kick", rect(59.6, 36, 67.6, 88.8)},
          {"Toe_Kick_Across", rect(6.2, 54.4, 59, 62.4)},
          {"Toe_Kick_1", rect(68.2, 36, 121, 44)},
          {"Toe_Kick_2", rect(68.2, 44.6, 121, 52.6)},
          {"Toe_Kick_3", rect(68.2, 53.2, 121, 61.2)},
          {"Toe_Kick_4", rect(68.2, 61.8, 121, 69.8)},
          {"Toe_Kick_5", rect(68.2, 70.4, 121, 78.4)},
          {"Toe_Kick_6", rect(68.2, 79, 121, 87)},
          {"Drawer_Side_1", rect(12.2, 63, 59, 69.66)},
          {"Drawer_Side_2", rect(12.2, 70.26, 59, 76.92)},
          {"Drawer_Side_3", rect(12.2, 77.52, 59, 84.18)},
          {"Drawer_Side_4", rect(12.2, 84.78, 59, 91.44)}}},
        // A drawer side boxed in by kerfs on all four sides, the rows of
        // drawer sides beside it sharing common lines: no tab of its own
        // holds it to the sheet, and the shared-edge cut-out freed it before
        // the smaller drawer side over its end. A tab facing one neighbour
        // holds it to that neighbour, whose cut leaves a tab opposite.
        {"a drawer side boxed in by its neighbours' kerfs", boxed_in_side(0.6), {122, 244}},
        // The same side a centimetre from the rows either side, so the two
        // kerfs of its joint overlap but do not coincide: the joint's tabs
        // need a stroke each, and as two passes the first freed the side and
        // the second ran beside it. As one pass, along the side's edge and
        // back along its neighbour's, the tool ran on from the edge of the
        // side it had just freed, across the gap, and back with its edge
        // 4 mm from it (1 mm, 7 mm apart): the joint is the side's last
        // hold, and its pass runs the first stroke alone. The neighbour
        // keeps the stub, which the run names to trim by hand.
        {"a drawer side boxed in across kerfs that overlap", boxed_in_side(1.0), {122, 244},
         "Right_4 keeps a 4.0 mm stub of its joint's tab on its edge facing Boxed_Side"},
        {"a drawer side boxed in across kerfs that overlap, 7 mm apart", boxed_in_side(0.7), {122, 244},
         "Right_4 keeps a 1.0 mm stub of its joint's tab on its edge facing Boxed_Side"},
        // A tall drawer side beside a stack of drawer sides sharing common
        // lines, one cutter from their ends: boxed in by kerfs, it hangs on
        // the side across the gap by a tab of each, whose shared-edge
        // cut-out leaves its tab there. Read as cut away by that cut-out,
        // the joint held nothing, the tall side was taken as free once the
        // cut-outs ran, and its pass freed it before the smaller back beside
        // it.
        {"a part hanging on a shared-edge neighbour across a kerf",
         {{"Row_4", rect(74.2, 104.22, 121, 110.88)},
          {"Row_3", rect(74.2, 96.96, 121, 103.62)},
          {"Row_5", rect(74.2, 111.48, 121, 118.14)},
          {"Row_2", rect(74.2, 89.7, 121, 96.36)},
          {"Row_6", rect(74.2, 118.74, 121, 125.4)},
          {"Row_1", rect(74.2, 82.44, 121, 89.1)},
          {"Long_Side", rect(19.54, 123.54, 66.34, 130.2)},
          {"Left_Side_1", rect(55.14, 76.14, 61.8, 122.94)},
          {"Row_7", rect(74.2, 126, 121, 132.66)},
          {"Toe_Kick", rect(9.08, 99.6, 47.28, 107.6)},
          {"Left_Side_2", rect(47.88, 76.14, 54.54, 122.94)},
          {"Tall_Side", rect(66.94, 82.44, 73.6, 129.24)},
          {"Tall_Side_Over", rect(66.94, 129.84, 73.6, 176.64)},
          {"Back_Bottom", rect(62.4, 64.24, 80.4, 81.84)},
          {"Back_Middle", rect(48.74, 130.8, 66.34, 145.8)},
          {"Narrow_Side", rect(13.115, 116.9, 18.94, 163.7)}},
         {122, 244}},
        // A board of a drawn kitchen, as the cut list laid it: a drawer
        // front whose one free edge lies 13 mm under a base: the
        // board left between the two kerfs is a 1 mm strip, which the
        // common lines on either side of the front cut through at their
        // ends. Its tabs there hold it to nothing, and their passes run
        // while the front still hangs on its common-line tab.
        {"tabs into a strip the common lines cut through",
         {
          {"Drawer_Slide_Spacer_L1", {{37.2, 1}, {121, 1}, {121, 51}, {37.2, 51}}},
          {"Drawer_Slide_Spacer_R1", {{37.2, 51.6}, {121, 51.6}, {121, 101.6}, {37.2, 101.6}}},
          {"Cabinet_Left_Side", {{97.96, 161.6}, {97.96, 160.1}, {92.96, 160.1}, {92.96, 161.6}, {57.2, 161.6}, {57.2, 160.1}, {52.2, 160.1}, {52.2, 102.2}, {121, 102.2}, {121, 161.6}}},
          {"Cabinet_Right_Side", {{121, 185.24}, {119.5, 185.24}, {119.5, 190.24}, {121, 190.24}, {121, 226}, {119.5, 226}, {119.5, 231}, {61.6, 231}, {61.6, 162.2}, {121, 162.2}}},
          {"Cabinet_Left_Side_2", {{61, 231}, {1.6, 231}, {1.6, 205.6}, {3.1, 205.6}, {3.1, 200.6}, {1.6, 200.6}, {1.6, 162.2}, {61, 162.2}}},
          {"Cabinet_Base", {{1.6, 161.6}, {1.6, 102.2}, {51.6, 102.2}, {51.6, 161.6}}},
          {"Alu_Bottom_Top", {{7.8, 46}, {7.8, 1}, {36.6, 1}, {36.6, 46}}},
          {"Drawer_1_Front", {{36.6, 100.9}, {20.2, 100.9}, {20.2, 46.6}, {36.6, 46.6}}},
          {"Drawer_1_Back", {{5.1, 46.6}, {19.6, 46.6}, {19.6, 100.9}, {5.1, 100.9}}},
          {"Drawer_3_Right", {{74.2, 241.6}, {74.2, 231.6}, {121, 231.6}, {121, 241.6}}},
          {"Drawer_1_Back_2", {{73.6, 231.6}, {73.6, 239.7}, {39.3, 239.7}, {39.3, 231.6}}},
          {"Drawer_1_Front_2", {{4.4, 241.6}, {4.4, 231.6}, {38.7, 231.6}, {38.7, 241.6}}}},
         {122, 244}},
        // A cabinet top in an L shelf's notch, the waste beside its free
        // edges closed round by the drawer parts' kerfs: it hangs on the L
        // by the common lines' tabs alone, and the L's own pass along its
        // inner edges (each longer than the top's) runs over those lines.
        // It cut their tabs, and the top came free before its own passes.
        {"a part in an L's notch hung on the common lines' tabs",
         {{"Corner_L_Shelf", {{121, 99.4}, {121, 197.2}, {62.6, 197.2}, {62.6, 157.8}, {23.2, 157.8}, {23.2, 99.4}}},
          {"Cabinet_Top", rect(25.6, 158.4, 62, 192.8)},
          {"Alu_Bottom_Middle", rect(12.2, 197.8, 121, 242.8)},
          {"Drawer_2_Left", rect(1.6, 107.7, 11.6, 154.5)},
          {"Drawer_2_Right", rect(12.6, 107.7, 22.6, 154.5)},
          {"Drawer_3_Left", rect(1.6, 155.1, 11.6, 201.9)},
          {"Drawer_1_Front", rect(12.6, 155.1, 22.6, 194.4)},
          {"Drawer_2_Front", rect(1.6, 202.5, 11.6, 241.8)}},
         {122, 244}},
        // A cabinet side a kerf from a notched one, no common line between
        // them: the notched side's closed cut-out runs along the other's
        // edge and takes the tab of its shared-edge cut-out there but for a
        // crumb (the two tabs overlap a little). That tab holds the two to
        // nothing: the side hangs on the aluminium bottom's tab alone, and
        // the cabinet top beside it, smaller, comes free first.
        {"a tab on a notched part's cut-out line",
         {{"Cabinet_Left_Side", {{104.1333, 180.4}, {104.1333, 178.9}, {99.1333, 178.9}, {99.1333, 180.4}, {80.6667, 180.4}, {80.6667, 178.9}, {75.6667, 178.9}, {75.6667, 180.4}, {57.2, 180.4}, {57.2, 178.9}, {52.2, 178.9}, {52.2, 121}, {121, 121}, {121, 180.4}}},
          {"Cabinet_Right_Side", {{104.1333, 240.4}, {104.1333, 238.9}, {99.1333, 238.9}, {99.1333, 240.4}, {80.6667, 240.4}, {80.6667, 238.9}, {75.6667, 238.9}, {75.6667, 240.4}, {57.2, 240.4}, {57.2, 238.9}, {52.2, 238.9}, {52.2, 181}, {121, 181}, {121, 240.4}}},
          {"Cabinet_Side", {{51.6, 189.8}, {18.7, 189.8}, {18.7, 184.8}, {17.2, 184.8}, {17.2, 121}, {51.6, 121}}},
          {"Cabinet_Top", rect(11.7, 70.4, 46.1, 120.4)},
          {"Alu_Bottom", rect(6.6, 190.4, 51.6, 224.2)},
          {"Drawer_1_Front", rect(1.1, 55.9, 11.1, 110.2)},
          {"Drawer_5_Back", rect(1.24, 110.8, 6, 165.1)},
          {"Drawer_6_Back", rect(1.24, 165.7, 6, 220)}},
         {122, 244}},
        // A drawer front in an L base's notch, one cutter from its inner
        // edges: the L's own tab on the line under the front stands where
        // the front's common-line tab does, and the first of their passes
        // takes both. Read apart, the front was taken as held by the later
        // one, and the L's short tab over the front's end was cut once the
        // front was free.
        {"an L's tab on a common-line tab under the part in its notch",
         {{"Corner_L_Base", {{121, 1}, {21.6, 1}, {21.6, 60.4}, {61.6, 60.4}, {61.6, 100.4}, {121, 100.4}}},
          {"Drawer_1_Back", rect(12.9, 1, 21, 115.3)},
          {"Drawer_1_Left", rect(11, 115.9, 21, 162.7)},
          {"Drawer_2_Left", rect(2.3, 1, 12.3, 47.8)},
          {"Drawer_3_Left", rect(2.3, 48.4, 12.3, 95.2)},
          {"Drawer_3_Front", rect(51, 61, 61, 95.3)},
          {"Drawer_2_Back", rect(2.3, 95.8, 10.4, 130.1)}},
         {122, 244}},
        // A toe-kick held across gaps one cutter wide to two neighbours the
        // kerfs box in, by a tab opposite one of each: each joint's tabs are
        // one pass, listed under the neighbour, so the toe-kick has no pass
        // of its own. A band pass round it, as though its tabs were not
        // taken, freed it first, before the smaller drawer side over its end.
        {"a part whose tabs are all its boxed-in neighbours' joints",
         {{"Alu_Bottom_Middle", rect(76, 1, 121, 29.8)},
          {"Cabinet_Right_Side", rect(6, 1, 40.4, 33.8)},
          {"Cabinet_Top", rect(86.6, 30.4, 121, 60.4)},
          {"Drawer_2_Front", rect(31.7, 65, 86, 75)},
          {"Toekick_Left_1", rect(21.1, 34.4, 31.1, 87.2)},
          {"Alu_Back_Bottom", rect(2.5, 34.4, 20.5, 80.2)},
          {"Toekick_Left_2", rect(33.2, 86.2, 86, 96.2)},
          {"Toekick_Left_3", rect(10.5, 80.8, 20.5, 133.6)},
          {"Toekick_Right", rect(22.6, 87.8, 32.6, 140.6)},
          {"Drawer_3_Front", rect(12, 134.2, 22, 188.5)},
          {"Toekick_Right_2", rect(1.4, 134.2, 11.4, 187)},
          {"Drawer_3_Left", rect(36.8, 96.8, 46.8, 143.6)},
          {"Drawer_2_Right", rect(26.2, 141.2, 36.2, 188)},
          {"Drawer_3_Right", rect(26.2, 188.6, 36.2, 235.4)},
          {"Drawer_2_Right_2", rect(15.6, 189.1, 25.6, 235.9)}},
         {122, 244}},
        // A notched cabinet side, no edge of it wholly shared, so cut as a
        // closed profile: every tab of its own faces a common line or waste
        // its neighbours' kerfs close round, and it came free with the
        // shared-edge cut that closed the last pocket, before its smaller
        // neighbours. It hangs on them by tabs of its own in the middle of
        // the stretches it shares, which the common lines leave to its cut.
        {"a notched side whose every own tab faces a common line or closed waste",
         {
          {"Cabinet_Right_Side", {{71.6, 1}, {37.2, 1}, {37.2, 77.8}, {70.1, 77.8}, {70.1, 72.8}, {71.6, 72.8}}},
          {"Alu_Bottom_Top", {{121, 91.6}, {121, 46.6}, {72.2, 46.6}, {72.2, 91.6}}},
          {"Cabinet_Base", {{36.6, 1}, {2.2, 1}, {2.2, 107.4}, {36.6, 107.4}}},
          {"Cabinet_Left_Side", {{71.6, 78.4}, {37.2, 78.4}, {37.2, 150.2}, {38.7, 150.2}, {38.7, 155.2}, {71.6, 155.2}}},
          {"Alu_Bottom_Middle", {{121, 137.2}, {121, 92.2}, {72.2, 92.2}, {72.2, 137.2}}},
          {"Cabinet_Left_Side_2", {{36.6, 176.8}, {36.6, 108}, {2.2, 108}, {2.2, 176.8}}},
          {"Cabinet_Right_Side_2", {{121, 206.6}, {121, 137.8}, {86.6, 137.8}, {86.6, 206.6}}},
          {"Cabinet_Base_2", {{86, 155.8}, {51.6, 155.8}, {51.6, 214}, {86, 214}}},
          {"Cabinet_Top", {{51, 177.4}, {16.6, 177.4}, {16.6, 235.6}, {51, 235.6}}},
         },
         {122, 244}},
        // The same with the notch at the top corner and the waste by the
        // toe-kick and under a side laid across.
        {"a notched side with its waste closed round by the kerfs on two sides",
         {
          {"Cabinet_Base", {{86, 1}, {51.6, 1}, {51.6, 59.2}, {86, 59.2}}},
          {"Cabinet_Top", {{86, 59.8}, {51.6, 59.8}, {51.6, 118}, {86, 118}}},
          {"Cabinet_Left_Side", {{75.4, 175.4}, {75.4, 118.6}, {41, 118.6}, {41, 175.4}}},
          {"Cabinet_Left_Side_2", {{51, 1}, {16.6, 1}, {16.6, 52.8}, {18.1, 52.8}, {18.1, 57.8}, {51, 57.8}}},
          {"Cabinet_Right_Side", {{51, 58.4}, {16.6, 58.4}, {16.6, 115.2}, {49.5, 115.2}, {49.5, 110.2}, {51, 110.2}}},
          {"Cabinet_Shelf", {{40.4, 115.8}, {7, 115.8}, {7, 170.8}, {40.4, 170.8}}},
          {"Toekick_Front", {{1, 91}, {16, 91}, {16, 1}, {1, 1}}},
          {"Drawer_1_Front", {{6.4, 91.6}, {1.025, 91.6}, {1.025, 175.9}, {6.4, 175.9}}},
         },
         {122, 244}},
        // Drawer backs in rows sharing common lines, one of them boxed in by
        // kerfs and hung on the back over its end across a gap one cutter
        // wide, too short a stretch for a common line: both backs' shared-edge
        // cut-outs ran that kerf, and the second cut the joint's tab through.
        // The boxed-in back came free with the smaller back beside it, before
        // the other small back on its far side.
        {"a joint across one cutter that both shared-edge cut-outs run",
         {{"Back_Right", rect(45.985, 90.8, 50.745, 165.1)},
          {"Front_Right", rect(45.37, 165.7, 50.745, 240)},
          {"Back_Low_Right", rect(42.39, 1, 47.15, 75.3)},
          {"Boxed_Back", rect(37.285, 75.9, 45.385, 120.2)},
          {"Back_Over", rect(37.285, 120.8, 45.385, 165.1)},
          {"Front_Over", rect(38.945, 165.7, 44.77, 240)},
          {"Back_Low_Left", rect(33.69, 1, 41.79, 45.3)},
          {"Back_High_Left", rect(33.585, 165.7, 38.345, 240)},
          {"Back_Left", rect(31.925, 45.9, 36.685, 120.2)},
          {"Back_Far_Left", rect(28.225, 120.8, 32.985, 195.1)},
          {"Front_Low", rect(47.75, 45.9, 57.75, 90.2)},
          {"Side_Right", rect(53.125, 95.8, 63.125, 142.6)},
          {"Side_High", rect(51.345, 143.2, 61.345, 190)}},
         {122, 244}},
        // A small door in waste its neighbours' kerfs close round above and
        // below it, its end one cutter from a drawer front with no common
        // line between them, cut as a closed profile: its laid tabs, on its
        // long edges, face no neighbour. The one below held it (into waste
        // hung on the parts' tabs) and its pass freed the door; the one above
        // held nothing, and its pass ran along the free door's edge. It hangs
        // on the front by a tab on its end and one of the front's opposite,
        // which the two cut-outs leave on one stretch of one line.
        {"a boxed-in door whose laid tabs face no neighbour",
         {{"Cover_Bottom", rect(61, 154.2, 121, 189.2)},
          {"Cover_Side", rect(23.6, 150.075, 60.4, 191.075)},
          {"Alu_Front", rect(61.6, 189.8, 121, 215.94)},
          {"Door_Low", rect(8.6, 133.15, 23, 204.7)},
          {"Front_6", rect(41.6, 216.54, 121, 223.515)},
          {"Front_1", rect(71.6, 224.115, 121, 241.852)},
          {"Front_3", rect(21.6, 224.115, 71, 241.852)},
          {"Front_4", rect(1.025, 161, 8, 240.4)},
          {"Door_Upright", rect(11.6, 205.3, 21, 242.65)},
          {"Door_Small", rect(23.65, 205.3, 61, 214.7)},
          {"Tower_Front", rect(24.2, 121, 83.6, 149.475)},
          {"Door_Left", rect(9.2, 61, 23.6, 132.55)}},
         {122, 244}},
        // A cabinet top boxed in by kerfs hangs on the top under it by a tab
        // of each across a gap one cutter wide, where both tops are cut by
        // their shared edges: their two passes run along one line through
        // the tab. Given to the nearer pass alone, the tab was cut through
        // by the other, and the boxed-in top came free before the smaller
        // tops beside it.
        {"a joint on the line of two parts' shared-edge cuts",
         {{"Cabinet_Top", rect(61.6, 70.4, 121, 130.4)},
          {"Cabinet_Base", rect(71, 131, 121, 190.4)},
          {"Boxed_Top", rect(12.5, 131, 70.4, 191)},
          {"Top_Over", rect(61.3, 191.6, 121, 241.6)},
          {"Top_Over_Left", rect(1.3, 191.6, 60.7, 231.6)},
          {"Drawer_Right", rect(1.9, 136.5, 11.9, 183.3)},
          {"Drawer_Back", rect(11.7, 121.9, 61, 130)}},
         {122, 244}},
        // Drawer parts all cut by their shared edges but for one drawer back,
        // on which three parts boxed in by kerfs hang: its tabs' passes are
        // those of the parts hung on it (one line, or the strokes of one
        // pass), so it has none of its own. Taken for a part whose planned
        // tabs the host left, it got a bottom-band pass round it, which
        // freed it before the joints' passes, and those ran beside it.
        {"a closed part whose tabs are all on its neighbours' passes",
         {
          {"Drawer_2_Front", rect(94.325, 112.6, 121, 166.9)},
          {"Drawer_1_Back", rect(96.225, 167.5, 121, 221.8)},
          {"Drawer_2_Back_1", rect(70.85, 167.5, 95.625, 221.8)},
          {"Toekick_Front_1", rect(85.725, 107.8, 93.725, 157.8)},
          {"Toekick_Front_2", rect(77.125, 107.8, 85.125, 157.8)},
          {"Drawer_2_Left_1", rect(74.2, 222.4, 121, 232.4)},
          {"Drawer_3_Left_1", rect(66.525, 98.6, 76.525, 145.4)},
          {"Drawer_1_Right_1", rect(60.25, 193.4, 70.25, 240.2)},
          {"Drawer_3_Right_1", rect(55.925, 98.6, 65.925, 145.4)},
          {"Drawer_2_Left_2", rect(49.65, 193.4, 59.65, 240.2)},
          {"Drawer_2_Left_3", rect(45.325, 98.6, 55.325, 145.4)},
          {"Drawer_3_Right_2", rect(39.05, 193.4, 49.05, 240.2)},
          {"Drawer_3_Right_3", rect(34.725, 98.6, 44.725, 145.4)},
          {"Drawer_1_Left", rect(28.45, 193.4, 38.45, 240.2)},
          {"Drawer_1_Right_2", rect(24.125, 95.8, 34.125, 142.6)},
          {"Drawer_8_Left", rect(21.19, 190.6, 27.85, 237.4)},
          {"Drawer_2_Right", rect(16.865, 95.8, 23.525, 142.6)},
          {"Drawer_4_Right", rect(13.93, 190.6, 20.59, 237.4)},
          {"Drawer_3_Left_2", rect(9.745, 48.4, 16.405, 95.2)},
          {"Drawer_7_Left", rect(9.605, 95.8, 16.265, 142.6)},
          {"Drawer_7_Right", rect(6.67, 143.2, 13.33, 190)},
          {"Drawer_9_Front", rect(6.405, 1, 13.065, 45.3)},
          {"Drawer_6_Left", rect(2.485, 45.9, 9.145, 92.7)},
          {"Drawer_3_Back", rect(1.31, 138.2, 6.07, 182.5)},
          {"Drawer_2_Back_2", rect(1.045, 1, 5.805, 45.3)},
          {"Drawer_2_Back_3", rect(73.845, 158.4, 93.725, 166.5)}},
         {122, 244},
         "Drawer_2_Back_3 keeps a 4.0 mm stub of its joint's tab on its edge facing Drawer_2_Back_1"},
        // A notched cabinet side whose tabs the sheet's edge and the
        // neighbours' boxes close round, one of them into a pocket of waste
        // the kerfs of the parts beside it close round: that tab holds
        // nothing, and its pass runs while the side still hangs on the
        // others (taken as holding it with them, it ran once the side was
        // free, at its edge).
        {"a tab into waste the kerfs close round, on a part with no tab to the sheet",
         {{"Cabinet_Right_Side", {{75.4, 233.2}, {75.4, 198.8}, {6.6, 198.8}, {6.6, 231.7}, {11.6, 231.7}, {11.6, 233.2}}},
          {"Cabinet_Base", rect(76, 159.8, 121, 219.2)},
          {"Cabinet_Shelf_1", rect(33.6, 139.8, 75.4, 198.2)},
          {"Alu_Bottom_Bottom", rect(4.2, 139.8, 33, 184.8)},
          {"Cabinet_Shelf_2", rect(87.6, 219.8, 121, 241)},
          {"Drawer_3_Front", rect(32.7, 233.8, 87, 241.96)},
          {"Drawer_3_Back", rect(10.7, 185.4, 33, 193.5)},
          {"Drawer_1_Back", rect(9.8, 233.8, 32.1, 241.9)},
          {"Drawer_5_Back", rect(1.24, 185.4, 6, 207.7)},
          {"Drawer_3_Back_2", rect(1.24, 208.3, 6, 230.6)}},
         {122, 244}},
        // A cover side boxed in by kerfs and waste its neighbours' kerfs
        // close round, its tab on the edge over the door nearer the door's
        // end than a removal pass reaches: no tab of its own held, and it
        // hung on the smaller parts beside it by centreline tabs alone, to
        // come free with the last of them, before the cover of a size
        // between. It hangs on the door by a tab moved over the door's
        // edge, with one of the door's opposite.
        {"a boxed-in part whose tabs face no neighbour squarely",
         {{"Cover_Right", rect(62, 108.75, 121, 145.55)},
          {"Door", rect(1, 73.15, 30.4, 144.7)},
          {"Cover_Left", rect(24.6, 145.3, 61.4, 217.3)},
          {"Lift_Door", rect(93.4, 146.15, 121, 219.5)},
          {"Door_Over", rect(63.45, 220.1, 121, 242)},
          {"Bottom_Cover", rect(31.4, 108.75, 61.4, 143.75)},
          {"Drawer_Front", rect(1.05, 145.3, 24, 189.7)},
          {"Cover_Over", rect(26.05, 217.9, 62.85, 240.9)}},
         {122, 244}},
        // A lift-up door held by common lines on three sides, its free edge
        // 12.5 mm under a door: the board between the two kerfs is a strip
        // 0.5 mm wide, which the common lines beside the door cut through
        // where they run past its corners. The tabs on that edge hold the
        // door to nothing, and their passes run while it still hangs on a
        // common line's tab. Read as the sheet's frame (the strip runs clear
        // of every part to the board's edge), the strip held them, and the
        // rapids put one after the common lines' tabs, at the freed door's
        // edge.
        {"tabs into a strip cut through at both ends, between the common lines",
         {{"Cover_Side", rect(59.2, 1, 121, 135)},
          {"Door_Over", rect(1.6, 135.6, 61, 196.95)},
          {"Door_Under", rect(1, 1, 58.6, 74.35)},
          {"Lift_Up_Door", rect(23.35, 74.95, 58.6, 134.35)},
          {"Drawer_Front", rect(5.0125, 74.95, 22.75, 134.35)}},
         {122, 244}},
        // Two drawer backs whose shared-edge cut runs along the closed
        // cut-out of a bottom a kerf above them (boxed in by an L shelf and
        // a cabinet top), their tabs where the bottom's stand: the cut-out
        // leaves those tabs cut to its own slopes, and the backs' cut, live
        // there at its depth only under the tabs it rises over, ran them
        // again in air.
        {"shared-edge tabs on a closed cut-out's tabs along one line",
         {{"L_Shelf_1", {{121, 98.8}, {62.6, 98.8}, {62.6, 59.4}, {23.2, 59.4}, {23.2, 1}, {121, 1}}},
          {"L_Shelf_3", {{121, 197.2}, {62.6, 197.2}, {62.6, 157.8}, {23.2, 157.8}, {23.2, 99.4}, {121, 99.4}}},
          {"Cabinet_Base", rect(61.6, 197.8, 121, 242.8)},
          {"Cabinet_Top", rect(3.1, 197.8, 61, 242.8)},
          {"Drawer_3_Front", rect(12.6, 1, 22.6, 75.3)},
          {"Drawer_1_Back", rect(14.5, 75.9, 22.6, 150.2)},
          {"Drawer_2_Back", rect(5.8, 75.9, 13.9, 150.2)},
          {"Drawer_3_Back", rect(3.9, 1, 12, 75.3)},
          {"Spacer", rect(2, 75.9, 5.2, 147.9)},
          {"Alu_Bottom", rect(3.8, 150.8, 22.6, 195.8)},
          {"Toekick_Front", rect(54, 60, 62, 90)}},
         {122, 244}},
        // A shared-edge cut between a toe-kick and a drawer back a kerf
        // above it whose passes below the first begin at a sloped tab's
        // foot: entered over the tab's top there, each fed down through the
        // pass above in air.
        {"passes begun at a sloped tab's foot",
         {{"Side_1", rect(52.2, 1, 121, 60.4)},
          {"Side_2", {{121, 120.4}, {121, 61}, {52.2, 61}, {52.2, 120.4}, {77.6, 120.4}, {77.6, 118.9}, {82.6, 118.9}, {82.6, 120.4}}},
          {"Side_3", {{121, 180.4}, {121, 121}, {52.2, 121}, {52.2, 180.4}, {77.6, 180.4}, {77.6, 178.9}, {82.6, 178.9}, {82.6, 180.4}}},
          {"Side_4", rect(52.2, 181, 121, 240.4)},
          {"Cabinet_Top", rect(17.2, 1, 51.6, 79.2)},
          {"Side_5", rect(17.2, 79.8, 51.6, 148.6)},
          {"Side_6", rect(17.2, 149.2, 51.6, 218)},
          {"Drawer_2_Back", rect(7.3, 218.6, 51.6, 226.7)},
          {"Toekick_1", rect(8.6, 1, 16.6, 91)},
          {"Drawer_1_Back", rect(7.3, 227.3, 51.6, 235.4)},
          {"Toekick_2", rect(8.6, 91.6, 16.6, 171.6)},
          {"Drawer_3_Back", rect(8.5, 172.2, 16.6, 216.5)},
          {"Drawer_6_Left", rect(4.8, 236, 51.6, 242.66)},
          {"Drawer_8_Right", rect(1.34, 1, 8, 47.8)},
          {"Drawer_9_Right", rect(1.34, 48.4, 8, 95.2)},
          {"Drawer_3_Right", rect(1.34, 95.8, 8, 142.6)},
          {"Drawer_3_Left", rect(1.24, 143.2, 7.9, 190)},
          {"Drawer_1_Front", rect(1.325, 190.6, 6.7, 224.9)}},
         {122, 244}},
        // A drawer front hung on the smaller back beside it by a common
        // line's tab and, through waste the kerfs close round, on a front
        // whose tabs reach that waste too; a front of a size between lies
        // beside both. Cut from the waste first, the large front hung on the
        // back alone, came free with it before the middle front, and its
        // own passes into the waste ran beside it.
        {"a part hung on a smaller one and on a pocket another part's tabs reach",
         {{"Back_Over", rect(46.7, 225.26, 121, 230.02)},
          {"Back_Right", rect(105.52, 150.36, 110.28, 224.66)},
          {"Right_Top", rect(26.8, 230.62, 73.6, 237.28)},
          {"Left_Low", rect(10.72, 151.26, 57.52, 157.92)},
          {"Front_Large", rect(36.1, 198.66, 46.1, 226.96)},
          {"Front_Upright", rect(47.52, 158.52, 57.52, 186.82)},
          {"Right_Across", rect(58.12, 177.73, 104.92, 183.105)},
          {"Front_1", rect(11.2, 158.52, 35.5, 168.52)},
          {"Front_2", rect(11.2, 169.12, 35.5, 179.12)},
          {"Front_3", rect(11.2, 179.72, 35.5, 189.72)},
          {"Front_Middle", rect(11.2, 190.32, 35.5, 200.32)},
          {"Front_Into_Waste", rect(36.92, 158.52, 46.92, 182.82)},
          {"Back_Small", rect(27.4, 200.92, 35.5, 229.22)},
          {"Back_Beside", rect(18.7, 200.92, 26.8, 229.22)},
          {"Back_Across", rect(1.9, 229.82, 26.2, 237.92)}},
         {122, 244}},
        // A cabinet base in an L shelf's notch, common lines along the two
        // edges it shares with the L, which is cut as a closed profile: its
        // tabs go into meeting kerfs beside a drawer side and into waste the
        // kerfs close round over it, which the drawer side's tabs reach too.
        // Held through that waste alone, the two hung on each other there,
        // and the base came free before the smaller drawer side. It hangs on
        // the L by a tab of the L's in the middle of each shared stretch.
        {"a part in an L's notch held through closed waste alone",
         {{"Corner_L_Shelf_3", {{121, 1}, {23.2, 1}, {23.2, 59.4}, {62.6, 59.4}, {62.6, 98.8}, {121, 98.8}}},
          {"Drawer_1_Right", rect(111, 99.4, 121, 146.2)},
          {"Corner_L_Shelf_2", {{110.4, 99.4}, {12.6, 99.4}, {12.6, 157.8}, {52, 157.8}, {52, 197.2}, {110.4, 197.2}}},
          {"Drawer_3_Right", rect(111, 146.8, 121, 193.6)},
          {"Cabinet_Top", rect(86.6, 197.8, 121, 237.8)},
          {"Drawer_3_Right_2", rect(39.2, 232.8, 86, 242.8)},
          {"Drawer_3_Left", rect(12.6, 48.4, 22.6, 95.2)},
          {"Drawer_3_Back", rect(9.9, 197.8, 18, 232.1)},
          {"Drawer_3_Front", rect(4.3, 232.8, 38.6, 242.8)},
          {"Drawer_1_Right_2", rect(2, 95.8, 12, 142.6)},
          {"Drawer_3_Front_2", rect(2, 143.2, 12, 191.28)},
          {"Drawer_4_Back", rect(1.2, 191.88, 9.3, 226.18)},
          {"Cabinet_Base", rect(23.8, 60, 62, 94.4)}},
         {122, 244}},
        // A cabinet side in an L top's notch the same way, the waste over it
        // closed round by drawer sides and a base, and reached by one tab of
        // the L's, whose pass runs by the side's corner: hung on the L through
        // that waste alone, the side came free with the first of the passes
        // into it, and a later one ran beside it.
        {"a part in an L's notch held through waste the L's tab reaches",
         {{"Corner_L_Top", {{121, 99.4}, {21.6, 99.4}, {21.6, 158.8}, {61.6, 158.8}, {61.6, 198.8}, {121, 198.8}}},
          {"Drawer_3_Right", rect(29.3, 199.4, 76.1, 209.4)},
          {"Drawer_1_Left", rect(4.6, 151.6, 21, 206.8)},
          {"Cabinet_Base", rect(3.7, 207.4, 28.7, 241.8)},
          {"Cabinet_Right_Side", rect(26.6, 159.4, 61, 192.2)}},
         {122, 244}},
        // A cabinet shelf a cutter under a notched side, the common line
        // between them cutting through one of the side's own tabs beside
        // the line's tab: the two tabs' removal passes overlap on the line
        // and run together. Run first, the side's pass took all of the
        // line's tab but its foot and freed both parts, and the line's own
        // pass then cut that crumb beside them.
        {"a tab the common line cut through beside the line's own",
         {{"Cabinet_Shelf_1", rect(29.6, 165.6, 63, 207.4)},
          {"Cabinet_Left_Side", {{42, 242.4}, {42, 208}, {14.2, 208}, {14.2, 209.5}, {9.2, 209.5}, {9.2, 242.4}}},
          {"Cabinet_Top", rect(42.6, 208.1, 87.6, 242.5)},
          {"Drawer_1_Back", rect(20.9, 165.6, 29, 204.9)},
          {"Drawer_3_Front", rect(10.3, 165.6, 20.3, 204.9)}},
         {122, 244}},
        // A cabinet side of a drawn kitchen whose every edge is a common
        // line, held by their tabs alone: to a drawer back, a side under it,
        // a side over it and a base beside it, each smaller than the top
        // over the base, which lies beside the side over it and the
        // cabinet side's corner. Cut from the side under it first, the
        // cabinet side came free with the base, before the top.
        {"a part held by common lines alone beside a top larger than its neighbours",
         {{"Cabinet_Base", rect(51.6, 121.8, 86, 180)},
          {"Cabinet_Top", rect(51.6, 180.6, 86, 240.6)},
          {"Side_Under", rect(16.6, 58.4, 51, 115.2)},
          {"Cabinet_Left_Side", rect(16.6, 115.8, 51, 184.6)},
          {"Side_Over", rect(16.6, 185.2, 51, 242)},
          {"Drawer_Back", rect(7.9, 110.8, 16, 165.1)}},
         {122, 244}},
        // A notched cabinet side whose box (2500 cm²) is larger than the
        // door beside it (2167 cm²), its own outline (1875 cm²) smaller:
        // ranked by their boxes, the door came free first.
        {"a notched part beside a rectangle larger than it but smaller than its box",
         {{"Notched_Side", {{10, 10}, {60, 10}, {60, 35}, {35, 35}, {35, 60}, {10, 60}}},
          {"Door", rect(60.6, 10, 100, 65)}}},
        // A drawer back a centimetre under a boxed-in top, held to it by a
        // joint and to the base under it by a common line's tab: the plan
        // runs the joint while that tab holds the back. Moved after the
        // tab, nearer, the joint's first stroke freed the back and its
        // return ran along the back's edge.
        {"a joint run after the common line's tab that held the part as well",
         {{"Cabinet_Right_Side", rect(61.6, 1, 121, 69.8)},
          {"Cabinet_Top", rect(61.6, 70.4, 121, 130.4)},
          {"Cabinet_Base", rect(71, 131, 121, 190.4)},
          {"Boxed_Top", rect(12.5, 131, 70.4, 191)},
          {"Base_Low", rect(1.6, 1, 61, 61)},
          {"Top_Over", rect(61.3, 191.6, 121, 241.6)},
          {"Base_Middle", rect(11, 61.6, 61, 121.3)},
          {"Top_Over_Left", rect(1.3, 191.6, 60.7, 231.6)},
          {"Drawer_Right_Over", rect(13.9, 232.2, 60.7, 242.2)},
          {"Drawer_Back_Left", rect(2.3, 61.6, 10.4, 135.9)},
          {"Drawer_Right", rect(1.9, 136.5, 11.9, 183.3)},
          {"Drawer_Back", rect(11.7, 121.9, 61, 130)}},
         {122, 244}},
        // A cabinet back and a drawer bottom of 2 mm board, thinner than
        // their 5 mm tabs are tall: over each tab the tool rose 3 mm over
        // the board's top, feeding through air. It rises to the top.
        {"parts of a board thinner than the tabs are tall",
         {{"Cabinet_Back", rect(48.7, 0.7, 121.3, 59.5)}, {"Drawer_Bottom", rect(10, 10, 48.1, 50)}},
         {122, 61},
         "",
         0.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto k = posted("board", [&](const fs::path& dir) { return nested_board(dir, c.parts, c.board, c.thickness); });
        ASSERT_EQ(k->run.status, 0) << k->run.output << k->run.errors;
        ASSERT_EQ(k->jobs.size(), 1u) << k->run.output;
        const auto& job = k->jobs.begin()->second;
        ASSERT_EQ(job.sheet.parts.size(), c.parts.size());
        const auto r = sim::simulate(job.sheet, moves_of(*k, texts_of(job)), options(*k));
        EXPECT_EQ(r.text(), "");
        std::smatch trim;
        std::regex_search(k->run.output, trim, std::regex("TRIM BY HAND - ([^\n]*)"));
        EXPECT_EQ(trim.size() > 1 ? trim[1].str() : "", c.trim);
    }
}

// Boards of generated kitchens as their cut lists laid them, one sheet of
// each kept with its material, thickness and parts as built (holes, notches
// and turns in the nest as they were), where the last cuts went wrong;
// drawn again as plain rectangles on a test board, they cut clean:
// - an MDF side cover whose every edge runs along a common line, held by
//   their tabs to smaller parts alone, and so another cover with an
//   aluminium front between the two, smaller than both: the three came
//   loose together, the front after the first cover. The cover has a tab of
//   its own into the strip of board its drawer fronts leave to the sheet;
// - a plywood side, notched, cut as a closed profile, hung on a notched side
//   a kerf off by a tab in the middle of their common line, and the other
//   side's own tab 8 mm along that line: the other side's chain ran there
//   along its edge, rose over its own tab where the first tab's slopes had
//   cut the board away, 2.7 mm over it;
// - MDF drawer fronts boxed in, each held to a front cut as a closed
//   profile a cutter away by a tab of each opposite: the fronts' chains rose
//   over the tab the closed cut had already shaped, 3.3 mm over its slopes'
//   feet;
// - a plywood side, notched, cut as a closed profile, hung on the side beside
//   it by a tab of its own in the middle of their common line, where the
//   line had a tab of its own too: the two removal passes over that stretch
//   ran one after the other, and the second ran along the side the first
//   had freed;
// - 3 mm plywood sides whose line bores go through them: the bores were
//   read as openings to cut out as well as holes to drill, and the openings'
//   operation, which no cutter of the cut-outs fits, was "not posted";
// - plywood parts whose tabs reach board between kerfs that opens on the
//   frame only round a corner (an L's notch, a strip beside a drawer front):
//   no straight way to the stock's edge passing clear of the parts, the
//   tabs were read as holding nothing, and an L or a front came free while
//   a smaller neighbour still hung on such tabs;
// - a plywood shelf with a common line on every edge, its neighbours all
//   smaller and closing round it, no stretch of its edges open to the sheet:
//   it came free with the last of them, before a side beside it;
// - plywood toekicks a kerf apart beside an L's edge, where a common line
//   along the one ends a few millimetres short of the other: the L's tab
//   there, in the toekicks' cuts, was laid on the kerf between them, which
//   it held shut to the end.
// Every part comes free, nothing else is cut, and every operation is posted.
TEST_F(GcodeSim, GeneratedKitchensBoardsCutTheirPartsFreeAndNothingElse) {
    if (const auto why = morvel::test::gcode_readers_missing(); !why.empty()) MORVEL_SKIP_FOR_WANT_OF(why);
    // The board's description, its file and what the run says is left to
    // trim by hand ("" for nothing).
    struct Board {
        const char* what;
        const char* file;
        const char* trim = "";
    };
    const std::vector<Board> boards = {
        {"a cover held by common lines alone to smaller parts, one of them a front beside another such cover",
         "kitchen_1201_mdf18_sheet2.morvel.json"},
        {"a side's own tab beside the tab a closed neighbour keeps on their common line",
         "kitchen_1291_ply16_sheet6.morvel.json"},
        {"boxed-in fronts' tabs opposite a closed front's", "kitchen_1408_mdf18_sheet1.morvel.json"},
        {"a common line's tab where a closed side keeps its own on the line", "kitchen_1326_ply16_sheet10.morvel.json"},
        {"line bores through 3 mm sides", "kitchen_1326_ply3_sheet1.morvel.json"},
        {"a front's tabs into a strip between kerfs that opens on the frame round a corner, beside an L's notch",
         "kitchen_1241_ply16_sheet12.morvel.json"},
        {"an L's notch open on the frame round a corner, drawer parts beside it", "kitchen_1468_ply16_sheet5.morvel.json"},
        {"drawer parts whose tabs reach board that opens on the frame only round a corner",
         "kitchen_1269_ply16_sheet10.morvel.json"},
        {"a shelf with a common line on every edge, its neighbours all smaller and round it",
         "kitchen_1441_ply16_sheet4.morvel.json"},
        {"an L's tab where the kerf between two toekicks beside it meets its edge", "kitchen_1242_ply16_sheet3.morvel.json"},
        // Held to those alone, it came free with the later of the two,
        // before the sides between.
        {"a drawer side boxed in, held by a joint and a common line to smaller sides alone, beside sides of a size "
         "between",
         "kitchen_1227_ply16_sheet5.morvel.json"},
        // Two passes on one line, read as two holds: the side's common
        // line tab ran after the first had freed the front.
        {"a drawer front held to a drawer side across one cutter by two tabs a little apart along the gap",
         "kitchen_1383_ply16_sheet3.morvel.json"},
        // The joint, seen again from the other front, dropped that front's
        // tab: read as cut away, its pass ran first and freed the larger.
        {"boxed-in drawer fronts joined across one cutter by a tab both closed cuts leave standing",
         "kitchen_149_ply16_sheet3.morvel.json"},
        // Its last hold a joint to a smaller cover, which no rule let free a
        // part: the order cut the joint first and freed the larger cover
        // before the smaller. The smaller cover's last tab to the sheet cut
        // first, the two hang on the joint, which frees them together.
        {"a cover boxed in, held by common lines and a joint to smaller parts alone",
         "kitchen_1715_mdf18_sheet3.morvel.json",
         "Cabinet_MDF_Cover_Side_R_Nested_R180 keeps a 5.5 mm stub of its joint's tab on its edge facing "
         "Cabinet_MDF_Cover_Side_L_Nested_R180"},
        // A drawer side between two drawer backs, held to them by common
        // lines: where no pass might run, the order cut a back's last other
        // hold before the side's line to it, and the back came free first.
        {"a drawer side held by common lines between two larger drawer backs",
         "kitchen_1799_ply16_sheet7.morvel.json",
         "Drawer_6_Back_Nested_R90 keeps a 2.4 mm stub of its joint's tab on its edge facing Drawer_2_Back_Nested_R90"},
        // Its other holds all to smaller parts, each with a part of a size
        // between beside the two, no order frees the cover in turn but with
        // the front through the strip: the front's last tab there freed both,
        // and the cover's own tab there ran along its edge.
        {"a cover hung on a smaller front through a strip of waste between their kerfs",
         "kitchen_1586_mdf18_sheet1.morvel.json",
         "Cabinet_MDF_Cover_Side_L_Nested_R90 keeps the loose waste between it and Drawer_Front_Panel_3_Nested_R90 on "
         "one tab"},
        // Cut off the sheet early, the three hung on each other alone, and
        // whichever line between them went freed a front before the toekick.
        {"a drawer front, a toekick and a front joined by common lines alone, the toekick in the middle",
         "kitchen_1655_ply16_sheet9.morvel.json"},
    };
    for (const auto& board : boards) {
        const std::string what = board.what, file = board.file;
        SCOPED_TRACE(what);
        const auto k = posted("board", [&](const fs::path& dir) {
            const fs::path copy = dir / file;
            fs::copy_file(util::addin_root() / "src/morvel/cam/testdata/boards" / file, copy);
            return copy;
        });
        ASSERT_EQ(k->run.status, 0) << k->run.output << k->run.errors;
        ASSERT_EQ(k->jobs.size(), 1u) << k->run.output;
        const auto& job = k->jobs.begin()->second;
        ASSERT_FALSE(job.sheet.parts.empty());
        EXPECT_EQ(k->run.output.find("not posted"), std::string::npos) << k->run.output;
        const auto r = sim::simulate(job.sheet, moves_of(*k, texts_of(job)), options(*k));
        EXPECT_EQ(r.text(), "");
        std::smatch trim;
        std::regex_search(k->run.output, trim, std::regex("TRIM BY HAND - ([^\n]*)"));
        EXPECT_EQ(trim.size() > 1 ? trim[1].str() : "", board.trim);
    }
}

// G-code edits, line by line.
using Edit = std::function<std::string(const std::string&)>;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string l;
    while (std::getline(in, l)) out.push_back(l);
    return out;
}
std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}
// The word `axis` of a line changed by `f`.
std::string with_axis(const std::string& line, char axis, const std::function<double(double)>& f) {
    const std::regex word(std::string(1, axis) + "(-?[0-9.]+)");
    std::smatch m;
    if (!std::regex_search(line, m, word)) return line;
    return m.prefix().str() + std::string(1, axis) + util::format("%.4f", f(std::stod(m[1]))) + m.suffix().str();
}
bool is_move(const std::string& l) { return l.rfind("G0 ", 0) == 0 || l.rfind("G1 ", 0) == 0 || l.rfind("G2 ", 0) == 0 || l.rfind("G3 ", 0) == 0; }
// The lines of the operation whose comment begins with `op`, each changed by `f`.
std::string in_op(const std::string& text, const std::string& op, const std::function<std::string(const std::string&)>& f) {
    auto lines = lines_of(text);
    bool on = false;
    for (auto& l : lines) {
        if (l.rfind("(", 0) == 0) on = l.rfind("(" + op, 0) == 0;
        if (on && is_move(l)) l = f(l);
    }
    return joined(lines);
}

// `text` with a plunge at (x, y) from Z`from` to Z-5 and back up before the
// spindle stops.
std::string with_plunge(const std::string& text, double x, double y, double from) {
    auto lines = lines_of(text);
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == "M5") {
            lines.insert(lines.begin() + static_cast<long>(i),
                         {util::format("G0 X%.4f Y%.4f Z%.4f", x, y, from), util::format("G1 X%.4f Y%.4f Z-5.0000 F1000.0", x, y),
                          util::format("G0 X%.4f Y%.4f Z25.0000", x, y)});
            break;
        }
    return joined(lines);
}

TEST_F(GcodeSim, PlantedFaultsAreCaught) {
    if (const auto why = morvel::test::gcode_readers_missing(); !why.empty()) MORVEL_SKIP_FOR_WANT_OF(why);
    const Kitchen& k = kitchen("bundled");
    ASSERT_EQ(k.run.status, 0) << k.run.output << k.run.errors;
    // A sheet with drilling, cups, a cutout and its tab removal.
    const Kitchen::Job* job = nullptr;
    std::size_t drill = 0, cup = 0, cutout = 0;
    for (const auto& [name, j] : k.jobs) {
        std::optional<std::size_t> d, c, o;
        for (std::size_t i = 0; i < j.files.size(); ++i) {
            const std::string stem = j.files[i].stem().string();
            if (stem.find("_drill") != std::string::npos && !d) d = i;
            if (stem.find("_cup") != std::string::npos) c = i;
            if (stem.find("cutout-tab_removal") != std::string::npos) o = i;
        }
        if (d && c && o) {
            job = &j, drill = *d, cup = *c, cutout = *o;
            break;
        }
    }
    ASSERT_NE(job, nullptr) << "no sheet with drilling, cups, a cutout and tab removal";
    const auto texts = texts_of(*job);
    const std::string cut_op = texts[cutout].find("(Cutout [shared edges]") != std::string::npos ? "Cutout [shared edges]" : "Cutout";
    // A spot inside the largest part, away from its holes.
    const sim::Part* big = &job->sheet.parts.front();
    for (const auto& p : job->sheet.parts)
        if (p.area() > big->area()) big = &p;
    double bx0 = 1e300, by0 = 1e300, bx1 = -1e300, by1 = -1e300;
    for (const auto& q : big->outline) bx0 = std::min(bx0, q.x), by0 = std::min(by0, q.y), bx1 = std::max(bx1, q.x), by1 = std::max(by1, q.y);
    const double hx = (bx0 + bx1) / 2 + 7.3, hy = (by0 + by1) / 2 + 11.9;

    struct Plant {
        const char* what;
        sim::Kind expect;
        std::function<std::vector<std::string>(std::vector<std::string>)> edit;
    };
    const std::vector<Plant> plants = {
        {"a rapid below the material", sim::Kind::RapidIntoMaterial,
         [&](std::vector<std::string> t) {
             auto lines = lines_of(t[cutout]);
             // Down into the sheet right after the spindle starts, then on at that height.
             for (std::size_t i = 0; i < lines.size(); ++i)
                 if (lines[i].rfind("M3 ", 0) == 0) {
                     lines.insert(lines.begin() + static_cast<long>(i) + 1, "G0 Z-1.0000");
                     break;
                 }
             t[cutout] = joined(lines);
             return t;
         }},
        {"an outline moved 2 mm", sim::Kind::Gouge,
         [&](std::vector<std::string> t) {
             t[cutout] = in_op(t[cutout], cut_op, [](const std::string& l) { return with_axis(l, 'X', [](double x) { return x + 2; }); });
             return t;
         }},
        {"an extra hole", sim::Kind::Gouge,
         [&](std::vector<std::string> t) {
             t[drill] = with_plunge(t[drill], hx, hy, 25);
             return t;
         }},
        {"a cut 2.5 mm too deep", sim::Kind::TooDeep,
         [&](std::vector<std::string> t) {
             double lowest = 0;
             in_op(t[cutout], cut_op, [&](const std::string& l) {
                 with_axis(l, 'Z', [&](double z) { return lowest = std::min(lowest, z); });
                 return l;
             });
             t[cutout] = in_op(t[cutout], cut_op, [&](const std::string& l) {
                 return with_axis(l, 'Z', [&](double z) { return z <= lowest + 1e-6 ? z - 2.5 : z; });
             });
             return t;
         }},
        {"a tab removal missing", sim::Kind::NotFree,
         [&](std::vector<std::string> t) {
             t[cutout] = in_op(t[cutout], "Tab removal", [](const std::string& l) {
                 // Every move of the operation kept above the sheet.
                 return with_axis(l, 'Z', [](double z) { return std::max(z, 25.0); });
             });
             return t;
         }},
        {"a drill 2 mm short", sim::Kind::HoleWrong,
         [&](std::vector<std::string> t) {
             auto lines = lines_of(t[drill]);
             for (auto& l : lines)
                 if (l.rfind("G1 ", 0) == 0 && l.find("Z-") != std::string::npos) {
                     l = with_axis(l, 'Z', [](double z) { return z + 2; });
                     break;
                 }
             t[drill] = joined(lines);
             return t;
         }},
        {"cups 0.3 mm off centre", sim::Kind::HoleWrong,
         [&](std::vector<std::string> t) {
             auto lines = lines_of(t[cup]);
             for (auto& l : lines)
                 if (is_move(l)) l = with_axis(l, 'X', [](double x) { return x + 0.3; });
             t[cup] = joined(lines);
             return t;
         }},
        {"a tab removal run twice", sim::Kind::CutsNothing,
         [&](std::vector<std::string> t) {
             // The operation's comment and moves again before the spindle stops.
             auto lines = lines_of(t[cutout]);
             std::vector<std::string> again;
             bool on = false;
             for (const auto& l : lines) {
                 if (l.rfind("(", 0) == 0) on = l.rfind("(Tab removal", 0) == 0;
                 if (on && (l.rfind("(", 0) == 0 || is_move(l))) again.push_back(l);
             }
             for (std::size_t i = lines.size(); i-- > 0;)
                 if (lines[i] == "M5") {
                     lines.insert(lines.begin() + static_cast<long>(i), again.begin(), again.end());
                     break;
                 }
             t[cutout] = joined(lines);
             return t;
         }},
        {"a plunge from over the stock top into the cut kerf", sim::Kind::FeedInAir,
         [&](std::vector<std::string> t) {
             // Where the cutout's deepest cut ran, down from 2 mm over the top
             // at the end of the run.
             double lowest = 0;
             std::string at;
             in_op(t[cutout], cut_op, [&](const std::string& l) {
                 double z = 0;
                 with_axis(l, 'Z', [&](double v) { return z = v; });
                 if (l.rfind("G1 ", 0) == 0 && z < lowest - 1e-9 && l.find('X') != std::string::npos) lowest = z, at = l;
                 return l;
             });
             double x = 0, y = 0;
             with_axis(at, 'X', [&](double v) { return x = v; });
             with_axis(at, 'Y', [&](double v) { return y = v; });
             t[cutout] = with_plunge(t[cutout], x, y, 2);
             return t;
         }},
        {"drilling after the cutout", sim::Kind::DrilledAfterFree,
         [&](std::vector<std::string> t) {
             const std::string d = t[drill];
             t.erase(t.begin() + static_cast<long>(drill));
             t.push_back(d);
             return t;
         }},
    };
    const auto clean = sim::simulate(job->sheet, moves_of(k, texts), options(k));
    ASSERT_TRUE(clean.findings.empty()) << clean.text();
    for (const auto& p : plants) {
        SCOPED_TRACE(p.what);
        const auto r = sim::simulate(job->sheet, moves_of(k, p.edit(texts)), options(k));
        EXPECT_TRUE(r.has(p.expect)) << "expected " << sim::kind_name(p.expect) << ", found:\n" << r.text();
    }
}

// A 6 mm tool, T1, whose feeds are looked at for air.
sim::Options air_checked() {
    sim::Options o;
    o.tool_dia_mm = {{1, 6.0}};
    o.air_mm = 2.01;
    return o;
}

// Two kerfs cut through a board leave a sliver 0.1 mm wide between them,
// between the centres of the half-millimetre cells: a feed over it runs
// over board, not in air, as the fine second look sees; a feed more than
// 2 mm over its top, or one along a kerf over the cut through only, runs in
// air, and so does the feed over it when the second look is as coarse as
// the cells. Kerfs meeting with no centre of the fine grid between them
// leave air, also where the first one's edge falls on a centre exactly.
TEST(GcodeSimSheet, AFeedOverASliverNarrowerThanACellRunsOverBoard) {
    sim::Sheet sheet;
    sheet.name = "S";
    sheet.x1 = 100, sheet.y1 = 100, sheet.thickness = 16;
    auto feed = [](double x0, double y0, double z0, double x1, double y1, double z1) {
        sim::Move m;
        m.rapid = false, m.tool = 1, m.feed = 1000, m.op = "Cutout";
        m.x0 = x0, m.y0 = y0, m.z0 = z0, m.x1 = x1, m.y1 = y1, m.z1 = z1;
        return m;
    };
    // Ø6 mm kerfs on x = 40 and x = 46.1: the board stands from 42.998 to
    // 43.102 (the cells' centres lie at 42.75 and 43.25).
    struct Case {
        const char* what;
        std::array<double, 2> kerfs;
        double x, z, fine_mm;
        bool air;
    };
    // (40.183 + 2.998 is the centre 43.181; the second kerf's edge lies
    // 0.5 um past it, short of the next centre.)
    const std::vector<Case> cases = {
        {"over the sliver", {40.0, 46.1}, 43.05, -1.0, 0.002, false},
        {"over the sliver, 2.5 mm over its top", {40.0, 46.1}, 43.05, 2.5, 0.002, true},
        {"along a kerf, over the cut through only", {40.0, 46.1}, 40.0, -1.0, 0.002, true},
        {"over the sliver, looked at as coarsely as the cells", {40.0, 46.1}, 43.05, -1.0, 0.5, true},
        {"over kerfs meeting between centres, the first ending on one", {40.183, 46.1795}, 43.18, -1.0, 0.002, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<sim::Move> moves;
        for (const double x : c.kerfs) {
            moves.push_back(feed(x, 20, 0, x, 20, -16.5));
            moves.push_back(feed(x, 20, -16.5, x, 80, -16.5));
        }
        moves.push_back(feed(c.x, 40, c.z, c.x, 60, c.z));
        sim::Options o = air_checked();
        o.fine_cell_mm = c.fine_mm;
        const auto r = sim::simulate(sheet, moves, o);
        EXPECT_EQ(r.has(sim::Kind::FeedInAir), c.air) << r.text();
        // Only the last move can run in air.
        for (const auto& f : r.findings) EXPECT_NE(f.what.find("move 4 "), std::string::npos) << f.what;
    }
}

// A pass meeting a kerf cut through earlier along its way: a level line
// under 2 cm over it, between feeds that cut, is a bridge when bridges are
// allowed; a longer one, one that ends the pass, or one after another line
// in air runs in air.
TEST(GcodeSimSheet, AShortLineOverACutThroughBetweenTwoCutsIsABridge) {
    sim::Sheet sheet;
    sheet.name = "S";
    sheet.x1 = 100, sheet.y1 = 100, sheet.thickness = 16;
    auto move = [](bool rapid, double x0, double y0, double z0, double x1, double y1, double z1) {
        sim::Move m;
        m.rapid = rapid, m.tool = 1, m.feed = rapid ? 0 : 1000, m.op = "Cutout";
        m.x0 = x0, m.y0 = y0, m.z0 = z0, m.x1 = x1, m.y1 = y1, m.z1 = z1;
        return m;
    };
    struct Case {
        const char* what;
        std::vector<double> ys;  // the pass's way along the kerf at Z-5, from y = 10
        bool then_cuts;          // the pass then feeds on across the board
        std::optional<double> bridge_mm;
        bool air;
    };
    const std::vector<Case> cases = {
        {"an 18 mm line", {25, 43}, true, 20.0, false},
        {"an 18 mm line, no bridge allowed", {25, 43}, true, std::nullopt, true},
        {"a 24 mm line", {25, 49}, true, 20.0, true},
        {"an 18 mm line ending the pass", {25, 43}, false, 20.0, true},
        {"a 15 mm line after another", {25, 40, 55}, true, 20.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The kerf on x = 50 from y = 20 to y = 80, cut through.
        std::vector<sim::Move> moves = {move(true, 50, 20, 5, 50, 20, 2), move(false, 50, 20, 2, 50, 20, -16.5),
                                        move(false, 50, 20, -16.5, 50, 80, -16.5), move(true, 50, 80, -16.5, 50, 80, 5),
                                        move(true, 50, 80, 5, 50, 10, 5), move(false, 50, 10, 2, 50, 10, -5)};
        double y = 10;
        for (const double to : c.ys) {
            moves.push_back(move(false, 50, y, -5, 50, to, -5));
            y = to;
        }
        if (c.then_cuts) moves.push_back(move(false, 50, y, -5, 70, y, -5));
        moves.push_back(move(true, moves.back().x1, y, -5, moves.back().x1, y, 5));
        sim::Options o = air_checked();
        o.bridge_mm = c.bridge_mm;
        const auto r = sim::simulate(sheet, moves, o);
        EXPECT_EQ(r.has(sim::Kind::FeedInAir), c.air) << r.text();
    }
}

// A ramp down a board, and a later feed along it a little higher: under
// the back of the later tool the board stands as high as the ramp's tool
// stood there, so the feed runs 2 mm over it when 2 mm higher (the second
// look takes each short piece of the ramp at its own heights, not all of it
// at its lower end), and in air 2.1 mm higher.
TEST(GcodeSimSheet, AFeedAlongAnEarlierRampIsMeasuredFromItsSurface) {
    sim::Sheet sheet;
    sheet.name = "S";
    sheet.x1 = 100, sheet.y1 = 100, sheet.thickness = 16;
    auto feed = [](double y0, double z0, double y1, double z1) {
        sim::Move m;
        m.rapid = false, m.tool = 1, m.feed = 1000, m.op = "Cutout";
        m.x0 = 50, m.y0 = y0, m.z0 = z0, m.x1 = 50, m.y1 = y1, m.z1 = z1;
        return m;
    };
    auto ramp = [](double y) { return -(y - 20) / 6; };
    for (const auto& [over, air] : {std::pair{2.0, false}, std::pair{2.1, true}}) {
        SCOPED_TRACE(over);
        const std::vector<sim::Move> moves = {feed(20, 0, 80, ramp(80)), feed(30, ramp(30) + over, 70, ramp(70) + over)};
        const auto r = sim::simulate(sheet, moves, air_checked());
        EXPECT_EQ(r.has(sim::Kind::FeedInAir), air) << r.text();
    }
}

// Two parts 20 mm apart on a 16 mm board, a small one and a large one, each
// freed by a kerf cut through round it: the small one freed first passes,
// the large one first is out of order; a cut beside the small one once it
// is free is found when asked; a tab-removal pass that lowers the board but
// cuts it through nowhere cuts no tab; a rapid down over the 0.1 mm sliver
// two kerfs leave meets it.
TEST(GcodeSimSheet, NeighboursFreeSmallestFirstAndNothingIsCutBesideAFreePart) {
    sim::Sheet sheet;
    sheet.name = "S";
    sheet.x1 = 200, sheet.y1 = 100, sheet.thickness = 16;
    auto part = [](const char* name, double x0, double y0, double x1, double y1) {
        sim::Part p;
        p.name = name, p.top = 0, p.bottom = -16;
        p.outline = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        return p;
    };
    sheet.parts = {part("small", 10, 10, 20, 20), part("large", 40, 10, 70, 40)};
    auto move = [](bool rapid, const char* op, double x0, double y0, double z0, double x1, double y1, double z1) {
        sim::Move m;
        m.rapid = rapid, m.tool = 1, m.feed = rapid ? 0 : 1000, m.op = op;
        m.x0 = x0, m.y0 = y0, m.z0 = z0, m.x1 = x1, m.y1 = y1, m.z1 = z1;
        return m;
    };
    // A kerf through round a part's box, 3 mm out: down, round, up.
    auto round = [&](const sim::Part& p) {
        const double x0 = p.outline[0].x - 3, y0 = p.outline[0].y - 3, x1 = p.outline[2].x + 3, y1 = p.outline[2].y + 3;
        return std::vector<sim::Move>{move(true, "Cutout", x0, y0, 5, x0, y0, 2),
                                      move(false, "Cutout", x0, y0, 2, x0, y0, -16.5),
                                      move(false, "Cutout", x0, y0, -16.5, x1, y0, -16.5),
                                      move(false, "Cutout", x1, y0, -16.5, x1, y1, -16.5),
                                      move(false, "Cutout", x1, y1, -16.5, x0, y1, -16.5),
                                      move(false, "Cutout", x0, y1, -16.5, x0, y0, -16.5),
                                      move(true, "Cutout", x0, y0, -16.5, x0, y0, 5)};
    };
    auto then = [](std::vector<sim::Move> a, const std::vector<sim::Move>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const auto small_first = then(round(sheet.parts[0]), round(sheet.parts[1]));
    // A tab-removal pass 5 mm deep over board nobody cut, its tool's edge on
    // the small part's corner.
    const std::vector<sim::Move> beside = {move(true, "Tab removal", 120, 22, 5, 23, 22, 5),
                                           move(false, "Tab removal", 23, 22, 5, 23, 22, -5),
                                           move(false, "Tab removal", 23, 22, -5, 23, 60, -5),
                                           move(true, "Tab removal", 23, 60, -5, 23, 60, 5)};
    // Kerfs through on x = 100 and x = 106.1, a rapid down between them.
    const std::vector<sim::Move> kerfs = {move(true, "Cutout", 100, 20, 5, 100, 20, 2),
                                          move(false, "Cutout", 100, 20, 2, 100, 20, -16.5),
                                          move(false, "Cutout", 100, 20, -16.5, 100, 80, -16.5),
                                          move(true, "Cutout", 100, 80, -16.5, 100, 80, 5),
                                          move(true, "Cutout", 100, 80, 5, 106.1, 80, 5),
                                          move(false, "Cutout", 106.1, 80, 5, 106.1, 80, -16.5),
                                          move(false, "Cutout", 106.1, 80, -16.5, 106.1, 20, -16.5),
                                          move(true, "Cutout", 106.1, 20, -16.5, 106.1, 20, 5)};
    // The small part cut round from the middle of its lower edge, the pass
    // going on where it closes: on along that edge (the tool in its kerf),
    // or fed up where it stands.
    auto round_on = [&](const sim::Move& more) {
        return std::vector<sim::Move>{move(true, "Cutout", 15, 7, 5, 15, 7, 2),
                                      move(false, "Cutout", 15, 7, 2, 15, 7, -16.5),
                                      move(false, "Cutout", 15, 7, -16.5, 23, 7, -16.5),
                                      move(false, "Cutout", 23, 7, -16.5, 23, 23, -16.5),
                                      move(false, "Cutout", 23, 23, -16.5, 7, 23, -16.5),
                                      move(false, "Cutout", 7, 23, -16.5, 7, 7, -16.5),
                                      move(false, "Cutout", 7, 7, -16.5, 15, 7, -16.5),
                                      more,
                                      move(true, "Cutout", more.x1, more.y1, more.z1, more.x1, more.y1, 5)};
    };
    const auto on_along = then(round_on(move(false, "Cutout", 15, 7, -16.5, 20, 7, -16.5)), round(sheet.parts[1]));
    const auto fed_up = then(round_on(move(false, "Cutout", 15, 7, -16.5, 15, 7, -10)), round(sheet.parts[1]));
    const std::vector<sim::Move> into_sliver = {move(true, "Cutout", 103.05, 50, 5, 103.05, 50, -10)};
    const std::vector<sim::Move> on_a_kerf = {move(true, "Cutout", 100, 50, 5, 100, 50, -10)};
    // A kerf through along a row of cell centres, ending at x = 130.25
    // (its tool's rim passes a hair inside the centre at x = 127.25), and a
    // rapid down into its end 5 um short of it, as the host enters a
    // contour in a common line's kerf whose end it prints 5 um apart
    // (0.1 mm short, its rim cuts board).
    const std::vector<sim::Move> end_kerf = {move(true, "Cutout", 160, 90.25, 5, 160, 90.25, 2),
                                             move(false, "Cutout", 160, 90.25, 2, 160, 90.25, -16.5),
                                             move(false, "Cutout", 160, 90.25, -16.5, 130.25, 90.25, -16.5),
                                             move(true, "Cutout", 130.25, 90.25, -16.5, 130.25, 90.25, 5)};
    auto down_at = [&](double x) { return std::vector<sim::Move>{move(true, "Cutout", x, 90.25, 5, x, 90.25, -10)}; };
    struct Case {
        const char* what;
        std::vector<sim::Move> moves;
        std::optional<double> clear_mm;
        std::vector<sim::Kind> found;
    };
    const std::vector<Case> cases = {
        {"the small part first", small_first, 6.0, {}},
        {"the large part first", then(round(sheet.parts[1]), round(sheet.parts[0])), 6.0, {sim::Kind::FreedOutOfOrder}},
        {"a tab pass beside the free small part", then(small_first, beside), 6.0,
         {sim::Kind::CutsNothing, sim::Kind::CutBesideFreed}},
        {"the same, not asked for", then(small_first, beside), std::nullopt, {sim::Kind::CutsNothing}},
        {"the pass that freed the small part run on in its kerf", on_along, 6.0, {sim::Kind::CutBesideFreed}},
        {"the pass that freed the small part fed up where it stands", fed_up, 6.0, {}},
        {"a rapid down over a sliver", then(then(small_first, kerfs), into_sliver), 6.0, {sim::Kind::RapidIntoMaterial}},
        {"a rapid down on a kerf", then(then(small_first, kerfs), on_a_kerf), 6.0, {}},
        {"a rapid down 5 um short of a kerf's end", then(then(small_first, end_kerf), down_at(130.245)), 6.0, {}},
        {"a rapid down 0.1 mm short of a kerf's end", then(then(small_first, end_kerf), down_at(130.15)), 6.0,
         {sim::Kind::RapidIntoMaterial}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Options o;
        o.tool_dia_mm = {{1, 6.0}};
        o.must_cut = {"Tab removal"};
        o.freed_clear_mm = c.clear_mm;
        const auto r = sim::simulate(sheet, c.moves, o);
        std::vector<sim::Kind> found;
        for (const auto& f : r.findings)
            if (std::find(found.begin(), found.end(), f.kind) == found.end()) found.push_back(f.kind);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.found) << r.text();
    }
}

// A Ø5 blind hole whose rim meets its part's edge (the top hole of a line
// bore on a side that ends under the top panel), drilled, then the part cut
// out along that edge: a cut-out beside the edge leaves its wall whole,
// though the cells at the edge hold some of the kerf; one 0.3 mm into the
// part cuts its wall.
TEST(GcodeSimSheet, AHoleWhoseRimMeetsItsPartsEdgeKeepsItsWallBesideTheCutOut) {
    sim::Sheet sheet;
    sheet.name = "S";
    sheet.x1 = 100, sheet.y1 = 100, sheet.thickness = 16;
    sim::Part p;
    p.name = "Side", p.top = 0, p.bottom = -16;
    // Its top edge at y 62.8, between the cells' centres 62.75 and 63.25.
    p.outline = {{10, 10}, {80, 10}, {80, 62.8}, {10, 62.8}};
    p.up = {{0, {p.outline}}};
    p.holes = {{40, 60.3, 5, 0, -11}};
    sheet.parts = {p};
    auto move = [](bool rapid, int tool, double x0, double y0, double z0, double x1, double y1, double z1) {
        sim::Move m;
        m.rapid = rapid, m.tool = tool, m.feed = rapid ? 0 : 500, m.op = tool == 1 ? "Drill" : "Cutout";
        m.x0 = x0, m.y0 = y0, m.z0 = z0, m.x1 = x1, m.y1 = y1, m.z1 = z1;
        return m;
    };
    for (const auto& [into_mm, wrong] : {std::pair{0.0, false}, std::pair{0.3, true}}) {
        SCOPED_TRACE(into_mm);
        const double y = 62.8 + 3 - into_mm;
        const std::vector<sim::Move> moves = {move(true, 1, 40, 60.3, 5, 40, 60.3, 1),
                                              move(false, 1, 40, 60.3, 1, 40, 60.3, -11),
                                              move(true, 1, 40, 60.3, -11, 40, 60.3, 5),
                                              move(true, 2, 0, y, 5, 0, y, 1),
                                              move(false, 2, 0, y, 1, 0, y, -16.5),
                                              move(false, 2, 0, y, -16.5, 100, y, -16.5),
                                              move(true, 2, 100, y, -16.5, 100, y, 5)};
        sim::Options o;
        o.tool_dia_mm = {{1, 5.0}, {2, 6.0}};
        const auto r = sim::simulate(sheet, moves, o);
        EXPECT_EQ(r.has(sim::Kind::HoleWrong), wrong) << r.text();
    }
}

// The laid bodies keep a circle's arcs as arcs ([x, y, cx, cy, sweep], cm);
// the reader turns each into chords on the circle, none more than 0.2 µm
// inside it, turning the way its sweep says. A setup without bodies, or an
// arc that cannot be one, is refused.
TEST(GcodeSimSheet, ArcsAreReadAsFineChordsTurningTheirWay) {
    // A 10 x 6 cm part, its corner at (10, 6) rounded by 1 cm (a quarter
    // turn counter-clockwise), a 0.5 cm hole at (3, 3) whose rim turns
    // clockwise, and its floor 0.6 cm down.
    const auto setup = util::OrderedJson::parse(R"({"name": "S", "stock": {"min": [0, 0, -1.8], "max": [12, 8, 0]},
        "bodies": [{"name": "P", "top": 0, "bottom": -1.8,
            "outline": [[0, 0], [10, 0], [10, 5, 9, 5, 1.5707963267948966], [9, 6], [0, 6]],
            "up": [{"z": 0, "loops": [[[0, 0], [10, 0], [10, 5, 9, 5, 1.5707963267948966], [9, 6], [0, 6]],
                                       [[3.25, 3, 3, 3, -6.283185307179586]]]},
                   {"z": -0.6, "loops": [[[3.25, 3, 3, 3, 6.283185307179586]]]}],
            "holes": [{"x": 3, "y": 3, "diameter": 0.5, "top": 0, "bottom": -0.6}]}]})");
    const sim::Sheet sheet = sim::sheet_of(setup);
    ASSERT_EQ(sheet.parts.size(), 1u);
    const sim::Part& p = sheet.parts[0];
    EXPECT_NEAR(p.area(), 6000 - 100 + 25 * 3.14159265358979, 0.01);  // mm²
    ASSERT_EQ(p.up.size(), 2u);
    // The rim once round clockwise, the floor counter-clockwise.
    for (const auto& [loop, turns] : {std::pair{p.up[0].loops.at(1), -1.0}, std::pair{p.up[1].loops.at(0), 1.0}}) {
        ASSERT_GT(loop.size(), 100u);
        double turned = 0;
        for (std::size_t i = 0; i < loop.size(); ++i) {
            const sim::P2 a = loop[i], b = loop[(i + 1) % loop.size()];
            EXPECT_NEAR(std::hypot(a.x - 30, a.y - 30), 2.5, 1e-9);
            EXPECT_LE(2.5 - std::hypot((a.x + b.x) / 2 - 30, (a.y + b.y) / 2 - 30), 2e-4);
            turned += std::remainder(std::atan2(b.y - 30, b.x - 30) - std::atan2(a.y - 30, a.x - 30), 2 * 3.14159265358979);
        }
        EXPECT_NEAR(turned, turns * 2 * 3.14159265358979, 1e-9);
    }

    auto refused = [&](const std::string& edit) {
        auto bad = setup;
        if (edit == "no bodies") bad.erase("bodies");
        if (edit == "no radius") bad["bodies"][0]["outline"][2] = {9, 5, 9, 5, 1.57};
        if (edit == "more than a turn") bad["bodies"][0]["outline"][2][4] = 7.0;
        try {
            sim::sheet_of(bad);
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(refused("no bodies"), "the CAM dump of S holds no laid bodies (post-gcode --laid-bodies writes them)");
    EXPECT_EQ(refused("no radius"), "an arc of the laid bodies cannot be read");
    EXPECT_EQ(refused("more than a turn"), "an arc of the laid bodies cannot be read");
}

}  // namespace

