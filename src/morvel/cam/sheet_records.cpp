#include "morvel/cam/sheet_records.h"

#include <cmath>

#include "morvel/cam/part_records.h"
#include "morvel/core/log.h"
#include "morvel/documents/naming.h"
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

SheetRecords _sheet_from_board(const Box& board_bb, const std::vector<std::pair<Part, Box>>& parts) {
    using detail::CM2MM;
    const Corner& bl = board_bb.lo;
    const Corner& bh = board_bb.hi;
    SheetRecords out;
    auto& rects = out.sheet.rectangles;
    rects.reserve(parts.size());  // the map keys point into it: no reallocation after this
    std::vector<std::pair<std::size_t, dxf::PartFeatures>> entries;
    for (const auto& [occ, pbb] : parts) {
        const PartTags tags = _part_tags(occ);
        const util::OrderedJson& nest = *tags.nest;
        std::string name;
        if (auto it = nest.find("name"); it != nest.end() && it->is_string()) name = it->get<std::string>();
        if (name.empty()) name = occ.component_name();
        const double x = (pbb.lo[0] - bl[0]) * CM2MM, y = (pbb.lo[1] - bl[1]) * CM2MM;
        const double w = (pbb.hi[0] - pbb.lo[0]) * CM2MM, h = (pbb.hi[1] - pbb.lo[1]) * CM2MM;
        const auto rot = nest.find("rotated");
        const bool rotated = rot != nest.end() && rot->is_boolean() && rot->get<bool>();
        std::optional<double> turns;
        if (auto it = nest.find("turns"); it != nest.end() && it->is_number()) turns = it->get<double>();
        rects.push_back(detail::Rect(x, y, w, h, std::move(name), rotated, turns));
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

}  // namespace morvel::machining_setup
