// The cut-list engine's nesting drive: the sheet parts of a run grouped by
// stock, each group packed on its own board by the dense or the guillotine
// packer (with the degrading of grain locks and oversize pieces), notch
// filling, upright turning, the nested-sheet layout in the design, and the
// run's statistics and failure reasons.
//
// The packers, notch filling, the layout and the stick cutter are reached
// through `Services`, so that a missing one fails only the operation that
// needs it and tests can stand in for any of them.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvane/cut_gap.h"
#include "orvane/layout_hunt.h"
#include "orvane/nest_strategy.h"
#include "takeoff/parts.h"

namespace host::fusion {
class Design;
}  // namespace host::fusion

namespace takeoff {

// ---------------------------------------------------------------------------
// Records of a run

struct StockGroup {
    Stock stock;  // the first record's (thickness in the output unit)
    std::vector<ComponentPtr> components;
};
// Insertion-ordered: key -> group, in the order the keys first occur.
using StockGroups = std::vector<std::pair<std::string, StockGroup>>;

struct OversizeRecord {
    std::string name;
    Stock stock;  // the group's
    const Component* component = nullptr;  // its part record (owned by the part list), when it has one
    double w = 0.0;
    double h = 0.0;
    double sheet_w = 0.0;
    double sheet_h = 0.0;
};

struct PackFailure {
    Stock stock;  // the group's
    int parts = 0;
    // The text of the last packer error behind the failure; empty when the
    // packers simply found no layout.
    std::string error;
};

struct GrainRelaxation {
    Stock stock;  // the group's
};

struct GroupRow {
    // The boards' stock: material and colour as stamped, thickness rounded to
    // 2 places in the nesting unit; its key() is the group's
    // stock-combination key (the same key the nesting groups by), so readers
    // can tell 19 mm from 3/4 in stock.
    Stock stock;
    int parts = 0;
    int sheets = 0;
    double util_pct = 0.0;
    int theo_min = 0;
    double sheet_w = 0.0;
    double sheet_h = 0.0;
};

struct NestingStats {
    int boards = 0;
    int groups = 0;
    int parts = 0;
    bool rotation = false;
    units::Unit unit = units::Unit::Cm;
    double overall_pct = 0.0;
    int theo_min_total = 0;
    std::vector<GroupRow> group_rows;
};

struct NotchInfo {
    int notches = 0;
    int moves = 0;
    int compacted = 0;
    // The text of the failure that ended the filling early (the moves made
    // until then stand and are counted); empty when it ran through.
    std::string error;
};

// ---------------------------------------------------------------------------
// Services bound late

// Lays one material group's boards out in the design; returns the created
// occurrences (opaque to the engine). Must not throw to its caller.
class NestLayout {
public:
    virtual ~NestLayout() = default;
    virtual std::vector<std::shared_ptr<void>> create_nested_visualization(const std::vector<Sheet>& sheets,
                                                                           units::Unit unit_type,
                                                                           double sheet_spacing, bool show_labels,
                                                                           bool door_face_up) = 0;
};

using orvane::layout_hunt::Attempts;
using orvane::layout_hunt::PackRequest;
using orvane::layout_hunt::PackResult;
using orvane::layout_hunt::PackStats;

struct Services {
    // One request in (sizes in the nesting unit), the packer's whole answer
    // out: boards, proven bound, check and search statistics.
    using Packer = std::function<PackResult(const PackRequest&)>;
    // The dense (CNC) packer and the guillotine packer.
    Packer dense_pack;
    Packer guillotine_pack;
    // Fills the voids of L-shaped parts of sheets packed at the cut gap
    // given, `scale` nesting units per centimetre; may throw.
    std::function<std::pair<std::vector<Sheet>, NotchInfo>(std::vector<Sheet>, orvane::CutGap cut_gap, bool rotation,
                                                           double scale)>
        fill_notches;
    // Makes the layout service for a design, for sheets packed at the cut
    // gap given (which the layout records); host-bound callers bind it with
    // orvane::visualization::bind_services.
    std::function<std::unique_ptr<NestLayout>(const std::shared_ptr<host::fusion::Design>&, orvane::CutGap)>
        make_layout;
    // First-fit-decreasing stick cutting, in cm.
    LinearCutter optimize_linear;

