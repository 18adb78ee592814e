// The kinds of operation CAM preparation adds to a setup: per kind the start
// of its display name and the posting stage that start stands for. CAM
// preparation makes every operation's name from its kind's prefix here, and
// the posting plan (gcode_plan::stage_of) reads the stage back from the
// start of the name, so the name an operation is given and the stage it is
// posted in come from one row. A name that starts with no prefix is of the
// stage "other".
//
// Pure: no host calls.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace morvel::op_kinds {

enum class Op { Drill, CupMill, RoutePocket, Groove, CommonLine, Cutout, SkinFinish, TabRemoval };

struct OpKind {
    Op op;
    std::string_view prefix;  // the display name's start
    std::string_view stage;   // the posting stage's key
    bool final;               // the stage cuts through the board and frees the parts
};

// In the order stage_of tries the prefixes (no prefix begins another, so the
// order does not matter).
inline constexpr std::array<OpKind, 8> KINDS = {{
    {Op::Drill, "Drill ", "drill", false},
    {Op::CupMill, "Cup mill ", "cup", false},
    {Op::RoutePocket, "Route pocket ", "route", false},
    {Op::Groove, "Groove ", "groove", false},
    {Op::CommonLine, "Common line ", "common_line", true},
    {Op::Cutout, "Cutout", "cutout", true},
    {Op::SkinFinish, "Skin finish", "skin", true},
    {Op::TabRemoval, "Tab removal", "tab_removal", true},
}};

// The cut-outs' operations of one kind told apart by the text after the
// kind's prefix: the hold mode's cut-outs, the skin finishes. The display
// name is the prefix and the suffix; the sheet label follows as " - <label>".
enum class Cut {
    Cutout,            // the planned tabs, or the plain cut-out held by the vacuum
    CutoutSkin,        // onion skin: the closed profiles
    CutoutSkinShared,  // onion skin: the open chains of shared parts
    CutoutShared,      // the open chains of shared parts
    CutoutEvenTabs,
    CutoutVacuumHeld,
    CutoutOpenings,    // the through openings, without tabs
    SkinFinish,
    SkinFinishShared,
};

struct CutName {
    Cut cut;
    Op op;
    std::string_view suffix;
};

inline constexpr std::array<CutName, 9> CUTS = {{
    {Cut::Cutout, Op::Cutout, ""},
    {Cut::CutoutSkin, Op::Cutout, " (skin)"},
    {Cut::CutoutSkinShared, Op::Cutout, " (skin, shared edges)"},
    {Cut::CutoutShared, Op::Cutout, " (shared edges)"},
    {Cut::CutoutEvenTabs, Op::Cutout, " (even tabs)"},
    {Cut::CutoutVacuumHeld, Op::Cutout, " (vacuum-held)"},
    {Cut::CutoutOpenings, Op::Cutout, " (openings)"},
    {Cut::SkinFinish, Op::SkinFinish, ""},
    {Cut::SkinFinishShared, Op::SkinFinish, " (shared edges)"},
}};

// The display name of a cut: its kind's prefix and its suffix.
std::string display(Cut cut);

// The row of an operation kind.
const OpKind& of(Op op);
// Its name prefix, as a string to build a name on.
std::string prefix(Op op);
// The row whose prefix starts the name (the first in table order); nullptr
// for a name that starts with none.
const OpKind* of_name(std::string_view name);
// The stage of a name that starts with no prefix.
inline constexpr std::string_view OTHER_STAGE = "other";

// The row of a stage key; nullptr for another key (OTHER_STAGE among them).
const OpKind* of_stage(std::string_view stage);

}  // namespace morvel::op_kinds
