/*
 * Finds the rectangular opening that an L-shaped part leaves in its footprint and moves other
 * parts of the layout into it. panel_notches projects the body's outline onto its lay frame, and
 * outline_notches turns those corners as placed and derives the notch, less the cut gap.
 * _collect_notches scales the results to sheet coordinates and keeps the free ones. fill_notches
 * then moves parts in two phases, from later sheets to earlier ones and then within a sheet,
 * collecting again after each move because slots go stale. bind_services hands this to the takeoff
 * services, with host_reader as the source of outlines.
 */
#include "orvane/hosted/notch.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>
#include <stdexcept>

#include "util/error_trail.h"

namespace orvane::notch {

using host::core::Line3D;
using host::core::Vector3D;

// ---------------------------------------------------------------------------
// Outline readers

Ptr<BRepFace> _largest_planar_face(const Ptr<BRepBody>& body) {
    return visualization::NestingVisualization::_find_largest_planar_face(body);
}

Ptr<Vector3D> _longest_edge_dir(const Ptr<BRepFace>& face, const Ptr<Vector3D>& normal) {
    return visualization::NestingVisualization::_longest_edge_direction(face, normal);
}

namespace {

// The failure being handled, as a warning line: the step and the error with
// its trail.
std::string failed_line(const std::string& step) {
    // Call this inside a catch block: elsewhere std::current_exception returns null and there is
    // no failure to describe.
    return "Notch reading: " + step + " failed: " + util::error_text(std::current_exception());
}

Ptr<host::fusion::BRepLoop> outer_loop(const Ptr<BRepFace>& face) {
    for (const auto& loop : *face->loops())
        if (loop->isOuter()) return loop;
    return nullptr;
}

// Dot products with u and v, measured from the model origin rather than the part's corner;
// outline_notches subtracts the minimum later.
util::Vec2 project(const Ptr<host::core::Point3D>& p, const Ptr<Vector3D>& u, const Ptr<Vector3D>& v) {
    return {p->x() * u->x() + p->y() * u->y() + p->z() * u->z(), p->x() * v->x() + p->y() * v->y() + p->z() * v->z()};
}

}  // namespace

// Takes both ends of each outer edge, so a corner shared by two edges arrives twice and the
// tolerance test keeps the first: the 12 ends of an L outline become 6 points. Their order does
// not matter, since outline_notches treats them as a set. A face without an outer loop gives an
// empty ring.
util::Ring _outer_loop_points(const Ptr<BRepFace>& face, const Ptr<Vector3D>& u, const Ptr<Vector3D>& v,
                                       std::vector<std::string>* trouble) {
    auto outer = outer_loop(face);
    if (!outer) return {};
    util::Ring raw;
    for (const auto& edge : *outer->edges()) {
        for (const auto& vertex : {edge->startVertex(), edge->endVertex()}) {
            if (!vertex) continue;
            try {
                raw.push_back(project(vertex->geometry(), u, v));
            } catch (const std::exception&) {
                // An unreadable corner is left out; the outline test decides.
                if (trouble) trouble->push_back(failed_line("reading a corner of a face"));
            }
        }
    }
    util::Ring kept;
    for (const auto& p : raw) {
        const bool dup = std::any_of(kept.begin(), kept.end(), [&](const util::Vec2& k) {
            return std::abs(p[0] - k[0]) < detail::TOL && std::abs(p[1] - k[1]) < detail::TOL;
        });
        if (!dup) kept.push_back(p);
    }
    return kept;
}

// Accepts an outline when each outer edge is a straight line running along u or along v. An arc
// fails the Line3D cast and a slanted line changes in both coordinates. outline_notches sees
// corner points alone, so it could not tell such edges from square ones.
bool _outer_edges_axis_parallel(const Ptr<BRepFace>& face, const Ptr<Vector3D>& u, const Ptr<Vector3D>& v) {
    auto outer = outer_loop(face);
    if (!outer) return false;
    for (const auto& edge : *outer->edges()) {
        auto line = Line3D::cast(edge->geometry());
        if (!line) return false;
        const auto [a0, b0] = project(line->startPoint(), u, v);
        const auto [a1, b1] = project(line->endPoint(), u, v);
        if (std::abs(a1 - a0) >= detail::TOL && std::abs(b1 - b0) >= detail::TOL) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Detection

std::vector<NotchRect> outline_notches(util::Ring pts, int turns, CutGap cut_gap,
                                       std::optional<util::Vec2> footprint) {
    const double gap = cut_gap.cm();
    // An L has exactly six corners. The gap is tested here because a NaN would pass the minimum
    // size test below, every comparison with NaN being false.
    if (pts.size() != 6 || !std::isfinite(gap)) return {};
    double amin = pts[0][0], bmin = pts[0][1];
    for (const auto& [a, b] : pts) {
        amin = std::min(amin, a);
        bmin = std::min(bmin, b);
    }
    double fw = 0.0, fh = 0.0;
    for (auto& [a, b] : pts) {
        a -= amin;
        b -= bmin;
        fw = std::max(fw, a);
        fh = std::max(fh, b);
    }
    auto turn = [&] {
        // Maps (a, b) to (fh - b, a), which keeps the outline at the origin: with fw 60 and fh 80,
        // the corner (60, 30) goes to (50, 60) and the extents become 80 by 60.
        for (auto& p : pts) p = {fh - p[1], p[0]};
        std::swap(fw, fh);
    };
    // The double modulo brings negative turns into 0 to 3, so -1 becomes three quarter turns.
    for (int k = ((turns % 4) + 4) % 4; k > 0; --k) turn();
    if (footprint) {
        // The layout turns a footprint lying across its slot once more.
        constexpr double tol = visualization::detail::FOOTPRINT_TOL_CM;
        // Checks the turned outline against the size the part takes on the sheet. One that matches
        // in neither direction yields no notch; a square one counts as fitting and is not turned
        // again.
        const bool fits = std::abs(fw - (*footprint)[0]) <= tol && std::abs(fh - (*footprint)[1]) <= tol;
        const bool across = std::abs(fw - (*footprint)[1]) <= tol && std::abs(fh - (*footprint)[0]) <= tol;
        if (!fits) {
            if (!across) return {};
            turn();
        }
    }
    // The inner corner of an L is its one point off all four sides of the bounding box. For (0,0),
    // (60,0), (60,30), (20,30), (20,80), (0,80) it is (20,30), and the box corner without a point
    // is (60,80). A rectangle with extra points along its sides has no such corner and drops out.
    util::Ring interior;
    for (const auto& [a, b] : pts)
        if (detail::TOL < a && a < fw - detail::TOL && detail::TOL < b && b < fh - detail::TOL) interior.push_back({a, b});
    if (interior.size() != 1) return {};
    const auto [rx, ry] = interior[0];
    const util::Vec2 corners[] = {{0.0, 0.0}, {fw, 0.0}, {0.0, fh}, {fw, fh}};
    std::optional<util::Vec2> missing;
    for (const auto& c : corners) {
        const bool present = std::any_of(pts.begin(), pts.end(), [&](const util::Vec2& p) {
            return std::abs(c[0] - p[0]) < detail::TOL && std::abs(c[1] - p[1]) < detail::TOL;
        });
        if (!present) {
            missing = c;
            break;
        }
    }
    if (!missing) return {};
    // The notch spans from the inner corner to the missing one, and the gap comes off all four
    // sides. In the example above a gap of 1 turns 20..60 by 30..80 into a 38 by 48 notch at (21,
    // 31).
    double x0 = std::min((*missing)[0], rx), x1 = std::max((*missing)[0], rx);
    double y0 = std::min((*missing)[1], ry), y1 = std::max((*missing)[1], ry);
    x0 += gap;
    y0 += gap;
    x1 -= gap;
    y1 -= gap;
    const double w = x1 - x0, h = y1 - y0;
    if (w < detail::MIN_NOTCH || h < detail::MIN_NOTCH) return {};
    return {NotchRect{x0, y0, w, h}};
}

// Reads the outline in the frame of lay_part, then leaves the geometry to outline_notches. A part
// that cannot be laid, has an unsuitable outline or throws a standard exception gives an empty
// list; the exception is also noted in `trouble` when that is given.
std::vector<NotchRect> panel_notches(const Ptr<BRepBody>& body, int turns, CutGap cut_gap,
                                     std::optional<util::Vec2> footprint, bool door_face_up,
                                     std::vector<std::string>* trouble) {
    try {
        if (!body) return {};
        // The frame the layout lays this body flat in, so that the notch
        // lands on the corner the laid-out part leaves free.
        auto lay = visualization::lay_part(body, door_face_up, trouble);
        if (!lay) return {};
        const visualization::FlatFrame* frame = &lay->frame;
        // The face whose outline counts: the one lying in the frame's plane.
        Ptr<BRepFace> face;
        double best = 0.0;
        for (const auto& f : *body->faces()) {
            auto plane = host::core::Plane::cast(f->geometry());
            if (!plane) continue;
            auto n = plane->normal();
            n->normalize();
            // The absolute value admits faces looking either way along the frame's normal. Of
            // these the largest counts, and the first one wins between equal areas.
            if (std::abs(std::abs(n->dotProduct(frame->n)) - 1.0) > 1e-9) continue;
            if (const double a = f->area(); a > best) {
                best = a;
                face = f;
            }
        }
        if (!face || !_outer_edges_axis_parallel(face, frame->u, frame->v)) return {};
        return outline_notches(_outer_loop_points(face, frame->u, frame->v, trouble), turns, cut_gap, footprint);
    } catch (const std::exception&) {
        if (trouble) trouble->push_back(failed_line("reading a part's outline"));
        return {};
    }
}

// ---------------------------------------------------------------------------
// Collection and fit

bool _rect_overlap(double ax, double ay, double aw, double ah, double bx, double by, double bw, double bh) {
    // Rectangles that merely touch, or overlap by no more than TOL, count as clear: 0..10 and
    // 10..20 do not overlap. Without this slack, rounding could make neighbours collide.
    return ax < bx + bw - detail::TOL && ax + aw > bx + detail::TOL && ay < by + bh - detail::TOL && ay + ah > by + detail::TOL;
}

bool _overlaps_any(double x, double y, double w, double h, const std::vector<const Rectangle*>& others) {
    for (const Rectangle* o : others)
        if (_rect_overlap(x, y, w, h, o->x, o->y, o->width, o->height)) return true;
    return false;
}

// Lists the notches that no other part of the same sheet overlaps, even partly, so a filled notch
// vanishes from the next collection. The slots hold pointers and indices into `sheets`, so they
// must not be used after that vector is resized.
std::vector<NotchSlot> _collect_notches(std::vector<Sheet>& sheets, CutGap cut_gap, double scale,
                                        NotchCache* cache, const NotchReader& read) {
    std::vector<NotchSlot> slots;
    for (std::size_t si = 0; si < sheets.size(); ++si) {
        Sheet& sheet = sheets[si];
        for (const auto& part : sheet.rectangles) {
            if (!part || !part->original_body) continue;
            // The position is left out of the key because notches are relative to the part's
            // corner: a moved part reuses its reading, while a turned one is read anew. Empty
            // results are cached too.
            const std::pair<const Rectangle*, int> key{part.get(), nesting::quarter_turns(*part)};
            std::vector<NotchRect> found;
            if (cache) {
                auto it = cache->find(key);
                if (it == cache->end()) it = cache->emplace(key, read(*part, key.second, cut_gap)).first;
                found = it->second;
            } else {
                found = read(*part, key.second, cut_gap);
            }
            if (found.empty()) continue;
            std::vector<const Rectangle*> others;
            for (const auto& o : sheet.rectangles)
                if (o && o != part) others.push_back(o.get());
            for (const auto& n : found) {
                // Notch sizes are in cm and part positions in sheet units: at scale 10, a part at
                // x 100 with a notch at x0 21 gives 310.
                const double x = part->x + n.x0 * scale, y = part->y + n.y0 * scale;
                const double w = n.w * scale, h = n.h * scale;
                if (_overlaps_any(x, y, w, h, others)) continue;
                slots.push_back(NotchSlot{static_cast<int>(si), &sheet, x, y, w, h});
            }
        }
    }
    return slots;
}

// Returns the `rotated` flag the piece must take, so a result holding false is still a fit; test
// for presence, not value. The present direction is preferred. An unrotated 50 by 30 piece in a 38
// by 60 slot fits only when turned, giving true. Turning needs both the caller's and the piece's
// permission.
std::optional<bool> _fit(const Rectangle& piece, double slot_w, double slot_h, bool rotation_allowed) {
    const double pw = piece.width, ph = piece.height;
    if (pw <= slot_w + detail::TOL && ph <= slot_h + detail::TOL) return piece.rotated;
    if (rotation_allowed && piece.rotation_allowed && ph <= slot_w + detail::TOL && pw <= slot_h + detail::TOL)
        return !piece.rotated;
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Filling

namespace {

// Holds the fields that place changes, so that a failed move can be undone.
struct Placement {
    double x, y, width, height;
    bool rotated;
    std::optional<int> turns;
};

Placement placement_of(const Rectangle& r) { return {r.x, r.y, r.width, r.height, r.rotated, r.turns}; }
void restore(Rectangle& r, const Placement& p) {
    r.x = p.x;
    r.y = p.y;
    r.width = p.width;
    r.height = p.height;
    r.rotated = p.rotated;
    r.turns = p.turns;
}

// Turns the part to `rotated` (a quarter turn when it differs) and sets its corner.
void place(Rectangle& r, bool rotated, double x, double y) {
    if (rotated != r.rotated) {
        std::swap(r.width, r.height);
        // Keeps the turn count in step with the flag, within 0 to 3: turning at 3 gives 0, turning
        // back at 0 gives 3. An unset count stays unset.
        if (r.turns) *r.turns = ((*r.turns + (rotated ? 1 : -1)) % 4 + 4) % 4;
        r.rotated = rotated;
    }
    r.x = x;
    r.y = y;
}

// Parts of a sheet by area, largest first, equal areas in list order.
std::vector<RectPtr> by_area(const Sheet& s) {
    // A separate list of pointers, so the sheet's own order stays as it is.
    std::vector<RectPtr> parts;
    for (const auto& r : s.rectangles)
        if (r) parts.push_back(r);
    std::stable_sort(parts.begin(), parts.end(),
                     [](const RectPtr& a, const RectPtr& b) { return a->width * a->height > b->width * b->height; });
    return parts;
}

}  // namespace

// Edits `sheets` in place and reports failures through info.error instead of throwing.
NotchInfo fill_notches(std::vector<Sheet>& sheets, CutGap cut_gap, bool rotation_allowed, double scale,
                       const NotchReader& read) {
    NotchInfo info;
    try {
        NotchCache cache;
        // Counts the free notches before any move; those opened up later are not added. With none,
        // the sheets are returned untouched.
        info.notches = static_cast<int>(_collect_notches(sheets, cut_gap, scale, &cache, read).size());
        if (info.notches == 0) return info;
        std::set<const Rectangle*> placed_in_void;

        // Phase 1: parts of later sheets into notches of earlier ones.
        for (bool moved = true; moved;) {
            moved = false;
            // Each move can fill a notch, free another or bring one along, so the slots are
            // rebuilt after every move. The loop ends because each move takes a part to a lower
            // sheet index.
            auto slots = _collect_notches(sheets, cut_gap, scale, &cache, read);
            std::stable_sort(slots.begin(), slots.end(),
                             [](const NotchSlot& a, const NotchSlot& b) { return a.sheet_index < b.sheet_index; });
            for (const auto& slot : slots) {
                RectPtr cand;
                std::size_t from = 0;
                bool cand_rot = false;
                // Runs from the last sheet down to the one after the slot's: with three sheets and
                // a slot on sheet 0, j takes 2, then 1. The largest part that fits on the first
                // sheet to offer one is taken.
                for (std::size_t j = sheets.size(); j-- > static_cast<std::size_t>(slot.sheet_index) + 1 && !cand;) {
                    for (const auto& p : by_area(sheets[j])) {
                        if (auto rot = _fit(*p, slot.w, slot.h, rotation_allowed)) {
                            cand = p;
                            from = j;
                            cand_rot = *rot;
                            break;
                        }
                    }
                }
                if (!cand) continue;
                // Joined to the notch's sheet before it leaves its own, so a
                // failure never leaves it on neither.
                auto& dst = sheets[static_cast<std::size_t>(slot.sheet_index)].rectangles;
                auto& src = sheets[from].rectangles;
                const Placement before = placement_of(*cand);
                try {
                    place(*cand, cand_rot, slot.x, slot.y);
                    dst.push_back(cand);
                } catch (...) {
                    restore(*cand, before);
                    throw;
                }
                try {
                    // `from` is above the slot's sheet index, so src and dst are different lists
                    // and pop_back can only remove the part just added.
                    src.erase(std::find(src.begin(), src.end(), cand));
                } catch (...) {
                    dst.pop_back();
                    restore(*cand, before);
                    throw;
                }
                placed_in_void.insert(cand.get());
                ++info.moves;
                moved = true;
                break;
            }
        }

        // Emptied sheets are dropped only now, since removing one during phase 1 would shift the
        // indices held by the slots. Phase 2 collects afresh, so its sheet pointers are valid.
        std::erase_if(sheets, [](const Sheet& s) { return s.rectangles.empty(); });

        // Phase 2: parts into notches of their own sheet.
        for (bool moved = true; moved;) {
            moved = false;
            for (const auto& slot : _collect_notches(sheets, cut_gap, scale, &cache, read)) {
                for (const auto& p : by_area(*slot.sheet)) {
                    // A part that has gone into a notch stays there. Each part thus moves at most
                    // once in this phase, which also makes the loop end.
                    if (placed_in_void.count(p.get())) continue;
                    // Passes over the part that owns the notch, whose bounding rectangle covers
                    // the slot; slots overlapped by other parts were already dropped in
                    // collection.
                    if (_rect_overlap(p->x, p->y, p->width, p->height, slot.x, slot.y, slot.w, slot.h)) continue;
                    auto rot = _fit(*p, slot.w, slot.h, rotation_allowed);
                    if (!rot) continue;
                    place(*p, *rot, slot.x, slot.y);
                    placed_in_void.insert(p.get());
                    ++info.compacted;
                    moved = true;
                    break;
                }
                if (moved) break;
            }
        }
    } catch (...) {
        // Moves completed before the failure stay in `sheets`; they are not rolled back.
        info.error = "notch filling stopped: " + util::current_trace();
    }
    return info;
}

// ---------------------------------------------------------------------------
// Binding

NotchReader host_reader(Options options, double scale) {
    // The options are held by value, so the reader may outlive the call that made it.
    return [options = std::move(options), scale](const Rectangle& part, int turns,
                                                 CutGap cut_gap) -> std::vector<NotchRect> {
        // Without a resolver, original_body must really point to a BRepBody, because the static
        // cast checks nothing.
        Ptr<BRepBody> body = options.resolve_body ? options.resolve_body(part.original_body)
                                                  : std::static_pointer_cast<BRepBody>(part.original_body);
        if (!body) return {};
        std::vector<std::string> trouble;
        try {
            if (auto nat = body->nativeObject()) body = nat;
        } catch (const std::exception&) {
            // The body itself stands in for its native body, as in the layout.
            trouble.push_back(failed_line("reading the native body of " + part.name));
        }
        std::optional<util::Vec2> footprint;
        // Brings the placed size back to cm for comparison with the outline: 600 at scale 10 is
        // 60. A scale of zero or less skips the footprint check.
        if (scale > 0.0) footprint = util::Vec2{part.width / scale, part.height / scale};
        auto notches = panel_notches(body, turns, cut_gap, footprint, options.door_face_up, &trouble);
        // Reported after reading; the cache in fill_notches keeps later passes from repeating the
        // warnings for a part in the same turn.
        if (options.warn)
            for (const auto& line : trouble) options.warn(line);
        return notches;
    };
}

void bind_services(takeoff::Services& services, Options options) {
    services.fill_notches = [options](std::vector<Sheet> sheets, CutGap cut_gap, bool rotation,
                                      double scale) -> std::pair<std::vector<Sheet>, NotchInfo> {
        // Filling must finish before `sheets` is moved into the result. The cache lives inside
        // fill_notches, so no reading carries over to another call.
        NotchInfo info = fill_notches(sheets, cut_gap, rotation, scale, host_reader(options, scale));
        return {std::move(sheets), std::move(info)};
    };
}

}  // namespace orvane::notch
