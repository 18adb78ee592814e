// CTest label: nesting
#include "orvane/layout_hunt.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "orvane/dense_fill.h"
#include "orvane/saw_stages.h"
#include "util/clock.h"

namespace orvane::layout_hunt {
namespace {

// A scripted builder: by default first fit by area into boards of capacity
// `cap`; `script` replaces the layout while the counting stays the same.
struct Fake {
    using Bin = std::vector<int>;
    struct Call {
        Order order;
        std::string rule;
        std::optional<int> max_bins;
    };
    std::vector<double> areas;
    double cap = 10;
    std::vector<std::string> rules{"r0", "r1"};
    std::int64_t placements = 0;
    std::vector<Call> calls;
    std::function<RunResult<Bin>(const Order&, std::optional<int>)> script;

    RunResult<Bin> run(const Order& order, const std::string& rule, std::optional<int> max_bins = std::nullopt) {
        placements += static_cast<std::int64_t>(order.size());
        calls.push_back({order, rule, max_bins});
        if (script) return script(order, max_bins);
        RunResult<Bin> r;
        std::vector<double> room;
        for (int i : order) {
            std::size_t k = 0;
            while (k < room.size() && room[k] < areas[i]) ++k;
            if (k == room.size()) {
                if (areas[i] > cap || (max_bins && static_cast<int>(room.size()) >= *max_bins)) {
                    r.left_out.push_back(i);
                    continue;
                }
                room.push_back(cap);
                r.bins.emplace_back();
            }
            room[k] -= areas[i];
            r.bins[k].push_back(i);
        }
        return r;
    }
    static std::vector<int> items(const Bin& b) { return b; }
};
static_assert(LayoutBuilder<Fake>);

using S = detail::Search<Fake>;

Dims squares(const std::vector<double>& areas) {
    Dims d;
    for (double a : areas) d.emplace_back(a, 1.0);
    return d;
}

TEST(SearchState, OfferKeepsOnlyStrictlyLowerKeys) {
    Fake b;
    b.areas = {4, 3, 2, 1};
    S s({&b}, 0, 0, SEED, std::nullopt);
    EXPECT_EQ(S::key(b, {}), (LayoutKey{0, 0.0}));

    b.placements = 10;
    EXPECT_TRUE(s.offer(&b, {{0, 1}, {2}, {3}}, "sweep"));  // the first layout is always taken
    EXPECT_TRUE(s.phase_gain.empty());
    EXPECT_EQ(s.boards_at, 10);
    EXPECT_EQ(s.last_gain_at, 10);
    EXPECT_EQ(s.best->key, (LayoutKey{3, 1.0}));

    b.placements = 20;
    EXPECT_FALSE(s.offer(&b, {{0, 1}, {3}, {2}}, "goal"));  // equal key: rejected
    EXPECT_EQ(s.last_gain_at, 10);

    b.placements = 30;  // same boards, an emptier emptiest board
    EXPECT_TRUE(s.offer(&b, {{0, 2}, {1}, {}}, "goal"));
    EXPECT_EQ(s.phase_gain, (std::vector<std::pair<std::string, int>>{{"goal", 0}}));
    EXPECT_EQ(s.boards_at, 10);
    EXPECT_EQ(s.last_gain_at, 30);

    b.placements = 40;  // one board fewer beats any emptiest board
    EXPECT_TRUE(s.offer(&b, {{0, 1, 2}, {3}}, "repack"));
    EXPECT_EQ(s.phase_gain.back(), (std::pair<std::string, int>{"repack", 1}));
    EXPECT_EQ(s.boards_at, 40);
    EXPECT_EQ(s.last_gain_at, 40);
}

TEST(SearchState, BudgetAndDeadline) {
    auto clock = std::make_shared<util::FakeClock>(1000.0);
    util::ScopedClock scoped(clock);
    Fake b;
    b.areas = {1};
    for (std::optional<double> none : {std::optional<double>{}, std::optional<double>{0.0}}) {
        S s({&b}, 0, 5, SEED, none);
        clock->tick(1e6);
        EXPECT_FALSE(s.out_of_budget());
        EXPECT_FALSE(s.timed_out);
    }
    S s({&b}, 0, 5, SEED, 2.0);
    b.placements = 4;
    EXPECT_FALSE(s.out_of_budget());
    EXPECT_TRUE(s.out_of_budget(4));  // the explicit limit, reached exactly
    b.placements = 5;
    EXPECT_TRUE(s.out_of_budget());
    EXPECT_FALSE(s.timed_out);  // budget, not the clock
    b.placements = 0;
    clock->tick(2.5);
    EXPECT_TRUE(s.out_of_budget(100));
    EXPECT_TRUE(s.timed_out);
}

TEST(BaseOrders, SixKeysStableByIndex) {
    const Dims d{{30, 10}, {20, 18}, {5, 5}, {5, 5}};
    const auto o = base_orders(d, {0, 1, 2, 3});
    ASSERT_EQ(o.size(), 6u);
    EXPECT_EQ(o[0], (Order{1, 0, 2, 3}));  // area
    EXPECT_EQ(o[1], (Order{0, 1, 2, 3}));  // long side
    EXPECT_EQ(o[2], (Order{1, 0, 2, 3}));  // short side
    EXPECT_EQ(o[3], (Order{0, 1, 2, 3}));  // half-perimeter: 40 before 38
    EXPECT_EQ(o[4], (Order{1, 0, 2, 3}));  // tallest
    EXPECT_EQ(o[5], (Order{0, 1, 2, 3}));  // widest
    EXPECT_EQ(base_orders(d, {3, 2, 2})[0], (Order{2, 2, 3}));
}

TEST(Sweep, EveryBuilderOrderAndRuleOnce) {
    Fake a, b;
    a.areas = b.areas = {6, 5, 4, 3};
    b.rules = {"only"};
    S s({&a, &b}, 0, 0, SEED, std::nullopt);
    const auto start = s.sweep(squares(a.areas));
    ASSERT_TRUE(start);
    EXPECT_EQ(a.calls.size(), 12u);
    EXPECT_EQ(b.calls.size(), 6u);
    EXPECT_EQ(s.spent(), 18 * 4);
    for (const auto& c : a.calls) EXPECT_FALSE(c.max_bins);

    Fake big;  // every layout leaves a part out
    big.areas = {20, 1};
    S t({&big}, 0, 0, SEED, std::nullopt);
    EXPECT_FALSE(t.sweep(squares(big.areas)));
    EXPECT_EQ(big.calls.size(), 12u);
    S none({}, 0, 0, SEED, std::nullopt);
    EXPECT_FALSE(none.sweep(squares(big.areas)));
}

TEST(Swaps, TriesAndExchanges) {
    Fake b;
    b.areas = {5, 5};
    S s({&b}, 0, 0, SEED, std::nullopt);
    const S::Start two{{0, 1}, "r0", &b};
    s.offer(&b, b.run({0, 1}, "r0").bins, "sweep");
    b.calls.clear();
    EXPECT_EQ(s.swaps(two).order, two.order);
    EXPECT_TRUE(b.calls.empty());

    // Three parts whose layouts all tie: 120 tries, each one exchange away
    // from the unchanged base, partner min(a + r, 2).
    Fake c;
    c.areas = {5, 5, 5};
    S t({&c}, 0, 0, SEED, std::nullopt);
    t.offer(&c, c.run({0, 1, 2}, "r0").bins, "sweep");
    c.calls.clear();
    const auto back = t.swaps({{0, 1, 2}, "r0", &c});
    EXPECT_EQ(back.order, (Order{0, 1, 2}));
    ASSERT_EQ(c.calls.size(), 120u);
    for (const auto& call : c.calls) {
        int moved = 0;
        for (int k = 0; k < 3; ++k) moved += call.order[k] != k;
        EXPECT_TRUE(moved == 0 || moved == 2);
    }
}

TEST(Swaps, StopAtTheDeadline) {
    auto clock = std::make_shared<util::FakeClock>(1000.0);
    util::ScopedClock scoped(clock);
    Fake b;
    b.areas = {5, 5, 5, 5};
    S s({&b}, 0, 0, SEED, 10.0);
    s.offer(&b, b.run({0, 1, 2, 3}, "r0").bins, "sweep");
    b.calls.clear();
    clock->set_step(4.0);  // every clock read moves time on
    s.swaps({{0, 1, 2, 3}, "r0", &b});
    EXPECT_TRUE(s.timed_out);
    EXPECT_LT(b.calls.size(), 5u);
}

TEST(Goal, EndsWithoutRunsWhenNothingToGain) {
    Fake b;
    b.areas = {5, 5};
    S one({&b}, 0, 1000, SEED, std::nullopt);
    one.offer(&b, {{0, 1}}, "sweep");
    one.goal({{0, 1}, "r0", &b}, 1000);
    EXPECT_TRUE(b.calls.empty());

    S spent({&b}, 0, 0, SEED, std::nullopt);
    spent.offer(&b, {{0}, {1}}, "sweep");
    spent.goal({{0, 1}, "r0", &b}, 0);
    EXPECT_TRUE(b.calls.empty());
}

TEST(Goal, OffersAtOnceAndAimsLower) {
    // The builder lays the parts out round robin on as many boards as allowed,
    // down to two; on one board it leaves parts out. From four boards the
    // first run of each pass places everything at 3, then at 2 boards; the
    // pass at one board stalls.
    auto round_robin = [](const Order& o, std::optional<int> mb) {
        const int k = mb ? *mb : 4;
        RunResult<Fake::Bin> r;
        if (k >= 2) {
            r.bins.resize(static_cast<std::size_t>(k));
            for (std::size_t j = 0; j < o.size(); ++j) r.bins[j % static_cast<std::size_t>(k)].push_back(o[j]);
        } else {
            r.bins = {{o[0]}};
            r.left_out.assign(o.begin() + 1, o.end());
        }
        return r;
    };
    Fake b;
    b.areas = {2, 2, 2, 2};
    b.script = round_robin;
    S s({&b}, 0, 0, SEED, std::nullopt);
    s.offer(&b, {{0}, {1}, {2}, {3}}, "sweep");
    s.goal({{0, 1, 2, 3}, "r0", &b}, 1000000);
    EXPECT_EQ(s.best->key.boards, 2);
    ASSERT_EQ(b.calls.size(), 3u + GOAL_STALL);
    EXPECT_EQ(b.calls[0].max_bins, 3);
    EXPECT_EQ(b.calls[1].max_bins, 2);
    EXPECT_EQ(b.calls[2].max_bins, 1);
    EXPECT_EQ(s.phase_gain, (std::vector<std::pair<std::string, int>>{{"goal", 2}}));

    // At the lower bound the phase polishes: one layout at the target, then stop.
    Fake p;
    p.areas = {2, 2, 2, 2};
    p.script = round_robin;
    S q({&p}, 4, 0, SEED, std::nullopt);
    q.offer(&p, {{0}, {1}, {2}, {3}}, "sweep");
    q.goal({{0, 1, 2, 3}, "r0", &p}, 1000000);
    EXPECT_EQ(q.best->key.boards, 3);
    EXPECT_EQ(p.calls.size(), 1u);
}

TEST(Goal, StallEndsThePass) {
    // Every run at the target leaves the same area out: sideways steps only.
    for (auto [lb, stall] : {std::pair{0, GOAL_STALL}, std::pair{9, POLISH_STALL}}) {
        Fake b;
        b.areas = {6, 6, 6};
        b.script = [](const Order& order, std::optional<int> max_bins) {
            RunResult<Fake::Bin> r;
            if (max_bins && *max_bins < 3) {
                r.bins = {{order[0]}, {order[1]}};
                r.left_out = {order[2]};
            } else {
                r.bins = {{order[0]}, {order[1]}, {order[2]}};
            }
            return r;
        };
        S s({&b}, lb, 0, SEED, std::nullopt);
        s.offer(&b, {{0}, {1}, {2}}, "sweep");
        s.goal({{0, 1, 2}, "r0", &b}, 1000000);
        EXPECT_EQ(b.placements, 3 * (1 + stall)) << "lb " << lb;
        EXPECT_EQ(s.best->key.boards, 3);
    }
}

TEST(Goal, StrictImprovementsLayTheRestOnOneExtraBoard) {
    // At the target of two boards the builder keeps the first two parts of
    // the order and leaves the rest out; on one board it takes everything.
    // Every strict drop of the left-out area is followed by exactly one run
    // of the left-out parts, largest first, with the first rule (whatever
    // rule the candidate used) and one board; sideways steps are not.
    Fake b;
    b.areas = {1, 2, 3, 4, 5, 6};
    b.rules = {"r0", "r1", "r2"};
    b.script = [](const Order& o, std::optional<int> mb) {
        RunResult<Fake::Bin> r;
        if (mb && *mb == 1) {
            r.bins = {o};
        } else {
            r.bins = {{o[0]}, {o[1]}};
            r.left_out.assign(o.begin() + 2, o.end());
        }
        return r;
    };
    S s({&b}, 0, 0, SEED, std::nullopt);
    s.offer(&b, {{0, 1, 2, 3}, {4}, {5}}, "sweep");  // key (3, 5)
    s.goal({{0, 1, 2, 3, 4, 5}, "r2", &b}, 1000000);

    auto left_of = [](const Order& o) { return Order(o.begin() + 2, o.end()); };
    auto area_of = [&](const Order& o) {
        double a = 0;
        for (int i : o) a += b.areas[i];
        return a;
    };
    ASSERT_FALSE(b.calls.empty());
    EXPECT_EQ(b.calls[0].max_bins, 2);
    EXPECT_EQ(b.calls[0].rule, "r2");
    double val = area_of(left_of(b.calls[0].order));
    int extra_runs = 0, other_rule = 0, since_better = 0;
    for (std::size_t k = 1; k < b.calls.size(); ++k) {
        const auto& c = b.calls[k];
        ASSERT_EQ(c.max_bins, 2) << "call " << k;
        ++since_better;
        const double area = area_of(left_of(c.order));
        if (area < val) {
            since_better = 0;
            ASSERT_LT(k + 1, b.calls.size());
            const auto& e = b.calls[++k];
            EXPECT_EQ(e.max_bins, 1);
            EXPECT_EQ(e.rule, "r0");
            other_rule += c.rule != "r0";
            Order want = left_of(c.order);
            std::stable_sort(want.begin(), want.end(), [&](int x, int y) { return b.areas[x] > b.areas[y]; });
            EXPECT_EQ(e.order, want);
            ++extra_runs;
        }
        if (area <= val) val = area;
    }
    EXPECT_GT(other_rule, 0);  // the fixture shows the first rule, not the candidate's
    EXPECT_EQ(since_better, GOAL_STALL);  // the pass gave up 600 candidates after its last gain
    EXPECT_EQ(s.best->key.boards, 3);
    EXPECT_EQ(s.phase_gain, (std::vector<std::pair<std::string, int>>{{"goal", 0}}));
}

TEST(Repack, PoolsTwoBoardsIntoOne) {
    Fake b;
    b.areas = {3, 3, 3};
    S s({&b}, 0, 1000, SEED, std::nullopt);
    s.offer(&b, {{0, 1}, {2}}, "sweep");
    s.repack(squares(b.areas), 1000);
    EXPECT_EQ(s.best->key.boards, 1);
    EXPECT_EQ(b.placements, 3);  // the first pool run placed everything
    EXPECT_EQ(s.phase_gain.back(), (std::pair<std::string, int>{"repack", 1}));

    Fake one;
    one.areas = {3};
    S t({&one}, 0, 1000, SEED, std::nullopt);
    t.offer(&one, {{0}}, "sweep");
    t.repack(squares(one.areas), 1000);
    EXPECT_TRUE(one.calls.empty());
}

TEST(Repack, StaleTriesEndThePhase) {
    // Two boards of 6 on boards of 10 never pool into one; the part left out
    // equals the chosen board's area, so no last-board run is made. Each try
    // runs 12 orders x 2 rules over both parts.
    Fake b;
    b.areas = {6, 6};
    S s({&b}, 0, 1000000, SEED, std::nullopt);
    s.offer(&b, {{0}, {1}}, "sweep");
    s.repack(squares(b.areas), 1000000);
    EXPECT_EQ(b.placements, REPACK_STALL * 12 * 2 * 2);
    for (const auto& c : b.calls) EXPECT_EQ(c.max_bins, 1);
}

TEST(Repack, LastBoardRunTakesWhatThePoolLeftOut) {
    // Boards {5, 1} and {5} pool into one board of 10 with the 1 left out;
    // it goes on a last board of its own: still two boards, the emptiest now
    // holding 1. After that no try gains: 60 stale tries end the phase, and a
    // last-board run is made only when the chosen board holds more than the
    // left-out part.
    Fake b;
    b.areas = {5, 5, 1};
    S s({&b}, 0, 1000000, SEED, std::nullopt);
    s.offer(&b, {{0, 2}, {1}}, "sweep");
    s.repack(squares(b.areas), 1000000);
    EXPECT_EQ(s.best->key, (LayoutKey{2, 1.0}));
    EXPECT_EQ(s.phase_gain, (std::vector<std::pair<std::string, int>>{{"repack", 0}}));
    std::int64_t pool_runs = 0, last_runs = 0;
    for (const auto& c : b.calls) {
        EXPECT_EQ(c.max_bins, 1);
        if (c.order.size() == 3) {
            ++pool_runs;
        } else {
            EXPECT_EQ(c.order, (Order{2}));
            EXPECT_EQ(c.rule, "r0");
            ++last_runs;
        }
    }
    // 1 gaining try and 60 stale ones, each 12 orders x 2 rules over the pool.
    EXPECT_EQ(pool_runs, (1 + REPACK_STALL) * 12 * 2);
    EXPECT_GE(last_runs, 1);
    EXPECT_LT(last_runs, 1 + REPACK_STALL);  // a try on the board holding 1 makes none
    EXPECT_EQ(b.placements, 3 * pool_runs + last_runs);
}

TEST(Optimize, NoExtraFullestFirstAndStats) {
    Fake b;
    b.areas = {5, 4, 5, 4, 1};
    b.script = [](const Order&, std::optional<int>) { return RunResult<Fake::Bin>{{{4}, {0, 1}, {2, 3}}, {}}; };
    std::optional<SearchStats> stats;
    const auto got = optimize<Fake>({&b}, squares(b.areas), 2, 0, {.swaps = false, .stats = &stats});
    ASSERT_TRUE(got);
    EXPECT_EQ(got->bins, (std::vector<Fake::Bin>{{0, 1}, {2, 3}, {4}}));  // 9, 9, 1
    EXPECT_EQ(got->builder, &b);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->boards, 3);
    EXPECT_EQ(stats->lower_bound, 2);
    EXPECT_EQ(stats->placements, 6 * 2 * 5);
    EXPECT_FALSE(stats->timed_out);
    EXPECT_TRUE(stats->gain.empty());

