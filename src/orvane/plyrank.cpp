/*
 * Builds the key by which finished layouts are compared, from the board count, the least used area
 * and the shared edge length. The edge length comes from testing each pair of parts within a
 * board, so parts on different boards never add to it.
 */
#include "orvane/plyrank.h"

#include <algorithm>
#include <cmath>

#include "util/numeric.h"

namespace orvane::plyrank {

double shared_edge_length(const std::vector<nesting::Sheet>& sheets, double cut_gap, double tol) {
    double total = 0.0;
    for (const auto& sheet : sheets) {
        const std::vector<nesting::RectPtr> parts = sheet.rectangles;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const auto& a = *parts[i];
            const double ax1 = a.x + a.width;
            const double ay1 = a.y + a.height;
            for (std::size_t j = i + 1; j < parts.size(); ++j) {
                const auto& b = *parts[j];
                const double bx1 = b.x + b.width;
                const double by1 = b.y + b.height;
                const bool side_by_side =
                    std::abs(ax1 + cut_gap - b.x) <= tol || std::abs(bx1 + cut_gap - a.x) <= tol;
                if (side_by_side) {
                    const double len = std::min(ay1, by1) - std::max(a.y, b.y);
                    // The y ranges overlap by this much; a negative value means the parts miss
                    // each other and counts as 0.
                    total += len < 0 ? 0.0 : len;
                }
                const bool stacked = std::abs(ay1 + cut_gap - b.y) <= tol || std::abs(by1 + cut_gap - a.y) <= tol;
                if (stacked) {
                    const double len = std::min(ax1, bx1) - std::max(a.x, b.x);
                    total += len < 0 ? 0.0 : len;
                }
            }
        }
    }
    return total;
}

RankKey plyrank(const std::vector<nesting::Sheet>& sheets, double cut_gap) {
    double low = 0.0;
    bool first = true;
    for (const auto& sheet : sheets) {
        util::NeumaierSum s;
        for (const auto& r : sheet.rectangles) s.add(r->width * r->height);
        // The first sheet has to set the minimum, because no area would fall below the initial 0.
        // Without sheets it stays 0.
        if (first || s.value() < low) low = s.value();
        first = false;
    }
    // Tuples compare left to right, so the edge length only decides between layouts equal in the
    // first two.
    return {static_cast<int>(sheets.size()), low, -shared_edge_length(sheets, cut_gap)};
}

}  // namespace orvane::plyrank
