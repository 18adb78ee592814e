#include "morvel/planning/batch_read.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "host/core/geometry.h"
#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "morvel/core/dialogs.h"
#include "morvel/core/log.h"
#include "morvel/pure/standards_store/standards.h"
#include "util/error_trail.h"
#include "util/format.h"
#include "util/numeric.h"
#include "util/plan_geometry.h"
#include "util/pyvalue.h"
#include "util/vec.h"

namespace morvel::batch_read {

namespace core = host::core;
namespace fusion = host::fusion;
using batch_plan::DrawnItem;
using batch_plan::Frame;
using dialogs::check_of;
using dialogs::choice_of;
using dialogs::count_of;
using dialogs::picks_of;
using dialogs::value_of;
using util::cross;
using util::dot;
using util::norm;
using util::scaled;
using util::sub;
using util::Vec3;

namespace {

Vec3 world(const Ptr<fusion::Sketch>& sk, const Ptr<core::Point3D>& p) {
    const auto w = sk->sketchToModelSpace(p);
    return {w->x(), w->y(), w->z()};
}

// The corners of a profile's outer loop in loop order, world space: the
// loop walked edge to edge, with the points where two pieces of one straight
// side meet left out (a side split where another profile's line ends on it
// is still one side). None when the loop holds a curve that is not a line or
// does not close.
std::optional<std::vector<Vec3>> loop_corners(const Ptr<fusion::Profile>& prof) {
    const auto sk = prof->parentSketch();
    auto loops = prof->profileLoops();
    Ptr<fusion::ProfileLoop> outer;
    for (std::size_t i = 0; i < loops->count(); ++i)
        if (loops->item(i)->isOuter()) outer = loops->item(i);
    if (!outer) return std::nullopt;
    const std::size_t n = outer->profileCurves()->count();
    if (n < 3) return std::nullopt;
    std::vector<std::pair<Vec3, Vec3>> edges;
    for (std::size_t i = 0; i < n; ++i) {
        auto line = core::Line3D::cast(outer->profileCurves()->item(i)->geometry());
        if (!line) return std::nullopt;
        edges.emplace_back(world(sk, line->startPoint()), world(sk, line->endPoint()));
    }
    auto close = [](const Vec3& a, const Vec3& b) { return norm(sub(a, b)) < 1e-6; };
    std::vector<Vec3> ring{edges[0].first, edges[0].second};
    std::vector<bool> used(n, false);
    used[0] = true;
    for (std::size_t k = 1; k < n; ++k) {
        bool found = false;
        for (std::size_t i = 0; i < n && !found; ++i) {
            if (used[i]) continue;
            if (close(edges[i].first, ring.back())) ring.push_back(edges[i].second), found = used[i] = true;
            else if (close(edges[i].second, ring.back())) ring.push_back(edges[i].first), found = used[i] = true;
        }
        if (!found) return std::nullopt;
    }
    if (!close(ring.back(), ring.front())) return std::nullopt;
    ring.pop_back();
    // Leave out the points between two pieces running on in one direction.
    std::vector<Vec3> corners;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Vec3& prev = ring[(i + ring.size() - 1) % ring.size()];
        const Vec3& next = ring[(i + 1) % ring.size()];
        const Vec3 u = sub(ring[i], prev), v = sub(next, ring[i]);
        if (norm(cross(u, v)) <= 1e-9 * norm(u) * norm(v) && dot(u, v) > 0) continue;
        corners.push_back(ring[i]);
    }
    return corners;
}

// The four corners of a rectangle profile in loop order, world space; none
// when the outer loop is not four straight sides.
std::optional<std::array<Vec3, 4>> rect_corners(const Ptr<fusion::Profile>& prof) {
    const auto c = loop_corners(prof);
    if (!c || c->size() != 4) return std::nullopt;
    return std::array<Vec3, 4>{(*c)[0], (*c)[1], (*c)[2], (*c)[3]};
}

// The six corners of a profile whose outer loop has six straight sides, in
// loop order, world space; none for any other outline.
std::optional<std::array<Vec3, 6>> six_corners(const Ptr<fusion::Profile>& prof) {
    const auto c = loop_corners(prof);
    if (!c || c->size() != 6) return std::nullopt;
    std::array<Vec3, 6> out{};
    std::copy(c->begin(), c->end(), out.begin());
    return out;
}

// The rectangle's frame: the front edge starts at the corner nearest the
// plan's least corner and runs counter-clockwise (width along it, depth to
// its left), squared with the width kept.
Frame frame_of(const std::array<Vec3, 4>& c, const sketch_codes::ProfileRef& where, diagnostics::Diagnostics& diag) {
    // Counter-clockwise order seen from above.
    std::array<Vec3, 4> p = c;
    double area2 = 0.0;
    for (int i = 0; i < 4; ++i) area2 += p[i][0] * p[(i + 1) % 4][1] - p[(i + 1) % 4][0] * p[i][1];
    if (area2 < 0) std::reverse(p.begin(), p.end());
    int start = 0;
    for (int i = 1; i < 4; ++i) {
        const double s = p[i][0] + p[i][1], best = p[start][0] + p[start][1];
        if (s < best - 1e-9 || (std::abs(s - best) <= 1e-9 && p[i][1] < p[start][1])) start = i;
    }
    const Vec3 o = p[start];
    const Vec3 e1 = sub(p[(start + 1) % 4], o);
    const Vec3 e2 = sub(p[(start + 3) % 4], o);
    // A profile on a plane tilted more than 45 degrees from level has no
    // floor plan to read.
    const Vec3 n = cross(e1, e2);
    if (std::abs(n[2]) < std::sqrt(0.5) * norm(n))
        throw std::invalid_argument("the profile is not drawn on a level sketch plane; draw cabinets in plan, on a "
                                    "horizontal plane");
    const auto sq = sketch_codes::square_frame(e1, e2, {0, 0, 1}, where);
    if (sq.warning) diag.warn(*sq.warning);
    Frame r;
    r.origin = o;
    r.wdir = sq.wdir;
    r.ddir = sq.ddir;
    r.width = norm(e1);
    r.depth = norm(e2) * sq.depth_factor;
    return r;
}

// The texts written inside a six-corner outline (even-odd rule in plan,
// within the texts' level tolerance of the outline), in the order of
// `texts`.
std::vector<sketch_codes::PlacedText> outline_texts(const std::array<Vec3, 6>& ring,
                                                    const std::vector<sketch_codes::PlacedText>& texts) {
    std::vector<sketch_codes::PlacedText> out;
    for (const auto& t : texts) {
        if (std::abs(t.pos[2] - ring[0][2]) > sketch_codes::Z_TOL) continue;
        if (util::ring_contains(ring, {t.pos[0], t.pos[1]})) out.push_back(t);
    }
    return out;
}

// The construction lines of a sketch, world cm, in the sketch's order.
std::vector<orient::WorldSegment> construction_lines(const Ptr<fusion::Sketch>& sk) {
    std::vector<orient::WorldSegment> out;
    auto lines = sk->sketchCurves()->sketchLines();
    for (std::size_t i = 0; i < lines->count(); ++i) {
        auto line = lines->item(i);
        if (!line || !line->isConstruction()) continue;
        auto g = line->geometry();
        const Vec3 a = world(sk, g->startPoint()), b = world(sk, g->endPoint());
        out.push_back({a[0], a[1], a[2], b[0], b[1], b[2]});
    }
    return out;
}

// The place of a profile: its sketch's name and its index among the
// sketch's profiles.
sketch_codes::ProfileRef place_of(const Ptr<fusion::Profile>& prof) {
    sketch_codes::ProfileRef where{prof->parentSketch()->name(), std::nullopt};
    auto profs = prof->parentSketch()->profiles();
    for (std::size_t i = 0; i < profs->count(); ++i)
        if (profs->item(i) == prof) where.index = i;
    return where;
}

// Whether plan point `at` lies inside the ring (even-odd rule, x and y).
bool in_ring(const std::vector<Vec3>& ring, const Vec3& at) { return util::ring_contains(ring, {at[0], at[1]}); }

// Where a profile lies, to tell which texts of its sketch are in it: its
// outer loop's corners, or, for a loop with curves, its box in the sketch.
struct ProfileArea {
    std::optional<std::vector<Vec3>> ring;  // world
    Ptr<core::BoundingBox3D> box;           // sketch space
};

ProfileArea area_of(const Ptr<fusion::Profile>& prof) {
    ProfileArea a;
    a.ring = loop_corners(prof);
    if (!a.ring || a.ring->size() < 3) {
        a.ring.reset();
        a.box = prof->boundingBox();
    }
    return a;
}

// Whether a text (at `local` in the sketch, `at` in the world) lies in the area.
bool holds_text(const ProfileArea& a, const Vec3& local, const Vec3& at) {
    if (a.ring) return in_ring(*a.ring, at);
    if (!a.box) return false;
    const auto lo = a.box->minPoint(), hi = a.box->maxPoint();
    return local[0] >= lo->x() && local[0] <= hi->x() && local[1] >= lo->y() && local[1] <= hi->y();
}

// An end of a straight side of the profile out of range, none when every
// end is in range. Each side is looked at on its own: the walk of the loop
// measures distances, which overflow long before the ends do. A profile
// whose loops the host could not trace that far out is known by the ends of
// its sketch's lines.
std::optional<Vec3> corner_out_of_range(const Ptr<fusion::Profile>& prof) {
    const auto sk = prof->parentSketch();
    auto in_range = [](const Vec3& c) {
        return util::length_in_range(c[0]) && util::length_in_range(c[1]) && util::length_in_range(c[2]);
    };
    auto loops = prof->profileLoops();
    bool traced = false;
    for (std::size_t i = 0; i < loops->count(); ++i) {
        auto curves = loops->item(i)->profileCurves();
        for (std::size_t k = 0; k < curves->count(); ++k) {
            traced = true;
            if (auto line = core::Line3D::cast(curves->item(k)->geometry()))
                for (const auto& p : {line->startPoint(), line->endPoint()})
                    if (const Vec3 c = world(sk, p); !in_range(c)) return c;
        }
    }
    if (traced) return std::nullopt;
    // No loop to look at: the sketch's own lines tell.
    auto lines = sk->sketchCurves()->sketchLines();
    for (std::size_t i = 0; i < lines->count(); ++i) {
        const auto g = lines->item(i)->geometry();
        for (const auto& p : {g->startPoint(), g->endPoint()})
            if (const Vec3 c = world(sk, p); !in_range(c)) return c;
    }
    return std::nullopt;
}

// The straight edges of the picked room outlines: the drawn ring is the
// walls' inside face, one segment per straight edge.
std::vector<util::Segment> room_walls(const std::vector<Ptr<core::Base>>& room_picks) {
    std::vector<util::Segment> walls;
    for (const auto& pick : room_picks) {
        auto prof = fusion::Profile::cast(pick);
        if (!prof) continue;
        const auto sk = prof->parentSketch();
        auto loops = prof->profileLoops();
        for (std::size_t i = 0; i < loops->count(); ++i) {
            if (!loops->item(i)->isOuter()) continue;
            auto curves = loops->item(i)->profileCurves();
            for (std::size_t k = 0; k < curves->count(); ++k)
                if (auto line = core::Line3D::cast(curves->item(k)->geometry())) {
                    const auto a = world(sk, line->startPoint()), b = world(sk, line->endPoint());
                    walls.push_back({island::Vec2{a[0], a[1]}, island::Vec2{b[0], b[1]}});
                }
        }
    }
    return walls;
}

}  // namespace

