// CTest label: host_cam
// The host's toolpath generator checked against the bodies it cuts, as the
// trade checks a program: offsets measured by OpenCASCADE's
// BRepExtrema_DistShapeShape, depths and tabs read from the moves, every
// floor point within reach of the tool, rapids only above the stock, and the
// machining time from the lengths over the feeds.
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "host/cam/test_support_cam.h"
#include "host/fusion/internal.h"
#include "host/cam/cam_dump.h"
#include "host/cam/floors.h"
#include "host/cam/frames.h"
#include "host/cam/pass_sides.h"
#include "host/core/controls.h"
#include "util/clock.h"
#include "testing/testing.h"
#include "util/files.h"

namespace {

using namespace host::camtest;
using host::HostError;
using host::cam::detail::ToolpathData;
using motion::Feed;
using motion::MoveKind;

constexpr double kPi = 3.14159265358979323846;

// The distance from a world point to a body.
double distance_to(const Ptr<fusion::BRepBody>& b, double x, double y, double z) {
    BRepExtrema_DistShapeShape d(BRepBuilderAPI_MakeVertex(gp_Pnt(x, y, z)).Vertex(), fusion::detail::shape_of(*b));
    EXPECT_TRUE(d.IsDone());
    return d.Value();
}

double xy_length(const Step& s) {
    if (s.move.kind == MoveKind::Line || s.move.kind == MoveKind::Rapid)
        return std::hypot(s.move.end.x - s.from.x, s.move.end.y - s.from.y);
    const double r = std::hypot(s.from.x - s.move.cx, s.from.y - s.move.cy);
    return r * motion::arc_sweep(s.from, s.move);
}

// Points along a move (its ends, and arcs every few degrees).
std::vector<motion::V3> points_of(const Step& s) {
    std::vector<motion::V3> pts{s.from};
    if (s.move.kind == MoveKind::ArcCW || s.move.kind == MoveKind::ArcCCW) {
        const double sweep = motion::arc_sweep(s.from, s.move);
        const double r = std::hypot(s.from.x - s.move.cx, s.from.y - s.move.cy);
        const double a0 = std::atan2(s.from.y - s.move.cy, s.from.x - s.move.cx);
        const int n = std::max(2, static_cast<int>(sweep / 0.05));
        for (int k = 1; k < n; ++k) {
            const double f = static_cast<double>(k) / n;
            const double a = a0 + (s.move.kind == MoveKind::ArcCCW ? 1 : -1) * sweep * f;
            pts.push_back({s.move.cx + r * std::cos(a), s.move.cy + r * std::sin(a), s.from.z + (s.move.end.z - s.from.z) * f});
        }
    }
    pts.push_back(s.move.end);
    return pts;
}

// The rules every toolpath keeps: it starts and ends at the clearance
// height; rapids travel sideways only at the retract height; a rapid down
// stops at the feed height, 2 mm above the stock top (or above the
// operation's top height `top`, where that lies lower) or above a floor the
// tool has already cut there, never below it and never above the retract
// height; every cut is entered straight down from where the rapid stopped; a
// cut is left at a feed for at most 2 mm.
void expect_safe(const ToolpathData& d, std::optional<double> top = std::nullopt) {
    constexpr double gap = 0.2;
    const double material = std::min(d.stock_top, top.value_or(d.stock_top));
    bool after_rapid = true;
    std::vector<motion::V3> cut_points;  // where the tool has fed
    const auto steps = steps_of(d.path);
    EXPECT_NEAR(d.path.start.z, d.clearance, 1e-9);
    EXPECT_NEAR(d.path.end().z, d.clearance, 1e-9);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto& s = steps[i];
        if (s.move.feed == Feed::Rapid) {
            if (xy_length(s) > 1e-9) {
                EXPECT_NEAR(s.from.z, d.retract, 1e-9);
                EXPECT_NEAR(s.move.end.z, d.retract, 1e-9);
            } else if (s.move.end.z < s.from.z) {
                const double z = s.move.end.z;
                bool over_floor = std::abs(z - std::min(d.retract, material + gap)) < 1e-9;
                for (const auto& p : cut_points)
                    over_floor = over_floor || (std::hypot(p.x - s.move.end.x, p.y - s.move.end.y) < 1e-6 && std::abs(p.z + gap - z) < 1e-9);
                EXPECT_TRUE(over_floor) << "a rapid down to " << z << " over no floor cut there";
            } else if (i > 0 && steps[i - 1].move.feed != Feed::Rapid) {
                EXPECT_LE(steps[i - 1].move.end.z - steps[i - 1].from.z, gap + 1e-9) << "fed out of a cut more than 2 mm";
            }
            after_rapid = true;
            continue;
        }
        for (const auto& p : points_of(s)) cut_points.push_back(p);
        if (after_rapid) {
            EXPECT_LE(xy_length(s), 1e-9) << "a cut entered sideways";
        }
        after_rapid = false;
    }
}

// The cutting moves of a toolpath.
std::vector<Step> cuts_of(const motion::Toolpath& t) {
    std::vector<Step> cuts;
    for (const auto& st : steps_of(t))
        if (st.move.feed == Feed::Cutting) cuts.push_back(st);
    return cuts;
}

class Toolpaths : public CamTest {
protected:
    std::shared_ptr<const ToolpathData> path_of(const Ptr<Operation>& op) {
        auto d = host::test::toolpath_data(op);
        EXPECT_TRUE(d) << host::test::toolpath_reason(op);
        return d;
    }
};

// ---- contours ----------------------------------------------------------------------------

TEST_F(Toolpaths, AContourCutsEveryStepdownAtTheToolRadiusFromThePanel) {
    auto p = panel(root, 0, 0, 60, 40, 0, 1.8, "Side");
    auto s = setup({p});
    auto op = operation(s, "contour2d", tool(4),
                        {{"doMultipleDepths", "true"}, {"maximumStepdown", "0.7 cm"}, {"bottomHeight_offset", "-1 mm"},
                         {"compensation", "'right'"}},
                        {.chains = {{bottom_edge(p)}}});
    generate(op);
    auto d = path_of(op);
    ASSERT_TRUE(d);
    EXPECT_EQ(host::test::work_frame(s).substr(0, 22), "origin (0.0, 0.0, 1.8)");
    EXPECT_NEAR(d->retract, 1.5, 1e-12);
    EXPECT_NEAR(d->clearance, 2.5, 1e-12);
    std::map<double, double> per_pass;  // z (work) -> planar length cut at it
    for (const auto& st : steps_of(d->path)) {
        if (st.move.feed != Feed::Cutting) continue;
        EXPECT_NEAR(st.from.z, st.move.end.z, 1e-12);
        per_pass[std::round(st.move.end.z * 1e6) / 1e6] += xy_length(st);
        // The tool's side runs 0.3 cm from the panel.
        for (const auto& q : points_of(st))
            EXPECT_NEAR(distance_to(p, q.x, q.y, std::clamp(q.z + 1.8, 0.0, 1.8)), 0.3, 1e-6);
    }
    ASSERT_EQ(per_pass.size(), 3u);
    const double loop = 200 + 2 * kPi * 0.3;
    EXPECT_NEAR(loop, 201.885, 5e-4);
    for (double z : {-0.7, -1.4, -1.9}) EXPECT_NEAR(per_pass[z], loop, 1e-6) << z;
    // The outer loop runs counter-clockwise: right of the travel is outside.
    ASSERT_EQ(d->chains.size(), 1u);
    EXPECT_TRUE(d->chains[0].outer);
    double area = 0;
    const auto& pts = d->chains[0].path;
    for (std::size_t i = 0; i < pts.size(); ++i)
        area += pts[i].x * pts[(i + 1) % pts.size()].y - pts[(i + 1) % pts.size()].x * pts[i].y;
    EXPECT_GT(area, 0);
    expect_safe(*d);
}

// A fixed stock box stands for the models' box: the board a panel lies on,
// its corner the work origin.
TEST_F(Toolpaths, AFixedStockBoxIsTheStockWhateverTheModels) {
    auto p = panel(root, 10, 20, 60, 40, 0, 1.8, "Side");
    auto s = setup({p});
    const auto prm = s->parameters();
    set(prm, "job_stockMode", "'fixedbox'");
    set(prm, "job_stockFixedX", "2440 mm");
    set(prm, "job_stockFixedY", "1220 mm");
    set(prm, "job_stockFixedZ", "18 mm");
    set(prm, "job_stockOffsetSides", "10 mm");  // the offsets grow a fixed box too
    auto op = operation(s, "contour2d", tool(4), {{"compensation", "'right'"}}, {.chains = {{bottom_edge(p)}}});
    generate(op);
    EXPECT_EQ(host::test::work_frame(s), "origin (-1.0, -1.0, 1.8) x (1.0, 0.0, 0.0) y (0.0, 1.0, 0.0) z (0.0, 0.0, 1.0) "
                                         "stock (0.0, 0.0, -1.8) - (246.0, 124.0, 0.0)");
    set(prm, "job_stockOffsetSides", "0 mm");
    generate(op);
    EXPECT_EQ(host::test::work_frame(s), "origin (0.0, 0.0, 1.8) x (1.0, 0.0, 0.0) y (0.0, 1.0, 0.0) z (0.0, 0.0, 1.0) "
                                         "stock (0.0, 0.0, -1.8) - (244.0, 122.0, 0.0)");
    auto d = path_of(op);
    ASSERT_TRUE(d);
    // The panel (x 10 to 60) is cut in the board's frame, a tool radius out.
    double x0 = 1e300, x1 = -1e300;
    for (const auto& st : cuts_of(d->path)) x0 = std::min(x0, st.move.end.x), x1 = std::max(x1, st.move.end.x);
    EXPECT_NEAR(x0, 9.7, 1e-6);
    EXPECT_NEAR(x1, 60.3, 1e-6);

    set(prm, "job_stockFixedY", "0 mm");
    generate(op);
    EXPECT_FALSE(host::test::toolpath_data(op));
    EXPECT_EQ(host::test::toolpath_reason(op), "the fixed stock box has no size");
}

