// Part records of the cut-list engine and their extraction: the bodies of a
// selection read through the small `Body` interface, measured into sheet-part
// and lumber records, the stock identity and its key, the material totals,
// the stock-combination scan of a selection and the lumber plan.
//
// Sheet-part sizes are held in the run's output unit from extraction on;
// native measurements (thickness_cm, lumber length_cm) stay in centimetres.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "units.h"

#include "orvane/lumber_runs.h"
#include "orvane/nesting.h"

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

// The largest flat face of a body as the askew check reads it: its unit
// normal and the directions of the straight edges of its outer loop, in the
// frame of the body's box.
struct FaceOutline {
    std::array<double, 3> normal{};
    std::vector<std::array<double, 3>> edges;
};

// Whether a body with this largest face lies square in its box: the normal
// and every straight outer edge run along one box axis (each within `tol` of
// it, per unit length). An L or U outline and a panel with a cut-out lie
// square; a panel turned 10 degrees in its component does not.
bool lies_square(const FaceOutline& face, double tol = 1e-3);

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
    // The largest flat face, in the box's frame; none when the host cannot
    // tell (or the body has no flat face).
    virtual std::optional<FaceOutline> largest_face() const { return std::nullopt; }
    // The name of the cabinet the body belongs to; "" when none.
    virtual std::string cabinet() const { return ""; }
};
using BodyPtr = std::shared_ptr<Body>;

// ---------------------------------------------------------------------------
// Part records and stock keys

// "material|thickness|colour": the material (or "?" when empty or missing)
// stripped; the thickness in cm rounded half-even to 3 places in its
// shortest round-trip text ("1.8", "2.0", "0.0"); the colour stripped.
std::string material_combo_key(std::optional<std::string_view> material, std::optional<double> thickness_cm,
                               std::optional<std::string_view> color);

// The identity of one sheet stock: material, thickness and finish colour.
// `thickness` is the one its holder reports (the run's output unit on the
// nesting records, cm on the scan's rows); `thickness_cm` is the native
// thickness that enters the stock-combination key.
struct Stock {
    std::string material;
    double thickness = 0.0;
    std::string color;
    double thickness_cm = 0.0;

    std::string key() const { return material_combo_key(material, thickness_cm, color); }
};

namespace detail {
// The wood species and veneers that carry a grain.
extern const std::vector<std::string> GRAIN_SPECIES;
}  // namespace detail

// Whether "material colour", lower-cased, names a wood species or veneer.
bool is_grain_material(std::optional<std::string_view> material, std::optional<std::string_view> color = {});

// The body's three box extents in cm, smallest first; none when unreadable
// (`trouble`, when given, then receives the reason of a failed read).
std::optional<std::array<double, 3>> _extent_cm(const BodyPtr& body, std::vector<std::string>* trouble = nullptr);

// A thickness as measured from a body's box, rounded to 0.001 mm (four
// places in cm): the box carries float noise (0.6000000000000014), and
// boards that are equal must read equal, as one stock with one name.
double measured_thickness_cm(double raw_cm);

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
// The frame of a body's box; none when unreadable (`trouble` as above).
std::optional<PartFrame> _part_frame(const BodyPtr& body, std::vector<std::string>* trouble = nullptr);

// The bands a part's recorded front gives (the "front" banding record, see
// trade/bandrules.h): a segment along a side of the blank (the box's
// face) bands that side, by its letter in the part's own frame; a segment
// inside the blank (an L's notch edge) bands the notch, its length summed in
// `notch_cm`. None, with the reason in `why` when given, when the record is
// no JSON array of segments of two points of three finite numbers, or no
// segment lies along the face.
struct FrontBands {
    std::string sides;  // canonical, own frame
    double notch_cm = 0.0;
};
std::optional<FrontBands> front_bands(std::string_view record, const BoxCorners& box, std::string* why = nullptr);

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
    double notch_band = 0.0;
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
    std::string banded_edges;  // canonical N, E, S, W subset (then "+notch"), in the cut list's frame (width the longer side)
    double notch_band;         // the length of the banded notch edges, in the run's unit
    bool is_lumber;
    double length_cm;

    double volume() const;
    // The tape one piece takes, in the run's unit.
    double band_length() const;
    std::string combo_key() const;
    // The record's stock, its thickness in the output unit.
    Stock stock() const;
};
using ComponentPtr = std::shared_ptr<Component>;

// One row of the stock-combination scan (thicknesses in cm).
struct MaterialCombo {
    std::string key;
    Stock stock;
    int count = 0;
    bool grain = false;
    std::string label;
};

struct MaterialTotal {
    int count = 0;
    double total_volume = 0.0;
    std::vector<ComponentPtr> components;
};

