#include "morvel/pure/plans/cover_stage.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "morvel/pure/plans/corner_plan.h"
#include "morvel/pure/plans/countertop_plan.h"
#include "util/format.h"
#include "util/plan_geometry.h"
#include "util/segment.h"
#include "util/text.h"

namespace morvel::batch_plan {

using util::add;
using util::cross;
using util::dot;
using util::scaled;
using util::sub;

namespace {

bool is_spacer(const CabinetPlan& c) { return c.codes.spacer.value_or(false); }

// Whether a drawn cabinet takes side covers: a plain cabinet or a tower
// (appliance cavities, fillers, islands and strips never), when the
// dialog's switch or its own MC / NMC says so.
bool takes_covers(const Planning& p, const CabinetPlan& c) {
    if (c.planned_away || !c.rect || is_spacer(c)) return false;
    if (c.kind && c.kind != sketch_codes::CabinetKind::Tower) return false;
    return c.codes.mdf_covers.value_or(p.settings.mdf_covers);
}

std::vector<Vec3> footprint(const CabinetPlan& c) {
    const auto& r = *c.rect;
    return covers::rect_corners(r.origin[0], r.origin[1], r.origin[2], r.width, r.depth, r.wdir, r.ddir);
}

// Whether the band a side cover of `c` stands in before the carcass front
// (as deep as its doors, so that it covers their edges) runs into another
// cabinet standing square to it within the cover's heights: its carcass,
// its fronts' band, or the stone over it with that stone's front overhang;
// or, of a cabinet at an angle to it, its carcass or the lane before its
// fronts.
// Two runs meeting at an inside corner with one run's front on the other's
// side leave that band inside the other run's cabinet.
bool front_band_meets(const Planning& p, const CabinetPlan& c, bool left, const covers::Span& world,
                      const std::vector<double>& stone) {
    constexpr double SQUARE = 0.02, CLEAR = 0.05;
    const auto& r = *c.rect;
    const double t = p.settings.cover_t, dt = p.settings.door_t;
    if (dt <= 0) return false;
    const bool inside = (left ? c.cover_left : c.cover_right)->first <= 1e-6;
    const double bx0 = left ? (inside ? 0.0 : -t) : (inside ? r.width - t : r.width);
    const util::Box band{bx0, -dt, bx0 + t, 0.0};
    const auto& cabs = p.out.cabinets;
    for (std::size_t j = 0; j < cabs.size(); ++j) {
        const CabinetPlan& o = cabs[j];
        if (&o == &c || !o.rect || o.planned_away) continue;
        const Frame& f = *o.rect;
        const double along = std::abs(dot(f.wdir, r.wdir));
        const double z0 = bottom_z(o), top = z0 + o.spec.height;
        const double front = o.kind == sketch_codes::CabinetKind::Cover ? 0.0 : dt;
        if (along > SQUARE && along < 1 - SQUARE) {
            // A neighbour at an angle (on a chamfer wall): the band, in its
            // frame, against its carcass and the lane before its fronts that
            // its drawers are pulled through and its doors turn in (as deep
            // as it is). A cover on a cabinet turned toward a run stands
            // before that run's fronts where the cabinet's corner comes near.
            util::Box b{1e300, 1e300, -1e300, -1e300};
            for (const double x : {band[0], band[2]})
                for (const double y : {band[1], band[3]}) {
                    const Vec3 d = sub(util::along(util::along(r.origin, r.wdir, x), r.ddir, y), f.origin);
                    const double u = dot(d, f.wdir), v = dot(d, f.ddir);
                    b = {std::min(b[0], u), std::min(b[1], v), std::max(b[2], u), std::max(b[3], v)};
                }
            const double lane = front > 0 ? f.depth + front : 0.0;
            if (z0 < world.second - CLEAR && top > world.first + CLEAR &&
                std::min(b[2], f.width) - std::max(b[0], 0.0) > CLEAR &&
                std::min(b[3], f.depth) - std::max(b[1], -lane) > CLEAR)
                return true;
            continue;
        }
        // A box of the neighbour's own frame (u across its width, v into its
        // depth) in the frame of `c`.
        auto in_c = [&](double u0, double u1, double v0, double v1) {
            util::Box b{1e300, 1e300, -1e300, -1e300};
            for (const double u : {u0, u1})
                for (const double v : {v0, v1}) {
                    const Vec3 d = sub(util::along(util::along(f.origin, f.wdir, u), f.ddir, v), r.origin);
                    const double x = dot(d, r.wdir), y = dot(d, r.ddir);
                    b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
                }
            return b;
        };
        auto meets = [&](const util::Box& b, double lo, double hi) {
            return lo < world.second - CLEAR && hi > world.first + CLEAR &&
                   std::min(b[2], band[2]) - std::max(b[0], band[0]) > CLEAR &&
                   std::min(b[3], band[3]) - std::max(b[1], band[1]) > CLEAR;
        };
        if (meets(in_c(0.0, f.width, -front, f.depth), z0, top)) return true;
        if (p.settings.countertop && o.counter_slab) {
            const double under = std::max(top, j < stone.size() ? stone[j] : top);
            if (meets(in_c(0.0, f.width, -countertop_plan::CT_FRONT_OV, f.depth), under, under + p.settings.counter_t))
                return true;
        }
    }
    return false;
}

// The lighting record of the bottom skin's set-back: the dialog's LED slot,
// or the cabinet's own LED code; none without lighting.
std::optional<util::OrderedJson> lighting_record(const Planning& p, const CabinetPlan& c) {
    const bool on = c.codes.lighting.value_or(p.settings.dialog.lighting);
    if (!on) return std::nullopt;
    util::OrderedJson j = util::OrderedJson::object();
    j["slot_width"] = p.settings.slot.width;
    j["slot_distance"] = p.settings.slot.distance;
    return j;
}

// Where across a filler its SP text is written (local x), when it is.
std::optional<double> spacer_text_x(const CabinetPlan& c) {
    const auto& r = *c.rect;
    const Vec3 up = cross(r.wdir, r.ddir);
    for (const auto& t : c.texts) {
        const Vec3 rel = sub(t.pos, r.origin);
        const double x = dot(rel, r.wdir), y = dot(rel, r.ddir);
        if (x <= 0 || x >= r.width || y <= 0 || y >= r.depth || std::abs(dot(rel, up)) > sketch_codes::Z_TOL) continue;
        for (const auto& word : util::split(util::upper(t.text)))
            if (word == "SP" || word == "SPACER") return x;
    }
    return std::nullopt;
}

// Spacer zones from a filler's partitions: the zone between the edge and
// the partition on the side where SP is written; without a readable side,
// the zone at the nearer edge (one partition) or at both edges (more).
void plan_spacer_zones(Planning& p, CabinetPlan& c) {
    const auto& dividers = c.spec.dividers;
    const double W = c.rect->width;
    if (!dividers || dividers->empty()) {
        p.warn("SP in " + sketch_codes::describe(c.where) +
               " has no partition line to mark the filler zone; it is built as a plain cabinet");
        return;
    }
    std::vector<double> cs = *dividers;
    std::sort(cs.begin(), cs.end());
    const auto at = spacer_text_x(c);
    if (at && *at < cs.front()) {
        c.spacer_left = cs.front();
    } else if (at && *at > cs.back()) {
        c.spacer_right = W - cs.back();
    } else if (cs.size() == 1 && cs.front() < W / 2) {
        c.spacer_left = cs.front();
    } else if (cs.size() == 1) {
        c.spacer_right = W - cs.front();
    } else {
        c.spacer_left = cs.front();
        c.spacer_right = W - cs.back();
    }
    c.spacer_left = std::clamp(c.spacer_left, 0.0, W);
    c.spacer_right = std::clamp(c.spacer_right, 0.0, W - c.spacer_left);
    // A zone whose outer end meets a cabinet of its own run (a tall unit
    // beside it, not the perpendicular run's front) is closed over its whole
    // width: no front plane of another run takes its outer strip.
    const Frame& r = *c.rect;
    auto in_line = [&](bool left) {
        const Vec3 probe = add(add(r.origin, scaled(r.wdir, left ? -1.0 : W + 1.0)), scaled(r.ddir, 1.0));
        for (const auto& o : p.out.cabinets) {
            if (&o == &c || !o.rect || o.planned_away || o.kind == sketch_codes::CabinetKind::Cover) continue;
            if (std::abs(dot(o.rect->wdir, r.wdir)) < 0.99) continue;
            const Vec3 d = sub(probe, o.rect->origin);
            const double u = dot(d, o.rect->wdir), v = dot(d, o.rect->ddir);
            const bool level = o.rect->origin[2] < r.origin[2] + c.spec.height &&
                               r.origin[2] < o.rect->origin[2] + o.spec.height;
            if (level && u > 0 && u < o.rect->width && v > 0 && v < o.rect->depth) return true;
        }
        return false;
    };
    // A zone whose outer end stands against a wall of the drawn room is
    // closed whole too: its filler is scribed to the wall, no slot is left,
    // reaching on to a wall up to 2 cm off the zone's end (the distance;
    // none where no wall stands there).
    auto at_wall = [&](bool left) -> std::optional<double> {
        constexpr double NEAR_CM = 2.0, SQUARE = 0.02;
        if (!p.room) return std::nullopt;
        std::optional<double> off;
        const double end = left ? 0.0 : W;
        for (const auto& w : p.room->walls) {
            double u[2], v[2];
            for (int k = 0; k < 2; ++k) {
                const Vec3 d = sub({w[k][0], w[k][1], r.origin[2]}, r.origin);
                u[k] = dot(d, r.wdir), v[k] = dot(d, r.ddir);
            }
            const double len = std::hypot(u[1] - u[0], v[1] - v[0]);
            if (len < 1e-9 || std::abs(u[1] - u[0]) > SQUARE * len) continue;  // not along the depth
            // On the zone's outer side or just inside it, across the front.
            const double at = (u[0] + u[1]) / 2, out = left ? end - at : at - end;
            if (out >= -0.5 && out <= NEAR_CM && std::min(v[0], v[1]) < 1.0 && std::max(v[0], v[1]) > 1.0)
                off = std::min(off.value_or(NEAR_CM), std::max(out, 0.0));
        }
        return off;
    };
    for (const bool left : {true, false}) {
        if ((left ? c.spacer_left : c.spacer_right) <= 0) continue;
        const auto wall = at_wall(left);
        const bool line = in_line(left);
        (left ? c.spacer_full_left : c.spacer_full_right) = line || wall;
        if (wall && !line) (left ? c.spacer_scribe_left : c.spacer_scribe_right) = *wall;
    }
    c.inset_left += c.spacer_left;
    c.inset_right += c.spacer_right;
}

// A drawn cabinet still planned (none taken away by an earlier stage).
bool usable(const CabinetPlan& c) { return c.rect && !c.planned_away; }

// The stone over a counter-height cabinet lies on the highest carcass of
// those whose slab it shares (tops that round to one height): to a cover
// beside it, the cabinet stands as high as that stone's underside.
std::vector<double> stone_heights(const std::vector<CabinetPlan>& cabs) {
    std::vector<double> stone(cabs.size(), 0.0);
    std::vector<std::pair<countertop_plan::GroupKey, std::size_t>> keyed;
    for (std::size_t i = 0; i < cabs.size(); ++i) {
        const CabinetPlan& c = cabs[i];
        if (!usable(c) || !c.counter_slab) continue;
        countertop_plan::CountertopSlabRecord r;
        r.wd = c.rect->wdir;
        r.dd = c.rect->ddir;
        r.origin = c.rect->origin;
        r.top_z = bottom_z(c) + c.spec.height;
        keyed.emplace_back(countertop_plan::group_key(r), i);
    }
    for (const auto& [key, i] : keyed)
        for (const auto& [other, j] : keyed)
            if (key == other) stone[i] = std::max(stone[i], bottom_z(cabs[j]) + cabs[j].spec.height);
    return stone;
}

// What each drawn rectangle is to the others (a strip once its band is
// known), and an L-shaped corner unit as its two arms.
struct Around {
    std::vector<std::optional<covers::Neighbour>> nb;
    std::vector<covers::Neighbour> l_arms;

