// The layout search shared by the sheet packers, and the validity check they
// run on every result.
//
// The search never places a part itself. A packer hands it builders (see
// LayoutBuilder below and docs/nesting.md); the search asks them for layouts,
// one part order and placement rule per request, and keeps the best layout any
// of them made. Effort is counted in placements (the builders' counters), so
// the same job gives the same layout on every machine; the wall clock is only
// a guard for very large jobs, read through util::clock().
//
// The search is written once as a template over the builder type, so that the
// MaxRects builder and the guillotine strip builder plug into the same
// optimize().
#pragma once

#include <algorithm>
#include <concepts>
#include <functional>
#include <cstdint>
#include <numeric>
#include <optional>
#include <ranges>
#include <string>
#include <utility>
#include <vector>

#include "orvane/nesting.h"
#include "util/clock.h"
#include "util/numeric.h"
#include "util/random.h"

namespace orvane::layout_hunt {

using nesting::Dims;
using Order = std::vector<int>;

inline constexpr std::uint64_t SEED = 12345;
inline constexpr int SWAP_PLACEMENTS = 6000;
inline constexpr int SWAP_RUNS_MIN = 12;
inline constexpr int SWAP_RUNS_MAX = 120;
inline constexpr int GOAL_STALL = 600;
inline constexpr int POLISH_STALL = 150;
inline constexpr int REPACK_STALL = 60;
// A builder with a deadline reads the clock once every this many parts.
inline constexpr std::size_t RUN_CLOCK_STRIDE = 64;
// The most parts of one job the packers are meant for. The first complete
// layout is always finished, whatever the time limit, and one greedy run
// grows with parts times open boards: at this count it takes about a second
// in the worst case (one part to a board). orvane-nest refuses larger jobs.
inline constexpr std::size_t MAX_PARTS = 10000;
// Search budget of one packing attempt, in placements (goal and repack phases).
inline constexpr int SEARCH_PLACEMENTS_PER_ATTEMPT = 400;
// Default wall-clock guard of one pack call, in seconds.
inline constexpr double TIME_LIMIT_S = 20.0;
// Default tolerance of the validity check (looser than nesting::EPS: it
// judges finished coordinates, which carry the sums of many sizes).
inline constexpr double CHECK_TOL = 1e-6;

// A search budget in whole attempts of SEARCH_PLACEMENTS_PER_ATTEMPT
// placements each; never negative.
using Attempts = std::int64_t;
// A real attempt count truncated toward zero; a negative or non-finite count
// is 0, a huge one is capped so that the budget in placements stays finite.
Attempts whole_attempts(double attempts);

// What one builder run returns: the boards it used and the parts it left out.
// `timed_out`: the run stopped at its deadline (see LayoutBuilder); the parts
// it had not yet taken are in `left_out`, so such a run is never complete.
template <class Bin>
struct RunResult {
    std::vector<Bin> bins;
    std::vector<int> left_out;
    bool timed_out = false;
};

// The builder contract.
//
//   B::Bin                     one board of a layout, in the builder's own form;
//                              each bin stands on its own (the repack phase
//                              joins bins of different runs into one layout).
//   b.run(order, rule, max_bins) -> RunResult<B::Bin>
//                              lays out the parts listed in `order`, in that
//                              order, with placement rule `rule` (one of
//                              b.rules); with max_bins set it opens at most
//                              that many boards and leaves out what does not fit.
//   B::items(bin)              the part indexes placed on a board (any range of int).
//   b.areas[i]                 area of part i.
//   b.rules                    non-empty sequence of rule names.
//   b.placements               effort counter: +1 for every part a run takes
//                              from its order, placed or left out; never decreases.
//   b.deadline                 optional member, std::optional<double> in
//                              util::clock().monotonic() seconds. A builder
//                              that has it is given the search's deadline
//                              before each run once a complete layout exists
//                              (none before), and stops a run that passes it:
//                              the parts not yet taken go to left_out and the
//                              result says timed_out. The first complete
//                              layout is therefore always finished.
//
// All builders of one search describe the same parts under the same indexes.
template <class B>
concept LayoutBuilder = requires(B& b, const B& cb, const Order& order, const std::string& rule,
                                 std::optional<int> max_bins, const typename B::Bin& bin) {
    typename B::Bin;
    { b.run(order, rule, max_bins) } -> std::same_as<RunResult<typename B::Bin>>;
    { B::items(bin) } -> std::ranges::input_range;
    { cb.areas[0] } -> std::convertible_to<double>;
    { cb.rules[0] } -> std::convertible_to<std::string>;
    { cb.rules.size() } -> std::convertible_to<std::size_t>;
    { cb.placements } -> std::convertible_to<std::int64_t>;
};

// Layout key: fewer boards first, then the smaller used area on the emptiest
// board. Compared exactly.
struct LayoutKey {
    int boards = 0;
    double emptiest = 0.0;
    auto operator<=>(const LayoutKey&) const = default;
};

// What optimize reports about one search.
struct SearchStats {
    int boards = 0;
    int lower_bound = 0;
    std::int64_t placements = 0;
    bool timed_out = false;
    // phase name -> boards that phase removed, in the order phases first gained
    std::vector<std::pair<std::string, int>> gain;
    std::int64_t found_at = 0;
    std::int64_t boards_at = 0;
};

template <class B>
struct SearchResult {
    std::vector<typename B::Bin> bins;  // fullest board first
    B* builder = nullptr;               // the builder that made them
};

template <class B>
struct OptimizeOptions {
    bool swaps = true;
    std::uint64_t seed = SEED;
    std::optional<double> time_limit = std::nullopt;  // seconds; none or 0 for no guard
    std::optional<SearchStats>* stats = nullptr;
    std::vector<B*> alt_builders = {};
};

// ---------------------------------------------------------------------------
// What every sheet packer takes and returns.

// One packing job: the parts, the board and the search budget. Lengths are in
// the unit of the nesting run.
struct PackRequest {
    std::vector<nesting::Rectangle> rects;  // a part's index is its position here
    double sheet_width = 0.0;
    double sheet_height = 0.0;
    double cut_gap = 0.0;      // width the cutter removes; parts lie at least this far apart
    double edge_margin = 0.0;  // kept clear along each board edge
    bool rotation_allowed = true;  // with each part's own rotation_allowed: turned only when both allow
    Attempts attempts = 24;
    std::optional<std::uint64_t> seed = std::nullopt;  // none: the packer's own default
    double time_limit = TIME_LIMIT_S;                  // seconds; 0 for no guard
};

// What one pack call learned: the search's statistics (set when the search
// found a layout) and whether the first layout failed the validity check (the
// boards then come from the one fallback run without search effort).
struct PackStats {
    std::optional<SearchStats> search;
    bool invalid_search_layout = false;
};

// The answer to one PackRequest.
struct PackResult {
    std::vector<nesting::Sheet> sheets;  // empty: no layout (or nothing to pack)
    int lower_bound = 0;                 // board_bound of the request; 0 when nothing was bounded
    bool layout_ok = false;              // `sheets` passed layout_ok (false when empty)
    PackStats stats;
};

// The checked pack both packers share: `search(attempts)` runs one search
// with the given budget and returns its boards, bound and statistics. A
// layout that fails layout_ok gets one fallback search without budget
// (`stats.invalid_search_layout` set); if that fails too, no boards. Refuses
// a negative or non-finite gap or margin first (require_gap_and_margin).
PackResult checked_pack(const PackRequest& req, const std::function<PackResult(Attempts)>& search);

// The six fixed sort orders of `items` (part indexes into `dims`).
std::vector<Order> base_orders(const Dims& dims, const Order& items);

namespace detail {

inline double items_area(const auto& areas, const auto& idx) {
    util::NeumaierSum s;
    for (int i : idx) s.add(static_cast<double>(areas[i]));
    return s.value();
}

// The search state of one optimize() call.
template <LayoutBuilder B>
class Search {
public:
    using Bin = typename B::Bin;
    using Bins = std::vector<Bin>;

