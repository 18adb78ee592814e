// CTest label: nesting
#include "orvane/dense_fill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

#include "orvane/layout_hunt.h"
#include "orvane/lower_limits.h"
#include "util/clock.h"
#include "util/random.h"

namespace orvane::dense_fill {
namespace {

using detail::Builder;
using nesting::FreeRect;
using nesting::Rectangle;
using FL = std::vector<FreeRect>;

TEST(SplitFree, PiecesAndMaximality) {
    struct Case {
        const char* what;
        FL free;
        FreeRect part;
        FL want;
    };
    const std::vector<Case> cases = {
        {"empty board: right piece, then top piece", {{1, 1, 100, 50}}, {1, 1, 30, 20},
         {{31, 1, 70, 50}, {1, 21, 100, 30}}},
        {"flush with the right and top edges: no such pieces", {{0, 0, 10, 10}}, {4, 4, 6, 6},
         {{0, 0, 4, 10}, {0, 0, 10, 4}}},
        {"within 1e-9 of the right edge counts as flush", {{0, 0, 10, 10}}, {0, 0, 10 - 5e-10, 4}, {{0, 4, 10, 6}}},
        {"touching or overlapping by at most 1e-9 leaves the rectangle", {{0, 0, 10, 10}, {20, 0, 5, 5}},
         {10 - 5e-10, 0, 10, 3}, {{0, 0, 10, 10}, {20, 0, 5, 5}}},
        {"covered entirely: gone, the rest untouched and unfiltered", {{0, 0, 5, 5}, {0, 0, 8, 8}, {20, 0, 5, 5}},
         {0, 0, 8, 8}, {{20, 0, 5, 5}}},
        // Two overlapping rectangles give the same top strip: one copy stays.
        {"identical new pieces: the lower position survives", {{0, 0, 10, 10}, {0, 2, 10, 8}}, {0, 0, 10, 5},
         {{0, 5, 10, 5}}},
        {"new piece inside an untouched rectangle is dropped", {{0, 0, 10, 10}, {0, 0, 4, 20}}, {4, 0, 6, 6},
         {{0, 6, 10, 4}, {0, 0, 4, 20}}},
        {"untouched rectangle inside a new piece is dropped", {{0, 2, 3, 3}, {0, 0, 10, 10}}, {3, 0, 7, 10},
         {{0, 0, 3, 10}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_split_free(c.free, c.part.x, c.part.y, c.part.w, c.part.h), c.want) << c.what;
    }
}

TEST(RuleScore, FourRules) {
    // Free rectangle 10 x 4 at (2, 5), part box 6 x 3.
    EXPECT_EQ(_rule_score("bssf", 2, 5, 10, 4, 6, 3), (Score{1, 4, 5, 2}));
    EXPECT_EQ(_rule_score("blsf", 2, 5, 10, 4, 6, 3), (Score{4, 1, 5, 2}));
    EXPECT_EQ(_rule_score("baf", 2, 5, 10, 4, 6, 3), (Score{22, 1, 5, 2}));
    EXPECT_EQ(_rule_score("bl", 2, 5, 10, 4, 6, 3), (Score{8, 2, 1, 0.0}));
    EXPECT_EQ(_rule_score("nonsense", 2, 5, 10, 4, 6, 3), (Score{1, 4, 5, 2}));
}

std::vector<int> numbers(const Builder::Bin& b) { return Builder::items(b); }

TEST(MaxRectsBuilder, EdgeCases) {
    // Usable board 100 x 50 at margin 1, gap 2 (fresh box 102 x 52).
    Builder b({{100, 50}, {40, 20}, {200, 10}, {30, 10}}, {true, true, true, true}, 1, 100, 50, 2);
    EXPECT_EQ(b.fresh, (FreeRect{1, 1, 102, 52}));
    EXPECT_EQ(b.areas[1], 800);

    auto none = b.run({}, "bssf");
    EXPECT_TRUE(none.bins.empty() && none.left_out.empty());
    EXPECT_EQ(b.placements, 0);

    auto zero = b.run({1, 3}, "bssf", 0);
    EXPECT_EQ(zero.left_out, (std::vector<int>{1, 3}));
    EXPECT_TRUE(zero.bins.empty());
    EXPECT_EQ(b.placements, 2);

    // Part 2 fits no board either way: left out, no board opened, the run goes on.
    // Part 0 fills a board exactly (part and board both grow by the gap).
    auto r = b.run({2, 0, 1}, "bl");
    EXPECT_EQ(r.left_out, (std::vector<int>{2}));
    ASSERT_EQ(r.bins.size(), 2u);
    EXPECT_EQ(r.bins[0], (Builder::Bin{{0, 1, 1, 100, 50, false}}));
    EXPECT_EQ(numbers(r.bins[1]), (std::vector<int>{1}));
    EXPECT_EQ(b.placements, 5);

    Builder wide({{100 + 5e-10, 50}}, {false}, 0, 100, 50, 0);
    EXPECT_TRUE(wide.run({0}, "bssf").left_out.empty());
}

TEST(MaxRectsBuilder, GrainLockSquaresAndBoardChoice) {
    // A 10 x 40 part fits the 40 x 10 board only turned.
    Builder locked({{10, 40}, {20, 20}}, {false, true}, 0, 40, 10, 0);
    EXPECT_EQ(locked.orients[0].size(), 1u);
    EXPECT_EQ(locked.orients[1].size(), 1u);  // a square never turns
    EXPECT_EQ(locked.run({0}, "bssf").left_out, (std::vector<int>{0}));
    Builder free({{10, 40}}, {true}, 0, 40, 10, 0);
    const auto got = free.run({0}, "bssf");
    ASSERT_EQ(got.bins.size(), 1u);
    EXPECT_EQ(got.bins[0][0], (detail::Placement{0, 0, 0, 40, 10, true}));

    // Board 0 has a loose spot for part 2, board 1 a snug one: first board with
    // room takes board 0, best board takes board 1.
    const nesting::Dims dims{{60, 100}, {100, 70}, {30, 30}};
    const std::vector<bool> no(3, false);
    Builder first(dims, no, 0, 100, 100, 0);
    Builder best(dims, no, 0, 100, 100, 0, true);
    const auto a = first.run({0, 1, 2}, "baf");
    const auto c = best.run({0, 1, 2}, "baf");
    ASSERT_EQ(a.bins.size(), 2u);
    EXPECT_EQ(numbers(a.bins[0]), (std::vector<int>{0, 2}));
    EXPECT_EQ(numbers(c.bins[1]), (std::vector<int>{1, 2}));
}

TEST(MaxRectsBuilder, BestBoardTieGoesToEarlierBoard) {
    // Three boards each left with the same 10 x 100 strip; part 3 scores alike
    // on all three and goes to board 0.
    Builder b2({{60, 100}, {60, 100}, {60, 100}, {10, 100}}, std::vector<bool>(4, false), 0, 70, 100, 0, true);
    const auto r2 = b2.run({0, 1, 2, 3}, "bssf");
    EXPECT_EQ(numbers(r2.bins[0]), (std::vector<int>{0, 3}));
}

TEST(MaxRectsBuilder, NarrowBoardsAreSkippedLaterPartsStillFitThem) {
    // Board 0 keeps a 20 x 100 strip after part 0: parts 1 and 2 go to board
    // 1, while the narrow part 3 still lands on board 0.
    const nesting::Dims dims{{80, 100}, {50, 30}, {60, 40}, {15, 60}};
    Builder b(dims, std::vector<bool>(4, false), 0, 100, 100, 0);
    const auto r = b.run({0, 1, 2, 3}, "bssf");
    ASSERT_EQ(r.bins.size(), 2u);
    EXPECT_EQ(numbers(r.bins[0]), (std::vector<int>{0, 3}));
    EXPECT_EQ(numbers(r.bins[1]), (std::vector<int>{1, 2}));
}

TEST(MaxRectsBuilder, RememberedMissesNeverSkipABoardWithRoom) {
    // Usable board 100 x 60. Part 0 (55 x 30) leaves board 0 a 45 x 60 strip
    // on the right and a 100 x 30 strip on top, so the board's reach lets
    // part 1 through, the scan finds no spot and the miss is remembered. Only
    // parts at least as big in both directions may skip the board for it:
    // part 2 still lands on board 0.
    struct Case {
        const char* what;
        nesting::Dims dims;
        std::vector<bool> turns;
    };
    const std::vector<Case> cases = {
        {"miss 50 x 40, then 40 x 60 locked", {{55, 30}, {50, 40}, {40, 60}}, {false, false, false}},
        {"miss 50 x 40, then 20 x 20", {{55, 30}, {50, 40}, {20, 20}}, {false, false, false}},
        {"miss 50 x 48 either way, then 30 x 45 either way", {{55, 30}, {50, 48}, {30, 45}}, {false, true, true}},
    };
    for (const auto& c : cases) {
        Builder b(c.dims, c.turns, 0, 100, 60, 0);
        const auto r = b.run({0, 1, 2}, "bssf");
        ASSERT_EQ(r.bins.size(), 2u) << c.what;
        EXPECT_EQ(numbers(r.bins[0]), (std::vector<int>{0, 2})) << c.what;
    }
}

std::vector<Rectangle> parts(const nesting::Dims& d, bool may_rotate = true) {
    std::vector<Rectangle> out;
    for (std::size_t i = 0; i < d.size(); ++i)
        out.emplace_back(d[i].first, d[i].second, "p" + std::to_string(i), nullptr, may_rotate);
    return out;
}

PackResult pack(std::vector<Rectangle> rects, double W, double H, double gap, double edge, bool rotation = true,
                layout_hunt::Attempts attempts = 24, double time_limit = TIME_LIMIT_S) {
    return MaxRectsPacker{}.pack({.rects = std::move(rects),
                                  .sheet_width = W,
                                  .sheet_height = H,
                                  .cut_gap = gap,
                                  .edge_margin = edge,
                                  .rotation_allowed = rotation,
                                  .attempts = attempts,
                                  .time_limit = time_limit});
}

TEST(MaxRectsPacker, EmptyAndImpossibleJobs) {
    const auto none = pack({}, 100, 50, 0.5, 1);
    EXPECT_TRUE(none.sheets.empty());
    EXPECT_FALSE(none.stats.search);
    EXPECT_FALSE(none.layout_ok);
    EXPECT_EQ(none.lower_bound, 0);
    const auto big = pack(parts({{120, 10}}), 100, 50, 0.5, 1);
    EXPECT_TRUE(big.sheets.empty());
    EXPECT_FALSE(big.stats.search);
    EXPECT_FALSE(big.layout_ok);
    EXPECT_TRUE(pack(parts({{1, 1}}), 100, 50, 0.5, 25).sheets.empty());
    // Fits only turned, and turning is off.
    EXPECT_TRUE(pack(parts({{10, 90}}), 100, 50, 0.5, 1, false).sheets.empty());
    const auto turned = pack(parts({{10, 90}}), 100, 50, 0.5, 1, true);
    EXPECT_EQ(turned.sheets.size(), 1u);
    EXPECT_TRUE(turned.layout_ok);
    EXPECT_EQ(turned.lower_bound, 1);
}

TEST(MaxRectsPacker, NegativeGapOrMarginIsRefused) {
    for (auto [gap, edge] : {std::pair{-0.1, 0.0}, std::pair{0.0, -1.0}, std::pair{std::nan(""), 0.0}})
        EXPECT_THROW(pack(parts({{10, 10}, {10, 10}}), 100, 50, gap, edge), std::invalid_argument);
}

TEST(MaxRectsPacker, CopiesGrainLockAndStats) {
    auto body = std::make_shared<int>(7);
    std::vector<Rectangle> rects = parts({{90, 10}, {10, 40}, {30, 20}});
    rects[1].original_body = body;
    rects[2].rotation_allowed = false;
    const auto got = pack(rects, 100, 50, 0.3, 1, true, 24);
    const auto& sheets = got.sheets;
    ASSERT_FALSE(sheets.empty());
    EXPECT_TRUE(layout_hunt::layout_ok(sheets, rects, 100, 50, 0.3, 1));
    EXPECT_TRUE(got.layout_ok);
    for (const auto& s : sheets)
        for (const auto& r : s.rectangles) {
            if (r->name == "p1") {
                EXPECT_EQ(r->original_body, body);
            }
            if (r->name == "p2") {
                EXPECT_FALSE(r->rotated);
            }
            if (r->rotated) {
                EXPECT_EQ(r->width, rects[std::stoi(r->name.substr(1))].height);
            }
        }
    EXPECT_EQ(rects[0].width, 90);  // the caller's parts are untouched
    ASSERT_TRUE(got.stats.search);
    EXPECT_EQ(got.stats.search->boards, static_cast<int>(sheets.size()));
    EXPECT_EQ(got.stats.search->lower_bound, got.lower_bound);
    EXPECT_FALSE(got.stats.invalid_search_layout);

    // No rotation at all: one orientation variant, nothing comes back turned.
    const auto flat = pack(parts({{10, 40}, {40, 10}, {5, 5}}), 100, 50, 0.3, 1, false, 0);
    for (const auto& s : flat.sheets)
        for (const auto& r : s.rectangles) EXPECT_FALSE(r->rotated);
    // Zero attempts and no turning: one builder, sweep only (6 orders x 4 rules x 3 parts).
    ASSERT_TRUE(flat.stats.search);
    EXPECT_EQ(flat.stats.search->placements, 6 * 4 * 3);
    // The first call's answer is its own: a later call changes nothing in it.
    EXPECT_EQ(got.stats.search->boards, static_cast<int>(sheets.size()));
}

TEST(MaxRectsPacker, TimeGuardStillReturnsALayout) {
    // Every clock read moves time a minute on: the guard trips after the first
    // complete layout, and that layout comes back, checked, with timed_out.
    util::ScopedClock scoped(std::make_shared<util::FakeClock>(0.0, 60.0));
    std::vector<Rectangle> rects;
    for (int i = 0; i < 60; ++i) rects.emplace_back(10 + i % 7, 5 + i % 5, "p" + std::to_string(i));
    const auto got = pack(rects, 50, 40, 0.5, 1, true, 128, 1.0);
    ASSERT_FALSE(got.sheets.empty());
    EXPECT_TRUE(layout_hunt::layout_ok(got.sheets, rects, 50, 40, 0.5, 1));
    ASSERT_TRUE(got.stats.search);
    EXPECT_TRUE(got.stats.search->timed_out);
    EXPECT_EQ(got.stats.search->placements, 60);  // one builder run
}

// An overlap and margin check of its own (not the packer's layout_ok): every
// source part exactly once (matched by its component), inside the margin, at
// its own size or turned where it may turn, and at least one cut gap from
// every other part of its board. Returns the first fault, or "".
std::string independent_fault(const std::vector<nesting::Sheet>& sheets, const std::vector<Rectangle>& rects,
                              double W, double H, double gap, double edge, bool rotation) {
    const double tol = 1e-7;
    std::map<const void*, std::size_t> index;
    for (std::size_t i = 0; i < rects.size(); ++i) index[rects[i].component.get()] = i;
    std::vector<int> seen(rects.size(), 0);
    for (std::size_t b = 0; b < sheets.size(); ++b) {
        const auto& board = sheets[b].rectangles;
        if (sheets[b].width != W || sheets[b].height != H) return "board " + std::to_string(b) + " has a wrong size";
        for (std::size_t k = 0; k < board.size(); ++k) {
            const auto& r = *board[k];
            const auto it = index.find(r.component.get());
            if (it == index.end()) return "a placed part has no source";
            const Rectangle& src = rects[it->second];
            ++seen[it->second];
            const bool same = r.width == src.width && r.height == src.height;
            const bool swapped = r.width == src.height && r.height == src.width;
            if (!(same || swapped)) return "part " + std::to_string(it->second) + " changed size";
            if (!same && !(rotation && src.rotation_allowed)) return "part " + std::to_string(it->second) + " turned";
            if (r.x < edge - tol || r.y < edge - tol || r.x + r.width > W - edge + tol ||
                r.y + r.height > H - edge + tol)
                return "part " + std::to_string(it->second) + " crosses the margin";
            for (std::size_t m = 0; m < k; ++m) {
                const auto& o = *board[m];
                // Apart along x or along y by at least the gap.
                const bool apart_x = o.x >= r.x + r.width + gap - tol || r.x >= o.x + o.width + gap - tol;
                const bool apart_y = o.y >= r.y + r.height + gap - tol || r.y >= o.y + o.height + gap - tol;
                if (!apart_x && !apart_y) return "parts overlap or lie closer than the gap on board " + std::to_string(b);
            }
        }
    }
    for (std::size_t i = 0; i < seen.size(); ++i)
        if (seen[i] != 1) return "part " + std::to_string(i) + " placed " + std::to_string(seen[i]) + " times";
    return "";
}

TEST(MaxRectsPacker, IndependentCheckCatchesFaults) {
    std::vector<Rectangle> rects;
    for (int i = 0; i < 2; ++i) rects.emplace_back(10, 5, "p", std::make_shared<int>(i), i == 0);
    auto layout = [&](double x1, double y1, bool turn1) {
        nesting::Sheet s(40, 20);
        auto a = std::make_shared<Rectangle>(rects[0]);
        a->x = 1;
        a->y = 1;
        auto b = std::make_shared<Rectangle>(rects[1]);
        b->x = x1;
        b->y = y1;
        if (turn1) std::swap(b->width, b->height);
        s.add_rectangle(a);
        s.add_rectangle(b);
        return std::vector<nesting::Sheet>{s};
    };
    EXPECT_EQ(independent_fault(layout(11.5, 1, false), rects, 40, 20, 0.5, 1, true), "");
    EXPECT_NE(independent_fault(layout(11.4, 1, false), rects, 40, 20, 0.5, 1, true), "");  // closer than the gap
    EXPECT_NE(independent_fault(layout(30, 1, false), rects, 40, 20, 0.5, 1, true), "");    // into the margin
    EXPECT_NE(independent_fault(layout(20, 1, true), rects, 40, 20, 0.5, 1, true), "");     // a locked part turned
    EXPECT_NE(independent_fault(layout(20, 1, false), {rects[0]}, 40, 20, 0.5, 1, true), "");  // no source
}

// Seeded random jobs: every result is sound by the independent check, never
// below the bound, places each part once and is the same when packed again.
TEST(MaxRectsPacker, RandomJobsAreSoundAndRepeatable) {
    util::Random rng(2024);
    for (int job = 0; job < 300; ++job) {
        const double W = 50 + rng.randint(0, 200);
        const double H = 50 + rng.randint(0, 200);
        const double gap = rng.randint(0, 3) * 0.25;
        const double edge = rng.randint(0, 2) * 0.5;
        const bool rotation = rng.random() < 0.7;
        const int n = static_cast<int>(rng.randint(1, 40));
        std::vector<Rectangle> rects;
        for (int i = 0; i < n; ++i) {
            const double w = 1 + rng.random() * (W - 2 * edge - 1) * (rng.random() < 0.2 ? 1.0 : 0.5);
            const double h = 1 + rng.random() * (H - 2 * edge - 1) * (rng.random() < 0.2 ? 1.0 : 0.5);
            rects.emplace_back(w, h, "p" + std::to_string(i % 7), std::make_shared<int>(i), rng.random() < 0.8);
        }
        const int attempts = static_cast<int>(rng.randint(0, 3));
        const auto got = pack(rects, W, H, gap, edge, rotation, attempts, 0);
        const auto& a = got.sheets;
        ASSERT_FALSE(a.empty()) << "job " << job;
        EXPECT_EQ(independent_fault(a, rects, W, H, gap, edge, rotation), "") << "job " << job;
        EXPECT_TRUE(got.layout_ok);
        EXPECT_FALSE(got.stats.invalid_search_layout);
        nesting::Dims dims;
        std::vector<bool> turns;
        for (const auto& r : rects) {
            dims.emplace_back(r.width, r.height);
            turns.push_back(rotation && r.rotation_allowed);
        }
        EXPECT_EQ(got.lower_bound, lower_limits::board_bound(dims, turns, W, H, gap, edge)) << job;
        EXPECT_GE(static_cast<int>(a.size()), got.lower_bound) << job;
        const auto again = pack(rects, W, H, gap, edge, rotation, attempts, 0);
        const auto& b = again.sheets;
        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(got.stats.search->placements, again.stats.search->placements) << "job " << job;
        for (std::size_t s = 0; s < a.size(); ++s) {
            ASSERT_EQ(a[s].rectangles.size(), b[s].rectangles.size());
            for (std::size_t k = 0; k < a[s].rectangles.size(); ++k) {
                const auto &x = *a[s].rectangles[k], &y = *b[s].rectangles[k];
                EXPECT_TRUE(x.name == y.name && x.x == y.x && x.y == y.y && x.width == y.width &&
                            x.height == y.height && x.rotated == y.rotated)
                    << "job " << job;
            }
        }
    }
}

}  // namespace
}  // namespace orvane::dense_fill
