#include "morvel/pure/plans/swing_stage.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "morvel/pure/plans/appliances.h"
#include "morvel/pure/plans/build_notes.h"
#include "morvel/pure/plans/cooker_plan.h"
#include "morvel/pure/plans/countertop_plan.h"
#include "morvel/pure/plans/door_swing.h"
#include "util/format.h"

namespace morvel::batch_plan {

using util::along;
using util::dot;
using util::sub;

namespace {

constexpr int FULL_SWING = 95;

// A plan box of world corners in the frame of `r` (x along its width, y
// into its depth); none when the box is not square to the frame.
std::optional<door_swing::Box> box_in(const Frame& r, const std::vector<Vec3>& corners) {
    door_swing::Box b{1e9, 1e9, -1e9, -1e9};
    for (const auto& q : corners) {
        const Vec3 d = sub(q, r.origin);
        const double x = dot(d, r.wdir), y = dot(d, r.ddir);
        b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
    }
    return b;
}

// The plan corners, in the world, of a rectangle about a cabinet's
// footprint holding every solid it stands in a door's way with: its
// carcass, the covers beside it, its fronts' band with a face frame, an
// oven's handle, the stone's overhang before it. Each reaches past the
// footprint by no more than the sum of every size that moves it there.
std::vector<Vec3> stand_in(const PlanSettings& s, const CabinetPlan& o) {
    const Frame& f = *o.rect;
    const double grow = std::abs(s.cover_t) + std::abs(o.inset_left) + std::abs(o.inset_right) +
                        std::abs(o.spec.door_trim[0]) + std::abs(o.spec.door_trim[1]) + std::abs(s.ff_front_in) +
                        std::abs(s.door_t) + std::abs(s.ff_t) + countertop_plan::CT_FRONT_OV +
                        appliances::OVEN_HANDLE_PROUD + 1.0;
    std::vector<Vec3> q;
    for (const double u : {std::min(0.0, f.width) - grow, std::max(0.0, f.width) + grow})
        for (const double v : {std::min(0.0, f.depth) - grow, std::max(0.0, f.depth) + grow})
            q.push_back(along(along(f.origin, f.wdir, u), f.ddir, v));
    return q;
}

// The part of a convex ring where a * x + b * y <= c.
util::Ring clipped(const util::Ring& ring, double a, double b, double c) {
    util::Ring out;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const util::Vec2 p = ring[i], q = ring[(i + 1) % ring.size()];
        const double dp = a * p[0] + b * p[1] - c, dq = a * q[0] + b * q[1] - c;
        if (dp <= 0) out.push_back(p);
        if ((dp < 0 && dq > 0) || (dp > 0 && dq < 0)) {
            const double t = dp / (dp - dq);
            out.push_back({p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])});
        }
    }
    return out;
}

// The carcasses under the slab laid over `o` (the cabinets whose straight
// records one slab spans with its own, as the countertop stage lays it,
// bridging gaps of at most `gap`), each as its footprint in the frame of
// `r`, corners in loop order; none when `o` carries no straight record.
std::vector<std::vector<util::Vec2>> slab_carcasses(const std::vector<CabinetPlan>& cabs, const CabinetPlan& o,
                                                    const Frame& r, double gap) {
    std::vector<countertop_plan::CountertopSlabRecord> records;
    std::vector<const CabinetPlan*> owners;
    std::optional<std::size_t> of;
    for (const auto& m : cabs) {
        if (m.planned_away || !m.rect || (m.corner && m.corner->l_shape)) continue;
        if (!m.counter_slab && m.kind != sketch_codes::CabinetKind::Dishwasher) continue;
        if (&m == &o) of = records.size();
        records.push_back(countertop_plan::straight_record(m.rect->origin, m.rect->wdir, m.rect->ddir, m.spec.width,
                                                           m.spec.depth, m.spec.height));
        owners.push_back(&m);
    }
    std::vector<std::vector<util::Vec2>> out;
    if (!of) return out;
    for (const std::size_t i : countertop_plan::slab_mates(records, *of, gap)) {
        const Frame& f = *owners[i]->rect;
        const double w = owners[i]->spec.width, d = owners[i]->spec.depth;
        std::vector<util::Vec2> ring;
        for (const auto& [u, v] : {std::pair{0.0, 0.0}, {w, 0.0}, {w, d}, {0.0, d}}) {
            const Vec3 q = sub(along(along(f.origin, f.wdir, u), f.ddir, v), r.origin);
            ring.push_back({dot(q, r.wdir), dot(q, r.ddir)});
        }
        out.push_back(std::move(ring));
    }
    return out;
}

// Whether a carcass under the slab laid over `o` stands in the way of the
// fronts of the cabinet `r`: in its outline with their `path` before it.
bool slab_carcass_in_path(const std::vector<CabinetPlan>& cabs, const CabinetPlan& o, const Frame& r, double path,
                          double gap) {
    return countertop_plan::carcass_in_path({{0.0, -path}, {r.width, -path}, {r.width, r.depth}, {0.0, r.depth}},
                                            slab_carcasses(cabs, o, r, gap));
}

// The stone over a neighbour `f` standing at an angle to the cabinet `r`,
// its overhang before the neighbour's front with it, in `r`'s frame and cut
// as the countertop stage cuts it clear of that cabinet standing through it:
// where no carcass under that slab stands in the cabinet's outline with its
// fronts' `path` before it (`in_path` false), out of that outline and path,
// but where it lies over the neighbour's own doors (`door_t` before its
// front) only out of the cabinet with its doors' band (`door_t` and their
// gap); else out of the cabinet with that band alone. Convex pieces, in
// loop order.
std::vector<util::Ring> angled_stone(const Frame& r, const Frame& f, double path, double door_t, bool in_path) {
    auto in_r = [&](double u, double v) {
        const Vec3 d = sub(along(along(f.origin, f.wdir, u), f.ddir, v), r.origin);
        return util::Vec2{dot(d, r.wdir), dot(d, r.ddir)};
    };
    const util::Ring stone{in_r(0.0, -countertop_plan::CT_FRONT_OV), in_r(f.width, -countertop_plan::CT_FRONT_OV),
                           in_r(f.width, f.depth), in_r(0.0, f.depth)};
    const double band = door_t + countertop_plan::DOOR_CLEAR;
    // The outline and path across this cabinet's width: x from 0 to its width.
    auto across = [&](const util::Ring& q) { return clipped(clipped(q, -1, 0, 0.0), 1, 0, r.width); };
    std::vector<util::Ring> pieces{clipped(stone, 1, 0, 0.0), clipped(stone, -1, 0, -r.width),
                                   clipped(across(stone), 0, 1, in_path ? -band : -path),
                                   clipped(across(stone), 0, -1, -r.depth)};
    if (!in_path) {
        // Before the doors' band, short of the path's front: the stone over
        // the neighbour's doors (v >= -door_t in its frame).
        const Vec3 o{r.origin[0] - f.origin[0], r.origin[1] - f.origin[1], 0.0};
        const double vx = dot(r.wdir, f.ddir), vy = dot(r.ddir, f.ddir), v0 = dot(o, f.ddir);
        pieces.push_back(clipped(clipped(clipped(across(stone), 0, 1, -band), 0, -1, path), -vx, -vy, v0 + door_t));
    }
    std::vector<util::Ring> out;
    for (auto& q : pieces)
        if (q.size() >= 3 && std::abs(util::ring_area(q)) > 0.01) out.push_back(std::move(q));
    return out;
}

// An appliance's part standing in a door's way: its plan corners in the
// world, its heights, its slot's width direction and what a line calls it.
struct Standing {
    std::vector<Vec3> corners;
    double z0 = 0.0, z1 = 0.0;
    Vec3 wdir{};
    std::string what;
};

// What a line calls an appliance's part: "Oven_Handle" is the oven handle.
std::string called(const std::string& part) {
    std::string out = "the";
    int words = 0;
    for (std::size_t at = 0; at < part.size() && words < 2; ++words) {
        const std::size_t end = std::min(part.find('_', at), part.size());
        std::string w = part.substr(at, end - at);
        for (auto& ch : w) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        out += " " + w;
        at = end + 1;
    }
    return out;
}