    struct Best {
        LayoutKey key;
        Bins bins;
        B* builder = nullptr;
    };
    // How a layout was made.
    struct Start {
        Order order;
        std::string rule;
        B* builder = nullptr;
    };

    Search(std::vector<B*> builders_, int lb_, std::int64_t budget_, std::uint64_t seed,
           std::optional<double> time_limit)
        : builders(std::move(builders_)), lb(lb_), budget(budget_), rng(seed) {
        if (time_limit && *time_limit != 0.0) deadline = util::clock().monotonic() + *time_limit;
    }

    std::vector<B*> builders;
    int lb = 0;
    std::int64_t budget = 0;
    util::Random rng;
    std::optional<double> deadline;
    std::optional<Best> best;
    bool timed_out = false;
    std::vector<std::pair<std::string, int>> phase_gain;
    std::int64_t last_gain_at = 0;
    std::int64_t boards_at = 0;

    std::int64_t spent() const {
        std::int64_t s = 0;
        for (const B* b : builders) s += static_cast<std::int64_t>(b->placements);
        return s;
    }

    // True (and timed_out set) once the clock is past the deadline.
    bool past_deadline() {
        if (timed_out) return true;
        if (deadline && util::clock().monotonic() > *deadline) timed_out = true;
        return timed_out;
    }