TEST_F(Toolpaths, TabsLiftTheLowerPassesOverTheTabAndTheToolWidth) {
    for (const char* shape : {"rectangular", "triangular"}) {
        SCOPED_TRACE(shape);
        auto p = panel(root, 0, 0, 60, 40, 0, 1.8, std::string("Side ") + shape);
        auto s = setup({p});
        auto op = operation(s, "contour2d", tool(4),
                            {{"doMultipleDepths", "true"}, {"maximumStepdown", "0.7 cm"}, {"bottomHeight_offset", "-1 mm"},
                             {"group_tabs", "true"}, {"tabPositioning", "'tabCount'"}, {"tabsPerContour", "4"},
                             {"tabWidth", "1 cm"}, {"tabHeight", "0.5 cm"}, {"tabShape", std::string("'") + shape + "'"}},
                            {.chains = {{bottom_edge(p)}}});
        generate(op);
        auto d = path_of(op);
        ASSERT_TRUE(d);
        ASSERT_EQ(d->chains[0].tabs.size(), 4u);
        for (const auto& t : d->chains[0].tabs) {
            EXPECT_NEAR(t.length, 1.6, 1e-12);
            EXPECT_NEAR(t.top, -1.3, 1e-12);
        }
        // Planar length cut above each pass's own height, and the highest
        // point the lower passes reach.
        double lifted = 0, top = -10, at_07 = 0;
        for (const auto& st : steps_of(d->path)) {
            if (st.move.feed != Feed::Cutting) continue;
            const double hi = std::max(st.from.z, st.move.end.z);
            if (std::abs(st.from.z + 0.7) < 1e-9 && std::abs(st.move.end.z + 0.7) < 1e-9) {
                at_07 += xy_length(st);
                continue;
            }
            if (hi > -1.4 - 1e-9 && !(std::abs(st.from.z + 1.4) < 1e-9 && std::abs(st.move.end.z + 1.4) < 1e-9) &&
                !(std::abs(st.from.z + 1.9) < 1e-9 && std::abs(st.move.end.z + 1.9) < 1e-9))
                lifted += xy_length(st);
            top = std::max(top, hi);
            for (const auto& q : points_of(st))
                EXPECT_NEAR(distance_to(p, q.x, q.y, std::clamp(q.z + 1.8, 0.0, 1.8)), 0.3, 1e-6);
        }
        // The first pass stands above the tabs; the two below rise over each
        // of the four tabs for 1.6 cm.
        EXPECT_NEAR(at_07, 200 + 2 * kPi * 0.3, 1e-6);
        EXPECT_NEAR(top, -1.3, 1e-9);
        EXPECT_NEAR(lifted, 2 * 4 * 1.6, 1e-6);
        expect_safe(*d);
    }
}

TEST_F(Toolpaths, AnInnerLoopIsCutInsideItClockwise) {
    auto top = panel(root, 0, 0, 120, 60, 0, 1.8, "Countertop");
    recess(top, 32, 8, 88, 52, 1.8, 2.5);  // a 56 x 44 sink, through
    auto s = setup({top});
    auto op = operation(s, "contour2d", tool(4), {{"bottomHeight_offset", "-1 mm"}},
                        {.chains = {{bottom_edge(top, false)}}});
    generate(op);
    auto d = path_of(op);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->chains.size(), 1u);
    EXPECT_FALSE(d->chains[0].outer);
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9, area = 0;
    const auto& pts = d->chains[0].path;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        x0 = std::min(x0, pts[i].x), x1 = std::max(x1, pts[i].x), y0 = std::min(y0, pts[i].y), y1 = std::max(y1, pts[i].y);
        area += pts[i].x * pts[(i + 1) % pts.size()].y - pts[(i + 1) % pts.size()].x * pts[i].y;
    }
    EXPECT_NEAR(x1 - x0, 55.4, 1e-9);
    EXPECT_NEAR(y1 - y0, 43.4, 1e-9);
    EXPECT_LT(area, 0);
    for (const auto& st : steps_of(d->path))
        if (st.move.feed == Feed::Cutting) {
            EXPECT_NEAR(xy_length(st) > 0 ? distance_to(top, st.move.end.x, st.move.end.y, 0.9) : 0.3, 0.3, 1e-6);
            EXPECT_NEAR(st.move.end.z, -1.9, 1e-12);
        }
    expect_safe(*d);
}

TEST_F(Toolpaths, AnOpenSketchLineIsOnePassWithItsExtensions) {
    auto p = panel(root, 0, 0, 60, 40, 0, 1.8, "Side");
    auto sk = root->sketches()->add(root->xYConstructionPlane());
    auto line = sk->sketchCurves()->sketchLines()->addByTwoPoints(host::core::Point3D::create(10, 5, 0),
                                                                   host::core::Point3D::create(30, 5, 0));
    auto s = setup({p});
    for (const char* comp : {"'off'", "'computer'"}) {
        SCOPED_TRACE(comp);
        auto in = s->operations()->createInput("contour2d");
        in->tool(tool(4));
        set(in->parameters(), "useStockToLeave", "false");
        set(in->parameters(), "compensationType", comp);
        auto v = CadContours2dParameterValue::cast(in->parameters()->itemByName("contours")->value());
        auto sel = v->getCurveSelections();
        auto ch = sel->createNewChainSelection();
        ch->inputGeometry({line});
        ch->isOpen(false);
        ch->extensionType(ExtensionTypes::DistanceExtensionType);
        ch->startExtensionLength(0.5);
        ch->endExtensionLength(0.5);
        v->applyCurveSelections(sel);
        auto op = s->operations()->add(in);
        generate(op);
        auto d = path_of(op);
        ASSERT_TRUE(d);
        const double y = std::string(comp) == "'off'" ? 5 : 5 - 0.3;  // right of the travel along +x
        const auto cuts = cuts_of(d->path);
        ASSERT_EQ(cuts.size(), 1u);
        EXPECT_NEAR(cuts[0].from.x, 9.5, 1e-12);
        EXPECT_NEAR(cuts[0].move.end.x, 30.5, 1e-12);
        EXPECT_NEAR(cuts[0].from.y, y, 1e-12);
        EXPECT_NEAR(cuts[0].move.end.y, y, 1e-12);
        EXPECT_NEAR(cuts[0].move.end.z, -1.8, 1e-12);  // the line's own height
        expect_safe(*d);
    }
}

TEST_F(Toolpaths, SketchLinesClosedByTheChainAreOffsetAsALoop) {
    auto p = panel(root, 0, 0, 60, 40, 0, 1.8, "Side");
    auto sk = root->sketches()->add(root->xYConstructionPlane());
    auto lines = sk->sketchCurves()->sketchLines();
    // Three sides of a 10 cm square, drawn head to tail: isOpen(true) closes it.
    auto a = lines->addByTwoPoints(host::core::Point3D::create(10, 10, 0), host::core::Point3D::create(20, 10, 0));
    auto b = lines->addByTwoPoints(a->endSketchPoint(), host::core::Point3D::create(20, 20, 0));
    auto c = lines->addByTwoPoints(b->endSketchPoint(), host::core::Point3D::create(10, 20, 0));
    auto s = setup({p});
    auto in = s->operations()->createInput("contour2d");
    in->tool(tool(4));
    set(in->parameters(), "useStockToLeave", "false");
    auto v = CadContours2dParameterValue::cast(in->parameters()->itemByName("contours")->value());
    auto sel = v->getCurveSelections();
    auto ch = sel->createNewChainSelection();
    ch->inputGeometry({a, b, c});
    ch->isOpen(true);
    v->applyCurveSelections(sel);
    auto op = s->operations()->add(in);
    generate(op);
    auto d = path_of(op);
    ASSERT_TRUE(d);
    double cut = 0;
    for (const auto& st : cuts_of(d->path)) {
        cut += xy_length(st);
        // Outside the square by the tool's radius.
        const double qx = std::clamp(st.move.end.x, 10.0, 20.0), qy = std::clamp(st.move.end.y, 10.0, 20.0);
        EXPECT_NEAR(std::hypot(st.move.end.x - qx, st.move.end.y - qy), 0.3, 1e-9);
    }
    EXPECT_NEAR(cut, 40 + 2 * kPi * 0.3, 1e-9);
    EXPECT_TRUE(d->chains[0].closed);
}

TEST_F(Toolpaths, AProfileRampDescendsAtItsAngle) {
    auto p = panel(root, 0, 0, 60, 40, 0, 1.8, "Side");
    auto s = setup({p});
    auto op = operation(s, "contour2d", tool(4),
                        {{"rampType", "'profile'"}, {"doRamp", "true"}, {"rampAngle", "10 deg"}},
                        {.chains = {{bottom_edge(p)}}});
    generate(op);
    auto d = path_of(op);
    ASSERT_TRUE(d);
    double dropped = 0;
    for (const auto& st : steps_of(d->path)) {
        if (st.move.feed != Feed::Plunge || xy_length(st) < 1e-9) continue;
        EXPECT_NEAR((st.from.z - st.move.end.z) / xy_length(st), std::tan(10 * kPi / 180), 1e-9);
        dropped += st.from.z - st.move.end.z;
    }
    EXPECT_NEAR(dropped, 1.8, 1e-9);  // from the stock top to the bottom
    expect_safe(*d);
}

TEST_F(Toolpaths, HeightsFollowTheirModesAndOffsets) {
    auto p = panel(root, 0, 0, 60, 40, 0, 1.8, "Side");
    auto s = setup({p});
    struct Case {
        std::vector<std::pair<std::string, std::string>> params;
        std::vector<double> passes;
        double retract, clearance;
        std::optional<double> top = std::nullopt;  // the top height, where set
    };
    const std::vector<Case> cases = {
        // Unset: from the stock top (0) to the contour (the panel's bottom).
        {{}, {-1.8}, 1.5, 2.5},
        {{{"bottomHeight_mode", "'from stock top'"}, {"bottomHeight_offset", "-5 mm"}}, {-0.5}, 1.5, 2.5},
        {{{"bottomHeight_mode", "'from origin'"}, {"bottomHeight_offset", "-1.2 cm"},
          {"topHeight_mode", "'from contour'"}, {"topHeight_offset", "1 cm"},
          {"doMultipleDepths", "true"}, {"maximumStepdown", "2 mm"}},
         {-1.0, -1.2}, 1.5, 2.5, -0.8},
        {{{"retractHeight_mode", "'from origin'"}, {"retractHeight_offset", "5 mm"},
          {"clearanceHeight_mode", "'from stock top'"}, {"clearanceHeight_offset", "4 cm"}},
         {-1.8}, 0.5, 4.0},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        auto op = operation(s, "contour2d", tool(4), cases[i].params, {.chains = {{bottom_edge(p)}}});
        generate(op);
        auto d = path_of(op);
        ASSERT_TRUE(d);
        EXPECT_NEAR(d->retract, cases[i].retract, 1e-12);
        EXPECT_NEAR(d->clearance, cases[i].clearance, 1e-12);
        std::vector<double> zs;
        for (const auto& st : steps_of(d->path))
            if (st.move.feed == Feed::Cutting && (zs.empty() || std::abs(zs.back() - st.move.end.z) > 1e-9))
                zs.push_back(st.move.end.z);
        ASSERT_EQ(zs.size(), cases[i].passes.size());
        for (std::size_t k = 0; k < zs.size(); ++k) EXPECT_NEAR(zs[k], cases[i].passes[k], 1e-9);
        expect_safe(*d, cases[i].top);
        // The next case cuts the board afresh, not over this one's floors.
        EXPECT_TRUE(op->deleteMe());
    }
}

