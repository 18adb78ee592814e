// The Generate Cut List command (MorvelTakeoff): its dialog, the dialog's
// reactions (unit, cut strategy, sheet preset, the material-combination
// table that follows the selection and the material filter), and the one
// call its OK makes, `cut_list(design, settings, hooks)`: the selected
// bodies measured into a cut list, the parts nested per material combination
// behind a cancellable progress dialog (and laid out in the design), then the
// documents (cut-list CSV, part labels, assembly sheets, nest map, supplier
// order) and one closing summary, handed back as a value. The shop road makes
// the same call with the settings the dialog opens with (`opening_settings`).
//
// Assembly sheets, the supplier order, hardware counts and the hand-over of
// the nest parameters to CAM preparation belong to later modules: the job
// reaches them through the `Hooks` it is handed, and a hook left empty
// reports its document as not built yet.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/command.h"
#include "host/core/events.h"
#include "host/core/inputs.h"
#include "host/core/user_interface.h"
#include "host/fusion/brep.h"
#include "orvane/cut_gap.h"
#include "orvane/lumber_runs.h"
#include "orvane/nest_strategy.h"
#include "morvel/core/dialogs.h"
#include "morvel/pure/documents/labels.h"
#include "morvel/pure/documents/left_out.h"
#include "morvel/pure/documents/order/order.h"
#include "morvel/pure/documents/sheetmap.h"
#include "takeoff/takeoff.h"
#include "trade/bandrules.h"
#include "util/plan_geometry.h"
#include "util/report.h"