// The solid parts of the appliances in the slots, placed in the world.
std::vector<Standing> standing_parts(const std::vector<appliances::ApplianceSlot>& slots,
                                     const appliances::Settings& cfg) {
    std::vector<Standing> parts;
    for (const auto& s : slots) {
        const Vec3 pos = s.pos.value_or(Vec3{0, 0, 0});
        const Vec3 wd = s.wdir.value_or(Vec3{1, 0, 0}), dd = s.ddir.value_or(Vec3{0, 1, 0});
        for (const auto& a : appliances::parts_for(s, cfg)) {
            if (a.op && *a.op == "cut") continue;
            const bool cyl = a.shape == "cyl";
            const double x0 = cyl ? *a.cx - *a.r : *a.x0, x1 = cyl ? *a.cx + *a.r : *a.x1;
            const double y0 = cyl ? *a.cy - *a.r : *a.y0, y1 = cyl ? *a.cy + *a.r : *a.y1;
            Standing q;
            for (const double u : {x0, x1})
                for (const double v : {y0, y1}) q.corners.push_back(along(along(pos, wd, u), dd, v));
            q.z0 = pos[2] + *a.z0;
            q.z1 = pos[2] + *a.z1;
            q.wdir = wd;
            q.what = called(a.name);
            parts.push_back(std::move(q));
        }
    }
    return parts;
}

// The free-hanging hoods the build will hang, known from the plan: one over
// the hob of each plain cabinet coded ST (and not SINK, whose opening is the
// sink's) under a countertop, unless a HOOD wall unit takes that hob or a
// hung cabinet stands over it, sized as the build sizes it; none when the
// appliances are not placed.
std::vector<appliances::ApplianceSlot> planned_free_hoods(const Planning& p) {
    std::vector<appliances::ApplianceSlot> out;
    // None without the appliances; a refused section the build tells itself.
    if (!p.settings.appliances_placed || p.settings.appliances.refused) return out;
    const auto& cfg = p.settings.appliances.settings;
    const auto& cabs = p.out.cabinets;
    std::vector<appliances::HungCabinet> uppers;
    std::vector<double> glass;  // each hood's hob glass width
    std::vector<bool> hooded(cabs.size(), false);
    for (const auto& u : cabs) {
        if (u.planned_away || !u.spec.upper) continue;
        if (u.codes.hood.value_or(false) && !u.hood_hobs.empty()) hooded[u.hood_hobs.front().first] = true;
        const auto f = placed_frame(u);
        if (!f) continue;
        appliances::HungCabinet h;
        h.corners = std::vector<Vec3>{f->at(0, 0, 0), f->at(u.spec.width, 0, 0), f->at(u.spec.width, u.spec.depth, 0),
                                      f->at(0, u.spec.depth, 0)};
        h.z0 = f->o[2];
        h.z1 = f->o[2] + u.spec.height;
        uppers.push_back(h);
    }
    for (std::size_t i = 0; i < cabs.size(); ++i) {
        const CabinetPlan& c = cabs[i];
        if (hooded[i] || c.planned_away || !c.rect || c.kind || c.spec.upper || !c.counter_slab || c.spec.dividers ||
            !c.codes.stove.value_or(false) || c.codes.sink.value_or(false))
            continue;
        const Frame& r = *c.rect;
        const double ct = p.settings.counter_t, sd = c.spec.depth - c.spec.back;
        appliances::ApplianceSlot hob;
        hob.kind = "hob";
        hob.w = c.spec.width;
        hob.d = sd;
        hob.h = ct;
        hob.cut_c = appliances::Pair{0.5 * c.spec.width, 0.5 * sd};
        hob.x0 = 0.0;
        hob.y0 = 0.0;
        hob.z0 = c.spec.height + ct;
        hob.pos = Vec3{r.origin[0], r.origin[1], r.origin[2] + c.spec.height + ct};
        hob.wdir = r.wdir;
        hob.ddir = r.ddir;
        const double stove_w = c.codes.stove_w_cm.value_or(0.0);
        const double cut_w = build_notes::hob_cut_cm(c.spec.width, stove_w > 0 ? stove_w : 56.0);
        const Vec3 mid = appliances::hob_middle(hob);
        const auto hood = appliances::free_hood_slot(hob, c.spec.depth, cut_w, false, cfg,
                                                     ceiling_over(p.out, mid[0], mid[1]));
        if (hood && !appliances::free_hood_blocked(*hood, uppers, *hood->h)) {
            out.push_back(*hood);
            glass.push_back(cut_w + 2.0 * cfg.hob_margin);
        }
    }
    // Moved clear of what stands beside them, as the build hangs them.
    const auto why = clear_free_hoods(out, glass, solids_about_hoods(p.out, p.settings), cfg);
    std::vector<appliances::ApplianceSlot> kept;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (why[i].empty()) kept.push_back(out[i]);
    return kept;
}

// The side-hung leaves of a plain cabinet: those written, else the width
// rule's of a shelf or bare cabinet.
int leaves(const CabinetPlan& c) {
    const auto interior = c.codes.interior.value_or(sketch_codes::Interior::Shelf);
    const bool plain = interior == sketch_codes::Interior::Shelf || interior == sketch_codes::Interior::StructureOnly;
    return c.codes.door_count     ? *c.codes.door_count
           : c.codes.combo_doors  ? *c.codes.combo_doors
           : plain && !c.codes.sink ? (c.rect->width > 60.0 ? 2 : 1)
           : plain                ? 2
                                  : 0;
}

// A blind corner's one door in its frame (x along its width from the drawn
// origin), as its builder hangs it: over the opening its shoulder leaves
// between the carcass sides, short of them by the side reveal, hinged on
// the side at its open end. None for an L unit or a corner with no opening.
std::optional<door_swing::Leaf> blind_corner_door(const CabinetPlan& c, double door_t) {
    constexpr double REVEAL = 0.3;
    if (!c.corner || c.corner->l_shape || c.corner_no_opening || !c.corner->shoulder || !c.corner->corner_type)
        return std::nullopt;
    const double w = c.corner->cab_width - c.inset_left - c.inset_right, t = c.spec.thickness;
    const double opening = std::min(w - *c.corner->shoulder, w - 2 * t);
    if (opening <= 2 * REVEAL) return std::nullopt;
    const bool left = *c.corner->corner_type == code_words::CornerType::Left;
    const double x0 = c.inset_left + (left ? REVEAL : w - opening + REVEAL);
    return door_swing::Leaf{x0, x0 + opening - 2 * REVEAL, -door_t, 0.0, left};
}

}  // namespace

double front_path(const CabinetPlan& c, double band) {
    const Frame& r = *c.rect;
    if (c.kind || c.corner) return countertop_plan::front_path(r.width, r.depth, 0, false, band);
    const auto interior = c.codes.interior.value_or(sketch_codes::Interior::Shelf);
    const bool drawers = interior == sketch_codes::Interior::Drawers || interior == sketch_codes::Interior::Combo ||
                         c.codes.drawer_count || c.codes.combo_drawers;
    return countertop_plan::front_path(r.width, r.depth, leaves(c), drawers, band);
}

std::vector<appliances::HungCabinet> solids_about_hoods(const BatchPlan& plan, const PlanSettings& settings,
                                                        const std::vector<bool>& built) {
    std::vector<appliances::HungCabinet> out;
    auto add = [&out](const Frame& r, double u0, double u1, double v0, double v1, double z0, double z1) {
        appliances::HungCabinet h;
        h.corners = std::vector<Vec3>{};
        for (const auto& [u, v] : {std::pair{u0, v0}, std::pair{u1, v0}, std::pair{u1, v1}, std::pair{u0, v1}})
            h.corners->push_back(along(along(r.origin, r.wdir, u), r.ddir, v));
        h.z0 = z0;
        h.z1 = z1;
        out.push_back(std::move(h));
    };
    for (std::size_t i = 0; i < plan.cabinets.size(); ++i) {
        const CabinetPlan& c = plan.cabinets[i];
        if (c.planned_away || !c.rect || (!built.empty() && (i >= built.size() || !built[i]))) continue;
        if (c.kind == sketch_codes::CabinetKind::Island) continue;  // its stone is the hob's, under the hood
        const Frame& r = *c.rect;
        const double z = r.origin[2];
        add(r, 0.0, r.width, 0.0, r.depth, z, z + c.spec.height);
        // A cover standing proud beside it, from its door face or its carcass front.
        for (const bool left : {true, false}) {
            const auto& span = left ? c.cover_left : c.cover_right;
            if (!span || (left ? c.inset_left : c.inset_right) > 0.0) continue;
            const double v0 = (left ? c.cover_flush_left : c.cover_flush_right) ? 0.0 : -settings.door_t;
            const double u0 = left ? -settings.cover_t : r.width;
            add(r, u0, u0 + settings.cover_t, v0, r.depth, z + span->first, z + span->second);
        }
    }
    if (plan.room && plan.room->plan && plan.room->plan->ok)
        for (const auto& w : plan.room->plan->walls) {
            appliances::HungCabinet h;
            h.corners = std::vector<Vec3>{};
            for (const auto& q : w.poly) h.corners->push_back({q[0], q[1], 0.0});
            h.z0 = -1e6;
            h.z1 = 1e6;
            out.push_back(std::move(h));
        }
    return out;
}

