// CTest label: notch
// Notch detection on bodies extruded from outlines on the headless host,
// the collection and fit tables, and notch filling with scripted readers.
#include "orvane/hosted/notch.h"

#include <gtest/gtest.h>


#include <map>
#include <numbers>

#include "host/core/geometry.h"
#include "host/fusion/features.h"
#include "host/fusion/test_support_model.h"
#include "host/core/controls.h"

namespace orvane::notch {
namespace {

using host::fusion::Component;
using host::fusion::Design;
using host::fusion::FeatureOperations;
using host::testing_model::P;
using host::core::ValueInput;

std::shared_ptr<Rectangle> rect(double w, double h, const std::string& name = "", bool rot_ok = true) {
    return std::make_shared<Rectangle>(w, h, name, nullptr, rot_ok);
}

// A panel 1.8 thick extruded from a closed polygon on the XY plane at z0.
Ptr<BRepBody> extrude(const Ptr<Component>& c, const util::Ring& pts, double z0 = 0.0) {
    auto planes = c->constructionPlanes();
    auto in = planes->createInput();
    in->setByOffset(c->xYConstructionPlane(), ValueInput::createByReal(z0));
    auto sk = c->sketches()->add(planes->add(in));
    auto lines = sk->sketchCurves()->sketchLines();
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const auto& a = pts[i];
        const auto& b = pts[(i + 1) % pts.size()];
        lines->addByTwoPoints(P(a[0], a[1]), P(b[0], b[1]));
    }
    auto ex = c->features()->extrudeFeatures();
    auto ei = ex->createInput(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
    ei->setDistanceExtent(false, ValueInput::createByReal(1.8));
    return ex->add(ei)->bodies()->item(0);
}

const util::Ring L_OUT = {{0, 0}, {60, 0}, {60, 20}, {40, 20}, {40, 70}, {0, 70}};

struct NotchBodies : ::testing::Test {
    void SetUp() override {
        host::testing_model::reset();
        host::test::set_strict(false);
        design = Design::create();
        root = design->rootComponent();
    }
    void TearDown() override { host::test::clear_faults(); }
    Ptr<Design> design;
    Ptr<Component> root;
};

void expect_rects(const std::vector<NotchRect>& got, const std::vector<NotchRect>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x0, want[i].x0, 1e-6) << what;
        EXPECT_NEAR(got[i].y0, want[i].y0, 1e-6) << what;
        EXPECT_NEAR(got[i].w, want[i].w, 1e-6) << what;
        EXPECT_NEAR(got[i].h, want[i].h, 1e-6) << what;
    }
}

// ---------------------------------------------------------------- detection on bodies