namespace morvel::takeoff_tool {

using host::Ptr;

// ---------------------------------------------------------------------------
// Records handed to the document writers (lengths in the run's unit)

struct AssemblyPart {
    std::string part;
    int qty = 0;
    double width = 0.0;
    double height = 0.0;
    double thickness = 0.0;
    std::string material;
    std::string finish;
};

struct AssemblyRecord {
    std::string job;
    std::string cabinet;
    units::Unit unit = units::Unit::Mm;
    std::optional<std::array<double, 3>> dims;  // (W, H, D); none when unreadable
    std::vector<AssemblyPart> parts;            // in first-seen order
    // An L corner: its L part's outline from above (assembly::Cabinet's
    // `top_outline`); empty for any other cabinet.
    util::Ring top_outline;
    // What of this cabinet the material filter left off the order ("" none).
    std::string not_in_order;
    // A gap of the run with no carcass (a dishwasher's): its line
    // (left_out::gap_line), drawn in place of the views and the parts; ""
    // for a cabinet.
    std::string gap;
};

// What the supplier-order step hands its writer.
struct OrderRequest {
    std::vector<takeoff::GroupRow> rows;
    units::Unit unit = units::Unit::Mm;
    double band_total_unit = 0.0;
    double band_thickness_mm = 0.0;
    std::vector<order::BandRun> band_runs;  // the total split by thickness, material and finish
    std::map<std::string, int> hardware;
    std::vector<takeoff::OversizeRecord> not_nested;  // made, but left out of the nesting
    // The face frames' stock sticks (0: none), their length and section.
    int lumber_sticks = 0;
    int lumber_members = 0;
    double lumber_stock_unit = 0.0;
    std::string lumber_section;
    std::string not_in_order;  // what the material filter left off it (left_out::order_line)
    std::string job;        // the file stem of the order's files
    std::string job_title;  // the job as the order prints it ("" prints `job`)
    std::filesystem::path output_dir;
    std::string timestamp;
};
struct OrderOutcome {
    std::filesystem::path csv_path;
    int n_lines = 0;
    int n_unmapped = 0;
    // The stocks not ordered for a thickness the shop does not stock.
    std::vector<std::string> not_stocked;
};

// The modules the job reaches late. Each may throw; the job reports the
// failure in its document's summary line.
struct Hooks {
    // "assembly_<cleaned cabinet>.pdf" for a cabinet name, and the writer of
    // one assembly sheet. With no name hook the run numbers repeated names
    // itself ("_2", "_3", ...), so no sheet of a run replaces another.
    std::function<std::string(std::string_view cabinet)> assembly_file_name;
    std::function<void(const std::filesystem::path&, const AssemblyRecord&)> write_assembly_pdf;
    // Builds and writes the supplier order (CSV and PDF).
    std::function<OrderOutcome(const OrderRequest&)> write_order;
    // Hardware counts (hinge, drawer_slide, handle, shelf_pin) of the bodies.
    std::function<std::map<std::string, int>(const takeoff::TakeoffGenerator&,
                                             const std::vector<Ptr<host::fusion::BRepBody>>&)>
        gather_counts;
    // Records the cut gap and edge margin (cm) of the last nesting run for
    // CAM preparation.
    std::function<void(orvane::CutGap cut_gap, double margin_cm)> save_nest_params;
};
// The hooks bound to the modules that exist: the assembly sheets, the
// supplier order (morvel::assembly, morvel::order) and the nest parameters
// (machining_setup::save_nest_params); the hardware counts are the pricing
// command's, which the add-in's start-up adds (hostlink::cut_list_hooks).
Hooks default_hooks();

// ---------------------------------------------------------------------------
// One cut list: what it is asked for, and what it made

// One ticked row of "Materials to Nest": its stock combination (key and the
// table's label), the sheet its parts nest on (cm) and whether their grain
// is locked; `row` its place in the table (0-based), as a refusal names it.
struct MaterialRow {
    std::size_t row = 0;
    std::string key;
    std::string label;
    double width_cm = 0.0, height_cm = 0.0;
    bool grain_locked = false;
    bool operator==(const MaterialRow&) const = default;
};

// "Nesting Layout Options", the nesting on (lengths in cm).
struct NestSettings {
    double sheet_width_cm = 244.0, sheet_height_cm = 122.0;  // "Sheet Size": a combination's without a row
    double edge_margin_cm = 1.0;
    bool rotation = true;          // "Allow 90° Rotation"
    bool door_face_up = false;     // "Nest Doors Face-Up"
    bool layout_3d = true;         // "3D Layout in Fusion": the nest laid out as bodies in the design
    bool show_labels = true;       // "Show Component Labels"
    double sheet_spacing_cm = 10.0;
    orvane::NestStrategy strategy = orvane::NestStrategy::Cnc;
    // The ticked rows of "Materials to Nest"; none when the table lists no
    // combination: then every stock group of the parts nests, on the sheet above.
    std::optional<std::vector<MaterialRow>> materials;
    bool operator==(const NestSettings&) const = default;
};

// What one cut list is asked for: the dialog's inputs as values (lengths in
// cm). A default record asks for nothing; `opening_settings` gives the
// dialog's own.
struct CutListSettings {
    std::vector<Ptr<host::fusion::BRepBody>> bodies;  // the selection, in order
    // "Project Name" as typed: the files' stem is made of it, the papers
    // print it as it stands ("Selected_Bodies" both when it is blank).
    std::string project;
    units::Unit unit = units::Unit::Mm;
    std::set<std::string> exclude;  // the material filter's ticked categories
    bool csv = false, labels = false, assembly = false, nest_map = false, order = false;
    labels::LabelSize label_size = labels::LabelSize::Mm70x36;
    bool band_to_finished_size = false;
    double band_thickness_cm = bandrules::DEFAULT_BAND_THICKNESS_MM / 10.0;
    double lumber_stock_cm = orvane::lumber_runs::DEFAULT_STOCK_CM;
    // "Cut Gap (Blade Width)": the nest's gap, and the lumber sticks' too
    // whether nesting or not.
    orvane::CutGap cut_gap = orvane::cut_gap::CNC;
    std::optional<NestSettings> nesting;  // none: no nesting layout
    std::filesystem::path output_dir;     // where every file goes
    bool operator==(const CutListSettings&) const = default;
};

// The material table as it opens on `bodies` (nothing when there are none):
// one row per stock combination the scan finds, most parts first, every row
// ticked, on `sheet_cm`, its grain locked for a grain material. The scan's
// warnings go to the log.
std::vector<MaterialRow> material_rows(const Ptr<host::fusion::Design>& design,
                                       const std::vector<Ptr<host::fusion::BRepBody>>& bodies,
                                       const std::set<std::string>& exclude, std::pair<double, double> sheet_cm);

// What OK reads from the dialog as it opens in the current unit `current`
// with `bodies` picked and nothing else touched: the dialog's inputs are
// seeded from it (the shop standard's banding and cut gap, the unit's sheet
// and label size; a unit the dialogs do not remember reads as mm), and the
// shop road changes only what it sets.
CutListSettings opening_settings(units::Unit current, const Ptr<host::fusion::Design>& design = nullptr,
                                 const std::vector<Ptr<host::fusion::BRepBody>>& bodies = {});

// What one cut list made.
struct CutListResult {
    // Refused before anything was measured or written: why, as the box says it.
    std::optional<std::string> refusal;
    // Stopped by an error: its trail (in the log already).
    std::optional<std::string> failure;
    // The closing summary, and the lines of it that need the user's attention.
    std::string text;
    std::vector<std::string> attention;
    // The summary lines that tell a document (or a part of one) not written, in order.
    std::vector<std::string> failed_documents;
};

// The cut list of `settings.bodies` in `design`: measured, nested when asked
// (its progress on a progress dialog of `ui`, which can cancel it; none
// shows none), its documents written into `settings.output_dir` (made when
// missing) and the later modules reached through `hooks`. Never throws: an
// error is the result's failure.
CutListResult cut_list(const Ptr<host::fusion::Design>& design, const CutListSettings& settings, const Hooks& hooks,
                       const Ptr<host::core::UserInterface>& ui = nullptr);

// The text the command shows for a result: the refusal, "Cut List generation
// failed:\n<trail>", or the summary with its attention lines (log::finish_text).
std::string shown_text(const CutListResult& result);
// Tells the result as the command does: the closing summary logged, and each
// text in a box on `ui` (none: the log alone).
void tell(const Ptr<host::core::UserInterface>& ui, const CutListResult& result);

// ---------------------------------------------------------------------------
// Handlers

class TakeoffInputChangedHandler : public host::core::InputChangedEventHandler {
public:
    void notify(const Ptr<host::core::InputChangedEventArgs>& args) override;
};

// OK: the dialog read into settings (the unit remembered), then cut_list.
class TakeoffExecuteHandler : public host::core::CommandEventHandler {
public:
    explicit TakeoffExecuteHandler(Hooks hooks) : hooks_(std::move(hooks)) {}
    void notify(const Ptr<host::core::CommandEventArgs>& args) override;

private:
    Hooks hooks_;
};

// The dialog, whose OK reaches the later modules through `hooks`.
class TakeoffCreatedHandler : public host::core::CommandCreatedEventHandler {
public:
    explicit TakeoffCreatedHandler(Hooks hooks) : hooks_(std::move(hooks)) {}
    void notify(const Ptr<host::core::CommandCreatedEventArgs>& args) override;

private:
    Hooks hooks_;
};

// ---------------------------------------------------------------------------
// Host readers shared by the record builders; none of them throws.

// The component of the occurrence through which the body is seen, else the
// body's own component; `fallback` when the body cannot be read.
std::string _cabinet_name_for_body(const Ptr<host::fusion::BRepBody>& body, const std::string& fallback = "");
// The host body behind an engine body (none for a body of another kind).
Ptr<host::fusion::BRepBody> _host_body(const takeoff::BodyPtr& body);

// The body's box extents in cm, largest first, read on its native body (the
// body itself when it has none); (0, 0, 0) without a box.
std::array<double, 3> _extents_cm(const Ptr<host::fusion::BRepBody>& body);
// A flat slab's outline from above: the area (cm2) of its largest level
// face with the holes cut into it put back (each by its box: a sink or hob
// cut-out is not deducted), and those holes; none when it has no level face.
struct SlabOutline {
    double area_cm2 = 0.0;
    int holes = 0;
};
std::optional<SlabOutline> _slab_outline(const Ptr<host::fusion::BRepBody>& body);
// The stone of a countertop body as built, the one measure the order and both
// quotes give (cm2, cut-outs not deducted): a flat slab by its outline; a
// slab with waterfall ends (or any body thicker than a slab) by its volume
// over the standard's stone thickness, its cut-outs put back. `cutouts`,
// when given, receives the number of cut-outs.
double _stone_area_cm2(const Ptr<host::fusion::BRepBody>& body, int* cutouts = nullptr);
// The bodies `gen` classifies into one of `exclude`'s categories, measured
// for left_out (`engine` the run's engine bodies of `bodies`, in order);
// a body that cannot be measured is counted with what could be read.
std::vector<left_out::Item> _left_out_items(const takeoff::PartList& gen,
                                            const std::vector<Ptr<host::fusion::BRepBody>>& bodies,
                                            const std::vector<takeoff::BodyPtr>& engine,
                                            const std::set<std::string>& exclude);
// The banded edges of a part record (its own `banded_edges`, into which the
// engine folds the body's override): labels and nest map read the same.
std::string _edges_for_component(const takeoff::Component* comp);
// (W, H, D) of the body's occurrence box converted by `conv`: W the extent
// along the cabinet's front (its own x, turned through its occurrences), D
// the other horizontal extent, H the vertical one; none when unreadable.
std::optional<std::array<double, 3>> _occ_dims_unit(const Ptr<host::fusion::BRepBody>& body,
                                                    const std::function<double(double)>& conv);

// The part record of a placed piece when it is one of the run's (compared by
// pointer), and the body of that record.
const takeoff::Component* _component_of(const takeoff::PartList& gen, const takeoff::Rectangle& rect);
// "<cabinet> / <part>", or the part name alone when it already holds the
// cabinet's name or the piece has no cabinet.
std::string _part_label_for(const takeoff::Rectangle& rect, const takeoff::Component* comp);
// The notch of an L-shaped nested part as it lies on its board (x, y, w, h
// in the run's unit, board frame), read from its body's outline as notch
// filling reads it; none for any other part and when the read fails (with a
// warning in the log).
std::optional<std::array<double, 4>> _notch_on_board(const takeoff::Rectangle& rect, const takeoff::Component* comp,
                                                     units::Unit unit_type, bool door_face_up);

// ---------------------------------------------------------------------------
// Record builders

// With nesting, the labels of the boards' parts, then one of each part the
// nesting left out (`not_nested`), marked as cut apart.
std::vector<labels::LabelRecord> _gather_label_records(const takeoff::PartList& gen,
                                                       const std::optional<std::vector<takeoff::Sheet>>& sheets,
                                                       const std::string& project_name, units::Unit unit_type,
                                                       const std::vector<takeoff::OversizeRecord>& not_nested = {});
// A placed part's banded edges on its board, as the nested layout lays the
// part (orvane/nest_frame.h); by its quarter turns alone when its body
// cannot be laid by its box.
std::string _board_edges_for(const takeoff::Rectangle& rect, const takeoff::Component* comp, bool door_face_up);
std::vector<sheetmap::BoardRecord> _gather_nest_boards(const takeoff::PartList& gen,
                                                       const std::vector<takeoff::Sheet>& sheets,
                                                       units::Unit unit_type, bool door_face_up = false);
// The outline of an L-shaped part lying flat in its component (an L
// corner's base, top or shelf), seen from above: its bottom face's loop, the
// one its program cuts, in cm in the component's frame; none for any other
// part and when the read fails (with a warning in the log). An L is what
// notch filling takes for one: six corners and a notch of at least 5 cm.
std::optional<util::Ring> _l_plan_outline(const Ptr<host::fusion::BRepBody>& body);
// One record per cabinet component: its parts in first-seen order, its
// occurrence's (W, H, D) and, for an L corner, the outline of its largest L
// part from the lowest x and y of its parts' boxes.
std::vector<AssemblyRecord> _gather_assembly_cabinets(const takeoff::PartList& gen, const std::string& project_name,
                                                      units::Unit unit_type);

// ---------------------------------------------------------------------------
// Dialog helpers

// The product banner at the top of a dialog; the helper every dialog shares
// lives with the dialog readers.
using dialogs::_add_banner;
// The solid bodies in `takeoffSelection`, in selection order.
std::vector<Ptr<host::fusion::BRepBody>> _takeoff_selected_bodies(const Ptr<host::core::CommandInputs>& inputs);
// The categories of the four material-filter switches that are ticked.
std::set<std::string> _takeoff_exclude_categories(const Ptr<host::core::CommandInputs>& inputs);
// What OK reads from the dialog: its inputs as settings, the table's rows by
// state::_takeoff_combo_keys; an input the dialog lacks reads as a default
// record's, the files go to ~/Documents/Morvel_Takeoffs.
CutListSettings _settings_of(const Ptr<host::core::CommandInputs>& inputs);
// The global sheet (width, height) in cm: the hidden sheet inputs, else the
// unit's default sheet.
std::pair<double, double> _current_sheet_cm(const Ptr<host::core::CommandInputs>& inputs);
void _apply_sheet_preset(const Ptr<host::core::CommandInputs>& inputs);
void _rebuild_takeoff_material_table(const Ptr<host::core::CommandInputs>& inputs);

// What the material filter left out, by category, after the summary's
// count: " (3 countertop / stone, 45 room / appliances), not cut from sheet
// stock"; "" when nothing is counted.
std::string _excluded_what(const std::map<std::string, int>& by_category);

// Each group record named as its boards are ("Oak-6mm", "Oak-18mm-Natural":
// the stock code of its nest layout, its thickness in `unit`), joined by ", ":
// two groups of one material are told apart.
std::string _group_names(const std::vector<takeoff::Stock>& groups, units::Unit unit);

// The nesting progress callback over a progress dialog slot (read at each
// call): true to go on, false once Cancel was pressed.
takeoff::ProgressCallback _make_progress_cb(const Ptr<host::core::ProgressDialog>* prog);

// The nesting part of the summary: its text (from the blank line before it)
// and the lines of it that need the user's attention (a failed nesting, the
// warnings "⚠ ..."), each as it stands in the text.
struct LayoutMessage {
    std::string text;
    std::vector<std::string> attention;
};

// The warning lines of a summary: the nesting part's lines that need
// attention, then the document lines said with warn() (a failed step, a
// warning), each trimmed of white space at both ends.
std::vector<std::string> _attention_lines(const LayoutMessage& layout, const util::Report& outputs);

// The run's time stamp, with "-2", "-3", ... added when a file of that
// stamp (the CSV, labels, nest map or order of `stem`) is already in `dir`,
// so that runs in the same second keep each other's files.
std::string _free_timestamp(const std::filesystem::path& dir, const std::string& stem, const std::string& timestamp);

}  // namespace morvel::takeoff_tool