    Fake none;
    none.areas = {20};
    std::optional<SearchStats> untouched;
    EXPECT_FALSE(optimize<Fake>({&none}, squares(none.areas), 0, 100, {.stats = &untouched}));
    EXPECT_FALSE(untouched);
}

TEST(Optimize, AlternativeBuilderCanWin) {
    Fake first, alt;
    first.areas = alt.areas = {5, 5, 5, 5};
    first.script = [](const Order& o, std::optional<int>) {
        return RunResult<Fake::Bin>{{{o[0]}, {o[1]}, {o[2]}, {o[3]}}, {}};
    };
    std::optional<SearchStats> stats;
    const auto got = optimize<Fake>({&first}, squares(first.areas), 0, 0,
                                    {.swaps = false, .stats = &stats, .alt_builders = {&alt}});
    ASSERT_TRUE(got);
    EXPECT_EQ(got->builder, &alt);
    EXPECT_EQ(got->bins.size(), 2u);
    EXPECT_EQ(stats->placements, first.placements + alt.placements);
    EXPECT_EQ(stats->gain, (std::vector<std::pair<std::string, int>>{{"sweep", 2}}));
}

TEST(Optimize, DeadlineStopsTheSweepButKeepsALayout) {
    // The clock moves a second per read and the guard is half a second: the
    // sweep stops after its first complete layout instead of running on.
    util::ScopedClock scoped(std::make_shared<util::FakeClock>(1000.0, 1.0));
    Fake b;
    b.areas = {5, 5, 5, 5};
    std::optional<SearchStats> stats;
    const auto got = optimize<Fake>({&b}, squares(b.areas), 0, 1000, {.time_limit = 0.5, .stats = &stats});
    ASSERT_TRUE(got);
    EXPECT_TRUE(stats->timed_out);
    EXPECT_EQ(b.calls.size(), 1u);
    EXPECT_EQ(stats->boards, 2);
}

TEST(Optimize, ExtraBudgetRunsGoalAndRepack) {
    // extra = 0.5 truncates to no budget, yet the goal phase is called: it
    // returns at once, and so does the repack phase.
    Fake b;
    b.areas = {5, 5, 5, 5, 5};
    // Two parts to a board, as many boards as allowed; the rest left out.
    b.script = [](const Order& o, std::optional<int> mb) {
        RunResult<Fake::Bin> r;
        for (std::size_t k = 0; k < o.size(); ++k) {
            if (k % 2 == 0) {
                if (mb && static_cast<int>(r.bins.size()) >= *mb) {
                    r.left_out.assign(o.begin() + static_cast<std::ptrdiff_t>(k), o.end());
                    break;
                }
                r.bins.emplace_back();
            }
            r.bins.back().push_back(o[k]);
        }
        return r;
    };
    std::optional<SearchStats> stats;
    optimize<Fake>({&b}, squares(b.areas), 0, 0.5, {.swaps = false, .stats = &stats});
    EXPECT_EQ(stats->placements, 6 * 2 * 5);
    Fake c = b;
    c.placements = 0;
    optimize<Fake>({&c}, squares(c.areas), 0, 2000, {.swaps = false, .stats = &stats});
    // The budget is spent in full; a phase overshoots by at most the runs
    // between two checks.
    EXPECT_GE(stats->placements, 6 * 2 * 5 + 2000);
    EXPECT_LE(stats->placements, 6 * 2 * 5 + 2000 + 20);
}

// The validity check, case by case: two 10 x 10 parts on a 100 x 100 board
// with margin 1.
TEST(LayoutOk, ToleranceCases) {
    using nesting::Rectangle;
    using nesting::Sheet;
    struct Case {
        const char* what;
        double ax, ay, bx, by;
        double gap;
        bool want;
    };
    const std::vector<Case> cases = {
        {"side by side, touching, gap 0.3", 10, 10, 20, 10, 0.3, false},
        {"side by side, touching, gap 0", 10, 10, 20, 10, 0.0, true},
        {"overlap 5e-7 on both axes, gap 0", 10, 10, 20 - 5e-7, 20 - 5e-7, 0.0, true},
        {"overlap 2e-6 on both axes, gap 0", 10, 10, 20 - 2e-6, 20 - 2e-6, 0.0, false},
        {"diagonal 0.2 apart both ways, gap 0.3", 10, 10, 20.2, 20.2, 0.3, false},
        {"exactly a gap apart along y", 10, 10, 15, 20.3, 0.3, true},
        {"left edge 5e-7 inside the margin", 1 - 5e-7, 10, 50, 50, 0.3, true},
        {"left edge 2e-6 inside the margin", 1 - 2e-6, 10, 50, 50, 0.3, false},
        {"right side 5e-7 past the margin", 10, 10, 89 + 5e-7, 50, 0.3, true},
        {"right side 2e-6 past the margin", 10, 10, 89 + 2e-6, 50, 0.3, false},
        {"negative gap never lets an overlap pass", 10, 10, 15, 15, -10.0, false},
    };
    const std::vector<Rectangle> job{Rectangle(10, 10, "a"), Rectangle(10, 10, "b")};
    for (const auto& c : cases) {
        Sheet s(100, 100);
        auto a = std::make_shared<Rectangle>(10, 10, "a");
        a->x = c.ax;
        a->y = c.ay;
        auto b = std::make_shared<Rectangle>(10, 10, "b");
        b->x = c.bx;
        b->y = c.by;
        s.add_rectangle(a);
        s.add_rectangle(b);
        EXPECT_EQ(layout_ok({s}, job, 100, 100, c.gap, 1), c.want) << c.what;
    }
    EXPECT_TRUE(layout_ok({}, {}, 100, 100, 0.3, 1));
    EXPECT_FALSE(layout_ok({}, job, 100, 100, 0.3, 1));  // parts missing
}

TEST(LayoutOk, IdentityTurnsAndCounts) {
    using nesting::Rectangle;
    using nesting::Sheet;
    auto body = std::make_shared<int>(1);
    auto other = std::make_shared<int>(1);
    const std::vector<Rectangle> job{Rectangle(10, 20, "p", nullptr, false, body)};
    auto place = [](Rectangle r, bool turn) {
        auto c = std::make_shared<Rectangle>(r);
        c->x = c->y = 5;
        if (turn) std::swap(c->width, c->height);
        c->rotated = turn;
        return c;
    };
    auto check = [&](nesting::RectPtr r) {
        Sheet s(100, 100);
        s.add_rectangle(r);
        return layout_ok({s}, job, 100, 100, 0, 0);
    };
    EXPECT_TRUE(check(place(job[0], false)));
    EXPECT_FALSE(check(place(job[0], true)));  // grain-locked and turned
    Rectangle may = job[0];
    may.rotation_allowed = true;
    EXPECT_TRUE(check(place(may, true)));
    auto swapped = place(may, true);
    swapped->rotated = false;  // turned without saying so
    EXPECT_FALSE(check(swapped));
    Rectangle elsewhere = job[0];
    elsewhere.original_body = other;  // an equal body is not the same body
    EXPECT_FALSE(check(place(elsewhere, false)));
    Rectangle near = job[0];
    near.width += 1e-9;
    EXPECT_TRUE(check(place(near, false)));

    Sheet twice(100, 100);
    twice.add_rectangle(place(job[0], false));
    auto again = place(job[0], false);
    again->x = 50;
    twice.add_rectangle(again);
    EXPECT_FALSE(layout_ok({twice}, job, 100, 100, 0, 0));
    EXPECT_TRUE(layout_ok({twice}, {job[0], job[0]}, 100, 100, 0, 0));
}

// A builder that can stop on its own: it records the deadline it was handed,
// and every run with a deadline is cut short by it.
struct Timed : Fake {
    std::optional<double> deadline;
    std::vector<std::optional<double>> seen;
    RunResult<Bin> run(const Order& order, const std::string& rule, std::optional<int> max_bins = std::nullopt) {
        seen.push_back(deadline);
        auto res = Fake::run(order, rule, max_bins);
        if (deadline) res = {{}, order, true};
        return res;
    }
};
static_assert(LayoutBuilder<Timed>);

TEST(Optimize, TheDeadlineReachesABuilderOnlyOnceALayoutExists) {
    util::ScopedClock scoped(std::make_shared<util::FakeClock>(1000.0));  // time stands still
    Timed b;
    b.areas = {5, 5, 5, 5};
    std::optional<SearchStats> stats;
    const auto got = optimize<Timed>({&b}, squares(b.areas), 0, 1000, {.time_limit = 30.0, .stats = &stats});
    ASSERT_TRUE(got);
    // The first run has no deadline, so it always finishes; the second is cut
    // short and ends the search, which keeps the first layout.
    ASSERT_EQ(b.seen.size(), 2u);
    EXPECT_FALSE(b.seen[0]);
    EXPECT_EQ(b.seen[1], std::optional<double>(1030.0));
    EXPECT_TRUE(stats->timed_out);
    EXPECT_EQ(got->bins.size(), 2u);

    Timed free;  // no time limit: no deadline is ever handed on
    free.areas = {5, 5, 5, 5};
    optimize<Timed>({&free}, squares(free.areas), 0, 0, {.swaps = false, .stats = &stats});
    EXPECT_GT(free.seen.size(), 2u);
    for (const auto& d : free.seen) EXPECT_FALSE(d);
}

// Both real builders stop a run at their deadline, reading the clock before
// the first part and then every RUN_CLOCK_STRIDE parts; the parts not taken
// are left out, and without a deadline passed the layout is unchanged.
template <class B>
void check_builder_deadline(B& b, const Order& order, const std::string& rule) {
    const auto plain = b.run(order, rule);
    ASSERT_FALSE(plain.timed_out);
    ASSERT_TRUE(plain.left_out.empty());
    auto clock = std::make_shared<util::FakeClock>(1000.0, 1.0);  // one second per read
    util::ScopedClock scoped(clock);

    b.placements = 0;
    b.deadline = 999.0;  // already past: nothing is taken
    const auto none = b.run(order, rule);
    EXPECT_TRUE(none.timed_out);
    EXPECT_TRUE(none.bins.empty());
    EXPECT_EQ(none.left_out, order);
    EXPECT_EQ(b.placements, 0);

    b.deadline = clock->now() + 0.5;  // the second read is past it
    const auto cut = b.run(order, rule);
    EXPECT_TRUE(cut.timed_out);
    EXPECT_EQ(b.placements, static_cast<std::int64_t>(RUN_CLOCK_STRIDE));
    EXPECT_EQ(cut.left_out, Order(order.begin() + RUN_CLOCK_STRIDE, order.end()));

    b.deadline = clock->now() + 1e6;  // never reached: the same layout as without
    const auto late = b.run(order, rule);
    EXPECT_FALSE(late.timed_out);
    EXPECT_TRUE(late.left_out.empty());
    ASSERT_EQ(late.bins.size(), plain.bins.size());
    for (std::size_t k = 0; k < late.bins.size(); ++k) EXPECT_EQ(B::items(late.bins[k]), B::items(plain.bins[k]));
}

TEST(BuilderDeadline, BothBuildersStopInsideARun) {
    const std::size_t n = 3 * RUN_CLOCK_STRIDE;
    Dims dims;
    for (std::size_t i = 0; i < n; ++i) dims.emplace_back(10.0 + static_cast<double>(i % 7), 6.0 + static_cast<double>(i % 5));
    Order order(n);
    std::iota(order.begin(), order.end(), 0);
    const std::vector<bool> turns(n, true);
    dense_fill::detail::Builder mr(dims, turns, 1.0, 100.0, 60.0, 0.5);
    check_builder_deadline(mr, order, "bssf");
    saw_stages::detail::Builder gu(dims, turns, 100.0, 60.0, 0.5);
    check_builder_deadline(gu, order, saw_stages::RULES[0]);
}

}  // namespace
}  // namespace orvane::layout_hunt
