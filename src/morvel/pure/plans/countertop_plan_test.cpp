// CTest label: countertops
// The plain side of the countertop builder: group keys, bridged runs, the
// run slab's outline with its blind-corner stretches, the openings, the L
// outline, the frame check and the report lines.
#include "morvel/pure/plans/countertop_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace morvel::countertop_plan {
namespace {

CountertopSlabRecord straight(double ox, double oy, double w, double d = 60, double top = 87,
                              Vec3 wd = {1, 0, 0}, Vec3 dd = {0, 1, 0}) {
    CountertopSlabRecord r;
    r.wd = wd;
    r.dd = dd;
    r.origin = Vec3{ox, oy, 0};
    r.top_z = top;
    r.w = w;
    r.d = d;
    return r;
}

std::vector<CountertopSlabRecord*> ptrs(std::vector<CountertopSlabRecord>& v) {
    std::vector<CountertopSlabRecord*> out;
    for (auto& r : v) out.push_back(&r);
    return out;
}

TEST(CountertopGrouping, KeysRoundHalfToEvenOnFrontTopAndDirections) {
    struct Case {
        const char* name;
        CountertopSlabRecord a, b;
        std::size_t groups;
    } cases[] = {
        {"fronts 10.4 / 10.6", straight(0, 10.4, 60), straight(60, 10.6, 60), 2},
        {"fronts 10.6 / 11.4", straight(0, 10.6, 60), straight(60, 11.4, 60), 1},
        {"fronts 10.5 / 11.5 (10 and 12)", straight(0, 10.5, 60), straight(60, 11.5, 60), 2},
        {"top 86.5 / 87.4", straight(0, 0, 60, 60, 86.5), straight(60, 0, 60, 60, 87.4), 2},
        {"top 87.4 / 87.5", straight(0, 0, 60, 60, 87.4), straight(60, 0, 60, 60, 87.5), 2},
        {"wd y -0.004 / 0.003", straight(0, 0, 60, 60, 87, {1, -0.004, 0}), straight(60, 0, 60, 60, 87, {1, 0.003, 0}),
         1},
        {"z components differ", straight(0, 0, 60, 60, 87, {1, 0, 0.3}, {0, 1, 0}),
         straight(60, 0, 60, 60, 87, {1, 0, 0}, {0, 1, -0.2}), 1},
    };
    for (auto& c : cases) {
        std::vector<CountertopSlabRecord> v{c.a, c.b};
        auto g = group_straight(ptrs(v));
        EXPECT_EQ(g.size(), c.groups) << c.name;
    }
    std::vector<CountertopSlabRecord> v{straight(0, 10.5, 60), straight(0, 11.5, 60)};
    auto g = group_straight(ptrs(v));
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].key[4], 10.0);
    EXPECT_EQ(g[1].key[4], 12.0);
    // s0 is written into the caller's records.
    std::vector<CountertopSlabRecord> w{straight(180, 60, 60, 60, 87, {-1, 0, 0}, {0, -1, 0})};
    group_straight(ptrs(w));
    EXPECT_EQ(w[0].s0, -180.0);
}

TEST(CountertopGrouping, GroupAndRunLines) {
    std::vector<CountertopSlabRecord> v{straight(60, 10.4, 60, 56), straight(0, 10.4, 60, 60)};
    auto g = group_straight(ptrs(v));
    ASSERT_EQ(g.size(), 1u);
    auto runs = bridge_runs(g[0].members, 65);
    EXPECT_EQ(group_line(0, g[0]),
              "group 0: wd=(1.0,0.0) dd=(0.0,1.0) frontcoord=10 topz=87  members=2 "
              "[o=(0,10) s0=0 w=60 d=60, o=(60,10) s0=60 w=60 d=56]");
    EXPECT_EQ(runs_line(runs.size(), 65), "  → 1 run(s) after bridge-merge (gap≤65cm)");
}