// An operation is cut over what the setup's earlier ones cut: a pass whose
// way is cut already (to its height, or through the board by an earlier
// operation, however much deeper it reaches) is not run, and a change to
// the earlier operation makes the later one's toolpath stale.
TEST_F(Toolpaths, APassOverWhatAnEarlierOperationCutIsNotRun) {
    auto p = panel(root, 0, 0, 60, 40, 0, 1.8, "Side");
    auto s = setup({p});
    auto contour_to = [&](const char* below) {
        return operation(s, "contour2d", tool(4),
                         {{"doMultipleDepths", "true"}, {"maximumStepdown", "0.7 cm"}, {"bottomHeight_offset", below},
                          {"compensation", "'right'"}},
                         {.chains = {{bottom_edge(p)}}});
    };
    auto first = contour_to("-1 mm");
    generate(first);
    ASSERT_TRUE(path_of(first));
    EXPECT_FALSE(cuts_of(path_of(first)->path).empty());
    for (const char* below : {"-1 mm", "-5 mm"}) {
        SCOPED_TRACE(below);
        auto again = contour_to(below);
        generate(again);
        auto d = path_of(again);
        ASSERT_TRUE(d);
        EXPECT_TRUE(cuts_of(d->path).empty());
        for (const auto& st : steps_of(d->path)) EXPECT_NEAR(st.move.end.z, d->clearance, 1e-9);
        EXPECT_TRUE(again->isToolpathValid());
        set(first->parameters(), "bottomHeight_offset", "0 mm");
        EXPECT_FALSE(again->isToolpathValid());
        set(first->parameters(), "bottomHeight_offset", "-1 mm");
        EXPECT_TRUE(again->deleteMe());
    }
}

// Two panels 6 mm apart (a 6 mm tool's kerf between them), and apart from
// them a ring of four panels round a square of waste.
TEST_F(Toolpaths, APassKnowsThePartsOnEitherSideOfIt) {
    using motion::PassSides;
    const std::vector<Ptr<fusion::BRepBody>> bodies = {
        panel(root, 0, 0, 20, 10, 0, 1.6, "A"),        panel(root, 20.6, 0, 50, 10, 0, 1.6, "B"),
        panel(root, 100, 0, 105, 30, 0, 1.6, "Left"),  panel(root, 125, 0, 130, 30, 0, 1.6, "Right"),
        panel(root, 105.6, 0, 124.4, 5, 0, 1.6, "Low"), panel(root, 105.6, 25, 124.4, 30, 0, 1.6, "High")};
    auto s = setup({bodies.begin(), bodies.end()});
    const auto& state = *host::cam::detail::state_of(*s);
    const auto frame = host::cam::detail::frame_of(state);
    ASSERT_TRUE(frame.ok);
    std::vector<std::string> names;
    for (const auto& b : host::cam::detail::bodies_of(state)) names.push_back(b->name());
    auto name = [&](int k) {
        return k >= 0 ? names.at(static_cast<std::size_t>(k))
               : k == PassSides::kSheet ? std::string("sheet")
               : k == PassSides::kNothing ? std::string("nothing")
                                          : std::string("unknown waste");
    };
    auto line = [](double ax, double ay, double bx, double by) {
        motion::Path p;
        p.segs = {motion::line_seg(ax, ay, bx, by)};
        return p;
    };
    // Work coordinates: the stock's lower-left corner, the panels' own, at
    // the origin.
    struct Row {
        const char* what;
        motion::Path path;
        bool cut;  // the board cut through round the pass
        std::string left, right;
    };
    const Row rows[] = {
        {"a tab to the sheet below A", line(5, -0.3, 8, -0.3), false, "A", "sheet"},
        {"a tab in the kerf between A and B", line(20.3, 2, 20.3, 5), false, "A", "B"},
        {"the same where the board is cut through: the parts still", line(20.3, 2, 20.3, 5), true, "A", "B"},
        {"a tab whose far side is cut through holds nothing there", line(8, -0.3, 5, -0.3), true, "nothing", "A"},
        {"a tab to the waste the ring encloses", line(110, 5.3, 113, 5.3), false, "unknown waste", "Low"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Cut through: a wide sweep below the underside round A and B.
        motion::Floors floors(frame.stock_min[2]);
        if (r.cut) floors.add({0, -5, -10}, {MoveKind::Line, {60, -5, -10}, 0, 0, Feed::Cutting}, 30);
        const auto got = host::cam::detail::pass_sides(state, frame, {r.path}, 0.3, floors);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(name(got[0].a), r.left);
        EXPECT_EQ(name(got[0].b), r.right);
    }
}

TEST_F(Toolpaths, TabsStandAtThePickedPoints) {
    auto p = panel(root, 0, 0, 60, 40, 0, 1.8, "Side");
    auto sk = root->sketches()->add(root->xYConstructionPlane());
    // Two points on the panel's edges (the guide sketch's tab points), one
    // far from every loop.
    auto a = sk->sketchPoints()->add(host::core::Point3D::create(20, 0, 0));
    auto b = sk->sketchPoints()->add(host::core::Point3D::create(60, 30, 0));
    auto far = sk->sketchPoints()->add(host::core::Point3D::create(30, 20, 0));
    auto s = setup({p});
    auto op = operation(s, "contour2d", tool(4),
                        {{"group_tabs", "true"}, {"tabPositioning", "'tabCount'"}, {"tabsPerContour", "0"},
                         {"tabWidth", "1 cm"}, {"tabHeight", "0.5 cm"}, {"bottomHeight_offset", "-1 mm"}},
                        {.chains = {{bottom_edge(p)}}, .tab_points = {a, b, far}});
    generate(op);
    auto d = path_of(op);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->chains[0].tabs.size(), 2u);
    // On the tool's path beside each point: (20, -0.3) and (60.3, 30).
    EXPECT_NEAR(d->chains[0].tabs[0].x, 20, 1e-9);
    EXPECT_NEAR(d->chains[0].tabs[0].y, -0.3, 1e-9);
    EXPECT_NEAR(d->chains[0].tabs[1].x, 60.3, 1e-9);
    EXPECT_NEAR(d->chains[0].tabs[1].y, 30, 1e-9);
    // The pass rises at both, and nowhere else: 2 x 1.6 cm at the tab top.
    double at_top = 0;
    for (const auto& st : steps_of(d->path))
        if (st.move.feed == Feed::Cutting && std::abs(st.from.z + 1.3) < 1e-9 && std::abs(st.move.end.z + 1.3) < 1e-9)
            at_top += xy_length(st);
    EXPECT_NEAR(at_top, 2 * 1.6, 1e-9);
}

// A part cut out with a tab on two edges, then a tab removal of a pass
// drawn 3 cm along the kerf over each: each pass feeds from where its tool
// first meets what the cut-out's rise over the tab left to where it last
// does (the tab's 1.6 cm), not through the kerf the cut-out took beyond,
// and leaves the kerf at rapid, nothing standing over the tool there.
TEST_F(Toolpaths, ATabRemovalFeedsOnlyOverTheTabAndLeavesTheKerfAtRapid) {
    auto p = panel(root, 5, 5, 25, 15, 0, 1.6, "Side");
    auto sk = root->sketches()->add(root->xYConstructionPlane());
    auto low = sk->sketchPoints()->add(host::core::Point3D::create(15, 5, 0));
    auto high = sk->sketchPoints()->add(host::core::Point3D::create(15, 15, 0));
    auto line = [&](double ax, double ay, double bx, double by) {
        return sk->sketchCurves()->sketchLines()->addByTwoPoints(host::core::Point3D::create(ax, ay, 0),
                                                                  host::core::Point3D::create(bx, by, 0));
    };
    auto below = line(13.5, 4.7, 16.5, 4.7), above = line(16.5, 15.3, 13.5, 15.3);
    auto s = setup({p});
    set(s->parameters(), "job_stockMode", "'fixedbox'");
    set(s->parameters(), "job_stockFixedX", "600 mm");
    set(s->parameters(), "job_stockFixedY", "200 mm");
    set(s->parameters(), "job_stockFixedZ", "16 mm");
    auto cutout = operation(s, "contour2d", tool(4),
                            {{"compensation", "'right'"}, {"bottomHeight_offset", "-1 mm"}, {"group_tabs", "true"},
                             {"tabPositioning", "'tabCount'"}, {"tabsPerContour", "0"}, {"tabShape", "'triangular'"},
                             {"tabWidth", "1 cm"}, {"tabHeight", "0.5 cm"}},
                            {.chains = {{bottom_edge(p)}}, .tab_points = {low, high}});
    generate(cutout);
    auto cut = path_of(cutout);
    ASSERT_TRUE(cut);
    ASSERT_EQ(cut->chains[0].tabs.size(), 2u);
    auto removal = operation(s, "contour2d", tool(4), {{"compensationType", "'off'"}, {"bottomHeight_offset", "-1 mm"}},
                             {.chains = {{below}, {above}}});
    generate(removal);
    auto d = path_of(removal);
    ASSERT_TRUE(d);
    const auto steps = steps_of(d->path);
    int strokes = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto& st = steps[i];
        if (st.move.feed != Feed::Cutting) continue;
        ++strokes;
        const double x0 = std::min(st.from.x, st.move.end.x), x1 = std::max(st.from.x, st.move.end.x);
        EXPECT_NEAR(x0, 15 - 0.8, 0.03);
        EXPECT_NEAR(x1, 15 + 0.8, 0.03);
        ASSERT_LT(i + 1, steps.size());
        EXPECT_EQ(steps[i + 1].move.feed, Feed::Rapid);
        EXPECT_NEAR(steps[i + 1].move.end.z, d->retract, 1e-9);
    }
    EXPECT_EQ(strokes, 2);
}