TEST_F(NotchBodies, NotchesOfExtrudedOutlines) {
    struct Case {
        const char* what;
        util::Ring outline;
        int turns;
        double gap;
        std::vector<NotchRect> want;  // in the outline's own frame
        std::vector<NotchRect> laid;  // on the body, as the layout lays it
    };
    // Every outline spans 60 along x and 70 along y: the box frame lays y
    // (u) along the sheet's x and x (v) along its y, and a plain panel lies
    // unflipped, its low face up, so the laid notch is the outline's with x
    // and y swapped.
    const std::vector<Case> cases = {
        {"L", L_OUT, 0, 0.3, {{40.3, 20.3, 19.4, 49.4}}, {{20.3, 40.3, 49.4, 19.4}}},
        {"L rotated", L_OUT, 1, 0.3, {{0.3, 40.3, 49.4, 19.4}}, {{0.3, 20.3, 19.4, 49.4}}},
        {"L far from the origin", {{500, 300}, {560, 300}, {560, 320}, {540, 320}, {540, 370}, {500, 370}}, 0, 0.3,
         {{40.3, 20.3, 19.4, 49.4}}, {{20.3, 40.3, 49.4, 19.4}}},
        {"origin corner", {{20, 0}, {60, 0}, {60, 70}, {0, 70}, {0, 30}, {20, 30}}, 0, 0.3,
         {{0.3, 0.3, 19.4, 29.4}}, {{0.3, 0.3, 29.4, 19.4}}},
        {"5.5 notch, gap 0.3", {{0, 0}, {60, 0}, {60, 20}, {54.5, 20}, {54.5, 70}, {0, 70}}, 0, 0.3, {}, {}},
        {"5.5 notch, gap 0.25", {{0, 0}, {60, 0}, {60, 20}, {54.5, 20}, {54.5, 70}, {0, 70}}, 0, 0.25,
         {{54.75, 20.25, 5.0, 49.5}}, {{20.25, 54.75, 49.5, 5.0}}},
        {"5.5 notch, gap 0", {{0, 0}, {60, 0}, {60, 20}, {54.5, 20}, {54.5, 70}, {0, 70}}, 0, 0.0,
         {{54.5, 20.0, 5.5, 50.0}}, {{20.0, 54.5, 50.0, 5.5}}},
        {"rectangle", {{0, 0}, {60, 0}, {60, 70}, {0, 70}}, 0, 0.3, {}, {}},
        {"one chamfer", {{0, 0}, {60, 0}, {60, 60}, {50, 70}, {0, 70}}, 0, 0.3, {}, {}},
        {"two chamfers", {{0, 0}, {60, 0}, {60, 60}, {50, 70}, {10, 70}, {0, 60}}, 0, 0.3, {}, {}},
        {"U", {{0, 0}, {60, 0}, {60, 70}, {40, 70}, {40, 20}, {20, 20}, {20, 70}, {0, 70}}, 0, 0.3, {}, {}},
        {"T", {{20, 0}, {40, 0}, {40, 50}, {60, 50}, {60, 70}, {0, 70}, {0, 50}, {20, 50}}, 0, 0.3, {}, {}},
        // Six corners and one inside the box, but the inner edge is slanted:
        // no L, its corner is not free.
        {"slanted inner edge", {{0, 0}, {60, 0}, {60, 20}, {40, 25}, {40, 70}, {0, 70}}, 0, 0.3, {}, {}},
    };
    for (const auto& c : cases) {
        auto b = extrude(root, c.outline);
        // Exact in the outline's own frame (corners alone cannot tell a
        // slanted edge: the body's edges do).
        if (std::string_view(c.what).rfind("slanted", 0) != 0)
            expect_rects(outline_notches(c.outline, c.turns, CutGap::from_cm(c.gap)), c.want,
                         std::string(c.what) + " (outline)");
        // On the body, with the footprint the part is placed with (70 x 60, turned as it lies); the
        // layout test checks that it is the corner the laid-out part leaves.
        const util::Vec2 fp = c.turns % 2 ? util::Vec2{60, 70} : util::Vec2{70, 60};
        expect_rects(panel_notches(b, c.turns, CutGap::from_cm(c.gap), fp), c.laid, c.what);
    }
}

TEST_F(NotchBodies, CurvedEdgeIsNoL) {
    // An L whose outer corner is rounded: six corners but a curved edge.
    auto planes = root->constructionPlanes();
    auto in = planes->createInput();
    in->setByOffset(root->xYConstructionPlane(), ValueInput::createByReal(0));
    auto sk = root->sketches()->add(planes->add(in));
    auto lines = sk->sketchCurves()->sketchLines();
    lines->addByTwoPoints(P(0, 0), P(50, 0));
    sk->sketchCurves()->sketchArcs()->addByThreePoints(P(50, 0), P(50 + 5 * std::numbers::sqrt2, 10 - 5 * std::numbers::sqrt2),
                                                      P(60, 10));
    lines->addByTwoPoints(P(60, 10), P(60, 20));
    lines->addByTwoPoints(P(60, 20), P(40, 20));
    lines->addByTwoPoints(P(40, 20), P(40, 70));
    lines->addByTwoPoints(P(40, 70), P(0, 70));
    lines->addByTwoPoints(P(0, 70), P(0, 0));
    auto ex = root->features()->extrudeFeatures();
    auto ei = ex->createInput(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
    ei->setDistanceExtent(false, ValueInput::createByReal(1.8));
    auto b = ex->add(ei)->bodies()->item(0);
    EXPECT_TRUE(panel_notches(b, 0, CutGap::from_cm(0.3)).empty());
}

TEST(OutlineNotches, TurnsCornersAndFootprint) {
    // A reading within detail::TOL of a box corner counts as that corner.
    const util::Ring near = {{0.0005, 0.0005}, {60, 0}, {60, 20}, {40, 20}, {40, 70}, {0, 70}};
    expect_rects(outline_notches(near, 0, CutGap::from_cm(0.3)), {{40.3, 20.3, 19.4, 49.4}},
                 "corner within the tolerance");
    // An inner vertex exactly detail::TOL inside the box is not interior.
    const util::Ring edge = {{0, 0}, {60, 0}, {60, 0.001}, {40, 0.001}, {40, 70}, {0, 70}};
    EXPECT_TRUE(outline_notches(edge, 0, CutGap::from_cm(0.0)).empty());
    // Half and three-quarter turns.
    expect_rects(outline_notches(L_OUT, 2, CutGap::from_cm(0.0)), {{0, 0, 20, 50}}, "half turn");
    expect_rects(outline_notches(L_OUT, 3, CutGap::from_cm(0.0)), {{20, 0, 50, 20}}, "three quarters");
    // A footprint lying across the outline turns it once more, as the layout does.
    expect_rects(outline_notches(L_OUT, 0, CutGap::from_cm(0.3), util::Vec2{70, 60}), {{0.3, 40.3, 49.4, 19.4}}, "across");
    expect_rects(outline_notches(L_OUT, 0, CutGap::from_cm(0.3), util::Vec2{60, 70}), {{40.3, 20.3, 19.4, 49.4}}, "fits");
    EXPECT_TRUE(outline_notches(L_OUT, 0, CutGap::from_cm(0.3), util::Vec2{30, 30}).empty());
    EXPECT_TRUE(outline_notches(L_OUT, 0, CutGap::from_cm(std::nan(""))).empty());
}

TEST_F(NotchBodies, UnreadableBodiesGiveNone) {
    EXPECT_TRUE(panel_notches(nullptr, 0, CutGap::from_cm(0.3)).empty());
    auto b = extrude(root, L_OUT);
    host::test::add_fault({.member = "BRepBody::faces"});
    EXPECT_TRUE(panel_notches(b, 0, CutGap::from_cm(0.3)).empty());
}

// ---------------------------------------------------------------- collection and fit

TEST(RectOverlap, Table) {
    struct C {
        double b[8];
        bool want;
    };
    const C cases[] = {{{0, 0, 10, 10, 10, 0, 10, 10}, false},
                       {{0, 0, 10, 10, 9.9995, 0, 10, 10}, false},
                       {{0, 0, 10, 10, 9.998, 0, 10, 10}, true},
                       {{0, 0, 10, 10, 0, 10, 10, 10}, false},
                       {{0, 0, 10, 10, 10, 10, 5, 5}, false},
                       {{0, 0, 10, 10, 2, 2, 2, 2}, true},
                       {{2, 2, 2, 2, 0, 0, 10, 10}, true}};
    for (const auto& c : cases) {
        const auto& v = c.b;
        EXPECT_EQ(_rect_overlap(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]), c.want) << v[4];
        EXPECT_EQ(_rect_overlap(v[4], v[5], v[6], v[7], v[0], v[1], v[2], v[3]), c.want) << "swapped " << v[4];
    }
    EXPECT_FALSE(_overlaps_any(0, 0, 10, 10, {}));
}

