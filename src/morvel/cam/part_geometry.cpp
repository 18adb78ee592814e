/*
 * Reads a body's horizontal faces and turns them into seed edges for outlines and through
 * openings, outline rings and rectangles, and hole diameters. A scan collects the body's box and
 * flat faces, the faces at the wanted height are picked from it, and their loops become records
 * that fetch edges on demand. Scans, loops and seeds are kept in ReadCaches when the caller passes
 * one; with null the host is read again. Unreadable geometry is logged and makes a result smaller
 * or empty, so callers must expect missing boxes, seeds and outlines.
 */
#include "morvel/cam/part_geometry.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>

#include "host/core/geometry.h"
#include "morvel/cam/machining_setup.h"
#include "morvel/cam/run_context.h"
#include "morvel/core/log.h"
#include "util/format.h"

namespace morvel::machining_setup {

namespace rules = toolpath_rules;

namespace detail {

// Fetched on first use and kept behind lazy_, which is why a const record can fill it in. The loop
// must have an edge, since item 0 is asked for unchecked; the seed walk below leaves on n == 0
// first.
const Ptr<fusion::BRepEdge>& LoopRec::seed() const {
    if (!lazy_->_seed) lazy_->_seed = loop->edges()->item(0);
    return lazy_->_seed;
}

// Walks the edges once and stores the list only when the walk is complete, so an exception midway
// leaves no half-read list. Z is dropped. Anything that is neither a line nor a full circle, an
// edge without geometry included, becomes an arc without numbers, which is enough for the outline
// readers to turn the loop down.
const std::vector<LoopSegment>& LoopRec::segments() const {
    if (lazy_->_segs) return *lazy_->_segs;
    std::vector<LoopSegment> segs;
    auto edges = loop->edges();
    const std::size_t count = edges->count();
    for (std::size_t i = 0; i < count; ++i) {
        auto e = edges->item(i);
        if (i == 0 && !lazy_->_seed) lazy_->_seed = e;
        auto g = e ? e->geometry() : nullptr;
        if (auto line = host::core::Line3D::cast(g)) {
            auto s = line->startPoint();
            auto t = line->endPoint();
            segs.push_back({"line", {util::Vec2{s->x(), s->y()}, util::Vec2{t->x(), t->y()}}, 0.0});
        } else if (g && g->objectType() == host::core::Circle3D::classType()) {
            segs.push_back({"circle", {}, 2.0 * host::core::Circle3D::cast(g)->radius()});
        } else {
            segs.push_back({"arc", {}, 0.0});
        }
    }
    lazy_->_segs = std::move(segs);
    return *lazy_->_segs;
}

}  // namespace detail

namespace {

// Order is min x, y, z and then max x, y, z: the code below reads index 2 as the lowest z and 5 as
// the highest, and xy_of picks 0, 1, 3 and 4.
std::optional<WorldBox> world_box(const Ptr<host::core::BoundingBox3D>& bb) {
    if (!bb) return std::nullopt;
    auto a = bb->minPoint();
    auto b = bb->maxPoint();
    return WorldBox{a->x(), a->y(), a->z(), b->x(), b->y(), b->z()};
}

util::Box xy_of(const WorldBox& w) { return {w[0], w[1], w[3], w[4]}; }

detail::Scan read_scan(const Ptr<fusion::BRepBody>& body) {
    detail::Scan s;
    s.body = body;
    log::best_effort("CAM face scan: the body's box", [&] { s.box = world_box(body->boundingBox()); });
    try {
        auto faces = body->faces();
        const std::size_t count = faces->count();
        for (std::size_t i = 0; i < count; ++i) {
            log::best_effort("CAM face scan: one face's box", [&] {
                auto f = faces->item(i);
                auto w = world_box(f ? f->boundingBox() : nullptr);
                if (!w) return;
                const double z0 = (*w)[2];
                // A face counts as flat when its box is no more than 0.0001 cm high, which is
                // 0.001 mm; a tilted or curved face has a taller box and drops out. The lower z is
                // taken as the face's height.
                if (std::abs((*w)[5] - z0) > 0.0001) return;
                s.flat.push_back({f, z0, xy_of(*w)});
            });
        }
    } catch (const std::exception&) {
        log::step_failed("CAM face scan: the body's faces");
    }
    return s;
}

}  // namespace

// The raw pointer is the key, but an entry is used only if it holds the same body; otherwise the
// body is read anew and the entry replaced. Shape changes are not noticed, so one ReadCaches must
// not span an edit of the body. A scan cut short by a failure is kept like a whole one.
std::shared_ptr<const detail::Scan> _scan(ReadCaches* caches, const Ptr<fusion::BRepBody>& body) {
    if (caches) {
        auto& cache = caches->sheet.scans;
        if (auto it = cache.find(body.get()); it != cache.end() && it->second->body == body) return it->second;
    }
    auto s = std::make_shared<const detail::Scan>(read_scan(body));
    if (caches) caches->sheet.scans[body.get()] = s;
    return s;
}

// Returns the cached list itself and not a copy, so edges and segments fetched by one caller are
// there for the next. A list cut short by a failure is cached as it stands.
std::shared_ptr<detail::LoopList> _face_loops(ReadCaches* caches, const Ptr<fusion::BRepFace>& face) {
    if (caches) {
        auto& cache = caches->sheet.loops;
        if (auto it = cache.find(face.get()); it != cache.end() && it->second.face == face) return it->second.loops;
    }
    auto recs = std::make_shared<detail::LoopList>();
    try {
        auto loops = face->loops();
        const std::size_t count = loops->count();
        for (std::size_t i = 0; i < count; ++i) {
            log::best_effort("CAM face scan: one loop of a face", [&] {
                auto lp = loops->item(i);
                if (!lp) return;
                detail::LoopRec r;
                r.loop = lp;
                r.outer = lp->isOuter();
                // A box that cannot be read leaves r.box empty but keeps the loop, because
                // _loop_xy_bbox handles its own exceptions; an exception from the other reads
                // drops the loop before it is added.
                r.box = _loop_xy_bbox(lp);
                r.n = lp->edges()->count();
                recs->push_back(std::move(r));
            });
        }
    } catch (const std::exception&) {
        log::step_failed("CAM face scan: the loops of a face");
    }
    if (caches) caches->sheet.loops[face.get()] = {face, recs};
    return recs;
}

std::vector<Ptr<fusion::BRepFace>> _flat_at(const detail::Scan& s, double z, double tol) {
    std::vector<Ptr<fusion::BRepFace>> out;
    for (const auto& f : s.flat)
        if (std::abs(f.z - z) <= tol) out.push_back(f.face);
    return out;
}

std::optional<util::Box> _loop_xy_bbox(const Ptr<fusion::BRepLoop>& lp) {
    try {
        auto w = world_box(lp->boundingBox());
        if (!w) return std::nullopt;
        return xy_of(*w);
    } catch (const std::exception&) {
        log::step_failed("CAM face scan: a loop's box");
        return std::nullopt;
    }
}

bool _xy_bbox_matches(const util::Box& bx, const std::vector<util::Box>& others, double tol) {
    return rules::xy_bbox_matches(bx, others, tol);
}

std::optional<util::Box> _body_xy_bbox(ReadCaches* caches, const Ptr<fusion::BRepBody>& body) {
    auto s = _scan(caches, body);
    if (!s->box) return std::nullopt;
    return xy_of(*s->box);
}

double _body_zmin(ReadCaches* caches, const Ptr<fusion::BRepBody>& body, double default_z) {
    auto s = _scan(caches, body);
    return s->box ? (*s->box)[2] : default_z;
}

// ---- bottom profile seeds --------------------------------------------------------

namespace {

std::string split_reason(int pieces) {
    return util::format(
        "bottom face split into %d piece(s) by a slot / groove — the machined face is DOWN; its inner edges are "
        "NOT the part outline and were not machined",
        pieces);
}

}  // namespace

// Uncached refers to the seeds: scans and face loops still come from caches when given. The inner
// loops of the top face are collected first, because an inner loop at the bottom counts as an
// opening through the part only when the top has one with a matching XY box; a pocket cut from
// below has none and yields no seed.
detail::BottomSeeds _bottom_profile_edges_uncached(ReadCaches* caches, const Ptr<fusion::BRepBody>& body,
                                                   util::Report* why) {
    detail::BottomSeeds out;
    int fragments = 0;
    auto s = _scan(caches, body);
    if (!s->box) return out;
    const double zmin = (*s->box)[2];
    const double zmax = (*s->box)[5];
    const util::Box body_bx = xy_of(*s->box);
    try {
        std::vector<util::Box> top_inner;
        for (const auto& face : _flat_at(*s, zmax)) {
            const auto loops = _face_loops(caches, face);
            for (const auto& r : *loops)
                if (!r.outer && r.box) top_inner.push_back(*r.box);
        }
        for (const auto& face : _flat_at(*s, zmin)) {
            const auto loops = _face_loops(caches, face);
            for (const auto& r : *loops) {
                log::best_effort("CAM bottom seeds: one loop", [&] {
                    if (r.n == 0) return;
                    if (r.outer) {
                        if (!rules::loop_spans_body(r.box, body_bx)) {
                            ++fragments;
                            return;
                        }
                        out.outer.push_back(r.seed());
                    } else if (r.box && _xy_bbox_matches(*r.box, top_inner)) {
                        // A round hole through the part (a line bore through a
                        // 3 mm side) is a hole the drilling takes, not an
                        // opening to cut out: no cutter of the cut-outs fits it.
                        const auto& segs = r.segments();
                        // Only a loop made of one full circle is left to the drilling. A circle
                        // beyond the range, or a round opening split into two arcs, is kept as an
                        // opening; the return ends this loop's step and not the walk.
                        if (segs.size() == 1 && segs[0].kind == "circle" && rules::hole_dia_in_range(segs[0].diameter)) return;
                        // inner_through and inner_loops grow together, so the same index means the
                        // same opening in both.
                        out.inner_through.push_back(r.seed());
                        out.inner_loops.push_back(r);
                    }
                });
            }
        }
    } catch (const std::exception&) {
        log::step_failed("CAM bottom seeds: the bottom faces");
    }
    // The face shows the fragments and the spanning loops kept: a dado
    // across the whole underside leaves two pieces, not three.
    if (why && fragments > 0) why->line(split_reason(fragments + static_cast<int>(out.outer.size())));
    return out;
}

std::shared_ptr<const detail::BottomSeeds> _bottom_profile_edges(ReadCaches* caches, const Ptr<fusion::BRepBody>& body,
                                                                 util::Report* why) {
    if (!caches) return std::make_shared<const detail::BottomSeeds>(_bottom_profile_edges_uncached(nullptr, body, why));
    auto& cache = caches->sheet.seeds;
    auto it = cache.find(body.get());
    if (it == cache.end() || it->second.body != body) {
        detail::SeedEntry e;
        e.body = body;
        // The walk writes into a report of its own even if this caller passed no why; the lines
        // are stored with the seeds and repeated to each later caller who asks, so the reasons do
        // not depend on who came first.
        util::Report walked;
        e.seeds = std::make_shared<const detail::BottomSeeds>(_bottom_profile_edges_uncached(caches, body, &walked));
        e.reasons = std::move(walked.lines);
        it = cache.insert_or_assign(body.get(), std::move(e)).first;
    }
    if (why) why->lines.insert(why->lines.end(), it->second.reasons.begin(), it->second.reasons.end());
    return it->second.seeds;
}

// Works on the host directly, without caches or openings, and stops at the first flat bottom face
// with a spanning outer loop. Null means none was found or the body could not be read.
Ptr<fusion::BRepEdge> _bottom_profile_edge(const Ptr<fusion::BRepBody>& body) {
    std::optional<WorldBox> w;
    try {
        w = world_box(body->boundingBox());
    } catch (const std::exception&) {
        log::step_failed("CAM bottom seed: the body's box");
    }
    if (!w) return nullptr;
    const double zmin = (*w)[2];
    const util::Box body_bx = xy_of(*w);
    try {
        auto faces = body->faces();
        const std::size_t count = faces->count();
        for (std::size_t i = 0; i < count; ++i) {
            Ptr<fusion::BRepEdge> found;
            log::best_effort("CAM bottom seed: one face", [&] {
                auto f = faces->item(i);
                auto fb = world_box(f ? f->boundingBox() : nullptr);
                if (!fb || std::abs((*fb)[5] - (*fb)[2]) > 0.0001 || std::abs((*fb)[2] - zmin) > 0.001) return;
                auto loops = f->loops();
                const std::size_t nl = loops->count();
                for (std::size_t j = 0; j < nl && !found; ++j) {
                    auto lp = loops->item(j);
                    if (!lp || !lp->isOuter() || lp->edges()->count() == 0) continue;
                    if (!rules::loop_spans_body(_loop_xy_bbox(lp), body_bx)) continue;
                    found = lp->edges()->item(0);
                }
            });
            if (found) return found;
        }
    } catch (const std::exception&) {
        log::step_failed("CAM bottom seed: the body's faces");
    }
    return nullptr;
}

// ---- bottom outlines ---------------------------------------------------------------

OuterLoops _bottom_outer_loops(ReadCaches* caches, const Ptr<fusion::BRepBody>& body) {
    OuterLoops out;
    auto s = _scan(caches, body);
    // Without a box there is no bottom height to look at, and the result is as empty as for a body
    // with no flat bottom face; callers cannot tell the two apart.
    if (!s->box) return out;
    const util::Box body_bx = xy_of(*s->box);
    for (const auto& face : _flat_at(*s, (*s->box)[2])) {
        const auto loops = _face_loops(caches, face);
        for (const auto& r : *loops) {
            if (!r.outer) continue;
            if (rules::loop_spans_body(r.box, body_bx))
                out.spanning.push_back(r);
            else
                ++out.fragments;
        }
    }
    return out;
}

// Grows the ring from the first segment, each time taking a segment that touches its tail at
// either end, so neither the order nor the direction of the input matters. Every segment must be
// used: a gap, or a second closed ring, leaves one that finds no partner and gives nullopt.
std::optional<rules::Ring> _chain_ring(const std::vector<rules::Segment>& segs, double tol) {
    if (segs.empty()) return std::nullopt;
    std::vector<rules::Segment> rest(segs.begin() + 1, segs.end());
    rules::Ring ring{segs.front()[0], segs.front()[1]};
    auto near = [tol](const rules::Point& p, const rules::Point& q) {
        return std::abs(p[0] - q[0]) <= tol && std::abs(p[1] - q[1]) <= tol;
    };
    while (!rest.empty()) {
        const rules::Point tail = ring.back();
        bool matched = false;
        for (auto it = rest.begin(); it != rest.end(); ++it) {
            if (near((*it)[0], tail)) {
                ring.push_back((*it)[1]);
            } else if (near((*it)[1], tail)) {
                ring.push_back((*it)[0]);
            } else {
                continue;
            }
            rest.erase(it);
            matched = true;
            break;
        }
        if (!matched) return std::nullopt;
    }
    if (!near(ring.front(), ring.back())) return std::nullopt;
    ring.pop_back();
    const std::size_t n = ring.size();
    rules::Ring kept;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& a = ring[(i + n - 1) % n];
        const auto& b = ring[i];
        const auto& c = ring[(i + 1) % n];
        // Keeps corners only: for (0,0), (5,0), (10,0), (10,4), (0,4) the cross product at (5,0)
        // is 5*0 - 0*5 = 0 and the point goes, while at (10,0) it is 5*4 - 0*0 = 20 and the point
        // stays. Neighbours come from the full ring and not from kept; adding n keeps the index
        // for i = 0 from going below zero.
        const double cross = (b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0]);
        if (std::abs(cross) > tol) kept.push_back(b);
    }
    if (kept.size() < 3) return std::nullopt;
    return kept;
}