// Two parts a cutter apart, each cut along the gap by an open pass of its
// own on its middle: a tab point there goes to the nearer pass, the first
// given, and the other leaves the tab's stretch to it (run through, it would
// cut the tab away). A pass beside the gap, off that line, keeps its way
// whole.
TEST_F(Toolpaths, APassAlongAnotherLeavesItsTabStanding) {
    auto p = panel(root, 0, 0, 60, 40, 0, 1.8, "Side");
    auto sk = root->sketches()->add(root->xYConstructionPlane());
    auto line = [&](double ax, double ay, double bx, double by) {
        return sk->sketchCurves()->sketchLines()->addByTwoPoints(host::core::Point3D::create(ax, ay, 0),
                                                                  host::core::Point3D::create(bx, by, 0));
    };
    auto mine = line(0, 5, 30, 5), theirs = line(40, 5, 10, 5), off = line(10, 5.6, 30, 5.6);
    auto tab = sk->sketchPoints()->add(host::core::Point3D::create(20, 5, 0));
    auto s = setup({p});
    auto op = operation(s, "contour2d", tool(4),
                        {{"group_tabs", "true"}, {"tabPositioning", "'tabCount'"}, {"tabsPerContour", "0"},
                         {"tabWidth", "1 cm"}, {"tabHeight", "0.5 cm"}, {"compensationType", "'off'"},
                         {"bottomHeight_offset", "-1 mm"}},
                        {.chains = {{mine}, {theirs}, {off}}, .tab_points = {tab}});
    generate(op);
    auto d = path_of(op);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->chains.size(), 3u);
    EXPECT_EQ(d->chains[0].tabs.size(), 1u);
    EXPECT_TRUE(d->chains[1].tabs.empty());
    EXPECT_TRUE(d->chains[2].tabs.empty());
    // Along y = 5 no move runs under the tab's top (1.3 cm under the stock
    // top) over its own width: the first pass rises over it; the pass beside
    // runs through there.
    double on_line = 0, off_line = 0;
    for (const auto& st : steps_of(d->path)) {
        if (st.move.feed == Feed::Rapid || st.from.z > -1.3 - 1e-9 || st.move.end.z > -1.3 - 1e-9) continue;
        const double lo = std::max(std::min(st.from.x, st.move.end.x), 19.5), hi = std::min(std::max(st.from.x, st.move.end.x), 20.5);
        if (hi <= lo) continue;
        if (std::abs(st.from.y - 5) < 1e-9 && std::abs(st.move.end.y - 5) < 1e-9) on_line += hi - lo;
        if (std::abs(st.from.y - 5.6) < 1e-9 && std::abs(st.move.end.y - 5.6) < 1e-9) off_line += hi - lo;
    }
    EXPECT_NEAR(on_line, 0, 1e-9);
    EXPECT_NEAR(off_line, 1, 1e-9);
    expect_safe(*d);
}

// Two parts stacked a cutter apart, cut along their right sides by one
// open pass and along the gap between them by another that ends on the
// first: a tab picked where the two lines meet stands on the right sides'
// pass, which runs straight along it over the tab's whole stretch, whichever
// is given first. Given to the gap's pass, which ends there, it stood on no
// pass at all: the pass along the sides, not parallel, cut it away.
TEST_F(Toolpaths, APickedTabStandsOnThePassAlongItsEdge) {
    for (const bool gap_first : {true, false}) {
        SCOPED_TRACE(gap_first ? "the gap's pass given first" : "the sides' pass given first");
        auto a = panel(root, 0, 0, 20, 10, 0, 1.6, "A"), b = panel(root, 0, 10.4, 20, 20.4, 0, 1.6, "B");
        auto sk = root->sketches()->add(root->xYConstructionPlane());
        auto line = [&](double ax, double ay, double bx, double by) {
            return sk->sketchCurves()->sketchLines()->addByTwoPoints(host::core::Point3D::create(ax, ay, 0),
                                                                      host::core::Point3D::create(bx, by, 0));
        };
        auto sides = line(20.2, -0.3, 20.2, 20.7), gap = line(-0.3, 10.2, 20.2, 10.2);
        auto tab = sk->sketchPoints()->add(host::core::Point3D::create(20.2, 10.2, 0));
        auto s = setup({a, b});
        auto op = operation(s, "contour2d", tool(4),
                            {{"group_tabs", "true"}, {"tabPositioning", "'tabCount'"}, {"tabsPerContour", "0"},
                             {"tabWidth", "1 cm"}, {"tabHeight", "0.5 cm"}, {"compensationType", "'off'"},
                             {"bottomHeight_offset", "-1 mm"}},
                            {.chains = gap_first ? decltype(Geometry::chains){{gap}, {sides}}
                                                 : decltype(Geometry::chains){{sides}, {gap}},
                             .tab_points = {tab}});
        generate(op);
        auto d = path_of(op);
        ASSERT_TRUE(d);
        ASSERT_EQ(d->chains.size(), 2u);
        const std::size_t along = gap_first ? 1 : 0;
        ASSERT_EQ(d->chains[along].tabs.size(), 1u);
        EXPECT_NEAR(d->chains[along].tabs[0].x, 20.2, 1e-9);
        EXPECT_NEAR(d->chains[along].tabs[0].y, 10.2, 1e-9);
        EXPECT_TRUE(d->chains[1 - along].tabs.empty());
        // Along x = 20.2 no move runs under the tab's top (1.1 cm under the
        // stock top) over the tab's own width.
        double under = 0;
        for (const auto& st : steps_of(d->path)) {
            if (st.move.feed == Feed::Rapid || st.from.z > -1.1 - 1e-9 || st.move.end.z > -1.1 - 1e-9) continue;
            if (std::abs(st.from.x - 20.2) > 1e-9 || std::abs(st.move.end.x - 20.2) > 1e-9) continue;
            const double lo = std::max(std::min(st.from.y, st.move.end.y), 9.7), hi = std::min(std::max(st.from.y, st.move.end.y), 10.7);
            if (hi > lo) under += hi - lo;
        }
        EXPECT_NEAR(under, 0, 1e-9);
    }
}

// A line cut through by an earlier operation up to x = 20, and a pass
// along it on to x = 40 with a 1.6 cm tab stretch reaching `past` beyond
// that end: above the tab's top the pass runs whole; below it, the stretch
// shrinks to what the earlier cut left, and the pass rises over that. Where
// it reached a millimetre past, what the pass's own slopes and flat runs
// leave there stands only on the kerf's edges, so its last depth rises
// over no tab (it would feed through air); six millimetres past, a tab
// still stands across the kerf, and the last depth rises over it too.
TEST_F(Toolpaths, ALastPassRisesOverNoTabLeftOnlyOnTheKerfsEdges) {
    struct Case {
        double past;  // cm
        bool rises;
    };
    double y = 5;  // each case on a panel of its own
    for (const Case c : {Case{0.1, false}, Case{0.6, true}}) {
        SCOPED_TRACE(c.past);
        auto p = panel(root, 0, y - 5, 60, y + 35, 0, 1.6, c.rises ? "Side_B" : "Side_A");
        auto sk = root->sketches()->add(root->xYConstructionPlane());
        auto line = [&](double ax, double bx) {
            return sk->sketchCurves()->sketchLines()->addByTwoPoints(host::core::Point3D::create(ax, y, 0),
                                                                      host::core::Point3D::create(bx, y, 0));
        };
        auto earlier = line(0, 20), mine = line(5, 40);
        auto tab = sk->sketchPoints()->add(host::core::Point3D::create(20 + c.past - 0.8, y, 0));
        y += 50;
        auto s = setup({p});
        auto first = operation(s, "contour2d", tool(4), {{"compensationType", "'off'"}, {"bottomHeight_offset", "-1 mm"}},
                               {.chains = {{earlier}}});
        generate(first);
        ASSERT_TRUE(path_of(first));
        auto op = operation(s, "contour2d", tool(4),
                            {{"group_tabs", "true"}, {"tabPositioning", "'tabCount'"}, {"tabsPerContour", "0"},
                             {"tabShape", "'triangular'"}, {"tabWidth", "1 cm"}, {"tabHeight", "0.5 cm"},
                             {"compensationType", "'off'"}, {"doMultipleDepths", "true"}, {"maximumStepdown", "0.5 cm"},
                             {"bottomHeight_offset", "-1 mm"}},
                            {.chains = {{mine}}, .tab_points = {tab}});
        generate(op);
        auto d = path_of(op);
        ASSERT_TRUE(d);
        // The highest each depth's feeds (all straight along y) stand over
        // the tab's stretch beyond the earlier cut's end.
        std::map<long, double> highest;
        double depth = 0;
        for (const auto& st : steps_of(d->path)) {
            if (st.move.feed != Feed::Cutting) continue;
            depth = std::min({depth, st.from.z, st.move.end.z});
            const int n = static_cast<int>(std::ceil(xy_length(st) / 0.005)) + 1;
            for (int k = 0; k <= n; ++k) {
                const double f = static_cast<double>(k) / n, x = st.from.x + (st.move.end.x - st.from.x) * f;
                if (x <= 20 || x >= 20 + c.past) continue;
                auto& h = highest.try_emplace(std::lround(depth * 100), -1e9).first->second;
                h = std::max(h, st.from.z + (st.move.end.z - st.from.z) * f);
            }
        }
        ASSERT_TRUE(highest.count(-150) && highest.count(-170));
        EXPECT_NEAR(highest[-150], -1.1, 1e-9);
        EXPECT_NEAR(highest[-170], c.rises ? -1.1 : -1.7, 1e-9);
    }
}

