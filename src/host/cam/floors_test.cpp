// CTest label: host_cam
// The floors model against a brute-force reading of the same cuts: at a
// kerf corner, beside and on a tab, and over a cut through, the floor it
// gives under a tool is never below the material that still stands there
// (a rapid down to it would meet that material) and no higher than that
// material by more than its sampling; a cut through by an earlier operation
// leaves nothing to cut below the underside, the operation's own deeper pass
// does; a pass rising over a tab whose material another cut took lower rises
// no more than 2 mm over what stands; the floor a rapid may end over sees
// the sliver two kerfs leave that the sampled floor misses, and beside a
// tab's ramp lies at what stands under the whole disc.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "host/cam/floors.h"

namespace {

using host::cam::motion::Feed;
using host::cam::motion::Floors;
using host::cam::motion::Move;
using host::cam::motion::MoveKind;
using host::cam::motion::Path;
using host::cam::motion::Profile;
using host::cam::motion::Tab;
using host::cam::motion::TabShape;
using host::cam::motion::Toolpath;
using host::cam::motion::V3;

constexpr double kR = 0.3;        // cm: a 6 mm end mill
constexpr double kBottom = -1.6;  // a 16 mm board, its top at 0

// A toolpath fed through `points` (x, y, z), started at its first.
Toolpath fed(const std::vector<V3>& points) {
    Toolpath t;
    t.start = points.front();
    for (std::size_t i = 1; i < points.size(); ++i) t.moves.push_back({MoveKind::Line, points[i], 0, 0, Feed::Cutting});
    return t;
}

// How high material stands at (px, py) after `cuts` (every line of them,
// the tool's end at each point of its way, every 10 µm): the lowest the tool
// stood while holding the point, the board's top where it never did.
double material_at(const std::vector<Toolpath>& cuts, double px, double py) {
    double z = 0;
    for (const auto& t : cuts) {
        V3 a = t.start;
        for (const auto& m : t.moves) {
            const V3 b = m.end;
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            const int n = std::max(1, static_cast<int>(std::ceil(len / 1e-3)));
            // (only the points of its way within a tool's radius along it of
            // the point's foot can hold the point)
            const double foot = len > 0 ? ((px - a.x) * (b.x - a.x) + (py - a.y) * (b.y - a.y)) / len : 0;
            const int k0 = len > 0 ? std::max(0, static_cast<int>(std::floor((foot - kR) / len * n)) - 1) : 0;
            const int k1 = len > 0 ? std::min(n, static_cast<int>(std::ceil((foot + kR) / len * n)) + 1) : n;
            for (int k = k0; k <= k1; ++k) {
                const double u = static_cast<double>(k) / n;
                if (std::hypot(a.x + (b.x - a.x) * u - px, a.y + (b.y - a.y) * u - py) <= kR)
                    z = std::min(z, a.z + (b.z - a.z) * u);
            }
            a = b;
        }
    }
    return z;
}

// The highest material under the disc of the tool at (x, y), over a grid of
// 0.1 mm and its rim.
double highest_under(const std::vector<Toolpath>& cuts, double x, double y) {
    double top = -1e9;
    for (double dx = -kR; dx <= kR + 1e-9; dx += 0.01)
        for (double dy = -kR; dy <= kR + 1e-9; dy += 0.01)
            if (std::hypot(dx, dy) <= kR) top = std::max(top, material_at(cuts, x + dx, y + dy));
    for (int k = 0; k < 360; ++k)
        top = std::max(top, material_at(cuts, x + kR * std::cos(k * M_PI / 180), y + kR * std::sin(k * M_PI / 180)));
    return top;
}

TEST(Floors, TheFloorUnderAToolNeverLiesBelowTheMaterialStandingThere) {
    // Two kerfs of an earlier operation meeting at an L corner at (10, 0):
    // one 5 mm deep, one 10 mm deep.
    const std::vector<Toolpath> corner = {fed({{0, 0, -0.5}, {10, 0, -0.5}}), fed({{10, 0, -1.0}, {10, 10, -1.0}})};
    // One pass with a tab: -1.65 up to a tab top of -1.1 between 4.8 and
    // 5.2 cm (ramps of 8 mm), down again.
    const std::vector<Toolpath> tab = {
        fed({{0, 0, -1.65}, {4, 0, -1.65}, {4.8, 0, -1.1}, {5.2, 0, -1.1}, {6, 0, -1.65}, {10, 0, -1.65}})};
    struct Case {
        std::string what;
        const std::vector<Toolpath>* cuts;
        double x, y;
        std::optional<double> floor;  // the floor the model must give; none: what brute force reads
        bool held = true;             // false: the model knows no floor there
    };
    const std::vector<Case> cases = {
        // Each kerf alone holds no disc off its line; the two together do,
        // and the shallower one stands highest.
        {"a disc held by the two kerfs of a corner together", &corner, 9.95, 0.05, -0.5},
        {"on the corner", &corner, 10, 0, -1.0},
        // Inside the corner the kerfs' round ends leave a cusp of the board.
        {"inside the corner, over the cusp the kerfs leave", &corner, 9.8, 0.2, std::nullopt, false},
        {"on the tab", &tab, 5, 0, -1.1},
        // Beside the tab the disc meets the tab's ramp only at its rim: the
        // material there stands where the tool stood at that point of its
        // ramp, not at the tab's top.
        {"beside the tab, over its ramp", &tab, 4.3, 0, std::nullopt},
        {"on the ramp", &tab, 4.5, 0, std::nullopt},
        {"past the ramp's foot", &tab, 3.8, 0, -1.65},
        {"on the far ramp", &tab, 5.6, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Floors floors(kBottom);
        for (const auto& t : *c.cuts) floors.add(t, kR);
        const auto f = floors.floor_under(c.x, c.y, kR);
        // Asked whether it stands above a height, the model says what its
        // floor says: just under it, at it, just over it.
        for (const double z : {f.value_or(-0.5) - 1e-6, f.value_or(-0.5), f.value_or(-0.5) + 1e-6, kBottom - 1, 1.0})
            EXPECT_EQ(floors.stands_above(c.x, c.y, kR, z), !f || *f > z) << z;
        // Asked along a line, one hint carried from point to point and
        // height to height: the same answers.
        Floors::AboveHint hint;
        for (int k = 0; k <= 200; ++k) {
            const double x = c.x - 1 + k * 0.01;
            for (const double z : {-1.6, -1.1, -0.5, f.value_or(-0.5)})
                EXPECT_EQ(floors.stands_above(x, c.y, kR, z, hint), floors.stands_above(x, c.y, kR, z)) << x << " " << z;
        }
        if (!c.held) {
            EXPECT_FALSE(f.has_value()) << *f;
            EXPECT_FALSE(floors.cut_to(c.x, c.y, kR, -0.4));
            continue;
        }
        ASSERT_TRUE(f.has_value());
        const double truth = c.floor.value_or(highest_under(*c.cuts, c.x, c.y));
        // Never below what stands (within the model's sampling of the disc's
        // rim, 1/128 of a turn), nor far above it.
        EXPECT_GE(*f, truth - 5e-3);
        EXPECT_LE(*f, truth + 5e-3);
        EXPECT_TRUE(floors.cut_to(c.x, c.y, kR, truth + 1e-2));
        EXPECT_FALSE(floors.cut_to(c.x, c.y, kR, truth - 1e-2));
    }
}

// Where the points floor_under looks at miss a sliver, the floor a rapid
// may end over is not given: a common line ending short of the shared-edge
// cut that meets it at a right angle leaves a cusp of the board's full
// height, a hundredth of a millimetre wide, inside the disc of a tool
// entered between the two. Where the cuts do hold the whole disc, alone or
// together, both floors agree: on a tab's ramp too, where the tool stood
// lower than the tab's top (an entry there comes down to its own height
// over the ramp, not over the tab).
TEST(Floors, ARapidEndsOverNoSliverTheSampledFloorMisses) {
    const std::vector<Toolpath> meeting = {fed({{61.3, 0.6, -1.85}, {61.3, 220.85, -1.85}}),
                                           fed({{0.7, 221.3, -1.85}, {61.00012, 221.3, -1.85}}),
                                           fed({{61.0, 221.3, -1.5}, {91.0, 221.3, -1.5}})};
    const std::vector<Toolpath> corner = {fed({{0, 0, -0.5}, {10, 0, -0.5}}), fed({{10, 0, -1.0}, {10, 10, -1.0}})};
    const std::vector<Toolpath> tab = {
        fed({{0, 0, -1.65}, {4, 0, -1.65}, {4.8, 0, -1.1}, {5.2, 0, -1.1}, {6, 0, -1.65}, {10, 0, -1.65}})};
    struct Case {
        std::string what;
        const std::vector<Toolpath>* cuts;
        double x, y;
        std::optional<double> sampled, whole;
    };
    const std::vector<Case> cases = {
        {"between a common line's end and a shared edge", &meeting, 61.3, 221.12872, -1.5, std::nullopt},
        {"on the common line", &meeting, 61.3, 100.0, -1.85, -1.85},
        {"held by the two kerfs of a corner together", &corner, 9.95, 0.05, -0.5, -0.5},
        {"on the corner", &corner, 10, 0, -1.0, -1.0},
        {"off both kerfs", &corner, 5, 5, std::nullopt, std::nullopt},
        // The material highest under the disc stands at its rim up the ramp,
        // where the tool stood when its centre was here.
        {"on a tab's ramp", &tab, 4.5, 0, -1.30625, -1.30625},
        {"on the ramp down", &tab, 5.7, 0, -1.44375, -1.44375},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Floors floors(kBottom);
        for (const auto& t : *c.cuts) floors.add(t, kR);
        const auto sampled = floors.floor_under(c.x, c.y, kR);
        const auto whole = floors.floor_under_whole(c.x, c.y, kR);
        ASSERT_EQ(sampled.has_value(), c.sampled.has_value());
        if (c.sampled) {
            EXPECT_NEAR(*sampled, *c.sampled, 1e-9);
        }
        ASSERT_EQ(whole.has_value(), c.whole.has_value()) << whole.value_or(0);
        if (c.whole) {
            EXPECT_NEAR(*whole, *c.whole, 1e-9);
        }
    }
}

// Where no region holds the whole disc and part of it lies over a tab's
// ramp, what stands there can rise above every point the sampled floor
// looks at: a common line cut through ends at a shared-edge cut whose pass
// rises over a tab there, and the pass above (5 mm deep) ends beside them.
// The floor a rapid may end over is what stands under the whole disc, the
// ramp included (never below it, and no more than a twentieth of a
// millimetre over it), not the pass above nor none at all.
TEST(Floors, ARapidBesideATabsRampEndsOverWhatStandsUnderTheWholeTool) {
    const std::vector<Toolpath> cuts = {
        fed({{5.615, 0, -1.65}, {5.615, 5.6, -1.65}}),
        fed({{2, 5.6, -1.65}, {4.75, 5.6, -1.65}, {5.55, 5.6, -1.1}, {6.35, 5.6, -1.65}, {8, 5.6, -1.65}}),
        fed({{0, 5.5, -0.5}, {5.54014, 5.5, -0.5}})};
    struct Case {
        std::string what;
        double x, y;
    };
    const std::vector<Case> cases = {
        {"past the pass above, the ramp under the disc's rim", 5.68986, 5.5},
        {"at the pass above's end, over the ramp and the common line", 5.54014, 5.5},
    };
    Floors floors(kBottom);
    for (const auto& t : cuts) floors.add(t, kR);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // What stands highest: over the 0.1 mm grid, at every tenth of a
        // degree round the rim (it stands where a region's edge meets the
        // rim, the height changing fastest there), and every 2 µm about the
        // highest point of those.
        double stands = -1e9, hx = c.x, hy = c.y;
        auto look = [&](double px, double py) {
            if (std::hypot(px - c.x, py - c.y) > kR) return;
            if (const double m = material_at(cuts, px, py); m > stands) stands = m, hx = px, hy = py;
        };
        for (double dx = -kR; dx <= kR + 1e-9; dx += 0.01)
            for (double dy = -kR; dy <= kR + 1e-9; dy += 0.01) look(c.x + dx, c.y + dy);
        for (int k = 0; k < 3600; ++k) look(c.x + kR * std::cos(k * M_PI / 1800), c.y + kR * std::sin(k * M_PI / 1800));
        const double px = hx, py = hy;
        for (double dx = -0.004; dx <= 0.004 + 1e-9; dx += 2e-4)
            for (double dy = -0.004; dy <= 0.004 + 1e-9; dy += 2e-4) look(px + dx, py + dy);
        const auto whole = floors.floor_under_whole(c.x, c.y, kR);
        ASSERT_TRUE(whole.has_value());
        EXPECT_GE(*whole, stands - 1e-6);
        EXPECT_LE(*whole, stands + 5e-3) << stands;
    }
}

TEST(Floors, ACutThroughByAnEarlierOperationLeavesNothingBelowTheUnderside) {
    // A pass 0.5 mm under the underside, and a pass below it 1 mm deeper:
    // after an earlier operation's the board is cut through (nothing to cut
    // on a thicker board either); after the operation's own deeper pass, its
    // next pass still has the thicker board's underside to take.
    const Toolpath through = fed({{0, 0, -1.65}, {10, 0, -1.65}});
    Path line;
    line.segs.push_back(host::cam::motion::line_seg(1, 0, 9, 0));
    for (const bool earlier : {true, false}) {
        SCOPED_TRACE(earlier ? "an earlier operation's" : "the operation's own");
        Floors floors(kBottom);
        floors.add(through, kR, 0, earlier);
        EXPECT_EQ(floors.removes(line, 0, line.length(), -1.75, kR), !earlier);
        // Either way nothing stands above the cut over its whole way.
        EXPECT_FALSE(floors.removes(line, 0, line.length(), -1.6, kR));
        EXPECT_NEAR(*floors.floor_under(5, 0, kR), -1.65, 1e-9);
        // Beside it the board still stands.
        Path beside;
        beside.segs.push_back(host::cam::motion::line_seg(1, 0.35, 9, 0.35));
        EXPECT_TRUE(floors.removes(beside, 0, beside.length(), -1.75, kR));
    }
}

TEST(Floors, APassOverATabAnotherCutTookRisesOnlyTwoMillimetresOverWhatStands) {
    // The pass at -1.5 along y = 0 with a tab from 5.15 to 5.77 (its top
    // -1.1), as two parts nested a tool apart share their cut: the earlier
    // part's deeper pass ran the same line, its own tab's ramp falling from
    // -1.1 at x 5 to -1.7 at 5.8, so that over this tab the material stands
    // up to about 4 mm lower than its top.
    Path line;
    line.segs.push_back(host::cam::motion::line_seg(0, 0, 10, 0));
    const double z = -1.5, top = -1.1, gap = 0.2;
    const Profile tab = host::cam::motion::with_tabs(0, 10, z, top, {Tab{5.46, 0.62}}, TabShape::Triangular, 0);
    const std::vector<Toolpath> ramp = {fed({{0, 0, -1.7}, {4.2, 0, -1.7}, {5.0, 0, -1.1}, {5.8, 0, -1.7}, {10, 0, -1.7}})};
    Floors floors(kBottom);
    floors.add(ramp.front(), kR);
    const Profile over = floors.over_floor(line, tab, z, kR, gap);
    bool lowered = false;
    for (double x = 5.2; x <= 5.76; x += 0.08) {
        SCOPED_TRACE(x);
        const double stands = highest_under(ramp, x, 0);
        const double was = host::cam::motion::height_at(tab, x), is = host::cam::motion::height_at(over, x);
        lowered = lowered || was > stands + gap + 0.05;
        // No more than the gap over what stands, never under it (within the
        // model's sampling and its look every 0.25 mm along a ramp of 0.75),
        // and no higher than the tab.
        EXPECT_LE(is, std::max(z, stands + gap) + 5e-3);
        EXPECT_GE(is, std::min(was, stands + gap - 0.025));
        EXPECT_LE(is, was + 1e-9);
    }
    EXPECT_TRUE(lowered) << "the fixture's tab would rise no more than the gap over what stands";

    // A tab nothing else cut keeps its heights; one over a floor cut deeper
    // than the pass is flattened to the pass, no lower.
    Floors fresh(kBottom);
    EXPECT_EQ(fresh.over_floor(line, tab, z, kR, gap).size(), tab.size());
    for (const auto& k : fresh.over_floor(line, tab, z, kR, gap)) EXPECT_EQ(k.in, host::cam::motion::height_at(tab, k.s));
    Floors deeper(kBottom);
    deeper.add(fed({{0, 0, -1.7}, {10, 0, -1.7}}), kR);
    for (const auto& k : deeper.over_floor(line, tab, z, kR, gap)) EXPECT_NEAR(std::max(k.in, k.out), z, 1e-9);
}

// A pass's answers carry what one point tells the next along its way (the
// regions that held it, and how far the tool can move before that could
// change): the stretches it cuts must be those its points give when each
// is asked alone, at kerfs it crosses or runs along, over tabs, on arcs and
// slopes, with its disc just inside or just outside a region's edge, and
// across the model's 2 cm buckets.
TEST(Floors, APassCutsWhereItsPointsAskedAloneCut) {
    using host::cam::motion::arc_seg;
    using host::cam::motion::line_seg;
    auto path = [](std::vector<host::cam::motion::Seg> segs, bool closed = false) {
        Path p;
        p.segs = std::move(segs);
        p.closed = closed;
        return p;
    };
    Toolpath arc;  // a half circle about (5, 5), radius 3, cut through
    arc.start = {2, 5, -1.7};
    arc.moves.push_back({MoveKind::ArcCCW, {8, 5, -1.7}, 5, 5, Feed::Cutting});
    const std::vector<Toolpath> kerf = {fed({{0, 0, -1.7}, {10, 0, -1.7}})};
    const std::vector<Toolpath> corner = {fed({{0, 0, -1.7}, {10, 0, -1.7}}), fed({{10, 0, -1.7}, {10, 10, -1.7}})};
    const std::vector<Toolpath> tab = {
        fed({{0, 0, -1.65}, {4, 0, -1.65}, {4.8, 0, -1.1}, {5.2, 0, -1.1}, {6, 0, -1.65}, {10, 0, -1.65}})};
    const std::vector<Toolpath> slope = {fed({{0, 0, 0}, {10, 0, -1.7}})};
    const std::vector<Toolpath> arcs = {arc};
    // Kerfs side by side a tool's width apart, over several buckets.
    const std::vector<Toolpath> rows = {fed({{0, 0, -1.7}, {10, 0, -1.7}}), fed({{0, 0.55, -1.7}, {10, 0.55, -1.7}}),
                                        fed({{0, 1.1, -1.7}, {10, 1.1, -1.7}})};
    struct Case {
        std::string what;
        const std::vector<Toolpath>* cuts;
        double cut_radius;
        Path pass;
        double z, r;
    };
    const std::vector<Case> cases = {
        {"across a kerf", &kerf, kR, path({line_seg(5, -3, 5, 3)}), -0.5, kR},
        {"along a kerf and past its ends", &kerf, kR, path({line_seg(-2, 0, 12, 0)}), -1.0, kR},
        {"along a kerf, below it", &kerf, kR, path({line_seg(-2, 0, 12, 0)}), -1.8, kR},
        {"the disc just inside the kerf's edge", &kerf, kR, path({line_seg(-1, 4.9e-4, 11, 4.9e-4)}), -1.0, kR},
        {"the disc just outside the kerf's edge", &kerf, kR, path({line_seg(-1, 5.1e-4, 11, 5.1e-4)}), -1.0, kR},
        {"a small tool in a wide kerf, near its edge", &kerf, 0.6, path({line_seg(-1, 0.3004, 11, 0.3006)}), -1.0, kR},
        {"a wide tool over a narrow kerf", &kerf, kR, path({line_seg(-1, 0.1, 11, 0.1)}), -1.0, 0.6},
        {"across a wide kerf", &kerf, 0.6, path({line_seg(5.0137, -0.9, 5.0137, 0.917)}), -0.5, kR},
        {"through a corner of two kerfs", &corner, kR, path({line_seg(7, -3, 13, 3)}), -1.0, kR},
        {"round a corner of two kerfs", &corner, kR, path({line_seg(0, 0.05, 9.95, 0.05), line_seg(9.95, 0.05, 9.95, 10)}),
         -1.0, kR},
        {"over a tab, under its top", &tab, kR, path({line_seg(0, 0, 10, 0)}), -1.3, kR},
        {"over a tab, at its top", &tab, kR, path({line_seg(0, 0.1, 10, 0.1)}), -1.1, kR},
        {"along a slope", &slope, kR, path({line_seg(0, 0.1, 10, 0.1)}), -0.8, kR},
        {"across a slope", &slope, kR, path({line_seg(3, -2, 7, 2)}), -1.0, kR},
        {"along an arc", &arcs, kR, path({arc_seg(2, 5, 8, 5, 5, 5, true)}), -1.0, kR},
        {"a circle over an arc", &arcs, kR,
         path({arc_seg(5, 2.2, 5, 7.8, 5, 5, true), arc_seg(5, 7.8, 5, 2.2, 5, 5, true)}, true), -1.0, kR},
        {"across an arc", &arcs, kR, path({line_seg(5, 0, 5, 10)}), -1.0, kR},
        {"across rows of kerfs", &rows, kR, path({line_seg(0.3, -1, 9.7, 2.1)}), -1.0, kR},
        {"along the ridge between two kerfs", &rows, kR, path({line_seg(-1, 0.275, 11, 0.275)}), -1.0, kR},
        // A path whose pieces do not meet jumps onto the kerf.
        {"a path jumping onto a kerf", &kerf, 0.6, path({line_seg(2, -2, 2, -1.2), line_seg(2, -0.1, 2, 2)}), -0.5, kR},
    };
    // Each as drawn (its kerfs on the buckets' edges) and moved into the
    // buckets' middles, where the tool runs far before it meets a bucket's
    // edge.
    auto moved = [](Path p, double dx, double dy) {
        for (auto& g : p.segs) g.ax += dx, g.bx += dx, g.cx += dx, g.ay += dy, g.by += dy, g.cy += dy;
        return p;
    };
    for (const auto& c : cases)
        for (const auto& [dx, dy] : {std::pair{0.0, 0.0}, std::pair{0.9137, 1.0061}}) {
        SCOPED_TRACE(c.what + (dx != 0 ? ", moved" : ""));
        Floors floors(kBottom);
        for (auto t : *c.cuts) {
            t.start.x += dx, t.start.y += dy;
            for (auto& m : t.moves) m.end.x += dx, m.end.y += dy, m.cx += dx, m.cy += dy;
            floors.add(t, c.cut_radius);
        }
        const Path pass = moved(c.pass, dx, dy);
        const double len = pass.length();
        for (const double step : {0.025, 0.1}) {
            SCOPED_TRACE(step);
            for (const auto& range : {std::pair{0.0, len}, std::pair{len, 0.0}, std::pair{0.3 * len, 0.8 * len}}) {
                const double s0 = range.first, s1 = range.second;
                // Every step along, each point asked alone (a stretch of no
                // length looks at its one point).
                const int n = std::max(1, static_cast<int>(std::ceil(std::abs(s1 - s0) / step)));
                auto at = [&](int k) { return s0 + (s1 - s0) * k / n; };
                std::vector<std::pair<double, double>> alone;
                int open = -1;
                for (int k = 0; k <= n + 1; ++k) {
                    const bool cuts = k <= n && floors.removes(pass, at(k), at(k), c.z, c.r, step);
                    if (cuts && open < 0) open = k;
                    if (!cuts && open >= 0) {
                        alone.push_back({at(std::max(0, open - 1)), at(std::min(n, k))});
                        open = -1;
                    }
                }
                EXPECT_EQ(floors.live(pass, s0, s1, c.z, c.r, step), alone);
                EXPECT_EQ(floors.removes(pass, s0, s1, c.z, c.r, step), !alone.empty());
            }
        }
    }
}

}  // namespace
