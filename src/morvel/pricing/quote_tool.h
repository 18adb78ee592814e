// The Morvel Pricing command (MorvelPricing): its dialog, the dialog's
// reactions (the model's input groups, the include boxes of the per-metre
// rates, the per-material price table that follows the selection and the
// exclusion boxes) and the job its OK runs: the selected bodies priced in
// detail (sheets from a real nesting run of the cut-list engine, or an area
// estimate when the pack cannot run; hardware and drilled holes counted from
// the model; labour) or per linear metre of cabinet run, the price book
// saved, a customer quote (PDF) and an internal costing sheet (CSV) written
// to ~/Documents/Morvel_Takeoffs, and one closing summary.
//
// The quantities are public so that the cut-list command's supplier order
// can count its hardware the same way (`_hardware_counts`, bound by
// hostlink::cut_list_hooks into the cut list's hooks).
#pragma once

#include <array>
#include <filesystem>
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
#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "morvel/cutlist/takeoff_tool.h"
#include "morvel/pure/price_book/pricing.h"
#include "takeoff/takeoff.h"

namespace morvel::quote_tool {

using host::Ptr;
using Bodies = std::vector<Ptr<host::fusion::BRepBody>>;

namespace detail {
// How far above the floor level a cabinet may stand and still count as
// floor-standing (boundary included).
inline constexpr double FLOOR_TOL_CM = 30.0;
// The exclusion check boxes and the category each adds while ticked.
inline const std::vector<std::pair<std::string, std::string>> EXCLUSIONS = {
    {"pxCountertop", "countertop"}, {"pxGlass", "glass"}, {"pxAluminum", "aluminum"}, {"pxScene", "scene"}};
}  // namespace detail

inline constexpr std::string_view TITLE = "Morvel Pricing";
inline constexpr std::string_view YIELD_NOTE = " (yield ESTIMATED \xE2\x80\x94 the pack could not run)";
inline constexpr std::string_view TABLE_HINT_EMPTY = "Select cabinet bodies above to price each material.";
inline constexpr std::string_view TABLE_HINT_NONE = "No priceable material found in the current selection.";

// ---- priced bodies --------------------------------------------------------------

// The bodies picked in `pricingSelection`, in pick order; a pick that is no
// body, or whose read fails, is dropped (with a warning for a failure).
Bodies _selected_bodies(const Ptr<host::core::CommandInputs>& inputs);
// The categories of the ticked exclusion boxes.
std::set<std::string> _exclude_categories(const Ptr<host::core::CommandInputs>& inputs);
// The component of the occurrence the body is seen through, else the body's
// own component; "" when it cannot be read.
using morvel::takeoff_tool::_cabinet_name_for_body;

// ---- counts and hardware (detailed model) ------------------------------------------

struct GatheredCounts {
    pricing::Counts counts;
    pricing::HardwareCounts hardware;
    std::vector<pricing::CabinetLine> cabinets;
    // The priced parts of no cabinet, by kind (covers and skins first).
    std::vector<pricing::PartGroup> loose;
};
// Parts and cabinets from the priced part records (sheet parts, then
// lumber), hardware and drilled holes from every selected body: hinges and
// shelf pins from the feature records, drawer slides and handles from body
// names (no handle on a front of a gola cabinet: `_is_gola`). Changes
// nothing.
GatheredCounts _gather_counts(const takeoff::PartList& gen, const Bodies& bodies);
// The hardware counts of _gather_counts as the supplier order takes them.
std::map<std::string, int> _hardware_counts(const takeoff::TakeoffGenerator& gen, const Bodies& bodies);

// ---- measures (per-linear-metre model) -----------------------------------------------

// The body's box extents in cm, largest first, read on its native body (the
// body itself when it has none); (0, 0, 0) without a box.
std::array<double, 3> _sorted_dims_cm(const Ptr<host::fusion::BRepBody>& body);
// The run along the component's local X and its height along local Z, from
// its own bodies (the height of the carcass itself: its plinth strips, the
// `Toekick_…` bodies, do not count); 0.0 when they cannot be measured.
double _component_width_cm(const Ptr<host::fusion::Component>& comp);
double _component_height_cm(const Ptr<host::fusion::Component>& comp);
// The lowest world z of a cabinet's bodies (through the occurrence when
// given, else the component's own); none when no body gives one.
std::optional<double> _world_min_z(const Ptr<host::fusion::Occurrence>& occ,
                                   const Ptr<host::fusion::Component>& comp);
// What a component's own bodies say it is: every one an MDF cover piece (a
// cover panel or skin the build placed as a component of its own), or one
// of them a fridge surround's part ("Fridge_..."). Unreadable bodies say
// nothing.
struct ComponentKind {
    bool cover = false;
    bool fridge = false;
};
ComponentKind _component_kind(const Ptr<host::fusion::Component>& comp);
// Whether the cabinet grips its fronts by a gola channel: the build cut one
// into it (a sketch of the component names "gola"). Unreadable: no.
bool _is_gola(const Ptr<host::fusion::Component>& comp);
// The plan area (cm2) of a countertop body: its slab outline (the largest
// level face, its holes for sink and hob not deducted: each counts by its
// box), or, for a body that is no flat slab (an upstand), its volume spread
// at the standard's slab thickness when that exceeds its box product.
double _counter_area_cm2(const Ptr<host::fusion::BRepBody>& body);
// Whether the component is grouped as a cabinet: its name is none that no
// cabinet has (body_names::not_a_cabinet) and it is no cover.
bool _is_cabinet(const Ptr<host::fusion::Component>& comp);
// The lowest bottom of every cabinet placed in the design; none when no
// cabinet gives one.
std::optional<double> _design_floor_z(const Ptr<host::fusion::Design>& design);

struct LinearMeasures {
    pricing::Measures measures;
    std::vector<pricing::CabinetLine> cabinets;  // `length_m` set, `parts` 0
};
// Cabinet run, aluminium drawers, glass length and countertop area of the
// bodies, and the billed cabinets in order of their grouping key. The floor
// level is the lower of the selection's lowest cabinet bottom and the
// design's (`design`, else the design of the first body), so a wall cabinet
// priced alone is not taken for a floor-standing one.
LinearMeasures _gather_linear_measures(const Bodies& bodies,
                                       const std::optional<pricing::LinearRates>& linear_cfg = std::nullopt,
                                       const Ptr<host::fusion::Design>& design = nullptr);

// ---- the estimate ------------------------------------------------------------------

// Material rows from the parts' area per combination when no nesting ran:
// sheets = max(1, ceil(area / board)), utilisation = area / (sheets x
// board), in the run's unit; sorted by material, thickness, colour.
std::vector<pricing::MaterialRow> _estimate_group_rows(const takeoff::PartList& gen, double sheet_w_cm,
                                                       double sheet_h_cm);

// ---- the dialog's model, price book and price table -----------------------------------

// MODEL_LINEAR when the picked item of `pricingModel` names "metre" (any
// case), else MODEL_DETAILED.
std::string _selected_model(const Ptr<host::core::CommandInputs>& inputs);
// Shows the input groups of the picked model and hides the others.
void _apply_model_visibility(const Ptr<host::core::CommandInputs>& inputs);
// The price book as the dialog holds it (a new record on every call).
pricing::Book _read_pricing_inputs(const Ptr<host::core::CommandInputs>& inputs);
// Refills the price table from the selection, each row seeded from the
// stored book by its stable key. With `keep_typed`, a row whose key the
// table already had keeps the cost typed there.
void _rebuild_price_table(const Ptr<host::core::CommandInputs>& inputs, bool keep_typed = false);

// Saves the book through pricing::save_pricing and logs its warnings; its
// result. Never throws.
bool _save_book(const pricing::Book& book);

// ---- the summary ----------------------------------------------------------------

// "<label>: <qty g> <unit> x <cur><rate ,.2f> = <cur><cost ,.2f>".
std::string _line_text(const pricing::QuoteLine& line, std::string_view currency);
// The closing summary of a quote (counts as the job has them).
std::string _summary_text(const pricing::Quote& quote, const pricing::Counts& counts, std::string_view yield_note,
                          const std::string& quote_file, const std::string& costing_file,
                          const std::filesystem::path& folder);
// The stamp of the run's two files (the job passes its model's word and the
// time, "detailed_20260101_120000"), with "-2", "-3", ... added while a file
// of that stamp is already in `dir`, so that runs in the same second keep
// each other's quotes.
std::string _free_stamp(const std::filesystem::path& dir, const std::string& stem, const std::string& stamp);

// Writes the quote PDF, then the costing CSV, each whole or not at all.
// Throws std::runtime_error saying which file failed and why, and what
// became of the other: a failed PDF leaves the CSV unwritten; a failed CSV
// leaves the PDF written, and the error says that it was kept.
void _write_documents(const std::filesystem::path& quote_file, std::string_view pdf,
                      const std::filesystem::path& costing_file, std::string_view csv);

// ---- a given nest --------------------------------------------------------------------

// A nest the detailed road prices as it stands, the boards the shop cuts,
// in place of packing the selection's parts itself; `which` names it on
// the costing sheet ("the 3 board(s) nested for kitchen.morvel.json": no
// path, as the customer reads it).
struct GivenNest {
    std::string which;
    std::vector<pricing::NestBoard> boards;
    // Each part laid on the boards: its cabinet (as the nest record names
    // it; empty when it names none) and its name (the part record's, as the
    // cut list names its copy "<name>_Nested..."). A priced part on none of
    // them is said to be left out of the material; two cabinets' parts of
    // one name are told apart by their cabinets.
    struct LaidPart {
        std::string cabinet;
        std::string name;
    };
    std::vector<LaidPart> parts;
};
// Holds for every run until it is taken back (none): the shop road hands
// over the nest it cut before it presses OK.
void give_nest(std::optional<GivenNest> nest);
// What the costing sheet says the job's own pack was.
inline constexpr std::string_view OWN_PACK = "the job's own pack of the selection (3 mm gap, 10 mm margin)";
inline constexpr std::string_view AREA_ESTIMATE = "an area estimate of the selection's parts";

// ---- handlers ---------------------------------------------------------------------

class PricingInputChangedHandler : public host::core::InputChangedEventHandler {
public:
    void notify(const Ptr<host::core::InputChangedEventArgs>& args) override;
};

class PricingExecuteHandler : public host::core::CommandEventHandler {
public:
    void notify(const Ptr<host::core::CommandEventArgs>& args) override;
};

class PricingCreatedHandler : public host::core::CommandCreatedEventHandler {
public:
    void notify(const Ptr<host::core::CommandCreatedEventArgs>& args) override;
};

}  // namespace morvel::quote_tool