    bool out_of_budget(std::optional<std::int64_t> limit = std::nullopt) {
        if (timed_out) return true;
        if (deadline && util::clock().monotonic() > *deadline) {
            timed_out = true;
            return true;
        }
        return spent() >= (limit ? *limit : budget);
    }

    // One builder run. A builder that can stop on its own gets the deadline
    // once a complete layout exists; a run it cut short ends the search.
    RunResult<Bin> run(B* b, const Order& order, const std::string& rule, std::optional<int> max_bins) {
        if constexpr (requires { b->deadline = deadline; }) b->deadline = best ? deadline : std::nullopt;
        auto res = b->run(order, rule, max_bins);
        if (res.timed_out) timed_out = true;
        return res;
    }

    static double used(const B& builder, const Bin& bn) { return items_area(builder.areas, B::items(bn)); }

    static LayoutKey key(const B& builder, const Bins& bins) {
        if (bins.empty()) return {0, 0.0};
        double low = 0.0;
        bool first = true;
        for (const auto& bn : bins) {
            const double u = used(builder, bn);
            if (first || u < low) low = u;
            first = false;
        }
        return {static_cast<int>(bins.size()), low};
    }

    static double left_area(const B& builder, const std::vector<int>& left) {
        return items_area(builder.areas, left);
    }

    bool offer(B* builder, Bins bins, const std::string& phase) {
        const LayoutKey k = key(*builder, bins);
        if (best && !(k < best->key)) return false;
        if (best) {
            auto it = std::find_if(phase_gain.begin(), phase_gain.end(),
                                   [&](const auto& e) { return e.first == phase; });
            const int won = best->key.boards - k.boards;
            if (it == phase_gain.end())
                phase_gain.emplace_back(phase, won);
            else
                it->second += won;
        }
        if (!best || k.boards < best->key.boards) boards_at = spent();
        best = Best{k, std::move(bins), builder};
        last_gain_at = spent();
        return true;
    }

    // Phase 1: every builder, six sort orders, every rule. Once a complete
    // layout exists the deadline is checked between runs.
    std::optional<Start> sweep(const Dims& dims, const std::vector<B*>* which = nullptr,
                               const std::string& phase = "sweep") {
        const int n = static_cast<int>(dims.size());
        Order all(n);
        std::iota(all.begin(), all.end(), 0);
        const auto orders = base_orders(dims, all);
        std::optional<Start> got;
        for (B* b : which ? *which : builders) {
            for (const Order& order : orders) {
                for (std::size_t ri = 0; ri < b->rules.size(); ++ri) {
                    if (best && past_deadline()) return got;
                    const std::string rule = b->rules[ri];
                    auto res = run(b, order, rule, std::nullopt);
                    if (!res.left_out.empty()) continue;
                    if (offer(b, std::move(res.bins), phase)) got = Start{order, rule, b};
                }
            }
        }
        return got;
    }