// A closed pass begins at the middle of its longest line, unless a tab
// stands there: then just past that tab's end, so that no depth begins on
// a tab (it would rise out of the cut from the tab's top and come down on
// it again). The tab stays where it was picked.
TEST_F(Toolpaths, AClosedPassBeginsOffItsTabs) {
    for (const double x : {15.0, 30.0}) {
        SCOPED_TRACE(x);
        auto p = panel(root, 0, 0, 60, 40, 0, 1.8, "Side");
        auto sk = root->sketches()->add(root->xYConstructionPlane());
        auto a = sk->sketchPoints()->add(host::core::Point3D::create(x, 0, 0));
        auto s = setup({p});
        auto op = operation(s, "contour2d", tool(4),
                            {{"group_tabs", "true"}, {"tabPositioning", "'tabCount'"}, {"tabsPerContour", "0"},
                             {"tabWidth", "1 cm"}, {"tabHeight", "0.5 cm"}, {"bottomHeight_offset", "-1 mm"},
                             {"doMultipleDepths", "true"}, {"maximumStepdown", "0.7 cm"}},
                            {.chains = {{bottom_edge(p)}}, .tab_points = {a}});
        generate(op);
        auto d = path_of(op);
        ASSERT_TRUE(d);
        ASSERT_EQ(d->chains[0].tabs.size(), 1u);
        EXPECT_NEAR(d->chains[0].tabs[0].x, x, 1e-9);
        EXPECT_NEAR(d->chains[0].tabs[0].y, -0.3, 1e-9);
        // Where the tool first comes down into the board: the middle of the
        // bottom edge, or the tab's end (its 1.6 cm over the tab and tool).
        const auto cuts = cuts_of(d->path);
        ASSERT_FALSE(cuts.empty());
        EXPECT_NEAR(cuts.front().from.x, x == 30.0 ? 30.8 : 30.0, 1e-4);
        EXPECT_NEAR(cuts.front().from.y, -0.3, 1e-9);
        expect_safe(*d);
    }
}

// ---- holes -------------------------------------------------------------------------------

TEST_F(Toolpaths, TheDiameterWindowDrillsItsHolesToTheirBottoms) {
    auto p = panel(root, 0, 0, 60, 40, 0, 1.8, "Side");
    const std::vector<std::pair<double, double>> fives = {{5, 5}, {5, 35}, {37, 5}, {37, 35}};
    for (auto [x, y] : fives) bore(p, x, y, 0.5, 1.8, 1.2);
    bore(p, 20, 20, 0.8, 1.8, 1.2);
    bore(p, 30, 20, 0.8, 1.8, 3);      // through
    bore(p, 50, 20, 0.5, 0.0, -0.9);   // from below: not reachable from above
    auto s = setup({p});
    auto op = operation(s, "drill", tool(8),
                        {{"holeMode", "'diameter'"}, {"holeDiameterMinimum", "4.89 mm"}, {"holeDiameterMaximum", "5.11 mm"}});
    generate(op);
    auto d = path_of(op);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->holes.size(), fives.size());
    std::set<std::pair<long, long>> seen;
    for (const auto& h : d->holes) {
        seen.insert({std::lround(h.x * 1000), std::lround(h.y * 1000)});
        EXPECT_NEAR(h.diameter, 0.5, 1e-9);
        EXPECT_NEAR(h.bottom, -1.2, 1e-9);
    }
    for (auto [x, y] : fives) EXPECT_TRUE(seen.count({std::lround(x * 1000), std::lround(y * 1000)})) << x << "," << y;
    // Each hole: a plunge at the plunge feed from the feed height to its
    // bottom, and back out.
    int plunges = 0;
    for (const auto& st : steps_of(d->path))
        if (st.move.feed == Feed::Plunge && st.move.end.z < st.from.z) {
            ++plunges;
            EXPECT_NEAR(st.move.end.z, -1.2, 1e-9);
            EXPECT_NEAR(st.from.z, d->stock_top + 0.2, 1e-9) << "fed from 2 mm above the stock";
        }
    EXPECT_EQ(plunges, 4);
    expect_safe(*d);
    // The 8 mm window finds both Ø8 holes, the through one to the bottom.
    auto eight = operation(s, "drill", tool(9),
                           {{"holeMode", "'diameter'"}, {"holeDiameterMinimum", "7.89 mm"}, {"holeDiameterMaximum", "8.11 mm"}});
    generate(eight);
    auto d8 = path_of(eight);
    ASSERT_TRUE(d8);
    ASSERT_EQ(d8->holes.size(), 2u);
    std::set<long> bottoms;
    for (const auto& h : d8->holes) bottoms.insert(std::lround(h.bottom * 1000));
    EXPECT_EQ(bottoms, (std::set<long>{-1800, -1200}));
}

TEST_F(Toolpaths, AHingeCupIsMilledInAHelixThenAFullCircle) {
    auto door = panel(root, 0, 0, 60, 40, 0, 1.8, "Door");
    bore(door, 10, 20, 3.5, 1.8, 1.25);
    auto s = setup({door});
    auto op = operation(s, "drill", tool(5),
                        {{"holeMode", "'diameter'"}, {"holeDiameterMinimum", "34.89 mm"}, {"holeDiameterMaximum", "35.11 mm"},
                         {"cycleType", "'circular-pocket-milling'"}, {"incrementalDepth", "6 mm"}});
    generate(op);
    auto d = path_of(op);
    ASSERT_TRUE(d);
    double helix_sweep = 0, helix_drop = 0, circle = 0;
    for (const auto& st : steps_of(d->path)) {
        if (st.move.kind != MoveKind::ArcCCW && st.move.kind != MoveKind::ArcCW) continue;
        EXPECT_NEAR(st.move.cx, 10, 1e-9);
        EXPECT_NEAR(st.move.cy, 20, 1e-9);
        EXPECT_NEAR(std::hypot(st.from.x - 10, st.from.y - 20), 1.35, 1e-9);
        EXPECT_NEAR(std::hypot(st.move.end.x - 10, st.move.end.y - 20), 1.35, 1e-9);
        const double sweep = motion::arc_sweep(st.from, st.move);
        if (st.move.feed == Feed::Plunge) {
            // One incremental depth a turn.
            EXPECT_NEAR((st.from.z - st.move.end.z) / sweep * 2 * kPi, 0.6, 1e-9);
            helix_sweep += sweep, helix_drop += st.from.z - st.move.end.z;
        } else {
            EXPECT_NEAR(st.move.end.z, -1.25, 1e-12);
            circle += sweep;
        }
    }
    EXPECT_NEAR(helix_drop, 1.25, 1e-9);
    EXPECT_NEAR(helix_sweep, 1.25 / 0.6 * 2 * kPi, 1e-9);
    EXPECT_NEAR(circle, 2 * kPi, 1e-9);
    expect_safe(*d);
}

// ---- pockets and slots ------------------------------------------------------------------------

TEST_F(Toolpaths, APocketIsClearedToTheToolRadiusOffItsWalls) {
    auto p = panel(root, 0, 0, 60, 50, 0, 1.8, "Back");
    recess(p, 10, 10, 50, 40, 1.8, 0.6);  // a 40 x 30 recess, 0.6 deep
    auto s = setup({p});
    auto floor = face_at(p, 1.2);
    ASSERT_TRUE(floor);
    auto op = operation(s, "pocket2d", tool(4), {}, {.pockets = {floor}});
    generate(op);
    auto d = path_of(op);
    ASSERT_TRUE(d);
    std::vector<std::array<double, 4>> segs;  // the cutting moves at floor depth, as short lines
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const auto& st : steps_of(d->path)) {
        if (st.move.feed != Feed::Cutting) continue;
        EXPECT_NEAR(st.move.end.z, -0.6, 1e-12);
        const auto pts = points_of(st);
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) segs.push_back({pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y});
        for (const auto& q : pts) {
            x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
            // No wall or floor nearer than the tool's radius.
            EXPECT_GE(distance_to(p, q.x, q.y, 1.2 + 0.3), 0.3 - 1e-6);
        }
    }
    EXPECT_NEAR(x0, 10.3, 1e-9);
    EXPECT_NEAR(x1, 49.7, 1e-9);
    EXPECT_NEAR(y0, 10.3, 1e-9);
    EXPECT_NEAR(y1, 39.7, 1e-9);
    // Every floor point a round tool can reach (all but the corners' fillets)
    // lies within the radius (+ 0.01 cm) of a cut.
    const double r = 0.3;
    int checked = 0;
    for (double x = 10.05; x < 50; x += 0.25)
        for (double y = 10.05; y < 40; y += 0.25) {
            const double qx = std::clamp(x, 10 + r, 50 - r), qy = std::clamp(y, 10 + r, 40 - r);
            if (std::hypot(x - qx, y - qy) > r) continue;  // a corner's fillet
            double best = 1e9;
            for (const auto& sg : segs) {
                const double dx = sg[2] - sg[0], dy = sg[3] - sg[1], l2 = dx * dx + dy * dy;
                const double t = l2 > 0 ? std::clamp(((x - sg[0]) * dx + (y - sg[1]) * dy) / l2, 0.0, 1.0) : 0;
                best = std::min(best, std::hypot(x - sg[0] - dx * t, y - sg[1] - dy * t));
            }
            EXPECT_LE(best, r + 0.01) << x << ", " << y;
            ++checked;
        }
    EXPECT_GT(checked, 15000);
    expect_safe(*d);
}

// A floor the offset cannot be asked about (a bore's round floor, on which
// OpenCASCADE's offset fails hard; a groove narrower than the tool) gives its
// operation a reason before the offset is tried; a field the tool fits still
// clears.
TEST_F(Toolpaths, AFloorNarrowerThanTheToolGivesAReason) {
    auto p = panel(root, 0, 0, 60, 50, 0, 1.8, "Side");
    bore(p, 20, 20, 0.5, 1.8, 1.2);  // a 5 mm bore
    bore(p, 40, 20, 2.0, 1.8, 1.0);  // a 20 mm bore
    recess(p, 5, 30, 5.5, 45, 1.8, 1.4);  // a 5 mm groove
    recess(p, 20, 30, 40, 45, 1.8, 1.6);  // a field
    auto s = setup({p});
    struct Case {
        double z;
        const char* reason;
    };
    for (const auto& c : std::vector<Case>{
             {0.6, "a pocket floor bounded by one closed curve cannot be offset (a round floor is milled as a hole)"},
             {0.8, "a pocket floor bounded by one closed curve cannot be offset (a round floor is milled as a hole)"},
             {0.4, "the \u00D86 mm tool does not fit the pocket"},
             {0.2, ""}}) {
        auto floor = face_at(p, c.z);
        ASSERT_TRUE(floor) << c.z;
        auto op = operation(s, "pocket2d", tool(4), {}, {.pockets = {floor}});
        generate(op);
        EXPECT_EQ(host::test::toolpath_reason(op), c.reason) << c.z;
        EXPECT_EQ(static_cast<bool>(host::test::toolpath_data(op)), *c.reason == 0) << c.z;
    }
}

