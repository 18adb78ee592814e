// CTest label: orchestrator
#include "morvel/planning/handlers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/base.h"
#include "host/core/application.h"
#include "host/core/inputs.h"
#include "host/fusion/design.h"
#include "host/fusion/exchange.h"
#include "host/fusion/fusion.h"
#include "host/core/command_driver.h"
#include "host/core/controls.h"
#include "morvel/core/log.h"
#include "morvel/planning/batch_read.h"
#include "morvel/addin_tests/test_support_orchestrator.h"
#include "morvel/builders/features.h"
#include "morvel/shell/hostlink.h"
#include "morvel/pure/standards_store/standards.h"
#include "morvel/pure/standards_store/test_support_settings.h"
#include "testing/testing.h"
#include "units.h"
#include "util/format.h"
#include "util/text.h"

namespace core = host::core;
namespace fusion = host::fusion;
using host::Ptr;

namespace {

using morvel::test_orchestrator::Orchestrator;
using morvel::test_orchestrator::P;

TEST_F(Orchestrator, SingleFramelessBaseCabinet) {
    auto& run = open();
    run.set_value("cabinetWidth", 60.0);
    run.set_value("cabinetDepth", 58.0);
    run.set_value("cabinetHeight", 72.0);
    run.pick("cabinetInterior", "Shelf");
    ok_single();
    ASSERT_EQ(root->occurrences()->count(), 1u);
    auto cab = cabinet("Cabinet");
    ASSERT_TRUE(cab);
    EXPECT_EQ(names(cab), (std::vector<std::string>{"Cabinet_Base", "Cabinet_Left_Side", "Cabinet_Right_Side",
                                                    "Cabinet_Back", "Cabinet_Top", "Cabinet_Shelf_1",
                                                    "Cabinet_Door"}));
    auto box = cab->boundingBox();
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->maxPoint()->x() - box->minPoint()->x(), 60.0, 0.5);
    const auto s = summaries();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(util::startswith(s[0].text, "Built 1 cabinet.")) << s[0].text;
}

// The builders follow the standard that is active when the build runs: a
// wider door reveal narrows the leaf, and with line boring off the shelf
// gets its own pins only.
TEST_F(Orchestrator, TheBuildersFollowTheActiveStandard) {
    auto standard = morvel::standards::MORVEL_DEFAULT();
    morvel::standards::set_in(standard, "reveals.door_side_gap", 1.0);
    morvel::standards::set_in(standard, "system32.line_bore", false);
    morvel::standards::set_active(standard);
    auto& run = open();
    run.set_value("cabinetWidth", 60.0);
    run.set_value("cabinetDepth", 58.0);
    run.set_value("cabinetHeight", 72.0);
    run.pick("cabinetInterior", "Shelf");
    ok_single();
    auto cab = cabinet("Cabinet");
    ASSERT_TRUE(cab);
    Ptr<fusion::BRepBody> door, side;
    for (std::size_t i = 0; i < cab->bRepBodies()->count(); ++i) {
        auto b = cab->bRepBodies()->item(i);
        if (b->name() == "Cabinet_Door") door = b;
        if (b->name() == "Cabinet_Left_Side") side = b;
    }
    ASSERT_TRUE(door && side);
    const auto bb = door->boundingBox();
    EXPECT_NEAR(bb->maxPoint()->x() - bb->minPoint()->x(), 60.0 - 2 * 1.0, 1e-6);
    std::size_t bores = 0;
    for (const auto& r : morvel::features::stored(side))
        if (r.value("type", "") == "line_bore") ++bores;
    EXPECT_EQ(bores, 0u);
}

