// Where the fronts and drawer-box parts of one cabinet go, as plain numbers:
// door leaves over a carcass opening, drawer box heights, spacing and depth,
// the five parts and three grooves of a drawer box, and overlay drawer fronts.
// Lengths in cm, cabinet-local: x across, y from the front face backwards,
// z up from the carcass underside.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/plan_geometry.h"

namespace morvel::front_sizing {

// How much taller a wall cabinet's leaves are, and how far they hang below.
inline constexpr double UPPER_DROP = 1.8;

// The drawer box's walls, bottom and grooves are plan boxes (x0, y0, x1, y1),
// minimum corner first, in a plane parallel to the floor.
using util::Box;

struct DoorLeaf {
    std::string name;
    double x = 0.0;
    double width = 0.0;
    double height = 0.0;
    bool hinge_left = true;
    bool operator==(const DoorLeaf&) const = default;
};

struct DoorLeaves {
    std::vector<DoorLeaf> leaves;  // left to right
    double drop = 0.0;             // z offset applied to every leaf after building
};

DoorLeaves door_leaves(double cab_width, double cab_height, bool double_leaf, bool upper, double x_base,
                       double side_gap, double center_gap, double top_gap,
                       std::optional<bool> hinge_left = std::nullopt, std::string_view base_name = "Cabinet_Door");

double drawer_floor_z(int index, double floor, double spacing, double height);

inline constexpr std::string_view HEIGHT_WARNING = "Warning: Drawer height too large. Using max: %.1fcm";
inline constexpr std::string_view DEPTH_WARNING = "Warning: Drawer depth exceeds max (%.1f). Using max.";
inline constexpr std::string_view TOO_LOW_WARNING =
    "Warning: Cabinet too low for %d drawer(s): %.1fcm inside, %.1fcm taken by the gaps. No drawers built.";

struct DrawerSizes {
    double height = 0.0;
    double spacing = 0.0;
    double width = 0.0;
    double depth = 0.0;
    std::vector<std::string> warnings;
    // False when the carcass is too low for any box: height is then 0 and the
    // caller builds no drawer box.
    bool fits = true;
};

// count must be at least 1 (std::invalid_argument otherwise). A wanted height
// or depth of none or 0 counts as not given.
DrawerSizes drawer_sizes(double cab_width, double cab_height, double cab_depth, double thick, int count,
                         double spacing, double slides, std::optional<double> wanted_height = std::nullopt,
                         std::optional<double> wanted_depth = std::nullopt);

// (tallest, deepest); tallest is 0 for a count of 0 or less.
std::pair<double, double> drawer_limits(double cab_height, double thick, int count, double spacing,
                                        double cab_depth);

// Where one box of a stack stands: its floor and height, and whether it is
// lower than the stack's boxes.
struct BoxPlace {
    double floor = 0.0;
    double height = 0.0;
    bool sized = false;
    bool operator==(const BoxPlace&) const = default;
};

// Each box of a stack kept within its band (bottom, height), one band per
// box from the bottom up: the height of its front, or of the face-frame
// opening it passes through as it is pulled. A box inside its band keeps its
// floor; one that reaches past it is moved into it (no lower than
// `floor_min`, no higher than `ceiling`, the carcass's inside), and one
// taller than what its band leaves is cut to that height. Only the boxes
// that need it move or shrink: the others keep the stack's place.
std::vector<BoxPlace> boxes_within(const std::vector<double>& floors, double height,
                                   const std::vector<std::pair<double, double>>& bands, double floor_min,
                                   double ceiling);

struct Wall {
    std::string suffix;  // "Front", "Back", "Left", "Right"
    Box rect{};
    double height = 0.0;
    double lift = 0.0;
    bool operator==(const Wall&) const = default;
};

struct Groove {
    std::string suffix;  // the wall it is cut into
    Box rect{};
    bool operator==(const Groove&) const = default;
};

struct DrawerBox {
    std::vector<Wall> walls;      // Front, Back, Left, Right
    Box bottom{};                // lies at groove_z, as thick as the bottom panel
    std::vector<Groove> grooves;  // Front, Left, Right
};

DrawerBox drawer_box(double x0, double width, double depth, double wall, double bottom, double groove_z,
                     double height);

struct FrontStack {
    double height = 0.0;
    std::vector<double> zs;  // bottom z of each front, lowest first
};

// The tallest box, at most `height`, that stands behind its own front when
// each box is raised to the foot of its front where the stack from `floor`
// (drawer_floor_z) puts it lower: front n is `bands[n]` (bottom, height), and
// no box reaches above `ceiling`. 0 or less when some front leaves no room.
double box_height_behind(const std::vector<std::pair<double, double>>& bands, double floor, double spacing,
                         double height, double ceiling);

// count must be at least 1 (std::invalid_argument otherwise).
FrontStack drawer_front_stack(int count, double cab_height, double top_gap, double spacing);

}  // namespace morvel::front_sizing
