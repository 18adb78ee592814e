/*
 * Works out board counts that no layout can beat. board_bound turns real part sizes into lists of
 * orientations, once per gap, and lower_bound drops the orientations the board cannot hold before
 * taking the largest of three separate arguments: total area, parts that cannot share a board, and
 * areas reweighted by dual feasible functions. Each argument holds by itself, so taking a maximum
 * is sound. Tolerances lean towards fewer boards, because a result that is too low is merely weak
 * while one that is too high is false.
 */
#include "orvane/lower_limits.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "util/numeric.h"

namespace orvane::lower_limits {

using detail::EPS;

namespace {

// The whole boards that a quotient of areas asks for. A quotient that is not
// a number (areas too large for a double, inf over inf) claims nothing: 0 is
// a bound that always holds. One past int's range is still a true bound when
// clamped to int's largest.
int ceil_boards(double x) {
    if (!std::isfinite(x)) return 0;
    // The small subtraction keeps summation noise from asking for another board: 3.00000001 gives
    // 3, while 3.000001 still gives 4.
    if (auto n = util::checked_int(std::ceil(x - 1e-7))) return *n;
    return x > 0 ? std::numeric_limits<int>::max() : 0;
}

// Needs at least one orientation, since o[0] is read unchecked; lower_bound passes on no empty
// list.
double min_area(const std::vector<Orientation>& o) {
    double a = o[0].first * o[0].second;
    for (std::size_t k = 1; k < o.size(); ++k) a = std::min(a, o[k].first * o[k].second);
    return a;
}

}  // namespace

int board_bound(const nesting::Dims& dims, const std::vector<bool>& turns, double sheet_w, double sheet_h,
                double cut_gap, double edge) {
    int best = 0;
    std::vector<double> gaps;
    if (cut_gap > 0)
        gaps = {cut_gap, 0.0};
    else
        gaps = {0.0};
    // Parts past the end of the shorter list are left out, which can only lower the bound.
    const std::size_t n = std::min(dims.size(), turns.size());
    // Dropping the gap only makes parts easier to place, so the gapless bound also holds for the
    // real problem and the larger result may be kept.
    for (double g : gaps) {
        // With width 100, edge 1 and gap 0.5 this is 98.5; two parts 49 wide become 49.5 each, 99
        // together, and no longer fit side by side.
        const double bw = sheet_w - 2 * edge + g;
        const double bh = sheet_h - 2 * edge + g;
        Items lists;
        lists.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto [w, h] = dims[i];
            std::vector<Orientation> o{{w + g, h + g}};
            if (turns[i] && std::abs(w - h) > EPS) o.emplace_back(h + g, w + g);
            lists.push_back(std::move(o));
        }
        best = std::max(best, lower_bound(lists, bw, bh));
    }
    return best;
}

int lower_bound(const Items& items, double bw, double bh) {
    Items fit;
    fit.reserve(items.size());
    for (const auto& o : items) {
        std::vector<Orientation> keep;
        // An orientation that cannot be used must go, because dff_bound counts each part at its
        // cheapest one and would be weakened by it.
        for (const auto& [w, h] : o)
            if (w <= bw + EPS && h <= bh + EPS) keep.emplace_back(w, h);
        if (keep.empty()) return 0;
        fit.push_back(std::move(keep));
    }
    if (fit.empty()) return 0;
    return std::max({area_bound(fit, bw, bh), big_parts_bound(fit, bw, bh), dff_bound(fit, bw, bh)});
}

// Two upright rectangles that do not overlap can be parted by a vertical or a horizontal line, so
// testing side by side and stacked for each pair of orientations settles the question.
bool _fits_together(const std::vector<Orientation>& oa, const std::vector<Orientation>& ob, double bw, double bh) {
    for (const auto& [a1, b1] : oa)
        for (const auto& [a2, b2] : ob) {
            if (a1 + a2 <= bw + EPS && std::max(b1, b2) <= bh + EPS) return true;
            if (b1 + b2 <= bh + EPS && std::max(a1, a2) <= bw + EPS) return true;
        }
    return false;
}

int area_bound(const Items& items, double bw, double bh) {
    if (items.empty()) return 0;
    util::NeumaierSum s;
    for (const auto& o : items) s.add(min_area(o));
    return ceil_boards(s.value() / (bw * bh));
}

// Collects parts of which no two can share a board, so each needs its own, then asks how many more
// boards the other parts need once the free area on those is used up. Ten 5 x 5 parts on 10 x 10:
// one big part, 225 of other area, 75 free, so 1 + ceil(1.5) = 3.
int big_parts_bound(const Items& items, double bw, double bh) {
    if (items.empty()) return 0;
    const std::size_t n = items.size();
    std::vector<double> areas(n);
    for (std::size_t i = 0; i < n; ++i) areas[i] = min_area(items[i]);
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Any order yields a valid set; starting with the largest areas favours parts that exclude
    // others. Ties keep their input order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return -areas[a] < -areas[b]; });
    std::vector<std::size_t> big;
    for (std::size_t i : order) {
        bool shares = false;
        for (std::size_t j : big)
            if (_fits_together(items[i], items[j], bw, bh)) {
                shares = true;
                break;
            }
        if (!shares) big.push_back(i);
    }
    const double board = bw * bh;
    util::NeumaierSum left, all, in_big;
    for (std::size_t j : big) left.add(board - areas[j]);
    for (double a : areas) all.add(a);
    for (std::size_t j : big) in_big.add(areas[j]);
    const double rest = all.value() - in_big.value();
    // The floor of 0 matters when free area exceeds the rest: three locked 6 x 6 parts on 10 x 10
    // give -192 / 100, which rounds up to -1 and would turn 3 boards into 2.
    const long long total = static_cast<long long>(big.size()) + std::max(0, ceil_boards((rest - left.value()) / board));
    return static_cast<int>(std::min<long long>(total, std::numeric_limits<int>::max()));
}