// Each project type of the single tab builds in its own component at the
// origin and is counted once.
TEST_F(Orchestrator, EachSingleProjectTypeIsBuilt) {
    struct Case {
        const char* type;
        const char* corner;  // cornerType, or none
        double width, height, depth;
    } cases[] = {
        {"Corner Cabinet", "Left Corner", 100, 72, 58},
        {"Corner Cabinet", "L-Shape", 90, 72, 58},
        {"Oven & Microwave Cabinet", nullptr, 60, 220, 58},
        {"Fridge Cabinet", nullptr, 70, 220, 60},
        {"Toekick", nullptr, 60, 72, 58},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.corner ? std::string(" ") + c.corner : ""));
        host::test::reset();
        host::test::set_strict(false);
        morvel::hostlink::run();
        core::Application::get()->documents()->add();
        design = fusion::Design::cast(core::Application::get()->activeProduct());
        root = design->rootComponent();
        auto& run = open();
        run.pick("projectType", c.type);
        if (c.corner) run.pick("cornerType", c.corner);
        run.set_value("cabinetWidth", c.width);
        run.set_value("cabinetHeight", c.height);
        run.set_value("cabinetDepth", c.depth);
        ok_single();
        ASSERT_EQ(root->occurrences()->count(), 1u);
        auto cab = cabinet(c.type);
        ASSERT_TRUE(cab);
        EXPECT_GE(names(cab).size(), 1u);
        const auto s = summaries();
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].text.rfind("Built 1 cabinet.", 0), 0u) << s[0].text;
        morvel::hostlink::stop();
    }
}

TEST_F(Orchestrator, SingleBuildWithAHostFailureCountsItFailed) {
    open();
    host::test::FaultRule rule;
    rule.member = "ExtrudeFeatures::add";
    rule.nth = 1;
    host::test::add_fault(rule);
    ok_single();
    const auto s = summaries();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(util::startswith(s[0].text, "Built 0 cabinets. 1 failed.")) << s[0].text;
    EXPECT_NE(s[0].text.find("Failed: Cabinet: "), std::string::npos) << s[0].text;
}

TEST_F(Orchestrator, RectangleWithHeightAndDrawerCodes) {
    auto sk = rect_sketch("Base run", {{0, 0, 60, 58}}, {{"720mm 3D", {10, 20}}});
    auto& run = open();
    run.select("rectSel", sk->profiles()->item(0));
    run.set_check("batchCountertop", false);
    ASSERT_TRUE(run.ok());
    EXPECT_FALSE(cabinet("Countertops"));
    auto cab = cabinet("Cabinet 1");
    ASSERT_TRUE(cab);
    const auto n = names(cab);
    int boxes = 0;
    for (const auto& name : n) boxes += util::startswith(name, "Drawer_") && util::endswith(name, "_Base") ? 1 : 0;
    EXPECT_EQ(boxes, 3) << util::join(n, ", ");
    auto box = cab->boundingBox();
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->maxPoint()->z(), 72.0, 1e-6) << util::join(n, ", ");
    const auto s = summaries();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(util::startswith(s[0].text, "Built 1 cabinet.")) << s[0].text;
}

// A frame drawn 2 degrees off square is squared (width kept) and warned about
// once, in the summary.
TEST_F(Orchestrator, OffSquareFrameIsSquaredWithOneWarning) {
    auto sk = root->sketches()->add(root->xYConstructionPlane());
    sk->name("Skew");
    const double a = 2.0 * 3.14159265358979323846 / 180.0;
    const auto p0 = P(0, 0), p1 = P(60, 0), p3 = P(-58 * std::sin(a), 58 * std::cos(a));
    const auto p2 = P(60 - 58 * std::sin(a), 58 * std::cos(a));
    auto lines = sk->sketchCurves()->sketchLines();
    auto l0 = lines->addByTwoPoints(p0, p1);
    auto l1 = lines->addByTwoPoints(l0->endSketchPoint(), p2);
    auto l2 = lines->addByTwoPoints(l1->endSketchPoint(), p3);
    lines->addByTwoPoints(l2->endSketchPoint(), l0->startSketchPoint());
    ASSERT_EQ(sk->profiles()->count(), 1u);
    auto& run = open();
    run.select("rectSel", sk->profiles()->item(0));
    run.set_check("batchMdfCovers", false);  // end covers would move the carcass in from the drawn line
    ASSERT_TRUE(run.ok());
    const auto s = summaries();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].text.rfind("Built 1 cabinet.", 0), 0u) << s[0].text;
    EXPECT_NE(s[0].text.find("degrees off square; it is built square, its width kept"), std::string::npos)
        << s[0].text;
    EXPECT_NE(s[0].text.find("Skew"), std::string::npos) << s[0].text;
    // The width direction stays along the drawn front edge; depth is square to it.
    auto m = root->occurrences()->item(0)->transform();
    const double expected[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) EXPECT_NEAR(m->getCell(r, col), expected[r][col], 1e-9) << r << col;
    EXPECT_NEAR(m->translation()->x(), 0.0, 1e-9);
}

