// The tool's motion as the toolpath generator writes it, without the host:
// planar paths of lines and arcs, height profiles along a path (passes,
// ramps, holding tabs), the moves a path becomes, depth passes and the time
// a list of moves takes. Plain numbers in centimetres and work coordinates;
// the generator (generate.cpp) reads the geometry from OpenCASCADE and hands
// it here.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace host::cam::motion {

struct V3 {
    double x = 0, y = 0, z = 0;
};

enum class MoveKind { Rapid, Line, ArcCW, ArcCCW };
// Which of the tool's feeds a move runs at.
enum class Feed { Rapid, Cutting, Plunge };

// One move from the end of the previous one. An arc turns about (cx, cy)
// seen from +z, its height changing linearly (a helix when the ends differ
// in z); it never sweeps a full turn.
struct Move {
    MoveKind kind = MoveKind::Rapid;
    V3 end;
    double cx = 0, cy = 0;
    Feed feed = Feed::Rapid;
};

// Where the tool starts (above the first entry, at the clearance height)
// and what it does from there.
struct Toolpath {
    V3 start;
    std::vector<Move> moves;
    V3 end() const { return moves.empty() ? start : moves.back().end; }
};

// The length of `m` when it starts at `from`: a helix's is sqrt((r·θ)² + dz²).
double move_length(const V3& from, const Move& m);
// The swept angle of an arc move from `from` (positive, below 2π).
double arc_sweep(const V3& from, const Move& m);

// A piece of a planar path: a line a→b, or an arc a→b about c.
struct Seg {
    bool arc = false;
    double ax = 0, ay = 0, bx = 0, by = 0;
    double cx = 0, cy = 0;
    bool ccw = true;
    double sweep = 0;  // arcs: the swept angle, positive
    double length = 0;
};
Seg line_seg(double ax, double ay, double bx, double by);
// An arc from a to b about c; `ccw` says the way round. Arcs of a full turn
// are split by the callers.
Seg arc_seg(double ax, double ay, double bx, double by, double cx, double cy, bool ccw);

struct Path {
    std::vector<Seg> segs;
    bool closed = false;
    double length() const;
};

struct P2 {
    double x = 0, y = 0;
};
// The point at arc length s (closed paths wrap; open ones clamp).
P2 point_at(const Path& p, double s);
// How far point_at can move along `p`: for points less than its length
// apart in arc length, no farther than `per_length` times that plus
// `jumps` (how far each segment's end misses the next one's start, and a
// closed path's last end its first start, summed).
struct Travel {
    double per_length = 1, jumps = 0, length = 0;
};
Travel travel_of(const Path& p);
// Twice the signed area a closed path encloses (positive counter-clockwise).
double signed_area(const Path& p);
Path reversed(const Path& p);
// The same closed path starting at arc length s.
Path rotated(const Path& p, double s);
// The arc length of the point of `p` nearest to (x, y), and its distance.
struct Nearest {
    double s = 0;
    double distance = 0;
};
Nearest nearest(const Path& p, double x, double y);
// The same on the one segment `s` (its arc length from the segment's start).
Nearest nearest(const Seg& s, double x, double y);
// The arc lengths of the segment ends of `p` strictly between a and b (a
// closed path wrapping round), then b.
std::vector<double> segment_ends(const Path& p, double a, double b);
// The arc length of the middle of the longest line of `p`; 0 when it has none.
double middle_of_longest_line(const Path& p);
// Points along the path for reports: every segment end, and arcs every
// `step` radians.
std::vector<P2> outline(const Path& p, double step = 0.2);

// The tool's height along a stretch of path, as knots: between two knots the
// height changes linearly, from `out` of the first to `in` of the second; a
// knot whose `in` and `out` differ is a vertical step.
struct Knot {
    double s = 0, in = 0, out = 0;
};
using Profile = std::vector<Knot>;
Profile flat(double s0, double s1, double z);
Profile ramp(double s0, double z0, double s1, double z1);
// The higher of two profiles over the stretch they share (the one of `a`).
Profile highest(const Profile& a, const Profile& b);
// The lower of the two, likewise.
Profile lowest(const Profile& a, const Profile& b);
// The height of a profile at s (the higher side of a step there); minus
// infinity outside it.
double height_at(const Profile& prof, double s);
// The same for a profile whose knots lie in order of s (as those made here
// do), found by bisection.
double height_at_ordered(const Profile& prof, double s);

enum class TabShape { Triangular, Rectangular };
struct Tab {
    double s = 0;       // where the tab's middle lies along the path
    double length = 0;  // the stretch the tool rises over
};
// What the tabs make of a pass at height z over [s0, s1] of a path of length
// `period` (0 for an open path): the tool rises to `top` over each tab
// (rectangular: flat at that height over the tab's length; triangular:
// rising linearly from z at the tab's ends to `top` at its middle), but no
// higher than `ceiling` (the stock top: a tab drawn taller than the board
// stands as high as the board, its slopes as drawn below it). A pass at or
// above `top` is not lifted.
Profile with_tabs(double s0, double s1, double z, double top, const std::vector<Tab>& tabs, TabShape shape,
                  double period, double ceiling = std::numeric_limits<double>::infinity());

// Adds the moves of the stretch [s0, s1] of `p` at the heights of `prof`
// (closed paths wrap), at `feed`; purely vertical moves run at the plunge
// feed. The tool must stand at the stretch's start: a vertical move gets it
// there from `pos` when only the height differs.
void follow(const Path& p, double s0, double s1, const Profile& prof, Feed feed, Toolpath& out);

