// CAM preparation: what the nested parts of one sheet are, read from their
// B-rep once per sheet and handed out as plain numbers.
//
// Every decision about a nested part (its bottom perimeter, its through
// openings, its outline as a rectangle or a ring, its holes, its footprint and
// the height of its underside) starts from the same questions put to the
// host: which faces of the body are horizontal, at what height, and which
// loops they carry. The face scan answers them once per body handle and per
// face handle for one sheet; everything built on it (the bottom profile
// seeds, the bottom outlines, the geometric hole diameters) reads through it.
//
// Frame and units: centimetres, world coordinates of the handle as the caller
// got it (for a nested part, its laid-out place on the sheet). An XY box is
// (x0, y0, x1, y1), minimum then maximum; a world box (x0, y0, z0, x1, y1, z1).
//
// Lifetime. The three geometry caches (`ReadCaches::sheet`, run_context.h),
// owned by the caller and handed to every reader, are the only place where
// these readers keep host handles from one call to the next. The sheet pass
// empties them (`ReadCaches::new_sheet`) before every sheet, and a run's
// `new_run` at its start; a reader handed no caches keeps nothing. What
// must outlive a sheet is copied out as numbers. A cache is keyed by the very
// handle object the caller passes: the host hands out one object per entity,
// and an entry keeps its handle alive, so an address is never reused while
// the entry lives.
//
// Failures. The scan readers never pass a host failure on: an unreadable box
// is none, an unreadable face or loop is left out, a failing collection ends
// its walk with what it gathered. Each such failure leaves a warning with its
// error trail in the log. `LoopRec::seed()` and `segments()` do pass host
// failures on (their callers guard them).
//
// Everything here runs on the host's user-interface thread during one
// command; the caches have no locks.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/fusion/brep.h"
#include "morvel/pure/cam_rules/setup_plan.h"
#include "morvel/pure/cam_rules/toolpath_rules.h"
#include "util/plan_geometry.h"
#include "util/report.h"
#include "util/world_box.h"

namespace morvel::machining_setup {

class ReadCaches;

using host::Ptr;
namespace fusion = host::fusion;

// In centimetres. A loop's or a body's XY box is a plan box (util::Box), a
// part's outline with its underside's height a PartRect (setup_plan.h).
using util::WorldBox;

namespace detail {

// One horizontal face of a body: the face, the minimum z of its box and the
// box's XY projection.
struct FlatFace {
    Ptr<fusion::BRepFace> face;
    double z = 0.0;
    util::Box box{};
};

// What the readers need of one body.
struct Scan {
    // The handle the scan was made from (the cache's identity check).
    Ptr<fusion::BRepBody> body;
    // The body's world box; none when the host could not give it.
    std::optional<WorldBox> box;
    // Every face whose box spans at most 0.0001 cm in z, in the host's face
    // order (not sorted by height).
    std::vector<FlatFace> flat;
};

// One entry of a loop's segment list: ("line", (sx, sy, ex, ey)) for a
// straight edge, ("circle", diameter) for a full circle, ("arc", none) for
// any other curve (partial arcs, ellipses, splines). z is dropped.
struct LoopSegment {
    std::string kind;
    toolpath_rules::Segment line{};  // "line" only: (start, end) in plan
    double diameter = 0.0;           // "circle" only
    bool operator==(const LoopSegment&) const = default;
};

// One loop of a face, read once. Copies share the lazily read seed edge and
// segment list, so a record handed out by the cache and its copies fill them
// once between them.
class LoopRec {
public:
    Ptr<fusion::BRepLoop> loop;
    // The host marks the loop as the face's outer loop.
    bool outer = false;
    // The loop's XY box; none when the host could not give it.
    std::optional<util::Box> box;
    // The loop's edge count as the host reports it.
    std::size_t n = 0;