// A fridge and an oven tower drawn as rectangles go to their own builders;
// the countertop is laid over the base cabinet only.
TEST_F(Orchestrator, FridgeAndTowerCodesGoToTheirBuilders) {
    auto sk = rect_sketch("Tall", {{0, 0, 70, 60}, {70, 0, 130, 60}, {130, 0, 190, 60}},
                          {{"F400 2200mm", {10, 20}}, {"MO OV600 MW400 2200mm", {80, 20}}, {"2D", {140, 20}}});
    auto& run = open();
    for (std::size_t i = 0; i < 3; ++i) run.select("rectSel", sk->profiles()->item(i));
    ASSERT_TRUE(run.ok());
    const auto s = summaries();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(util::startswith(s[0].text, "Built 3 cabinets. Countertop bodies: 1.")) << s[0].text;
    for (const char* name : {"Cabinet 1", "Cabinet 2"}) {
        auto cab = cabinet(name);
        ASSERT_TRUE(cab) << name;
        EXPECT_NEAR(cab->boundingBox()->maxPoint()->z(), 220.0, 0.5) << name;
    }
    auto box = cabinet("Countertops")->bRepBodies()->item(0)->boundingBox();
    EXPECT_NEAR(box->minPoint()->x(), 130.0, 1e-6);
    EXPECT_NEAR(box->maxPoint()->x(), 190.0, 1e-6);
}

// One of three cabinets fails in the host: the other two are built and
// counted, the failed one is named, and there is one summary box.
TEST_F(Orchestrator, OneOfThreeFailingGivesTwoBuiltOneFailed) {
    auto sk = rect_sketch("Run", {{0, 0, 60, 58}, {60, 0, 120, 58}, {120, 0, 180, 58}});
    auto& run = open();
    ASSERT_EQ(sk->profiles()->count(), 3u);
    for (std::size_t i = 0; i < 3; ++i) run.select("rectSel", sk->profiles()->item(i));
    host::test::FaultRule rule;
    rule.member = "Component::sketches";  // the builder's first panel sketch in that cabinet
    rule.object_name = "Cabinet 2";
    host::test::add_fault(rule);
    ASSERT_TRUE(run.ok());
    const auto s = summaries();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(host::test::message_boxes().size(), 1u) << "the summary is the run's only box";
    EXPECT_TRUE(util::startswith(s[0].text, "Built 2 cabinets. 1 failed.")) << s[0].text;
    EXPECT_NE(s[0].text.find("Failed: Cabinet 2: "), std::string::npos) << s[0].text;
    for (const char* name : {"Cabinet 1", "Cabinet 3"}) {
        auto cab = cabinet(name);
        ASSERT_TRUE(cab) << name;
        EXPECT_GE(names(cab).size(), 5u) << name;
    }
}