std::vector<std::string> clear_free_hoods(std::vector<appliances::ApplianceSlot>& hoods,
                                          const std::vector<double>& glass_w,
                                          const std::vector<appliances::HungCabinet>& solids,
                                          const appliances::Settings& cfg) {
    constexpr double TOUCH = 0.05, PARALLEL = 0.999;
    struct Part {
        double x0, x1, y0, y1, z0, z1;  // slot frame; z world
    };
    const std::size_t n = hoods.size();
    std::vector<std::string> why(n);
    std::vector<double> lo(n, -1e9), hi(n, 1e9), t(n, 0.0);
    std::vector<std::vector<Part>> parts(n);
    std::vector<Vec3> pos(n), wd(n), dd(n);
    auto overlap = [](double a0, double a1, double b0, double b1) { return std::min(a1, b1) - std::max(a0, b0); };
    for (std::size_t i = 0; i < n; ++i) {
        const auto& s = hoods[i];
        pos[i] = s.pos.value_or(Vec3{0, 0, 0});
        wd[i] = s.wdir.value_or(Vec3{1, 0, 0});
        dd[i] = s.ddir.value_or(Vec3{0, 1, 0});
        double u0 = 1e9, u1 = -1e9;
        for (const auto& a : appliances::parts_for(s, cfg)) {
            if ((a.op && *a.op == "cut") || a.shape != "box") continue;
            parts[i].push_back({*a.x0, *a.x1, *a.y0, *a.y1, pos[i][2] + *a.z0, pos[i][2] + *a.z1});
            u0 = std::min(u0, *a.x0), u1 = std::max(u1, *a.x1);
        }
        if (parts[i].empty()) continue;
        // Still over the hob's whole glass.
        const double cx = s.cut_c ? (*s.cut_c)[0] : 0.5 * s.w.value_or(0.0);
        const double g = i < glass_w.size() ? glass_w[i] : 0.0;
        lo[i] = cx + 0.5 * g - u1;
        hi[i] = cx - 0.5 * g - u0;
        for (const auto& q : solids) {
            if (!q.corners || q.corners->empty() || !q.z0 || !q.z1) continue;
            double su0 = 1e9, su1 = -1e9, sv0 = 1e9, sv1 = -1e9;
            for (const auto& c : *q.corners) {
                const Vec3 d = sub(c, pos[i]);
                const double u = d[0] * wd[i][0] + d[1] * wd[i][1], v = d[0] * dd[i][0] + d[1] * dd[i][1];
                su0 = std::min(su0, u), su1 = std::max(su1, u), sv0 = std::min(sv0, v), sv1 = std::max(sv1, v);
            }
            for (const Part& a : parts[i]) {
                if (overlap(a.y0, a.y1, sv0, sv1) <= TOUCH || overlap(a.z0, a.z1, *q.z0, *q.z1) <= TOUCH) continue;
                const double mid = 0.5 * (a.x0 + a.x1);
                if (su0 >= mid) hi[i] = std::min(hi[i], su0 - a.x1);
                else if (su1 <= mid) lo[i] = std::max(lo[i], su1 - a.x0);
            }
        }
        if (lo[i] > hi[i] + 1e-9)
            why[i] = "what stands beside its hob leaves the hood no place over the hob's glass";
        else
            t[i] = std::clamp(0.0, lo[i], hi[i]);
    }
    // Hoods side by side along one line: t[b] - t[a] >= g.
    struct Apart {
        std::size_t a, b;
        double g;
    };
    std::vector<Apart> apart;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            if (!why[i].empty() || !why[j].empty() || dot(wd[i], wd[j]) < PARALLEL) continue;
            const Vec3 d = sub(pos[j], pos[i]);
            const double du = d[0] * wd[i][0] + d[1] * wd[i][1], dv = d[0] * dd[i][0] + d[1] * dd[i][1];
            for (const Part& a : parts[i])
                for (const Part& b : parts[j]) {
                    if (overlap(a.y0, a.y1, b.y0 + dv, b.y1 + dv) <= TOUCH || overlap(a.z0, a.z1, b.z0, b.z1) <= TOUCH)
                        continue;
                    if (du + 0.5 * (b.x0 + b.x1) >= 0.5 * (a.x0 + a.x1))
                        apart.push_back({i, j, a.x1 - (du + b.x0)});
                    else
                        apart.push_back({j, i, (du + b.x1) - a.x0});
                }
        }
    for (int round = 0; round < 8; ++round)
        for (const auto& [a, b, g] : apart) {
            double short_by = g - (t[b] - t[a]);
            if (short_by <= 1e-9) continue;
            const double mb = std::min(short_by, hi[b] - t[b]);
            t[b] += mb, short_by -= mb;
            const double ma = std::min(short_by, t[a] - lo[a]);
            t[a] -= ma;
        }
    for (const auto& [a, b, g] : apart)
        if (why[a].empty() && why[b].empty() && g - (t[b] - t[a]) > 1e-6)
            why[std::max(a, b)] = "the hood over the hob beside it leaves this one no place over its hob's glass";
    for (std::size_t i = 0; i < n; ++i)
        if (why[i].empty() && t[i] != 0.0) {
            auto cc = hoods[i].cut_c.value_or(appliances::Pair{0.5 * hoods[i].w.value_or(0.0), 0.5 * hoods[i].d.value_or(0.0)});
            cc[0] += t[i];
            hoods[i].cut_c = cc;
        }
    return why;
}

