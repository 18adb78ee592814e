// The kinds of operation CAM preparation adds to a setup: per kind the start
// of its display name and the posting stage that start stands for. CAM
// preparation makes every operation's name from its kind's prefix here, and
// the posting reads each operation's stage once, where it reads the
// operation from the setup (gcode_plan::stage_of), and carries it as its
// Stage from there on; the stage's key is only written out (file and
// program names, the run sheet). So the name an operation is given and the
// stage it is posted in come from one row. A name that starts with no
// prefix is of the stage Other.
//
// Pure: no host calls.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace morvel::op_kinds {

// The posting stages: what an operation does to the board, and whether it
// cuts through it and frees the parts (the final stages, after which
// nothing that needs the sheet whole may run).
enum class Stage { Drill, Cup, Route, Groove, CommonLine, Cutout, Skin, TabRemoval, Other };

struct StageRow {
    Stage stage;
    std::string_view key;  // the stage's word in file and program names and on the run sheet
    bool final;            // the stage cuts through the board and frees the parts
};

inline constexpr std::array<StageRow, 9> STAGES = {{
    {Stage::Drill, "drill", false},
    {Stage::Cup, "cup", false},
    {Stage::Route, "route", false},
    {Stage::Groove, "groove", false},
    {Stage::CommonLine, "common_line", true},
    {Stage::Cutout, "cutout", true},
    {Stage::Skin, "skin", true},
    {Stage::TabRemoval, "tab_removal", true},
    {Stage::Other, "other", false},
}};

enum class Op { Drill, CupMill, RoutePocket, Groove, CommonLine, Cutout, SkinFinish, TabRemoval };

struct OpKind {
    Op op;
    std::string_view prefix;  // the display name's start
    Stage stage;              // the stage its operations are posted in
};

// In the order of Op (no prefix begins another, so the order in which a
// name is tried against them does not matter).
inline constexpr std::array<OpKind, 8> KINDS = {{
    {Op::Drill, "Drill ", Stage::Drill},
    {Op::CupMill, "Cup mill ", Stage::Cup},
    {Op::RoutePocket, "Route pocket ", Stage::Route},
    {Op::Groove, "Groove ", Stage::Groove},
    {Op::CommonLine, "Common line ", Stage::CommonLine},
    {Op::Cutout, "Cutout", Stage::Cutout},
    {Op::SkinFinish, "Skin finish", Stage::Skin},
    {Op::TabRemoval, "Tab removal", Stage::TabRemoval},
}};

static_assert([] {
    for (std::size_t i = 0; i < STAGES.size(); ++i)
        if (static_cast<std::size_t>(STAGES[i].stage) != i) return false;
    for (std::size_t i = 0; i < KINDS.size(); ++i)
        if (static_cast<std::size_t>(KINDS[i].op) != i) return false;
    return true;
}(), "the stage and kind rows lie in the order of their enums");

// A stage's key.
constexpr std::string_view key(Stage stage) { return STAGES[static_cast<std::size_t>(stage)].key; }
// Whether a stage cuts the parts free.
constexpr bool is_final(Stage stage) { return STAGES[static_cast<std::size_t>(stage)].final; }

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
// The stage of an operation's name: its kind's, else Other.
Stage stage_of_name(std::string_view name);

}  // namespace morvel::op_kinds