    // Every rectangle but the i-th, the L arms last.
    std::vector<covers::Neighbour> others(std::size_t i) const {
        std::vector<covers::Neighbour> out;
        for (std::size_t j = 0; j < nb.size(); ++j)
            if (j != i && nb[j]) out.push_back(*nb[j]);
        out.insert(out.end(), l_arms.begin(), l_arms.end());
        return out;
    }
    // The names of others(i), in its order (the L arms last, unnamed).
    std::vector<std::string> names(const std::vector<CabinetPlan>& cabs, std::size_t i) const {
        std::vector<std::string> out;
        for (std::size_t j = 0; j < nb.size(); ++j)
            if (j != i && nb[j]) out.push_back(cabs[j].name);
        return out;
    }
};

Around around_of(const std::vector<CabinetPlan>& cabs, const std::vector<double>& stone) {
    Around a;
    a.nb.resize(cabs.size());
    for (std::size_t i = 0; i < cabs.size(); ++i) {
        const CabinetPlan& c = cabs[i];
        if (!(usable(c) || (c.rect && c.front_closed)) || c.kind == sketch_codes::CabinetKind::Cover) continue;
        a.nb[i] = covers::Neighbour{footprint(c), bottom_z(c), std::max(bottom_z(c) + c.spec.height, stone[i]), c.kind};
    }
    for (const auto& c : cabs) {
        if (c.planned_away || !c.corner || !c.corner->l_shape) continue;
        const auto& k = *c.corner;
        const double z0 = k.origin[2], z1 = z0 + c.spec.height;
        for (const auto& [w, d] : {std::pair{*k.Lx, *k.Dx}, std::pair{*k.Dy, *k.Ly}})
            a.l_arms.push_back({covers::rect_corners(k.origin[0], k.origin[1], z0, w, d, k.width_dir, k.depth_dir), z0,
                                z1, std::nullopt});
    }
    return a;
}

// Why the i-th cabinet's drawn cover strip is not built: a panel thicker
// than every board the shop stocks is one it can neither buy nor cut
// through (the cabinets beside it are covered as though it were not drawn).
// None when it is built.
std::optional<std::string> strip_refusal(const Planning& p, std::size_t i) {
    const auto& r = *p.out.cabinets[i].rect;
    const auto board = covers::strip_board(r.width, r.depth, p.settings.stocked_cm, p.settings.cover_t);
    if (!board.too_thick) return std::nullopt;
    std::string why = util::format(
        "the cover strip is drawn %s cm wide, so its panel would be %s mm thick, thicker than any board the "
        "shop stocks (it stocks %s mm): draw the strip %s cm wide for a %s mm panel",
        util::fixed(board.thickness, 1), util::fixed(board.thickness * 10.0, 0),
        covers::stocked_mm(p.settings.stocked_cm), util::fixed(board.want, 1), util::fixed(board.want * 10.0, 0));
    // A cabinet's codes written after its CVR: the cabinet they describe.
    auto words = sketch_codes::words_setting(text_strings(*p.items[i]), corner_plan::KIND_CLAIMING_KEYS);
    std::erase_if(words, [](const std::string& w) { return util::startswith(util::upper(w), "CVR"); });
    if (!words.empty()) why += ", or remove \"CVR\" to build the cabinet \"" + util::join(words, "\", \"") + "\" describe";
    return why;
}

// The band of the i-th cabinet's drawn cover strip: from a height text, else
// from its neighbours. A strip takes no other cabinet's place: under a hung
// cabinet that stands over its footprint it stops below that cabinet's
// bottom cover (unless it covers a tall unit's flank as high), or is not
// built where that leaves it too short.
void plan_strip_band(Planning& p, std::size_t i, const Around& around) {
    CabinetPlan& c = p.out.cabinets[i];
    const auto& r = *c.rect;
    const auto others = around.others(i);
    if (auto h = c.codes.cover_h_cm; h && *h > 0) {
        c.strip_span = covers::Span{bottom_z(c), bottom_z(c) + *h};
    } else {
        try {
            c.strip_span = covers::cvr_auto_span(r.origin, r.wdir, r.ddir, r.width, r.depth, others, p.settings.counter_t);
        } catch (const std::exception&) {
            p.step_failed("Build: height of the cover strip " + c.name);
        }
    }
    if (!c.strip_span) return;
    std::optional<covers::Headroom> room;
    try {
        room = covers::strip_headroom(r.origin, r.wdir, r.ddir, r.width, r.depth, others, c.strip_span->second,
                                      p.settings.mdf_covers ? p.settings.cover_t : 0.0);
    } catch (const std::exception&) {
        p.step_failed("Build: the cabinets over the cover strip " + c.name);
    }
    if (!room || c.strip_span->second <= room->z + 1e-9) return;
    const auto names = around.names(p.out.cabinets, i);
    const std::string over = room->neighbour < names.size() ? names[room->neighbour] : std::string("a corner unit");
    if (room->z - c.strip_span->first < covers::MIN_SPAN) {
        c.strip_span.reset();
        c.strip_refused = over + " hangs over the cover strip, leaving it no height under it; draw the strip "
                                 "beside " + over + " or shorten it";
        return;
    }
    p.warn(sketch_codes::describe(c.where) + ": the cover strip stops at " + util::fixed(room->z, 1) + " cm, under " +
           over + ", which hangs over it");
    c.strip_span->second = room->z;
}

// Whether two drawn rectangles overlap in plan.
bool plan_overlap(const CabinetPlan& a, const CabinetPlan& b) {
    util::Box ba{1e300, 1e300, -1e300, -1e300}, bb = ba;
    for (const auto& [box, c] : {std::pair{&ba, &a}, std::pair{&bb, &b}})
        for (const auto& q : footprint(*c)) {
            (*box)[0] = std::min((*box)[0], q[0]), (*box)[1] = std::min((*box)[1], q[1]);
            (*box)[2] = std::max((*box)[2], q[0]), (*box)[3] = std::max((*box)[3], q[1]);
        }
    const double ox = std::min(ba[2], bb[2]) - std::max(ba[0], bb[0]);
    const double oy = std::min(ba[3], bb[3]) - std::max(ba[1], bb[1]);
    return ox > 0.05 && oy > 0.05;
}

// Two strips over one another in plan (a wall run's end cover drawn over
// the base run's) share no volume: the upper stands on the lower's top,
// and one left shorter than the least span is the other's copy.
void stack_strips(std::vector<CabinetPlan>& cabs) {
    const std::size_t n = cabs.size();
    for (std::size_t i = 0; i < n; ++i) {
        CabinetPlan& a = cabs[i];
        if (!a.strip_span) continue;
        for (std::size_t j = 0; j < n && a.strip_span; ++j) {
            CabinetPlan& b = cabs[j];
            if (j == i || !b.strip_span || !plan_overlap(a, b)) continue;
            if (std::min(a.strip_span->second, b.strip_span->second) -
                    std::max(a.strip_span->first, b.strip_span->first) <= 0.05)
                continue;
            CabinetPlan& upper = a.strip_span->second > b.strip_span->second ? a : b;
            const CabinetPlan& lower = &upper == &a ? b : a;
            upper.strip_span->first = std::max(upper.strip_span->first, lower.strip_span->second);
            if (upper.strip_span->second - upper.strip_span->first < covers::MIN_SPAN) {
                upper.strip_span.reset();
                upper.strip_copy = true;
            }
        }
    }
}

// Drawn cover strips: copies on other planes build once; each built strip's
// band, then its place among the neighbours.
void plan_strips(Planning& p, Around& around) {
    auto& cabs = p.out.cabinets;
    std::vector<covers::DrawnStrip> strips;
    for (const auto& c : cabs)
        if (usable(c) && c.kind == sketch_codes::CabinetKind::Cover) strips.emplace_back(c.name, footprint(c));
    const auto copies = covers::cvr_duplicates(strips);
    for (std::size_t i = 0; i < cabs.size(); ++i) {
        CabinetPlan& c = cabs[i];
        if (!usable(c) || c.kind != sketch_codes::CabinetKind::Cover) continue;
        if (copies.count(c.name)) {
            c.strip_copy = true;
        } else if (auto why = strip_refusal(p, i)) {
            c.strip_refused = std::move(*why);
        } else {
            plan_strip_band(p, i, around);
        }
    }
    stack_strips(cabs);
    for (std::size_t i = 0; i < cabs.size(); ++i) {
        const CabinetPlan& c = cabs[i];
        if (c.strip_span) around.nb[i] = covers::Neighbour{footprint(c), c.strip_span->first, c.strip_span->second, sketch_codes::CabinetKind::Cover};
    }
}

// Fillers and dishwasher gaps: the height of the cabinet they stand
// against, unless written; a filler's zones from its partitions.
void plan_fillers(Planning& p, Around& around) {
    auto& cabs = p.out.cabinets;
    for (std::size_t i = 0; i < cabs.size(); ++i) {
        CabinetPlan& c = cabs[i];
        const bool filler = !c.kind && is_spacer(c);
        if (!usable(c) || !(filler || c.kind == sketch_codes::CabinetKind::Dishwasher)) continue;
        const auto& r = *c.rect;
        const auto others = around.others(i);
        const covers::Neighbour* host = covers::spacer_host(r.origin, r.wdir, r.ddir, r.width, r.depth, others);
        // A DW gap at an inside corner, its end on the other run's front
        // line, stands as that run's end cabinet does: the stone over both
        // is one level round the corner.
        if (!host && c.kind == sketch_codes::CabinetKind::Dishwasher)
            host = covers::inside_corner_host(r.origin, r.wdir, r.ddir, r.width, others);
        auto& nb = around.nb[i];
        // A DW gap written without TK stands as the cabinet it stands against
        // does: raised with its run, the stone over it stays level (its
        // machine stands on the floor).
        if (c.kind == sketch_codes::CabinetKind::Dishwasher && !c.codes.toekick_cm && host && *host->z0 > bottom_z(c) + 1e-9) {
            c.codes.toekick_cm = *host->z0 - bottom_z(c);
            c.rect->origin[2] = *host->z0;
            nb->z0 = bottom_z(c);
            nb->z1 = bottom_z(c) + c.spec.height;
        }
        const auto written = c.codes.height_cm;
        if ((!written || *written <= 0) && host) {
            const double h = *host->z1 - *host->z0;
            c.spec.height = h;
            nb->z1 = bottom_z(c) + h;
        }
        if (filler) plan_spacer_zones(p, c);
    }
}

// Walls behind the floor-standing cabinets. The room, when one is drawn,
// gives the walls themselves: a side against a room wall that no back edge
// lies on (a tall unit at the end of a run, against the side wall) is no
// exposed side either.
std::vector<util::Segment> walls_of(const Planning& p) {
    std::vector<covers::CabinetFrame> frames;
    for (const auto& c : p.out.cabinets)
        if (usable(c) && c.kind != sketch_codes::CabinetKind::Cover && c.kind != sketch_codes::CabinetKind::Island && bottom_z(c) < covers::HANG_Z)
            frames.push_back({c.rect->origin, c.rect->wdir, c.rect->ddir, c.rect->width, c.rect->depth});
    std::vector<util::Segment> walls = covers::wall_segments(frames);
    if (p.room)
        walls.insert(walls.end(), p.room->walls.begin(), p.room->walls.end());
    return walls;
}

// The covers planned so far, each with the name of its cabinet.
struct PlannedCovers {
    std::vector<covers::PlannedCover> covers;
    std::vector<std::string> owners;