std::optional<std::string> pick_refused(std::size_t n) {
    if (n <= MAX_PROFILES) return std::nullopt;
    return util::format("%d profiles are picked; one build takes at most %d: build the kitchen in parts of fewer "
                        "profiles",
                        static_cast<int>(n), static_cast<int>(MAX_PROFILES));
}

batch_plan::PlanSettings settings_from_dialog(const Ptr<core::CommandInputs>& in,
                                              const build_standard::BuildStandard& standard) {
    batch_plan::PlanSettings out;
    batch_plan::CabinetSpec& s = out.dialog;
    s.width = value_of(in, "cabinetWidth", s.width);
    s.height = value_of(in, "cabinetHeight", s.height);
    s.depth = value_of(in, "cabinetDepth", s.depth);
    s.thickness = value_of(in, "cabinetThickness", s.thickness);
    s.back = value_of(in, "cabinetBackThickness", s.back);
    s.interior = sketch_codes::interior_of(choice_of(in, "cabinetInterior", sketch_codes::INTERIOR_NONE));
    s.upper = check_of(in, "isUpperCabinet", false);
    s.construction = code_words::of_item<sketch_codes::Construction>(choice_of(in, "constructionStyle", "Frameless"))
                         .value_or(sketch_codes::Construction::Frameless);
    s.lighting = check_of(in, "lightingSlotEnable", false);
    out.slot = {value_of(in, "lightingSlotWidth", 2.0), value_of(in, "lightingSlotDepth", 1.0),
                value_of(in, "lightingSlotDistance", 5.0)};
    out.gola_grip = check_of(in, "cabinetGolaHandle", false);
    out.gola_h = standard.gola.height;
    out.mdf_covers = check_of(in, "batchMdfCovers", true);
    out.cover_t = value_of(in, "mdfCoverThickness", out.cover_t);
    out.stocked_cm = standard.thickness.stocked_cm;
    out.door_t = value_of(in, "doorThickness", out.door_t);
    out.door_type = build_choices::door_type_of(choice_of(in, "doorType", ""));
    out.single_door_max_cm = standard.door.smart_single_max_cm;
    out.ff_t = value_of(in, "ffThickness", standard.faceframe.thick);
    {
        const auto& ff = standard.faceframe;
        const double stile = value_of(in, "ffStileWidth", ff.stile_w);
        using code_words::Overlay;
        const Overlay overlay =
            code_words::of_item<Overlay>(choice_of(in, "overlayStyle", "")).value_or(Overlay::Partial);
        out.ff_front_in = overlay == Overlay::Full    ? ff.full_reveal
                          : overlay == Overlay::Inset ? stile + ff.inset_gap
                                                      : stile - ff.partial_overlay;
        out.ff_inset = overlay == Overlay::Inset;
    }
    try {
        out.oven_fascia_w = cooker_plan::read_settings(standard.cooker_plan).fascia_w;
    } catch (const std::exception&) {
        // Each cooker housing refuses the section with its reason.
        log::get_logger().warning(log::exc_info, "the standard's cooker_plan section is not read: the door swings "
                                                 "plan the built-in oven fascia");
    }
    out.door_side_gap = standard.reveals.door_side_gap;
    out.bridge_gap = standard.joinery.bridge_gap;
    out.counter_t = value_of(in, "counterThickness", out.counter_t);
    out.countertop = check_of(in, "batchCountertop", true);
    out.appliances_placed = check_of(in, "batchAppliances", true);
    out.corner_shelf_count = count_of(in, "cornerShelfCount", out.corner_shelf_count);
    out.room_wall_t = value_of(in, "roomWallThickness");
    out.room_height = value_of(in, "roomHeight");
    if (const auto island = standards::val("island"); island.is_object())
        out.island = plan_settings::read_section(island, island::read_settings);
    if (const auto room = standards::val("room"); room.is_object()) out.room_cfg = room;
    out.appliances = standard.appliances;
    return out;
}