// A contour round a hole narrower than its tool gives its operation a
// reason before the offset is tried (which fails past catching on a 5 mm
// bore through a 3 mm back with the 6 mm cutter); a hole the tool fits is
// cut round.
TEST_F(Toolpaths, AHoleNarrowerThanTheContoursToolGivesAReason) {
    struct Case {
        int tool;
        double x0, y0, x1, y1;  // a slot through the board, or a bore across x0..x1 at y0 (y1 < 0)
        const char* reason;
    };
    for (const auto& c : std::vector<Case>{
             {4, 20, 20, 20.5, -1, "the \u00D86 mm tool does not fit inside a loop of the geometry"},
             {6, 20, 10, 20.5, 30, "the \u00D812 mm tool does not fit inside a loop of the geometry"},
             {6, 20, 10, 30, 11.19, "the \u00D812 mm tool does not fit inside a loop of the geometry"},
             {6, 20, 10, 30, 11.3, ""},
             {4, 20, 20, 22, -1, ""},
             {6, 20, 10, 30, 30, ""}}) {
        SCOPED_TRACE(::testing::Message() << "T" << c.tool << ", " << c.x1 - c.x0 << " x " << c.y1 - c.y0);
        restart(profile());
        auto p = panel(root, 0, 0, 60, 40, 0, 0.3, "Back");
        if (c.y1 < 0) bore(p, 0.5 * (c.x0 + c.x1), c.y0, c.x1 - c.x0, 0.3, 0.3);
        else recess(p, c.x0, c.y0, c.x1, c.y1, 0.3, 0.3);
        auto s = setup({p});
        auto op = operation(s, "contour2d", tool(c.tool), {}, {.chains = {{bottom_edge(p, false)}}});
        generate(op);
        EXPECT_EQ(host::test::toolpath_reason(op), c.reason);
        EXPECT_EQ(static_cast<bool>(host::test::toolpath_data(op)), *c.reason == 0);
    }
}

// A cut deeper below the stock top than the tool's flutes gives no toolpath
// and says so; at the flutes' length it cuts.
TEST_F(Toolpaths, ACutBeyondTheFlutesGivesAReason) {
    auto p = panel(root, 0, 0, 60, 40, 0, 5.0, "Leg");  // 50 mm
    auto s = setup({p});
    struct Case {
        int tool;  // T4: 22 mm of flutes, T11: 55 mm
        const char* mode;
        const char* offset;
        const char* reason;
    };
    for (const auto& c : std::vector<Case>{
             {4, "'from contour'", "-0.5 mm", "the \u00D86 mm tool's flutes (22 mm) do not reach the cut 50.5 mm below the stock top"},
             {4, "'from stock top'", "-22 mm", ""},
             {11, "'from contour'", "-0.5 mm", ""},
             {11, "'from contour'", "-5.5 mm", "the \u00D86 mm tool's flutes (55 mm) do not reach the cut 55.5 mm below the stock top"}}) {
        auto op = operation(s, "contour2d", tool(c.tool),
                            {{"bottomHeight_mode", c.mode}, {"bottomHeight_offset", c.offset}, {"doMultipleDepths", "true"},
                             {"maximumStepdown", "5 mm"}, {"compensation", "'right'"}},
                            {.chains = {{bottom_edge(p)}}});
        generate(op);
        EXPECT_EQ(host::test::toolpath_reason(op), c.reason) << c.tool << " " << c.offset;
        EXPECT_EQ(static_cast<bool>(host::test::toolpath_data(op)), *c.reason == 0) << c.tool << " " << c.offset;
        EXPECT_TRUE(op->deleteMe());
    }
}

TEST_F(Toolpaths, ASlotRunsTheToolCentreAlongTheFloorsLongAxis) {
    auto p = panel(root, 0, 0, 60, 40, 0, 1.8, "Side");
    recess(p, 10, 15, 50, 16, 1.8, 0.8);  // 10 mm wide, closed ends
    recess(p, -1, 25, 61, 25.6, 1.8, 0.8);  // 6 mm wide, open at both ends
    auto s = setup({p});
    auto wide = operation(s, "slot", tool(6), {}, {.faces = {face_at(p, 1.0)}});
    auto s6 = operation(s, "slot", tool(4), {}, {.faces = {face_at(p, 1.0)}});
    // Both floors lie at 1.0: pick each by its place.
    Ptr<fusion::BRepFace> closed, open;
    for (const auto& f : p->faces()->snapshot()) {
        auto bb = f->boundingBox();
        if (std::abs(bb->minPoint()->z() - 1.0) > 1e-9 || std::abs(bb->maxPoint()->z() - 1.0) > 1e-9) continue;
        (bb->minPoint()->y() < 20 ? closed : open) = f;
    }
    ASSERT_TRUE(closed && open);
    for (auto [op, face] : {std::pair{wide, closed}, std::pair{s6, open}}) {
        auto v = CadContours2dParameterValue::cast(op->parameters()->itemByName("pockets")->value());
        auto sel = v->getCurveSelections();
        sel->clear();
        sel->createNewFaceContourSelection()->inputGeometry({face});
        v->applyCurveSelections(sel);
    }
    auto all = host::core::ObjectCollection::create();
    all->add(wide);
    all->add(s6);
    generate(all);
    // A 12 mm tool in a 10 mm slot: no toolpath, a reason; the other generates.
    EXPECT_FALSE(wide->hasToolpath());
    EXPECT_NE(host::test::toolpath_reason(wide).find("wider than the 10 mm slot"), std::string::npos)
        << host::test::toolpath_reason(wide);
    auto d = path_of(s6);
    ASSERT_TRUE(d);
    const auto cuts = cuts_of(d->path);
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_NEAR(cuts[0].from.y, 25.3, 1e-9);
    EXPECT_NEAR(cuts[0].move.end.y, 25.3, 1e-9);
    EXPECT_NEAR(std::min(cuts[0].from.x, cuts[0].move.end.x), 0, 1e-9);   // open ends: to the panel's edges
    EXPECT_NEAR(std::max(cuts[0].from.x, cuts[0].move.end.x), 60, 1e-9);
    EXPECT_NEAR(cuts[0].move.end.z, -0.8, 1e-12);
    expect_safe(*d);
    // An 8 mm tool in the closed 10 mm slot stops a radius short of its walls.
    set(wide->parameters(), "useStockToLeave", "false");
    wide->tool(tool(5));
    generate(wide);
    auto dw = path_of(wide);
    ASSERT_TRUE(dw);
    for (const auto& st : steps_of(dw->path))
        if (st.move.feed == Feed::Cutting) {
            EXPECT_NEAR(std::min(st.from.x, st.move.end.x), 10.4, 1e-9);
            EXPECT_NEAR(std::max(st.from.x, st.move.end.x), 49.6, 1e-9);
            EXPECT_NEAR(st.move.end.y, 15.5, 1e-9);
        }
}

// ---- refusals --------------------------------------------------------------------------------

TEST_F(Toolpaths, WhatWouldHangOrGougeGivesAReasonAndTheOthersStillGenerate) {
    morvel::test::TempDir dir("cam_feedless");
    auto lib_path = dir / "shop.json";
    ASSERT_TRUE(util::atomic_write(lib_path, R"({"format": "morvel-tool-library", "tools": [
        {"tool_type": "flat end mill", "tool_diameter": 0.6, "tool_number": 40}]})"));
    auto libs = CAMManager::get()->libraryManager()->toolLibraries();
    auto feedless = libs->toolLibraryAtURL(URL::create("file://" + lib_path.string()))->item(0);

    auto p = panel(root, 0, 0, 60, 40, 0, 1.8, "Side");
    bore(p, 5, 5, 0.5, 1.8, 1.2);
    bore(p, 30, 20, 3.5, 1.8, 1.2);
    bore(p, 50, 30, 1.2, 1.8, 1.0);
    recess(p, 40, 10, 41, 11, 1.8, 0.5);  // a 1 cm square pocket
    auto s = setup({p});
    auto edge = bottom_edge(p);
    const std::vector<std::pair<std::string, std::string>> five = {
        {"holeMode", "'diameter'"}, {"holeDiameterMinimum", "4.89 mm"}, {"holeDiameterMaximum", "5.11 mm"}};
    struct Case {
        const char* what;
        std::string strategy;
        Ptr<Tool> tool;
        std::vector<std::pair<std::string, std::string>> params;
        Geometry geometry;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"a stepdown of 0", "contour2d", tool(4), {{"doMultipleDepths", "true"}, {"maximumStepdown", "0 mm"}}, {.chains = {{edge}}}, "stepdown"},
        {"a tab of no width", "contour2d", tool(4), {{"group_tabs", "true"}, {"tabWidth", "0 mm"}}, {.chains = {{edge}}}, "tab width"},
        {"a tab of no height", "contour2d", tool(4), {{"group_tabs", "true"}, {"tabHeight", "-1 mm"}}, {.chains = {{edge}}}, "tab width and height"},
        {"a hundred thousand tabs", "contour2d", tool(4),
         {{"group_tabs", "true"}, {"tabPositioning", "'tabCount'"}, {"tabsPerContour", "100000"}}, {.chains = {{edge}}},
         "more than 1000 tabs"},
        {"a ramp that never gets down", "contour2d", tool(4),
         {{"rampType", "'profile'"}, {"doRamp", "true"}, {"rampAngle", "0.00001 deg"}}, {.chains = {{edge}}}, "too shallow"},
        {"no tool", "contour2d", nullptr, {}, {.chains = {{edge}}}, "no tool"},
        {"a tool without feeds", "contour2d", feedless, {}, {.chains = {{edge}}}, "feeds"},
        {"no geometry", "contour2d", tool(4), {}, {}, "no geometry"},
        {"a drill for a contour", "contour2d", tool(8), {}, {.chains = {{edge}}}, "drill cannot"},
        {"a retract height under the stock top", "contour2d", tool(4), {{"retractHeight_offset", "-5 mm"}}, {.chains = {{edge}}}, "retract"},
        {"a drill wider than its hole", "drill", tool(9), five, {}, "wider than the Ø5 mm hole"},
        {"holes by selection", "drill", tool(8), {}, {}, "holeMode"},
        {"an end mill as wide as the hole it mills", "drill", tool(6),
         {{"holeMode", "'diameter'"}, {"holeDiameterMinimum", "11.89 mm"}, {"holeDiameterMaximum", "12.11 mm"},
          {"cycleType", "'circular-pocket-milling'"}}, {}, "not smaller than the Ø12 mm hole"},
        {"a drill milling a hole", "drill", tool(10),
         {{"holeMode", "'diameter'"}, {"holeDiameterMinimum", "34.89 mm"}, {"holeDiameterMaximum", "35.11 mm"},
          {"cycleType", "'circular-pocket-milling'"}}, {}, "drill cannot"},
        {"a tool wider than its pocket", "pocket2d", tool(6), {}, {.pockets = {face_at(p, 1.3)}}, "does not fit the pocket"},
        {"a pocket selection for a slot", "slot", tool(4), {}, {.pockets = {face_at(p, 1.3)}}, "not a pocket selection"},
    };
    auto all = host::core::ObjectCollection::create();
    std::vector<Ptr<Operation>> ops;
    for (const auto& c : cases) {
        ops.push_back(operation(s, c.strategy, c.tool, c.params, c.geometry));
        all->add(ops.back());
    }
    auto good = operation(s, "contour2d", tool(4), {}, {.chains = {{edge}}});
    all->add(good);
    generate(all);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_FALSE(ops[i]->hasToolpath());
        EXPECT_NE(host::test::toolpath_reason(ops[i]).find(cases[i].reason), std::string::npos)
            << host::test::toolpath_reason(ops[i]);
    }
    EXPECT_TRUE(good->hasToolpath());
    EXPECT_TRUE(good->isToolpathValid());
    // Time is asked only of toolpaths that exist.
    EXPECT_THROW(cam->getMachiningTime(ops[0], 100, 100.0 / 3, 0), HostError);
}