// Each cabinet sits in its own component placed by its frame: its bodies
// are built at the component's origin and land on the drawn footprint.
TEST_F(Orchestrator, EachCabinetIsPlacedByItsFrame) {
    auto sk = rect_sketch("Run", {{100, 40, 160, 98}, {160, 40, 220, 98}});
    auto& run = open();
    for (std::size_t i = 0; i < 2; ++i) run.select("rectSel", sk->profiles()->item(i));
    run.set_check("batchMdfCovers", false);  // end covers would move the carcass in from the drawn line
    ASSERT_TRUE(run.ok());
    double x0[2] = {100, 160};
    for (int i = 0; i < 2; ++i) {
        auto cab = cabinet("Cabinet " + std::to_string(i + 1));
        ASSERT_TRUE(cab);
        auto occ = root->occurrences()->item(i);
        auto t = occ->transform()->translation();
        EXPECT_NEAR(t->y(), 40.0, 1e-9);
        EXPECT_TRUE(std::abs(t->x() - x0[0]) < 1e-9 || std::abs(t->x() - x0[1]) < 1e-9) << t->x();
    }
    EXPECT_TRUE(util::startswith(summaries().at(0).text, "Built 2 cabinets. Countertop bodies: 1."))
        << summaries().at(0).text;
    // One slab over the run of the two base cabinets, on their tops.
    auto tops = cabinet("Countertops");
    ASSERT_TRUE(tops);
    ASSERT_EQ(tops->bRepBodies()->count(), 1u);
    auto box = tops->bRepBodies()->item(0)->boundingBox();
    EXPECT_NEAR(box->minPoint()->z(), 77.5, 1e-6);
    EXPECT_NEAR(box->minPoint()->x(), 100.0, 1e-6);
    EXPECT_NEAR(box->maxPoint()->x(), 220.0, 1e-6);
}

}  // namespace