void plan_inside_corner_fronts(Planning& p) {
    constexpr double ON = 1.0, SQUARE = 0.02;
    auto& cabs = p.out.cabinets;
    // A filler (SP) is left as it is: its zone's front already leaves the
    // perpendicular run's fronts their band at the corner.
    // An appliance tower's drawer fronts stand on its front line as a plain
    // cabinet's do, and pull out as far: it takes part with the base and
    // tall units beside it (its top door stands above them).
    auto tower = [](const CabinetPlan& c) {
        return !c.planned_away && c.rect && !c.corner && c.kind == sketch_codes::CabinetKind::Tower;
    };
    auto plain = [](const CabinetPlan& c) {
        return !c.planned_away && c.rect && !c.corner && !c.kind && !c.codes.spacer.value_or(false);
    };
    // A dishwasher's door stands on its gap's front line as a cabinet's
    // does and stops short as one: the stand-in's front, and the summary
    // says what the machine's own full-width door needs.
    auto dishwasher = [](const CabinetPlan& c) {
        return !c.planned_away && c.rect && !c.corner && c.kind == sketch_codes::CabinetKind::Dishwasher;
    };
    // Two face frames at an inside corner: the other's frame, before its
    // front line on this end's line or past it by less than its thickness
    // (a cover drawn between them), stands where this one's end stile
    // would. One of the two stops its stile at the other's frame: the one
    // whose end the other's front passes the further (behind a cover), else
    // the later drawn.
    struct FrameMet {
        std::size_t a;
        int end;
        std::size_t b;
        double past, reach;
    };
    std::vector<FrameMet> frames_met;
    for (auto& a : cabs) {
        if (!plain(a) && !tower(a) && !dishwasher(a)) continue;
        std::array<const CabinetPlan*, 2> stopped_by{nullptr, nullptr};  // at each end, the fronts it stops short of
        std::array<bool, 2> by_stone{false, false};  // ... and the stone before them
        const Frame& r = *a.rect;
        const double z0 = r.origin[2], z1 = z0 + a.spec.height;
        for (const auto& b : cabs) {
            // A dishwasher gap's stand-in front (its door and controls, within
            // a door's thickness of its front line) stands in the way of the
            // drawers beside it as a door does: they stop short of it too.
            if (&b == &a || !(plain(b) || tower(b) || dishwasher(b))) continue;
            if ((tower(a) && (b.spec.upper || tower(b))) || (tower(b) && a.spec.upper)) continue;
            const Frame& f = *b.rect;
            if (f.origin[2] >= z1 - ON || f.origin[2] + b.spec.height <= z0 + ON) continue;
            if (std::abs(dot(f.wdir, r.wdir)) > SQUARE) continue;
            // The other's front line in this cabinet's frame, and the way its front faces.
            const Vec3 e0 = sub(f.origin, r.origin), e1 = sub(along(f.origin, f.wdir, f.width), r.origin);
            const double u0 = dot(e0, r.wdir), v0 = dot(e0, r.ddir), u1 = dot(e1, r.wdir), v1 = dot(e1, r.ddir);
            const double faces = -dot(f.ddir, r.wdir);
            for (int end = 0; end < 2; ++end) {
                // Beyond this end, its front line on the end's line and
                // facing along this cabinet's front, standing before it
                // within its drawers' travel (their depth and two fronts).
                const double at = end * r.width, out = end == 0 ? 1.0 : -1.0;
                const double travel = r.depth + 2 * p.settings.door_t;
                // A tower's band reaches its oven's and microwave's handles,
                // which stand above its middle: over the base units beside
                // it, beside a tall unit.
                const bool handles = tower(b) && z1 > f.origin[2] + 0.5 * b.spec.height;
                double band = dishwasher(b) ? std::max(front_band(p.settings, b), appliances::DW_FRONT_PROUD)
                                    : handles     ? front_band(p.settings, b) + appliances::OVEN_HANDLE_PROUD
                                                  : front_band(p.settings, b);
                // The other's front line may stand out beyond this end (a
                // cover drawn between them) by less than its band: the band
                // still reaches in before this end by what is left.
                const double beyond0 = (at - u0) * out, beyond1 = (at - u1) * out;
                if (faces * out < 1 - SQUARE || std::abs(u1 - u0) > ON || beyond0 < -ON || beyond1 < -ON ||
                    std::min(beyond0, beyond1) > band - ON)
                    continue;
                if (std::max(v0, v1) > ON || std::max(v0, v1) < -travel || std::min(v0, v1) > -ON) continue;
                const double inset = end == 0 ? a.inset_left : a.inset_right;
                if (framed(a) && framed(b)) {
                    const double past = std::max(0.0, std::min(beyond0, beyond1));
                    frames_met.push_back({static_cast<std::size_t>(&a - cabs.data()), end,
                                          static_cast<std::size_t>(&b - cabs.data()), past,
                                          p.settings.ff_t - past - inset});
                }
                // A dishwasher gap standing higher than the other's stone (a
                // 78 cm gap beside a run at 72) cuts none of it: its door
                // rises through that stone's overhang before the other's
                // fronts, and stops short of the overhang too.
                const double top = f.origin[2] + b.spec.height;
                const bool stone = dishwasher(a) && p.settings.countertop && b.counter_slab && top < z1 - ON &&
                                   top + p.settings.counter_t > z0 + ON && countertop_plan::CT_FRONT_OV > band;
                if (stone) band = countertop_plan::CT_FRONT_OV;
                const double beyond = std::min(beyond0, beyond1) > ON ? std::min(beyond0, beyond1) : 0.0;
                const double trim = band - beyond - inset;
                if (beyond > 0.0 && trim <= 1e-9) continue;
                if (trim > 1e-9)
                    a.spec.trim_reach[end] = std::max(a.spec.trim_reach[end], f.origin[2] + b.spec.height - z0);
                if (trim > a.spec.door_trim[end] + 1e-9) {
                    a.spec.door_trim[end] = trim;
                    p.info(util::format("Build: the fronts of %s stop %.1f cm short of its %s end, clear of the "
                                        "fronts of %s at the inside corner",
                                        a.name, trim, end == 0 ? "left" : "right", b.name));
                    stopped_by[end] = &b;
                    by_stone[end] = stone;
                }
                if (plain(a) && !a.codes.hinge_left && leaves(a) == 1) a.codes.hinge_left = end == 1;
            }
        }
        // A gap is no cabinet built: told with the plan, once for each end.
        for (int end = 0; end < 2 && dishwasher(a); ++end)
            if (stopped_by[end])
                p.warn(util::format(
                    "%s: the dishwasher's front is shown %.1f cm short of its %s end, clear of the fronts of %s%s at "
                    "the inside corner; a dishwasher's own door is as wide as its gap: draw a filler (SP) of %.1f cm "
                    "or more between them",
                    sketch_codes::describe(a.where).c_str(), a.spec.door_trim[end], end == 0 ? "left" : "right",
                    stopped_by[end]->name.c_str(), by_stone[end] ? " and the stone's overhang before them" : "",
                    a.spec.door_trim[end]));
    }
    for (const auto& m : frames_met) {
        if (m.reach <= 0.05) continue;
        const bool stops = std::none_of(frames_met.begin(), frames_met.end(), [&](const FrameMet& o) {
            return o.a == m.b && o.b == m.a && o.reach > 0.05 &&
                   (o.past > m.past + 1e-6 || (std::abs(o.past - m.past) <= 1e-6 && m.a < m.b));
        });
        if (!stops || m.reach <= cabs[m.a].spec.frame_trim[m.end] + 1e-9) continue;
        cabs[m.a].spec.frame_trim[m.end] = m.reach;
        p.info(util::format("Build: the face frame of %s stops %.1f cm short of its %s end, at the face frame of %s "
                            "at the inside corner",
                            cabs[m.a].name, m.reach, m.end == 0 ? "left" : "right", cabs[m.b].name));
    }
    // Two runs meeting at an angle (a wall turning less than square), front
    // corner on front corner or standing a little off it (drawn a few mm
    // beyond the end, or before the front line, within the two bands):
    // before the corner each one's front band runs into the other's. Each
    // stops its fronts there short enough that its band's end stands either
    // before the other's fronts begin or clear in front of them, closed and,
    // where it has drawers, pulled out as far as they run.
    auto pulls = [&](const CabinetPlan& c) {
        const auto interior = c.codes.interior.value_or(sketch_codes::Interior::Shelf);
        return tower(c) || interior == sketch_codes::Interior::Drawers ||
               interior == sketch_codes::Interior::Combo || interior == sketch_codes::Interior::CookerPlan ||
               c.codes.drawer_count || c.codes.combo_drawers;
    };
    for (auto& a : cabs) {
        if (!plain(a) && !tower(a)) continue;
        const Frame& r = *a.rect;
        const double z0 = r.origin[2], z1 = z0 + a.spec.height;
        const double da = front_band(p.settings, a);
        const double reach = da + (pulls(a) ? r.depth : 0.0);
        for (const auto& b : cabs) {
            if (&b == &a || !(plain(b) || tower(b))) continue;
            if ((tower(a) && (b.spec.upper || tower(b))) || (tower(b) && a.spec.upper)) continue;
            const Frame& f = *b.rect;
            if (f.origin[2] >= z1 - ON || f.origin[2] + b.spec.height <= z0 + ON) continue;
            const double cw = dot(f.wdir, r.wdir);
            if (std::abs(cw) < SQUARE || std::abs(cw) > 1 - SQUARE) continue;
            const double db = front_band(p.settings, b);
            for (int end = 0; end < 2; ++end) {
                const Vec3 corner = along(r.origin, r.wdir, end * r.width);
                const Vec3 v = end == 0 ? Vec3{-r.wdir[0], -r.wdir[1], -r.wdir[2]} : r.wdir;  // out of a at this end
                const Vec3 room{-r.ddir[0], -r.ddir[1], -r.ddir[2]};
                // b's front corner at this one (the nearer, within the two
                // bands), and its front running away from it.
                Vec3 e{}, off{};
                double nearest = std::max(ON, da + db);
                bool meets = false;
                for (int k = 0; k < 2; ++k) {
                    const Vec3 q = along(f.origin, f.wdir, k * f.width);
                    const double gap = std::hypot(q[0] - corner[0], q[1] - corner[1]);
                    if (gap > nearest) continue;
                    nearest = gap;
                    meets = true;
                    e = k == 0 ? f.wdir : Vec3{-f.wdir[0], -f.wdir[1], -f.wdir[2]};
                    off = sub(corner, q);
                }
                const double cos_phi = dot(e, v), sin_phi = dot(e, room);
                // Only where b's front turns toward this one's room side (an
                // inside corner); its front faces back across the corner.
                if (!meets || sin_phi <= SQUARE || cos_phi <= SQUARE || dot(f.ddir, v) < 0) continue;
                // Where this corner stands from b's: along b's front (t) and
                // before it (d, toward its room side).
                const Vec3 before{-sin_phi * v[0] + cos_phi * room[0], -sin_phi * v[1] + cos_phi * room[1], 0.0};
                const double t0 = off[0] * e[0] + off[1] * e[1], d0 = off[0] * before[0] + off[1] * before[1];
                // The end of this band, `s` in from the corner: each point of
                // it (a height y before the front line, out to where its
                // drawers are pulled) stands before b's front (t <= 0 along
                // it) or beyond b's band (d > db before it).
                const int steps = static_cast<int>(std::ceil(8.0 * reach / da - 1e-9));
                auto clear = [&](double s) {
                    for (int i = 0; i <= steps; ++i) {
                        const double y = std::min(reach, da * i / 8.0);
                        const double t = t0 - s * cos_phi + y * sin_phi, d = d0 + s * sin_phi + y * cos_phi;
                        if (t > 0.0 && d < db + 0.1) return false;
                    }
                    return true;
                };
                double trim = 0.0;
                while (!clear(trim) && trim < r.width / 2) trim += 0.05;
                const double inset = end == 0 ? a.inset_left : a.inset_right;
                trim = std::ceil((trim - inset) * 10.0 - 1e-6) / 10.0;
                if (trim > a.spec.door_trim[end] + 1e-9) {
                    a.spec.door_trim[end] = trim;
                    p.info(util::format("Build: the fronts of %s stop %.1f cm short of its %s end, clear of the "
                                        "fronts of %s at the angled corner",
                                        a.name, trim, end == 0 ? "left" : "right", b.name));
                }
            }
        }
    }
}

