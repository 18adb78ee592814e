/*
 * Lays parts out on boards in strips, with stacks side by side in a strip and parts piled in a
 * stack, then writes each finished bin as a sheet with numbered cuts. `_pack` prepares sizes and
 * builders, `layout_hunt::optimize` searches with them, and `_sheet` converts the bins it returns.
 * Builder coordinates start at the usable corner and include one cut gap per size; `_sheet` takes
 * the gap off and adds the edge margin. Strip heights and stack widths are set by their first part
 * and don't change afterwards, which is what lets straight cuts separate the parts.
 */
#include "orvane/saw_stages.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "util/clock.h"
#include "util/numeric.h"

namespace orvane::saw_stages {

// The result holds pointers into `bin`, so the bin must outlive it and must not be changed
// meanwhile. Sorting pointers leaves the bin in its opening order.
std::vector<VisitStrip> visit_order(const Bin& bin) {
    std::vector<const Strip*> strips;
    for (const auto& s : bin.strips) strips.push_back(&s);
    std::stable_sort(strips.begin(), strips.end(), [](const Strip* a, const Strip* b) { return a->y < b->y; });
    std::vector<VisitStrip> out;
    out.reserve(strips.size());
    for (const Strip* s : strips) {
        VisitStrip vs{s, {}};
        std::vector<const Stack*> stacks;
        for (const auto& st : s->stacks) stacks.push_back(&st);
        std::stable_sort(stacks.begin(), stacks.end(),
                         [](const Stack* a, const Stack* b) { return stack_key(*a) < stack_key(*b); });
        for (const Stack* st : stacks) {
            VisitStack v{st, {}};
            for (const auto& it : st->items) v.items.push_back(&it);
            std::stable_sort(v.items.begin(), v.items.end(),
                             [](const Item* a, const Item* b) { return item_key(*a) < item_key(*b); });
            vs.stacks.push_back(std::move(v));
        }
        out.push_back(std::move(vs));
    }
    return out;
}

// Incoming `seq` values are overwritten. Two rips, one crosscut and two trims become 1-2, 3 and
// 4-5.
std::vector<nesting::CutRecord> number_cuts(std::vector<nesting::CutRecord> rips,
                                            std::vector<nesting::CutRecord> crosscuts,
                                            std::vector<nesting::CutRecord> trims) {
    std::vector<nesting::CutRecord> all = std::move(rips);
    all.insert(all.end(), crosscuts.begin(), crosscuts.end());
    all.insert(all.end(), trims.begin(), trims.end());
    int seq = 1;
    for (auto& c : all) c.seq = seq++;
    return all;
}

double utilization_fraction(const std::vector<nesting::Sheet>& sheets) {
    if (sheets.empty()) return 0.0;
    // Compensated sums keep the low-order digits that plain addition loses over many small areas.
    util::NeumaierSum used;
    util::NeumaierSum board;
    for (const auto& s : sheets)
        for (const auto& r : s.rectangles) used.add(r->width * r->height);
    for (const auto& s : sheets) board.add(s.width * s.height);
    if (board.value() == 0.0) return 0.0;
    return used.value() / board.value();
}

}  // namespace orvane::saw_stages

// ---------------------------------------------------------------------------
// Strip builder

#include "orvane/lower_limits.h"