// The heights of the passes from `top` down to `bottom`: one every `step`
// below the top while above the bottom, the last at the bottom; only the
// bottom when `multiple` is false or the top is not above the bottom.
std::vector<double> pass_heights(double top, double bottom, bool multiple, double step);

// What a list of moves takes: lengths per kind of move, and the time at the
// given feeds (cm/min) and rapid speed (cm/s), the feeds scaled by
// feed_scale_pct percent.
struct Totals {
    double cutting_length = 0, plunge_length = 0, rapid_length = 0;
    double seconds = 0;
};
struct Feeds {
    double cutting = 0, plunge = 0;  // cm/min
};
Totals totals(const Toolpath& t, const Feeds& feeds, double feed_scale_pct, double rapid_cm_per_s);

// The order of the passes of one depth level that shortens the rapids
// between them: from `from`, nearest entry first (a reversible pass may be
// entered at either end), then 2-opt (a stretch of the tour turned round
// where every pass in it may be: closed passes, entered and left at one
// point, and reversible ones, which then run the other way) until no swap
// shortens it by more than 1e-9, at most 50 rounds. The answer lists every
// pass once, with whether it runs reversed. Pure; no passes, no answer.
struct PassEnds {
    P2 start, end;  // a closed pass starts and ends at one point
    bool reversible = false;
    // A pass of several strokes (a joint's: along one part's edge, across
    // the gap and back along the other's): whichever stroke runs first
    // severs what it joins, and the rest run on beside what that freed.
    bool strokes = false;
    // A pass that runs straight from `start` to `end` (one line): passes
    // on one line that share a stretch may be one hold (holding()).
    bool line = false;
};
struct PassOrder {
    std::size_t pass = 0;
    bool reversed = false;
};
std::vector<PassOrder> order_passes(const std::vector<PassEnds>& passes, P2 from);
// The order of the passes of several paths cut depth by depth that keeps
// the rapids short: from `from`, the nearest entry next (a reversible pass
// entered at either end; the earlier path on a tie) among the next passes
// of the paths, so that a path's deeper pass never runs before its
// shallower one. Path i has `depths[i]` passes, all with the ends
// `paths[i]`. The answer lists every pass once: its path, and whether it
// runs reversed (its depth is the count of that path's passes before it).
// Pure.
std::vector<PassOrder> order_nearest(const std::vector<PassEnds>& paths, const std::vector<std::size_t>& depths, P2 from);
// The order of short passes that each sever material joining two sides
// (the tabs still holding parts after their cut-outs) that keeps the rapids
// short while the parts come free in the order the given order frees them.
// `sides[i]` names what pass i joins on each side: a part's number, or one
// of the kinds below. A part is held while passes not yet run join it to
// the sheet or to another part (two parts joined only to each other can
// shift only together; passes on one line over one stretch are one hold,
// as holding() counts them); a pass with nothing on a side holds nothing. A pass
// may run when it frees no part or frees only parts the given order frees
// next, and all of those it frees together; a pass of strokes frees a part
// only where the given order has it free one. First the nearest entry next (a reversible
// pass entered at either end) among the passes that may run and leave every
// part still held hanging on the sheet through parts the given order frees
// no earlier than it (so that the search cannot end with a part that only
// one freed before it holds), or the given order where that search ends
// early or is no shorter; then each pass moved, or turned, to where it
// shortens the rapids most while the order keeps to the rule, until none
// does. No pass runs beside a part already free: `sides[i].near` names the
// parts within a cutter's width of pass i's way, and no pass may part from
// the sheet one of those or of its sides while pass i is still to run
// (parts joined only to each other come loose together, so the two parts
// pass i joins are not held against it: it runs once both are loose in any
// order that keeps them together): an order kept to
// that stands before a shorter one, where the given order, the given order
// with the passes beside the parts each pass parts from the sheet moved
// before it where they may run there, or the nearest search keeps to it;
// where none does, the search still takes a pass that frees no part beside
// one still to run wherever one may, the one of it and the given order with
// fewer passes beside a free part stands, and no later move adds one.
// Where a side is waste that may not hang on the sheet the answer is the
// given order. Pure.
struct PassSides {
    static constexpr int kSheet = -1, kUnknownWaste = -2, kNothing = -3;
    int a = kSheet, b = kSheet;
    std::vector<int> near = {};
};
std::vector<PassOrder> order_freeing(const std::vector<PassEnds>& passes, const std::vector<PassSides>& sides, P2 from);
// Which passes still hold what they join once the passes `ran` have run,
// as order_freeing counts holds. A pass not run holds; but straight passes
// on one line that share a stretch and join the same two sides (a pass
// split in two over one tab) are one hold: it stands until the ones run
// have gone over all of the stretch they span together. Each pass entered
// and left where it first and last cuts, so the first run over a tab in
// the shared stretch frees what the tab held, and a tab reaching beyond
// it holds until the other has run too. Every pass of one hold answers
// as that hold does, run or not. Pure.
std::vector<bool> holding(const std::vector<PassEnds>& passes, const std::vector<PassSides>& sides, const std::vector<bool>& ran);
// The length of the rapids of `order` from `from` (entry to entry, XY).
double rapid_length(const std::vector<PassEnds>& passes, const std::vector<PassOrder>& order, P2 from);

// A move as one line of a report: "rapid (x, y, z)", "feed (x, y, z) F",
// "arc ccw (x, y, z) about (cx, cy) F".
std::string describe(const Move& m, const Feeds& feeds);

}  // namespace host::cam::motion
