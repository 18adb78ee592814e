/*
 * Plans the corner cabinets of a batch in passes that fill one map. Six-corner outlines of lower
 * cabinets go to the L-frame reader first, so that an accepted L is already in the map when the
 * candidate pass runs and is left out of it. The remaining boxes are then tested two by two: a box
 * whose long side is touched and partly covered by the other gets a blind-corner entry, and the
 * first accepted pair for a box stands. The end of the code holds a reader that turns a six-corner
 * ring into an L frame, which a caller can hand in as the reader.
 */
#include "morvel/pure/plans/corner_plan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "morvel/pure/plans/sketch_codes.h"
#include "util/error_trail.h"
#include "util/format.h"
#include "util/pyvalue.h"

namespace morvel::corner_plan {

// A key counts as soon as it is written, whatever its value, so sink set to false claims a
// rectangle as much as true does. The count is part of the type, so a new key also changes the
// declaration in the header.
const std::array<const char*, 12> KIND_CLAIMING_KEYS = {
    "interior", "door_count", "door_style", "door_panel_style", "spacer",       "sink",
    "stove",    "construction", "combo_drawers", "liftup_doors", "front_panels", "alu_config"};

// Scans in insertion order and returns the first match. insert does not look for duplicates, so
// callers test contains first. The pointer leads into the vector, and a later insert may leave it
// dangling.
const CornerPlan* CornerPlanMap::find(std::size_t i) const {
    for (const auto& [k, v] : items_)
        if (k == i) return &v;
    return nullptr;
}

namespace {

std::string f1(double v) { return util::fixed(v, 1); }
std::string f2(double v) { return util::fixed(v, 2); }
std::string idx(std::size_t i) { return std::to_string(i); }

// Does nothing when no debug list was given. The list is appended to and never cleared here.
void add_line(std::vector<std::string>* debug, std::string line) {
    if (debug) debug->push_back(std::move(line));
}

std::string pair_tag(std::size_t ia, std::size_t ib) { return "pair[" + idx(ia) + "," + idx(ib) + "] "; }

}  // namespace

namespace detail {

// Returns the boxes with their entry indices in rising order, which the pair loop relies on when
// equal extents are settled in favour of the earlier box. Each entry it looks at gives one debug
// line; entries already planned as an L are passed over silently.
std::vector<std::pair<std::size_t, CornerBox>> candidates(const std::vector<CornerRectEntry>& rects,
                                                          const CornerPlanMap& plan, std::vector<std::string>* debug) {
    std::vector<std::pair<std::size_t, CornerBox>> boxes;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (plan.contains(i)) continue;
        const auto& e = rects[i];
        const std::string tag = "rect[" + idx(i) + "] ";
        const util::DrawnRect& r = e.rect;
        // This test has to come before the depth is dereferenced below. A tilted rectangle is
        // dropped because the pair tests compare edges along X and Y.
        if (e.upper || r.wdir || !r.depth) {
            add_line(debug, tag + "skipped: upper=" + util::repr(e.upper) + " tilted=" + (r.wdir ? "True" : "False") +
                                " d=" + (r.depth ? util::repr(*r.depth) : std::string("None")));
            continue;
        }
        const double w = r.width, d = *r.depth;
        // Exactly 5 cm still passes on either side; 4.5 by 60 does not.
        if (w < 5.0 || d < 5.0) {
            add_line(debug, tag + "skipped: degenerate w=" + f2(w) + " d=" + f2(d));
            continue;
        }
        // Covers and islands leave here altogether. Any other kind, and any claiming key, is just
        // recorded: such a box cannot become the corner itself, but it can still be the neighbour
        // that covers one.
        std::optional<sketch_codes::CabinetKind> kind;
        bool coded = false;
        if (e.codes) {
            kind = e.codes->kind;
            coded = std::any_of(KIND_CLAIMING_KEYS.begin(), KIND_CLAIMING_KEYS.end(),
                                [&](const char* key) { return e.codes->is_set(key); });
        }
        if (kind == sketch_codes::CabinetKind::Cover || kind == sketch_codes::CabinetKind::Island) {
            add_line(debug, tag + "skipped: kind=" + sketch_codes::kind_text(*kind));
            continue;
        }
        // The box is stored as least x, least y, greatest x, greatest y. A square counts as long
        // along x, so two 60 by 60 boxes side by side, which share an edge along y, form a
        // straight run.
        CornerBox b{.box = {r.x, r.y, r.x + w, r.y + d}, .oz = r.z, .cx = r.x + w * 0.5,
                    .cy = r.y + d * 0.5, .long_axis = w >= d ? "x" : "y", .kind = kind, .coded = coded};
        add_line(debug, tag + "long=" + b.long_axis + " w=" + f1(w) + " d=" + f1(d) + " x[" + f1(r.x) + "," +
                            f1(r.x + w) + "] y[" + f1(r.y) + "," + f1(r.y + d) + "]");
        boxes.emplace_back(i, std::move(b));
    }
    return boxes;
}

// The side of C that faces N is found from the two middles across C's long axis. The origin is an
// end of that side, the width runs along it and the depth points away from N into C. In all four
// branches the end is picked so that width cross depth points up, which keeps the frame
// right-handed.
CornerPlan corner_entry(const CornerBox& C, const CornerBox& N, double overlap) {
    static const Vec3 PY{0.0, 1.0, 0.0}, MX{-1.0, 0.0, 0.0}, MY{0.0, -1.0, 0.0}, PX{1.0, 0.0, 0.0};
    CornerPlan p;
    double Lwidth, Ldepth;
    if (C.long_axis == "y") {
        Lwidth = util::box_depth(C.box);
        Ldepth = util::box_width(C.box);
        if (N.cx > C.cx) {
            p.width_dir = PY, p.depth_dir = MX, p.origin = {C.box[2], C.box[1], C.oz};
        } else {
            p.width_dir = MY, p.depth_dir = PX, p.origin = {C.box[0], C.box[3], C.oz};
        }
    } else {
        Lwidth = util::box_width(C.box);
        Ldepth = util::box_depth(C.box);
        if (N.cy > C.cy) {
            p.width_dir = MX, p.depth_dir = MY, p.origin = {C.box[2], C.box[3], C.oz};
        } else {
            p.width_dir = PX, p.depth_dir = PY, p.origin = {C.box[0], C.box[1], C.oz};
        }
    }
    p.cab_width = Lwidth;
    p.cab_depth = Ldepth;
    // Projects the step from C's middle to N's middle onto the width direction. For C at x 0 to
    // 120 and N above it at x 0 to 60, the width runs towards minus x and side is (30 - 60) * -1 =
    // 30, so Left. A neighbour exactly in the middle gives 0 and also counts as Left.
    const double side = (N.cx - C.cx) * p.width_dir[0] + (N.cy - C.cy) * p.width_dir[1];
    p.corner_type = side >= 0 ? code_words::CornerType::Left : code_words::CornerType::Right;
    // The covered length plus 5 cm: an overlap of 60 gives a shoulder of 65.
    p.shoulder = overlap + 5.0;
    return p;
}

}  // namespace detail

