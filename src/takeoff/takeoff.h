// The cut-list engine: bodies measured into part records, stock
// combinations, the cut-list CSV report with its sections, the lumber plan and
// the per-stock nesting drive with its statistics.
//
// Sheet-part sizes are held in the run's output unit from extraction on;
// native measurements (thickness_cm, lumber length_cm) stay in centimetres.
//
// The engine reads bodies through the small `Body` interface below (the host
// adapter wraps a host body; tests use fixtures), and reaches the packers,
// notch filling, the nested-sheet layout in the design and the lumber stick
// cutter through `Services`, so that a missing one fails only the operation
// that needs it and tests can stand in for any of them.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvane/layout_hunt.h"
#include "orvane/lumber_runs.h"
#include "orvane/nesting.h"

namespace host::fusion {
class Design;
}  // namespace host::fusion

namespace takeoff {

using orvane::nesting::Rectangle;
using orvane::nesting::Sheet;

// ---------------------------------------------------------------------------
// What the engine reads of one body. Every read may throw (a deleted body, a
// read the host refuses); the engine guards each read as its callers say.

struct BoxCorners {
    std::array<double, 3> min{};
    std::array<double, 3> max{};
};

class Body {
public:
    virtual ~Body() = default;
    // "" for an unnamed body.
    virtual std::string name() const = 0;
    // None when the body has no material.
    virtual std::optional<std::string> material_name() const = 0;
    // None while the body shows its material's own look.
    virtual std::optional<std::string> appearance_name() const = 0;
    // The value of the attribute (group, name), or none when absent.
    virtual std::optional<std::string> attribute(std::string_view group, std::string_view name) const = 0;
    // The tight box of the body in its own component's frame (the native body
    // for a body reached through an occurrence), in cm; none when the body
    // has no box.
    virtual std::optional<BoxCorners> bounding_box() const = 0;
    // Solid volume in cm^3, when the host can tell.
    virtual std::optional<double> volume() const { return std::nullopt; }
};
using BodyPtr = std::shared_ptr<Body>;

// ---------------------------------------------------------------------------
// Part records and stock keys

// "material|thickness|colour": the material (or "?" when empty or missing)
// stripped; the thickness in cm rounded half-even to 3 places in its
// shortest round-trip text ("1.8", "2.0", "0.0"); the colour stripped.
std::string material_combo_key(std::optional<std::string_view> material, std::optional<double> thickness_cm,
                               std::optional<std::string_view> color);

extern const std::vector<std::string> _GRAIN_SPECIES;

// Whether "material colour", lower-cased, names a wood species or veneer.
bool is_grain_material(std::optional<std::string_view> material, std::optional<std::string_view> color = {});

// The body's three box extents in cm, smallest first; none when unreadable.
std::optional<std::array<double, 3>> _extent_cm(const BodyPtr& body);

// How a part's own frame lies against the cut list's. The part's own frame:
// its face is the two box axes other than the thinnest; its width runs along
// the first of them in x, y, z order and its height along the other (a side
// standing in y-z: width its depth, height its height; a top lying in x-y:
// width across the cabinet, height its depth; a door in x-z: as seen from
// the front). Band letters name edges in this frame. The grain runs up an
// upright part (face holding z) and along x on a lying one.
struct PartFrame {
    bool turned = false;              // the own width is the shorter side: the cut list turns it a quarter
    bool grain_along_height = false;  // the grain runs along the cut list's height (the shorter side)
};
// The frame of a body's box; none when unreadable.
std::optional<PartFrame> _part_frame(const BodyPtr& body);

struct ComponentOptions {
    int quantity = 1;
    BodyPtr body = nullptr;
    std::string color = "";
    std::optional<double> thickness_cm = std::nullopt;
    bool is_lumber = false;
    std::optional<double> length_cm = std::nullopt;
    bool grain_locked = false;
    std::string banded_edges = "";
    bool grain_along_height = false;
};

// One physical piece to cut.
class Component {
public:
    Component(std::string name, double width, double height, double depth, double thickness, std::string material,
              const ComponentOptions& opt = {});

    std::string name;
    std::string material;
    std::string color;
    double width;
    double height;
    double depth;
    double thickness;
    double thickness_cm;
    int quantity;
    BodyPtr body;
    bool grain_locked;
    // The grain runs along `height`, the shorter side: a locked piece is laid
    // across (height along the board's length).
    bool grain_along_height;
    std::string banded_edges;  // canonical N, E, S, W subset, in the cut list's frame (width the longer side)
    bool is_lumber;
    double length_cm;

