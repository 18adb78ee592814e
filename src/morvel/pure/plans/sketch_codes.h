// Sketch text codes: the words a user writes inside a drawn profile to change
// what is built for it ("720mm 3D", "SINK740", "F400", "1D+2DR", ...), read
// into the override record `text_ov` that the builders consult; the texts
// that belong to one drawn rectangle; and the squaring of a drawn frame.
//
// The reader never throws on a text. A code it cannot read, a count or a
// size outside its range and two codes that contradict each other each give
// one warning naming the text and its profile; the rest of the texts still
// count. The first code written holds over a later, contradicting one.
//
// Pure: plain strings, numbers and records; no host, no state.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "morvel/pure/plans/code_words.h"
#include "util/json.h"
#include "util/vec.h"

namespace morvel::sketch_codes {

using util::Vec3;

// Where a profile's texts were written, for warnings: the sketch's name and
// the profile's index among the picked profiles. Either may be unknown.
struct ProfileRef {
    std::string sketch;
    std::optional<std::size_t> index;
    std::string cabinet;  // the name the build's summary gives it ("Cabinet 4"), when known
};
// "Cabinet 4 (sketch "Base run")" where the cabinet is known; else
// "profile 3 of sketch "Base run"", "profile 3", "sketch "Base run"" or "a profile".
std::string describe(const ProfileRef& where);

// What a code's value is, as CHEATSHEET.md words it: "a carcass thickness of
// 60 mm" for carcass_cm 6, "12 shelves" for shelf_count 12; the key and value
// for a key it does not word.
std::string value_text(const std::string& key, double value);

// The item texts the dialog's drop-downs use, and the kinds the text codes
// take (their words and rows are code_words').
using code_words::DOOR_STYLE_GLASS;
using code_words::DRAWER_STYLE_ALU;
using code_words::DRAWER_STYLE_WOOD;
using code_words::INTERIOR_COMBO;
using code_words::INTERIOR_COOKER;
using code_words::INTERIOR_DRAWERS;
using code_words::INTERIOR_LIFTUP;
using code_words::INTERIOR_NONE;
using code_words::INTERIOR_SHELF;
using code_words::AluConfig;
using code_words::Construction;
using code_words::DoorMaterial;
using code_words::DrawerStyle;
using code_words::PanelStyle;
using code_words::Wood;
// The aluminium drawers come as one set of this many.
inline constexpr int ALU_SET_DRAWERS = 3;

// The ranges a code's number must keep to (both ends included). Counts keep
// to the dialog's spinners; sizes to what a cabinet plausibly has.
struct Range {
    const char* key;
    double lo, hi;
};
inline constexpr std::array<Range, 20> RANGES = {{
    {"shelf_count", 0, 10},
    {"drawer_count", 1, 10},
    {"combo_drawers", 1, 10},
    {"combo_doors", 0, 2},
    {"door_count", 0, 2},
    {"liftup_doors", 1, 2},
    {"corner_shelves", 0, 10},
    {"height_cm", 10, 300},
    {"alu_slider_cm", 25, 70},
    {"alu_profile_w", 1, 10},
    {"gola_z_cm", 5, 250},
    {"z_cm", 0, 300},
    {"toekick_cm", 0, 30},
    {"carcass_cm", 0.3, 5},
    {"back_cm", 0.2, 3},
    {"fridge_top_cm", 0, 100},
    {"oven_cm", 30, 100},
    {"microwave_cm", 20, 70},
    {"sink_w_cm", 20, 150},
    {"stove_w_cm", 20, 150},
}};
// The range of `key`, or none when its values are not bounded.
const Range* range_of(const std::string& key);

// The interiors a cabinet can be built with, parsed once from the dialog's or
// the texts' item text; anything else is Unknown (which builds no interior).
using code_words::Interior;
using code_words::interior_of;

// The kinds of cabinet a profile's texts make it (a profile of none is a
// plain cabinet), parsed once where the texts are read. Their words in the
// override record and in messages: "fridge", "tower", "dw", "cover", "island".
enum class CabinetKind { Fridge, Tower, Dishwasher, Cover, Island };
std::string kind_text(CabinetKind kind);
// The kind a record's word names; none for any other word.
std::optional<CabinetKind> cabinet_kind_of(std::string_view text);
// A record holds a kind as its word (there is no reading back: a word is
// parsed with cabinet_kind_of).
template <class J>
void to_json(J& j, CabinetKind kind) {
    j = kind_text(kind);
}

// What the texts of one profile say: each code is set, or none when no text
// sets it. Read with:
//   kind              "fridge", "tower", "dw", "cover" or "island"
//   height_cm         720mm, 72cm, 720 (mm)                      (10..300)
//   interior          "Shelf", "Drawers", "Combo" or "CookerPlan"
//   shelf_count       N shelf / N shelves                      (0..10)
//   drawer_count      ND, NAD, N drawers                       (1..10)
//   drawer_style      "Plywood Box" (ND) or the aluminium item (NAD, ST)
//   front_panels      false for NFP; true with wooden drawers otherwise
//   alu_config        "P-G-H" etc. (PGH, PGG, PHH), alu_slider_cm from PGH450
//   combo_drawers, combo_doors   ND+MDR (drawers over doors)
//   door_count        OPEN 0, DR / DOOR 1, 2DR / 2 doors 2
//   interior, liftup_doors       LIFTUP "LiftUp" with one flap, 2LIFTUP two (1..2)
//   construction      FF "faceframe", NFF "frameless"
//   hinge_left        HL true, HR false
//   gola              G / GOLA true, NG / NOGOLA false; gola_z_cm from G<mm>
//   door_style, alu_profile_w    GL / GLASS, GL40 (profile 40 mm)
//   upper, z_cm       UP / UPPER, Z1450 (the cabinet's bottom, mm)
//   toekick_cm        TK100
//   carcass_cm, back_cm          T18, B6 (board thickness, mm)
//   lighting          LED
//   finish            OAK "Oak", WHITE "White"
//   fridge_top_cm     F400 / FRIDGE400 (kind "fridge")
//   oven_cm, microwave_cm        OV600, MW400 (MO / OM: kind "tower")
//   sink, sink_w_cm   SINK / SINK740
//   stove, stove_w_cm ST / STOVE / ST750; with an OV code the cooker housing,
//                     else aluminium drawers, unless an interior code is written
//   hood, hood_class  HOOD, HOOD60 / HOOD90
//   cover_h_cm        CVR / COVER (kind "cover"), CVR1200
//   corner_shelves    CS4
//   spacer            SP / SPACER
//   mdf_covers        MC true, NMC false
//   door_panel_style, mdf_profile  no code: a caller may set them (the door
//                     step takes them over the dialog's panel style and profile)
// A number with a unit (720mm, 72cm, "720 mm") or alone (720, in mm) is the
// height. Letters are read in any case; numbers are glued to their code.
// A code of a closed set is held as its kind (code_words) and written in the
// record as the word above; only the MDF profile, a catalogue's name, stays
// text.
struct Codes {
    // Whether the record was read from texts at all: a profile without texts
    // hands the builders no record (none), one with texts a record that may
    // set nothing.
    bool from_texts = false;
    std::optional<CabinetKind> kind;
    std::optional<double> height_cm;
    std::optional<Interior> interior;
    std::optional<int> shelf_count, drawer_count;
    std::optional<DrawerStyle> drawer_style;
    std::optional<bool> front_panels;
    std::optional<AluConfig> alu_config;
    std::optional<double> alu_slider_cm;
    std::optional<int> combo_drawers, combo_doors;
    std::optional<int> door_count;
    std::optional<int> liftup_doors;
    std::optional<Construction> construction;
    std::optional<bool> hinge_left;
    std::optional<bool> gola;
    std::optional<double> gola_z_cm;
    std::optional<DoorMaterial> door_style;
    std::optional<double> alu_profile_w;
    std::optional<bool> upper;
    std::optional<double> z_cm, toekick_cm, carcass_cm, back_cm;
    std::optional<bool> lighting;
    std::optional<Wood> finish;
    std::optional<double> fridge_top_cm, oven_cm, microwave_cm;
    std::optional<bool> sink;
    std::optional<double> sink_w_cm;
    std::optional<bool> stove;
    std::optional<double> stove_w_cm;
    std::optional<bool> hood;
    std::optional<int> hood_class;
    std::optional<double> cover_h_cm;
    std::optional<int> corner_shelves;
    std::optional<bool> spacer;
    std::optional<bool> mdf_covers;
    std::optional<PanelStyle> door_panel_style;
    std::optional<std::string> mdf_profile;

