/*
 * Turns a standard's "thickness" section into a sorted list of boards, which the lookup and the
 * text in millimetres then take as input.
 */
#include "morvel/pure/standards_store/sheet_stock.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "util/format.h"

namespace morvel::sheet_stock {

std::vector<double> stocked_thicknesses_cm(const standards::Record& standard) {
    std::vector<double> out;
    const standards::Record* section = standards::find_in(standard, "thickness");
    if (!section || !section->is_object()) return out;
    for (const auto key : PANEL_KEYS) {
        const auto it = section->find(std::string(key));
        // to_real turns true into 1.0, which would pass as a 1 cm board.
        if (it == section->end() || it->is_boolean()) continue;
        double t = 0.0;
        try {
            t = standards::to_real(*it);
        } catch (const std::exception&) {
            continue;  // not a number: no stock of it
        }
        // Checking against what is already kept merges near-equal entries: with 1.8 held, 1.803 is
        // skipped and 1.806 added. Sorting comes later, so the order of PANEL_KEYS decides which
        // of two stays.
        if (std::isfinite(t) && t > 0.0 && !is_stocked(t, out)) out.push_back(t);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<double> stocked_thicknesses_cm() { return stocked_thicknesses_cm(standards::active()); }

bool is_stocked(double thickness_cm, const std::vector<double>& stocked, double tolerance_cm) {
    return std::any_of(stocked.begin(), stocked.end(),
                       [&](double s) { return std::abs(s - thickness_cm) < tolerance_cm; });
}

std::string list_text_mm(const std::vector<double>& stocked) {
    std::string out;
    for (double t : stocked) out += (out.empty() ? "" : ", ") + util::format("%g", t * 10.0);
    return out.empty() ? "none" : out + " mm";
}

}  // namespace morvel::sheet_stock
