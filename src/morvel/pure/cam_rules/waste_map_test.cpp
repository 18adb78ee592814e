// CTest label: cam_setups
// The board small sheets' cuts take (cm, a 0.6 cm kerf, a 0.3 cm radius):
// two kerfs meeting, a part, a centreline pass's sweep, the waste they
// close round and its pockets, each by number; and the board they leave
// standing on the sheet.
#include "morvel/pure/cam_rules/waste_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace ms = morvel::machining_setup;

util::Ring rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

TEST(WasteMap, ACellIsCutInAPartItsKerfOrAPassesSweep) {
    struct Case {
        std::string what;
        std::vector<util::Ring> parts;
        std::vector<std::vector<util::Vec2>> passes;
        util::Vec2 at;
        bool cut;
    };
    const std::vector<Case> cases = {
        {"open waste beside a part", {rect(0, 0, 40, 30)}, {}, {40.75, 15}, false},
        {"two kerfs meeting (the parts 12 mm apart)", {rect(0, 0, 40, 30), rect(41.2, 0, 80, 30)}, {}, {40.75, 15}, true},
        {"a strip 3 mm wide between two kerfs", {rect(0, 0, 40, 30), rect(41.5, 0, 80, 30)}, {}, {40.75, 15}, false},
        {"a centreline pass's sweep over that strip",
         {rect(0, 0, 40, 30), rect(41.5, 0, 80, 30)},
         {{{40.75, -1}, {40.75, 31}}},
         {40.75, 15},
         true},
        // An L's notch is board left standing, though the L's box covers it.
        {"an L's notch", {{{0, 0}, {40, 0}, {40, 40}, {20, 40}, {20, 20}, {0, 20}}}, {}, {10, 30}, false},
        {"inside a part", {rect(0, 0, 40, 30)}, {}, {20, 15}, true},
        // Four parts round a pocket, each 6 mm from the next where they
        // meet: their kerfs close round it, and it comes loose with them.
        {"waste the kerfs close round",
         {rect(0, 0, 40, 30), rect(0, 30.6, 10, 60), rect(30, 30.6, 40, 60), rect(0, 60.6, 40, 70)},
         {},
         {20, 45},
         true},
        {"the same waste with a way out past a shorter part",
         {rect(0, 0, 40, 30), rect(0, 30.6, 10, 60), rect(30, 30.6, 40, 50), rect(0, 60.6, 40, 70)},
         {},
         {20, 45},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ms::WasteMap m(c.parts, 0.6, c.passes, 0.3);
        EXPECT_EQ(m.cut(c.at, 0.1), c.cut);
    }
    EXPECT_FALSE(ms::WasteMap().cut({1, 1}));
}

// Two pockets of waste, each closed round by the kerfs of a ring of parts,
// have a number each, read anywhere in them; the open waste round the
// rings, a kerf and a part read none.
TEST(WasteMap, EachPocketTheCutsCloseRoundHasANumber) {
    auto ring_at = [](double x) {
        return std::vector<util::Ring>{rect(x, 0, x + 40, 30), rect(x, 30.6, x + 10, 60), rect(x + 30, 30.6, x + 40, 60),
                                       rect(x, 60.6, x + 40, 70)};
    };
    auto parts = ring_at(0);
    for (auto& r : ring_at(60)) parts.push_back(r);
    const ms::WasteMap m(parts, 0.6, {}, 0.3);
    const auto left = m.pockets({20, 45}), right = m.pockets({80, 45});
    ASSERT_EQ(left.size(), 1u);
    ASSERT_EQ(right.size(), 1u);
    EXPECT_NE(left, right);
    // The same pocket at its far corner, and both within reach of a point
    // on neither.
    EXPECT_EQ(m.pockets({10.7, 59.9}), left);
    EXPECT_EQ(m.pockets({89.3, 30.7}), right);
    for (const auto& [what, at] : std::vector<std::pair<std::string, util::Vec2>>{
             {"the open waste between the rings", {50, 45}}, {"beyond the rings", {20, 75}}, {"a kerf", {20, 30.3}}, {"a part", {20, 15}}}) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(m.pockets(at, 0.1).empty());
    }
    EXPECT_TRUE(ms::WasteMap().pockets({1, 1}).empty());
}