CornerPlanMap build_corner_plan(const std::vector<CornerRectEntry>& rects, std::vector<std::string>* debug,
                                const CornerPlanCalls& calls) {
    CornerPlanMap plan;
    // L footprints.
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const auto& e = rects[i];
        // An outline that is skipped here or refused by the reader does not drop the rectangle: it
        // goes on to the candidate pass by its width and depth.
        if (e.upper || !e.l_outline || e.l_outline->size() != 6) continue;
        // Calling an empty std::function would throw, so without a reader no L entries are made.
        if (!calls.derive_L_frame) continue;
        auto f = calls.derive_L_frame(*e.l_outline);
        if (!f) continue;
        // The overall width and depth repeat the two arm lengths. The corner type and the shoulder
        // stay empty, as they belong to blind corners.
        CornerPlan p{.l_shape = true, .width_dir = f->width_dir, .depth_dir = f->depth_dir, .origin = f->origin,
                     .cab_width = f->Lx, .cab_depth = f->Ly, .Lx = f->Lx, .Ly = f->Ly, .Dx = f->Dx, .Dy = f->Dy};
        plan.insert(i, p);
        add_line(debug, "L-SHAPE: rect[" + idx(i) + "] Lx=" + f1(f->Lx) + " Ly=" + f1(f->Ly) + " Dx=" + f1(f->Dx) +
                            " Dy=" + f1(f->Dy));
    }
    // Candidates and pair tests.
    const auto boxes = detail::candidates(rects, plan, debug);
    for (std::size_t a = 0; a < boxes.size(); ++a) {
        for (std::size_t b = a + 1; b < boxes.size(); ++b) {
            const auto& [ia, A] = boxes[a];
            const auto& [ib, B] = boxes[b];
            const std::string tag = pair_tag(ia, ib);
            // A difference of exactly 20 cm still counts as one level.
            if (std::abs(A.oz - B.oz) > LEVEL_LIMIT) {
                add_line(debug, tag + "rejected: different levels (z " + f1(A.oz) + " vs " + f1(B.oz) + ")");
                continue;
            }
            // An overlap is negative when the boxes lie apart on that axis: 0 to 60 against 60.5
            // to 120.5 gives -0.5.
            const double y_overlap = std::min(A.box[3], B.box[3]) - std::max(A.box[1], B.box[1]);
            const double x_overlap = std::min(A.box[2], B.box[2]) - std::max(A.box[0], B.box[0]);
            // The gaps serve the debug line alone; the touch tests below compare the edges
            // themselves.
            const double gap_v = std::min(std::abs(B.box[2] - A.box[0]), std::abs(A.box[2] - B.box[0]));
            const double gap_h = std::min(std::abs(B.box[3] - A.box[1]), std::abs(A.box[3] - B.box[1]));
            // Edges that meet are not enough: the boxes must also run alongside each other for
            // more than TOL, so two boxes that share just a corner point do not touch.
            const bool touch_vertical =
                y_overlap > TOL && (std::abs(A.box[2] - B.box[0]) < TOL || std::abs(B.box[2] - A.box[0]) < TOL);
            const bool touch_horizontal =
                x_overlap > TOL && (std::abs(A.box[3] - B.box[1]) < TOL || std::abs(B.box[3] - A.box[1]) < TOL);
            if (!touch_vertical && !touch_horizontal) {
                add_line(debug, tag + "not adjacent: x-gap=" + f2(gap_v) + " y-ovlp=" + f1(y_overlap) +
                                    " | y-gap=" + f2(gap_h) + " x-ovlp=" + f1(x_overlap) + " (TOL=" + util::repr(TOL) +
                                    ")");
                continue;
            }
            // The axis along which the shared edge runs, not the one across it. The overlap and
            // both extents are measured along this axis.
            const std::string edge_axis = touch_horizontal ? "x" : "y";
            const double overlap = edge_axis == "x" ? x_overlap : y_overlap;
            const double ext_a = edge_axis == "x" ? util::box_width(A.box) : util::box_depth(A.box);
            const double ext_b = edge_axis == "x" ? util::box_width(B.box) : util::box_depth(B.box);
            struct Cand {
                std::size_t index;
                double extent;
                const CornerBox* box;
            };
            std::vector<Cand> cands;
            // A box can be the corner only if the shared edge lies on its long side. Both boxes
            // qualify when they stand back to back.
            if (A.long_axis == edge_axis) cands.push_back({ia, ext_a, &A});
            if (B.long_axis == edge_axis) cands.push_back({ib, ext_b, &B});
            if (cands.empty()) {
                add_line(debug, tag + "rejected: shared edge along " + edge_axis +
                                    " is no cabinet long side (straight run)");
                continue;
            }
            // A claimed rectangle that the pair would have made a corner is
            // told to the caller: its codes turn the corner plan off.
            if (calls.claimed) {
                // This must run before the claimed boxes are erased below, since they are what it
                // looks for. It picks the longest candidate as the later choice does and applies
                // the same partial-cover limit. A rectangle touched by several neighbours can be
                // reported once for each.
                const Cand* first = &cands[0];
                for (const auto& c : cands)
                    if (c.extent > first->extent) first = &c;
                if ((first->box->kind.has_value() || first->box->coded) && !plan.contains(first->index) &&
                    overlap < first->extent - TOL)
                    calls.claimed(first->index, first->index == ia ? ib : ia);
            }
            // With the claimed box gone, the other one may still take the corner if its own long
            // side lies on the edge.
            std::erase_if(cands, [](const Cand& c) { return c.box->kind.has_value() || c.box->coded; });
            if (cands.empty()) {
                add_line(debug, tag + "rejected: long-side candidate is a kind-claimed / annotated rect (its text "
                                      "codes own it)");
                continue;
            }
            // The longer side wins; on equal extents the strict comparison keeps the box with the
            // lower index.
            const Cand* best = &cands[0];
            for (const auto& c : cands)
                if (c.extent > best->extent) best = &c;
            const std::size_t ci = best->index;
            const std::size_t ni = ci == ia ? ib : ia;
            const double ci_ext = ci == ia ? ext_a : ext_b;
            // One rectangle holds one entry, so a later neighbour on the same box changes nothing
            // and leaves no debug line.
            if (plan.contains(ci)) continue;
            // A covered long side leaves no door opening. For a side of 120 the limit is 119.9: an
            // overlap of 119.95 is refused and 119.8 goes on.
            if (overlap >= ci_ext - TOL) {
                add_line(debug, tag + "rejected: full overlap (" + f1(overlap) + " of " + f1(ci_ext) +
                                    ") — stack, not an L");
                continue;
            }
            const CornerBox& C = ci == ia ? A : B;
            const CornerBox& N = ci == ia ? B : A;
            // corner_entry sets both the corner type and the shoulder, so the debug line below may
            // dereference them.
            CornerPlan entry = detail::corner_entry(C, N, overlap);
            plan.insert(ci, entry);
            add_line(debug, "CORNER: rect[" + idx(ci) + "] " + std::string(code_words::word(*entry.corner_type)) +
                                " w=" + f1(entry.cab_width) +
                                " d=" + f1(entry.cab_depth) + " shoulder=" + f1(*entry.shoulder) + " (neighbour rect[" +
                                idx(ni) + "])");
        }
    }
    return plan;
}