    // Phase 2: seeded exchanges in the best order, from a generator of its own.
    Start swaps(const Start& start) {
        Order base = start.order;
        B* b = start.builder;
        const int n = static_cast<int>(base.size());
        if (n <= 2) return start;
        util::Random g(SEED);
        const int tries = std::max(SWAP_RUNS_MIN, std::min(SWAP_RUNS_MAX, SWAP_PLACEMENTS / n));
        Start best_start = start;
        std::vector<std::string> rules(b->rules.begin(), b->rules.end());
        for (int t = 0; t < tries; ++t) {
            if (past_deadline()) break;
            Order idx = base;
            const int reps = std::max(1, n / 8);
            for (int r = 0; r < reps; ++r) {
                const auto a = static_cast<int>(g.randint(0, n - 1));
                const auto s = static_cast<int>(g.randint(1, 4));
                const int c = std::min(a + s, n - 1);
                std::swap(idx[a], idx[c]);
            }
            const std::string rule = g.choice(rules);
            auto res = run(b, idx, rule, std::nullopt);
            if (res.left_out.empty() && offer(b, std::move(res.bins), "swaps")) {
                base = idx;
                best_start = Start{idx, rule, b};
            }
            if (deadline && util::clock().monotonic() > *deadline) {
                timed_out = true;
                break;
            }
        }
        return best_start;
    }

    // Phase 3: hunt for a layout with one board fewer.
    void goal(const Start& start, std::int64_t limit) {
        Order order = start.order;
        std::string rule = start.rule;
        B* b = start.builder;
        const int n = static_cast<int>(order.size());
        while (!out_of_budget(limit)) {
            const int m = best->key.boards;
            const int target = m - 1;
            if (target < 1) return;
            const bool polish = m <= lb;
            Order cur = order;
            auto res = run(b, cur, rule, target);
            Bins bins = std::move(res.bins);
            std::vector<int> left = std::move(res.left_out);
            double val = left_area(*b, left);
            bool found = left.empty();
            int stale = 0;
            const int stall = polish ? POLISH_STALL : GOAL_STALL;
            while (!found && stale < stall && !out_of_budget(limit)) {
                Order cand = cur;
                if (rng.random() < 0.5) {
                    const int part = left[rng.randbelow(left.size())];
                    const auto it = std::find(cand.begin(), cand.end(), part);
                    const int pos = static_cast<int>(it - cand.begin());
                    cand.erase(it);
                    const auto to = static_cast<int>(rng.randbelow(static_cast<std::uint64_t>(std::max(1, pos))));
                    cand.insert(cand.begin() + to, part);
                } else {
                    const auto count = rng.randint(1, 3);
                    for (std::int64_t s = 0; s < count; ++s) {
                        const auto a = static_cast<int>(rng.randint(0, n - 1));
                        const auto d = static_cast<int>(rng.randint(1, 6));
                        const int c = std::min(a + d, n - 1);
                        std::swap(cand[a], cand[c]);
                    }
                }
                std::string r = rule;
                if (!(rng.random() < 0.7)) r = b->rules[rng.randbelow(b->rules.size())];
                auto cr = run(b, cand, r, target);
                const double area = left_area(*b, cr.left_out);
                ++stale;
                if (area <= val) {
                    const bool better = area < val;
                    if (better) stale = 0;
                    cur = std::move(cand);
                    rule = r;
                    bins = std::move(cr.bins);
                    left = std::move(cr.left_out);
                    val = area;
                    found = left.empty();
                    if (found) break;
                    if (better) {
                        auto extra = run(b, by_area_desc(*b, left), b->rules[0], 1);
                        if (extra.left_out.empty()) {
                            Bins all = bins;
                            for (auto& e : extra.bins) all.push_back(std::move(e));
                            offer(b, std::move(all), "goal");
                        }
                    }
                }
            }
            if (!found) return;
            offer(b, std::move(bins), "goal");
            order = cur;
            if (polish) return;
        }
    }