void read_profiles(BatchRead& read, const std::vector<Ptr<core::Base>>& picks, diagnostics::Diagnostics& diag) {
    for (const auto& pick : picks)
        if (auto prof = fusion::Profile::cast(pick))
            if (auto sk = prof->parentSketch();
                sk && std::find(read.sketches.begin(), read.sketches.end(), sk) == read.sketches.end())
                read.sketches.push_back(sk);
    for (const auto& sk : read.sketches) {
        auto texts = sk->sketchTexts();
        for (std::size_t i = 0; i < texts->count(); ++i)
            read.texts.push_back({world(sk, texts->item(i)->position()), texts->item(i)->text()});
    }
    std::size_t n = 0;
    for (const auto& pick : picks) {
        DrawnItem d;
        d.name = "Cabinet " + std::to_string(++n);
        const auto profile = fusion::Profile::cast(pick);
        if (!profile) {
            read.skipped.emplace_back(d.name, "the pick is not a sketch profile");
            continue;
        }
        d.where = place_of(profile);
        d.where.cabinet = d.name;
        if (const auto far = corner_out_of_range(profile)) {
            read.skipped.emplace_back(sketch_codes::describe(d.where),
                                      util::format("a corner lies out of range (%s): (%s, %s, %s) cm",
                                                   util::LENGTH_RANGE_TEXT, util::repr((*far)[0]),
                                                   util::repr((*far)[1]), util::repr((*far)[2])));
            continue;
        }
        try {
            if (const auto corners = rect_corners(profile)) {
                d.rect = frame_of(*corners, d.where, diag);
                const sketch_codes::Footprint fp{d.rect->origin, d.rect->width, d.rect->depth, d.rect->wdir,
                                                 d.rect->ddir};
                for (const auto& t : read.texts)
                    if (!sketch_codes::own_texts(fp, {t}).empty()) d.texts.push_back(t);
                d.lines = construction_lines(profile->parentSketch());
            } else if (const auto six = six_corners(profile)) {
                d.outline = *six;
                d.texts = outline_texts(*six, read.texts);
            } else if (const auto c = loop_corners(profile); c && c->size() == 3) {
                d.triangle = true;  // an arrow drawn with plain lines: refused, saying how to draw it
            }
            read.items.push_back(std::move(d));
            read.profiles.push_back(profile);
        } catch (const std::exception&) {
            log::step_failed("Build: reading " + sketch_codes::describe(d.where));
            diag.fail(d.name, util::error_text(std::current_exception()));
        }
    }
}

