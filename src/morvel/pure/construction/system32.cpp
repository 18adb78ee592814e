/*
 * Works out drilling heights for a panel and fits shelves and hinge cups to them. hole_column lays
 * out the ascending row, shelf_positions picks holes from such a row through snap, and
 * cups_on_column looks for pairs in the list of unoccupied holes its caller passes. No state is
 * kept between calls. Holes, plate holes and pair middles are rounded to 6 decimals, which lets
 * callers compare them with plain decimal values; the tolerances in the comparisons absorb what
 * binary fractions leave over.
 */
#include "morvel/pure/construction/system32.h"

#include <algorithm>
#include <cmath>

#include "util/format.h"
#include "util/numeric.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace morvel::system32 {

namespace {

void pitch_warning(const std::string& shown, std::vector<std::string>* warnings) {
    if (warnings) warnings->push_back(util::format("Warning: hole pitch %s is not usable. Using %.1fcm", shown, PITCH_CM));
}

}  // namespace

double usable_pitch(const util::Json& value, std::vector<std::string>* warnings) {
    if (value.is_number() && !value.is_boolean()) {
        const double p = value.get<double>();
        if (std::isfinite(p) && p >= MIN_PITCH_CM) return p;
    }
    pitch_warning(value.is_null() ? std::string("missing") : value.dump(), warnings);
    return PITCH_CM;
}

std::vector<double> hole_column(double z_lo, double z_hi, double first, double pitch,
                                std::vector<std::string>* warnings) {
    std::vector<double> out;
    if (!(pitch > 0.0) || z_hi < z_lo) return out;  // also refuses a NaN pitch
    // A NaN bound slips through the z_hi < z_lo test, since comparisons with NaN are false, so it
    // is stopped here before the arithmetic.
    if (!std::isfinite(z_lo) || !std::isfinite(z_hi) || !std::isfinite(first)) return out;
    if (!std::isfinite(pitch) || pitch < MIN_PITCH_CM) {
        pitch_warning(util::repr(pitch), warnings);
        pitch = PITCH_CM;
    }
    // k stays 0 for a range that begins at or below the first hole, so the row never starts under
    // it. With z_lo 2.05, first 0.95 and pitch 3.2, k is floor(1.1 / 3.2) = 0, and one step below
    // reaches 4.15.
    long long k = 0;
    if (z_lo > first) {
        // A range this many pitches above the first hole is no drilling row (a
        // wild first-hole value): the count would not fit, nor would the walk
        // below move at that magnitude.
        const double kd = std::floor((z_lo - first) / pitch);
        // Negated so that NaN is refused too; casting a double too large for long long would be
        // undefined.
        if (!(kd < 1e12)) return out;
        k = static_cast<long long>(kd);
    }
    double z = first + static_cast<double>(k) * pitch;
    for (int steps = 0; z < z_lo - 1e-9; ++steps) {
        if (steps == 8) return out;  // the pitch no longer moves z
        z += pitch;
    }
    // z itself stays unrounded, so rounding the stored holes does not add up along the row.
    while (z <= z_hi + 1e-9 && out.size() < MAX_HOLES) {
        out.push_back(util::round_half_even(z, 6));
        z += pitch;
    }
    return out;
}

double snap(double z, const std::vector<double>& column) {
    if (column.empty()) return z;
    double best = column.front();
    double best_d = std::fabs(best - z);
    for (std::size_t i = 1; i < column.size(); ++i) {
        const double h = column[i];
        const double d = std::fabs(h - z);
        if (d < best_d || (d == best_d && h < best)) {
            best = h;
            best_d = d;
        }
    }
    return best;
}

ShelfPlan shelf_positions(int shelf_count, double cab_height, double cab_thickness, double pin_seat,
                          const std::vector<double>& column) {
    ShelfPlan plan;
    if (shelf_count <= 0) return plan;
    const double avail = cab_height - 2.0 * cab_thickness;
    const double spacing = avail / (shelf_count + 1);
    if (!(avail > 0.0)) {
        // No clear height: every shelf would land on or below the one before.
        for (int i = 1; i <= shelf_count; ++i) plan.not_fitted.push_back(i);
    } else if (column.empty()) {
        for (int i = 0; i < shelf_count; ++i) plan.heights.push_back(cab_thickness + spacing * (i + 1));
    } else {
        std::vector<double> col = column;
        std::sort(col.begin(), col.end());
        std::vector<double> holes;
        for (int i = 0; i < shelf_count; ++i) {
            const double even = cab_thickness + spacing * (i + 1);
            double h = snap(even - pin_seat, col);
            // Less-or-equal, not equal: after a push the next shelf's nearest hole can lie below
            // the last one taken.
            if (!holes.empty() && h <= holes.back() + 1e-9) {
                const double prev = holes.back();
                auto it = std::find_if(col.begin(), col.end(), [&](double c) { return c > prev + 1e-9; });
                if (it == col.end()) {
                    plan.not_fitted.push_back(i + 1);
                    // holes is unchanged here, so the shelves after this one are measured against
                    // the same last hole.
                    continue;
                }
                h = *it;
            }
            holes.push_back(h);
        }
        for (double h : holes) plan.heights.push_back(h + pin_seat);
    }
    if (!plan.not_fitted.empty()) {
        std::vector<std::string> numbers;
        for (int i : plan.not_fitted) numbers.push_back(std::to_string(i));
        plan.warning = util::format("%d of %d shelves did not fit and were left out (shelf %s)",
                                    static_cast<long>(plan.not_fitted.size()), shelf_count,
                                    util::join(numbers, ", "));
    }
    return plan;
}

std::pair<double, double> plate_holes(double cup_z, double spacing) {
    return {util::round_half_even(cup_z - spacing / 2.0, 6), util::round_half_even(cup_z + spacing / 2.0, 6)};
}

std::vector<double> cups_on_column(const std::vector<double>& cup_zs, const std::vector<double>& free_holes,
                                   double spacing, double max_move, const std::vector<double>& pins, double lo,
                                   double hi) {
    constexpr double eps = 1e-6;
    std::vector<double> middles;
    // Written k + 1 < size() because size() - 1 would wrap round on an empty list. A pin missing
    // from the list leaves its neighbours two pitches apart, so no pair spans it.
    for (std::size_t k = 0; k + 1 < free_holes.size(); ++k)
        if (std::abs(free_holes[k + 1] - free_holes[k] - spacing) < eps)
            middles.push_back(util::round_half_even((free_holes[k] + free_holes[k + 1]) / 2.0, 6));
    std::vector<double> out;
    out.reserve(cup_zs.size());
    for (double cz : cup_zs) {
        // With spacing 3.2 and max_move 1.6 this catches cups less than 3.2 from a pin, and their
        // reach grows from 1.6 to 4.8.
        const bool by_shelf = std::any_of(pins.begin(), pins.end(),
                                          [&](double p) { return std::abs(p - cz) < spacing / 2 + max_move - eps; });
        const double reach = by_shelf ? max_move + spacing : max_move;
        double best = cz, best_d = reach + eps;
        bool found = false;
        for (double m : middles) {
            if (by_shelf && (m < lo - eps || m > hi + eps)) continue;
            const double d = std::abs(m - cz);
            // The first middle may lie right at the reach; a later one must be nearer by more than
            // 1e-9, so on a tie the lower stays, the middles being ascending.
            if (d < best_d - 1e-9 || (!found && d <= best_d)) {
                best = m, best_d = d, found = true;
            }
        }
        out.push_back(best);
    }
    return out;
}

}  // namespace morvel::system32