TEST(Fit, Table) {
    auto r = rect(50, 30);
    auto locked = rect(50, 30, "", false);
    auto turned = rect(50, 30);
    turned->rotated = true;
    struct C {
        const char* what;
        std::shared_ptr<Rectangle> p;
        double w, h;
        bool run;
        std::optional<bool> want;
    };
    const C cases[] = {
        {"turned in", r, 30, 50, true, true},
        {"run forbids", r, 30, 50, false, std::nullopt},
        {"grain lock", locked, 30, 50, true, std::nullopt},
        {"already rotated turns back", turned, 30, 50, true, false},
        {"fits as it lies", r, 50, 30, true, false},
        {"both ways: as it lies", rect(20, 20), 50, 50, true, false},
        {"0.0005 wider fits", r, 49.9995, 30, false, false},
        {"0.002 wider does not", r, 49.998, 30, false, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(_fit(*c.p, c.w, c.h, c.run), c.want) << c.what;
}

// A scripted reader: notches per part name (cm), counting its calls.
struct Script {
    std::map<std::string, std::vector<NotchRect>> by_name;
    std::map<std::pair<std::string, int>, int> calls;
    int total = 0;
    int throw_at = 0;  // the call that fails (1-based), 0 never
    NotchReader reader() {
        return [this](const Rectangle& p, int turns, CutGap) {
            ++total;
            ++calls[{p.name, turns}];
            if (throw_at && total == throw_at) throw std::runtime_error("host read failed");
            auto it = by_name.find(p.name);
            if (it == by_name.end()) return std::vector<NotchRect>{};
            auto n = it->second;
            if (turns % 2)  // the scripted parts are 60 x 70 Ls: turned, their notch is at (0.3, 40.3)
                for (auto& r : n) r = {0.3, 40.3, r.h, r.w};
            return n;
        };
    }
};

nesting::Ref body_ref() { return std::make_shared<int>(0); }

std::shared_ptr<Rectangle> L_part(double x, double y, double scale = 1.0) {
    auto r = std::make_shared<Rectangle>(60 * scale, 70 * scale, "L", nullptr, true, body_ref());
    r->x = x;
    r->y = y;
    return r;
}

TEST(Collect, MillimetreSlotOccupancyAndCache) {
    Script s;
    s.by_name["L"] = {{40.3, 20.3, 19.4, 49.4}};
    Sheet sheet(2440, 1220);
    auto l = L_part(1000, 0, 10);
    auto plain = std::make_shared<Rectangle>(100, 100, "plain", nullptr, true, body_ref());
    plain->x = 0;
    auto nobody = rect(100, 100, "nobody");
    nobody->x = 200;
    sheet.rectangles = {l, plain, std::static_pointer_cast<Rectangle>(nobody)};
    std::vector<Sheet> sheets{sheet, Sheet(2440, 1220)};
    NotchCache cache;
    auto slots = _collect_notches(sheets, CutGap::from_cm(0.3), 10.0, &cache, s.reader());
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].sheet_index, 0);
    EXPECT_EQ(slots[0].sheet, &sheets[0]);
    EXPECT_NEAR(slots[0].x, 1403, 1e-9);
    EXPECT_NEAR(slots[0].y, 203, 1e-9);
    EXPECT_NEAR(slots[0].w, 194, 1e-9);
    EXPECT_NEAR(slots[0].h, 494, 1e-9);
    EXPECT_EQ(s.total, 2);  // "nobody" is never read
    EXPECT_EQ(cache.size(), 2u);  // the empty answer is cached too

    // Again: no new reads. Moving a part: none. Turning one: exactly one.
    _collect_notches(sheets, CutGap::from_cm(0.3), 10.0, &cache, s.reader());
    EXPECT_EQ(s.total, 2);
    plain->x = 300;
    _collect_notches(sheets, CutGap::from_cm(0.3), 10.0, &cache, s.reader());
    EXPECT_EQ(s.total, 2);
    plain->rotated = true;
    _collect_notches(sheets, CutGap::from_cm(0.3), 10.0, &cache, s.reader());
    EXPECT_EQ(s.total, 3);
    EXPECT_EQ((s.calls[{"plain", 1}]), 1);

    // A part reaching into the notch hides it; one only touching its edge does not.
    auto touch = rect(50, 50, "touch");
    touch->x = 1403 + 194;
    touch->y = 203;
    sheets[0].rectangles.push_back(touch);
    EXPECT_EQ(_collect_notches(sheets, CutGap::from_cm(0.3), 10.0, &cache, s.reader()).size(), 1u);
    touch->x = 1403 + 194 - 1;
    EXPECT_TRUE(_collect_notches(sheets, CutGap::from_cm(0.3), 10.0, &cache, s.reader()).empty());
    // A twin of the parent (another object, same values) blocks it as well.
    sheets[0].rectangles.pop_back();
    sheets[0].rectangles.push_back(std::make_shared<Rectangle>(*l));
    EXPECT_TRUE(_collect_notches(sheets, CutGap::from_cm(0.3), 10.0, &cache, s.reader()).empty());
    std::vector<Sheet> none;
    EXPECT_TRUE(_collect_notches(none, CutGap::from_cm(0.3), 10.0, &cache, s.reader()).empty());
}

