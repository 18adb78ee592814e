// CTest label: nesting
#include "orvane/plyrank.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvane::plyrank {
namespace {

using nesting::Rectangle;
using nesting::Sheet;

// Builds a 200 x 200 board from {x, y, width, height} rows; the position is set afterwards because
// the constructor takes only the size.
Sheet board(std::vector<std::array<double, 4>> parts) {
    Sheet s(200, 200);
    for (const auto& [x, y, w, h] : parts) {
        auto r = std::make_shared<Rectangle>(w, h);
        r->x = x;
        r->y = y;
        s.add_rectangle(r);
    }
    return s;
}

TEST(SharedEdge, FacingSidesOneGapApart) {
    struct Case {
        const char* what;
        std::vector<std::array<double, 4>> parts;
        double want;
    };
    // The gap is 0.5. In the overlap case the shared length is min(100, 150) - max(0, 50) = 50; in
    // the stacked one the x ranges 20..50 and 0..30 share 10.
    const std::vector<Case> cases = {
        {"single part", {{0, 0, 10, 10}}, 0},
        {"side by side, overlap 50", {{0, 0, 10, 100}, {10.5, 50, 10, 100}}, 50},
        {"side by side, no overlap", {{0, 0, 10, 100}, {10.5, 100, 10, 100}}, 0},
        {"gap off by exactly tol", {{0, 0, 10, 100}, {10.5001, 0, 10, 100}}, 100},
        {"gap off by more than tol", {{0, 0, 10, 100}, {10.5002, 0, 10, 100}}, 0},
        {"touching", {{0, 0, 10, 100}, {10, 0, 10, 100}}, 0},
        {"stacked, b left of a", {{20, 10.5, 30, 10}, {0, 0, 30, 10}}, 10},
    };
    for (const auto& c : cases) EXPECT_NEAR(shared_edge_length({board(c.parts)}, 0.5), c.want, 1e-9) << c.what;
    // These positions would match on one board, but the parts lie on two.
    EXPECT_EQ(shared_edge_length({board({{0, 0, 10, 10}}), board({{10.5, 0, 10, 10}})}, 0.5), 0.0);
}

TEST(Plyrank, Ordering) {
    EXPECT_EQ(plyrank({}, 0.5), (RankKey{0, 0.0, -0.0}));
    const Sheet full = board({{0, 0, 100, 100}});
    // Both layouts use 200 on the emptiest board, so the shared edge of 10 decides for the joined
    // one.
    const auto apart = plyrank({full, board({{0, 0, 10, 10}, {50, 50, 10, 10}})}, 0.5);
    const auto joined = plyrank({full, board({{0, 0, 10, 10}, {10.5, 0, 10, 10}})}, 0.5);
    const auto emptier = plyrank({full, board({{0, 0, 10, 10}})}, 0.5);
    EXPECT_LT(joined, apart);
    // Less area, 100 against 200, outranks any shared edge.
    EXPECT_LT(emptier, joined);
    // One board beats two, although its least used area is 10000.
    EXPECT_LT(plyrank({full}, 0.5), emptier);
    EXPECT_EQ(std::get<1>(plyrank({full, Sheet(10, 10)}, 0.5)), 0.0);
}

}  // namespace
}  // namespace orvane::plyrank