// The lumber plan's stick and statistics records.
using LumberStick = orvane::lumber_runs::Stick;
using LumberStats = orvane::lumber_runs::LumberStats;
// First-fit-decreasing stick cutting, in cm.
using LinearCutter = std::function<std::pair<std::vector<LumberStick>, LumberStats>(
    const std::vector<std::pair<double, std::string>>&, double stock_length, orvane::CutGap cut_gap)>;

// ---------------------------------------------------------------------------
// The part records of one run and their extraction.

class PartList {
public:
    explicit PartList(units::Unit unit_type = units::Unit::Cm);

    units::Unit unit_type;
    std::vector<ComponentPtr> components;
    std::vector<std::pair<std::string, MaterialTotal>> material_totals;  // first-met order
    int excluded_count = 0;
    // The bodies the material filter left out, by their category
    // ("countertop", "glass", "aluminum", "scene"); they add up to
    // excluded_count.
    std::map<std::string, int> excluded_by_category;
    // What the material filter left out, in one line for the CSV
    // ("Not in this cut list: 1 countertop, ..."); set by the caller that
    // measured it, "" says nothing.
    std::string not_listed;
    // The run's gaps that have no carcass, in one line for the CSV
    // ("Dishwasher gap: Cabinet 4 (no carcass, so no part of the cut
    // list)."): the number the cabinets skip is accounted for. Set by the
    // caller that read the build's record; "" says nothing.
    std::string gaps_line;
    std::vector<ComponentPtr> lumber_components;
    std::vector<LumberStick> lumber_sticks;
    std::optional<LumberStats> lumber_stats;
    bool band_to_finished_size = false;
    double band_thickness_cm;
    // Bodies that lie askew in their component (their largest face's edges
    // run across their box; without a face to read, a box far larger than
    // the solid), so their sizes may be too large; named "cabinet / body".
    std::vector<std::string> measure_warnings;
    // Bodies the last material scan passed over because a read failed (the
    // scan changes nothing else, so it may run on a const list).
    mutable std::vector<std::string> scan_warnings;
    // Reads of a body that failed, each with what was taken instead (no
    // name, material "Unknown", no colour, no band override, not lumber).
    mutable std::vector<std::string> read_warnings;

    // The material words that make a body a board.
    static const std::vector<std::string> BOARD_MATERIAL_KEYS;

    // Body reads
    std::optional<std::string> classify_body(const BodyPtr& body) const;
    bool _is_lumber_body(const BodyPtr& body) const;
    std::string _get_material_name(const BodyPtr& body) const;
    std::string _get_color_name(const BodyPtr& body) const;
    std::optional<std::string> _bandrules_override(const BodyPtr& body) const;
    // The bands of the body's recorded front; none when it has none or it
    // cannot be read (then with a warning: the name rule bands it).
    std::optional<FrontBands> _front_bands(const BodyPtr& body) const;
    std::optional<double> _body_thickness_cm(const BodyPtr& body) const;

    // Extraction
    double _convert_units(double value_cm) const;
    // A measured thickness (cm) in the run's unit, held to 0.001 mm in a
    // millimetre run (1.1 cm is 11.0 mm, not 11.000000000000002).
    double _thickness_in_unit(double thickness_cm) const;
    void extract_components_from_bodies(const std::vector<BodyPtr>& bodies,
                                        const std::optional<std::set<std::string>>& exclude_categories = {});
    void _add_sheet_part(const BodyPtr& body);
    void _add_lumber_component(const BodyPtr& body);
    void _update_material_totals(const ComponentPtr& component);

    // Stock combinations of a selection, before anything is measured.
    std::vector<MaterialCombo> scan_material_combos(
        const std::vector<BodyPtr>& bodies, const std::optional<std::set<std::string>>& exclude_categories = {}) const;

    // The section of the lumber members, "19.05 × 38.1 mm" (thickness by
    // width, mm, as the stock is bought); distinct sections joined by ", "
    // in first-met order; "" without lumber.
    std::string lumber_section_text() const;

    // The lumber plan: the pieces cut from sticks by `cutter`.
    std::pair<std::vector<LumberStick>, std::optional<LumberStats>> build_lumber_plan(
        const LinearCutter& cutter, std::optional<double> stock_length_cm = {}, std::optional<orvane::CutGap> cut_gap = {});

    // The part record a placed piece stands for, when it is one of this run's
    // (compared by pointer, so a foreign reference is never cast).
    const Component* record_of(const Rectangle& r) const;

private:
    void check_box_fill(const BodyPtr& body, const std::array<double, 3>& ext);
};

}  // namespace takeoff