    void add(covers::PlannedCover c, const std::string& owner) {
        covers.push_back(std::move(c));
        owners.push_back(owner);
    }
};

// The drawn strips count as covers already planned: each edge of theirs.
PlannedCovers strip_edges(const std::vector<CabinetPlan>& cabs) {
    PlannedCovers planned;
    for (const auto& c : cabs) {
        if (!c.strip_span) continue;
        const auto f = footprint(c);  // origin, origin + D·ddir, origin + W·wdir, the opposite corner
        const std::pair<int, int> edges[] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}};
        for (const auto& e : edges) {
            const util::Segment edge{covers::Vec2{f[e.first][0], f[e.first][1]},
                                     covers::Vec2{f[e.second][0], f[e.second][1]}};
            planned.add({edge, c.strip_span}, c.name);
        }
    }
    return planned;
}

// Two runs' exposed ends meeting at an inside corner, front point on front
// point: the planned cover whose line the side `edge` meets square at its
// front point within the heights `world`, or none.
std::optional<std::size_t> inside_corner_cover(const PlannedCovers& planned, const util::Segment& edge,
                                               const covers::Span& world) {
    for (std::size_t k = 0; k < planned.covers.size(); ++k) {
        const auto& pc = planned.covers[k];
        if (!pc.edge || !pc.z || pc.z->second <= world.first + 0.05 || pc.z->first >= world.second - 0.05) continue;
        const auto& [f, b] = *pc.edge;
        const double ux = edge[1][0] - edge[0][0], uy = edge[1][1] - edge[0][1];
        const double vx = b[0] - f[0], vy = b[1] - f[1];
        const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
        if (lu <= 0 || lv <= 0 || std::abs(ux * vx + uy * vy) > 0.05 * lu * lv) continue;
        if (std::hypot(f[0] - edge[0][0], f[1] - edge[0][1]) <= covers::TOL) return k;
    }
    return std::nullopt;
}

