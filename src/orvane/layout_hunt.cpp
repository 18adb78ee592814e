/*
 * Supplies the sort orders that the search starts from, judges finished layouts and guards what a
 * packer hands back. A pack request passes through the gap and margin test, then the search, then
 * the geometric check. A layout that fails is replaced by one from a zero-attempt search, which is
 * checked in the same way. Boards therefore leave here either checked or not at all.
 */
#include "orvane/layout_hunt.h"

#include <cmath>
#include <map>
#include <tuple>

#include "util/format.h"
#include "util/numeric.h"

namespace orvane::layout_hunt {

// The count and sequence matter to callers: pack_pool draws an index from 0 to 5, and sweep keeps
// the earlier order when two layouts tie.
std::vector<Order> base_orders(const Dims& dims, const Order& items) {
    struct Keyed {
        int i;
        double k1, k2, k3;
    };
    auto sorted = [&](auto key_of) {
        std::vector<Keyed> v;
        v.reserve(items.size());
        for (int i : items) {
            const double w = dims[i].first;
            const double h = dims[i].second;
            auto [a, b, c] = key_of(w, h);
            v.push_back({i, a, b, c});
        }
        // Ending on the part index makes equal keys independent of the sequence in `items`, so
        // results repeat.
        std::stable_sort(v.begin(), v.end(), [](const Keyed& x, const Keyed& y) {
            return std::tie(x.k1, x.k2, x.k3, x.i) < std::tie(y.k1, y.k2, y.k3, y.i);
        });
        Order o;
        o.reserve(v.size());
        for (const auto& e : v) o.push_back(e.i);
        return o;
    };
    std::vector<Order> out;
    out.reserve(6);
    // Keys are negated to put large parts first. Sizes 4x3 and 6x2 tie at -12, then -6 sorts
    // before -4, so 6x2 leads.
    out.push_back(sorted([](double w, double h) { return std::tuple{-(w * h), -std::max(w, h), 0.0}; }));
    out.push_back(sorted([](double w, double h) { return std::tuple{-std::max(w, h), -(w * h), 0.0}; }));
    out.push_back(sorted([](double w, double h) { return std::tuple{-std::min(w, h), -(w * h), 0.0}; }));
    out.push_back(sorted([](double w, double h) { return std::tuple{-(w + h), 0.0, 0.0}; }));
    out.push_back(sorted([](double w, double h) { return std::tuple{-h, -w, 0.0}; }));
    out.push_back(sorted([](double w, double h) { return std::tuple{-w, -h, 0.0}; }));
    return out;
}

bool layout_ok(const std::vector<nesting::Sheet>& sheets, const std::vector<nesting::Rectangle>& rects,
               double sheet_w, double sheet_h, double cut_gap, double edge, double tol) {
    // A negative gap or margin would let overlapping or protruding parts pass.
    if (!std::isfinite(cut_gap) || !std::isfinite(edge) || !std::isfinite(sheet_w) || !std::isfinite(sheet_h) ||
        cut_gap < 0.0 || edge < 0.0)
        return false;
    using Key = std::tuple<const void*, std::string, double, double>;
    auto key_of = [](const nesting::Rectangle& r, double w, double h) {
        return Key{r.original_body.get(), r.name, util::round_half_even(w, 6), util::round_half_even(h, 6)};
    };
    std::map<Key, int> placed;
    for (const auto& sheet : sheets) {
        const std::vector<nesting::RectPtr> board = sheet.rectangles;
        for (const auto& rp : board) {
            if (!rp) return false;
            const auto& r = *rp;
            // This also keeps NaN out of the map keys, where it would break the ordering.
            if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height))
                return false;
            if (r.x < edge - tol || r.y < edge - tol) return false;
            if (r.x + r.width > sheet_w - edge + tol || r.y + r.height > sheet_h - edge + tol) return false;
            if (r.rotated && !r.rotation_allowed) return false;
            // A turned part stores swapped sides, so they are swapped back: a 30x50 part lying as
            // 50x30 still counts as 30x50.
            ++placed[r.rotated ? key_of(r, r.height, r.width) : key_of(r, r.width, r.height)];
        }
        for (std::size_t a = 0; a < board.size(); ++a) {
            const auto& ra = *board[a];
            for (std::size_t b = a + 1; b < board.size(); ++b) {
                const auto& rb = *board[b];
                // The largest signed distance along either axis; it is negative when the parts
                // overlap. Two 10x5 parts at x 0 and 12, same y, give max(2, -22, -5, -5) = 2.
                const double gap = std::max({rb.x - (ra.x + ra.width), ra.x - (rb.x + rb.width),
                                             rb.y - (ra.y + ra.height), ra.y - (rb.y + rb.height)});
                if (gap < cut_gap - tol) return false;
            }
        }
    }
    std::map<Key, int> wanted;
    for (const auto& r : rects) {
        if (!std::isfinite(r.width) || !std::isfinite(r.height)) return false;
        ++wanted[key_of(r, r.width, r.height)];
    }
    // Comparing counts catches missing, extra and duplicated parts, while identical parts may
    // stand in for each other.
    return placed == wanted;
}

PackResult checked_pack(const PackRequest& req, const std::function<PackResult(Attempts)>& search) {
    require_gap_and_margin(req.cut_gap, req.edge_margin);
    const auto ok = [&](const std::vector<nesting::Sheet>& sheets) {
        return layout_ok(sheets, req.rects, req.sheet_width, req.sheet_height, req.cut_gap, req.edge_margin);
    };
    PackResult result = search(req.attempts);
    if (result.sheets.empty()) return result;
    if (ok(result.sheets)) {
        result.layout_ok = true;
        return result;
    }
    result = search(0);
    // Set after the assignment above, which replaces the whole result, statistics included.
    result.stats.invalid_search_layout = true;
    if (result.sheets.empty()) return result;
    if (ok(result.sheets)) {
        result.layout_ok = true;
        return result;
    }
    // Only the boards are dropped; the bound and statistics of the second search remain.
    result.sheets.clear();
    return result;
}

Attempts whole_attempts(double attempts) {
    // Far above any useful budget, and small enough that the budget in
    // placements stays exact in a double.
    constexpr double cap = 1e12;
    if (!std::isfinite(attempts) || !(attempts > 0.0)) return 0;
    // Capping comes before the cast, since converting an out-of-range double is undefined. 2.9
    // gives 2, and 0.5 gives 0.
    return static_cast<Attempts>(std::min(std::trunc(attempts), cap));
}

void require_gap_and_margin(double cut_gap, double edge) {
    // NaN compares false with `< 0.0`, so the finite test is needed too; zero is accepted.
    if (!std::isfinite(cut_gap) || cut_gap < 0.0)
        throw std::invalid_argument(util::format("cut gap must be a number not below 0 (got %s)", cut_gap));
    if (!std::isfinite(edge) || edge < 0.0)
        throw std::invalid_argument(util::format("edge margin must be a number not below 0 (got %s)", edge));
}

}  // namespace orvane::layout_hunt