// ---------------------------------------------------------------- the L frame of six corners

namespace {

Vec3 sub(const Vec3& p, const Vec3& q) { return {p[0] - q[0], p[1] - q[1], p[2] - q[2]}; }
double len(const Vec3& d) { return std::pow(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 0.5); }

// cr_z is the vertical part of width cross depth: positive when the depth arm lies
// counter-clockwise of the width arm seen from above.
struct Reading {
    LFrame frame;
    double cr_z = 0.0;
};

// One reading of a ring that starts at its outer corner: the wall edges
// leave entry 0 towards entries 1 and 5.
std::optional<Reading> read_ring(const std::array<Vec3, 6>& o) {
    const Vec3 wv = sub(o[1], o[0]);
    const Vec3 dv = sub(o[5], o[0]);
    const double lw = len(wv), ld = len(dv);
    // The lengths are divisors below, so a wall edge of almost no length gives no reading.
    if (lw < 1e-6 || ld < 1e-6) return std::nullopt;
    Reading r;
    auto& f = r.frame;
    f.width_dir = {wv[0] / lw, wv[1] / lw, wv[2] / lw};
    f.depth_dir = {dv[0] / ld, dv[1] / ld, dv[2] / ld};
    r.cr_z = f.width_dir[0] * f.depth_dir[1] - f.width_dir[1] * f.depth_dir[0];
    f.Lx = lw;
    f.Ly = ld;
    // The arm ends are the edges next to the wall edges: entries 1 to 2 give the depth of the X
    // arm, entries 5 to 4 that of the Y arm.
    f.Dx = len(sub(o[2], o[1]));
    f.Dy = len(sub(o[4], o[5]));
    f.origin = o[0];
    return r;
}

}  // namespace