    // The loop's first edge (host order), read on first use. Host failures
    // pass on and the next call reads again.
    const Ptr<fusion::BRepEdge>& seed() const;
    // The loop's edges as segments, in the host's edge order (not chained:
    // consecutive lines need not share ends). Read on first use; the same
    // list on every later call. Fills the seed on the way, so seed() after
    // segments() costs no host call. Host failures pass on and store nothing.
    const std::vector<LoopSegment>& segments() const;

private:
    struct Lazy {
        Ptr<fusion::BRepEdge> _seed;
        std::optional<std::vector<LoopSegment>> _segs;
    };
    std::shared_ptr<Lazy> lazy_ = std::make_shared<Lazy>();
};

using LoopList = std::vector<LoopRec>;

// A part's bottom profile seeds: one edge per loop to cut, each standing for
// its whole loop. `outer`: outer loops of the bottom faces that span the body
// (normally one); `inner_through`: inner loops of the bottom faces that also
// show on the top face (sink and hob openings; not a round hole of a hole's
// diameter, which the drilling takes), and those loops themselves
// in `inner_loops` (the sheet drawing draws them). Bottom faces in scan
// order, loops in host order.
struct BottomSeeds {
    std::vector<Ptr<fusion::BRepEdge>> outer, inner_through;
    std::vector<LoopRec> inner_loops;
};

// Entries of the per-sheet geometry caches: each keeps its handle.
struct LoopEntry {
    Ptr<fusion::BRepFace> face;
    std::shared_ptr<LoopList> loops;
};
struct SeedEntry {
    Ptr<fusion::BRepBody> body;
    std::shared_ptr<const BottomSeeds> seeds;
    std::vector<std::string> reasons;
};

// The per-sheet geometry caches of the readers below, each keyed by the
// identity of the handle it was read from and keeping that handle; emptied
// in this order. The sheet's part of `ReadCaches` (run_context.h), emptied by
// its `new_sheet` and `new_run`.
struct SheetCaches {
    std::unordered_map<const void*, std::shared_ptr<const Scan>> scans;  // face scans of bodies
    std::unordered_map<const void*, LoopEntry> loops;                    // loop records of faces
    std::unordered_map<const void*, SeedEntry> seeds;                    // bottom profile seeds of bodies
    void clear() {
        scans.clear();
        loops.clear();
        seeds.clear();
    }
};

}  // namespace detail

// ---- the face scan -------------------------------------------------------------

// The body's scan: from `caches` when this very handle was scanned since
// their last `new_sheet`, else read now (box, then every face's box) and cached,
// whatever it holds. Never fails on host errors.
std::shared_ptr<const detail::Scan> _scan(ReadCaches* caches, const Ptr<fusion::BRepBody>& body);

// The face's loops in host order: from the cache on a hit (the same list
// object every time), else read now and cached. A loop the host fails on is
// left out. Never fails on host errors.
std::shared_ptr<detail::LoopList> _face_loops(ReadCaches* caches, const Ptr<fusion::BRepFace>& face);

// The flat faces of the scan whose height lies within tol of z (inclusive),
// in the scan's order. A pure filter.
std::vector<Ptr<fusion::BRepFace>> _flat_at(const detail::Scan& s, double z, double tol = 0.001);

// The loop's box projected to XY; none when a host call fails.
std::optional<util::Box> _loop_xy_bbox(const Ptr<fusion::BRepLoop>& lp);

// True when some box of `others` differs from bx by less than tol in each of
// the four coordinates (the through-opening test).
bool _xy_bbox_matches(const util::Box& bx, const std::vector<util::Box>& others, double tol = 0.5);

// The body's XY box from its scan; none when the scan has no box.
std::optional<util::Box> _body_xy_bbox(ReadCaches* caches, const Ptr<fusion::BRepBody>& body);

// The z of the body's underside from its scan, or `default_z` when the scan
// has no box.
double _body_zmin(ReadCaches* caches, const Ptr<fusion::BRepBody>& body, double default_z = 0.0);

// ---- bottom profile seeds --------------------------------------------------------
//
// A part lying on its sheet is cut free along its bottom face's loops. The
// seeds leave out two kinds of loop that must never be cut: an inner loop
// without a counterpart on the top face (a routed pattern lying face down),
// and the outer loop of a face piece that a slot, groove or dado across the
// down face split off. An outer loop is the perimeter only when its box
// reaches the body's XY box on all four sides within 0.5 cm; the others are
// dropped and reported once:
//   "bottom face split into N piece(s) by a slot / groove — the machined face
//    is DOWN; its inner edges are NOT the part outline and were not machined"
// with N the number of pieces the face shows: the dropped fragments plus the
// spanning loops kept. An empty `outer` tells every caller that the part has
// no usable outline.

// The memoized front every caller uses: one walk per body handle per sheet.
// The walk's reasons are kept with the entry and appended to `why`'s lines
// (when given) on a hit as on a miss. The lists returned are the cached ones.
// Never fails.
std::shared_ptr<const detail::BottomSeeds> _bottom_profile_edges(ReadCaches* caches, const Ptr<fusion::BRepBody>& body,
                                                                 util::Report* why = nullptr);

// One full walk, no seed cache (the scans and loops still read through
// `caches`). A body whose scan has no box gives two empty
// lists and no reason; a loop whose reading fails is skipped. Never fails.
detail::BottomSeeds _bottom_profile_edges_uncached(ReadCaches* caches, const Ptr<fusion::BRepBody>& body,
                                                   util::Report* why = nullptr);

// A standalone single-seed query without caches: the first edge of the first
// outer loop of a flat face at the underside (within 0.001 cm) whose box
// spans the body's XY box (within 0.5 cm), in host order; none when there is
// none or the body cannot be read. A slot fragment is never returned, since
// cutting along one cuts the part in two. Never fails.
Ptr<fusion::BRepEdge> _bottom_profile_edge(const Ptr<fusion::BRepBody>& body);

// ---- bottom outlines ---------------------------------------------------------------
//
// A part's bottom outline as numbers: as a counter-clockwise ring of corner
// points (any outline of straight edges), and as its rectangle with the
// height of the underside (a clean axis-aligned rectangle). Both start from
// the first outer loop of a bottom face that spans the body's XY box.

struct OuterLoops {
    std::vector<detail::LoopRec> spanning;
    int fragments = 0;
};
// The spanning outer loops of the bottom faces (scan order, host order within
// a face), and how many outer loops there were rejected as fragments (an
// unreadable box counts as one). A body without a box gives none and 0.
OuterLoops _bottom_outer_loops(ReadCaches* caches, const Ptr<fusion::BRepBody>& body);

// Chains straight segments, given in any order and direction, into one
// closed ring: ends match when they differ by at most tol on each axis
// (per axis, not a distance). Joins whose cross product of the two edge
// vectors is at most tol (cm²) are dropped, so a side in several collinear
// pieces is one side. None for an empty list, an open chain, separate loops,
// or fewer than three corners left. Not oriented. The input is not changed.
std::optional<toolpath_rules::Ring> _chain_ring(const std::vector<toolpath_rules::Segment>& segs, double tol = 0.02);

// The outline of the first spanning bottom outer loop as a counter-clockwise
// ring; none, with one line in `why`, when there is no spanning loop ("no
// usable bottom outer loop"), the loop has a curved edge ("curved edge in the
// outline"), its edges do not close ("outline edges do not chain into one
// closed ring") or a read fails ("outline read failed (<message>)"). Never
// fails.
std::optional<toolpath_rules::Ring> _bottom_outline_ring(ReadCaches* caches, const Ptr<fusion::BRepBody>& body,
                                                         util::Report* why = nullptr);

// The rectangle of the first spanning bottom outer loop with the height of
// the body's underside; none, with one line in `why`, when the loop has
// curved edges ("N curved edge(s) in the bottom outline"), is not a
// rectangle ("bottom outline is not a rectangle (N edge(s): L-shape / notch /
// off-axis)"), when there is no spanning loop ("bottom face split into N
// piece(s) by a slot / groove (the machined face is DOWN)" when fragments
// were found, N the fragments; else "no horizontal bottom face found"), or a
// read fails ("bottom-outline read failed (<message>)"). Never fails.
std::optional<PartRect> _rect_bottom_outline(ReadCaches* caches, const Ptr<fusion::BRepBody>& body,
                                             util::Report* why = nullptr);

// ---- geometric hole diameters ------------------------------------------------------

// The distinct diameters (cm, ascending) of the full circles on the loops of
// the bodies' flat faces that lie within 0.15..4.0 cm as read, each rounded
// to 0.1 mm: the fallback for parts whose holes have no feature records. A
// body whose read fails keeps what it gave before the failure; the others
// are read as usual. Never fails.
std::vector<double> _geometric_hole_dias(ReadCaches* caches, const std::vector<Ptr<fusion::BRepBody>>& bodies);

}  // namespace morvel::machining_setup