namespace {

// A Z text sets the height of the cabinet's bottom above the floor, whatever
// plane the rectangle is drawn on; without one it stands on its plane.
TEST_F(Orchestrator, ZTextSetsTheBottomHeight) {
    struct Case {
        const char* text;
        double z;
    } cases[] = {{"UP Z1450", 145.0}, {"UP", 0.0}, {"Z300", 30.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TearDown();
        SetUp();
        auto sk = rect_sketch("Wall", {{0, 0, 80, 35}}, {{c.text, {10, 10}}});
        auto& run = open();
        run.select("rectSel", sk->profiles()->item(0));
        run.set_check("batchMdfCovers", false);
        ASSERT_TRUE(run.ok());
        auto occs = root->occurrences();
        bool found = false;
        for (std::size_t i = 0; i < occs->count(); ++i) {
            if (occs->item(i)->component()->name() != "Cabinet 1") continue;
            found = true;
            EXPECT_NEAR(occs->item(i)->transform()->translation()->z(), c.z, 1e-9);
        }
        EXPECT_TRUE(found);
    }
}

}  // namespace

namespace {

// LED cuts the lighting slot into an upper and a base cabinet alike (a base
// cabinet's was once dropped without a word); TK stands a base cabinet on a
// plinth of that height; OAK gives the whole cabinet that wood.
TEST_F(Orchestrator, LightingPlinthAndFinishCodes) {
    struct Case {
        const char* text;
        double z;               // the component's height
        const char* sketch;     // a sketch the code leaves in the cabinet, or none
        const char* body;       // a body it leaves, or none
        const char* material;   // the carcass side's material, or none
    } cases[] = {
        {"UP LED", 0.0, "LED_Ceiling_Slot_Profile", nullptr, nullptr},
        {"720mm 2DR LED", 0.0, "LED_Left_Side_Slot_Profile", nullptr, nullptr},
        {"720mm TK100", 10.0, nullptr, "Toekick_Front", nullptr},
        {"720mm OAK", 0.0, nullptr, nullptr, "Oak"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TearDown();
        SetUp();
        auto sk = rect_sketch("Run", {{0, 0, 80, 58}}, {{c.text, {10, 20}}});
        auto& run = open();
        run.select("rectSel", sk->profiles()->item(0));
        run.set_check("batchMdfCovers", false);
        run.set_check("batchCountertop", false);
        ASSERT_TRUE(run.ok());
        ASSERT_EQ(summaries().size(), 1u);
        EXPECT_EQ(summaries()[0].text, "Built 1 cabinet. Shop standard: Morvel Default.") << summaries()[0].text;
        auto cab = cabinet("Cabinet 1");
        ASSERT_TRUE(cab);
        for (std::size_t i = 0; i < root->occurrences()->count(); ++i)
            if (root->occurrences()->item(i)->component() == cab) {
                EXPECT_NEAR(root->occurrences()->item(i)->transform()->translation()->z(), c.z, 1e-9);
            }
        if (c.sketch) {
            bool found = false;
            for (std::size_t i = 0; i < cab->sketches()->count(); ++i) found |= cab->sketches()->item(i)->name() == c.sketch;
            EXPECT_TRUE(found) << c.sketch;
        }
        const auto n = names(cab);
        if (c.body) {
            EXPECT_NE(std::find(n.begin(), n.end(), std::string(c.body)), n.end()) << util::join(n, ", ");
        }
        if (c.material) {
            Ptr<fusion::BRepBody> side;
            for (std::size_t i = 0; i < cab->bRepBodies()->count(); ++i)
                if (cab->bRepBodies()->item(i)->name() == "Cabinet_Left_Side") side = cab->bRepBodies()->item(i);
            ASSERT_TRUE(side) << util::join(n, ", ");
            ASSERT_TRUE(side->material());
            EXPECT_EQ(side->material()->name(), c.material);
        }
    }
}

}  // namespace

namespace {

// A rectangle drawn on an upright plane is no floor plan: it fails with a
// reason the user can act on, and the rest of the batch is built.
TEST_F(Orchestrator, ProfileOnAnUprightPlaneFailsWithItsReason) {
    auto level = rect_sketch("Plan", {{0, 0, 60, 58}});
    auto upright = root->sketches()->add(root->xZConstructionPlane());
    upright->name("Elevation");
    upright->sketchCurves()->sketchLines()->addTwoPointRectangle(P(100, 0), P(160, 72));
    auto& run = open();
    run.select("rectSel", level->profiles()->item(0));
    run.select("rectSel", upright->profiles()->item(0));
    ASSERT_TRUE(run.ok());
    ASSERT_EQ(summaries().size(), 1u);
    const std::string text = summaries()[0].text;
    EXPECT_TRUE(util::startswith(text, "Built 1 cabinet. 1 failed.")) << text;
    EXPECT_NE(text.find("Failed: Cabinet 2: the profile is not drawn on a level sketch plane"), std::string::npos)
        << text;
}

// The driver's build reads the run's report: a failed cabinet fails the
// command, and the report's own failure is what it prints.
TEST_F(Orchestrator, DriverBuildFailsWhenTheReportHoldsAFailure) {
    const std::string exe = "bin/morvel-host";
    ASSERT_TRUE(std::filesystem::exists(exe)) << "build the morvel-host target first";
    rect_sketch("Plan", {{0, 0, 60, 58}});
    auto upright = root->sketches()->add(root->xZConstructionPlane());
    upright->name("Elevation");
    upright->sketchCurves()->sketchLines()->addTwoPointRectangle(P(100, 0), P(160, 72));
    const auto file = tmp_.path() / "upright.morvel.json";
    host::fusion::saveDesign(design, file);
    auto run = morvel::test::run_program({exe, "build", file.string(), (tmp_.path() / "out").string()});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("summary: Built 1 cabinet. 1 failed."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("  Failed: Cabinet 2: the profile is not drawn on a level sketch plane"),
              std::string::npos)
        << run.output;
}

}  // namespace

namespace {

// Shelves the carcass has no free hole for are left out: the run's summary
// says so in one attention line naming the cabinet, not only the log.
TEST_F(Orchestrator, ShelvesLeftOutReachTheSummaryOnce) {
    auto sk = rect_sketch("Low", {{0, 0, 60, 58}}, {{"300mm 10 shelf DR", {10, 20}}});
    auto& run = open();
    run.select("rectSel", sk->profiles()->item(0));
    run.set_check("batchCountertop", false);
    ASSERT_TRUE(run.ok());
    ASSERT_EQ(summaries().size(), 1u);
    const std::string text = summaries()[0].text;
    EXPECT_TRUE(util::startswith(text, "Built 1 cabinet.")) << text;
    std::size_t lines = 0;
    for (const auto& line : util::split(text, "\n"))
        if (line.find("shelves did not fit and were left out") != std::string::npos) {
            ++lines;
            EXPECT_TRUE(util::startswith(line, "Warning: Cabinet 1: ")) << line;
        }
    EXPECT_EQ(lines, 1u) << text;
}

}  // namespace

namespace {

std::vector<std::string> progress_lines() {
    std::vector<std::string> out;
    for (const auto& l : host::test::interaction_log())
        if (util::startswith(l, "progress ")) out.push_back(l);
    return out;
}

// The cabinets' stage shows one step per planned cabinet on the host's
// progress dialog, with a delay so that a short build never shows it, and
// hides it at the end; a dialog the host cannot show leaves the build whole
// and a warning in the log.
TEST_F(Orchestrator, CabinetsShowOneProgressStepEachAndBuildWithoutADialog) {
    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "the dialog cannot be shown" : "the dialog shows");
        host::test::clear_faults();
        morvel::log::clear_recent_entries();
        if (broken) {
            host::test::FaultRule rule;
            rule.member = "ProgressDialog::show";
            host::test::add_fault(rule);
        }
        auto sk = rect_sketch(broken ? "Run 2" : "Run", {{0, 0, 60, 58}, {60, 0, 120, 58}, {120, 0, 180, 58}});
        const std::size_t log_before = host::test::interaction_log().size();
        auto& run = open();
        for (std::size_t i = 0; i < 3; ++i) run.select("rectSel", sk->profiles()->item(i));
        run.set_check("batchCountertop", false);
        ASSERT_TRUE(run.ok());
        const auto s = summaries();
        ASSERT_FALSE(s.empty());
        EXPECT_TRUE(util::startswith(s.back().text, "Built 3 cabinets.")) << s.back().text;
        std::vector<std::string> lines;
        const auto& all = host::test::interaction_log();
        for (std::size_t i = log_before; i < all.size(); ++i)
            if (util::startswith(all[i], "progress ")) lines.push_back(all[i]);
        const auto log = morvel::log::recent_entries();
        const bool warned = std::any_of(log.begin(), log.end(), [](const std::string& l) {
            return util::startswith(l, "WARNING Build: progress dialog failed: ");
        });
        if (broken) {
            EXPECT_EQ(lines, (std::vector<std::string>{"progress show failed title='Morvel Build \xE2\x80\x94 Cabinets'"}));
            EXPECT_TRUE(warned);
            continue;
        }
        EXPECT_FALSE(warned);
        ASSERT_EQ(lines.size(), 8u) << util::join(lines, "\n");
        EXPECT_TRUE(util::startswith(lines[0], "progress show title='Morvel Build \xE2\x80\x94 Cabinets'")) << lines[0];
        EXPECT_TRUE(util::endswith(lines[0], " range=0..3 delay=3")) << lines[0];
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(lines[2 + 2 * k], util::format("progress value=%d message='Building cabinet %d of 3: Cabinet %d'",
                                                     k, k + 1, k + 1));
        EXPECT_EQ(lines.back(), "progress hide");
    }
}

// A pick past the bound is refused before anything is read or built: one
// failure naming the bound, no component, no progress.
TEST_F(Orchestrator, PickPastTheBoundIsRefusedBeforeAnythingIsBuilt) {
    EXPECT_FALSE(morvel::batch_read::pick_refused(morvel::batch_read::MAX_PROFILES));
    std::vector<std::array<double, 4>> rects;
    for (std::size_t i = 0; i <= morvel::batch_read::MAX_PROFILES; ++i) {
        const double x = 10.0 * static_cast<double>(i % 30), y = 10.0 * static_cast<double>(i / 30);
        rects.push_back({x, y, x + 5, y + 5});
    }
    auto sk = rect_sketch("Everything", rects);
    ASSERT_EQ(sk->profiles()->count(), rects.size());
    auto& run = open();
    for (std::size_t i = 0; i < rects.size(); ++i) run.select("rectSel", sk->profiles()->item(i));
    ASSERT_TRUE(run.ok());
    const auto s = summaries();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].text, "Built 0 cabinets. 1 failed. Shop standard: Morvel Default.\n\nFailed: the pick: 501 profiles are picked; one build takes at "
                         "most 500: build the kitchen in parts of fewer profiles");
    EXPECT_EQ(root->occurrences()->count(), 0u);
    EXPECT_TRUE(progress_lines().empty());
}