    double volume() const;
    std::string combo_key() const;
};
using ComponentPtr = std::shared_ptr<Component>;

// ---------------------------------------------------------------------------
// Records of a run

struct MaterialCombo {
    std::string key;
    std::string material;
    std::string color;
    double thickness_cm = 0.0;
    int count = 0;
    bool grain = false;
    std::string label;
};

struct MaterialTotal {
    int count = 0;
    double total_volume = 0.0;
    std::vector<ComponentPtr> components;
};

struct StockGroup {
    std::string material;
    double thickness = 0.0;
    std::string color;
    std::vector<ComponentPtr> components;
};
// Insertion-ordered: key -> group, in the order the keys first occur.
using StockGroups = std::vector<std::pair<std::string, StockGroup>>;

struct OversizeRecord {
    std::string name;
    std::string material;
    std::string color;
    double w = 0.0;
    double h = 0.0;
    double sheet_w = 0.0;
    double sheet_h = 0.0;
};

struct PackFailure {
    std::string material;
    std::string color;
    double thickness = 0.0;
    int parts = 0;
    // The text of the last packer error behind the failure; empty when the
    // packers simply found no layout.
    std::string error;
};

struct GrainRelaxation {
    std::string material;
    std::string color;
    double thickness = 0.0;
};

struct GroupRow {
    std::string material;
    double thickness = 0.0;
    std::string color;
    int parts = 0;
    int sheets = 0;
    double util_pct = 0.0;
    int theo_min = 0;
    double sheet_w = 0.0;
    double sheet_h = 0.0;
    // The stock-combination key of the group (the same key the nesting
    // groups by), so readers can tell 19 mm from 3/4 in stock.
    std::string key;
};

struct NestingStats {
    int boards = 0;
    int groups = 0;
    int parts = 0;
    bool rotation = false;
    std::string unit;
    double overall_pct = 0.0;
    int theo_min_total = 0;
    std::vector<GroupRow> group_rows;
};

struct NotchInfo {
    int notches = 0;
    int moves = 0;
    int compacted = 0;
};

// The lumber plan's stick and statistics records.
using LumberStick = orvane::lumber_runs::Stick;
using LumberStats = orvane::lumber_runs::LumberStats;

// ---------------------------------------------------------------------------
// Services bound late

// Lays one material group's boards out in the design; returns the created
// occurrences (opaque to the engine). Must not throw to its caller.
class NestLayout {
public:
    virtual ~NestLayout() = default;
    virtual std::vector<std::shared_ptr<void>> create_nested_visualization(const std::vector<Sheet>& sheets,
                                                                           std::string_view unit_type,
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
    // Fills the voids of L-shaped parts; may throw.
    std::function<std::pair<std::vector<Sheet>, NotchInfo>(std::vector<Sheet>, double cut_gap, bool rotation,
                                                           double scale)>
        fill_notches;
    // Makes the layout service for a design.
    std::function<std::unique_ptr<NestLayout>(const std::shared_ptr<host::fusion::Design>&)> make_layout;
    // First-fit-decreasing stick cutting, in cm.
    std::function<std::pair<std::vector<LumberStick>, LumberStats>(
        const std::vector<std::pair<double, std::string>>&, double stock_length, double cut_gap)>
        optimize_linear;

    // The services this build links in: both packers and the stick cutter;
    // notch filling and the layout are bound when their modules land (a
    // missing one throws "... is not available", or makes no layout).
    static Services defaults();
};

// ---------------------------------------------------------------------------
// Nesting drive arguments and result

using ProgressCallback = std::function<bool(int step, int total, const std::string& message)>;

struct NestOptions {
    double sheet_width = 244;
    double sheet_height = 122;
    double cut_gap = 0.3;
    double edge_margin = 1.0;
    bool rotation_allowed = true;
    bool create_3d_visualization = true;
    double z_spacing = 10.0;
    bool show_labels = true;
    double optimization_attempts = 128;
    std::optional<std::map<std::string, std::pair<double, double>>> group_sheet_sizes = std::nullopt;
    std::optional<std::set<std::string>> selected_keys = std::nullopt;
    std::string strategy = "cnc";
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

// The writers' answer: (true, path) or (false, message).
using WriteOutcome = std::pair<bool, std::string>;

// ---------------------------------------------------------------------------

class TakeoffGenerator {
public:
    explicit TakeoffGenerator(std::shared_ptr<host::fusion::Design> design = nullptr, std::string unit_type = "cm",
                              Services services = Services::defaults());