    // The services this build links in: both packers and the stick cutter.
    // Notch filling reads host bodies, so host-bound callers bind it with
    // orvane::notch::bind_services (until then it throws "... is not
    // available"); the layout is bound by the host-bound caller (none: no
    // layout).
    static Services defaults();
};

// ---------------------------------------------------------------------------
// Nesting drive arguments and result

using ProgressCallback = std::function<bool(int step, int total, const std::string& message)>;

struct NestOptions {
    double sheet_width = 244;
    double sheet_height = 122;
    orvane::CutGap cut_gap = orvane::cut_gap::CNC;  // in the run's unit only in the packers' requests
    double edge_margin = 1.0;
    bool rotation_allowed = true;
    bool create_3d_visualization = true;
    double z_spacing = 10.0;
    bool show_labels = true;
    double optimization_attempts = 128;
    std::optional<std::map<std::string, std::pair<double, double>>> group_sheet_sizes = std::nullopt;
    std::optional<std::set<std::string>> selected_keys = std::nullopt;
    orvane::NestStrategy strategy = orvane::NestStrategy::Cnc;
    ProgressCallback progress_cb = nullptr;
    std::optional<std::set<std::string>> grain_locked_keys = std::nullopt;
    bool door_face_up = false;
};

// The packer's answer for one nested group, as the drive received it (the
// group's boards themselves are in NestResult::sheets).
struct GroupPack {
    std::string key;       // the group's stock-combination key
    int boards = 0;        // boards the packer returned for the group
    int lower_bound = 0;   // proven least board count of what was packed
    bool layout_ok = false;
    PackStats stats;
};

struct NestResult {
    bool ok = false;
    int board_count = 0;
    std::string reason;  // when not ok
    std::vector<std::shared_ptr<void>> created;
    std::vector<Sheet> sheets;
    // One entry per group that got boards, in group order.
    std::vector<GroupPack> packs;
};

// ---------------------------------------------------------------------------

// What the nesting runs of one cut-list run found, and the drive itself. The
// lists and counts accumulate over runs; `nesting_stats` is replaced by each
// run that produced boards.
class NestDrive {
public:
    int notch_voids = 0;
    int notch_moves = 0;
    int notch_compacted = 0;
    std::string notch_error;
    std::optional<NestingStats> nesting_stats;
    std::vector<OversizeRecord> oversize_parts;
    std::vector<GrainRelaxation> grain_relaxed_groups;
    std::vector<PackFailure> pack_failures;

    // Every selected stock group of `parts` on its board; see docs/cutlist.md.
    NestResult run(const PartList& parts, const Services& services,
                   const std::shared_ptr<host::fusion::Design>& design, const NestOptions& opt);

    static bool fits_usable(double w, double h, double usable_w, double usable_h, bool allow_rot);
    static StockGroups stock_groups(const PartList& parts);
    // The pieces of `components`, `quantity` each; a piece of a group that
    // may not turn whose grain runs along its record's height is laid across.
    static std::vector<Rectangle> piece_rects(const std::vector<ComponentPtr>& components, bool rotation);
    // The packer's answer; empty boards when the group does not fit or the
    // packer failed (its error text then kept for the failure record).
    PackResult pack_group(const Services& services, const std::vector<Rectangle>& rectangles,
                          orvane::NestStrategy strategy, double sheet_width_unit, double sheet_height_unit,
                          double cut_gap_unit, double edge_margin_unit, bool rotation, Attempts attempts);
    // The group's packing (boards empty when it failed) and whether its
    // grain lock had to be lifted.
    std::pair<PackResult, bool> nest_one_group(const Services& services, const StockGroup& g,
                                               std::vector<Rectangle>& rects, orvane::NestStrategy strategy, double sw,
                                               double sh, double cut_gap_unit, double margin_unit, bool rotation,
                                               bool grain_locked, bool rotation_allowed, Attempts attempts);

    std::string no_layout_reason() const;
    std::optional<NestingStats> compute_stats(const PartList& parts, const std::vector<Sheet>& all_sheets,
                                              bool rotation_allowed) const;

private:
    // The text of the last error a packer raised in pack_group.
    std::string last_pack_error_;
};

}  // namespace takeoff
