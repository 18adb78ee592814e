// One picked sheet as the records the sheet DXF writer (`orvane::dxf`)
// draws: a sheet record in millimetres whose rectangles are the parts as they
// lie on the board, and the feature map that lets the writer draw each
// part's holes, pockets and routes inside its rectangle. Also the rule that
// turns layout and board names into folder and file names.
//
// Frame: the origin is the lower-left corner of the board body's world box
// (its smallest x and y), x along world X, y along world Y: a board laid
// upright gives a sheet whose height is its long side. Each rectangle comes
// from where the part lies now (its world box); its feature frame from where
// the source body was built (the nest record's bmin and bmax); the writer
// joins the two by the part's quarter turns.
//
// The Prepare CAM command writes each picked sheet to
// ~/Documents/Morvel_Takeoffs/<safe layout name>/sheets/<sheet name>.dxf,
// the sheet name being the one the labels and the nest map print
// ("Laminated-MDF-18mm_Sheet01").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "morvel/cam/sheet_picks.h"
#include "orvane/dxf.h"

namespace morvel::machining_setup {

class ReadCaches;

namespace detail {

// Centimetres to millimetres; the writer's `scale` too.
inline constexpr double CM2MM = 10.0;

// The sheet record the writer reads: width, height and thickness of the
// board body's box (mm) and one rectangle per part.
using SheetLike = orvane::dxf::SheetRecord;

// One part as a rectangle on the board (mm): its left and bottom edges
// relative to the board's corner, its extents as it lies, its label and the
// nest record's rotated flag. turns: none gives 1 when rotated, else 0; a
// given count is truncated toward zero and reduced to 0..3 (5 gives 1, -1
// gives 3).
orvane::dxf::SheetRect Rect(double x, double y, double w, double h, std::string name, bool rotated,
                            std::optional<double> turns = std::nullopt);

}  // namespace detail

// What `_sheet_from_board` gives: the sheet record and the writer's feature
// map, keyed by the very rectangles of `sheet` (so the two stay together:
// the pair moves, it does not copy).
struct SheetRecords {
    detail::SheetLike sheet;
    orvane::dxf::FeaturesByRect feats_map;

    SheetRecords() = default;
    SheetRecords(SheetRecords&&) = default;
    SheetRecords& operator=(SheetRecords&&) = default;
    SheetRecords(const SheetRecords&) = delete;
    SheetRecords& operator=(const SheetRecords&) = delete;
};

// The records of one picked sheet (the board box and part list of a
// PickedSheet, world cm). Per part, in order: the label is the nest
// record's name when it is a non-empty text, else the part's component name;
// rotated, turns and flipped come from the nest record. The part gets a map
// entry when it has feature records and its nest record gives both bmin and
// bmax and tells how the part lies (`orvane::nest_frame::from_nest_record`;
// a part laid by its longest edge does not, and is drawn as outline and
// label, with a warning in the log). A flipped part's records are mirrored
// once, by the writer (docs/nesting.md).
// Nothing is clamped to the board. The records are read through
// `_part_tags` and the geometry readers, through the caller's `caches` (none:
// read anew); a failing host read reaches the caller, which notes the sheet
// and goes on.
SheetRecords _sheet_from_board(ReadCaches* caches, const util::WorldBox& board_bb,
                               const std::vector<std::pair<Part, util::WorldBox>>& parts);

// One sheet of a walk over picked sheets, read afresh: the caches' per-sheet
// geometry is emptied first (`ReadCaches::new_sheet`), as the setup run does
// at each sheet's start, so nothing read for an earlier sheet is served for
// this one and the caches hold one sheet's geometry at a time; the part
// records and the tools read stay the walk's. Then `_sheet_from_board`
// (no caches: read anew, as there).
SheetRecords _read_sheet(ReadCaches* caches, const PickedSheet& sheet);

// A folder or file name from a layout or board name: every run of
// characters other than ASCII letters, digits, ".", "_" and "-" becomes one
// "_", underscores are stripped from both ends, the result is cut to 100
// bytes (and stripped again); an empty result, or one of dots only (".."
// would climb out of the output folder), becomes "Morvel".
// "Nest - Plywood 16mm Grey" gives "Nest_-_Plywood_16mm_Grey".
std::string _safe_name(std::string_view s);

// The file stems of picked boards, each given as (layout name, board
// component name): the sheet name the labels print, the layout's stock code
// (told apart by "-2", "-3", ... among the layouts given, as the programs'
// names are) and the board's number, read from its "Sheet_<n>" name whatever
// suffix the host added to it ("Sheet_1 (2)" is board 1). A board whose name
// holds no number keeps its safe name.
std::vector<std::string> _sheet_stems(const std::vector<std::pair<std::string, std::string>>& boards);

}  // namespace morvel::machining_setup