// One side cover of the i-th cabinet over `span` (its local heights): left
// out where it would face a cover already planned across a narrow gap or
// meet one at an inside corner, else planned.
void plan_side_cover(Planning& p, std::size_t i, bool left, const covers::Span& span, PlannedCovers& planned,
                     const std::vector<double>& stone) {
    CabinetPlan& c = p.out.cabinets[i];
    const double cover_t = p.settings.cover_t;
    const char* side = left ? "left" : "right";
    const auto& r = *c.rect;
    const double z0 = bottom_z(c);
    const covers::Span world{z0 + span.first, z0 + span.second};
    if (auto k = covers::facing_cover(planned.covers, r.origin, r.wdir, r.ddir, r.width, r.depth, side, world)) {
        p.info(util::format("Build: the %s cover of %s faces the cover of %s; it is left out", side, c.name,
                            planned.owners[*k]));
        c.covers_left_out.push_back(std::string(side) + " faces " + planned.owners[*k]);
        return;
    }
    // The ends face the closed corner, and the covers would meet in one
    // another's front. The later one is left out and its doors stop short of
    // the earlier cover, hinged away.
    const auto edge = covers::side_edge(r.origin, r.wdir, r.ddir, r.width, r.depth, side);
    if (const auto meets = inside_corner_cover(planned, edge, world)) {
        p.info(util::format("Build: the %s cover of %s meets the cover of %s at the inside corner; it is left out",
                            side, c.name, planned.owners[*meets]));
        c.covers_left_out.push_back(std::string(side) + " meets " + planned.owners[*meets]);
        c.spec.door_trim[left ? 0 : 1] = std::max(c.spec.door_trim[left ? 0 : 1], cover_t);
        if (!c.codes.hinge_left) c.codes.hinge_left = !left;
        return;
    }
    planned.add({edge, world}, c.name);
    (left ? c.cover_left : c.cover_right) = span;
    // An exposed end is covered inside the drawn line; a partial cover
    // stands proud of a carcass that the lower run still butts.
    if (span.first <= 1e-6) (left ? c.inset_left : c.inset_right) += cover_t;
    // A cover whose band before the doors would stand in a neighbour starts
    // at the carcass front instead.
    if (front_band_meets(p, c, left, world, stone)) {
        (left ? c.cover_flush_left : c.cover_flush_right) = true;
        p.info(util::format("Build: the %s cover of %s starts at its carcass front: before its doors it "
                            "would stand in a neighbour",
                            side, c.name));
    }
}