void plan_fronts_beside_appliances(Planning& p) {
    constexpr double ON = 1.0, SQUARE = 0.05, FRIDGE_HANDLE_OUT = 4.5;
    const double dt = p.settings.door_t;
    auto& cabs = p.out.cabinets;
    for (const auto& a : cabs) {
        if (a.planned_away || !a.rect) continue;
        const bool fridge = a.kind == sketch_codes::CabinetKind::Fridge;
        const bool cooker = !a.kind && a.codes.stove.value_or(false) && a.codes.oven_cm;
        if (!fridge && !cooker) continue;
        const double reach = fridge ? FRIDGE_HANDLE_OUT : dt + appliances::OVEN_HANDLE_PROUD;
        const Frame& f = *a.rect;
        const double a0 = f.origin[2], a1 = a0 + a.spec.height;
        for (auto& n : cabs) {
            if (&n == &a || n.planned_away || !n.rect || n.kind || n.corner) continue;
            const Frame& r = *n.rect;
            const double z0 = r.origin[2];
            if (z0 >= a1 - ON || z0 + n.spec.height <= a0 + ON) continue;
            // Square to the appliance: its width runs out of the appliance's front.
            if (std::abs(dot(r.wdir, f.ddir)) < 1 - SQUARE) continue;
            for (int end = 0; end < 2; ++end) {
                const Vec3 at = along(r.origin, r.wdir, end * r.width);
                const Vec3 other = along(r.origin, r.wdir, (1 - end) * r.width);
                // Its end on the appliance's front line, the cabinet before it.
                if (std::abs(dot(sub(at, f.origin), f.ddir)) > ON || dot(sub(other, f.origin), f.ddir) > -ON) continue;
                // Its front at the appliance's width or within its own
                // depth (a drawer's travel, a leaf's reach) of it, turning or
                // pulling out toward the appliance's middle.
                const double s = dot(sub(at, f.origin), f.wdir);
                if (s < -r.depth || s > f.width + r.depth) continue;
                if (dot(r.ddir, f.wdir) * (0.5 * f.width - s) > 0) continue;
                const double inset = end == 0 ? n.inset_left : n.inset_right;
                n.spec.door_trim[end] = std::max(n.spec.door_trim[end], reach - inset);
                p.info(util::format("Build: the fronts of %s stop %s cm short of its %s end, clear of the handles of "
                                    "%s before them",
                                    n.name, util::fixed(n.spec.door_trim[end] + inset, 1), end == 0 ? "left" : "right",
                                    a.name));
            }
        }
    }
}

