/*
 * Divides a cabinet's height into stacked fronts separated by horizontal channels, then stretches
 * the fronts over those channels. Each layout first solves for an equal or proportional bare
 * height, then widens it into bands of (bottom, height) using the shared overlap rule. Results are
 * plain numbers measured up from z 0, and no state is kept between calls.
 */
#include "morvel/pure/construction/gola.h"

#include <algorithm>

namespace morvel::gola {

// A channel between two fronts is covered from both sides, so each takes half of what stays
// hidden; one with a single front below gives it all. Height 5 with 3 visible yields 1 and 2.
// Clamped to 0 when visible exceeds height.
std::pair<double, double> overlaps(double height, double visible) {
    const double mid = std::max((height - visible) / 2.0, 0.0);
    const double top = std::max(height - visible, 0.0);
    return {mid, top};
}

double door_top_gap(double cab_thickness, double visible) { return cab_thickness + visible; }

// Here gola_z is the channel's top edge, unlike the channel positions returned below, which are
// bottoms.
std::pair<double, double> split_door_edges(double gola_z, double height, double visible) {
    const double mid = overlaps(height, visible).first;
    return {gola_z - height + mid, gola_z - mid};
}

Grid alu_grid(double cab_height, double gola_h, double gap) {
    // Two large fronts and one half as high share this, hence 2.5; the second channel's height
    // stays free above the small front.
    const double avail = cab_height - (2.0 * gola_h + gap);
    const double large = avail / 2.5;
    const double small = large * 0.5;
    const double z0 = 0.0;
    const double z1 = z0 + large + gola_h;
    const double z2 = z1 + large + gap;
    return {{z0, z1, z2}, {large, large, small}};
}

AluFronts alu_front_bands(double cab_height, double cab_thickness, double gola_h, double visible, double gap) {
    Grid g = alu_grid(cab_height, gola_h, gap);
    const double mid_ov = overlaps(gola_h, visible).first;
    const auto& z = g.z_list;
    const auto& h = g.front_h_list;
    std::vector<Band> bands = {
        {z[0], h[0] + mid_ov},
        {z[1] - mid_ov, h[1] + mid_ov},
        {z[2], cab_height - cab_thickness - visible - z[2]},
    };
    // The bands must be computed before these moves, since z and h refer into g.
    return {std::move(g.z_list), std::move(g.front_h_list), std::move(bands)};
}

std::pair<double, double> alu_channels(double cab_height, double cab_thickness, const std::vector<double>& z_list,
                                       const std::vector<double>& h_list, double gola_h) {
    return {z_list.at(0) + h_list.at(0), cab_height - cab_thickness - gola_h};
}

FrontLayout wood_front_layout(double cab_height, double cab_thickness, int drawer_count, double gola_h,
                              double visible) {
    if (drawer_count < 1) return {};
    const double block_h = cab_height - cab_thickness;
    const double f_h = (block_h - drawer_count * gola_h) / drawer_count;
    // The non-positive height is still returned, with empty lists.
    if (f_h <= 0) return {f_h, {}, {}};
    const auto [mid_ov, top_ov] = overlaps(gola_h, visible);
    FrontLayout out{f_h, {}, {}};
    for (int i = 0; i < drawer_count; ++i) {
        const double z0 = i * (f_h + gola_h);
        out.chans.push_back(z0 + f_h);
        // With block_h 70, two drawers, channel 5 and 3 visible, f_h is 30 and the bands are (0,
        // 31) and (34, 33).
        const double draw_z = i > 0 ? z0 - mid_ov : z0;
        const double top_edge = i == drawer_count - 1 ? z0 + f_h + top_ov : z0 + f_h + mid_ov;
        out.bands.emplace_back(draw_z, top_edge - draw_z);
    }
    return out;
}

FrontLayout tower_front_layout(double block_h, int drawer_count, double gola_h, double visible) {
    if (drawer_count < 1) return {};
    // No channel lies above the top front, which therefore ends exactly at block_h.
    const int n_chan = drawer_count - 1;
    const double f_h = (block_h - n_chan * gola_h) / drawer_count;
    if (f_h <= 0) return {f_h, {}, {}};
    const double mid_ov = overlaps(gola_h, visible).first;
    FrontLayout out{f_h, {}, {}};
    for (int i = 0; i < drawer_count; ++i) {
        const double z0 = i * (f_h + gola_h);
        const double draw_z = i > 0 ? z0 - mid_ov : z0;
        const double top_edge = i < drawer_count - 1 ? z0 + f_h + mid_ov : z0 + f_h;
        out.bands.emplace_back(draw_z, top_edge - draw_z);
        if (i < drawer_count - 1) out.chans.push_back(z0 + f_h);
    }
    return out;
}

}  // namespace morvel::gola