namespace orvane::saw_stages {
namespace detail {

namespace {

// (class, measure, bin position), compared element by element.
struct Key {
    // 0 for joining an existing stack, 1 for starting a new one. It is compared first, so a
    // smaller measure can't make class 1 beat class 0.
    int cls = 0;
    double measure = 0.0;
    int bin = 0;
    bool operator<(const Key& o) const {
        if (cls != o.cls) return cls < o.cls;
        if (measure != o.measure) return measure < o.measure;
        return bin < o.bin;
    }
};

// A candidate place inside an existing strip.
struct Pick {
    Key key;
    int stack = -1;  // -1: a new stack in the strip
    Orient o;
};

// The best pick so far and its strip. Positions are kept as indexes because growing `bins` or
// `strips` may move their elements.
struct Here {
    Pick pick;
    int bin = 0;
    int strip = 0;
};

}  // namespace

// Growing the board by one gap as well makes the sums exact, since n parts in a row need only n -
// 1 gaps. Three 20-wide parts with gap 1 need 62, and 3 * 21 = 63 just fits 62 + 1.
Builder::Builder(const nesting::Dims& dims_, const std::vector<bool>& turns, double uw_, double uh_,
                 double cut_gap)
    : dims(&dims_), uw(uw_ + cut_gap), uh(uh_ + cut_gap) {
    const double g = cut_gap;
    areas.reserve(dims_.size());
    orients.reserve(dims_.size());
    for (std::size_t i = 0; i < dims_.size(); ++i) {
        const double w = dims_[i].first;
        const double h = dims_[i].second;
        areas.push_back(w * h);
        std::vector<Orient> os{{w + g, h + g, false}};
        // A part beyond the end of `turns` counts as locked. A near-square part gets no second
        // entry, as turning it would only repeat the same shape.
        if (i < turns.size() && turns[i] && std::abs(w - h) > EPS) os.push_back({h + g, w + g, true});
        orients.push_back(std::move(os));
    }
}

// One greedy pass: a part goes into an existing strip if one takes it, otherwise into a new strip,
// and is not moved later.
layout_hunt::RunResult<Builder::Bin> Builder::run(const layout_hunt::Order& order, const std::string& rule,
                                                  std::optional<int> max_bins) {
    const bool stack_ok = rule != "rows";
    // `rfind` at position 0 is a prefix test. "bf_hi" therefore sets both `best_fit` and `high`,
    // while "rows" sets neither and runs as first fit without stacking.
    const bool best_fit = rule.rfind("bf", 0) == 0;
    const bool high = rule.size() >= 3 && rule.compare(rule.size() - 3, 3, "_hi") == 0;
    const double e = EPS;
    const double U = uw;
    const double V = uh;

    layout_hunt::RunResult<Bin> out;
    auto& bins = out.bins;
    for (std::size_t taken = 0; taken < order.size(); ++taken) {
        // The clock is read every RUN_CLOCK_STRIDE parts (and before the first).
        if (deadline && taken % layout_hunt::RUN_CLOCK_STRIDE == 0 && util::clock().monotonic() > *deadline) {
            // The current part and those after it are left out before being counted in
            // `placements`; parts already placed stay in `bins`.
            out.left_out.insert(out.left_out.end(), order.begin() + static_cast<std::ptrdiff_t>(taken), order.end());
            out.timed_out = true;
            break;
        }
        const int i = order[taken];
        ++placements;
        const auto& O = orients[static_cast<std::size_t>(i)];
        std::optional<Here> here;

        for (int bi = 0; bi < static_cast<int>(bins.size()); ++bi) {
            const Bin& bn = bins[static_cast<std::size_t>(bi)];
            for (int si = 0; si < static_cast<int>(bn.strips.size()); ++si) {
                const Strip& s = bn.strips[static_cast<std::size_t>(si)];
                std::optional<Pick> pick;
                if (stack_ok) {
                    for (int sti = 0; sti < static_cast<int>(s.stacks.size()); ++sti) {
                        const Stack& st = s.stacks[static_cast<std::size_t>(sti)];
                        for (const Orient& o : O) {
                            if (o.iw <= st.w + e && st.used + o.ih <= s.h + e) {
                                // The measure is the waste beside the part: a 20 x 10 part in a
                                // 30-wide stack scores (30 - 20) * 10 = 100.
                                const Key k{0, (st.w - o.iw) * o.ih, bi};
                                // The strict comparison keeps the earlier candidate on a tie, so
                                // the lower stack and the unturned orientation win.
                                if (!pick || k < pick->key) pick = Pick{k, sti, o};
                            }
                        }
                    }
                }
                for (const Orient& o : O) {
                    if (s.used + o.iw <= U + e && o.ih <= s.h + e) {
                        // In a 50-high strip, a 30 x 40 part scores (50 - 40) * 30 = 300 upright
                        // and (50 - 30) * 40 = 800 turned, so best fit keeps it upright. First fit
                        // compares -30 with -40 and turns it.
                        const Key k = best_fit ? Key{1, (s.h - o.ih) * o.iw, bi} : Key{1, -o.iw, bi};
                        if (!pick || k < pick->key) pick = Pick{k, -1, o};
                    }
                }
                if (!pick) continue;
                if (!here || pick->key < here->pick.key) here = Here{*pick, bi, si};
                // First fit settles for the first strip with a candidate, and the check after this
                // loop stops the bin scan too. Best fit goes on through every strip.
                if (!best_fit) break;
            }
            if (!best_fit && here) break;
        }

        if (!here) {
            // Open a new strip.
            std::vector<Orient> fit;
            for (const Orient& o : O)
                if (o.iw <= U + e && o.ih <= V + e) fit.push_back(o);
            // Not even an empty board would take this part, so it is left out before a bin could
            // be opened for it.
            if (fit.empty()) {
                out.left_out.push_back(i);
                continue;
            }
            std::stable_sort(fit.begin(), fit.end(), [high](const Orient& a, const Orient& b) {
                const double ka = high ? -a.ih : a.ih;
                const double kb = high ? -b.ih : b.ih;
                if (ka != kb) return ka < kb;
                return -a.iw < -b.iw;
            });
            int where = -1;
            Orient chosen;
            // Bin position outranks orientation. Under "ff_hi", with 70 of 100 used and no gap, a
            // 20 x 40 part doesn't fit upright but goes in turned, 20 high, instead of opening
            // another bin. Width needs no test here because `fit` already passed it.
            for (int bi = 0; bi < static_cast<int>(bins.size()) && where < 0; ++bi) {
                for (const Orient& o : fit) {
                    if (bins[static_cast<std::size_t>(bi)].used + o.ih <= V + e) {
                        where = bi;
                        chosen = o;
                        break;
                    }
                }
            }
            if (where < 0) {
                if (max_bins && static_cast<int>(bins.size()) >= *max_bins) {
                    out.left_out.push_back(i);
                    continue;
                }
                bins.push_back(Bin{});
                where = static_cast<int>(bins.size()) - 1;
                chosen = fit.front();
            }
            // Taken after the possible `push_back` above, which could have invalidated an earlier
            // reference.
            Bin& bn = bins[static_cast<std::size_t>(where)];
            // The strip starts where the previous one ended and takes the opening part's height as
            // its limit for later parts.
            bn.strips.push_back(Strip{bn.used, chosen.ih, 0.0, {}});
            bn.used += chosen.ih;
            here = Here{Pick{Key{}, -1, chosen}, where, static_cast<int>(bn.strips.size()) - 1};
        }

        Strip& s = bins[static_cast<std::size_t>(here->bin)].strips[static_cast<std::size_t>(here->strip)];
        // Refers to the copy held in `here`, so it stays valid while the stacks below grow.
        const Orient& o = here->pick.o;
        int sti = here->pick.stack;
        if (sti < 0) {
            // The first part fixes the stack's width; later parts must be no wider, within EPS.
            s.stacks.push_back(Stack{s.used, o.iw, 0.0, {}});
            s.used += o.iw;
            sti = static_cast<int>(s.stacks.size()) - 1;
        }
        Stack& st = s.stacks[static_cast<std::size_t>(sti)];
        // `st.used` must still be the height below this part, so it is raised afterwards. In a
        // strip at y 40 with 10 already piled, the part lands at 50.
        st.items.push_back(Item{i, st.x, s.y + st.used, o.iw, o.ih, o.turned});
        st.used += o.ih;
    }
    return out;
}

std::vector<int> Builder::items(const Bin& bin) {
    std::vector<int> out;
    for (const auto& s : bin.strips)
        for (const auto& st : s.stacks)
            for (const auto& it : st.items) out.push_back(it.i);
    return out;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Packer

PackResult GuillotinePacker::pack(const PackRequest& req) const {
    // The attempt count comes from `checked_pack`, not directly from the request, so `_pack` must
    // use its argument.
    return layout_hunt::checked_pack(req, [&](layout_hunt::Attempts attempts) { return _pack(req, attempts); });
}

PackResult GuillotinePacker::_pack(const PackRequest& req, layout_hunt::Attempts attempts) const {
    PackResult result;
    const auto& rects = req.rects;
    const double uw = req.sheet_width - 2.0 * req.edge_margin;
    const double uh = req.sheet_height - 2.0 * req.edge_margin;
    // Written as negated comparisons so that a NaN size also returns the empty result.
    if (!(uw > 0.0) || !(uh > 0.0) || rects.empty()) return result;

    nesting::Dims dims;
    std::vector<bool> turns;
    dims.reserve(rects.size());
    turns.reserve(rects.size());
    for (const auto& r : rects) {
        dims.emplace_back(r.width, r.height);
        turns.push_back(req.rotation_allowed && r.rotation_allowed);
    }
    detail::Builder free_turns(dims, turns, uw, uh, req.cut_gap);
    // Built only when some part may turn; otherwise it would equal `free_turns`. `builders` points
    // at these locals and both builders point at `dims`, so all of them must live until the search
    // returns.
    std::optional<detail::Builder> no_turns;
    std::vector<detail::Builder*> builders{&free_turns};
    if (std::find(turns.begin(), turns.end(), true) != turns.end()) {
        no_turns.emplace(dims, std::vector<bool>(dims.size(), false), uw, uh, req.cut_gap);
        builders.push_back(&*no_turns);
    }
    // The bound takes full board sizes plus the margin, whereas the builders take the usable size.
    result.lower_bound =
        lower_limits::board_bound(dims, turns, req.sheet_width, req.sheet_height, req.cut_gap, req.edge_margin);
    const layout_hunt::Attempts n_attempts = std::max<layout_hunt::Attempts>(0, attempts);

    layout_hunt::OptimizeOptions<detail::Builder> opts;
    opts.swaps = n_attempts > 0 && rects.size() > 2;
    opts.seed = req.seed.value_or(DEFAULT_SEED);
    opts.time_limit = req.time_limit;
    opts.stats = &result.stats.search;
    // The budget is counted in placements, not attempts; a negative attempt count was raised to
    // zero above.
    auto got = layout_hunt::optimize(builders, dims, result.lower_bound,
                                     static_cast<double>(n_attempts) * SEARCH_PLACEMENTS_PER_ATTEMPT, opts);
    // The lower bound and any search statistics are still returned without a layout.
    if (!got) return result;
    result.sheets.reserve(got->bins.size());
    for (const auto& bn : got->bins) result.sheets.push_back(_sheet(bn, req));
    return result;
}

nesting::Sheet GuillotinePacker::_sheet(const Bin& bn, const PackRequest& req) {
    const auto& rects = req.rects;
    const bool rotation_allowed = req.rotation_allowed;
    const double sheet_width = req.sheet_width;
    const double sheet_height = req.sheet_height;
    const double k = req.cut_gap;
    const double ed = req.edge_margin;
    const double uw_in = sheet_width - 2.0 * ed + k;
    const double uh_in = sheet_height - 2.0 * ed + k;

    nesting::Sheet sheet(sheet_width, sheet_height);
    std::vector<nesting::StripRecord> strips;
    std::vector<nesting::CutRecord> rips, crosscuts, trims;
    const double x_lo = ed;
    // The gap added in `uw_in` comes off again, leaving the real usable edge: width 244, margin 1
    // and gap 0.3 give 242.3 and then 243.
    const double x_hi = ed + uw_in - k;
    const double y_hi = ed + uh_in - k;
    // A cut is listed only when more than one kerf of material lies between
    // its edge and the far edge of the usable board: a thinner sliver would
    // vanish in the blade, which would run out over the usable edge (and, on
    // a board turned upright, print outside it). Such a sliver goes with the
    // edge trim, as the margin does.
    const auto keeps_material = [&](double pos, double usable_end) { return usable_end - pos > k + EPS; };

    const auto order = visit_order(bn);
    // Counts strips in visiting order, so a cut's strip number matches the position in `strips`,
    // not in `bn.strips`.
    int si = 0;
    for (const VisitStrip& vs : order) {
        const Strip& s = *vs.strip;
        nesting::StripRecord rec;
        rec.y0 = ed + s.y;
        rec.h = s.h - k;
        strips.push_back(rec);
        const double y0 = ed + s.y;
        // The top edge of the strip's material. The kerf lies above it, and the next strip starts
        // at `y1 + k`.
        const double y1 = ed + s.y + s.h - k;
        // With gap 0.3, a strip top at 120.8 and the usable edge at 121 leave 0.2, so no rip is
        // listed and the strip's cuts run on to 121.
        const bool rip = keeps_material(y1, y_hi);
        if (rip) rips.push_back({0, "rip", "h", y1, {x_lo, x_hi}, std::nullopt});
        // Without its rip the strip's material reaches the usable edge.
        const double y1_cut = rip ? y1 : y_hi;
        for (const VisitStack& vst : vs.stacks) {
            const Stack& st = *vst.stack;
            const double sx0 = ed + st.x;
            const double sx1 = ed + st.x + st.w - k;
            const bool crosscut = keeps_material(sx1, x_hi);
            if (crosscut) crosscuts.push_back({0, "crosscut", "v", sx1, {y0, y1_cut}, si});
            // Without a crosscut, the stack's horizontal trims must reach the usable edge to cross
            // the whole piece.
            const double sx1_cut = crosscut ? sx1 : x_hi;
            for (const Item* it : vst.items) {
                const double w = it->iw - k;
                const double h = it->ih - k;
                const auto& src = rects.at(static_cast<std::size_t>(it->i));
                // A fresh copy, so the request's rectangles keep their own size and position.
                // Width and height are then replaced by the sizes as laid, which are swapped for a
                // turned part.
                auto copy = std::make_shared<nesting::Rectangle>(
                    src.width, src.height, src.name, src.component,
                    src.rotation_allowed ? rotation_allowed : false, src.original_body);
                copy->rotated = it->turned;
                copy->width = w;
                copy->height = h;
                copy->x = ed + it->x;
                copy->y = ed + it->y;
                sheet.add_rectangle(std::move(copy));
                // A part that reaches the strip's top is already freed there by the rip, so it
                // needs no horizontal trim.
                const bool below_top = it->y + it->ih < s.y + s.h - EPS;
                const bool trim_h = below_top && keeps_material(ed + it->y + h, y_hi);
                if (trim_h) trims.push_back({0, "trim", "h", ed + it->y + h, {sx0, sx1_cut}, si});
                // The vertical trim stops where the piece ends: at the part's own horizontal trim,
                // at the usable edge if that trim was dropped as a sliver, or at the strip's top.
                // It is listed after the horizontal trim because it divides the piece that one
                // separates.
                const double top = trim_h ? ed + it->y + h : below_top ? y_hi : y1_cut;
                if (it->iw < st.w - EPS && keeps_material(ed + it->x + w, x_hi))
                    trims.push_back({0, "trim", "v", ed + it->x + w, {ed + it->y, top}, si});
            }
        }
        ++si;
    }
    sheet.strips = std::move(strips);
    sheet.cut_gap = k;
    // The zero `seq` values given above are replaced here, once the three lists are complete.
    sheet.cuts = number_cuts(std::move(rips), std::move(crosscuts), std::move(trims));
    return sheet;
}

}  // namespace orvane::saw_stages