void read_texts(BatchRead& read, diagnostics::Diagnostics& diag) {
    batch_plan::keep_nested_texts(read.items);
    for (auto& d : read.items) {
        if (d.room) continue;
        for (const auto& w : batch_plan::read_item(d)) diag.warn(w);
    }
}

void read_stray_texts(BatchRead& read, const std::vector<Ptr<core::Base>>& picks,
                      const Ptr<core::CommandInputs>& in) {
    Ptr<fusion::Profile> room;
    if (const auto r = picks_of(in, "roomSel"); !r.empty()) room = fusion::Profile::cast(r.front());
    for (const auto& sk : read.sketches) {
        // The room reads every text of its sketch (its ceiling, walls and
        // openings), wherever it lies.
        if (room && room->parentSketch() == sk) continue;
        std::vector<ProfileArea> picked;
        for (const auto& pick : picks)
            if (auto prof = fusion::Profile::cast(pick); prof && prof->parentSketch() == sk)
                picked.push_back(area_of(prof));
        std::optional<std::vector<ProfileArea>> all;  // every profile of the sketch, when a text needs them
        auto texts = sk->sketchTexts();
        for (std::size_t i = 0; i < texts->count(); ++i) {
            const auto t = texts->item(i);
            const auto p = t->position();
            const Vec3 local{p->x(), p->y(), p->z()}, at = world(sk, p);
            auto in_it = [&](const ProfileArea& a) { return holds_text(a, local, at); };
            if (std::any_of(picked.begin(), picked.end(), in_it)) continue;
            if (!all) {
                all.emplace();
                auto profs = sk->profiles();
                for (std::size_t k = 0; k < profs->count(); ++k) all->push_back(area_of(profs->item(k)));
            }
            const bool in_other = std::any_of(all->begin(), all->end(), in_it);
            read.skipped.emplace_back(
                "text " + util::repr(t->text()) + " (sketch \"" + sk->name() + "\")",
                in_other ? "it lies in no picked profile"
                         : "it lies in no profile: the sketch closes none around it (a profile drawn with no width, "
                           "scaled to almost nothing or moved out of range is none)");
        }
    }
}