// ---- time and dumps ---------------------------------------------------------------------------

TEST(CamMotion, PassesOfALevelAreOrderedForShortRapids) {
    using motion::PassEnds;
    auto at = [](double x, double y) { return PassEnds{{x, y}, {x, y}, false}; };  // a closed pass entered at (x, y)
    struct Row {
        const char* what;
        std::vector<PassEnds> passes;
        std::vector<std::pair<std::size_t, bool>> want;  // pass, reversed
        double rapids;
    };
    const Row rows[] = {
        {"nearest first along a line", {at(3, 0), at(1, 0), at(2, 0)}, {{1, false}, {2, false}, {0, false}}, 3},
        {"a reversible pass entered at its nearer end", {{{5, 0}, {1, 0}, true}}, {{0, true}}, 1},
        {"a pass that may not turn runs its way", {{{5, 0}, {1, 0}, false}}, {{0, false}}, 5},
        {"2-opt undoes the crossing the nearest neighbour left",
         {at(2, 2), at(2, 3), at(-2, 1), at(-3, -4), at(-2, 3)},
         {{0, false}, {1, false}, {4, false}, {2, false}, {3, false}},
         std::hypot(2, 2) + 1 + 4 + std::hypot(0, 2) + std::hypot(1, 5)},
        {"open passes turned with their stretch",
         {{{0, 1}, {0, 5}, true}, {{1, 5}, {1, 1}, true}, {{2, 1}, {2, 5}, true}},
         {{0, false}, {1, false}, {2, false}},
         1 + 1 + 1},
        {"nothing to order", {}, {}, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const auto got = motion::order_passes(r.passes, {0, 0});
        std::vector<std::pair<std::size_t, bool>> seen;
        for (const auto& o : got) seen.push_back({o.pass, o.reversed});
        EXPECT_EQ(seen, r.want);
        EXPECT_NEAR(motion::rapid_length(r.passes, got, {0, 0}), r.rapids, 1e-9);
    }
}

// The tab passes of parts 0 (freed first), 1 and 2 along a line, each a
// point (entered and left there) joining two sides; no pass runs beside a
// part once it is free.
TEST(CamMotion, PassesThatFreePartsRunNearestNextFreeingThemInTheGivenOrder) {
    using motion::PassEnds;
    using motion::PassSides;
    constexpr int S = PassSides::kSheet, N = PassSides::kNothing, U = PassSides::kUnknownWaste;
    auto at = [](double x) { return PassEnds{{x, 0}, {x, 0}, false}; };
    struct Row {
        const char* what;
        std::vector<PassEnds> passes;
        std::vector<PassSides> sides;
        std::vector<std::size_t> want;
    };
    const Row rows[] = {
        {"a later part's tab on the way, not its last", {at(0), at(10), at(1), at(11)}, {{0, S}, {0, S}, {1, S}, {1, S}}, {0, 2, 1, 3}},
        {"a later part's last tab waits for the part freed first", {at(5), at(1)}, {{0, S}, {1, S}}, {0, 1}},
        {"a tab joining two parts runs with either",
         {at(9), at(1), at(2), at(3)},
         {{0, S}, {0, 1}, {1, S}, {1, S}},
         {1, 2, 0, 3}},
        {"the nearest search leaves no part hanging only on one freed before it",
         {at(10), at(11), at(1), at(2)},
         {{0, S}, {0, 1}, {1, S}, {1, S}},
         {2, 0, 1, 3}},
        {"two parts the given order frees together, one held only by the other, come free together",
         {at(9), at(8), at(1)},
         {{1, S}, {1, S}, {0, 1}},
         {0, 1, 2}},
        {"a pass that holds nothing runs where it lies", {at(5), at(1)}, {{0, S}, {0, N}}, {1, 0}},
        // Nearest next the part would come free first, the pass beside it
        // after.
        {"a pass beside a part runs before the pass that frees it", {at(9), at(1)}, {{0, N}, {0, S}}, {0, 1}},
        {"so does one near it that joins the sheet to waste", {at(9), at(1)}, {{S, N, {0}}, {0, S}}, {0, 1}},
        // The pass between two parts the given order frees together runs
        // once both are loose whatever the order; the pass beside one of
        // them still runs before.
        {"a pass beside two parts freed together runs before the one that parts them from the sheet",
         {at(1), at(9), at(2)},
         {{1, S}, {0, N}, {0, 1}},
         {1, 0, 2}},
        // Nearest next, the other part's far tab runs first, and then its
        // tab beside the part to free next may run neither before nor after
        // that part comes free.
        {"where the nearest search ends early, the pass beside a part moved before the pass that frees it",
         {at(1), at(9), at(5)},
         {{0, S}, {1, S, {0}}, {1, S}},
         {1, 0, 2}},
        {"where no order keeps every pass off a free part, the nearest as before",
         {at(9), at(1), at(2)},
         {{0, S}, {1, S, {0}}, {S, N}},
         {2, 0, 1}},
        // Nearest next, part 0 would come free before the waste pass near
        // it, which may as well run first.
        {"where no order keeps every pass off a free part, the passes that may run before it comes free do",
         {at(9), at(1), at(2), at(10)},
         {{0, S}, {1, S, {0}}, {S, N}, {S, N, {0}}},
         {2, 3, 0, 1}},
        // Part 0 hangs on part 1 by a joint's pass of strokes, which the
        // given order runs while part 0's own tab holds it. Run after that
        // tab, nearer, it freed part 0 with its first stroke and its second
        // ran on beside it.
        {"a joint's pass of strokes frees no part the given order does not have it free",
         {{{9, 0}, {9, 0}, false, true}, at(1), at(2)},
         {{0, 1}, {0, S}, {1, S}},
         {0, 1, 2}},
        // A pass split in two over one tab: both go over the tab, and the
        // first to run frees the part. Counted as two holds, the first
        // freed nothing and the pass beside the part ran after it.
        {"a part freed by the first of two passes on one line over its tab: the pass beside it runs before either",
         {{{2, 0}, {4, 0}, false, false, true}, {{4, 0}, {2, 0}, false, false, true}, at(9), at(12)},
         {{0, S}, {0, S}, {1, N, {0}}, {1, S}},
         {2, 1, 0, 3}},
        // Two passes on one line sharing a stretch, the tab reaching past it
        // both ways: the part is free once both have run.
        {"a tab reaching past the stretch two passes share holds until both have run",
         {{{1, 0}, {4, 0}, false, false, true}, {{3, 0}, {6, 0}, false, false, true}, at(20)},
         {{0, S}, {0, S}, {S, N, {0}}},
         {0, 2, 1}},
        {"waste that may not hang on the sheet keeps the given order", {at(5), at(1)}, {{0, S}, {1, U}}, {0, 1}},
        {"one pass", {at(3)}, {{0, S}}, {0}},
        {"nothing to order", {}, {}, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const auto got = motion::order_freeing(r.passes, r.sides, {0, 0});
        std::vector<std::size_t> seen;
        for (const auto& o : got) seen.push_back(o.pass);
        EXPECT_EQ(seen, r.want);
    }
    // A reversible pass is entered at its nearer end, and the order found is
    // never longer than the given one.
    const std::vector<PassEnds> open = {{{10, 0}, {12, 0}, true}, {{3, 0}, {1, 0}, true}, {{4, 0}, {6, 0}, true}};
    const std::vector<PassSides> sides = {{0, S}, {1, S}, {1, S}};
    const auto got = motion::order_freeing(open, sides, {0, 0});
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].pass, 1u);
    EXPECT_TRUE(got[0].reversed);
    std::vector<motion::PassOrder> given = {{0, false}, {1, false}, {2, false}};
    EXPECT_LT(motion::rapid_length(open, got, {0, 0}), motion::rapid_length(open, given, {0, 0}));
}

