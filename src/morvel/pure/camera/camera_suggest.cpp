/*
 * Turns a layout into camera viewpoints by greedy search over a grid of floor positions and
 * headings. suggest_points builds the candidates once, with the spans each one sees, and
 * select_picks rescores them on every step against a ledger of front already covered. After a
 * candidate wins a step, a callback may shift it to a better spot, and only then do its spans
 * enter the ledger, so later steps are scored against the final pick. Grid, refinement and final
 * aim use the same field of view and sample count, which keeps their results comparable.
 */
#include "morvel/pure/camera/camera_suggest.h"

#include <cmath>
#include <set>
#include <stdexcept>
#include <utility>

#include "morvel/pure/camera/camera_math.h"
#include "util/numeric.h"

namespace morvel::camera {

using detail::PI;
using detail::pmax;
using detail::pmin;

namespace {

// The grid steps along one side: the whole part of extent / grid, at least 1.
long long grid_steps(double extent, double grid) {
    if (grid == 0.0) throw std::invalid_argument("suggest_points: the grid step is 0");
    const double q = extent / grid;
    // Has to come before the cast below, because converting an infinite, NaN or out-of-range
    // double to an integer is undefined behaviour.
    if (!std::isfinite(q)) throw std::invalid_argument("suggest_points: the grid does not fit the floor");
    // A step this fine is no grid a shoot could use; refuse it rather than
    // spend hours on it.
    if (q > 1e6) throw std::invalid_argument("suggest_points: the grid step is too fine for the floor");
    // The cast drops the fraction, so the real step is never finer than the nominal one: 350 cm at
    // a grid of 60 gives 5 steps of 70 cm.
    const long long n = static_cast<long long>(q);
    // A floor shorter than one step would give 0, and the caller divides by this count.
    return n < 1 ? 1 : n;
}

}  // namespace

Box _inset_rect(const Box& rect, double inset) {
    const auto [x0, y0, x1, y1] = rect;
    // Half the side less 1 cm caps the inset. A 40 cm side allows 19, so an inset of 25 leaves
    // 19..21; a side under 2 cm gives a negative cap, which becomes 0.
    const double ix = pmin(inset, pmax(0.0, (x1 - x0) / 2 - 1.0));
    const double iy = pmin(inset, pmax(0.0, (y1 - y0) / 2 - 1.0));
    return {x0 + ix, y0 + iy, x1 - ix, y1 - iy};
}

double _sweet(double dist) {
    if (dist < 60.0) return 0.15;
    if (dist < SUGGEST_NEAR) return 0.15 + 0.85 * (dist - 60.0) / (SUGGEST_NEAR - 60.0);
    if (dist <= SUGGEST_FAR) return 1.0;
    return pmax(0.3, 1.0 - (dist - SUGGEST_FAR) / 400.0);
}

double _coverage_score(const std::vector<Span>& parts, std::size_t runs_in_frame) {
    // Compensated summation keeps rounding error small when long and short spans are added.
    util::NeumaierSum s;
    for (const Span& p : parts) s.add(p.visible_cm * _sweet(p.nearest_distance));
    return s.value() * (runs_in_frame >= 2 ? SUGGEST_PAIR_BONUS : 1.0);
}

double _marginal(const std::vector<Span>& spans, const std::map<std::string, double>& covered) {
    std::vector<Span> kept;
    for (const Span& s : spans) {
        const auto it = covered.find(s.label);
        const double have = it == covered.end() ? 0.0 : it->second;
        const double fresh = pmax(0.0, pmin(s.fraction, 1.0 - have));
        // Besides covered spans this drops a span whose fraction is 0, so the division below has a
        // nonzero divisor.
        if (fresh <= 1e-9) continue;
        // visible_cm / fraction recovers the full length behind the share. With 150 cm at 0.5 and
        // 0.8 already covered, 0.2 is fresh and counts 0.2 * 300 = 60 cm.
        kept.push_back({s.label, fresh, fresh * (s.visible_cm / s.fraction), s.nearest_distance});
    }
    return _coverage_score(kept, spans.size());
}

namespace detail {

std::vector<SuggestPick> select_picks(const std::vector<SuggestCandidate>& cands, int count, double min_sep,
                                      const Refine& refine) {
    std::vector<SuggestPick> picks;
    Ledger covered;
    std::optional<double> first_gain;
    for (int step = 0; step < count; ++step) {
        const SuggestCandidate* best = nullptr;
        double best_gain = 0.0;
        for (const SuggestCandidate& c : cands) {
            bool near = false;
            for (const SuggestPick& p : picks)
                if (std::hypot(c.pos[0] - p.pos[0], c.pos[1] - p.pos[1]) < min_sep) {
                    near = true;
                    break;
                }
            if (near) continue;
            const double gain = _marginal(c.spans, covered);
            if (gain > best_gain) {
                best = &c;
                best_gain = gain;
            }
        }
        if (!best) break;
        // The reference gain is the first winner's gain before refinement, so a refinement that
        // raises it does not raise the bar for later steps.
        if (!first_gain)
            first_gain = best_gain;
        else if (best_gain < SUGGEST_STOP_FRAC * *first_gain)
            break;
        SuggestPick pick{best->pos, best->heading, best->spans, best_gain};
        if (refine) refine(pick, covered);
        // A label met for the first time starts at 0 in the map. Shares are simply added, so 0.6
        // and 0.7 are held at 1.0.
        for (const Span& s : pick.spans) covered[s.label] = pmin(1.0, covered[s.label] + s.fraction);
        picks.push_back(std::move(pick));
    }
    return picks;
}

}  // namespace detail

std::vector<Suggestion> suggest_points(const Layout& layout, const SuggestOptions& opt) {
    const auto region = interior_region(layout);
    std::vector<const Run*> runs;
    // Wall runs go in first and islands after them; the run_index of a visible point is looked up
    // in this same order further down.
    for (const auto& r : layout.runs) runs.push_back(r.get());
    for (const auto& r : layout.islands) runs.push_back(r.get());
    if (!region || runs.empty()) return {};

    int count = opt.count ? *opt.count : static_cast<int>(layout.runs.size()) + 1;
    // The 2..6 range binds just the default; a count given by the caller is used as it stands.
    if (!opt.count) count = count < 2 ? 2 : (count > 6 ? 6 : count);
    const double floor = layout.floor;
    std::vector<Box> footprints;
    for (const Run* r : runs) footprints.push_back(r->rect);
    auto clear = [&](const Vec2& p) {
        for (const Box& f : footprints)
            if (point_in_rect(p, f, CLEAR_RADIUS)) return false;
        return true;
    };
    // Every heading of one position that sees some front, in sweep order.
    auto at = [&](double px, double py) {
        std::vector<std::pair<Vec2, std::vector<Span>>> out;
        for (int k = 0; k < SUGGEST_HEADINGS; ++k) {
            const double a = 2.0 * PI * k / SUGGEST_HEADINGS;
            const Vec2 heading{std::cos(a), std::sin(a)};
            auto spans = visible_spans(layout, {px, py}, heading, opt.fov, opt.samples);
            if (!spans.empty()) out.emplace_back(heading, std::move(spans));
        }
        return out;
    };

    const Box inset = _inset_rect(*region, SUGGEST_INSET);
    const auto [x0, y0, x1, y1] = inset;
    // A large floor is searched on a coarser step (and refined on a third
    // of that step): never more than SUGGEST_MAX_CELLS positions.
    double step = opt.grid;
    long long nx = grid_steps(x1 - x0, step), ny = grid_steps(y1 - y0, step);
    // The loop ends because the step keeps growing while the step counts fall toward 1. Both ends
    // of a side carry a position, hence the + 1.
    while ((nx + 1) * (ny + 1) > SUGGEST_MAX_CELLS) {
        step *= 1.25;
        nx = grid_steps(x1 - x0, step);
        ny = grid_steps(y1 - y0, step);
    }
    std::vector<detail::SuggestCandidate> cands;
    for (long long i = 0; i <= nx; ++i)
        for (long long j = 0; j <= ny; ++j) {
            const Vec2 p{x0 + static_cast<double>(i) * (x1 - x0) / static_cast<double>(nx),
                         y0 + static_cast<double>(j) * (y1 - y0) / static_cast<double>(ny)};
            // The footprint test is cheap, so it runs before the sight sampling of all headings.
            if (!clear(p)) continue;
            for (auto& [heading, spans] : at(p[0], p[1])) cands.push_back({p, heading, std::move(spans)});
        }
    if (cands.empty()) return {};

    // One pass of the eight neighbours a third of a grid step away, each
    // measured from wherever the pick stands by then.
    const double d = step / 3.0;
    auto refine = [&](detail::SuggestPick& pick, const detail::Ledger& covered) {
        for (const double dx : {-d, 0.0, d})
            for (const double dy : {-d, 0.0, d}) {
                if (dx == 0.0 && dy == 0.0) continue;
                const Vec2 trial{pick.pos[0] + dx, pick.pos[1] + dy};
                // The 1 cm pad lets a trial stand just outside the inset rectangle, so a pick on
                // its border is not held back by rounding.
                if (!point_in_rect(trial, inset, 1.0) || !clear(trial)) continue;
                for (auto& [h, s] : at(trial[0], trial[1])) {
                    const double g = _marginal(s, covered);
                    // Strictly greater, so equal trials leave the pick where it is. Later trials
                    // start from the moved position and must beat the raised gain.
                    if (g > pick.gain) {
                        pick.pos = trial;
                        pick.heading = h;
                        pick.spans = std::move(s);
                        pick.gain = g;
                    }
                }
            }
    };
    const auto picks = detail::select_picks(cands, count, opt.min_sep, refine);

    std::vector<Suggestion> out;
    for (const detail::SuggestPick& p : picks) {
        const auto vis = _visible_points(layout, p.pos, p.heading, opt.fov, opt.samples);
        // The pick's spans came from these very samples, so there is at least one.
        if (vis.empty()) throw std::logic_error("suggest_points: a pick sees no front");
        util::NeumaierSum sx, sy, sz;
        std::set<int> seen_runs;
        for (const VisiblePoint& v : vis) {
            sx.add(v.point[0]);
            sy.add(v.point[1]);
            seen_runs.insert(v.run_index);
        }
        for (int idx : seen_runs) {
            const Run* r = runs[static_cast<std::size_t>(idx)];
            // Height is averaged per run, not per sample: runs with middles at 45 and 110 aim at
            // 77.5 however many samples each one supplied.
            sz.add(0.5 * (r->z0 + r->z1));
        }
        const double n = static_cast<double>(vis.size());
        const Vec3 aim{sx.value() / n, sy.value() / n, sz.value() / static_cast<double>(seen_runs.size())};
        // The direction is taken anew from the aim, so the spans reported as seen may differ from
        // those behind the pick's heading, which the score still reflects.
        const Vec2 dir = _unit(aim[0] - p.pos[0], aim[1] - p.pos[1]);
        out.push_back({{p.pos[0], p.pos[1], floor}, aim, visible_spans(layout, p.pos, dir, opt.fov, opt.samples), p.gain});
    }
    return out;
}

}  // namespace morvel::camera