TEST(CountertopGrouping, BridgingMeasuresFromTheFurthestEnd) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> s0_w;
        double gap;
        std::size_t runs;
    } cases[] = {
        {"gap exactly 65", {{0, 60}, {125, 60}}, 65, 1},
        {"gap 65.01", {{0, 60}, {125.01, 60}}, 65, 2},
        {"butting, gap 0", {{0, 60}, {60, 60}}, 0, 1},
        {"apart, gap 0", {{0, 60}, {60.5, 60}}, 0, 2},
        {"run end 120 against a member ending at 60", {{0, 120}, {30, 30}, {150, 60}}, 10, 2},
        {"one record", {{0, 60}}, 65, 1},
    };
    for (const auto& c : cases) {
        std::vector<CountertopSlabRecord> v;
        for (auto [s0, w] : c.s0_w) {
            v.push_back(straight(0, 0, w));
            v.back().s0 = s0;
        }
        auto m = ptrs(v);
        EXPECT_EQ(bridge_runs(m, c.gap).size(), c.runs) << c.name;
    }
    // Equal s0 keep their list order; members come out sorted.
    std::vector<CountertopSlabRecord> v{straight(0, 0, 60), straight(0, 0, 30), straight(0, 0, 45)};
    v[0].s0 = 100, v[1].s0 = 0, v[2].s0 = 0;
    auto m = ptrs(v);
    auto runs = bridge_runs(m, 65);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0][0], &v[1]);
    EXPECT_EQ(runs[0][1], &v[2]);
    EXPECT_EQ(runs[0][2], &v[0]);
}

// A gap is bridged only where its stone stays in the room: a chimney breast
// standing in the gap, a room that ends in it or a wall across it keeps the
// two slabs apart; a straight wall behind the stone, or no room drawn,
// bridges it. The runs stand along the back wall (y = 360), 60 deep, the
// gap from x 120 to 180.
TEST(CountertopGrouping, NoGapIsBridgedThroughAWall) {
    using util::Ring;
    const Ring plain{{0, 0}, {400, 0}, {400, 360}, {0, 360}};
    struct Case {
        const char* name;
        Ring room;
        std::size_t runs;
    } cases[] = {
        {"no room", {}, 1},
        {"a straight back wall", plain, 1},
        {"the same ring clockwise", {{0, 360}, {400, 360}, {400, 0}, {0, 0}}, 1},
        {"a breast 40 out in the gap", {{0, 0}, {400, 0}, {400, 360}, {180, 360}, {180, 320}, {120, 320}, {120, 360}, {0, 360}}, 2},
        {"a breast 2 out, into the stone's back", {{0, 0}, {400, 0}, {400, 360}, {170, 360}, {170, 358}, {130, 358}, {130, 360}, {0, 360}}, 2},
        {"a breast beside the runs, clear of the gap", {{0, 0}, {400, 0}, {400, 360}, {380, 360}, {380, 320}, {350, 320}, {350, 360}, {0, 360}}, 1},
        {"the room ends in the gap", {{0, 0}, {150, 0}, {150, 360}, {0, 360}}, 2},
    };
    for (const auto& c : cases) {
        std::vector<CountertopSlabRecord> v{straight(0, 300, 120), straight(180, 300, 120)};
        auto g = group_straight(ptrs(v));
        ASSERT_EQ(g.size(), 1u);
        EXPECT_EQ(bridge_runs_clear(g[0], g, 65, c.room).size(), c.runs) << c.name;
    }
    // Butting records need no bridge: a ring that does not hold them changes nothing.
    std::vector<CountertopSlabRecord> v{straight(0, 300, 120), straight(120, 300, 120)};
    auto g = group_straight(ptrs(v));
    EXPECT_EQ(bridge_runs_clear(g[0], g, 65, {{0, 0}, {50, 0}, {50, 50}}).size(), 1u);
    // A run facing -y on the front wall (y = 0), its front line at y = 60.
    std::vector<CountertopSlabRecord> w{straight(300, 60, 120, 60, 87, {-1, 0, 0}, {0, -1, 0}),
                                        straight(120, 60, 120, 60, 87, {-1, 0, 0}, {0, -1, 0})};
    auto gw = group_straight(ptrs(w));
    ASSERT_EQ(gw.size(), 1u);
    EXPECT_EQ(bridge_runs_clear(gw[0], gw, 65, plain).size(), 1u);
    EXPECT_EQ(bridge_runs_clear(gw[0], gw, 65, {{0, 0}, {120, 0}, {120, 30}, {180, 30}, {180, 0}, {400, 0}, {400, 360}, {0, 360}}).size(), 2u);
}