// ---------------------------------------------------------------- filling

struct FillRun {
    Script script;
    std::vector<Sheet> sheets;
    std::shared_ptr<Rectangle> add(std::size_t sheet, double w, double h, double x, double y, std::string name,
                                   bool body = false) {
        while (sheets.size() <= sheet) sheets.emplace_back(244, 122);
        auto r = std::make_shared<Rectangle>(w, h, std::move(name), nullptr, true, body ? body_ref() : nullptr);
        r->x = x;
        r->y = y;
        sheets[sheet].rectangles.push_back(r);
        return r;
    }
};

// The L on the first sheet (cm run): 60 x 70 at (0,0), its free notch 40 x 30 at (20, 40).
void script_L(FillRun& run) { run.script.by_name["L"] = {{20, 40, 40, 30}}; }

TEST(Fill, ThreeSheetsTheLastSheetsPartMovesAndItsSheetIsDropped) {
    FillRun run;
    script_L(run);
    run.add(0, 60, 70, 0, 0, "L", true);
    run.add(1, 35, 25, 0, 0, "mid");
    run.add(1, 100, 100, 40, 0, "big");
    auto small = run.add(2, 10, 10, 0, 0, "small");
    auto* list = &run.sheets;
    auto info = fill_notches(run.sheets, CutGap::from_cm(0.0), true, 1.0, run.script.reader());
    EXPECT_EQ(&run.sheets, list);
    EXPECT_EQ(info.notches, 1);
    EXPECT_EQ(info.moves, 1);
    EXPECT_EQ(info.error, "");
    ASSERT_EQ(run.sheets.size(), 2u);
    EXPECT_EQ(run.sheets[0].rectangles.back(), small);
    EXPECT_EQ(small->x, 20);
    EXPECT_EQ(small->y, 40);
    EXPECT_EQ(run.sheets[1].rectangles.size(), 2u);
    EXPECT_EQ(run.sheets[1].rectangles[0]->name, "mid");
}

