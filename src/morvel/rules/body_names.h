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
// other question reads it lower-cased.
//
// Pure: plain strings; no host, no state.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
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

// The banding of a body: the category text and its banded edges (a canonical
// edge-side string, "" for none).
struct Band {
    std::string_view category;
    std::string_view edges;
};

// How a row matches a name: every given part holds (`starts` begins the name,
// `contains` is in it, `ends` ends it) and none of `none_of` is in it. The
// name is read as written when `exact_case`, else lower-cased.
struct Pattern {
    bool exact_case = false;
    std::string_view starts, contains, ends;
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
};

inline constexpr std::size_t ROW_COUNT = 47;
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

}  // namespace morvel::body_names
