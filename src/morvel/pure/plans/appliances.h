// The appliance planner: appliance slots turned into simplified parts or
// library models, OBJ models rewritten to a slot's box and axes, the opening
// of an integrated hood, the free-hanging hood check and the build's
// appliance summary. Pure: no host calls, plain records in and out.
//
// Frames, centimetres throughout. A slot's own frame has its origin at the
// slot's front-left-floor corner, x across its width, y from its front face
// toward the back, z up from its floor; `pos`, `wdir` and `ddir` place it in
// the world (local z is wdir x ddir).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/json.h"
#include "util/plan_geometry.h"
#include "util/vec.h"
#include "util/world_box.h"

namespace morvel::appliances {

using Json = util::OrderedJson;
using util::Vec3;
using Pair = std::array<double, 2>;

// ---------------------------------------------------------------------------
// Settings, kinds and the slot record

// The fridge's front layout: two doors side by side, two doors over a
// drawer, or a lower door under an upper one.
enum class FridgeStyle { Double, French, TopFreezer };

// The shop standard's `appliances` section, read once by read_settings:
// one field per key, in the section's order. A default-made value holds the
// built-in values: the built-in standard's section read so, which is what a
// key the section leaves out falls back on. Lengths in centimetres.
struct Settings {
    Settings();
    std::string style;             // lower-cased: "library" fills the slots from the model sets
    double fridge_gap{};           // free on each side of the fridge in its recess
    double fridge_depth{};         // the fridge body's greatest depth
    FridgeStyle fridge_style{};
    double dw_h{};                 // the dishwasher's height, never more than its slot's
    double hob_t{};                // the hob's height over the slot floor
    double hob_margin{};           // the hob glass past its cut-out on every side
    double sink_depth{};           // the basin below the slot floor
    double tap_h{};                // the tap over the slot floor
    double hood_w{};               // a free-hanging hood's least canopy width
    double hood_d{};               // its canopy depth, never more than the slot's
    double hood_h{};               // its canopy height
    double hood_clear{};           // a hood's underside over the hob
    double hood_chimney_h{};       // a free-hanging hood's chimney over its canopy
    double hood_cut_w60{};         // the integrated hood's opening, 60 class
    double hood_cut_w90{};         // the same, 90 class
    double hood_cut_d{};           // that opening's depth
    double hood_cut_front{};       // how far it stands behind the cabinet front
    double hood_body_h{};          // an integrated hood body's height
    std::string finish_steel;      // the finish of the parts keyed "steel"
    std::string finish_black;      // ... "black"
    std::string finish_dark;       // ... "dark"
    bool operator==(const Settings&) const = default;

private:
    struct Unread {};
    explicit Settings(Unread) {}  // every field zero: the reader's start
};

// The section read once. A key the section holds with a value other than
// null gives that value (0, false and "" too); any other key keeps its
// built-in value; an empty section (null, false, 0, "", [] or {}) gives them
// all. Lengths by the planners' one number rule (plan_settings::number:
// numbers, true/false as 1/0, numeric text). `style` is the value's text
// lower-cased, "simple" when it is empty; `fridge_style` the value's text
// stripped and lower-cased, where "french" and "top_freezer" name their
// layouts and every other word (or none) the double one; a finish that is
// no text is none (""). Throws std::invalid_argument "appliance setting
// '<key>' is not a number: <value>" for the first length that reads as no
// number, and for a section that is neither empty nor a record.
Settings read_settings(const Json& cfg);

// An oven's handle: how far it stands before the oven's fascia, and how far
// in from each end of the fascia it runs, cm. A door beside the oven's
// cabinet turns against it, and a front beside a cooker housing at an
// inside corner stops short of it.
inline constexpr double OVEN_HANDLE_PROUD = 3.5;
inline constexpr double OVEN_HANDLE_INSET = 6.0;
// How far before its gap's front line a dishwasher stand-in's controls stand
// (its door a little less).
inline constexpr double DW_FRONT_PROUD = 1.7;

// The slot kinds offered to callers and manifests. "hood_integrated" (a hood
// in the bottom of a hung cabinet) is also a slot kind but not listed here.
inline constexpr std::array<std::string_view, 7> KINDS = {"fridge", "dishwasher", "hob", "sink",
                                                          "oven",   "microwave",  "hood"};

// The kinds a slot's parts are drawn for, read once from its word by
// slot_kind_of: the words of KINDS and "hood_integrated" as written; a
// missing word and every other word (another capitalisation among them)
// are Other, which draws nothing. The word itself stays on the slot for the
// names it gives.
enum class SlotKind { Fridge, Dishwasher, Hob, Sink, Oven, Microwave, Hood, HoodIntegrated, Other };
SlotKind slot_kind_of(const std::optional<std::string>& word);

// The fascia of a built-in oven, in the slot's frame: from x0 across w, from
// z0 up h, standing in front of the slot's front face from y = -t to 0.
// Every field may be missing; a fascia with no field set counts as none.
struct SlotFace {
    std::optional<double> x0, z0, w, h, t;
    bool empty() const { return !x0 && !z0 && !w && !h && !t; }
};

// One appliance slot. Readers apply the defaults of each field: a missing
// kind matches nothing, missing sizes read 0.0, pos the origin, wdir +X,
// ddir +Y; `cut` defaults to 56 x 48 (56 x 44 for a sink), `cut_c` to the
// slot's centre.
struct ApplianceSlot {
    std::optional<std::string> kind;
    std::optional<double> w, h, d;
    std::optional<Pair> cut;    // (cw, cd): the cutout in the slot's floor
    std::optional<Pair> cut_c;  // (cx, cy): its centre, slot-local
    std::optional<SlotFace> face;
    std::optional<double> x0, y0, z0;  // the slot's corner in its cabinet's frame
    std::optional<Vec3> pos, wdir, ddir;
    // A free-hanging hood's chimney height over its canopy: up to the ceiling
    // over an island; none: the standard's hood_chimney_h.
    std::optional<double> chimney_h;
    // How far a dishwasher's front (its door, kick and controls) stops short
    // of the slot's ends at x = 0 and x = w: clear of the fronts of a run that
    // passes its end at an inside corner. Within its own 1 cm it changes
    // nothing.
    std::array<double, 2> front_trim{0.0, 0.0};
    // A sink's tap kept under what hangs over it (a wall unit low over the
    // worktop): its height over the slot floor; none: the standard's tap_h.
    std::optional<double> tap_h;
};

// ---------------------------------------------------------------------------
// Simplified parts

// One simplified part: a box (x0..x1, y0..y1, z0..z1) or an upright cylinder
// (centre cx, cy, radius r, z0..z1), in the slot's frame. `op` "cut" takes
// the part out of the body drawn before it. The makers fill every field of
// their shape; the drawer treats a missing one as a failed part.
struct AppliancePart {
    std::string name;
    std::string shape;  // "box" or "cyl"
    std::optional<std::string> finish;
    std::optional<std::string> op;
    std::optional<double> x0, y0, z0, x1, y1, z1;
    std::optional<double> cx, cy, r;
    bool operator==(const AppliancePart&) const = default;
};

// The corners in any order; each pair is stored smaller first.
AppliancePart _box(const std::string& name, const std::string& finish, double x0, double y0, double z0, double x1,
                   double y1, double z1, const std::string& op = "new");
AppliancePart _cyl(const std::string& name, const std::string& finish, double cx, double cy, double z0, double z1,
                   double r, const std::string& op = "new");

// The parts of one slot in drawing order; empty for a kind it does not know
// and for a slot too small for its kind.
std::vector<AppliancePart> parts_for(const ApplianceSlot& slot, const Settings& settings = {});

// ---------------------------------------------------------------------------
// The model library

// One usable entry of a set's manifest.
struct ApplianceModel {
    std::string kind;   // lower-cased, "" when missing
    std::string file;   // the set folder joined with the entry's file
    std::string up;     // lower-cased, default "z"
    std::string front;  // lower-cased, default "-y"
    std::string set;    // the set folder's name
    Json license;       // the manifest's license as read, "" when missing
};

// The largest manifest read; a bigger one skips its set.
inline constexpr std::uintmax_t MAX_MANIFEST_BYTES = 1024 * 1024;
// The deepest nesting a manifest may have.
inline constexpr std::size_t MAX_MANIFEST_DEPTH = 32;

// The models of every set under root (one sub-folder holding a regular file
// manifest.json per set), sets by folder name in code-point order, entries in
// manifest order. Never throws: a root that cannot be listed gives an empty
// list; a set whose manifest cannot be read (too big, not UTF-8, a BOM, bad
// JSON, too deep, a top level that is not an object, `models` neither
// missing, empty nor an array) is left out; an entry that is not an object,
// lacks `file`, names an absolute path or one that leaves the set folder
// (after `..` and links are resolved), or whose file is not a regular file,
// is left out.
std::vector<ApplianceModel> load_manifests(const std::filesystem::path& root);

// The first model of the kind (exact match), the first of prefer_set when
// that set has one; nullptr when there is none.
const ApplianceModel* pick_model(const std::vector<ApplianceModel>& models, std::string_view kind,
                                 std::string_view prefer_set = {});

// ---------------------------------------------------------------------------
// Model orientation and OBJ normalisation

// The signed unit vector of an axis word ("-y", " +X "); a word naming no
// axis gives +Z (-Z when it starts with "-").
Vec3 _axis(const std::optional<std::string>& spec);

struct ModelFrame {
    Vec3 right, back, up;
};
// The model directions that become the slot's +X, +Y, +Z. When up and front
// lie on one axis, right is (0, 0, 0).
ModelFrame model_frame(const std::optional<std::string>& up = std::string("y"),
                       const std::optional<std::string>& front = std::string("-z"));

// The box of the model's own vertices ("v " lines with three finite numbers);
// none when there is none.
std::optional<util::WorldBox> obj_bounds(std::string_view text);

struct ModelBox {
    double w, d, h;
    Vec3 offset;
};
// The box a model fills in the slot's frame: the slot itself, or for a slot
// with a fascia the fascia's outline from its door plane to the niche's back.
ModelBox model_box(const ApplianceSlot& slot);

// The OBJ text turned into the slot frame and stretched to fill the box from
// offset to offset + (w, d, h); normals turned; material lines dropped; every
// other line kept; LF line ends. Every vertex line must carry three finite
// decimal numbers and up and front must lie on different axes: otherwise
// std::invalid_argument naming the line or the axes (the model is
// malformed). A text without vertex lines comes back unchanged.
std::string normalize_obj(std::string_view text, double w, double d, double h,
                          const std::optional<std::string>& up = std::string("y"),
                          const std::optional<std::string>& front = std::string("-z"),
                          const std::optional<Vec3>& offset = std::nullopt);

// ---------------------------------------------------------------------------
// Hoods and the summary

// 60 or 90: a forced class (a number or numeric text rounding to 60 or 90)
// wins, else 90 from 85 cm of width up.
int hood_class(double cab_w, const Json& forced = nullptr);

// The plan box of the cut-out in the hung cabinet's frame; none when the
// cabinet is too small for one.
std::optional<util::Box> hood_opening(double cab_w, double structure_depth, double hood_w,
                                      const Settings& settings = {}, std::optional<double> centre_x = std::nullopt,
                                      double rim = 3.0);

// A world point in a slot's plan frame (z ignored, directions unchanged).
Pair _local_xy(const Vec3& p, const Vec3& pos, const Vec3& wdir, const Vec3& ddir);

// A hung cabinet for the free-hanging hood check: its footprint's world
// corners and the heights of its underside and top. A cabinet missing any
// of them is skipped.
struct HungCabinet {
    std::optional<std::vector<Vec3>> corners;
    std::optional<double> z0, z1;
};
// The index of the first hung cabinet over the hood's canopy, or none.
std::optional<std::size_t> free_hood_blocked(const ApplianceSlot& slot, const std::vector<HungCabinet>& uppers,
                                             double rise, double min_overlap = 10.0);

// The free-hanging hood over a placed hob slot: its canopy's underside
// `hood_clear` over the hob and centred on the hob's cut-out along the
// width. Against a wall the canopy is flush with the back of the hob's
// cabinet, `depth` deep; over an island it hangs centred on the hob across
// the depth too. `cut_w` is the hob's cut-out width the hood is sized to.
// `ceiling`, when a room stands round it, is the ceiling's underside over
// the hob: the chimney rises to it. None when that ceiling leaves the
// chimney no room.
std::optional<ApplianceSlot> free_hood_slot(const ApplianceSlot& hob, double depth, double cut_w, bool island,
                                            const Settings& cfg, std::optional<double> ceiling);
// The plan point of a hob slot's cut-out middle.
Vec3 hob_middle(const ApplianceSlot& hob);

// Slot position (from 0) to the model placed in it.
using ChosenModels = std::map<std::size_t, ApplianceModel>;
// The summary of a build's slots, one line per slot after a header.
std::string describe(const std::vector<ApplianceSlot>& slots, std::string_view style,
                     const ChosenModels& chosen = {});

// The kind as component and body names show it: first letter upper case,
// the rest lower ("hood_integrated" -> "Hood_integrated"); "None" for none.
std::string kind_label(const std::optional<std::string>& kind);

}  // namespace morvel::appliances