    // Phase 4: pool an emptiest board with one to three others and lay the
    // pool out again on one board fewer.
    void repack(const Dims& dims, std::int64_t limit, int kmax = 3) {
        int stale = 0;
        while (stale < REPACK_STALL && !out_of_budget(limit)) {
            ++stale;
            const int m = best->key.boards;
            if (m < 2) return;
            B* b = best->builder;
            const Bins& bins = best->bins;  // read before any offer below replaces it
            std::vector<double> fills;
            fills.reserve(m);
            for (const auto& bn : bins) fills.push_back(used(*b, bn));
            std::vector<int> by_fill(m);
            std::iota(by_fill.begin(), by_fill.end(), 0);
            std::stable_sort(by_fill.begin(), by_fill.end(), [&](int a, int c) {
                return fills[a] < fills[c] || (fills[a] == fills[c] && a < c);
            });
            int t;
            if (rng.random() < 0.7) {
                t = by_fill[0];
            } else {
                const auto place = static_cast<int>(rng.randint(0, 2));
                t = by_fill[std::min(place, m - 1)];
            }
            const auto k = static_cast<int>(rng.randint(1, std::min(kmax, m - 1)));
            std::vector<int> rest_idx;
            for (int j = 0; j < m; ++j)
                if (j != t) rest_idx.push_back(j);
            const std::vector<int> others = rng.sample(rest_idx, static_cast<std::size_t>(k));
            Order pool;
            for (int i : B::items(bins[t])) pool.push_back(i);
            for (int o : others)
                for (int i : B::items(bins[o])) pool.push_back(i);
            Bins keep;
            for (int j = 0; j < m; ++j)
                if (j != t && std::find(others.begin(), others.end(), j) == others.end()) keep.push_back(bins[j]);
            auto got = pack_pool(b, dims, pool, k);
            if (!got) continue;
            if (got->left_out.empty()) {
                Bins all = keep;
                for (auto& e : got->bins) all.push_back(std::move(e));
                if (offer(b, std::move(all), "repack")) stale = 0;
            } else if (left_area(*b, got->left_out) < fills[t]) {
                auto last = run(b, by_area_desc(*b, got->left_out), b->rules[0], 1);
                if (last.left_out.empty()) {
                    Bins all = keep;
                    for (auto& e : got->bins) all.push_back(std::move(e));
                    for (auto& e : last.bins) all.push_back(std::move(e));
                    if (offer(b, std::move(all), "repack")) stale = 0;
                }
            }
        }
    }