// A cabinet whose profile the sketch cannot close (no width, scaled to
// nothing, moved out of reach) is told by its text, as is a text in a
// profile left out of the pick; a profile beyond the length range is not
// built, with its corner. The picked cabinet's own text is no such line.
TEST_F(Orchestrator, TextsOutsideThePickAndProfilesOutOfRangeAreTold) {
    auto sk = rect_sketch("Run", {{0, 0, 60, 58}, {200, 0, 260, 58}},
                          {{"720mm", {10, 20}}, {"3D", {210, 20}}, {"SINK", {100, 20}}});
    auto lines = sk->sketchCurves()->sketchLines();
    lines->addTwoPointRectangle(P(400, 0), P(400, 58));          // no width
    lines->addTwoPointRectangle(P(500, 0), P(500 + 6e-299, 5.8e-299));  // scaled to almost nothing
    lines->addTwoPointRectangle(P(1e300, 0), P(1e300 + 60, 58));  // moved out of reach
    for (const auto& [text, x] : std::vector<std::pair<std::string, double>>{{"2D", 400}, {"UP", 500}, {"W\x1b[2J", 1e300}}) {
        auto in = sk->sketchTexts()->createInput2(text, 2.0);
        in->setAsMultiLine(P(x, 20), P(x + 20, 23), fusion::HorizontalAlignments::LeftHorizontalAlignment,
                           fusion::VerticalAlignments::BottomVerticalAlignment, 0);
        sk->sketchTexts()->add(in);
    }
    auto far = rect_sketch("Far", {{1e7, 0, 1e7 + 60, 58}});
    ASSERT_EQ(far->profiles()->count(), 1u);
    auto& run = open();
    run.select("rectSel", sk->profiles()->item(0));
    run.select("rectSel", far->profiles()->item(0));
    run.set_check("batchCountertop", false);
    ASSERT_TRUE(run.ok());
    const auto s = summaries();
    ASSERT_EQ(s.size(), 1u);
    const std::string& t = s[0].text;
    EXPECT_TRUE(util::startswith(t, "Built 1 cabinet. 6 not built.")) << t;
    const std::string none = ": it lies in no profile: the sketch closes none around it";
    for (const std::string& want : std::vector<std::string>{
             "Not built: Cabinet 2 (sketch \"Far\"): a corner lies out of range (a length is at most 10 km): "
          "(10000000.0, 58.0, 0.0) cm",
          "Not built: text '3D' (sketch \"Run\"): it lies in no picked profile",
          "Not built: text 'SINK' (sketch \"Run\")" + none, "Not built: text '2D' (sketch \"Run\")" + none,
          "Not built: text 'UP' (sketch \"Run\")" + none, "Not built: text 'W\\x1b[2J' (sketch \"Run\")" + none})
        EXPECT_NE(t.find(want), std::string::npos) << want << "\n" << t;
    EXPECT_EQ(t.find("'720mm'"), std::string::npos) << t;
}

}  // namespace
