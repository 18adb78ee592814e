// What a body's name tells each reader of it: the finish group a cabinet is
// painted by, the edges a sheet part is banded on, the class the cut list
// sorts it into, whether it is a frame member (lumber), a panel a door can
// hang on, a front that takes a handle or a drawer back that carries a slide.
//
// The readers ask different questions and answer them differently on
// purpose: a fridge surround's leg is a front to paint ("Fridge_Left_Leg"
// takes the door finish) but a side to band and to hang a door on. So the
// table holds one answer column per question, and each question takes the
// first row that matches the name and answers it; a row that leaves a
// question open is passed over by it. A new body name is taught here, once,
// with its answer to each question.
//
// The finish group reads the name as written (letter case counts); every
// other question reads it lower-cased unless its rows say otherwise. Most
// questions read a body's name; a few read the name of the cabinet's
// component or of one of its sketches, and say so.
//
// Pure: plain strings; no host, no state.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace morvel::body_names {

// The finish groups of the build and the theme.
enum class FinishGroup { Counter, Glass, Aluminum, Front, Carcass };
// "counter", "glass", "aluminum", "front", "carcass".
std::string_view finish_group_text(FinishGroup group);

// The cut list's class of a body by its name. A name that decides nothing
// leaves the class to the body's material.
enum class CutClass {
    Scene,       // the room, a backsplash, an appliance stand-in: not listed
    Countertop,  // the stone
    Glass,
    Board,       // a sheet part, whatever its material ("front" in the name)
    Aluminum,    // an aluminium profile
    AluPart,     // aluminium unless its material is a board's
};

// What the per-metre quote measures of a body: the length of a glass door's
// pane, the plan area of a countertop, or nothing (a glass that is no door's,
// an appliance's or the room's glass).
enum class Measure { None, GlassLength, CounterArea };

// The kinds of drawer front the builders make, each named its own way: a
// cabinet's own ("Drawer_2_Front_Panel", a styled face's pieces after it), a
// compartment's gola front ("Comp1_Drawer_2_Front_Panel"), a tower's
// ("Tower_Drawer_2_Front_Panel"), a face frame's, its number after it as its
// column's box's ("Drawer_Front_Panel_2"), and an aluminium drawer's
// ("Alu_Front_Middle").
enum class DrawerFront { Plain, Divided, Tower, FaceFrame, Aluminium };

// The banding of a body: the category text and its banded edges (a canonical
// edge-side string, "" for none).
struct Band {
    std::string_view category;
    std::string_view edges;
};

// How a row matches a name: every given part holds (`starts` begins the name,
// `contains` and `contains_too` are in it, `ends` ends it) and none of
// `none_of` is in it. The name is read as written when `exact_case`, else
// lower-cased.
struct Pattern {
    bool exact_case = false;
    std::string_view starts, contains, ends, contains_too;
    std::array<std::string_view, 5> none_of{};
};

// One row: a name pattern and its answer to each question it decides.
struct Row {
    Pattern name;
    std::optional<FinishGroup> finish;
    std::optional<Band> band;
    std::optional<CutClass> cut;
    std::optional<bool> lumber;
    std::optional<bool> hinge_panel;
    std::optional<bool> handle;
    std::optional<bool> drawer_slide;
    std::optional<bool> cover_piece;     // an MDF cover or skin piece
    std::optional<bool> fridge_part;     // a fridge surround's part
    std::optional<bool> plinth;          // a plinth strip under a carcass
    std::optional<Measure> measure;      // what the per-metre quote measures
    std::optional<bool> alu_drawer_box;  // the one body of each aluminium drawer box
    std::optional<bool> countertop_slab; // a built countertop slab
    std::optional<bool> backsplash;      // a backsplash strip
    std::optional<bool> theme_any_material;  // themed whatever its material
    std::optional<bool> gola_sketch;     // sketch name: a gola channel cut into the cabinet
    std::optional<bool> fridge_cabinet;  // component name: a fridge's housing
    std::optional<bool> built_cabinet;   // component name: a cabinet the build made
    std::optional<bool> not_a_cabinet;   // component name: never grouped as a cabinet
    std::optional<bool> cover_component; // component name: placed cover panelling
    std::optional<DrawerFront> drawer_front;  // the front a drawer pulls out by
};

inline constexpr std::size_t ROW_COUNT = 72;
extern const std::array<Row, ROW_COUNT> ROWS;

// Whether the pattern takes the name (as written and lower-cased).
bool matches(const Pattern& p, std::string_view name, std::string_view lowered);

// Each question's answer; a name no row answers gets the answer in brackets.
FinishGroup finish_group(std::string_view name);    // (Carcass)
std::optional<Band> band(std::string_view name);    // (none: "other", no edges)
std::optional<CutClass> cut_class(std::string_view name);  // (none: by material)
bool lumber(std::string_view name);                 // (false)
bool hinge_panel(std::string_view name);            // (false)
bool handle(std::string_view name);                 // (false)
bool drawer_slide(std::string_view name);           // (false)
// Cover pieces: a component whose bodies all are one is placed cover
// panelling, not a cabinet (_component_kind of the quote).
bool cover_piece(std::string_view name);            // (false)
bool fridge_part(std::string_view name);            // (false)
// The plinth strips ("Toekick_…") do not count to a carcass's height.
bool plinth(std::string_view name);                 // (false)
Measure measure(std::string_view name);             // (None)
bool alu_drawer_box(std::string_view name);         // (false)
// "Countertop…" as the build names its slabs, letter case counting.
bool countertop_slab(std::string_view name);        // (false)
bool backsplash(std::string_view name);             // (false)
// A carcass-group body the theme repaints even on no board material: a
// backsplash strip, an aluminium drawer's part.
bool theme_any_material(std::string_view name);     // (false)
bool gola_sketch(std::string_view sketch_name);     // (false)
bool fridge_cabinet(std::string_view component_name);  // (false)
// "Cabinet <n>", letter case counting.
bool built_cabinet(std::string_view component_name);   // (false)
// The countertops, nested layouts, cover panels, appliances, the room shell
// and the bottom covers of wall runs: the quote lists none as a cabinet.
bool not_a_cabinet(std::string_view component_name);   // (false)
// The cover panels and the bottom covers of wall runs, as components.
bool cover_component(std::string_view component_name);  // (false)
// A drawer front or a piece of one, letter case counting; and the drawer it
// fronts: its number ("2") or an aluminium drawer's band ("Middle"), none
// for a face frame's front, which is known by its place in the stack.
std::optional<DrawerFront> drawer_front(std::string_view name);  // (none)
std::optional<std::string> drawer_front_of(std::string_view name);

// A body's name as a cabinet maker says it on a paper the customer reads:
// its words apart (at underscores and where a capital follows a small
// letter), the builder's leading "Cabinet" dropped when more follows, each
// word lower-cased but one in capitals (an abbreviation, a side's letter),
// the first letter a capital ("Cabinet_MDF_Cover_Bottom" is "MDF cover
// bottom", "Cabinet_Base" "Base", "Fridge_TopBox_Bottom" "Fridge top box
// bottom"). A name with no words is given back as it is.
std::string spoken(std::string_view name);

}  // namespace morvel::body_names
