#include "morvel/cam/sheet_records.h"

#include <cmath>
#include <map>
#include <regex>

#include "morvel/cam/part_geometry.h"
#include "morvel/cam/part_records.h"
#include "morvel/cam/pocket_ops.h"
#include "morvel/cam/run_context.h"
#include "morvel/core/log.h"
#include "trade/naming.h"
#include "orvane/nest_frame.h"
#include "util/files.h"
#include "util/text.h"
#include "util/numeric.h"

namespace morvel::machining_setup {

namespace dxf = orvane::dxf;

namespace detail {

dxf::SheetRect Rect(double x, double y, double w, double h, std::string name, bool rotated,
                    std::optional<double> turns) {
    dxf::SheetRect r;
    r.x = x;
    r.y = y;
    r.width = w;
    r.height = h;
    r.name = std::move(name);
    r.rotated = rotated;
    if (!turns || !std::isfinite(*turns) || std::abs(*turns) > 9.0e15)
        r.turns = rotated ? 1 : 0;
    else
        r.turns = util::floormod(static_cast<std::int64_t>(std::trunc(*turns)), std::int64_t{4});
    return r;
}

}  // namespace detail

namespace {

// A part's bodies; a failing read is logged and ends the list there.
std::vector<Ptr<fusion::BRepBody>> bodies_of(const Part& occ) {
    std::vector<Ptr<fusion::BRepBody>> out;
    log::best_effort("CAM: the bodies of a part for its sheet drawing", [&] {
        const std::size_t n = occ.body_count();
        for (std::size_t i = 0; i < n; ++i)
            if (auto b = occ.body(i)) out.push_back(b);
    });
    return out;
}

// The outline the part is cut along, in sheet mm, when it is not a
// rectangle (an L-shaped part's six corners); empty for a rectangle and
// when no body gives a ring.
util::Ring cut_outline(ReadCaches* caches, const std::vector<Ptr<fusion::BRepBody>>& bodies, const Corner& bl) {
    using detail::CM2MM;
    for (const auto& b : bodies) {
        const auto ring = _bottom_outline_ring(caches, b);
        if (!ring || ring->size() < 3) continue;
        if (toolpath_rules::rect_from_ring(*ring)) return {};
        util::Ring pts;
        for (const auto& p : *ring) pts.push_back({(p[0] - bl[0]) * CM2MM, (p[1] - bl[1]) * CM2MM});
        if (pts.size() > 1 && pts.front() == pts.back()) pts.pop_back();
        return pts;
    }
    return {};
}

// The openings the part's cutout follows through it (inner loops of its
// underside that show on its top face: a sink's, a hob's), each a closed
// ring in sheet mm: straight edges as their corners, a full circle as a
// polygon of 72 sides on its box. A loop of other curves is left out with a
// warning in the log (its geometry is not read here).
std::vector<util::Ring> opening_rings(ReadCaches* caches, const std::vector<Ptr<fusion::BRepBody>>& bodies,
                                     const Corner& bl, const std::string& part) {
    using detail::CM2MM;
    std::vector<util::Ring> out;
    const auto sheet = [&](double x, double y) { return util::Vec2{(x - bl[0]) * CM2MM, (y - bl[1]) * CM2MM}; };
    for (const auto& b : bodies) {
        const auto seeds = _bottom_profile_edges(caches, b);
        for (const auto& loop : seeds->inner_loops) {
            log::best_effort("CAM: an opening of " + part + " for its sheet drawing", [&] {
                const auto& segs = loop.segments();
                util::Ring ring;
                if (segs.size() == 1 && segs[0].kind == "circle" && loop.box) {
                    const auto& [x0, y0, x1, y1] = *loop.box;
                    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, r = segs[0].diameter / 2;
                    constexpr int SIDES = 72;
                    for (int k = 0; k < SIDES; ++k) {
                        const double a = 2 * M_PI * k / SIDES;
                        ring.push_back(sheet(cx + r * std::cos(a), cy + r * std::sin(a)));
                    }
                } else {
                    std::vector<toolpath_rules::Segment> lines;
                    for (const auto& sg : segs) {
                        if (sg.kind != "line") {
                            log::get_logger().warning(
                                "CAM: an opening of %s has curved edges; the sheet drawing leaves it out", part);
                            return;
                        }
                        lines.push_back(sg.line);
                    }
                    const auto chained = _chain_ring(lines);
                    if (!chained) {
                        log::get_logger().warning(
                            "CAM: an opening of %s does not close into one ring; the sheet drawing leaves it out", part);
                        return;
                    }
                    for (const auto& p : *chained) ring.push_back(sheet(p[0], p[1]));
                }
                out.push_back(std::move(ring));
            });
        }
    }
    return out;
}

// The groove and slot floors the machining finds in the part's geometry,
// each as the box of its floor's outer loop on its depth's layer (sheet mm).
std::vector<orvane::dxf::Polyline> geometry_pockets(ReadCaches* caches,
                                                    const std::vector<Ptr<fusion::BRepBody>>& bodies,
                                                    const Corner& bl) {
    using detail::CM2MM;
    std::vector<orvane::dxf::Polyline> out;
    for (const auto& b : bodies) {
        for (const auto& floor : _geometric_pockets(caches, b).floors) {
            log::best_effort("CAM: a groove floor for the sheet drawing", [&] {
                const auto loops = _face_loops(caches, floor.floor_face);
                for (const auto& lp : *loops) {
                    if (!lp.outer || !lp.box) continue;
                    const auto& [x0, y0, x1, y1] = *lp.box;
                    const double a = (x0 - bl[0]) * CM2MM, c = (x1 - bl[0]) * CM2MM;
                    const double d = (y0 - bl[1]) * CM2MM, e = (y1 - bl[1]) * CM2MM;
                    out.push_back({orvane::dxf::pocket_layer(floor.depth_cm, false), {{a, d}, {c, d}, {c, e}, {a, e}}, true});
                    break;
                }
            });
        }
    }
    return out;
}

}  // namespace

SheetRecords _sheet_from_board(ReadCaches* caches, const util::WorldBox& board_bb,
                               const std::vector<std::pair<Part, util::WorldBox>>& parts) {
    using detail::CM2MM;
    const Corner bl{board_bb[0], board_bb[1], board_bb[2]};
    const Corner bh{board_bb[3], board_bb[4], board_bb[5]};
    SheetRecords out;
    auto& rects = out.sheet.rectangles;
    rects.reserve(parts.size());  // the map keys point into it: no reallocation after this
    std::vector<std::pair<std::size_t, dxf::PartFeatures>> entries;
    for (const auto& [occ, pbb] : parts) {
        const PartTags tags = _part_tags(caches, occ);
        const util::OrderedJson& nest = *tags.nest;
        std::string name;
        if (auto it = nest.find("name"); it != nest.end() && it->is_string()) name = it->get<std::string>();
        if (name.empty()) name = occ.component_name();
        // Named as the board's labels name it: "cabinet / part".
        if (auto it = nest.find("cabinet"); it != nest.end() && it->is_string()) {
            const std::string cabinet = it->get<std::string>();
            if (!cabinet.empty() && name.find(cabinet) == std::string::npos) name = cabinet + " / " + name;
        }
        const double x = (pbb[0] - bl[0]) * CM2MM, y = (pbb[1] - bl[1]) * CM2MM;
        const double w = (pbb[3] - pbb[0]) * CM2MM, h = (pbb[4] - pbb[1]) * CM2MM;
        const auto rot = nest.find("rotated");
        const bool rotated = rot != nest.end() && rot->is_boolean() && rot->get<bool>();
        std::optional<double> turns;
        if (auto it = nest.find("turns"); it != nest.end() && it->is_number()) turns = it->get<double>();
        rects.push_back(detail::Rect(x, y, w, h, std::move(name), rotated, turns));
        const auto bodies = bodies_of(occ);
        rects.back().outline = cut_outline(caches, bodies, bl);
        rects.back().geometry_pockets = geometry_pockets(caches, bodies, bl);
        rects.back().openings = opening_rings(caches, bodies, bl, *rects.back().name);
        if (tags.feats->empty() || !nest.contains("bmin") || !nest.contains("bmax")) continue;
        // The records are placed by the one frame rule of nested parts: the
        // writer mirrors a flipped part's records itself (SheetRect::flipped),
        // so the flag is passed on and nothing is mirrored here. A record that
        // does not say how its part lies (laid by its longest edge, a box
        // inside out, a turn count or flag of another kind) places nothing.
        std::string why;
        const auto placed = orvane::nest_frame::from_nest_record(nest, &why);
        if (!placed) {
            log::get_logger().warning("CAM: the feature records of %s are left off the sheet drawing: %s",
                                      *rects.back().name, why);
            continue;
        }
        rects.back().flipped = placed->flipped;
        entries.push_back({rects.size() - 1, {placed->bmin, placed->bmax, tags.feats->get<std::vector<util::OrderedJson>>()}});
    }
    for (auto& [i, features] : entries) out.feats_map[&rects[i]] = std::move(features);
    out.sheet.width = (bh[0] - bl[0]) * CM2MM;
    out.sheet.height = (bh[1] - bl[1]) * CM2MM;
    out.sheet.thickness = (bh[2] - bl[2]) * CM2MM;
    return out;
}

SheetRecords _read_sheet(ReadCaches* caches, const PickedSheet& sheet) {
    if (caches) caches->new_sheet();
    return _sheet_from_board(caches, sheet.board_bb, sheet.parts);
}

std::string _safe_name(std::string_view s) {
    auto ok = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    };
    std::string out = naming::replace_runs(s, ok, '_');
    out = util::strip(util::fit_name(util::strip(out, "_"), 100), "_");
    if (out.find_first_not_of('.') == std::string::npos) return "Morvel";
    return out;
}

std::vector<std::string> _sheet_stems(const std::vector<std::pair<std::string, std::string>>& boards) {
    std::vector<std::string> layouts;
    for (const auto& b : boards) layouts.push_back(b.first);
    std::map<std::string, std::string> tag_of;
    for (auto& [layout, tag] : naming::unique_tags(layouts)) tag_of[layout] = tag;
    std::vector<std::string> out;
    for (const auto& [layout, board] : boards) {
        static const std::regex numbered("Sheet_([0-9]{1,6})(\\D.*)?");
        std::smatch m;
        if (std::regex_match(board, m, numbered) && std::stoll(m[1].str()) > 0)
            out.push_back(_safe_name(naming::board_code(tag_of.at(layout), std::stoll(m[1].str()))));
        else
            out.push_back(_safe_name(board));
    }
    return out;
}

}  // namespace morvel::machining_setup
