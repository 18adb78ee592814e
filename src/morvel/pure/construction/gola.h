// Fronts laid out around gola channels (handle-less grip channels): where
// each channel sits and where each front starts and ends. Lengths in cm, z
// cabinet-local from the carcass bottom (the drawer block's own z = 0 for
// tower_front_layout).
#pragma once

#include <utility>
#include <vector>

namespace morvel::gola {

// Plain gap between the middle and the top front of the aluminium drawer set.
inline constexpr double ALU_PLAIN_GAP = 0.4;

// (draw_z, draw_h): bottom and height of one physical front, overlaps included.
using Band = std::pair<double, double>;

// Nominal zones of the aluminium set: bottom z and height of each.
struct Grid {
    std::vector<double> z_list;
    std::vector<double> front_h_list;
};

struct AluFronts {
    std::vector<double> z_list;
    std::vector<double> front_h_list;
    std::vector<Band> bands;  // Bottom, Middle, Top
};

struct FrontLayout {
    double f_h = 0.0;           // nominal front height (non-positive: does not fit)
    std::vector<Band> bands;    // one per drawer from the bottom up; empty when none fits
    std::vector<double> chans;  // bottom z of each channel, ascending
};

// (mid, top): overlap per front at a C channel, overlap of the front below
// the J channel; never negative.
std::pair<double, double> overlaps(double height, double visible);
double door_top_gap(double cab_thickness, double visible);
std::pair<double, double> split_door_edges(double gola_z, double height, double visible);
Grid alu_grid(double cab_height, double gola_h, double gap = ALU_PLAIN_GAP);
AluFronts alu_front_bands(double cab_height, double cab_thickness, double gola_h, double visible,
                          double gap = ALU_PLAIN_GAP);
// (mid_z, top_z): bottom z of the C channel and of the J channel cut.
std::pair<double, double> alu_channels(double cab_height, double cab_thickness, const std::vector<double>& z_list,
                                       const std::vector<double>& h_list, double gola_h);
FrontLayout wood_front_layout(double cab_height, double cab_thickness, int drawer_count, double gola_h,
                              double visible);
FrontLayout tower_front_layout(double block_h, int drawer_count, double gola_h, double visible);

}  // namespace morvel::gola