// A cabinet standing through the stone in the gap (a tall unit drawn in the
// run between two base units) keeps the two slabs apart, so that the stone's
// overhang does not run across its front (it once bridged the gap, leaving a
// strip before the tall unit's door and its footprint closed in); one under
// the stone's top, or hanging above it, or standing beside the gap, lets it
// bridge. The runs stand along the back wall, their fronts at y 300, their
// tops at 87, the gap from x 120 to 180.
TEST(CountertopGrouping, NoGapIsBridgedThroughATallUnit) {
    struct Case {
        const char* name;
        double x0, w, z0, z1;
        std::size_t runs;
    } cases[] = {
        {"a tall unit in the gap", 120, 60, 0, 220, 2},
        {"a narrower one in the gap's middle", 130, 40, 0, 220, 2},
        {"a base unit at the run's height", 120, 60, 0, 87, 1},
        {"a wall unit over the gap", 120, 60, 145, 217, 1},
        {"a tall unit beside the runs", 300, 60, 0, 220, 1},
    };
    for (const auto& c : cases) {
        std::vector<CountertopSlabRecord> v{straight(0, 300, 120), straight(180, 300, 120)};
        auto g = group_straight(ptrs(v));
        ASSERT_EQ(g.size(), 1u);
        const Standing tall{"Cabinet 9", standing_ring({c.x0, 300, 0}, {1, 0, 0}, {0, 1, 0}, c.w, 60, 2.0),
                            standing_ring({c.x0, 300, 0}, {1, 0, 0}, {0, 1, 0}, c.w, 60, 60.0), c.z0, c.z1};
        EXPECT_EQ(bridge_runs_clear(g[0], g, 65, {}, {tall}).size(), c.runs) << c.name;
    }
}

// A run along the back wall (x 0 to 283.9, 60 deep, its front at y 300) and a
// run beyond its right end on a wall turning toward the room: where the
// second's front left corner is the first's front right one, at one height,
// the wedge between their ends (behind the carcasses, up to where the back
// lines meet: the wall's corner) is closed with stone, 964.6 cm2 at 30
// degrees, the corner's 60 cm square where the wall turns square; so too
// where the second stands 5 cm further forward, its side through the
// first's front corner. Runs in line, apart or at two heights leave none.
TEST(CountertopRunSlab, TheWedgeBetweenRunsAtAnAngleIsStone) {
    struct Case {
        const char* what;
        double turn, gap, top;
        double area;          // 0: no wedge
        double forward = 0;  // how far the second run's front corner stands before the first's, along its side
    };
    for (const Case& k : {Case{"a wall turning 30 degrees", 30, 0, 87, 964.6},
                          Case{"in line", 0, 0, 87, 0}, Case{"square", 90, 0, 87, 3600},
                          Case{"the turned run 5 cm forward, its side through the corner", 30, 0, 87, 862.6, 5},
                          Case{"fronts 2 cm apart", 30, 2, 87, 0}, Case{"the second run 1 cm higher", 30, 0, 88, 0}}) {
        SCOPED_TRACE(k.what);
        const double a = -k.turn * M_PI / 180.0;
        std::vector<CountertopSlabRecord> back{straight(0, 300, 283.9)};
        const Vec3 dd{-std::sin(a), std::cos(a), 0};
        std::vector<CountertopSlabRecord> turned{straight(283.9 + k.gap - k.forward * dd[0], 300 - k.forward * dd[1], 150,
                                                          60, k.top, {std::cos(a), std::sin(a), 0}, dd)};
        for (auto* v : {&back, &turned}) (*v)[0].s0 = 0.0;
        const auto ea = run_ends(back[0], run_slab(ptrs(back)));
        const auto eb = run_ends(turned[0], run_slab(ptrs(turned)));
        const auto ring = corner_wedge(ea[1], eb[0]);
        EXPECT_FALSE(corner_wedge(ea[0], eb[1]));  // the far ends
        if (k.area == 0) {
            EXPECT_FALSE(ring);
            continue;
        }
        ASSERT_TRUE(ring);
        double twice = 0;
        for (std::size_t i = 0; i < ring->size(); ++i) {
            const auto& p = (*ring)[i];
            const auto& q = (*ring)[(i + 1) % ring->size()];
            twice += p[0] * q[1] - q[0] * p[1];
        }
        EXPECT_NEAR(std::abs(twice) / 2, k.area, 0.5);
        // Its back corner is where the back lines meet: on the back wall.
        EXPECT_NEAR((*ring)[2][1], 360.0, 1e-6);
        EXPECT_NEAR(std::abs(corner_wedge(eb[0], ea[1]).value_or(*ring)[2][0] - (*ring)[2][0]), 0.0, 1e-6);
    }
    // A side run (its front at x 60) ending on a blind corner's front line,
    // its back corner on the corner run's front corner: the stones meet
    // there with nothing behind to close.
    std::vector<CountertopSlabRecord> back{straight(0, 300, 110)};
    std::vector<CountertopSlabRecord> side{straight(60, 240, 60, 60, 87, {0, 1, 0}, {-1, 0, 0})};
    for (auto* v : {&back, &side}) (*v)[0].s0 = 0.0;
    const auto ea = run_ends(back[0], run_slab(ptrs(back)));
    const auto es = run_ends(side[0], run_slab(ptrs(side)));
    EXPECT_FALSE(corner_wedge(es[1], ea[0]));
    EXPECT_FALSE(corner_wedge(ea[0], es[1]));
}