void plan_door_swings(Planning& p) {
    constexpr double GAP = 0.3, SQUARE = 0.02;
    const double dt = p.settings.door_t;
    auto& cabs = p.out.cabinets;
    const std::vector<Standing> hoods =
        p.settings.appliances.refused ? std::vector<Standing>{}
                                      : standing_parts(planned_free_hoods(p), p.settings.appliances.settings);
    // One cabinet's leaves turned against what stands round it: `self` is
    // the drawn cabinet they belong to (an island's compartment turns as a
    // cabinet of its own, its island's stone and waterfall ends its
    // neighbours), `written` whether a hinge side was written, `may_turn`
    // whether an unwritten single leaf may be hung on its other side.
    auto swing = [&](CabinetPlan& c, const CabinetPlan& self, bool written, bool may_turn) {
        // A blind corner's door turns as a single leaf hinged where its
        // shape hangs it; an L unit's doors fold at its corner.
        const auto corner_door = blind_corner_door(c, dt);
        if (c.planned_away || !c.rect || (c.corner && !corner_door)) return;
        // An appliance tower's one door is its top door, above the oven and
        // every base unit beside it: the walls alone stand in its way.
        const bool tower = c.kind == sketch_codes::CabinetKind::Tower;
        if (c.kind && !tower) return;
        const Frame& r = *c.rect;
        const int doors = tower || corner_door ? 1 : leaves(c);
        if (doors < 1) return;
        const double z0 = r.origin[2], z1 = z0 + c.spec.height;
        // The carcass stands in by its covers and zones; the doors by their
        // trims (a tower's trims stop its drawer fronts, not its top door).
        // A face frame's leaves hang as the frame hangs them: on its front
        // (inset ones flush with it), no nearer its ends than the frame lets
        // them, so they turn about a line out on the frame's front.
        const std::array<double, 2> trim = tower ? std::array<double, 2>{0.0, 0.0} : c.spec.door_trim;
        const double in = framed(c) ? p.settings.ff_front_in : 0.0;
        const double y_front = framed(c) ? -p.settings.ff_t - (p.settings.ff_inset ? 0.0 : dt) : -dt;
        const double y_back = y_front + dt;
        const double lo = corner_door ? corner_door->x0 : c.inset_left + std::max(trim[0] + GAP, in);
        const double hi = corner_door ? corner_door->x1 : r.width - c.inset_right - std::max(trim[1] + GAP, in);
        const double mid = (lo + hi) / 2;
        // The leaves turn within the swept boxes of the whole front hinged
        // either side and of a pair's two leaves: a neighbour clear of them
        // stands in no leaf's way.
        const door_swing::Box reach = util::box_union(
            util::box_union(door_swing::swept_box({lo, hi, y_front, y_back, true}),
                            door_swing::swept_box({lo, hi, y_front, y_back, false})),
            util::box_union(door_swing::swept_box({lo, mid - GAP, y_front, y_back, true}),
                            door_swing::swept_box({mid + GAP, hi, y_front, y_back, false})));
        std::vector<door_swing::Box> boxes;
        std::vector<std::string> owners;
        // Neighbours standing at an angle to this cabinet (on a chamfer
        // wall): their plan outlines in its frame, and their names.
        std::vector<std::vector<util::Vec2>> slanted;
        std::vector<std::string> slanted_owners;
        // An island's solids in this cabinet's frame, each where it lies
        // within this cabinet's height: its carcass with its skins, its
        // stone, and the waterfall ends that carry the stone to the floor.
        auto island_solids = [&](const CabinetPlan& o, bool own) {
            const auto& w = o.island->frame;
            const auto& l = *o.island->plan.layout;
            const double floor = w.pos[2], skin = p.settings.cover_t;
            auto solid = [&](double x0, double y0, double x1, double y1, double h0, double h1, const std::string& who) {
                if (x1 - x0 < 0.05 || y1 - y0 < 0.05 || floor + h0 >= z1 - 1.0 || floor + h1 <= z0 + 1.0) return;
                std::vector<Vec3> q;
                for (const auto& [x, y] : {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x1, y1}, std::pair{x0, y1}})
                    q.push_back(island::to_world(x, y, 0.0, w.pos, w.wdir, w.ddir));
                const double turn = std::abs(dot(w.wdir, r.wdir));
                if (turn > SQUARE && turn < 1 - SQUARE) {
                    std::vector<util::Vec2> ring;
                    for (const auto& v : q) ring.push_back({dot(sub(v, r.origin), r.wdir), dot(sub(v, r.origin), r.ddir)});
                    slanted.push_back(std::move(ring));
                    slanted_owners.push_back(who);
                } else if (auto b = box_in(r, q)) {
                    boxes.push_back(*b);
                    owners.push_back(who);
                }
            };
            const auto& k = l.carcass;
            if (!own)
                solid(k[0] - (l.cover.left ? skin : 0.0), k[1] - (l.cover.front ? skin : 0.0),
                      k[2] + (l.cover.right ? skin : 0.0), k[3] + (l.cover.back ? skin : 0.0), l.toekick, l.top_z,
                      o.name);
            const std::string stone = "the stone of " + o.name;
            solid(0.0, 0.0, l.stone_w, l.stone_d, l.top_z, l.stone_z1, stone);
            if (l.waterfall.left) solid(0.0, 0.0, l.counter_t, l.stone_d, 0.0, l.top_z, stone);
            if (l.waterfall.right) solid(l.stone_w - l.counter_t, 0.0, l.stone_w, l.stone_d, 0.0, l.top_z, stone);
        };
        for (const auto& o : cabs) {
            if (tower || (&o == &self && !o.island) || o.planned_away || !o.rect) continue;
            if (o.kind == sketch_codes::CabinetKind::Island) {
                if (o.island && o.island->plan.layout) island_solids(o, &o == &self);
                continue;
            }
            const Frame& f = *o.rect;
            // A drawn cover strip stands over the band the cover stage gave
            // it; one given none (refused, or a copy of an earlier one) is
            // not built and stands in no leaf's way.
            if (o.kind == sketch_codes::CabinetKind::Cover) {
                if (!o.strip_span || o.strip_copy || o.strip_span->first >= z1 - 1.0 || o.strip_span->second <= z0 + 1.0)
                    continue;
            } else if (f.origin[2] >= z1 - 1.0 || f.origin[2] + o.spec.height <= z0 + 1.0) {
                continue;
            }
            if (!door_swing::overlaps(*box_in(r, stand_in(p.settings, o)), reach)) continue;
            const bool square = !(std::abs(dot(f.wdir, r.wdir)) > SQUARE && std::abs(dot(f.wdir, r.wdir)) < 1 - SQUARE);
            // Its footprint with its fronts' band, and a cover standing
            // proud beside it.
            auto proud = [&](const std::optional<covers::Span>& cover, double inset) {
                return cover && inset <= 0 && f.origin[2] + cover->first < z1 - 1.0 &&
                               f.origin[2] + cover->second > z0 + 1.0
                           ? p.settings.cover_t
                           : 0.0;
            };
            const double l = proud(o.cover_left, o.inset_left), rt = proud(o.cover_right, o.inset_right);
            // The stone on a lower neighbour of the other run at an inside
            // corner stands out before its fronts: where it lies within
            // this cabinet's height (a tall unit's door beside a peninsula),
            // the door meets its overhang first.
            const double top = f.origin[2] + o.spec.height;
            const bool stone = p.settings.countertop && o.counter_slab && std::abs(dot(f.wdir, r.wdir)) <= SQUARE &&
                               top < z1 - 1.0 && top + p.settings.counter_t > z0 + 1.0;
            // Its carcass and the band its fronts stand in (a face frame's
            // depth before its doors), apart: a closed leaf that lies in the
            // band at an inside corner, where two runs' bands cross, still
            // turns against the carcass behind it. A face frame stands only
            // where one is built: FF on a combo, a lift-up or an oven housing
            // is built frameless.
            const double band = dt + (framed(o) ? p.settings.ff_t : 0.0);
            // The carcass, a face frame's stiles and rails before it, each
            // cover at its ends (inside them or proud), and the fronts as they are
            // built: short of its ends by their trims, and behind a face frame
            // no nearer its ends than the frame lets them. A closed leaf in
            // one of the others' bands still turns against the fronts.
            const double ff = framed(o) ? p.settings.ff_t : 0.0;
            const double f0 = o.inset_left + std::max(o.spec.door_trim[0], ff > 0 ? p.settings.ff_front_in : 0.0);
            const double f1 = f.width - o.inset_right -
                              std::max(o.spec.door_trim[1], ff > 0 ? p.settings.ff_front_in : 0.0);
            std::vector<std::array<double, 4>> pieces{{-l, f.width + rt, 0.0, f.depth}, {f0, f1, -band, -ff}};
            if (ff > 0) pieces.push_back({-l, f.width + rt, -ff, 0.0});
            // Before an end's cover or filler zone: the band it stands in,
            // but for a cover that starts at the carcass front (flush), whose
            // stretch leaves the band open.
            for (const bool left : {true, false}) {
                const double out = left ? l : rt, inset = left ? o.inset_left : o.inset_right;
                if (out <= 0 && inset <= 0) continue;
                double a = left ? -out : f.width - inset, b = left ? inset : f.width + out;
                if ((left ? o.cover_flush_left : o.cover_flush_right) && (left ? o.cover_left : o.cover_right) &&
                    !o.corner) {
                    if (out > 0) (left ? a : b) = left ? 0.0 : f.width;
                    else (left ? a : b) += left ? p.settings.cover_t : -p.settings.cover_t;
                }
                if (b - a >= 0.05) pieces.push_back({a, b, -band, 0.0});
            }
            if (!square) {
                // Outlines in this cabinet's frame, corners in loop order.
                auto outline = [&](double u0, double u1, double v0, double v1) {
                    std::vector<util::Vec2> ring;
                    for (const auto& [u, v] : {std::pair{u0, v0}, std::pair{u1, v0}, std::pair{u1, v1}, std::pair{u0, v1}}) {
                        const Vec3 d = sub(along(along(f.origin, f.wdir, u), f.ddir, v), r.origin);
                        ring.push_back({dot(d, r.wdir), dot(d, r.ddir)});
                    }
                    return ring;
                };
                for (const auto& [u0, u1, v0, v1] : pieces) {
                    if (u1 - u0 < 0.05 || v1 - v0 < 0.05) continue;
                    slanted.push_back(outline(u0, u1, v0, v1));
                    slanted_owners.push_back(o.name);
                }
                // Its stone with the overhang before its fronts, where it
                // lies within this cabinet's height, as the countertop stage
                // cuts it clear of this cabinet, and called the stone: what
                // a leaf meets there is the worktop, not the neighbour.
                const double top = f.origin[2] + o.spec.height;
                if (p.settings.countertop && o.counter_slab && top < z1 - 1.0 && top + p.settings.counter_t > z0 + 1.0)
                    for (auto& piece : angled_stone(
                             r, f, front_path(c, dt + countertop_plan::DOOR_CLEAR), dt,
                             slab_carcass_in_path(cabs, o, r, front_path(c, dt + countertop_plan::DOOR_CLEAR),
                                                  p.settings.bridge_gap))) {
                        slanted.push_back(std::move(piece));
                        slanted_owners.push_back("the stone of " + o.name);
                    }
                continue;
            }
            for (const auto& [u0, u1, v0, v1] : pieces) {
                if (u1 - u0 < 0.05) continue;
                std::vector<Vec3> q;
                for (const double u : {u0, u1})
                    for (const double v : {v0, v1}) q.push_back(along(along(f.origin, f.wdir, u), f.ddir, v));
                if (auto b = box_in(r, q)) boxes.push_back(*b), owners.push_back(o.name);
            }
            // An oven's handle stands before its fascia, past the fronts' band,
            // in from the fascia's ends: the fascia as the housing lays it, in
            // the fronts' span (in from an end its fronts stop short of).
            const std::array<double, 2> fascia =
                cooker_plan::fascia_span(f.width, p.settings.oven_fascia_w, p.settings.door_side_gap, o.spec.door_trim);
            if (o.codes.oven_cm && !o.kind && fascia[1] > 2 * appliances::OVEN_HANDLE_INSET) {
                std::vector<Vec3> q;
                for (const double u : {fascia[0] + appliances::OVEN_HANDLE_INSET,
                                       fascia[0] + fascia[1] - appliances::OVEN_HANDLE_INSET})
                    for (const double v : {-(dt + appliances::OVEN_HANDLE_PROUD), -band})
                        q.push_back(along(along(f.origin, f.wdir, u), f.ddir, v));
                if (auto b = box_in(r, q)) boxes.push_back(*b), owners.push_back("the oven handle of " + o.name);
            }
            if (!stone) continue;
            // The overhang as the countertop stage cuts it: out of this
            // cabinet's whole path where the neighbour's carcass stands
            // clear of that path, but over the neighbour's own doors (their
            // band, door-deep), else back to this cabinet's doors' band. A
            // leaf that meets it meets the worktop, named as the stone.
            auto corners = [&](double u0, double u1, double v0, double v1) {
                std::vector<Vec3> c4;
                for (const double u : {u0, u1})
                    for (const double v : {v0, v1}) c4.push_back(along(along(f.origin, f.wdir, u), f.ddir, v));
                return c4;
            };
            const auto ov = box_in(r, corners(0.0, f.width, -countertop_plan::CT_FRONT_OV, 0.0));
            const auto carcass = box_in(r, corners(0.0, f.width, 0.0, f.depth));
            if (!ov || !carcass) continue;
            const double path = front_path(c, dt + countertop_plan::DOOR_CLEAR);
            const bool in_path = slab_carcass_in_path(cabs, o, r, path, p.settings.bridge_gap);
            std::vector<door_swing::Box> overhang;
            if (in_path) {
                overhang.push_back(*ov);
                overhang.back()[3] = std::min((*ov)[3], -(dt + countertop_plan::DOOR_CLEAR));
            } else {
                overhang.push_back({(*ov)[0], (*ov)[1], std::min((*ov)[2], 0.0), (*ov)[3]});
                overhang.push_back({std::max((*ov)[0], r.width), (*ov)[1], (*ov)[2], (*ov)[3]});
                overhang.push_back({(*ov)[0], (*ov)[1], (*ov)[2], std::min((*ov)[3], -path)});
                // Over the neighbour's doors the stone stays, but in this
                // cabinet's outline with its doors' band.
                if (const auto kept = box_in(r, corners(0.0, f.width, -dt, 0.0))) {
                    const auto& k = *kept;
                    overhang.push_back({k[0], k[1], std::min(k[2], 0.0), k[3]});
                    overhang.push_back({std::max(k[0], r.width), k[1], k[2], k[3]});
                    overhang.push_back({k[0], k[1], k[2], std::min(k[3], -(dt + countertop_plan::DOOR_CLEAR))});
                }
            }
            for (const auto& b : overhang)
                if (b[3] - b[1] > 0.05 && b[2] - b[0] > 0.05)
                    boxes.push_back(b), owners.push_back("the stone of " + o.name);
        }
        // The free-hanging hoods, placed only when the build places the
        // appliances, yet planned from the codes: a canopy standing out
        // before the wall units beside it, its chimney over it.
        for (const auto& q : hoods) {
            if (tower || q.z0 >= z1 - 1.0 || q.z1 <= z0 + 1.0) continue;
            const double turn = std::abs(dot(q.wdir, r.wdir));
            if (turn > SQUARE && turn < 1 - SQUARE) continue;
            if (auto b = box_in(r, q.corners)) boxes.push_back(*b), owners.push_back(q.what);
        }
        // The room's walls as they are built: each footprint from its inside
        // face out through its thickness. Its windows and entries lie in that
        // thickness and take no room in front of it; the room's outline as
        // drawn (notched where a window box is drawn inside it) is no solid.
        if (p.out.room && p.out.room->plan && p.out.room->plan->ok)
            for (const auto& w : p.out.room->plan->walls) {
                const Vec3 wd{r.wdir[0], r.wdir[1], 0};
                const double across = std::abs(w.n[0] * wd[0] + w.n[1] * wd[1]);
                if (across > SQUARE && across < 1 - SQUARE) continue;
                std::vector<Vec3> q;
                for (const auto& corner : w.poly) q.push_back({corner[0], corner[1], 0});
                if (auto box = box_in(r, q)) {
                    boxes.push_back(*box);
                    owners.push_back("the wall");
                }
            }
        // How far the leaf opens, and what it meets there: every solid met
        // at the step it stops short of, the one it turns against first
        // (to the degree) named first, so that a leaf reaching two
        // neighbours in one step (a door beside a blind corner turning
        // against the corner's door and the cabinet beyond it) names both.
        auto limit = [&](const door_swing::Leaf& leaf, std::string* who) {
            int best = FULL_SWING;
            std::vector<std::pair<int, std::string>> met;  // (first degree, owner) at `best`
            auto meet = [&](int n, int first, const std::string& owner) {
                if (n > best || n >= FULL_SWING) return;
                if (n < best) met.clear(), best = n;
                met.emplace_back(first, owner);
            };
            for (std::size_t k = 0; k < boxes.size(); ++k) {
                // A solid the closed leaf lies in is no matter of its swing.
                if (door_swing::shared_area(leaf, 0.0, boxes[k]) > 0.01) continue;
                const int n = door_swing::opening_limit(leaf, {boxes[k]}, FULL_SWING);
                if (n <= best && n < FULL_SWING)
                    meet(n, door_swing::opening_limit(leaf, {boxes[k]}, FULL_SWING, 1), owners[k]);
            }
            const door_swing::Box swept = door_swing::swept_box(leaf);
            for (std::size_t k = 0; k < slanted.size(); ++k) {
                const auto outline = util::box_of(slanted[k]);
                if (outline && !door_swing::overlaps(*outline, swept)) continue;
                if (door_swing::shared_area(leaf, 0.0, slanted[k]) > 0.01) continue;
                auto stops = [&](int step) {
                    for (int deg = step; deg <= FULL_SWING; deg += step)
                        if (door_swing::shared_area(leaf, deg, slanted[k]) > 0.01) return deg - step;
                    return FULL_SWING;
                };
                if (const int n = stops(5); n <= best && n < FULL_SWING) meet(n, stops(1), slanted_owners[k]);
            }
            if (who && !met.empty()) {
                std::stable_sort(met.begin(), met.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
                std::vector<std::string> names;
                for (const auto& m : met)
                    if (std::find(names.begin(), names.end(), m.second) == names.end()) names.push_back(m.second);
                std::string text = names.front();
                for (std::size_t k = 1; k < names.size(); ++k) text += (k + 1 == names.size() ? " and " : ", ") + names[k];
                *who = text;
            }
            return best;
        };
        std::string who;
        if (doors >= 2) {
            for (const bool left : {true, false}) {
                const door_swing::Leaf leaf = left ? door_swing::Leaf{lo, mid - GAP, y_front, y_back, true}
                                                   : door_swing::Leaf{mid + GAP, hi, y_front, y_back, false};
                const int n = limit(leaf, &who);
                c.swung.push_back({leaf, n, left ? "left door" : "right door"});
                if (n < FULL_SWING)
                    c.built_lines.push_back(util::format(
                        "%s: its %s door opens only to %d°: it meets %s (draw a filler, SP, between them)",
                        sketch_codes::describe(c.where), left ? "left" : "right", n, who));
            }
            return;
        }
        // A blind corner's door hangs on its open end whatever is written
        // (its HL or HR is told): it is never turned to its other side.
        c.hinge_written = written && !corner_door;
        const bool hinge_left = corner_door ? corner_door->hinge_left : c.codes.hinge_left.value_or(true);
        int n = limit({lo, hi, y_front, y_back, hinge_left}, &who);
        if (corner_door) {
            c.swung.push_back({{lo, hi, y_front, y_back, hinge_left}, n, "door"});
            if (n < FULL_SWING)
                c.built_lines.push_back(util::format("%s: its door opens only to %d°: it meets %s (draw the corner "
                                                     "unit narrower or move what it meets)",
                                                     sketch_codes::describe(c.where), n, who));
            return;
        }
        if (n < FULL_SWING && !written && may_turn) {
            std::string other_who;
            const int other = limit({lo, hi, y_front, y_back, !hinge_left}, &other_who);
            if (other == FULL_SWING) {
                c.codes.hinge_left = !hinge_left;
                c.swung.push_back({{lo, hi, y_front, y_back, !hinge_left}, FULL_SWING, tower ? "top door" : "door"});
                p.info(util::format("Build: %s's door is hinged on its %s: on its %s it would meet %s", c.name,
                                    hinge_left ? "right" : "left", hinge_left ? "left" : "right", who));
                return;
            }
            // Neither side opens all the way: the side that opens further.
            if (other > n) {
                c.codes.hinge_left = !hinge_left;
                n = other;
                who = other_who;
            }
        }
        c.swung.push_back(
            {{lo, hi, y_front, y_back, c.codes.hinge_left.value_or(true)}, n, tower ? "top door" : "door"});
        if (n < FULL_SWING)
            c.built_lines.push_back(util::format("%s: its %s opens only to %d°: it meets %s (%s)",
                                                 sketch_codes::describe(c.where), tower ? "top door" : "door", n, who,
                                                 written ? "hinge it on its other side or draw a filler, SP, between them"
                                                         : "draw a filler, SP, between them"));
    };
    // An island's doors hang on its carcass's front, each compartment's
    // between the dividers (a dishwasher gap has none): they turn against
    // the runs, walls and stones across the walkway as any cabinet's do,
    // and are told as any leaf is. An undivided box's single leaf with no
    // hinge written is hung on its other side where that frees it.
    auto swing_island = [&](CabinetPlan& c) {
        if (c.planned_away || !c.island || !c.island->plan.layout) return;
        IslandWork& isl = *c.island;
        const auto& l = *isl.plan.layout;
        const auto cf = island::carcass_frame(isl.plan, isl.frame.pos, isl.frame.wdir, isl.frame.ddir);
        const std::vector<double>& cuts = isl.dividers;
        const bool divided = !cuts.empty();
        for (std::size_t k = 0; k <= cuts.size(); ++k) {
            if (std::find(isl.dishwashers.begin(), isl.dishwashers.end(), k) != isl.dishwashers.end()) continue;
            const double x0 = k == 0 ? 0.0 : cuts[k - 1] + isl.carcass.thickness / 2;
            const double x1 = k == cuts.size() ? l.carcass_w : cuts[k] - isl.carcass.thickness / 2;
            if (x1 - x0 < 1.0) continue;
            CabinetPlan part;
            part.name = c.name;
            part.where = c.where;
            part.spec = isl.carcass;
            part.spec.dividers.reset();
            part.spec.compartment_plan.reset();
            part.spec.door_plan.reset();
            part.spec.door_trim = {0.0, 0.0};
            part.codes = isl.carcass_codes;
            if (divided) {
                if (isl.compartments && k < isl.compartments->size() && (*isl.compartments)[k])
                    part.codes = *(*isl.compartments)[k];
                part.codes.door_count.reset();
                if (isl.doors && k < isl.doors->size() && (*isl.doors)[k]) part.codes.door_count = (*isl.doors)[k];
                else if (isl.carcass_codes.door_count) part.codes.door_count = isl.carcass_codes.door_count;
            }
            Frame f;
            f.origin = along(cf.origin, cf.wdir, x0);
            f.origin[2] += l.toekick;
            f.wdir = cf.wdir;
            f.ddir = cf.ddir;
            f.width = x1 - x0;
            f.depth = l.carcass_d;
            part.rect = f;
            part.spec.width = f.width;
            part.spec.height = l.carcass_h;
            swing(part, c, part.codes.hinge_left.has_value(), !divided);
            for (auto& line : part.built_lines) c.built_lines.push_back(std::move(line));
            if (!divided && part.codes.hinge_left != isl.carcass_codes.hinge_left)
                isl.carcass_codes.hinge_left = part.codes.hinge_left;
        }
    };
    for (std::size_t i = 0; i < cabs.size(); ++i) {
        CabinetPlan& c = cabs[i];
        if (c.kind == sketch_codes::CabinetKind::Island) {
            swing_island(c);
            continue;
        }
        swing(c, c, p.items[i]->codes.hinge_left.has_value(), true);
    }
}

