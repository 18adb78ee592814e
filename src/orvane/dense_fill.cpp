/*
 * Packs parts on boards with the maximal-rectangles method. MaxRectsPacker turns a request into
 * Builders that differ in turning and in how they choose a board, and hands them to
 * layout_hunt::optimize. Builder::run lays out one order of parts under one rule: best_in finds a
 * spot, and split_free_into cuts it out of the board's free list. Placements name parts by their
 * index in the request, and _sheets makes placed copies from them. A Builder's run changes its own
 * buffers and counter, so it must not run on two threads at once.
 */
#include "orvane/dense_fill.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>

#include "orvane/lower_limits.h"
#include "orvane/plyrank.h"
#include "util/clock.h"
#include "util/format.h"

namespace orvane::dense_fill {

namespace detail {

Rule rule_of(const std::string& name) {
    if (name == "blsf") return Rule::blsf;
    if (name == "baf") return Rule::baf;
    if (name == "bl") return Rule::bl;
    return Rule::bssf;
}

// Each rule puts its own measure first and lets the rest break ties. A part of 7 x 5 in a free 10
// x 6 at (0, 0) leaves 3 and 1: bssf gives {1, 3, 0, 0}, blsf {3, 1, 0, 0}, baf {60 - 35 = 25, 1,
// 0, 0} and bl {5, 0, 1, 0}.
Score score(Rule rule, double fx, double fy, double fw, double fh, double iw, double ih) {
    const double a = fw - iw;
    const double b = fh - ih;
    const double shorter = std::min(a, b);
    const double longer = std::max(a, b);
    switch (rule) {
        case Rule::blsf: return {longer, shorter, fy, fx};
        case Rule::baf: return {fw * fh - iw * ih, shorter, fy, fx};
        case Rule::bl: return {fy + ih, fx, shorter, 0.0};
        case Rule::bssf: break;
    }
    return {shorter, longer, fy, fx};
}

// Replaces each free rectangle the part overlaps by up to four strips that run its full height or
// width and so may overlap one another. A 4 x 3 part at the corner of a free 10 x 10 leaves {4, 0,
// 6, 10} and {0, 3, 10, 7}. `free` must already hold only maximal rectangles, as the pruning
// relies on it, and must not be one of the output vectors.
void split_free_into(const std::vector<FreeRect>& free, double px, double py, double pw, double ph,
                     std::vector<FreeRect>& out, std::vector<FreeRect>& pieces, std::vector<char>& flags) {
    const double e = EPS;
    const double x1 = px + pw;
    const double y1 = py + ph;
    pieces.clear();
    flags.clear();
    bool any_new = false;
    for (const FreeRect& r : free) {
        const double fx = r.x, fy = r.y, fw = r.w, fh = r.h;
        // Touching edges, within EPS, are no overlap: the rectangle stays whole and is flagged as
        // old.
        if (px >= fx + fw - e || x1 <= fx + e || py >= fy + fh - e || y1 <= fy + e) {
            pieces.push_back(r);
            flags.push_back(0);
            continue;
        }
        if (px > fx + e) {
            pieces.push_back({fx, fy, px - fx, fh});
            flags.push_back(1);
            any_new = true;
        }
        if (x1 < fx + fw - e) {
            pieces.push_back({x1, fy, fx + fw - x1, fh});
            flags.push_back(1);
            any_new = true;
        }
        if (py > fy + e) {
            pieces.push_back({fx, fy, fw, py - fy});
            flags.push_back(1);
            any_new = true;
        }
        if (y1 < fy + fh - e) {
            pieces.push_back({fx, y1, fw, fy + fh - y1});
            flags.push_back(1);
            any_new = true;
        }
    }
    out.clear();
    // Without a new piece there is nothing to prune, since what is left was already maximal among
    // itself.
    if (!any_new) {
        out.swap(pieces);
        return;
    }
    // Positions of the new pieces, ascending (kept at the tail of `flags`
    // would cost more; a small local list is enough).
    thread_local std::vector<int> fresh_pos;
    fresh_pos.clear();
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (flags[i]) fresh_pos.push_back(static_cast<int>(i));
    const int n = static_cast<int>(pieces.size());
    auto contains = [e](const FreeRect& b, const FreeRect& a) {
        return b.x <= a.x + e && b.y <= a.y + e && b.x + b.w >= a.x + a.w - e && b.y + b.h >= a.y + a.h - e;
    };
    for (int i = 0; i < n; ++i) {
        const FreeRect& r = pieces[i];
        bool dropped = false;
        // A new piece is tested against all the others, an old one only against the new: no old
        // one lies inside another old one.
        if (flags[i]) {
            for (int j = 0; j < n && !dropped; ++j) {
                if (j == i) continue;
                const FreeRect& b = pieces[j];
                // Of two equal pieces the one with the lower index stays; without the index test
                // each would drop the other and the space be lost.
                if (contains(b, r) && (!(b == r) || j < i)) dropped = true;
            }
        } else {
            for (int j : fresh_pos) {
                if (j == i) continue;
                const FreeRect& b = pieces[j];
                if (contains(b, r) && (!(b == r) || j < i)) {
                    dropped = true;
                    break;
                }
            }
        }
        if (!dropped) out.push_back(r);
    }
}

Builder::Builder(Dims dims_, const std::vector<bool>& turns, double edge_, double uw, double uh, double gap_,
                 bool best_board_)
    : dims(std::move(dims_)), best_board(best_board_), edge(edge_), gap(gap_) {
    // The board grows by one gap as well, since the last part in a row needs none behind it. With
    // a usable width of 100 and a gap of 0.3, two parts of 49.85 take 2 x 50.15 = 100.3 and just
    // fit.
    fresh = {edge, edge, uw + gap, uh + gap};
    areas.reserve(dims.size());
    for (const auto& [w, h] : dims) areas.push_back(w * h);
    orients.reserve(dims.size());
    for (std::size_t i = 0; i < dims.size() && i < turns.size(); ++i) {
        const auto [w, h] = dims[i];
        std::vector<Orient> o{{w, h, false, w + gap, h + gap}};
        if (turns[i] && std::abs(w - h) > EPS) o.push_back({h, w, true, h + gap, w + gap});
        orients.push_back(std::move(o));
    }
}

std::vector<int> Builder::items(const Bin& bin) {
    std::vector<int> out;
    out.reserve(bin.size());
    for (const auto& p : bin) out.push_back(p.i);
    return out;
}

std::optional<Spot> Builder::best_in(const std::vector<FreeRect>& free, const std::vector<Orient>& orients,
                                     Rule rule) {
    const double e = EPS;
    std::optional<Spot> best;
    for (const FreeRect& f : free) {
        for (const Orient& o : orients) {
            if (!(o.iw <= f.w + e && o.ih <= f.h + e)) continue;
            const Score s = score(rule, f.x, f.y, f.w, f.h, o.iw, o.ih);
            // Strictly less: on a tie the earlier free rectangle stays, and within it the unturned
            // form.
            if (!best || s < best->score) best = Spot{s, f.x, f.y, o.w, o.h, o.rotated};
        }
    }
    return best;
}

std::optional<Spot> Builder::_best_in(const std::vector<FreeRect>& free, const std::vector<Orient>& orients,
                                      const std::string& rule) {
    return best_in(free, orients, rule_of(rule));
}

// Takes the parts in the given order and puts each on an open board or, failing that, on a new
// one. `frees`, `reach`, `misses` and `res.bins` share one index per board and must grow together.
layout_hunt::RunResult<Builder::Bin> Builder::run(const layout_hunt::Order& order, const std::string& rule_name,
                                                   std::optional<int> max_bins) {
    const double e = EPS;
    const Rule rule = rule_of(rule_name);
    struct Miss {
        double w, h;
    };
    std::vector<std::vector<FreeRect>> frees;
    layout_hunt::RunResult<Bin> res;
    std::vector<std::pair<double, double>> reach;
    std::vector<std::vector<Miss>> misses;
    const std::vector<FreeRect> empty_board{fresh};

    for (std::size_t taken = 0; taken < order.size(); ++taken) {
        // The clock is read every RUN_CLOCK_STRIDE parts (and before the first).
        if (deadline && taken % layout_hunt::RUN_CLOCK_STRIDE == 0 && util::clock().monotonic() > *deadline) {
            res.left_out.insert(res.left_out.end(), order.begin() + static_cast<std::ptrdiff_t>(taken), order.end());
            res.timed_out = true;
            break;
        }
        const int i = order[taken];
        ++placements;
        const std::vector<Orient>& O = orients.at(static_cast<std::size_t>(i));
        std::optional<Spot> best;
        std::size_t k = 0;
        const std::size_t open = frees.size();
        for (std::size_t si = 0; si < open; ++si) {
            // The widest and the highest free rectangle may be two different ones, so passing this
            // test does not mean the part fits; failing it means it cannot.
            const auto [mw, mh] = reach[si];
            const auto& M = misses[si];
            bool worth = false;
            for (const Orient& o : O) {
                if (!(o.iw <= mw + e && o.ih <= mh + e)) continue;
                bool known_miss = false;
                // A part at least as big both ways as one that found no spot cannot fit either:
                // after a miss of 5 x 4, a 6 x 4 is skipped. This holds after later placements, as
                // a board's free space only shrinks.
                for (const Miss& m : M)
                    if (o.iw >= m.w && o.ih >= m.h) {
                        known_miss = true;
                        break;
                    }
                if (!known_miss) {
                    worth = true;
                    break;
                }
            }
            if (!worth) continue;
            auto got = best_in(frees[si], O, rule);
            if (!got) {
                auto& mm = misses[si];
                for (const Orient& o : O) mm.push_back({o.iw, o.ih});
                // Forgetting the oldest misses costs a repeated search at most, never a wrong
                // answer.
                if (mm.size() > 12) mm.erase(mm.begin(), mm.begin() + static_cast<std::ptrdiff_t>(mm.size() - 12));
                continue;
            }
            if (!best || got->score < best->score) {
                best = got;
                k = si;
            }
            // Without best_board the first board with a spot wins; with it all open boards are
            // compared, and on a tie the earlier one stays.
            if (!best_board) break;
        }
        if (!best) {
            // At the limit the part is left out but the loop goes on, as a smaller one later may
            // still fit.
            if (max_bins && static_cast<int>(open) >= *max_bins) {
                res.left_out.push_back(i);
                continue;
            }
            best = best_in(empty_board, O, rule);
            if (!best) {
                res.left_out.push_back(i);
                continue;
            }
            frees.push_back(empty_board);
            reach.emplace_back(fresh.w, fresh.h);
            misses.emplace_back();
            res.bins.emplace_back();
            k = frees.size() - 1;
        }
        const Spot& s = *best;
        split_free_into(frees[k], s.x, s.y, s.w + gap, s.h + gap, scratch_out_, scratch_pieces_, scratch_flags_);
        frees[k].swap(scratch_out_);
        // Measured anew after each split; a full board ends at 0 x 0 and is passed over quickly
        // from then on.
        double rw = 0.0, rh = 0.0;
        for (const FreeRect& f : frees[k]) {
            if (f.w > rw) rw = f.w;
            if (f.h > rh) rh = f.h;
        }
        reach[k] = {rw, rh};
        res.bins[k].push_back({i, s.x, s.y, s.w, s.h, s.rotated});
    }
    return res;
}

}  // namespace detail

std::vector<FreeRect> _split_free(const std::vector<FreeRect>& free, double px, double py, double pw, double ph) {
    std::vector<FreeRect> out, pieces;
    std::vector<char> flags;
    detail::split_free_into(free, px, py, pw, ph, out, pieces, flags);
    return out;
}

Score _rule_score(const std::string& rule, double fx, double fy, double fw, double fh, double iw, double ih) {
    return detail::score(detail::rule_of(rule), fx, fy, fw, fh, iw, ih);
}

static_assert(layout_hunt::LayoutBuilder<detail::Builder>);

PackResult MaxRectsPacker::pack(const PackRequest& req) const {
    return layout_hunt::checked_pack(req, [&](layout_hunt::Attempts attempts) { return _pack(req, attempts); });
}

PackResult MaxRectsPacker::_pack(const PackRequest& req, layout_hunt::Attempts attempts) const {
    PackResult result;
    const double edge = req.edge_margin;
    const double gap = req.cut_gap;
    const double uw = req.sheet_width - 2 * edge;
    const double uh = req.sheet_height - 2 * edge;
    const auto& rects = req.rects;
    // Written as a negation so that a NaN size ends here too; the result then has no sheets and no
    // computed bound.
    if (!(uw > 0) || !(uh > 0) || rects.empty()) return result;
    Dims dims;
    dims.reserve(rects.size());
    std::vector<bool> turns;
    turns.reserve(rects.size());
    for (const auto& r : rects) {
        dims.emplace_back(r.width, r.height);
        turns.push_back(req.rotation_allowed && r.rotation_allowed);
    }
    // A builder that never turns joins only if some part may turn; otherwise it would repeat the
    // first.
    const bool any_turn = std::find(turns.begin(), turns.end(), true) != turns.end();
    std::vector<std::unique_ptr<detail::Builder>> own;
    own.push_back(std::make_unique<detail::Builder>(dims, turns, edge, uw, uh, gap));
    if (any_turn)
        own.push_back(
            std::make_unique<detail::Builder>(dims, std::vector<bool>(dims.size(), false), edge, uw, uh, gap));
    auto alt = std::make_unique<detail::Builder>(dims, turns, edge, uw, uh, gap, true);
    std::vector<detail::Builder*> builders;
    for (auto& b : own) builders.push_back(b.get());
    result.lower_bound = lower_limits::board_bound(dims, turns, req.sheet_width, req.sheet_height, gap, edge);
    // A budget of 0 or less leaves out the swaps and the builder that compares boards.
    if (attempts < 0) attempts = 0;
    layout_hunt::OptimizeOptions<detail::Builder> opts;
    opts.swaps = attempts > 0 && rects.size() > 2;
    if (req.seed) opts.seed = *req.seed;
    opts.time_limit = req.time_limit;
    opts.stats = &result.stats.search;
    if (attempts > 0) opts.alt_builders = {alt.get()};
    const auto got = layout_hunt::optimize(builders, dims, result.lower_bound,
                                           static_cast<double>(attempts) * SEARCH_PLACEMENTS_PER_ATTEMPT, opts);
    // Without a layout the sheets stay empty, while the bound set above is kept.
    if (got) result.sheets = _sheets(req, got->bins);
    return result;
}

std::vector<nesting::Sheet> MaxRectsPacker::_sheets(const PackRequest& req,
                                                    const std::vector<detail::Builder::Bin>& bins) {
    const auto& rects = req.rects;
    std::vector<nesting::Sheet> out;
    out.reserve(bins.size());
    for (const auto& bn : bins) {
        nesting::Sheet sheet(req.sheet_width, req.sheet_height);
        for (const auto& p : bn) {
            const auto& src = rects.at(static_cast<std::size_t>(p.i));
            auto copy = std::make_shared<nesting::Rectangle>(src.width, src.height, src.name, src.component,
                                                             src.rotation_allowed, src.original_body);
            // Width and height become those as placed: a 30 x 60 part that was turned is stored as
            // 60 x 30 with `rotated` set.
            copy->rotated = p.rotated;
            copy->width = p.w;
            copy->height = p.h;
            copy->x = p.x;
            copy->y = p.y;
            sheet.add_rectangle(std::move(copy));
        }
        out.push_back(std::move(sheet));
    }
    return out;
}

}  // namespace orvane::dense_fill