Ptr<fusion::Profile> picked_room(const Ptr<core::CommandInputs>& in, diagnostics::Diagnostics& diag) {
    const auto picks = picks_of(in, "roomSel");
    if (picks.empty()) return nullptr;
    auto prof = fusion::Profile::cast(picks.front());
    if (!prof) diag.warn("Room: the room pick is not a sketch profile; the room shell was not built");
    return prof;
}

batch_plan::RoomDrawing read_room_drawing(const Ptr<fusion::Profile>& prof,
                                          const std::vector<Ptr<core::Base>>& cabinet_picks) {
    batch_plan::RoomDrawing rs;
    const auto sk = prof->parentSketch();
    if (!sk) throw std::invalid_argument("the room profile has no sketch");
    rs.where = {sk->name(), std::nullopt};
    auto profs = sk->profiles();
    for (std::size_t i = 0; i < profs->count(); ++i)
        if (profs->item(i) == prof) rs.where.index = i;

    auto loops = prof->profileLoops();
    for (std::size_t i = 0; i < loops->count(); ++i) {
        if (!loops->item(i)->isOuter()) continue;
        auto curves = loops->item(i)->profileCurves();
        for (std::size_t k = 0; k < curves->count(); ++k) {
            auto line = fusion::SketchLine::cast(curves->item(k)->sketchEntity());
            if (!line) {
                ++rs.curved;
                continue;
            }
            const auto g = line->geometry();
            const Vec3 a = world(sk, g->startPoint()), e = world(sk, g->endPoint());
            rs.edges.push_back({a[0], a[1], a[2], e[0], e[1], e[2]});
        }
    }
    auto texts = sk->sketchTexts();
    for (std::size_t i = 0; i < texts->count(); ++i)
        rs.texts.push_back({world(sk, texts->item(i)->position()), texts->item(i)->text()});
    // The sketch's other closed rectangles (not the cabinets picked from it).
    for (std::size_t i = 0; i < profs->count(); ++i) {
        const auto p = profs->item(i);
        if (p == prof || std::find(cabinet_picks.begin(), cabinet_picks.end(), p) != cabinet_picks.end()) continue;
        if (const auto c = rect_corners(p)) rs.rects.push_back(*c);
    }
    auto lines = sk->sketchCurves()->sketchLines();
    for (std::size_t i = 0; i < lines->count(); ++i) {
        const auto line = lines->item(i);
        const auto g = line->geometry();
        const Vec3 a = world(sk, g->startPoint()), e = world(sk, g->endPoint());
        (line->isConstruction() ? rs.lines : rs.drawn).push_back({a[0], a[1], e[0], e[1]});
    }
    return rs;
}