std::vector<std::string> appliance_swing_lines(const BatchPlan& plan, const std::vector<bool>& built,
                                               const std::vector<appliances::ApplianceSlot>& slots,
                                               const appliances::Settings& cfg) {
    constexpr double SQUARE = 0.02, BAND = 1.0;
    const std::vector<Standing> parts = standing_parts(slots, cfg);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < plan.cabinets.size() && i < built.size(); ++i) {
        const CabinetPlan& c = plan.cabinets[i];
        // A tower's top door stands above its own appliances and its neighbours.
        if (!built[i] || !c.rect || c.kind || c.swung.empty()) continue;
        const Frame& r = *c.rect;
        const double z0 = r.origin[2], z1 = z0 + c.spec.height;
        for (const auto& l : c.swung) {
            int best = l.opens_to;
            std::string who;
            for (const auto& q : parts) {
                if (q.z0 >= z1 - BAND || q.z1 <= z0 + BAND) continue;
                const double turn = std::abs(dot(q.wdir, r.wdir));
                if (turn > SQUARE && turn < 1 - SQUARE) continue;
                const auto box = box_in(r, q.corners);
                if (!box || door_swing::shared_area(l.leaf, 0.0, *box) > 0.01) continue;
                if (const int n = door_swing::opening_limit(l.leaf, {*box}, FULL_SWING); n < best) {
                    best = n;
                    who = q.what;
                }
            }
            if (best >= l.opens_to) continue;
            const bool single = l.called == "door" || l.called == "top door";
            lines.push_back(util::format("%s: its %s opens only to %d°: it meets %s (%s)",
                                         sketch_codes::describe(c.where), l.called, best, who,
                                         single && c.hinge_written
                                             ? "hinge it on its other side or draw a filler, SP, between them"
                                             : "draw a filler, SP, between them"));
        }
    }
    return lines;
}

