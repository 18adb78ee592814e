/*
 * Works out, by plan geometry alone, where cabinet covers, skins, strips and fillers go and how
 * high they reach. Most functions move neighbour corners into one cabinet's own frame, with x
 * along its width from the left side and y from its front line into its depth, and then compare
 * the resulting boxes under shared tolerances. wall_segments infers walls from the back edges, and
 * side_spans uses them with the neighbours to find the bare part of each side. facing_cover and
 * cover_on_side then test a side against covers already recorded, so their answers depend on what
 * the caller has put in that list so far. Nothing is kept between calls. A missing optional result
 * means nothing applies, while a missing height throws wherever it goes through need.
 */
#include "morvel/pure/plans/covers.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <tuple>

#include "util/format.h"

namespace morvel::covers {

namespace {

constexpr Vec3 kWorldX{1.0, 0.0, 0.0};
constexpr Vec3 kWorldY{0.0, 1.0, 0.0};

// Returns a reference either to the caller's direction or to the constant above, so the Dir has to
// outlive the result.
const Vec3& or_x(const Dir& d) { return d ? *d : kWorldX; }
const Vec3& or_y(const Dir& d) { return d ? *d : kWorldY; }

// Turns a missing height into an invalid_argument that names the field, so an incomplete record
// stops the planning instead of being read as height 0.
double need(const std::optional<double>& v, const char* what) {
    if (!v) throw std::invalid_argument(std::string("neighbour record without ") + what);
    return *v;
}

double length2(double x, double y) { return std::hypot(x, y); }

// The plan contact test of a neighbour against a rectangle (0..W, 0..D) of
// the frame: the two overlaps, and whether the neighbour touches at all (an
// edge within TOL, or an overlap; a corner contact does not count).
struct Contact {
    // Signed overlaps along the width and the depth: a negative value is the size of the gap
    // between the two footprints.
    double ix = 0, iy = 0;
    bool touches = false;
};

// The overlaps are filled in even when touches stays false. For a 60 by 60 rectangle and a
// neighbour spanning x 60 to 100 and y 0 to 58, ix is 0 and iy is 58: an edge contact, which
// counts.
Contact plan_contact(const Neighbour& n, const Vec3& pos, const Dir& wdir, const Dir& ddir, double W, double D) {
    const util::Box b = project_footprint(n.corners, pos, wdir, ddir);
    Contact c;
    c.ix = std::min(b[2], W) - std::max(b[0], 0.0);
    c.iy = std::min(b[3], D) - std::max(b[1], 0.0);
    // A gap beyond TOL on either axis separates the two, however long the overlap on the other
    // axis is.
    if (c.ix <= -TOL || c.iy <= -TOL) return c;
    // Small on both axes means that only corners meet.
    if (c.ix <= TOL && c.iy <= TOL) return c;
    c.touches = true;
    return c;
}

// A wall while back edges join it: direction and offset of its first edge,
// the span along it widening.
struct Wall {
    // The unit direction (ux, uy), the signed offset c = -uy*x + ux*y shared by the points of the
    // line, and the extent lo to hi measured along the direction from the point of the line
    // nearest the world origin.
    double ux, uy, c, lo, hi;
};

}  // namespace

// ---------------------------------------------------------------------------
// Frame and footprints

std::vector<Vec3> rect_corners(double ox, double oy, double oz, double w, double d, const Dir& wdir,
                               const Dir& ddir) {
    std::vector<Vec3> out;
    // Both directions are needed for a turned rectangle; with one missing, the other is ignored
    // and the axis-aligned form below is used. The corner order differs too: this branch goes 00,
    // 01, 10, 11, the other walks round the outline, so callers must not read the list as a
    // polygon.
    if (wdir && ddir) {
        const Vec3& u = *wdir;
        const Vec3& v = *ddir;
        for (const auto& [a, b] : {std::pair{0.0, 0.0}, {0.0, 1.0}, {1.0, 0.0}, {1.0, 1.0}}) {
            out.push_back({ox + a * w * u[0] + b * d * v[0], oy + a * w * u[1] + b * d * v[1],
                           oz + a * w * u[2] + b * d * v[2]});
        }
        return out;
    }
    out.push_back({ox, oy, oz});
    out.push_back({ox + w, oy, oz});
    out.push_back({ox + w, oy + d, oz});
    out.push_back({ox, oy + d, oz});
    return out;
}

// Returns {min x, min y, max x, max y} of the corners in the frame at pos. The coordinates are dot
// products with the directions, so they are true lengths only when the directions have unit
// length. A turned neighbour is widened to its bounding box in this frame.
util::Box project_footprint(const std::vector<Vec3>& corners, const Vec3& pos, const Dir& wdir, const Dir& ddir) {
    if (corners.empty()) throw std::invalid_argument("project_footprint: empty corner list");
    const Vec3& w = or_x(wdir);
    const Vec3& d = or_y(ddir);
    util::Box box{};
    // The box starts from the first corner, not from zeros, which would pull the origin into the
    // box of a neighbour standing away from it.
    bool first = true;
    for (const Vec3& p : corners) {
        const double rx = p[0] - pos[0], ry = p[1] - pos[1], rz = p[2] - pos[2];
        const double lx = rx * w[0] + ry * w[1] + rz * w[2];
        const double ly = rx * d[0] + ry * d[1] + rz * d[2];
        if (first) {
            box = {lx, ly, lx, ly};
            first = false;
        } else {
            box[0] = std::min(box[0], lx);
            box[2] = std::max(box[2], lx);
            box[1] = std::min(box[1], ly);
            box[3] = std::max(box[3], ly);
        }
    }
    return box;
}

// ---------------------------------------------------------------------------
// Inferred walls

std::vector<util::Segment> wall_segments(const std::vector<CabinetFrame>& frames) {
    // Corners of the accepted frames, later used to tell an outer wall from a line running between
    // cabinets.
    std::vector<Vec2> corners;
    std::vector<util::Segment> edges;
    for (const CabinetFrame& f : frames) {
        if (!f.pos || !f.W || !f.D) continue;
        const double px = (*f.pos)[0], py = (*f.pos)[1], W = *f.W, D = *f.D;
        // Such a frame is dropped whole: a single NaN corner would fail both one-side tests below
        // for every wall, and none would be widened.
        if (!std::isfinite(px) || !std::isfinite(py) || !std::isfinite(W) || !std::isfinite(D)) continue;
        const Vec3& w = or_x(f.wdir);
        const Vec3& d = or_y(f.ddir);
        const Vec2 fl{px, py};
        const Vec2 fr{px + W * w[0], py + W * w[1]};
        const Vec2 bl{px + D * d[0], py + D * d[1]};
        const Vec2 br{fr[0] + D * d[0], fr[1] + D * d[1]};
        corners.insert(corners.end(), {fl, fr, bl, br});
        edges.push_back({bl, br});
    }

    std::vector<Wall> walls;
    for (const auto& [a, b] : edges) {
        const double dx = b[0] - a[0], dy = b[1] - a[1];
        const double L = length2(dx, dy);
        if (L < 1e-6) continue;
        double ux = dx / L, uy = dy / L;
        // The canonical direction: an x component within 1e-9 of zero is read
        // as zero, so two edges on one line along Y that differ only by float
        // noise share a direction and an offset.
        const bool reverse = std::abs(ux) < 1e-9 ? uy < 0 : ux < 0;
        // Flipping makes edges drawn in opposite senses comparable. An edge from (100, 60) to (0,
        // 60) has direction (-1, 0) and offset -60; flipped, it has (1, 0) and 60, like the edge
        // drawn the other way.
        if (reverse) {
            ux = -ux;
            uy = -uy;
        }
        const double c = -uy * a[0] + ux * a[1];
        const double ta = a[0] * ux + a[1] * uy;
        const double tb = b[0] * ux + b[1] * uy;
        const double lo = std::min(ta, tb), hi = std::max(ta, tb);
        bool joined = false;
        for (Wall& w : walls) {
            // The directions may differ by about 2.5 degrees (cosine 0.999) and the offsets by
            // TOL. The wall keeps the direction and offset of its first edge, so later edges widen
            // its span but never turn or shift it.
            if (std::abs(w.ux * ux + w.uy * uy) >= 0.999 && std::abs(w.c - c) <= TOL) {
                w.lo = std::min(w.lo, lo);
                w.hi = std::max(w.hi, hi);
                joined = true;
                break;
            }
        }
        if (!joined) walls.push_back({ux, uy, c, lo, hi});
    }

    std::vector<util::Segment> out;
    for (Wall w : walls) {
        // When the corners all lie on one side of the line, or on it, the line bounds the layout
        // and is taken to run along the whole of it. A line with cabinets on both sides keeps just
        // the span of its own back edges.
        bool all_ge = true, all_le = true;
        for (const Vec2& p : corners) {
            const double s = -w.uy * p[0] + w.ux * p[1] - w.c;
            all_ge = all_ge && s >= -TOL;
            all_le = all_le && s <= TOL;
        }
        if (all_ge || all_le) {
            for (const Vec2& p : corners) {
                const double t = p[0] * w.ux + p[1] * w.uy;
                w.lo = std::min(w.lo, t);
                w.hi = std::max(w.hi, t);
            }
        }
        w.lo -= WALL_EXTEND;
        w.hi += WALL_EXTEND;
        // The point of the line nearest the world origin, from which lo and hi are measured. A
        // back edge from (0, 60) to (100, 60) gives foot (0, 60), lo 0 and hi 100 before the
        // widening and WALL_EXTEND.
        const Vec2 foot{-w.uy * w.c, w.ux * w.c};
        out.push_back({Vec2{foot[0] + w.lo * w.ux, foot[1] + w.lo * w.uy},
                       Vec2{foot[0] + w.hi * w.ux, foot[1] + w.hi * w.uy}});
    }
    return out;
}

// Gives the plan line of a side from its front end to its back end. Anything other than "right" is
// read as the left side.
util::Segment side_edge(const Vec3& pos, const Dir& wdir, const Dir& ddir, double W, double D,
                                std::string_view side) {
    const Vec3& w = or_x(wdir);
    const Vec3& d = or_y(ddir);
    const double x = side == "right" ? W : 0.0;
    const Vec2 front{pos[0] + x * w[0], pos[1] + x * w[1]};
    const Vec2 back{front[0] + D * d[0], front[1] + D * d[1]};
    return {front, back};
}

bool side_at_wall(const Vec3& pos, const Dir& wdir, const Dir& ddir, double W, double D, std::string_view side,
                  const std::vector<util::Segment>& walls, double tol) {
    if (walls.empty()) return false;
    const auto [a, b] = side_edge(pos, wdir, ddir, W, D, side);
    for (const auto& [wa, wb] : walls) {
        const double L = length2(wb[0] - wa[0], wb[1] - wa[1]);
        if (L < 1e-6) continue;
        const double ux = (wb[0] - wa[0]) / L, uy = (wb[1] - wa[1]) / L;
        const double da = std::abs(-uy * (a[0] - wa[0]) + ux * (a[1] - wa[1]));
        const double db = std::abs(-uy * (b[0] - wa[0]) + ux * (b[1] - wa[1]));
        // Both ends must lie near the wall line. A side that meets a wall only with its back end,
        // as for a cabinet standing against it, is not at that wall.
        if (da > tol || db > tol) continue;
        const double ta = (a[0] - wa[0]) * ux + (a[1] - wa[1]) * uy;
        const double tb = (b[0] - wa[0]) * ux + (b[1] - wa[1]) * uy;
        const double lo = std::min(ta, tb), hi = std::max(ta, tb);
        // Being on the line is not enough: the side must also share more than MIN_SPAN with the
        // stretch the wall really covers, 0 to L.
        if (std::min(hi, L) - std::max(lo, 0.0) > MIN_SPAN) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Exposed side faces

double _blocked_top(double z0, const std::vector<Span>& abutters) {
    double blocked = z0;
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto& [a0, a1] : abutters) {
            if (a0 <= blocked + TOL_Z && a1 > blocked + 0.01) {
                blocked = a1;
                changed = true;
            }
        }
    }
    return blocked;
}

// Returns, for each side, the stretch of its face that needs a cover, measured from the cabinet's
// own bottom and not from the floor, or nothing when the side is hidden. Every neighbour must
// carry both heights, even one that turns out not to abut.
SideSpans side_spans(const Vec3& pos, const Dir& wdir, const Dir& ddir, double W, double D, double H,
                     const std::vector<Neighbour>& neighbors, double counter_t,
                     const std::vector<util::Segment>& walls) {
    const double z0 = pos[2];
    std::vector<Span> left_ab, right_ab;
    for (const Neighbour& n : neighbors) {
        const util::Box b = project_footprint(n.corners, pos, wdir, ddir);
        const Span heights{need(n.z0, "z0"), need(n.z1, "z1")};
        const double depth_ov = std::min(D, b[3]) - std::max(0.0, b[1]);
        // A neighbour beside too little of the depth leaves most of the face visible, so it hides
        // nothing.
        if (depth_ov < ALIGN_FRAC * D) continue;
        // An abutter ends at the side line and extends away from the cabinet; one that reaches
        // inside the footprint by TOL or more is not counted here.
        if (std::abs(b[2]) < TOL && b[0] < -TOL) {
            left_ab.push_back(heights);
        } else if (std::abs(b[0] - W) < TOL && b[2] > W + TOL) {
            right_ab.push_back(heights);
        }
    }
    const bool hangs = z0 >= HANG_Z;
    const bool tall_cab = !hangs && H >= TALL_MIN;

    auto span_for = [&](std::string_view side, const std::vector<Span>& abutters) -> std::optional<Span> {
        if (!walls.empty() && side_at_wall(pos, wdir, ddir, W, D, side, walls)) return std::nullopt;
        if (hangs) {
            // A neighbour that starts well below the hung cabinet and rises far enough up its side
            // hides the face outright, before any chaining of heights.
            for (const auto& [a0, a1] : abutters)
                if (a0 <= z0 - TALL_BELOW && a1 >= z0 + TALL_REACH_FRAC * H) return std::nullopt;
        }
        double zf;
        if (tall_cab) {
            std::vector<Span> floor_ab;
            // Abutters starting above counter height are left out, so a wall unit beside a tall
            // cabinet cannot raise the start of the cover through the chain.
            for (const Span& s : abutters)
                if (s.first <= z0 + COUNTER_MAX) floor_ab.push_back(s);
            // Another tall unit standing at the same base hides the whole side, even if it is
            // somewhat lower than this cabinet.
            for (const auto& [a0, a1] : floor_ab)
                if (a0 <= z0 + TOL_Z && a1 - a0 >= TALL_MIN) return std::nullopt;
            zf = _blocked_top(z0, floor_ab) - z0;
            // Above a neighbour of counter height the cover starts on top of the counter. With a
            // 72 high neighbour and a counter_t of 4 it starts at 76, as long as 72 is within
            // COUNTER_MAX; over a higher neighbour nothing is added.
            if (0.01 < zf && zf <= COUNTER_MAX) zf += counter_t;
        } else {
            zf = _blocked_top(z0, abutters) - z0;
            if (!hangs && 0.01 < zf && zf <= COUNTER_MAX) zf += counter_t;
            // A hung cabinet beside uppers hung higher (by a step its bottom
            // skin breaks at) shows its side from its bottom, as at a run's
            // end: a blocker chained across the step would leave it bare.
            if (hangs && std::none_of(abutters.begin(), abutters.end(), [&](const Span& a) {
                    return a.first <= z0 + HANG_STEP_TOL && a.second > z0 + 0.01;
                }))
                zf = 0.0;
        }
        // A hung cabinet's strip above a lower upper beside it counts from the
        // same step as the one below it, not from the shortest span.
        if (zf >= H - (hangs ? HANG_STEP_TOL : MIN_SPAN)) return std::nullopt;
        return Span{std::max(0.0, zf), H};
    };
    SideSpans out;
    out.left = span_for("left", left_ab);
    out.right = span_for("right", right_ab);
    return out;
}

// ---------------------------------------------------------------------------
// Facing covers

std::optional<std::size_t> facing_cover(const std::vector<PlannedCover>& planned, const Vec3& pos, const Dir& wdir,
                                        const Dir& ddir, double W, double D, std::string_view side,
                                        const std::optional<Span>& z_span, double gap) {
    if (planned.empty() || !z_span) return std::nullopt;
    const auto [a, b] = side_edge(pos, wdir, ddir, W, D, side);
    const double sx = b[0] - a[0], sy = b[1] - a[1];
    const double SL = length2(sx, sy);
    if (SL < 1e-6) return std::nullopt;
    for (std::size_t k = 0; k < planned.size(); ++k) {
        const PlannedCover& rec = planned[k];
        if (!rec.edge || !rec.z) continue;
        const auto& [pa, pb] = *rec.edge;
        const auto [ozf, ozt] = *rec.z;
        const double vx = pb[0] - pa[0], vy = pb[1] - pa[1];
        const double L = length2(vx, vy);
        if (L < 1e-6) continue;
        const double ux = vx / L, uy = vy / L;
        // Cosine 0.98 allows about 11 degrees between the two lines. Only the recorded edge was
        // normalised, so the side's own length is divided out here.
        if (std::abs(sx * ux + sy * uy) / SL < 0.98) continue;
        const double dist = std::abs(-uy * (a[0] - pa[0]) + ux * (a[1] - pa[1]));
        if (dist > gap) continue;
        const double ta = (a[0] - pa[0]) * ux + (a[1] - pa[1]) * uy;
        const double tb = (b[0] - pa[0]) * ux + (b[1] - pa[1]) * uy;
        // Parallel and near is not enough: the two must also run side by side for more than
        // MIN_SPAN, or covers further along the same line would count as facing. The height test
        // below does the same for covers one above the other.
        if (std::min(std::max(ta, tb), L) - std::max(std::min(ta, tb), 0.0) <= MIN_SPAN) continue;
        const auto [zf, zt] = *z_span;
        if (std::min(zt, ozt) - std::max(zf, ozf) <= MIN_SPAN) continue;
        return k;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Uppers beside partial tall covers

UpperInset upper_tall_inset(const Vec3& pos, const Dir& wdir, const Dir& ddir, double W, double D,
                            const std::vector<Neighbour>& neighbors, double tol, double skin_t) {
    UpperInset out;
    const double z0 = pos[2];
    if (z0 < HANG_Z) return out;
    for (const bool right : {false, true}) {
        bool tall = false, floor_block = false;
        for (const Neighbour& n : neighbors) {
            // Only the reading of a record is guarded: one that cannot be
            // read does not take part.
            if (n.corners.empty() || !n.z0 || !n.z1) continue;
            const util::Box b = project_footprint(n.corners, pos, wdir, ddir);
            const double a0 = *n.z0, a1 = *n.z1;
            if (std::min(D, b[3]) - std::max(0.0, b[1]) < ALIGN_FRAC * D) continue;
            bool outside, inside;
            if (!right) {
                outside = std::abs(b[2]) < tol && b[0] < -tol;
                inside = std::abs(b[0]) < tol && b[2] > tol;
            } else {
                outside = std::abs(b[0] - W) < tol && b[2] > W + tol;
                inside = std::abs(b[2] - W) < tol && b[0] < W - tol;
            }
            // The flank's cover runs from the counter to the neighbour's top
            // whether or not that neighbour owns the upper's side (a tall unit
            // that tops out well below the upper still stands beside its
            // lower part, and beside the skin under it): the upper steps in
            // wherever that cover reaches up beside it.
            if (outside && a0 <= z0 - TALL_BELOW && a1 > z0 - skin_t + 0.01) tall = true;
            // The floor cabinet must end at or below the upper's bottom, start well below it and
            // be at least 20 high, so a low plinth-like record does not count.
            if (inside && a1 <= z0 + 0.01 && a0 <= z0 - TALL_BELOW && a1 - a0 >= 20.0) floor_block = true;
        }
        (right ? out.right : out.left) = tall && floor_block;
    }
    return out;
}

// Tells whether a recorded cover reaching above z_from lies on the line of this side. Both ends of
// the side must be within tol of the cover's line, and the two must share at least ALIGN_FRAC of
// the depth.
bool cover_on_side(const std::vector<PlannedCover>& built, const Vec3& pos, const Dir& wdir, const Dir& ddir, double W,
                   double D, std::string_view side, double z_from, double tol) {
    const auto [front, back] = side_edge(pos, wdir, ddir, W, D, side);
    for (const PlannedCover& c : built) {
        if (!c.edge || !c.z || c.z->second <= z_from) continue;
        // Named, not bound: a lambda below reads them.
        const auto& a = std::get<0>(*c.edge);
        const auto& b = std::get<1>(*c.edge);
        const double L = length2(b[0] - a[0], b[1] - a[1]);
        if (L < 1e-6) continue;
        const double ux = (b[0] - a[0]) / L, uy = (b[1] - a[1]) / L;
        auto off = [&](const Vec2& q) { return std::abs(-uy * (q[0] - a[0]) + ux * (q[1] - a[1])); };
        auto at = [&](const Vec2& q) { return (q[0] - a[0]) * ux + (q[1] - a[1]) * uy; };
        if (off(front) > tol || off(back) > tol) continue;
        const double t0 = std::min(at(front), at(back)), t1 = std::max(at(front), at(back));
        if (std::min(t1, L) - std::max(t0, 0.0) >= ALIGN_FRAC * D) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Bottom skins of upper runs

double bottom_front_margin(bool has_grip_handle, const util::OrderedJson* lighting, double grip_clear,
                           double lighting_pad) {
    double m = 0.0;
    if (has_grip_handle && grip_clear > m) m = grip_clear;
    if (lighting && !lighting->is_null()) {
        if (!lighting->is_object()) throw std::invalid_argument("bottom_front_margin: lighting is not a record");
        if (!lighting->empty()) {
            auto entry = [&](const char* key, double fallback) {
                const auto it = lighting->find(key);
                if (it == lighting->end()) return fallback;
                if (!it->is_number())
                    throw std::invalid_argument(std::string("bottom_front_margin: ") + key + " is not a number");
                return it->get<double>();
            };
            // With slot_width 2.0 given, slot_distance absent and a lighting_pad of 1.0, this asks
            // for 0.3 + 2.0 + 1.0 = 3.3.
            const double need_pad = entry("slot_distance", 0.3) + entry("slot_width", 1.8) + lighting_pad;
            if (need_pad > m) m = need_pad;
        }
    }
    return m;
}

// Joins the skins of uppers in one row into long pieces, in three steps: each record is reduced to
// coordinates along its own directions, rows are grouped by direction, front line and height, and
// each row is swept from left to right.
std::vector<UpperBottomCoverPiece> bottom_join_pieces(const std::vector<SkinRecord>& records, double gap,
                                                      double front_tol, double z_tol) {
    struct Member {
        Vec2 wd, dd;
        double s0, s1, fc, z, D, m, t;
        std::int64_t rect;
    };
    std::vector<Member> members;
    members.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const SkinRecord& r = records[i];
        Member m;
        m.wd = r.wdir ? *r.wdir : Vec2{1.0, 0.0};
        m.dd = r.ddir ? *r.ddir : Vec2{0.0, 1.0};
        // s0 and s1 are the ends along the width direction, and fc is the position of the front
        // line along the depth direction; skins of one row share fc.
        m.s0 = r.pos[0] * m.wd[0] + r.pos[1] * m.wd[1];
        m.s1 = m.s0 + r.W;
        m.fc = r.pos[0] * m.dd[0] + r.pos[1] * m.dd[1];
        m.z = r.z;
        m.D = r.D;
        m.m = r.margin && *r.margin != 0.0 ? *r.margin : 0.0;
        // A thickness of 0 is read like a missing one and becomes 1.8.
        m.t = r.t && *r.t != 0.0 ? *r.t : 1.8;
        // Without an id of its own a record is known by its place in the input, taken before the
        // sorting below changes the order.
        m.rect = r.rect ? *r.rect : static_cast<std::int64_t>(i);
        members.push_back(m);
    }
    // Makes the grouping, and so the order of the pieces, independent of the input order except
    // between records with equal keys.
    std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
        return std::tie(a.wd[0], a.wd[1], a.dd[0], a.dd[1], a.fc, a.z, a.s0) <
               std::tie(b.wd[0], b.wd[1], b.dd[0], b.dd[1], b.fc, b.z, b.s0);
    });

    std::vector<std::vector<Member>> groups;
    for (const Member& m : members) {
        bool placed = false;
        for (auto& g : groups) {
            // Members are compared with the first of the group, not the latest, so small
            // differences cannot add up along a row beyond the tolerances.
            const Member& a = g.front();
            if (std::abs(m.wd[0] - a.wd[0]) < 0.01 && std::abs(m.wd[1] - a.wd[1]) < 0.01 &&
                std::abs(m.dd[0] - a.dd[0]) < 0.01 && std::abs(m.dd[1] - a.dd[1]) < 0.01 &&
                std::abs(m.fc - a.fc) <= front_tol && std::abs(m.z - a.z) <= z_tol) {
                g.push_back(m);
                placed = true;
                break;
            }
        }
        if (!placed) groups.push_back({m});
    }

    std::vector<UpperBottomCoverPiece> out;
    auto close = [&](const Member& run, std::vector<std::int64_t> rects) {
        UpperBottomCoverPiece p;
        // Turns the row coordinates back into a plan point, which holds when the two directions
        // are perpendicular unit vectors.
        p.origin = {run.s0 * run.wd[0] + run.fc * run.dd[0], run.s0 * run.wd[1] + run.fc * run.dd[1]};
        p.wdir = run.wd;
        p.ddir = run.dd;
        p.len = run.s1 - run.s0;
        p.depth = run.D;
        p.margin = run.m;
        p.z = run.z;
        p.t = run.t;
        p.rects = std::move(rects);
        out.push_back(std::move(p));
    };
    for (auto& g : groups) {
        // The first sort ranks front line and height before s0, so members differing slightly in
        // those can be out of order along the row; the sweep needs rising s0.
        std::stable_sort(g.begin(), g.end(), [](const Member& a, const Member& b) { return a.s0 < b.s0; });
        std::optional<Member> run;
        std::vector<std::int64_t> rects;
        for (const Member& m : g) {
            if (run && m.s0 <= run->s1 + gap) {
                // The joined piece must suit each member: the smallest depth, so it stands out
                // under none, and the largest margin and thickness. Skins 0 to 60 at depth 35 and
                // 60.2 to 120 at depth 32, with a gap of 0.5, give one piece 120 long and 32 deep.
                // The maximum keeps a skin lying inside the run from shortening it.
                run->s1 = std::max(run->s1, m.s1);
                run->D = std::min(run->D, m.D);
                run->m = std::max(run->m, m.m);
                run->t = std::max(run->t, m.t);
                rects.push_back(m.rect);
            } else {
                if (run) close(*run, std::move(rects));
                run = m;
                rects = {m.rect};
            }
        }
        if (run) close(*run, std::move(rects));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Drawn cover strips and filler heights

std::optional<Span> cvr_auto_span(const Vec3& pos, const Dir& wdir, const Dir& ddir, double W, double D,
                                  const std::vector<Neighbour>& neighbors, double counter_t) {
    std::vector<double> tops, unders;
    for (const Neighbour& n : neighbors) {
        if (n.kind == sketch_codes::CabinetKind::Cover) continue;
        const Contact c = plan_contact(n, pos, wdir, ddir, W, D);
        if (!c.touches) continue;
        // A strip may be thinner than TOL, so half its own thickness is enough to count as lying
        // over or under a neighbour; with TOL alone such a strip could never overlap anything.
        const bool overlap = c.ix >= std::min(TOL, 0.5 * W) - 1e-9 && c.iy >= std::min(TOL, 0.5 * D) - 1e-9;
        const bool floor_standing = need(n.z0, "z0") < HANG_Z;
        const double z1 = need(n.z1, "z1");
        // A hung cabinet beside the strip ends it only where it runs along
        // the strip's whole side: a base run's end panel beside a shallower
        // wall unit would stand proud of it up to its top (a wall unit is no
        // tower), so it keeps the height of what else it touches.
        if (!overlap && !floor_standing) {
            const bool across_width = c.ix <= TOL;  // it abuts a long side of the strip's depth
            if ((across_width ? c.iy < D - TOL : c.ix < W - TOL)) continue;
        }
        if (overlap && floor_standing && z1 <= COUNTER_MAX)
            unders.push_back(z1);
        else
            tops.push_back(z1);
    }
    if (tops.empty()) return std::nullopt;
    const double z1 = *std::max_element(tops.begin(), tops.end());
    // The strip stands on the counter over the highest cabinet below it. A 72 high base under the
    // strip, a counter_t of 4 and a 220 high neighbour beside it give 76 to 220; with no base
    // underneath it starts at the floor.
    const double z0 = unders.empty() ? 0.0 : *std::max_element(unders.begin(), unders.end()) + counter_t;
    if (z1 - z0 < MIN_SPAN) return std::nullopt;
    return Span{z0, z1};
}

// Finds the lowest hung cabinet above the strip's footprint and returns the room up to its
// underside, counted from below, with that neighbour's index. On equal heights the first one
// stays.
std::optional<Headroom> strip_headroom(const Vec3& pos, const Dir& wdir, const Dir& ddir, double W, double D,
                                       const std::vector<Neighbour>& neighbors, double top, double below) {
    std::optional<Headroom> out;
    for (std::size_t i = 0; i < neighbors.size(); ++i) {
        const Neighbour& n = neighbors[i];
        if (n.kind == sketch_codes::CabinetKind::Cover) continue;
        const Contact c = plan_contact(n, pos, wdir, ddir, W, D);
        if (!c.touches) continue;
        const double z0 = need(n.z0, "z0");
        if (z0 < HANG_Z) {
            // A panel (no thicker than TOL) on a tall unit's flank as high.
            if (std::min(W, D) <= TOL + 1e-9 && need(n.z1, "z1") >= top - 1e-9) return std::nullopt;
            continue;
        }
        if (c.ix < std::min(TOL, 0.5 * W) - 1e-9 || c.iy < std::min(TOL, 0.5 * D) - 1e-9) continue;
        if (!out || z0 - below < out->z) out = Headroom{z0 - below, i};
    }
    return out;
}

// Compares the drawn thickness, the shorter side of the strip, with the stocked boards and chooses
// the one to use. With an empty stock list the wanted thickness stays cover_t.
StripBoard strip_board(double W, double D, const std::vector<double>& stocked_cm, double cover_t) {
    StripBoard b;
    b.thickness = std::min(W, D);
    b.want = cover_t;
    if (stocked_cm.empty()) return b;
    // Sizes within 0.005 cm are one board, so rounding in the drawing does not make a stocked size
    // look foreign.
    const auto near = [](double a, double c) { return std::abs(a - c) <= 0.005; };
    const auto among = [&](double t) {
        return std::any_of(stocked_cm.begin(), stocked_cm.end(), [&](double s) { return near(s, t); });
    };
    b.stocked = among(b.thickness);
    b.too_thick = b.thickness > *std::max_element(stocked_cm.begin(), stocked_cm.end()) + 0.005;
    if (!among(b.want))
        b.want = *std::min_element(stocked_cm.begin(), stocked_cm.end(), [&](double a, double c) {
            return std::abs(a - b.thickness) < std::abs(c - b.thickness);
        });
    return b;
}

std::string stocked_mm(const std::vector<double>& stocked_cm) {
    std::string out;
    for (const double t : stocked_cm) {
        if (!out.empty()) out += ", ";
        out += util::fixed(t * 10.0, 0);
    }
    return out;
}

// Returns the keys of strips drawn over an earlier one; the first of each place stays. Heights and
// corner order play no part, as each corner merely needs a kept corner within tol on both axes.
std::set<std::string> cvr_duplicates(const std::vector<DrawnStrip>& items, double tol) {
    std::vector<std::vector<Vec2>> kept;
    std::set<std::string> skip;
    for (const auto& [key, corners] : items) {
        std::vector<Vec2> fp;
        fp.reserve(corners.size());
        for (const Vec3& p : corners) fp.push_back({p[0], p[1]});
        bool duplicate = false;
        for (const auto& kfp : kept) {
            if (kfp.size() != fp.size()) continue;
            const bool all = std::all_of(fp.begin(), fp.end(), [&](const Vec2& p) {
                return std::any_of(kfp.begin(), kfp.end(), [&](const Vec2& q) {
                    return std::abs(p[0] - q[0]) <= tol && std::abs(p[1] - q[1]) <= tol;
                });
            });
            if (all) {
                duplicate = true;
                break;
            }
        }
        if (duplicate)
            skip.insert(key);
        else
            kept.push_back(std::move(fp));
    }
    return skip;
}

// Picks the floor cabinet a spacer belongs to. The pointer leads into neighbors and is valid only
// as long as that vector is unchanged; it is null when no floor cabinet touches.
const Neighbour* spacer_host(const Vec3& pos, const Dir& wdir, const Dir& ddir, double W, double D,
                             const std::vector<Neighbour>& neighbors) {
    std::optional<std::pair<bool, double>> best_key;
    const Neighbour* best = nullptr;
    for (const Neighbour& n : neighbors) {
        if (n.kind == sketch_codes::CabinetKind::Cover) continue;
        const double z0 = need(n.z0, "z0");
        if (z0 >= HANG_Z) continue;
        const Contact c = plan_contact(n, pos, wdir, ddir, W, D);
        if (!c.touches) continue;
        // For overlapping footprints the contact is the smaller overlap, for abutting ones the
        // length of the shared edge: ix 0 and iy 58 give 58.
        const double contact = c.ix > TOL && c.iy > TOL ? std::min(c.ix, c.iy) : std::max(c.ix, c.iy);
        const double h = need(n.z1, "z1") - z0;
        // The smallest key wins. False sorts before true, so a low cabinet beats a tall one
        // whatever the contact, and the negated contact then prefers the longest; equal keys keep
        // the earlier neighbour.
        const std::pair<bool, double> key{h >= TALL_MIN, -contact};
        if (!best_key || key < *best_key) best_key = key, best = &n;
    }
    return best;
}

// Finds the low floor cabinet that meets this one corner to corner, as where two runs form an
// inside corner. plan_contact rejects such a contact, so the box is tested directly.
const Neighbour* inside_corner_host(const Vec3& pos, const Dir& wdir, const Dir& ddir, double W,
                                    const std::vector<Neighbour>& neighbors) {
    const Neighbour* best = nullptr;
    double best_len = 0.0;
    for (const Neighbour& n : neighbors) {
        if (n.kind == sketch_codes::CabinetKind::Cover) continue;
        const double z0 = need(n.z0, "z0");
        if (z0 >= HANG_Z || need(n.z1, "z1") - z0 >= TALL_MIN) continue;
        // In the cabinet's frame: x along its width, y into its depth from its front line.
        const util::Box b = project_footprint(n.corners, pos, wdir, ddir);
        // The neighbour lies in front of the cabinet's front line and ends on it, and it also
        // starts at one of the side lines and runs away from the cabinet. Both together leave just
        // the front corner in common.
        const bool before = std::abs(b[3]) <= TOL && b[1] < -TOL;
        const bool beyond = (std::abs(b[0] - W) <= TOL && b[2] > W + TOL) || (std::abs(b[2]) <= TOL && b[0] < -TOL);
        if (!before || !beyond) continue;
        // Among several, the longest along the cabinet's width wins; the 1e-9 keeps the earlier
        // one when lengths differ only by float noise.
        if (const double len = b[2] - b[0]; !best || len > best_len + 1e-9) best = &n, best_len = len;
    }
    return best;
}

std::optional<double> spacer_host_height(const Vec3& pos, const Dir& wdir, const Dir& ddir, double W, double D,
                                         const std::vector<Neighbour>& neighbors) {
    const Neighbour* host = spacer_host(pos, wdir, ddir, W, D, neighbors);
    if (!host) return std::nullopt;
    // Both heights are present here, because spacer_host passes them through need before it
    // accepts a host. The result is the host's own height, not the level of its top.
    return *host->z1 - *host->z0;
}

}  // namespace morvel::covers