    bool operator==(const Codes&) const = default;

    // The override record a builder reads (`text_ov`): none without texts,
    // else `kind` and `height_cm` (null when unset) and every code that is
    // set, under the names above.
    util::Json to_json() const;
    // The codes that are set, and nothing else (a compartment's plan entry).
    util::Json set_to_json() const;
    // A code beyond the kind and the height is set (a switch set to false
    // does not count).
    bool sets_more_than_kind_and_height() const;
    // Whether the code named `key` (a name above) is set; false for a name
    // that is no code.
    bool is_set(std::string_view key) const;
};

// The reading of one profile's texts: its codes and the warnings met.
struct Reading {
    Codes codes;
    std::vector<std::string> warnings;
    // The places in `warnings` of the lines that tell a code written twice
    // with two values (the first holds).
    std::vector<std::size_t> said_over;
};
// `one_cabinet` false reads texts that several cabinets share (an island's
// stone around its carcass box): codes of different keys that cannot stand
// in one cabinet, and a code written twice with two values, are not told
// there (each cabinet's own texts are read again and told).
Reading parse(const std::vector<std::string>& texts, const ProfileRef& where = {}, bool one_cabinet = true);
// The same, where whether the texts are one cabinet's is told by what they
// say: `shared` is asked of the codes once they are read, before any
// contradiction is told (an island stone's texts, which hold its carcass
// box's too, are shared).
Reading parse_shared_when(const std::vector<std::string>& texts, const ProfileRef& where,
                          const std::function<bool(const Codes&)>& shared);

// The words of a profile's texts that set the kind or any code of `keys`
// (names as in Codes), for a message that names them: each word read alone,
// or a count with the word after it ("2 shelf") where the count changes what
// the word sets beyond the height.
std::vector<std::string> words_setting(const std::vector<std::string>& texts, std::span<const char* const> keys);

// A partitioned cabinet's codes, read compartment by compartment (left to
// right along its width): interior codes and gola set their compartment
// (`compartments`, none where a compartment sets none of them) and the door
// count its doors (`doors`); every other code is the whole cabinet's
// (`whole`), the leftmost compartment's holding over a contradicting one with
// one warning per code. Each compartment's own reading warnings come first,
// in its turn.
struct CompartmentReading {
    Codes whole;
    std::vector<std::optional<Codes>> compartments;
    std::vector<std::optional<int>> doors;
    std::vector<std::string> warnings;
};
// `texts` holds each compartment's texts; the warnings name `where`. A sink
// and a hob written in different compartments: with `opening_each` (an
// island's carcass) both are kept, each its compartment's; else the one
// written first holds and the other is told and dropped. Two bowls, or two
// hobs, in one carcass: the first holds and the other is told and dropped;
// the compartments of `gaps` (an island's dishwasher gaps) part the carcass
// into carcasses of their own.
CompartmentReading parse_compartments(const std::vector<std::vector<std::string>>& texts, const ProfileRef& where,
                                      bool opening_each = false, const std::vector<std::size_t>& gaps = {});

// A text placed in world space (its insertion point).
struct PlacedText {
    Vec3 pos{};
    std::string text;
};

// A drawn rectangle's footprint: origin corner, width and depth along its
// two directions (unit vectors; axis-aligned: +X and +Y).
struct Footprint {
    Vec3 origin{};
    double width = 0.0, depth = 0.0;
    Vec3 wdir{1, 0, 0}, ddir{0, 1, 0};
};
// The texts whose insertion point lies strictly inside the footprint and
// within Z_TOL of its plane (level), in the order given.
inline constexpr double Z_TOL = 1.0;
std::vector<std::string> own_texts(const Footprint& fp, const std::vector<PlacedText>& texts);

// A drawn frame made square: the width direction kept (in the plane normal
// to `up`), the depth direction up x width. `off_square_deg` is how far the
// drawn depth was from a right angle; `warning` is set beyond 1 degree.
// `mirrored`: the drawn depth pointed the other way (a left-handed frame),
// so the footprint lies on the other side of the width edge. `depth_factor`
// turns the drawn depth side's length into the depth across the width.
inline constexpr double SQUARE_WARN_DEG = 1.0;
struct SquareFrame {
    Vec3 wdir{}, ddir{};
    double off_square_deg = 0.0;
    bool mirrored = false;
    double depth_factor = 1.0;
    std::optional<std::string> warning;
};
// Throws std::invalid_argument for a zero vector, a width along `up` or a
// depth along the width.
SquareFrame square_frame(const Vec3& wdir, const Vec3& ddir, const Vec3& up = {0, 0, 1},
                         const ProfileRef& where = {});

}  // namespace morvel::sketch_codes