TEST(CamMotion, TimeIsTheLengthsOverTheFeeds) {
    motion::Toolpath t;
    t.start = {0, 0, 0};
    t.moves = {{MoveKind::Line, {10, 0, 0}, 0, 0, Feed::Cutting}, {MoveKind::Rapid, {10, 0, 5}, 0, 0, Feed::Rapid}};
    const motion::Feeds feeds{100, 50};
    struct Case {
        double scale, rapid, seconds;
    };
    for (auto c : {Case{100, 100.0 / 3, 6.15}, Case{50, 100.0 / 3, 12.15}, Case{100, 5, 7}}) {
        const auto r = motion::totals(t, feeds, c.scale, c.rapid);
        EXPECT_NEAR(r.seconds, c.seconds, 1e-12) << c.scale << " " << c.rapid;
        EXPECT_DOUBLE_EQ(r.cutting_length, 10);
        EXPECT_DOUBLE_EQ(r.rapid_length, 5);
    }
    // A helix's length: the turn unrolled.
    motion::Toolpath h;
    h.start = {1, 0, 0};
    h.moves = {{MoveKind::ArcCCW, {-1, 0, -1}, 0, 0, Feed::Plunge}};
    EXPECT_NEAR(motion::totals(h, feeds, 100, 1).plunge_length, std::hypot(kPi, 1), 1e-12);
    // Passes every stepdown from the top, the last at the bottom.
    struct Passes {
        double top, bottom, step;
        bool multiple;
        std::vector<double> want;
    };
    for (const auto& c : {Passes{0, -1.9, 0.7, true, {-0.7, -1.4, -1.9}}, Passes{0, -1.4, 0.7, true, {-0.7, -1.4}},
                          Passes{0, -1.9, 0.7, false, {-1.9}}, Passes{0, -0.5, 0.7, true, {-0.5}}})
        EXPECT_EQ(motion::pass_heights(c.top, c.bottom, c.multiple, c.step), c.want);
}

// The height of an ordered profile found by bisection is the one the
// knot-by-knot reading gives, bit for bit: at its knots and their steps, a
// knot's tolerance either side of them, between them and past its ends.
TEST(CamMotion, AnOrderedProfileReadsAsKnotByKnot) {
    using motion::Profile;
    using motion::TabShape;
    const std::vector<motion::Tab> tabs = {{2.0, 0.6}, {2.5, 0.4}, {7.3, 1.0}};
    Profile close = motion::flat(0, 5, -1);  // knots closer than their tolerance, and a step
    close.insert(close.begin() + 1, {{2.0, -1, -0.5}, {2.0 + 5e-10, -0.5, -0.4}, {2.0 + 2.5e-9, -0.4, -0.4}});
    const std::vector<std::pair<std::string, Profile>> profiles = {
        {"triangular tabs", motion::with_tabs(0, 10, -1.5, -1.1, tabs, TabShape::Triangular, 0)},
        {"rectangular tabs", motion::with_tabs(0, 10, -1.5, -1.1, tabs, TabShape::Rectangular, 0)},
        {"a ramp over tabs", motion::highest(motion::ramp(1, 0, 6, -1.5),
                                             motion::with_tabs(1, 6, -1.5, -1.1, tabs, TabShape::Rectangular, 0))},
        {"knots within their tolerance", close},
        {"one knot", {{3, -1, -1}}},
    };
    for (const auto& [what, prof] : profiles) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(std::is_sorted(prof.begin(), prof.end(), [](const auto& a, const auto& b) { return a.s < b.s; }));
        std::vector<double> at = {-1, 10.5, 11};
        for (std::size_t i = 0; i < prof.size(); ++i) {
            for (const double d : {0.0, 5e-10, 1e-9, 1.5e-9, 2e-9, 3e-9, 1e-6})
                at.push_back(prof[i].s + d), at.push_back(prof[i].s - d);
            if (i + 1 < prof.size()) at.push_back((prof[i].s + prof[i + 1].s) / 2);
        }
        for (const double s : at) EXPECT_EQ(motion::height_at_ordered(prof, s), motion::height_at(prof, s)) << s;
    }
}

TEST_F(Toolpaths, MachiningTimeAddsTheLinksAndToolChanges) {
    auto p = panel(root, 0, 0, 60, 40, 0, 1.8, "Side");
    bore(p, 5, 5, 0.5, 1.8, 1.2);
    auto s = setup({p});
    auto drill = operation(s, "drill", tool(8),
                           {{"holeMode", "'diameter'"}, {"holeDiameterMinimum", "4.89 mm"}, {"holeDiameterMaximum", "5.11 mm"}});
    auto cut = operation(s, "contour2d", tool(4), {}, {.chains = {{bottom_edge(p)}}});
    generate(s);
    auto a = path_of(drill), b = path_of(cut);
    ASSERT_TRUE(a && b);
    const double rapid = 100.0 / 3;
    const auto ta = motion::totals(a->path, a->feeds, 80, rapid), tb = motion::totals(b->path, b->feeds, 80, rapid);
    const auto e = a->path.end(), st = b->path.start;
    const double link = std::sqrt((e.x - st.x) * (e.x - st.x) + (e.y - st.y) * (e.y - st.y) + (e.z - st.z) * (e.z - st.z));
    auto t = cam->getMachiningTime(s, 80, rapid, 12);
    ASSERT_TRUE(t);
    EXPECT_NEAR(t->machiningTime(), ta.seconds + tb.seconds + link / rapid + 12, 1e-9);
    EXPECT_EQ(t->toolChangeCount(), 1);
    EXPECT_NEAR(t->feedDistance(), ta.cutting_length + ta.plunge_length + tb.cutting_length + tb.plunge_length, 1e-9);
    EXPECT_THROW(cam->getMachiningTime(s, 0, rapid, 0), HostError);
    EXPECT_THROW(cam->getMachiningTime(s, 100, rapid, -1), HostError);
}

TEST_F(Toolpaths, TheCamDumpShowsSetupsOperationsToolsSelectionsLengthsAndReasons) {
    // The text made one setup at a time is the tree's, byte for byte.
    auto text_is_tree = [&] {
        const host::test::CamDumpOptions all{.moves = true, .bodies = true};
        EXPECT_EQ(host::test::cam_dump_text(cam, all), host::test::cam_dump_json(cam, all).dump(1));
    };
    text_is_tree();  // no setup
    auto p = panel(root, 0, 0, 60, 40, 0, 1.8, "Side");
    auto s = setup({p});
    s->name("Sheet 1");
    auto cut = operation(s, "contour2d", tool(4), {{"maximumStepdown", "0.7 cm"}}, {.chains = {{bottom_edge(p)}}});
    auto bare = operation(s, "pocket2d", tool(4), {});
    generate(s);
    const std::string text = host::test::cam_dump(cam);
    for (const char* line : {"setup 'Sheet 1'\n", "  models [body 'Side']\n", "  param wcs_origin_mode = 'stockPoint'\n",
                             "  operation 1 '2D Contour1' strategy=contour2d id=1 tool=#4 '6 mm flat end mill' 'flat end mill' d=0.6 F500.0 plunge F150.0 S18000.0\n",
                             "    param maximumStepdown = 0.7 cm\n", "    selection contours: chain [edge of 'Side']\n",
                             "    toolpath: none (no geometry selected)\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_NE(text.find("    toolpath: valid, "), std::string::npos);
    auto j = host::test::cam_dump_json(cam, {.moves = true});
    ASSERT_EQ(j["setups"].size(), 1u);
    const auto& ops = j["setups"][0]["operations"];
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0]["tool"]["number"], 4);
    EXPECT_NEAR(ops[0]["toolpath"]["cutting_length"].get<double>(), 200 + 2 * kPi * 0.3, 1e-6);
    EXPECT_FALSE(ops[0]["toolpath"]["moves"].empty());
    EXPECT_TRUE(ops[1]["toolpath"].is_null());
    EXPECT_EQ(ops[1]["reason"], "no geometry selected");
    EXPECT_TRUE(j["setups"][0]["machining_seconds"].is_null());  // one operation has no toolpath
    text_is_tree();
    operation(setup({panel(root, 100, 0, 160, 40, 0, 1.8, "Other")}), "contour2d", tool(4), {}, {.chains = {{bottom_edge(p)}}});
    generate(s);
    text_is_tree();
    // A name that reads like the place the moves are written into is text.
    cut->name("\"moves\": \"\x01moves 0\x01\"");
    s->name("\x01moves 0\x01");
    text_is_tree();
    // The dumps count no call.
    host::test::reset_counters();
    host::test::cam_dump(cam);
    host::test::cam_dump_json(cam);
    EXPECT_EQ(host::test::call_count("CAMParameters::itemByName"), 0u);
    (void)bare;
}

TEST_F(Toolpaths, TheCamDumpTextOfASheetStaysAsItWas) {
    // Every kind of value the dump writes: drilled holes, a contour in passes
    // with tabs and arcs round its corners, an operation without a toolpath,
    // names that must be escaped or hold UTF-8, the laid bodies, and a setup
    // whose work coordinates are refused.
    auto p = panel(root, 0, 0, 30, 20, 0, 1.8, "Side \"A\" \xc3\xa9");
    for (auto [x, y] : {std::pair{5.0, 5.0}, {25.0, 15.0}}) bore(p, x, y, 0.5, 1.8, 1.2);
    auto s = setup({p});
    s->name("Sheet\t1 \xc2\xbd");
    operation(s, "drill", tool(8),
              {{"holeMode", "'diameter'"}, {"holeDiameterMinimum", "4.89 mm"}, {"holeDiameterMaximum", "5.11 mm"}});
    auto cut = operation(s, "contour2d", tool(4),
                         {{"doMultipleDepths", "true"}, {"maximumStepdown", "1 cm"}, {"group_tabs", "true"},
                          {"tabPositioning", "'tabCount'"}, {"tabsPerContour", "2"}, {"tabWidth", "1 cm"},
                          {"tabHeight", "0.5 cm"}},
                         {.chains = {{bottom_edge(p)}}});
    cut->name("Cut\x01out\\");
    operation(s, "pocket2d", tool(4), {});
    auto refused = setup({panel(root, 40, 0, 50, 10, 0, 1.8, "Back")});
    set(refused->parameters(), "job_stockMode", "'fixedbox'");
    set(refused->parameters(), "job_stockFixedY", "0 mm");
    generate(s);
    const host::test::CamDumpOptions all{.moves = true, .bodies = true};
    const std::string text = host::test::cam_dump_text(cam, all);
    EXPECT_EQ(morvel::test::golden_diff("src/host/cam/testdata/cam_dump_sheet.golden", text), "");
    EXPECT_EQ(host::test::cam_dump_json(cam, all).dump(1), text);
    std::string pieces;
    host::test::cam_dump_text(cam, all, [&](std::string_view piece) { pieces += piece; });
    EXPECT_EQ(pieces, text);
}

}  // namespace