std::optional<LFrame> derive_L_frame(const std::vector<Vec3>& verts) {
    if (verts.size() != 6) return std::nullopt;
    std::array<Vec3, 6> v;
    for (std::size_t i = 0; i < 6; ++i) {
        // A NaN would make the comparisons below false and so slip past the refusals; infinities
        // are thrown out here too.
        for (double c : verts[i])
            if (!std::isfinite(c)) throw std::invalid_argument("L footprint corner is not a number");
        v[i] = verts[i];
    }
    // Ring normal (Newell).
    double nx = 0, ny = 0, nz = 0;
    // The sum is perpendicular to the ring and twice its area long, so a ring without area is
    // refused below. Its sign follows the ring's own direction, which lets the reflex test work
    // for either winding.
    for (std::size_t i = 0; i < 6; ++i) {
        const Vec3& c = v[i];
        const Vec3& d = v[(i + 1) % 6];
        nx += (c[1] - d[1]) * (c[2] + d[2]);
        ny += (c[2] - d[2]) * (c[0] + d[0]);
        nz += (c[0] - d[0]) * (c[1] + d[1]);
    }
    const double nl = std::pow(nx * nx + ny * ny + nz * nz, 0.5);
    if (nl < 1e-9) return std::nullopt;
    const Vec3 nrm{nx / nl, ny / nl, nz / nl};
    int reflex = -1, reflex_count = 0;
    for (int i = 0; i < 6; ++i) {
        const Vec3& a = v[(i + 5) % 6];
        const Vec3& b = v[i];
        const Vec3& c = v[(i + 1) % 6];
        const Vec3 e1 = sub(b, a), e2 = sub(c, b);
        const double l1 = len(e1), l2 = len(e2);
        if (l1 < 1e-6 || l2 < 1e-6) return std::nullopt;
        const double cosang = (e1[0] * e2[0] + e1[1] * e2[1] + e1[2] * e2[2]) / (l1 * l2);
        // The edges may turn by about 70 to 110 degrees, as the cosine of 70 degrees is about
        // 0.34.
        if (std::fabs(cosang) > 0.34) return std::nullopt;
        const Vec3 cr{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const double dot = cr[0] * nrm[0] + cr[1] * nrm[1] + cr[2] * nrm[2];
        // A turn against the ring's own sense is the inner corner of the L.
        if (dot < 0) {
            ++reflex_count;
            reflex = i;
        }
    }
    if (reflex_count != 1) return std::nullopt;
    // In a ring of six the outer corner lies three steps from the inner one: a reflex corner at 4
    // puts the outer one at (4 + 3) % 6 = 1.
    const int outer = (reflex + 3) % 6;
    std::array<Vec3, 6> R;
    for (int k = 0; k < 6; ++k) R[k] = v[(outer + k) % 6];
    // Reading the ring backwards from the same corner swaps the arms and flips the sign of cr_z,
    // so an L drawn clockwise is served by the second reading. For a ring standing upright cr_z is
    // 0 both ways and the given order wins.
    std::vector<Reading> chosen;
    if (auto f = read_ring(R)) chosen.push_back(*f);
    if (auto r = read_ring({R[0], R[5], R[4], R[3], R[2], R[1]})) chosen.push_back(*r);
    if (chosen.empty()) return std::nullopt;
    for (const auto& c : chosen)
        if (c.cr_z >= 0) return c.frame;
    return chosen.front().frame;
}

}  // namespace morvel::corner_plan
