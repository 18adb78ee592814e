/*
 * Assigns lengths to stock sticks, longest first, putting each on the earliest opened stick with
 * room and opening another when none has any. A Stick stores only its pieces and derives the used
 * length from them on each call, so can_fit reflects the latest add. optimize_linear also gathers
 * the totals, and summarize rebuilds a shorter set from finished sticks.
 */
#include "orvane/lumber_runs.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "util/format.h"
#include "util/numeric.h"

namespace orvane::lumber_runs {

using detail::EPS;

Stick::Stick(double stock_length_, CutGap cut_gap_) : stock_length(stock_length_), cut_gap(cut_gap_) {}

double Stick::used() const {
    // Guards the subtraction below: size() is unsigned, so size() - 1 would wrap to a huge count.
    if (pieces.empty()) return 0.0;
    util::NeumaierSum s;
    for (const auto& p : pieces) s.add(p.first);
    return s.value() + cut_gap.cm() * static_cast<double>(pieces.size() - 1);
}

double Stick::remaining() const { return stock_length - used(); }

bool Stick::can_fit(double length) const {
    // Only a piece that follows another pays for a cut: with 10 of stock, a 6 on it and a gap of
    // 0.5, the next may be up to 3.5.
    return remaining() + EPS >= length + (pieces.empty() ? 0.0 : cut_gap.cm());
}

// Does not check for room; callers ask can_fit first or use a fresh stick.
void Stick::add(double length, std::string label) { pieces.emplace_back(length, std::move(label)); }

std::pair<std::vector<Stick>, LumberStats> optimize_linear(const std::vector<Piece>& parts, double stock_length,
                                                           CutGap cut_gap) {
    if (!std::isfinite(cut_gap.cm()) || cut_gap.cm() < 0.0)
        throw std::invalid_argument(util::format("cut gap must be a number not below 0 (got %s)", cut_gap.cm()));
    std::vector<Piece> placeable;
    LumberStats st;
    st.stock_length = stock_length;
    st.cut_gap = cut_gap;
    for (const auto& p : parts) {
        if (!(p.first > EPS)) continue;  // zero, negative and NaN lengths are dropped
        // Same tolerance as can_fit, so whatever passes here fits an empty stick and can be added
        // to a new one unchecked.
        if (p.first > stock_length + EPS)
            st.oversize.push_back(p);
        else
            placeable.push_back(p);
    }
    // Breaking ties by label makes the result independent of the input order.
    std::stable_sort(placeable.begin(), placeable.end(), [](const Piece& a, const Piece& b) {
        if (a.first != b.first) return a.first > b.first;
        return a.second < b.second;  // byte order; labels are UTF-8
    });
    std::vector<Stick> sticks;
    for (const auto& p : placeable) {
        bool placed = false;
        for (auto& s : sticks)
            if (s.can_fit(p.first)) {
                s.add(p.first, p.second);
                placed = true;
                break;
            }
        if (!placed) {
            sticks.emplace_back(stock_length, cut_gap);
            sticks.back().add(p.first, p.second);
        }
    }
    util::NeumaierSum used;
    for (const auto& s : sticks) {
        used.add(s.used());
        st.part_count += static_cast<int>(s.pieces.size());
    }
    st.stick_count = static_cast<int>(sticks.size());
    st.total_stock_cm = stock_length * st.stick_count;
    st.used_cm = used.value();
    // used_cm already contains the cut gaps, so waste is just the leftover stick ends.
    st.waste_cm = st.total_stock_cm - st.used_cm;
    // Without sticks the total is 0, and the guard avoids dividing by it.
    st.utilization = st.total_stock_cm > EPS ? st.used_cm / st.total_stock_cm : 0.0;
    return {std::move(sticks), std::move(st)};
}

Summary summarize(const std::vector<Stick>& sticks, double stock_length) {
    Summary s;
    s.stick_count = static_cast<int>(sticks.size());
    // Uses the argument, not the sticks' own stock_length, so callers must pass the length the
    // sticks were made with.
    s.total_stock_cm = s.stick_count * stock_length;
    util::NeumaierSum used;
    for (const auto& k : sticks) used.add(k.used());
    s.used_cm = used.value();
    s.total_stock_ft = s.total_stock_cm / CM_PER_FOOT;
    s.utilization = s.total_stock_cm > EPS ? s.used_cm / s.total_stock_cm : 0.0;
    return s;
}

}  // namespace orvane::lumber_runs
