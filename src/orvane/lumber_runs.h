// Lumber parts cut from stock sticks of one length by first-fit decreasing.
// Centimetres throughout.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "orvane/cut_gap.h"
#include "orvane/nesting.h"

namespace orvane::lumber_runs {

inline constexpr double DEFAULT_STOCK_CM = 243.84;
inline constexpr CutGap DEFAULT_CUT_GAP = cut_gap::TABLE_SAW;
inline constexpr double CM_PER_FOOT = 30.48;
namespace detail {
using nesting::EPS;
}

using Piece = std::pair<double, std::string>;  // (length in cm, label)

class Stick {
public:
    Stick(double stock_length, CutGap cut_gap);

    double stock_length;
    CutGap cut_gap;
    std::vector<Piece> pieces;  // in cutting order

    // Piece lengths plus one cut gap between neighbours; 0 without pieces.
    double used() const;
    double remaining() const;
    bool can_fit(double length) const;
    void add(double length, std::string label);
};

struct LumberStats {
    double stock_length = 0.0;
    CutGap cut_gap = CutGap::from_cm(0.0);
    int part_count = 0;
    int stick_count = 0;
    double total_stock_cm = 0.0;
    double used_cm = 0.0;
    double waste_cm = 0.0;
    double utilization = 0.0;  // a fraction
    std::vector<Piece> oversize;
};

struct Summary {
    int stick_count = 0;
    double total_stock_cm = 0.0;
    double total_stock_ft = 0.0;
    double used_cm = 0.0;
    double utilization = 0.0;
};

// Throws std::invalid_argument for a negative or non-finite cut gap (pieces
// would overlap on the stick).
std::pair<std::vector<Stick>, LumberStats> optimize_linear(const std::vector<Piece>& parts,
                                                           double stock_length = DEFAULT_STOCK_CM,
                                                           CutGap cut_gap = DEFAULT_CUT_GAP);

Summary summarize(const std::vector<Stick>& sticks, double stock_length = DEFAULT_STOCK_CM);

}  // namespace orvane::lumber_runs