// Side covers, in pick order; one that would face a cover already planned
// across a narrow gap is left out.
void plan_side_covers(Planning& p, const Around& around, const std::vector<double>& stone) {
    const auto& walls = p.out.walls;
    PlannedCovers planned = strip_edges(p.out.cabinets);
    for (std::size_t i = 0; i < p.out.cabinets.size(); ++i) {
        const CabinetPlan& c = p.out.cabinets[i];
        if (!takes_covers(p, c)) continue;
        const auto& r = *c.rect;
        covers::SideSpans sp;
        try {
            sp = covers::side_spans(r.origin, r.wdir, r.ddir, r.width, r.depth, c.spec.height, around.others(i),
                                    p.settings.counter_t, walls);
        } catch (const std::exception&) {
            p.step_failed("Build: cover spans of " + c.name);
            continue;
        }
        for (const bool left : {true, false})
            if (const auto& span = left ? sp.left : sp.right) plan_side_cover(p, i, left, *span, planned, stone);
    }
}

// The partial covers as they will be built: standing proud of their
// cabinet's side line, on a cabinet left wide enough to keep them.
struct ProudCovers {
    std::vector<covers::PlannedCover> covers;
    std::vector<const CabinetPlan*> of;  // whose cover each is

    // Those of every cabinet but `c`: an upper's own partial cover over a
    // tall unit stands on its own side line, and takes nothing off it.
    std::vector<covers::PlannedCover> but(const CabinetPlan& c) const {
        std::vector<covers::PlannedCover> out;
        for (std::size_t k = 0; k < covers.size(); ++k)
            if (of[k] != &c) out.push_back(covers[k]);
        return out;
    }
};