double _ident(double x) { return x; }

// Sizes above 1 - eps count as a full board side, as nothing of at least eps fits beside them, and
// sizes below eps count as nothing. With 0.3, 0.8 becomes 1, 0.2 becomes 0 and 0.7 stays. Needs
// eps of at most 0.5, which family_thresholds ensures.
Dff _u_eps(double eps) {
    return [eps](double x) {
        if (x > (1.0 - eps) + 1e-12) return 1.0;
        if (x < eps - 1e-12) return 0.0;
        return x;
    };
}

Dff _u_k(int k) {
    return [k](double x) {
        const double v = x * (k + 1);
        const double n = std::nearbyint(v);  // halfway to even in the default rounding mode
        // Exact multiples of 1 / (k + 1) must keep their size: for k = 2, three thirds fill a
        // side, but rounding each to 1 / 2 would count 1.5.
        if (std::abs(v - n) < 1e-9) return x;
        return std::floor(v) / k;
    };
}

std::vector<double> family_thresholds(const std::vector<double>& values, int max_eps) {
    std::vector<double> c;
    for (double v : values)
        if (v > 0.0 && v <= 0.5) c.push_back(util::round_half_even(v, 6));
    std::sort(c.begin(), c.end());
    c.erase(std::unique(c.begin(), c.end()), c.end());
    if (static_cast<int>(c.size()) > max_eps) {
        // Samples evenly over the sorted values: 20 values cut to 12 give a step of 1.67 and
        // indexes 0, 1, 3, 5 and so on. Skipped thresholds can only weaken the bound.
        const double step = static_cast<double>(c.size()) / max_eps;
        std::vector<double> kept;
        for (int i = 0; i < max_eps; ++i) kept.push_back(c[static_cast<std::size_t>(i * step)]);
        c = std::move(kept);
    }
    return c;
}

std::vector<Dff> family(const std::vector<double>& values, int max_eps) {
    std::vector<Dff> f{_ident};
    for (double e : family_thresholds(values, max_eps)) f.push_back(_u_eps(e));
    for (int k = 1; k <= 6; ++k) f.push_back(_u_k(k));
    return f;
}

int dff_bound(const Items& items, double bw, double bh, int max_eps, std::size_t max_parts) {
    // Work grows with function pairs times parts; with the default max_eps an axis has up to 19
    // functions, hence 361 pairs. Giving up with 0 is still a true bound.
    if (items.empty() || items.size() > max_parts) return 0;
    std::vector<double> xs, ys;
    for (const auto& o : items)
        for (std::size_t k = 0; k < o.size() && k < 2; ++k) {
            xs.push_back(o[k].first / bw);
            ys.push_back(o[k].second / bh);
        }
    const auto fx = family(xs, max_eps);
    const auto fy = family(ys, max_eps);
    // Mapped sizes: tx[f][flat orientation index].
    auto apply = [](const std::vector<Dff>& fam, const std::vector<double>& vals) {
        std::vector<std::vector<double>> t(fam.size(), std::vector<double>(vals.size()));
        for (std::size_t f = 0; f < fam.size(); ++f)
            for (std::size_t v = 0; v < vals.size(); ++v) t[f][v] = fam[f](vals[v]);
        return t;
    };
    const auto tx = apply(fx, xs);
    const auto ty = apply(fy, ys);
    std::vector<int> count;  // orientations per part (at most two)
    for (const auto& o : items) count.push_back(static_cast<int>(std::min<std::size_t>(o.size(), 2)));
    int best = 0;
    // Any pair of functions gives weights that total at most 1 on one board, so their sum bounds
    // the count. Four locked 6 x 4 parts on 10 x 10 cover 0.96 by area, but _u_k(1) lifts width
    // 0.6 to 1, making 4 * 0.4 = 1.6 and so 2 boards.
    for (const auto& p : tx)
        for (const auto& q : ty) {
            double s = 0.0;
            std::size_t at = 0;
            for (int c : count) {
                const double first = p[at] * q[at];
                if (c == 1)
                    s += first;
                else {
                    const double second = p[at + 1] * q[at + 1];
                    // The layout may choose either orientation, so only the smaller weight can be
                    // claimed.
                    s += second < first ? second : first;
                }
                at += c;
            }
            const int v = ceil_boards(s);
            if (v > best) best = v;
        }
    return best;
}

}  // namespace orvane::lower_limits