// The wedge of a square corner (x 370 to 430, y 310 to 370) in a room whose
// back wall has a chimney breast: the stone keeps off what of the breast
// stands in the corner, and a room that holds the corner keeps it whole.
TEST(CountertopRunSlab, TheWedgeKeepsOffAChimneyBreast) {
    using util::Ring;
    const Ring wedge{{370, 310}, {370, 370}, {430, 370}, {430, 310}};
    struct Case {
        const char* what;
        Ring room;
        double area;  // 0: no stone left
        double x_max_at_back;  // how far along the back wall the stone reaches
    } cases[] = {
        {"no room", {}, 3600, 430},
        {"a plain room", {{0, 0}, {570, 0}, {570, 370}, {0, 370}}, 3600, 430},
        {"a breast from x 380, 40 deep", {{0, 0}, {570, 0}, {570, 370}, {480, 370}, {480, 330}, {380, 330}, {380, 370}, {0, 370}},
         3600 - 50 * 40, 380},
        {"the same ring clockwise", {{0, 370}, {380, 370}, {380, 330}, {480, 330}, {480, 370}, {570, 370}, {570, 0}, {0, 0}},
         3600 - 50 * 40, 380},
        {"a breast over the whole corner", {{0, 0}, {570, 0}, {570, 300}, {0, 300}}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto ring = wedge_in_room(wedge, c.room);
        if (c.area == 0) {
            EXPECT_FALSE(ring);
            continue;
        }
        ASSERT_TRUE(ring);
        double twice = 0, back = 0;
        for (std::size_t i = 0; i < ring->size(); ++i) {
            const auto& p = (*ring)[i];
            const auto& q = (*ring)[(i + 1) % ring->size()];
            twice += p[0] * q[1] - q[0] * p[1];
            if (p[1] > 370 - 1e-6) back = std::max(back, p[0]);
        }
        EXPECT_NEAR(std::abs(twice) / 2, c.area, 1e-6);
        EXPECT_NEAR(back, c.x_max_at_back, 1e-6);
    }
}

TEST(CountertopRunSlab, OverhangStripsAroundBlindCornerStretches) {
    auto run_of = [](std::vector<CountertopSlabRecord>& v) {
        for (auto& r : v) r.s0 = (*r.origin)[0];
        return ptrs(v);
    };
    {   // no skip: one rectangle with the overhang along the whole front
        std::vector<CountertopSlabRecord> v{straight(0, 0, 60, 56), straight(60, 0, 60, 60)};
        auto s = run_slab(run_of(v));
        EXPECT_EQ(s.run_len, 120);
        EXPECT_EQ(s.depth_max, 60);
        ASSERT_EQ(s.outline.size(), 1u);
        EXPECT_EQ(s.outline[0], (Box{0, -3, 120, 60}));
    }
    {   // (-10, 5) is clipped to (0, 5)
        std::vector<CountertopSlabRecord> v{straight(0, 0, 200)};
        v[0].skip = {{-10, 5}};
        auto s = run_slab(run_of(v));
        ASSERT_EQ(s.skips.size(), 1u);
        EXPECT_EQ(s.skips[0], (std::pair<double, double>{0, 5}));
    }
    {   // (20, 50) and (40, 80) on a run of 200
        std::vector<CountertopSlabRecord> v{straight(0, 0, 100), straight(100, 0, 100)};
        v[0].skip = {{20, 50}};
        v[0].s0 = 0;
        CountertopSlabRecord extra = straight(0, 0, 100);
        v.insert(v.begin() + 1, extra);
        v[1].skip = {{40, 80}};
        for (auto& r : v) r.s0 = (*r.origin)[0];
        auto s = run_slab(ptrs(v));
        EXPECT_EQ(s.strips, (std::vector<std::pair<double, double>>{{0, 20}, {80, 200}}));
        ASSERT_EQ(s.outline.size(), 3u);
        EXPECT_EQ(s.outline[0], (Box{0, 0, 200, 60}));
        EXPECT_EQ(s.outline[1], (Box{0, -3, 20, 0}));
        EXPECT_EQ(s.outline[2], (Box{80, -3, 200, 0}));
    }
    {   // a stretch over the whole run, and ones outside it
        std::vector<CountertopSlabRecord> v{straight(0, 0, 120)};
        v[0].skip = {{0, 120}};
        auto s = run_slab(run_of(v));
        EXPECT_TRUE(s.strips.empty());
        EXPECT_EQ(s.outline.size(), 1u);
        v[0].skip = {{-30, 0}};
        EXPECT_TRUE(run_slab(run_of(v)).skips.empty());
        v[0].skip = {{120, 130}};
        EXPECT_TRUE(run_slab(run_of(v)).skips.empty());
    }
    {   // a strip of 0.1 gets no overhang rectangle
        std::vector<CountertopSlabRecord> v{straight(0, 0, 120)};
        v[0].skip = {{0.1, 120}};
        auto s = run_slab(run_of(v));
        EXPECT_EQ(s.strips.size(), 1u);
        EXPECT_EQ(s.outline.size(), 1u);
    }
    {   // tops that round to one height: the stone lies on the highest
        std::vector<CountertopSlabRecord> v{straight(0, 0, 30, 60, 77.5), straight(30, 0, 45, 60, 78),
                                            straight(75, 0, 60, 60, 77.6)};
        auto s = run_slab(run_of(v));
        EXPECT_EQ(s.top_z, 78);
        EXPECT_EQ(run_top_line(s), "      on its highest carcass at z=78.0, 0.5 above its lowest (pack it up)");
        std::vector<CountertopSlabRecord> flat{straight(0, 0, 30, 60, 72), straight(30, 0, 45, 60, 72)};
        EXPECT_EQ(run_slab(run_of(flat)).top_z, 72);
        EXPECT_EQ(run_top_line(run_slab(run_of(flat))), "");
    }
    {   // the size limit
        std::vector<CountertopSlabRecord> v{straight(0, 0, 1.0, 60)};
        EXPECT_TRUE(too_small(run_slab(run_of(v))));
        v[0].w = 1.01, v[0].d = 1.01;
        EXPECT_FALSE(too_small(run_slab(run_of(v))));
        EXPECT_EQ(run_line(run_slab(run_of(v)), true), "    run len=1.0 depth=1.0 → built Countertop body");
        v[0].w = 1.0;
        EXPECT_EQ(run_line(run_slab(run_of(v)), false), "    run len=1.0 depth=1.0 → SKIPPED (too small)");
    }
}

// A peninsula's slab from (500, 300) along -y, its front at x 500 facing -x,
// 120 long: what stands beside it through the stone's height is cut out:
// out of the whole path of its doors and drawers where only the overhang
// lies in that path, but over the peninsula's doors (1.8 cm before its
// front), else by its doors' band.
TEST(CountertopStanding, ASlabIsCutClearOfWhatStandsThroughTheStone) {
    const Vec3 wd{0, -1, 0}, dd{1, 0, 0}, o{500, 300, 0};
    const std::vector<Box> outline{{0, -3, 120, 60}};
    const double h = std::sqrt(0.5);
    auto stand = [](const char* name, Vec3 at, Vec3 w, Vec3 d, double z0, double z1) {
        return Standing{name, standing_ring(at, w, d, 60, 60, 2.0),
                        standing_ring(at, w, d, 60, 60, front_path(60, 60, 0, false, 2.0)), z0, z1};
    };
    struct Case {
        const char* name;
        Standing s;
        std::optional<double> reach;  // how far along the run the cut reaches, when it cuts
        double front = 60.0;          // how far toward the slab's front line its first ring reaches
    } cases[] = {
        {"a tall unit at the run's end, facing along the peninsula's front",
         stand("tall", {440, 300, 0}, {1, 0, 0}, {0, 1, 0}, 0, 210), 60.0, -1.8},
        {"a tall unit whose front faces the peninsula's carcass: its band only",
         stand("facing", {470, 300, 0}, {1, 0, 0}, {0, 1, 0}, 0, 210), 2.0, 30.0},
        {"a tall unit facing away, its corner on the slab's",
         stand("away", {500, 360, 0}, {-1, 0, 0}, {0, -1, 0}, 0, 210), std::nullopt},
        {"a base unit as high as the stone's underside", stand("base", {440, 300, 0}, {1, 0, 0}, {0, 1, 0}, 0, 72),
         std::nullopt},
        {"a wall unit above the stone", stand("wall", {440, 300, 0}, {1, 0, 0}, {0, 1, 0}, 145, 217), std::nullopt},
        {"a tall unit clear behind the slab's end", stand("behind", {500, 305, 0}, {1, 0, 0}, {0, 1, 0}, 0, 210),
         std::nullopt},
        {"a tall unit turned 45 degrees, one corner in the slab",
         stand("turned", {530, 290, 0}, {h, h, 0}, {-h, h, 0}, 0, 210), 10.0 + 2 * h, 30.0 + 62.0 * h},
    };
    for (const auto& c : cases) {
        const auto cuts = standing_cuts(wd, dd, o, 72, 4, outline, {c.s}, 1.8);
        ASSERT_EQ(cuts.size(), c.reach ? 1u : 0u) << c.name;
        if (!c.reach) continue;
        EXPECT_EQ(cuts[0].name, c.s.name) << c.name;
        // The path's cut comes with the cabinet's own outline and band.
        ASSERT_EQ(cuts[0].rings.size(), c.front < 0 ? 2u : 1u) << c.name;
        double x_max = -1e9, y_max = -1e9;
        for (const auto& ring : cuts[0].rings)
            for (const auto& p : ring) x_max = std::max(x_max, p[0]);
        for (const auto& p : cuts[0].rings[0]) y_max = std::max(y_max, p[1]);
        EXPECT_NEAR(x_max, *c.reach, 1e-9) << c.name;
        EXPECT_NEAR(y_max, c.front, 1e-9) << c.name;
    }
    EXPECT_EQ(standing_line("Cabinet 14"), "    cut clear of Cabinet 14, which stands through the stone");
}

TEST(CountertopCutouts, LimitedAndCentredOnTheCabinet) {
    auto rec = [](double w, std::optional<double> off = std::nullopt) {
        CountertopSlabRecord r = straight(0, 0, w);
        r.s0 = 120;
        r.sd = 56;
        r.cut = Cut{"sink", 56, 44};
        r.cut_off = off;
        return r;
    };
    EXPECT_EQ(run_cutout(rec(60), 0), (Box{125, 6, 175, 50}));
    EXPECT_EQ(run_cutout(rec(60, 4.0), 0), (Box{129, 6, 179, 50}));
    EXPECT_FALSE(run_cutout(rec(11), 0));
    auto narrow = rec(60);
    narrow.cut->width = 30;
    EXPECT_EQ(run_cutout(narrow, 0), (Box{135, 6, 165, 50}));
    auto none = rec(60);
    none.cut.reset();
    EXPECT_FALSE(run_cutout(none, 0));
    EXPECT_EQ(run_cut_sketch_name("sink"), "Countertop_Sink_Cut_Profile");
    EXPECT_EQ(run_cut_sketch_name("HOB_top2x"), "Countertop_Hob_Top2X_Cut_Profile");

    CountertopSlabRecord isl;
    isl.island = true;
    isl.W = 240.4, isl.D = 99.5, isl.top_z = 87, isl.origin = Vec3{0, 200, 0};
    EXPECT_EQ(island_line(isl), "island slab: W=240 D=100 topz=87 origin=(0,200) cut=None");
    isl.cut = Cut{"sink", 56, 44};
    EXPECT_EQ(island_line(isl), "island slab: W=240 D=100 topz=87 origin=(0,200) cut=('sink', 56.0, 44.0)");
    isl.W = 240, isl.D = 100;
    isl.carcass_w = 60, isl.carcass_d = 60;
    EXPECT_EQ(island_cutout(isl), (Box{120 - 25, 50 - 22, 120 + 25, 50 + 22}));
    isl.carcass_w = 0;  // counts as absent: W - 10 bounds it
    isl.cut = Cut{"sink", 20, 20};
    isl.island_cut_off = {{5, 5}};
    EXPECT_EQ(island_cutout(isl), (Box{-5, -5, 15, 15}));
    isl.carcass_w = 11.0;
    EXPECT_FALSE(island_cutout(isl));
    isl.carcass_w = 11.01;
    EXPECT_TRUE(island_cutout(isl));
    EXPECT_EQ(island_cut_sketch_name("DOUBLE sink"), "Countertop_Double sink_Cut_Profile");
}

// An island whose compartments hold a sink and a hob: each opening over its
// own centre, sized as one opening is (bounded by the carcass), in order.
TEST(CountertopSlabs, AnIslandsSinkAndHobAreEachCutAtTheirCentre) {
    CountertopSlabRecord isl;
    isl.island = true;
    isl.W = 300, isl.D = 100, isl.top_z = 90, isl.origin = Vec3{0, 0, 0};
    isl.carcass_w = 260, isl.carcass_d = 60;
    isl.cut = Cut{"sink", 74, 44};
    isl.island_cut_off = {{60, 50}};
    isl.island_more_cuts.push_back({Cut{"hob", 56, 48}, {240, 50}});
    isl.island_more_cuts.push_back({Cut{"hob", 56, 80}, {150, 50}});  // deeper than the carcass: 54 deep
    const auto cuts = island_cutouts(isl);
    ASSERT_EQ(cuts.size(), 3u);
    EXPECT_EQ(cuts[0], (std::pair<std::string, Box>{"sink", {23, 28, 97, 72}}));
    EXPECT_EQ(cuts[1], (std::pair<std::string, Box>{"hob", {212, 26, 268, 74}}));
    EXPECT_EQ(cuts[2], (std::pair<std::string, Box>{"hob", {122, 23, 178, 77}}));
    EXPECT_EQ(island_line(isl), "island slab: W=300 D=100 topz=90 origin=(0,0) cut=('sink', 74.0, 44.0) "
                                "more=('hob', 56.0, 48.0) more=('hob', 56.0, 80.0)");
    // Without a first opening the others still stand; none too small is cut.
    isl.cut.reset();
    isl.island_more_cuts[1].cut.width = 1.0;
    const auto rest = island_cutouts(isl);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].first, "hob");
}

