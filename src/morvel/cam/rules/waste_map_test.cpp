// CTest label: cam_setups
// The waste of small sheets once their cuts have run (cm, a 0.6 cm kerf, a
// 0.3 cm radius): what reaches the frame, and what two kerfs meeting, a
// strip a centreline pass's end crosses or a ring of parts closes off.
#include "morvel/cam/rules/waste_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace ms = morvel::machining_setup;

util::Ring rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

TEST(WasteMap, TheBoardBeyondAKerfReachesTheFrameOnlyWhereNoCutPartsItFromIt) {
    struct Case {
        std::string what;
        std::vector<util::Ring> parts;
        std::vector<std::vector<util::Vec2>> passes;
        util::Vec2 at;
        bool frame;
    };
    const std::vector<Case> cases = {
        {"open waste beside a part", {rect(0, 0, 40, 30)}, {}, {40.75, 15}, true},
        {"two kerfs meeting (parts 1.2 apart)", {rect(0, 0, 40, 30), rect(41.2, 0, 80, 30)}, {}, {40.75, 15}, false},
        {"a strip 3 mm wide between two kerfs", {rect(0, 0, 40, 30), rect(41.5, 0, 80, 30)}, {}, {40.75, 15}, true},
        // The strip runs on past the parts' ends; a pass across it there
        // (a centreline's end run past its span) parts it from the frame.
        {"a strip a pass crosses at each end",
         {rect(0, 0, 40, 30), rect(41.5, 0, 80, 30)},
         {{{39, -0.5}, {42, -0.5}}, {{39, 30.5}, {42, 30.5}}},
         {40.75, 15},
         false},
        {"a pocket four parts' kerfs close",
         {rect(0, 0, 10, 30), rect(10.6, 0, 30, 10), rect(10.6, 20, 30, 30), rect(30.6, 0, 40, 30)},
         {},
         {20, 15},
         false},
        {"the same ring with a gap wider than two kerfs",
         {rect(0, 0, 10, 30), rect(10.6, 0, 30, 10), rect(10.6, 20, 30, 30), rect(32, 0, 40, 30)},
         {},
         {20, 15},
         true},
        // An L's notch is waste that reaches the frame through its mouth,
        // though the L's box covers it.
        {"an L's notch", {{{0, 0}, {40, 0}, {40, 40}, {20, 40}, {20, 20}, {0, 20}}}, {}, {10, 30}, true},
        {"inside a part", {rect(0, 0, 40, 30)}, {}, {20, 15}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ms::WasteMap m(c.parts, 0.6, c.passes, 0.3);
        EXPECT_EQ(m.to_frame(c.at, 0.1), c.frame);
        // Cut (a kerf, an outline or a pass there) or waste, joined or not.
        const bool cut = c.what == "two kerfs meeting (parts 1.2 apart)" || c.what == "inside a part";
        EXPECT_EQ(m.cut(c.at, 0.1), cut);
    }
    EXPECT_TRUE(ms::WasteMap().to_frame({1, 1}));
    EXPECT_FALSE(ms::WasteMap().cut({1, 1}));
}

}  // namespace