std::optional<rules::Ring> _bottom_outline_ring(ReadCaches* caches, const Ptr<fusion::BRepBody>& body,
                                               util::Report* why) {
    auto note = [why](std::string msg) {
        if (why) why->line(std::move(msg));
    };
    try {
        auto loops = _bottom_outer_loops(caches, body);
        if (loops.spanning.empty()) {
            note("no usable bottom outer loop");
            return std::nullopt;
        }
        std::vector<rules::Segment> segs;
        for (const auto& seg : loops.spanning.front().segments()) {
            if (seg.kind != "line") {
                note("curved edge in the outline");
                return std::nullopt;
            }
            segs.push_back(seg.line);
        }
        auto ring = _chain_ring(segs);
        if (!ring) {
            note("outline edges do not chain into one closed ring");
            return std::nullopt;
        }
        // Whichever way the edges chained, the ring leaves counter-clockwise, so callers can rely
        // on one direction.
        if (!rules::polygon_is_ccw(*ring)) std::reverse(ring->begin(), ring->end());
        return ring;
    } catch (const std::exception& e) {
        log::step_failed("CAM bottom outline ring");
        note(util::format("outline read failed (%s)", e.what()));
        return std::nullopt;
    }
}

std::optional<PartRect> _rect_bottom_outline(ReadCaches* caches, const Ptr<fusion::BRepBody>& body, util::Report* why) {
    auto note = [why](std::string msg) {
        if (why) why->line(std::move(msg));
    };
    try {
        auto loops = _bottom_outer_loops(caches, body);
        if (!loops.spanning.empty()) {
            int curved = 0;
            std::vector<rules::Segment> segs;
            // Runs through to the end instead of stopping at the first curve, because the note
            // gives the number of curved edges.
            for (const auto& seg : loops.spanning.front().segments()) {
                if (seg.kind != "line")
                    ++curved;
                else
                    segs.push_back(seg.line);
            }
            if (curved > 0) {
                note(util::format("%d curved edge(s) in the bottom outline", curved));
                return std::nullopt;
            }
            auto box = rules::rect_from_segments(segs);
            if (!box) {
                note(util::format("bottom outline is not a rectangle (%d edge(s): L-shape / notch / off-axis)",
                                  static_cast<int>(segs.size())));
                return std::nullopt;
            }
            return PartRect{(*box)[0], (*box)[1], (*box)[2], (*box)[3], _body_zmin(caches, body)};
        }
        if (loops.fragments > 0)
            // The pieces the face shows: every outer loop found was a fragment.
            note(util::format("bottom face split into %d piece(s) by a slot / groove (the machined face is DOWN)",
                              loops.fragments));
        else
            note("no horizontal bottom face found");
        return std::nullopt;
    } catch (const std::exception& e) {
        log::step_failed("CAM bottom outline rectangle");
        note(util::format("bottom-outline read failed (%s)", e.what()));
        return std::nullopt;
    }
}

// ---- geometric hole diameters ------------------------------------------------------

std::vector<double> _geometric_hole_dias(ReadCaches* caches, const std::vector<Ptr<fusion::BRepBody>>& bodies) {
    // A set gives each diameter once, in rising order, so a bore that shows the same circle on the
    // top and the bottom face makes one entry. Flat faces at every height are read, so a circle on
    // a step inside the part counts too. The range is tested before rounding.
    std::set<double> found;
    for (const auto& body : bodies) {
        log::best_effort("CAM geometric hole diameters: one body", [&] {
            auto s = _scan(caches, body);
            for (const auto& f : s->flat) {
                const auto loops = _face_loops(caches, f.face);
                for (const auto& r : *loops)
                    for (const auto& seg : r.segments())
                        if (seg.kind == "circle" && rules::hole_dia_in_range(seg.diameter))
                            found.insert(rules::round_mm(seg.diameter));
            }
        });
    }
    return {found.begin(), found.end()};
}

}  // namespace morvel::machining_setup