void read_room(BatchRead& read, const Ptr<core::CommandInputs>& in, diagnostics::Diagnostics& diag) {
    std::vector<util::Segment> walls;
    try {
        walls = room_walls(picks_of(in, "roomSel"));
    } catch (const std::exception&) {
        log::step_failed("Build: the room's walls for the islands");
        diag.warn("The room's walls could not be read; islands are planned without them: " +
                  util::error_text(std::current_exception()));
    }
    const auto prof = picked_room(in, diag);
    if (!prof) return;
    try {
        DrawnItem room;
        room.name = "Room";
        room.room = read_room_drawing(prof, read.profiles);
        room.room->walls = std::move(walls);
        room.where = room.room->where;
        // A profile picked as the room and as a cabinet is the room.
        std::size_t k = 0;
        for (auto& d : read.items) {
            if (d.room) continue;
            if (read.profiles[k++] == prof) d.room_profile = true;
        }
        read.items.push_back(std::move(room));
    } catch (const std::exception&) {
        log::step_failed("Build: the room shell");
        diag.fail("the room shell", util::error_text(std::current_exception()));
    }
}

void picked_frame(const Ptr<core::CommandInputs>& in, Vec3& o, Vec3& x, Vec3& y) {
    o = {0, 0, 0};
    x = {1, 0, 0};
    y = {0, 1, 0};
    const auto picks = picks_of(in, "planeSel");
    if (picks.empty()) return;
    Ptr<core::Plane> plane;
    if (auto cp = fusion::ConstructionPlane::cast(picks.front()))
        plane = cp->geometry();
    else if (auto face = fusion::BRepFace::cast(picks.front()))
        plane = core::Plane::cast(face->geometry());
    if (!plane) throw std::invalid_argument("the picked sketch plane is not planar");
    const auto po = plane->origin();
    const auto u = plane->uDirection();
    const auto v = plane->vDirection();
    o = {po->x(), po->y(), po->z()};
    x = {u->x(), u->y(), u->z()};
    y = {v->x(), v->y(), v->z()};
}

}  // namespace morvel::batch_read