    std::shared_ptr<host::fusion::Design> design;
    std::string unit_type;
    std::vector<ComponentPtr> components;
    std::vector<std::pair<std::string, MaterialTotal>> material_totals;  // first-met order
    int excluded_count = 0;
    int notch_voids = 0;
    int notch_moves = 0;
    int notch_compacted = 0;
    std::string notch_error;
    std::optional<NestingStats> nesting_stats;
    std::vector<OversizeRecord> oversize_parts;
    std::vector<GrainRelaxation> grain_relaxed_groups;
    std::vector<PackFailure> pack_failures;
    std::vector<ComponentPtr> lumber_components;
    std::vector<LumberStick> lumber_sticks;
    std::optional<LumberStats> lumber_stats;
    bool band_to_finished_size = false;
    double band_thickness_cm;
    // Bodies whose box is far larger than their solid: likely measured
    // askew, so their sizes may be too large.
    std::vector<std::string> measure_warnings;
    Services services;

    static const std::vector<std::string> _BOARD_MATERIAL_KEYS;

    // Body reads
    std::optional<std::string> classify_body(const BodyPtr& body) const;
    bool _is_lumber_body(const BodyPtr& body) const;
    std::string _get_material_name(const BodyPtr& body) const;
    std::string _get_color_name(const BodyPtr& body) const;
    std::optional<std::string> _bandrules_override(const BodyPtr& body) const;
    std::optional<double> _body_thickness_cm(const BodyPtr& body) const;

    // Extraction
    double _convert_units(double value_cm) const;
    void extract_components_from_bodies(const std::vector<BodyPtr>& bodies,
                                        const std::optional<std::set<std::string>>& exclude_categories = {});
    void _add_sheet_part(const BodyPtr& body);
    void _add_lumber_component(const BodyPtr& body);
    void _update_material_totals(const ComponentPtr& component);

    // Lumber
    std::pair<std::vector<LumberStick>, std::optional<LumberStats>> build_lumber_plan(
        std::optional<double> stock_length_cm = {}, std::optional<double> cut_gap_cm = {});

    // Stock combinations of a selection, before anything is measured.
    std::vector<MaterialCombo> scan_material_combos(
        const std::vector<BodyPtr>& bodies, const std::optional<std::set<std::string>>& exclude_categories = {}) const;

    // Report
    std::string _measure_cell(double value) const;
    WriteOutcome _write(const std::string& path, const std::string& text) const;
    WriteOutcome generate_csv_report(const std::string& output_path,
                                     const std::optional<std::vector<Sheet>>& sheets = {}) const;
    WriteOutcome generate_panel_csv(const std::vector<Sheet>& sheets, const std::string& output_path) const;
    std::vector<std::string> _panel_block(const std::string& idx, const Sheet& sheet,
                                          const std::optional<std::string>& code = {}) const;
    std::vector<std::pair<ComponentPtr, int>> _grouped_parts() const;
    std::string _build_csv(const std::optional<std::vector<Sheet>>& sheets = {}) const;
    static const std::vector<std::pair<std::string, std::string>> _CUT_LABELS;
    std::string _csv_cutting_order(const std::vector<Sheet>& sheets) const;
    std::string _csv_lumber() const;

    // Group packing
    static bool _fits_usable(double w, double h, double usable_w, double usable_h, bool allow_rot);
    // The packer's answer; empty boards when the group does not fit or the
    // packer failed (its error text then kept for the failure record).
    PackResult _pack_group(const std::vector<Rectangle>& rectangles, const std::string& strategy,
                           double sheet_width_unit, double sheet_height_unit, double cut_gap_unit,
                           double edge_margin_unit, bool rotation, Attempts attempts);
    StockGroups _stock_groups() const;
    static std::vector<Rectangle> _piece_rects(const std::vector<ComponentPtr>& components, bool rotation);

    // Nesting drive
    // The group's packing (boards empty when it failed) and whether its
    // grain lock had to be lifted.
    std::pair<PackResult, bool> _nest_one_group(const StockGroup& g, std::vector<Rectangle>& rects,
                                                const std::string& strategy, double sw, double sh,
                                                double cut_gap_unit, double margin_unit, bool rotation,
                                                bool grain_locked, bool rotation_allowed, Attempts attempts);
    NestResult generate_nesting_layout(const std::string& output_dir, const NestOptions& opt = {});

    // Statistics
    std::string _no_layout_reason() const;
    std::optional<NestingStats> _compute_nesting_stats(const std::vector<Sheet>& all_sheets,
                                                       bool rotation_allowed) const;

private:
    // The text of the last error a packer raised in _pack_group.
    std::string last_pack_error_;
    // The part record a placed piece stands for, when it is one of this run's.
    const Component* record_of(const Rectangle& r) const;
    void check_box_fill(const BodyPtr& body, const std::array<double, 3>& ext);
};

// Text cell of the report: quoted, inner quotes doubled, and a leading
// =, +, -, @, tab or carriage return neutralised with an apostrophe so that
// spreadsheets do not run the cell as a formula.
std::string text_cell(std::string_view text);

}  // namespace takeoff