TEST(Fill, NothingToFillLeavesEverythingIncludingEmptySheets) {
    FillRun run;
    run.add(0, 60, 70, 0, 0, "plain", true);
    run.sheets.emplace_back(244, 122);
    auto info = fill_notches(run.sheets, CutGap::from_cm(0.0), true, 1.0, run.script.reader());
    EXPECT_EQ(info.notches + info.moves + info.compacted, 0);
    EXPECT_EQ(run.sheets.size(), 2u);
}

TEST(Fill, TurnedFitAndGrainLock) {
    for (bool run_rot : {true, false}) {
        FillRun run;
        script_L(run);
        run.add(0, 60, 70, 0, 0, "L", true);
        auto p = run.add(1, 25, 38, 0, 0, "tall");  // fits 40 x 30 only turned
        auto info = fill_notches(run.sheets, CutGap::from_cm(0.0), run_rot, 1.0, run.script.reader());
        if (run_rot) {
            EXPECT_EQ(info.moves, 1);
            EXPECT_TRUE(p->rotated);
            EXPECT_EQ(p->width, 38);
            EXPECT_EQ(p->height, 25);
            EXPECT_EQ(run.sheets.size(), 1u);
        } else {
            EXPECT_EQ(info.moves, 0);
            EXPECT_FALSE(p->rotated);
            EXPECT_EQ(run.sheets.size(), 2u);
        }
    }
}

TEST(Fill, CompactionWithinTheSheetSkipsThePartsOwnNotch) {
    FillRun run;
    script_L(run);
    run.add(0, 60, 70, 0, 0, "L", true);
    auto a = run.add(0, 30, 20, 100, 0, "a");
    auto b = run.add(0, 30, 20, 100, 30, "b");  // equal area: the earlier one moves
    auto info = fill_notches(run.sheets, CutGap::from_cm(0.0), true, 1.0, run.script.reader());
    EXPECT_EQ(info.moves, 0);
    EXPECT_EQ(info.compacted, 1);
    EXPECT_EQ(a->x, 20);
    EXPECT_EQ(a->y, 40);
    EXPECT_EQ(b->x, 100);
    EXPECT_EQ(run.sheets[0].rectangles.size(), 3u);
}

TEST(Fill, FailureMidRunKeepsEveryPartOnOneSheetAndReportsIt) {
    FillRun run;
    script_L(run);
    run.add(0, 60, 70, 0, 0, "L", true);
    run.add(1, 50, 50, 0, 0, "other", true);
    run.add(1, 60, 70, 100, 0, "L", true);
    // Fits the first notch only turned: the first move turns it, and the
    // next collection's read of it, turned, fails.
    auto moved = run.add(2, 25, 38, 0, 0, "small", true);
    run.script.throw_at = 5;
    auto info = fill_notches(run.sheets, CutGap::from_cm(0.0), true, 1.0, run.script.reader());
    EXPECT_NE(info.error.find("host read failed"), std::string::npos) << info.error;
    EXPECT_EQ(info.notches, 2);
    EXPECT_EQ(info.moves, 1);
    EXPECT_TRUE(moved->rotated);
    EXPECT_EQ(run.sheets.size(), 3u);  // the failure came before emptied sheets are dropped
    EXPECT_EQ(run.sheets[0].rectangles.back(), moved);
    std::map<const Rectangle*, int> seen;
    for (const auto& s : run.sheets)
        for (const auto& r : s.rectangles) ++seen[r.get()];
    EXPECT_EQ(seen.size(), 4u);
    for (const auto& [r, n] : seen) EXPECT_EQ(n, 1) << r->name;
}

TEST(Fill, EngineKeepsTheErrorAndTheMovesMade) {
    // The binding hands back the filled list and the error text together.
    takeoff::Services services;
    bind_services(services, {.resolve_body = [](const nesting::Ref&) -> Ptr<BRepBody> { throw std::runtime_error("gone"); }});
    std::vector<Sheet> sheets{Sheet(244, 122)};
    sheets[0].rectangles.push_back(std::make_shared<Rectangle>(60, 70, "L", nullptr, true, body_ref()));
    auto [out, info] = services.fill_notches(sheets, CutGap::from_cm(0.3), true, 1.0);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_NE(info.error.find("gone"), std::string::npos);
}

}  // namespace
}  // namespace orvane::notch