ProudCovers proud_covers(const std::vector<CabinetPlan>& cabs) {
    ProudCovers proud;
    for (const auto& c : cabs) {
        if (!usable(c) || c.rect->width - c.inset_left - c.inset_right < MIN_CABINET_CM) continue;
        const auto& r = *c.rect;
        for (const bool left : {true, false}) {
            const auto& span = left ? c.cover_left : c.cover_right;
            if (!span || span->first <= 1e-6) continue;
            const double z0 = bottom_z(c);
            proud.covers.push_back({covers::side_edge(r.origin, r.wdir, r.ddir, r.width, r.depth, left ? "left" : "right"),
                                    covers::Span{z0 + span->first, z0 + span->second}});
            proud.of.push_back(&c);
        }
    }
    return proud;
}

// A drawn cover strip standing in an upper's drawn outline at a side,
// reaching above `z_from`.
bool strip_in_side(const std::vector<CabinetPlan>& cabs, const CabinetPlan& u, bool left, double z_from) {
    const auto& r = *u.rect;
    for (const auto& s : cabs) {
        if (!s.strip_span || s.strip_span->second <= z_from) continue;
        const util::Box b = covers::project_footprint(footprint(s), r.origin, r.wdir, r.ddir);
        if (std::min(r.depth, b[3]) - std::max(0.0, b[1]) < covers::ALIGN_FRAC * r.depth) continue;
        if (left ? b[2] > 0.05 && b[0] < covers::TOL : b[0] < r.width - 0.05 && b[2] > r.width - covers::TOL) return true;
    }
    return false;
}