    std::optional<RunResult<Bin>> pack_pool(B* b, const Dims& dims, const Order& pool, int nbins,
                                            int n_rand = 6) {
        std::vector<Order> orders = base_orders(dims, pool);
        const int len = static_cast<int>(pool.size());
        for (int r = 0; r < n_rand; ++r) {
            Order o = orders[static_cast<std::size_t>(rng.randint(0, 5))];
            const int reps = std::max(1, len / 4);
            for (int s = 0; s < reps; ++s) {
                const auto a = static_cast<int>(rng.randint(0, len - 1));
                const auto d = static_cast<int>(rng.randint(1, 4));
                const int c = std::min(a + d, len - 1);
                std::swap(o[a], o[c]);
            }
            orders.push_back(std::move(o));
        }
        std::optional<RunResult<Bin>> kept;
        double kept_area = 0.0;
        for (const Order& o : orders) {
            for (std::size_t ri = 0; ri < b->rules.size(); ++ri) {
                auto res = run(b, o, b->rules[ri], nbins);
                const double area = left_area(*b, res.left_out);
                if (!kept || area < kept_area) {
                    kept = std::move(res);
                    kept_area = area;
                }
                if (kept->left_out.empty()) return kept;
                // Between runs the wall-clock guard is checked too.
                if (past_deadline()) return kept;
            }
            if (out_of_budget()) break;
        }
        return kept;
    }

private:
    static Order by_area_desc(const B& b, const std::vector<int>& left) {
        Order o = left;
        std::stable_sort(o.begin(), o.end(), [&](int a, int c) {
            return static_cast<double>(b.areas[a]) > static_cast<double>(b.areas[c]);
        });
        return o;
    }
};

}  // namespace detail

// The search entry: sweep, swaps, the sweep over the alternative builders,
// then the goal and repack phases on a shared budget of `extra` placements.
// Returns the best layout, fullest board first, with the builder that made it;
// none when no builder places every part.
template <LayoutBuilder B>
std::optional<SearchResult<B>> optimize(const std::vector<B*>& builders, const Dims& dims, int lb, double extra,
                                        const OptimizeOptions<B>& opts = {}) {
    detail::Search<B> s(builders, lb, 0, opts.seed, opts.time_limit);
    auto start = s.sweep(dims);
    if (!start) return std::nullopt;
    if (opts.swaps) start = s.swaps(*start);
    if (!opts.alt_builders.empty()) {
        std::vector<B*> all = builders;
        all.insert(all.end(), opts.alt_builders.begin(), opts.alt_builders.end());
        s.builders = std::move(all);
        auto alt = s.sweep(dims, &opts.alt_builders, "sweep");
        if (alt) start = alt;
    }
    const auto extra_whole = static_cast<std::int64_t>(extra);  // truncates toward zero
    s.budget = s.spent() + std::max<std::int64_t>(0, extra_whole);
    if (extra > 0 && s.best->key.boards > 1) {
        s.goal(*start, s.spent() + static_cast<std::int64_t>(extra * 0.6));
        s.repack(dims, s.budget);
    }
    auto& best = *s.best;
    const int m = static_cast<int>(best.bins.size());
    std::vector<double> fills;
    fills.reserve(m);
    for (const auto& bn : best.bins) fills.push_back(detail::Search<B>::used(*best.builder, bn));
    std::vector<int> idx(m);
    std::iota(idx.begin(), idx.end(), 0);
    std::stable_sort(idx.begin(), idx.end(), [&](int a, int c) {
        return -fills[a] < -fills[c] || (-fills[a] == -fills[c] && a < c);
    });
    SearchResult<B> out;
    out.builder = best.builder;
    out.bins.reserve(m);
    for (int j : idx) out.bins.push_back(std::move(best.bins[j]));
    if (opts.stats) {
        SearchStats st;
        st.boards = m;
        st.lower_bound = lb;
        st.placements = s.spent();
        st.timed_out = s.timed_out;
        st.gain = s.phase_gain;
        st.found_at = s.last_gain_at;
        st.boards_at = s.boards_at;
        *opts.stats = std::move(st);
    }
    return out;
}

// Whether a finished layout is sound: every part of `rects` placed exactly
// once (matched by source body identity, name and unturned size rounded to 6
// decimals), inside the edge margin, at least `cut_gap` from every other part
// of its board, and turned only where it may turn. A negative or non-finite
// cut gap or margin, or a non-finite position or size, is never sound.
bool layout_ok(const std::vector<nesting::Sheet>& sheets, const std::vector<nesting::Rectangle>& rects,
               double sheet_w, double sheet_h, double cut_gap, double edge, double tol = CHECK_TOL);

// Every packer refuses a negative or non-finite cut gap or edge margin before
// it packs (either would let parts overlap or leave the board): throws
// std::invalid_argument naming the value.
void require_gap_and_margin(double cut_gap, double edge);

}  // namespace orvane::layout_hunt