std::optional<TapUnder> tap_under_wall_units(const BatchPlan& plan, std::size_t at, const appliances::ApplianceSlot& sink,
                                             double tap_h, double skin_t, const std::vector<bool>& built) {
    constexpr double CLEAR = 0.5;  // left between the tap's top and what hangs over it
    if (at >= plan.cabinets.size() || !sink.cut || !sink.cut_c || !sink.pos || !sink.wdir || !sink.ddir)
        return std::nullopt;
    // The tap's foot and its spout's tip, as the sink is drawn: behind the
    // bowl's cut-out, the spout reaching 18 cm toward the front.
    const double cx = (*sink.cut_c)[0], ty = (*sink.cut_c)[1] + (*sink.cut)[1] / 2 + 5.0;
    const Vec3 foot = along(along(*sink.pos, *sink.wdir, cx), *sink.ddir, ty);
    const Vec3 tip = along(foot, *sink.ddir, -18.0);
    std::optional<double> room;
    std::string over;
    for (std::size_t i = 0; i < plan.cabinets.size(); ++i) {
        const CabinetPlan& u = plan.cabinets[i];
        if (i == at || u.planned_away || !u.rect || !u.spec.upper || (!built.empty() && !built.at(i))) continue;
        const Frame& f = *u.rect;
        auto inside = [&](const Vec3& q) {
            const Vec3 d = sub(q, f.origin);
            const double a = dot(d, f.wdir), b = dot(d, f.ddir);
            return a > -1.6 && a < f.width + 1.6 && b > -1.6 && b < f.depth + 1.6;
        };
        if (!inside(foot) && !inside(tip)) continue;
        const double under = bottom_z(u) - (u.skin ? u.skin->t.value_or(skin_t) : 0.0) - (*sink.pos)[2];
        if (under < tap_h + CLEAR && (!room || under < *room)) room = under, over = sketch_codes::describe(u.where);
    }
    if (!room || *room - CLEAR <= 1.0) return std::nullopt;
    TapUnder out;
    out.tap_h = *room - CLEAR;
    out.line = util::format("%s: the sink's tap is built %s cm high, under the %s cm it stands: %s hangs %s cm over "
                            "the worktop there; hang it higher to fit the tap",
                            sketch_codes::describe(plan.cabinets[at].where), util::fixed(out.tap_h, 1),
                            util::fixed(tap_h, 1), over, util::fixed(*room, 1));
    return out;
}

}  // namespace morvel::batch_plan