// The bottom skin of the i-th cabinet, an upper stepped in by `inset`: it
// stops at a tall unit's flank cover, as the carcass does.
covers::SkinRecord skin_of(const Planning& p, std::size_t i, const covers::UpperInset& inset) {
    const CabinetPlan& c = p.out.cabinets[i];
    const auto& r = *c.rect;
    const double cover_t = p.settings.cover_t;
    const auto light = lighting_record(p, c);
    const double skin_in_left = inset.left ? cover_t : 0.0, skin_in_right = inset.right ? cover_t : 0.0;
    covers::SkinRecord s;
    s.rect = static_cast<std::int64_t>(i);
    s.pos = {r.origin[0] + skin_in_left * r.wdir[0], r.origin[1] + skin_in_left * r.wdir[1]};
    s.z = bottom_z(c);
    s.wdir = covers::Vec2{r.wdir[0], r.wdir[1]};
    s.ddir = covers::Vec2{r.ddir[0], r.ddir[1]};
    s.W = r.width - skin_in_left - skin_in_right;
    s.D = r.depth;
    s.margin = covers::bottom_front_margin(c.codes.gola.value_or(p.settings.gola_grip), light ? &*light : nullptr);
    s.t = cover_t;
    return s;
}

// Uppers: the step beside a tall unit's partial cover, and the bottom skin.
// The uppers stepped in, told once the widths are final.
std::vector<std::pair<std::size_t, covers::UpperInset>> plan_uppers(Planning& p, const Around& around) {
    auto& cabs = p.out.cabinets;
    const double cover_t = p.settings.cover_t;
    const ProudCovers proud = proud_covers(cabs);
    std::vector<std::pair<std::size_t, covers::UpperInset>> stepped;
    for (std::size_t i = 0; i < cabs.size(); ++i) {
        CabinetPlan& c = cabs[i];
        if (!usable(c) || c.kind || !c.spec.upper) continue;
        const auto& r = *c.rect;
        const double skin_t = takes_covers(p, c) ? cover_t : 0.0;
        auto inset = covers::upper_tall_inset(r.origin, r.wdir, r.ddir, r.width, r.depth, around.others(i), covers::TOL, skin_t);
        // The step is the cover's, or a drawn strip's standing in its side:
        // beside a tall unit that carries none on that flank (a fridge
        // surround's leg, covers off, a cover inside the tall unit's own
        // line) the upper keeps its drawn width.
        const double z_from = bottom_z(c) - skin_t + 0.01;
        const auto beside = proud.but(c);
        for (const bool left : {true, false}) {
            bool& side = left ? inset.left : inset.right;
            side = side && (covers::cover_on_side(beside, r.origin, r.wdir, r.ddir, r.width, r.depth,
                                                  left ? "left" : "right", z_from) ||
                            strip_in_side(cabs, c, left, z_from));
        }
        if (inset.left) c.inset_left += cover_t;
        if (inset.right) c.inset_right += cover_t;
        if (inset.left || inset.right) stepped.emplace_back(i, inset);
        if (takes_covers(p, c)) c.skin = skin_of(p, i, inset);
    }
    return stepped;
}

