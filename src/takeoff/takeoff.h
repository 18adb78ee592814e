// The cut-list engine's front: one `TakeoffGenerator` serves one cut-list or
// pricing run. The work lives in three parts, each in its own source pair:
//
//   takeoff/parts       part records, the stock identity and key, body reads
//                       and extraction, the stock-combination scan, the
//                       lumber plan (PartList);
//   takeoff/reports     the cut-list CSV report and its sections, the panels
//                       CSV (free functions over a PartList);
//   takeoff/nest_drive  the services, the per-stock nesting drive and its
//                       statistics (NestDrive).
//
// The generator holds a run's part records (PartList) and what its nesting
// found (NestDrive), the design and the services, and forwards each
// operation to the part that does it.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "takeoff/nest_drive.h"
#include "takeoff/parts.h"
#include "takeoff/reports.h"

namespace host::fusion {
class Design;
}  // namespace host::fusion

namespace takeoff {

class TakeoffGenerator : public PartList, public NestDrive {
public:
    explicit TakeoffGenerator(std::shared_ptr<host::fusion::Design> design = nullptr, units::Unit unit_type = units::Unit::Cm,
                              Services services = Services::defaults());

    std::shared_ptr<host::fusion::Design> design;
    Services services;

    // Lumber, through the run's stick cutter.
    std::pair<std::vector<LumberStick>, std::optional<LumberStats>> build_lumber_plan(
        std::optional<double> stock_length_cm = {}, std::optional<orvane::CutGap> cut_gap = {}) {
        return PartList::build_lumber_plan(services.optimize_linear, stock_length_cm, cut_gap);
    }

    // Report
    std::string _measure_cell(double value) const { return reports::measure_cell(unit_type, value); }
    WriteOutcome generate_csv_report(const std::string& output_path,
                                     const std::optional<std::vector<Sheet>>& sheets = {}) const {
        return reports::csv_report(*this, output_path, sheets, oversize_parts);
    }
    WriteOutcome generate_panel_csv(const std::vector<Sheet>& sheets, const std::string& output_path) const {
        return reports::panel_csv(*this, sheets, output_path);
    }
    std::vector<std::string> _panel_block(const std::string& idx, const Sheet& sheet,
                                          const std::optional<std::string>& code = {}) const {
        return reports::panel_block(*this, idx, sheet, code);
    }
    std::vector<std::pair<ComponentPtr, int>> _grouped_parts() const { return reports::grouped_parts(*this); }
    std::string _build_csv(const std::optional<std::vector<Sheet>>& sheets = {}) const {
        return reports::build_csv(*this, sheets, oversize_parts);
    }
    // The cut kinds' labels of the cutting order.
    static inline const std::vector<std::pair<std::string, std::string>>& CUT_LABELS = reports::CUT_LABELS;
    std::string _csv_cutting_order(const std::vector<Sheet>& sheets) const {
        return reports::csv_cutting_order(*this, sheets);
    }
    std::string _csv_lumber() const { return reports::csv_lumber(*this); }

    // Group packing
    static bool _fits_usable(double w, double h, double usable_w, double usable_h, bool allow_rot) {
        return fits_usable(w, h, usable_w, usable_h, allow_rot);
    }
    PackResult _pack_group(const std::vector<Rectangle>& rectangles, orvane::NestStrategy strategy,
                           double sheet_width_unit, double sheet_height_unit, double cut_gap_unit,
                           double edge_margin_unit, bool rotation, Attempts attempts) {
        return pack_group(services, rectangles, strategy, sheet_width_unit, sheet_height_unit, cut_gap_unit,
                          edge_margin_unit, rotation, attempts);
    }
    StockGroups _stock_groups() const { return stock_groups(*this); }
    static std::vector<Rectangle> _piece_rects(const std::vector<ComponentPtr>& components, bool rotation) {
        return piece_rects(components, rotation);
    }

    // Nesting drive
    std::pair<PackResult, bool> _nest_one_group(const StockGroup& g, std::vector<Rectangle>& rects,
                                                orvane::NestStrategy strategy, double sw, double sh,
                                                double cut_gap_unit, double margin_unit, bool rotation,
                                                bool grain_locked, bool rotation_allowed, Attempts attempts) {
        return nest_one_group(services, g, rects, strategy, sw, sh, cut_gap_unit, margin_unit, rotation,
                              grain_locked, rotation_allowed, attempts);
    }
    // `output_dir` is accepted and not used.
    NestResult generate_nesting_layout(const std::string& /*output_dir*/, const NestOptions& opt = {}) {
        return run(*this, services, design, opt);
    }

    // Statistics
    std::string _no_layout_reason() const { return no_layout_reason(); }
    std::optional<NestingStats> _compute_nesting_stats(const std::vector<Sheet>& all_sheets,
                                                       bool rotation_allowed) const {
        return compute_stats(*this, all_sheets, rotation_allowed);
    }
};

}  // namespace takeoff
