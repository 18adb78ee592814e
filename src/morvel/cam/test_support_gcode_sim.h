// A 2.5D material-removal model of one sheet, for judging posted G-code as
// the machine would run it against the laid bodies it was made from.
//
// The moves are LinuxCNC's reading of the files (the canonical machine calls
// rs274 writes, `read_canon`), in the files' run order; the truth is the
// parts as OpenCASCADE lays them (host/cam/laid_bodies.h, read by
// `sheet_of`). All lengths here are millimetres in the work coordinates of
// the G-code (X0 Y0 Z0 its origin).
//
// The sheet is a grid of square cells (at most 0.5 mm) over the stock box,
// each holding the height of the material left at its centre, from the top
// face (Z0) down to the underside. A move cuts every cell whose centre lies
// within the tool's radius of its path, down to the tool's end (a flat end);
// each hole has a grid of its own, 0.05 mm, out to 0.5 mm past its wall. The
// findings, each with its kind:
//  - RapidIntoMaterial: a rapid move's tool meets material still there;
//  - Gouge: a cell of a part cut below the part's surface there (more than
//    0.01 mm);
//  - TooDeep: a cut deeper than `spoil_mm` under the nominal underside;
//  - NotFree: a part still joined to the sheet's edge (or another part) by
//    material through the whole (possibly thicker) sheet at the end: cells
//    not cut through, 4-neighbours; what only the part holds (a corner the
//    tool cannot reach) goes with it. A part comes free with the cut through
//    that parts it from the last such material;
//  - HoleWrong: a hole not at its diameter (its inside not all cut to its
//    bottom, or its wall's ring cut), depth (0.03 mm) or centre;
//  - DrilledAfterFree: a hole finished after its part came free;
//  - FreedOutOfOrder: a part came free after a neighbour of larger area
//    (its own outline's, a notched part's less its notch, as the tab
//    removal orders parts; a neighbour: within `neighbour_mm` of it);
//  - OriginOff: the parts do not lie where the expected origin puts them;
//  - FeedInAir (when asked): a feed move running more than `air_mm` over
//    the highest material within the tool's disc along it (over a cut
//    through, the board's underside); where the cells see air, the earlier
//    moves' cuts are looked at again on a grid of `fine_cell_mm` there,
//    which sees a sliver of board far narrower than a cell; but for a
//    bridge shorter than `bridge_mm` between two feeds of a pass;
//  - CutsNothing (when asked): a pass (the feed moves between two rapids)
//    of an operation named in `must_cut` that lowers the board nowhere by
//    more than 0.05 mm (what it cuts under the underside is spoil board), or
//    cuts through none of it (a tab-removal pass that severs no tab);
//  - CutBesideFreed (when asked): a feed move below the top face, after
//    the pass that freed a part, whose tool comes within `freed_clear_mm`
//    of that part (a part free of its tabs can shift under the cutter); or
//    one of that pass after the move that freed it whose tool comes within
//    `freed_band_mm` of it (a stroke in its kerf band: the tool run back
//    beside it, or on to the next stroke from its edge), but for a move
//    that only rises where the tool stands.
// A rapid is looked at twice as well, both times to 0.01 mm inside the
// tool's rim (the hair a rapid down into a cut may graze where the host
// enters it a few micrometres off its end): where the cells see no
// material under its tool, the earlier moves' cuts are looked at again on
// the fine grid, which sees a sliver left where two kerfs meet.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"

namespace morvel::gcode_sim {

struct P2 {
    double x = 0, y = 0;
};

// One move as the machine makes it. Arcs (in the XY plane) turn about
// (cx, cy), counter-clockwise when `ccw`, `turns` extra full turns.
struct Move {
    bool rapid = true, arc = false, ccw = true;
    double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0, cx = 0, cy = 0;
    int turns = 0;
    int tool = 0;  // 0: no tool loaded yet (moves that only position)
    double feed = 0;     // mm/min; 0 for rapids
    std::string op;      // the last comment before the move (the operation's name)
};

// The canonical calls of one file, continuing from `at` (the end of the
// previous file; none: the first move only positions). Inches are read as
// millimetres x 25.4. Throws std::runtime_error on a call it cannot read.
std::vector<Move> read_canon(const std::string& canon, std::optional<std::array<double, 3>> at = std::nullopt);

struct Hole {
    double x = 0, y = 0, d = 0, top = 0, bottom = 0;
};
struct UpFace {
    double z = 0;
    std::vector<std::vector<P2>> loops;
};
struct Part {
    std::string name;
    double top = 0, bottom = 0;
    std::vector<UpFace> up;
    std::vector<P2> outline;
    std::vector<Hole> holes;
    double area() const;  // of the outline, mm²
};
struct Sheet {
    std::string name;
    std::vector<Part> parts;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the stock box
    double z_top = 0;                       // its top
    double thickness = 0;                   // nominal
};
// A setup of the CAM dump (its "stock" and "bodies", cm) as a sheet in mm.
Sheet sheet_of(const util::OrderedJson& setup);

enum class Kind {
    RapidIntoMaterial,
    Gouge,
    TooDeep,
    NotFree,
    HoleWrong,
    DrilledAfterFree,
    FreedOutOfOrder,
    OriginOff,
    FeedInAir,
    CutsNothing,
    CutBesideFreed
};
std::string kind_name(Kind k);

struct Finding {
    Kind kind;
    std::string what;
};

struct Options {
    double cell_mm = 0.5;
    // How much thicker the sheet on the machine is than nominal (its top at
    // Z0, its underside that much lower).
    double extra_thickness_mm = 0.0;
    // How far below the nominal underside a cut may reach (the spoil board).
    double spoil_mm = 1.0;
    // Where the parts' lower-left corner lies from the origin (X, Y); the
    // top face is Z0. None: not checked.
    std::optional<P2> parts_corner_mm;
    std::map<int, double> tool_dia_mm;
    // How far over the material a feed move may run; none: not checked.
    std::optional<double> air_mm;
    // A level straight feed wholly in air, shorter than this, fed on from a
    // feed that cut and on to another feed of its pass, is a bridge over a
    // gap the pass meets (leaving the cut and entering it again would take
    // longer), not a feed in air; none: every feed in air is one.
    std::optional<double> bridge_mm;
    // The cells of the second look where a feed move seems to run in air:
    // what the earlier moves left there on this finer grid.
    double fine_cell_mm = 0.002;
    // The operations (by the start of their names) every pass of which must
    // cut the board.
    std::vector<std::string> must_cut;
    // How near parts lie that must come free smallest first (their
    // outlines' boxes this far apart or nearer).
    double neighbour_mm = 20.0;
    // How near a feed may come to a part already free; none: not checked.
    std::optional<double> freed_clear_mm;
    // How near the tool's edge may come to a part, in the pass that freed
    // it, after the move that did (read with `freed_clear_mm`).
    double freed_band_mm = 1.0;
};

// One pass as the machine ran it: the feed moves [first, last] between two
// rapids, and the most it lowered a cell of the board (above its underside).
struct Pass {
    std::string op;
    std::size_t first = 0, last = 0;
    double removed_mm = 0;
    std::size_t severed = 0;  // the cells it was first to cut through
};

struct Result {
    std::vector<Finding> findings;
    std::vector<double> freed_at;  // per part: the move index it came free at (-1: never)
    std::vector<Pass> passes;
    bool has(Kind k) const;
    std::string text() const;  // the findings, one a line (the first 20 of each kind)
};

Result simulate(const Sheet& sheet, const std::vector<Move>& moves, const Options& opt);

}  // namespace morvel::gcode_sim