// A cabinet left with too little room for its carcass keeps its drawn width.
void keep_drawn_widths(std::vector<CabinetPlan>& cabs) {
    for (auto& c : cabs)
        if (usable(c) && c.rect->width - c.inset_left - c.inset_right < MIN_CABINET_CM &&
            (c.inset_left > 0 || c.inset_right > 0)) {
            c.built_lines.push_back(c.name + " is too narrow for its covers and filler zones; it is built at its "
                                             "drawn width without them");
            c.inset_left = c.inset_right = 0.0;
            c.cover_left.reset();
            c.cover_right.reset();
            c.spacer_left = c.spacer_right = 0.0;
        }
}

// A wall unit narrowed by a tall unit's cover is built narrower than drawn.
void tell_stepped(Planning& p, const std::vector<std::pair<std::size_t, covers::UpperInset>>& stepped) {
    const double cover_t = p.settings.cover_t;
    for (const auto& [i, inset] : stepped) {
        const CabinetPlan& c = p.out.cabinets[i];
        if (c.inset_left <= 0 && c.inset_right <= 0) continue;  // kept at its drawn width, told above
        const char* side = inset.left && inset.right ? "each" : inset.left ? "its left" : "its right";
        auto cm = [](double v) {  // to a tenth, without a trailing ".0"
            const double r = std::round(v * 10.0) / 10.0;
            return r == std::floor(r) ? util::format("%.0f", r) : util::format("%.1f", r);
        };
        // What else its width gives up: its own cover and filler zone, side by side.
        std::string own;
        for (const bool left : {true, false}) {
            const double rest = (left ? c.inset_left : c.inset_right) - ((left ? inset.left : inset.right) ? cover_t : 0.0);
            if (rest < 0.05) continue;
            const bool cover = (left ? c.cover_left : c.cover_right).has_value();
            const bool filler = (left ? c.spacer_left : c.spacer_right) > 0;
            const char* what = cover && filler ? "its own cover and filler take"
                               : filler        ? "its filler takes"
                                               : "its own cover takes";
            own += util::format(", and %s %s cm off its %s side", what, cm(rest), left ? "left" : "right");
        }
        p.warn(util::format("%s: the tall unit's cover beside it takes %s cm off %s side%s: it is built %s cm wide, "
                            "not %s",
                            sketch_codes::describe(c.where), cm(cover_t), side, own,
                            cm(c.rect->width - c.inset_left - c.inset_right), cm(c.rect->width)));
    }
}

}  // namespace

void plan_covers(Planning& p) {
    const std::vector<double> stone = stone_heights(p.out.cabinets);
    Around around = around_of(p.out.cabinets, stone);
    plan_strips(p, around);
    plan_fillers(p, around);
    p.out.walls = walls_of(p);
    plan_side_covers(p, around, stone);
    const auto stepped = plan_uppers(p, around);
    keep_drawn_widths(p.out.cabinets);
    tell_stepped(p, stepped);
}
}  // namespace morvel::batch_plan