TEST(CountertopSlabs, LOutlineFramesAndReportLines) {
    CountertopSlabRecord l;
    l.l = true;
    l.Lx = 120, l.Ly = 90, l.Dx = 60, l.Dy = 58;
    auto o = l_outline(l);
    std::array<std::array<double, 2>, 6> want{{{0, 0}, {120, 0}, {120, 63}, {61, 63}, {61, 90}, {0, 90}}};
    EXPECT_EQ(o, want);

    EXPECT_TRUE(frame_is_upright({1, 0, 0}, {0, 1, 0}));
    EXPECT_TRUE(frame_is_upright({-1, 0, 0}, {0, -1, 0}));
    EXPECT_TRUE(frame_is_upright({0, 1, 0}, {-1, 0, 0}));
    EXPECT_FALSE(frame_is_upright({1, 0, 0}, {0, -1, 0}));       // slab would grow down
    EXPECT_FALSE(frame_is_upright({1, 0, 0}, {0.5, 0.866, 0}));  // sheared
    EXPECT_FALSE(frame_is_upright({2, 0, 0}, {0, 1, 0}));        // not unit

    EXPECT_EQ(summary_line(2, 1, 1, 1, 4.0),
              "--- COUNTERTOP BUILD: 2 straight + 1 L + 1 island slab(s) → 1 run-group(s), thickness=4.0cm ---");
    EXPECT_NE(summary_line(0, 0, 0, 0, 3.25).find("thickness=3.2cm"), std::string::npos);
    EXPECT_NE(summary_line(0, 0, 0, 0, 3.35).find("thickness=3.4cm"), std::string::npos);
    EXPECT_EQ(result_line(0, 0), "--- RESULT: 0 slab body(ies) built → 0 countertop body(ies) after join ---");
    CountertopSlabRecord empty;
    EXPECT_THROW(group_straight({&empty}), std::invalid_argument);
}

}  // namespace
}  // namespace morvel::countertop_plan