// Waste wound round a part inside a ring of parts is one pocket, read in
// either arm and across the bar that joins them: the flood that numbers it
// turns down as well as up, from the pocket's first cell (the foot of an
// arm, or the bar).
TEST(WasteMap, APocketWoundRoundAPartIsOnePocket) {
    struct Case {
        std::string what;
        util::Ring inner;
        std::vector<util::Vec2> at;
    };
    const std::vector<Case> cases{
        {"the part against the ring's top: the arms rise from the bar", rect(30, 30, 70, 89.4), {{50, 20}, {20, 60}, {80, 60}, {89.3, 89.3}}},
        {"the part against the ring's foot: the arms hang from the bar", rect(30, 10.6, 70, 70), {{50, 80}, {20, 40}, {80, 40}, {89.3, 10.7}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<util::Ring> parts{rect(0, 0, 100, 10), rect(0, 10.6, 10, 89.4), rect(90, 10.6, 100, 89.4), rect(0, 90, 100, 100),
                                            c.inner};
        const ms::WasteMap m(parts, 0.6, {}, 0.3);
        const auto first = m.pockets(c.at.front());
        ASSERT_EQ(first.size(), 1u);
        for (const auto& at : c.at) EXPECT_EQ(m.pockets(at), first) << at[0] << ", " << at[1];
        EXPECT_TRUE(m.pockets({50, 50}).empty());  // the part
    }
}

// A rectangle's cells are those its outline as any other ring gives (the
// same rectangle with a point amid its bottom edge): edges on the cells'
// centres and off them, a part narrower than a cell, a kerf of none.
TEST(WasteMap, ARectangleCutsTheCellsItsRingWould) {
    struct Case {
        std::string what;
        double x0, y0, x1, y1, kerf;
    };
    const std::vector<Case> cases = {
        {"a part on whole centimetres", 0, 0, 40, 30, 0.6},
        {"edges through the cells' centres", 0, 0, 40.05, 30.15, 0.6},
        {"off the grid", 3.017, 7.093, 43.151, 27.29, 0.6},
        {"a strip narrower than a cell", 5, 5, 5.04, 25, 0.6},
        {"no kerf", 0, 0, 40.05, 30.15, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ms::WasteMap box({rect(c.x0, c.y0, c.x1, c.y1)}, c.kerf, {}, 0.3);
        const util::Ring ring = {{c.x0, c.y0}, {(c.x0 + c.x1) / 2, c.y0}, {c.x1, c.y0}, {c.x1, c.y1}, {c.x0, c.y1}};
        const ms::WasteMap general({ring}, c.kerf, {}, 0.3);
        int cut = 0, differ = 0;
        // The middle of every cell of the map (it starts two cells past the kerf).
        for (double y = c.y0 - c.kerf - 0.15; y < c.y1 + c.kerf + 0.2; y += 0.1)
            for (double x = c.x0 - c.kerf - 0.15; x < c.x1 + c.kerf + 0.2; x += 0.1) {
                cut += box.cut({x, y});
                differ += box.cut({x, y}) != general.cut({x, y});
            }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(cut, 0);
    }
}

}  // namespace

// Outlines spread wider than any board (a drawing's stray coordinates) make
// a grid of bounded size, its cells coarser: each part still reads as cut,
// and a grid no coarsening can bound reads nothing as cut rather than
// asking for memory past the machine's.
TEST(WasteMap, OutlinesFarApartMakeABoundedGrid) {
    const ms::WasteMap wide({rect(0, 0, 200, 100), rect(1e5, 1e5, 1e5 + 200, 1e5 + 100)}, 0.6, {}, 0.3);
    EXPECT_TRUE(wide.cut({100, 50}));
    EXPECT_TRUE(wide.cut({1e5 + 100, 1e5 + 50}));
    EXPECT_FALSE(wide.cut({5e4, 5e4}));
    const ms::WasteMap thin({rect(0, 0, 40, 30), rect(1e15, 0, 1e15 + 40, 30)}, 0.6, {}, 0.3);
    EXPECT_FALSE(thin.cut({20, 15}));
}
