// The countertop builder's plain side: the slab records the build orchestrator
// hands in, their grouping into runs with bridged gaps, and the outlines,
// openings and report lines of every slab, worked out without the host. The
// host-bound builder (morvel/builders/countertops.h) draws what this gives.
//
// Lengths are centimetres; points and directions world coordinates.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "util/plan_geometry.h"
#include "util/vec.h"

namespace morvel::countertop_plan {

using util::Box;
using util::Vec3;
// The slab's rectangles (its outline and its cut-outs) are plan boxes in the
// slab frame, minimum corner first.

// The front overhang of run and L slabs, past the carcass front line.
inline constexpr double CT_FRONT_OV = 3.0;

// A sink or hob opening: kind names the cut-out sketch only; width along wd,
// depth along dd.
struct Cut {
    std::string kind;
    double width = 0.0;
    double depth = 0.0;
};

// One countertop record per drawn cabinet footprint. A required field left
// empty is an error where a stage reads it (it ends the build); the others are
// optional by nature. `s0` is written by the grouping.
struct CountertopSlabRecord {
    bool l = false;       // an L record
    bool island = false;  // an island record (when `l` is not set)
    std::optional<Vec3> wd, dd, origin;
    std::optional<double> top_z;
    // straight records
    std::optional<double> w, d, s0, sd;
    std::optional<std::pair<double, double>> skip;  // blind-corner stretch from the record's own start
    // Written by the countertop build: the underside of the stone laid over
    // the record, its run's highest carcass top (none where no slab is built).
    std::optional<double> laid_z;
    std::optional<Cut> cut;                         // straight and island
    std::optional<double> cut_off;                  // straight: shift along wd (0.0 when none)
    // L records
    std::optional<double> Lx, Ly, Dx, Dy;
    // island records
    std::optional<double> W, D, carcass_w, carcass_d;
    std::optional<std::pair<double, double>> island_cut_off;  // the opening's centre (none: the slab's centre)
    // An island whose carcass compartments each hold one (a sink and a hob):
    // the openings after `cut`, each with its centre, sized as `cut` is.
    struct IslandCut {
        Cut cut;
        std::pair<double, double> centre;
    };
    std::vector<IslandCut> island_more_cuts;
};

// The straight record of a cabinet's footprint: its front-left corner
// `origin` (its foot), `wd` along its width, `dd` into its depth, its top
// `height` over its foot.
CountertopSlabRecord straight_record(const Vec3& origin, const Vec3& wd, const Vec3& dd, double width, double depth,
                                     double height);

// A required field, or std::invalid_argument "countertop record has no 'w'".
double need(const std::optional<double>& v, const char* key);
const Vec3& need(const std::optional<Vec3>& v, const char* key);

// wd × dd.
using util::cross;
// True when wd and dd are unit, perpendicular and wd × dd is +Z (each within
// 1e-6): a frame that gives an upright slab.
bool frame_is_upright(const Vec3& wd, const Vec3& dd);
// The report line of a record skipped for its frame.
std::string bad_frame_line(const char* kind, std::size_t index, const Vec3& wd, const Vec3& dd);

// ---------------------------------------------------------------- grouping

// (wd.x, wd.y, dd.x, dd.y) to 2 decimals, the front coordinate and top_z to
// whole numbers, halfway to even; -0.0 equals 0.0.
using GroupKey = std::array<double, 6>;

struct RunGroup {
    GroupKey key;                               // of the group's first record in list order
    std::vector<CountertopSlabRecord*> members; // in list order until sorted
};

// Writes s0 = origin · wd into every record and groups the records by key,
// groups in the order their keys first occur.
std::vector<RunGroup> group_straight(const std::vector<CountertopSlabRecord*>& straight);
GroupKey group_key(const CountertopSlabRecord& r);

// Sorts the members by s0 (stable) and cuts them into runs: a member joins the
// current run when its s0 is at most the run's furthest end plus `gap`.
std::vector<std::vector<CountertopSlabRecord*>> bridge_runs(std::vector<CountertopSlabRecord*>& members, double gap);

// A cabinet that stands beside the stone: its plan outline taken forward
// over the band where its doors and their gap hang (four corners, either
// orientation), the same taken as far forward as its doors swing and its
// drawers pull out (`path`), and the heights it stands between.
struct Standing {
    std::string name;
    std::array<util::Vec2, 4> ring;
    std::array<util::Vec2, 4> path;
    double z0 = 0.0, z1 = 0.0;
};

// As bridge_runs, but no gap is bridged where a cabinet of another group
// stands in it along the same front line (`groups[other]`'s members whose key
// differs from `g`'s in its height only): a slab at another height, which the
// bridge would run through. Nor where the stone over the gap would leave the
// room: `room` is the ring of the walls' inside faces (plan, either
// orientation; empty when no room is drawn), and a gap whose stone (its front
// overhang to the deeper neighbour's back) reaches into a wall or past the
// outline, a chimney breast standing in it, stays open. Nor where a cabinet
// of `standing` stands in the gap through the stone's height (a narrow tall
// unit between two base units): the stone would pass before its fronts.
std::vector<std::vector<CountertopSlabRecord*>> bridge_runs_clear(RunGroup& g, const std::vector<RunGroup>& groups,
                                                                  double gap, const std::vector<util::Vec2>& room = {},
                                                                  const std::vector<Standing>& standing = {});

// Whether the rectangle of stone from `s_from` to `s_to` along `wd` and from
// `t_from` to `t_to` along `dd` (plan coordinates s = p · wd, t = p · dd)
// lies inside the room's ring, its edges kept 0.5 cm in so that a slab
// against a wall stays inside; an empty ring holds everything.
bool stone_in_room(const Vec3& wd, const Vec3& dd, double s_from, double s_to, double t_from, double t_to,
                   const std::vector<util::Vec2>& room);

// "group 0: wd=(1.0,0.0) dd=(...) frontcoord=10 topz=87  members=2 [o=(...) s0=... w=... d=..., ...]"
std::string group_line(std::size_t gi, const RunGroup& g);
// "  → 2 run(s) after bridge-merge (gap≤65cm)"
std::string runs_line(std::size_t n_runs, double gap);

// ---------------------------------------------------------------- run slab

struct RunSlab {
    double run_len = 0.0;
    double depth_max = 0.0;
    // The slab's underside: the highest carcass top of the run, so that the
    // stone lies on every carcass and cuts into none (members whose tops
    // round to one height may still differ by up to a centimetre).
    double top_z = 0.0;
    double top_low = 0.0;  // the lowest carcass top, packed up to top_z
    std::vector<std::pair<double, double>> skips;   // clipped to [0, run_len], in record order
    std::vector<std::pair<double, double>> strips;  // the stretches with front overhang
    std::vector<Box> outline;                      // the rectangles to draw, in order
};

// The slab of one run (members in ascending s0, the first is the base).
RunSlab run_slab(const std::vector<CountertopSlabRecord*>& run);
// A run whose length or depth is at most 1.0 is not built.
bool too_small(const RunSlab& s);
// "    run len=120.0 depth=60.0 → built Countertop body" / "… → SKIPPED (too small)"
std::string run_line(const RunSlab& s, bool built);
// "      on its highest carcass at z=78.0, 0.5 above its lowest (pack it up)", or
// "" when every carcass top of the run is the same.
std::string run_top_line(const RunSlab& s);

// The opening of one member of a run, in run-frame coordinates (x from the
// base's s0), or none when the record asks for none or it comes out at 1.0 or
// less either way.
std::optional<Box> run_cutout(const CountertopSlabRecord& member, double base_s0);
// "Countertop_Sink_Cut_Profile": the kind in title case.
std::string run_cut_sketch_name(const std::string& kind);

// One end of a run's slab, world plan: its carcass front and back corners,
// the way out of the run there (along the run), and the slab's underside.
struct RunEnd {
    util::Vec2 front{}, back{}, out{};
    double top_z = 0.0;
};
// The two ends of a run's slab (its start first), from its base record.
std::array<RunEnd, 2> run_ends(const CountertopSlabRecord& base, const RunSlab& s);
// Two runs standing at an angle to each other (not in line), square or
// not, whose ends meet within 1 cm, at one height, front corner on front
// corner or one's front corner on the other's end side (that run standing
// further forward), leave a wedge between their ends behind that corner (up
// to the walls' corner behind them; at a square corner, the corner's
// square): the plan ring of stone that closes it, from the corner back along
// each end to where their back lines meet. None for any other two ends,
// where the back lines meet further off than three slab depths, or where the
// ring closes less than 1 cm2 (a side run's back corner on a blind corner's
// front corner).
std::optional<std::vector<util::Vec2>> corner_wedge(const RunEnd& a, const RunEnd& b);

// A corner wedge's ring (`corner_wedge`'s, convex) cut to the room: the part
// of it inside `room`, the ring of the walls' inside faces (plan, either
// orientation), so that a chimney breast standing in the corner keeps the
// stone off it. The ring as it is where no room is drawn; none where less
// than 1 cm2 is left.
std::optional<std::vector<util::Vec2>> wedge_in_room(const std::vector<util::Vec2>& ring,
                                                     const std::vector<util::Vec2>& room);

// ---------------------------------------------------------------- taller cabinets

// How far before the fronts of a cabinet standing through the stone the
// stone is cut back: the doors' own gap.
inline constexpr double DOOR_CLEAR = 0.2;

// How far before its front a cabinet's fronts sweep: each of its `leaves`
// side-hung doors (sharing its `width`) its own width with the `band` its
// doors stand in, its drawers their travel (`depth`), both across its width
// only; one with neither (an appliance, a corner unit, a lift-up) as far as
// its longer side.
inline double front_path(double width, double depth, int leaves, bool drawers, double band) {
    if (leaves < 1 && !drawers) return std::max(width, depth);
    return std::max(leaves > 0 ? width / leaves + band : 0.0, drawers ? depth : 0.0);
}

// A cabinet's outline (front-left corner `origin`, `wd` along its width,
// `dd` into its depth) with `front` cm before its front line.
std::array<util::Vec2, 4> standing_ring(const Vec3& origin, const Vec3& wd, const Vec3& dd, double width, double depth,
                                        double front);

// A slab whose outline (rectangles in its frame: `origin`'s x and y, `wd`,
// `dd`; underside at `top_z`, `ct_t` thick) runs into a cabinet that stands
// through the stone's height (a tall unit, a fridge, a taller base unit at
// an inside corner) is cut clear of it: each such cabinet's name and the
// ring cut, in the slab's frame, in `standing` order. Where only the front
// overhang (y < 0) lies in the cabinet's path, the overhang is cut out of
// the whole path, so that its doors swing and its drawers pull out past the
// stone, but over the band the slab's own cabinets' doors stand in (`door_t`
// before the slab's front line, y from -door_t to 0) outside the cabinet
// with its doors' band: their doors stay under the stone, and the standing
// cabinet's fronts, stopped short of them or meeting them, turn and pull
// out clear of it. Otherwise the cut is the cabinet with its doors' band.
// One that the stone only touches, or that stands wholly above or below it,
// is left out. Each cut is one ring or two (the path before the doors'
// band, then the cabinet with its band where the slab runs into it).
// Whether a cabinet standing through the stone has a carcass under the slab
// in its fronts' way: `path`, its outline taken as far forward as its doors
// swing and its drawers pull out (a convex plan ring), shares area with one
// of `carcasses`, the outlines behind the front line of every cabinet under
// that one slab (convex rings, in the same frame). Then the slab is cut back
// only to the standing cabinet's doors' band; where none stands there, out
// of its whole path. The countertop stage cuts by it and the door swings
// read the stone by it.
bool carcass_in_path(const std::vector<util::Vec2>& path, const std::vector<std::vector<util::Vec2>>& carcasses);

// The straight records one slab is laid over with record `of`: those of its
// group (group_key) that bridge_runs chains to it over gaps of at most `gap`,
// `of` among them; indices into `records`, whose `s0` it writes.
std::vector<std::size_t> slab_mates(std::vector<CountertopSlabRecord>& records, std::size_t of, double gap);

struct StandingCut {
    std::string name;
    std::vector<std::vector<util::Vec2>> rings;
};
std::vector<StandingCut> standing_cuts(const Vec3& wd, const Vec3& dd, const Vec3& origin, double top_z, double ct_t,
                                       const std::vector<Box>& outline, const std::vector<Standing>& standing,
                                       double door_t);
// "    cut clear of Cabinet 14, which stands through the stone"
std::string standing_line(const std::string& name);

// ---------------------------------------------------------------- L and island

// The L outline with both fronts moved out by the overhang, six points in
// drawing order.
std::array<std::array<double, 2>, 6> l_outline(const CountertopSlabRecord& r);

// The island opening in the slab frame, or none when the record asks for none
// or it comes out at 1.0 or less either way.
std::optional<Box> island_cutout(const CountertopSlabRecord& r);
// Every island opening, `cut`'s then each of `island_more_cuts`, with its
// kind; those that come out at 1.0 or less either way are left out.
std::vector<std::pair<std::string, Box>> island_cutouts(const CountertopSlabRecord& r);
// "Countertop_Sink_Cut_Profile": the kind's first character upper case, the rest lower case.
std::string island_cut_sketch_name(const std::string& kind);
// "island slab: W=240 D=100 topz=87 origin=(0,200) cut=('sink', 56.0, 44.0)", then
// " more=('hob', 56.0, 48.0)" for each further opening.
std::string island_line(const CountertopSlabRecord& r);

// ---------------------------------------------------------------- report

// "--- COUNTERTOP BUILD: 2 straight + 1 L + 1 island slab(s) → 1 run-group(s), thickness=4.0cm ---"
std::string summary_line(std::size_t straight, std::size_t l, std::size_t island, std::size_t groups, double ct_t);
// "--- RESULT: 4 slab body(ies) built → 2 countertop body(ies) after join ---"
std::string result_line(std::size_t pieces, int joined);

}  // namespace morvel::countertop_plan
