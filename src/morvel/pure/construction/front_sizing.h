// Where the fronts and drawer-box parts of one cabinet go, as plain numbers:
// door leaves over a carcass opening, drawer box heights, spacing and depth,
// the five parts and three grooves of a drawer box, and overlay drawer fronts.
// Lengths in cm, cabinet-local: x across, y from the front face backwards,
// z up from the carcass underside.
#pragma once

#include <array>
#include <functional>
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

// The aluminium profile a glass leaf `width` x `height` is framed in: the
// one asked for where its rails and stiles leave a pane at least
// MIN_GLASS_PANE each way, else the narrow profile where that does; none
// where neither does (the leaf is built solid). A profile no wider than the
// narrow one is kept or none.
inline constexpr double ALU_NARROW_PROFILE = 2.0;
inline constexpr double MIN_GLASS_PANE = 1.0;
std::optional<double> alu_profile_for(double width, double height, double asked);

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

// One drawer column's boxes: `count` boxes of one height, with one spacing
// under, between and over them.
struct BoxStack {
    int count = 0;
    double height = 0.0;   // 0 or less: the room leaves no box
    double spacing = 0.0;  // possibly more than asked, the spare height spread
    bool cut = false;      // the wanted height did not fit and was cut to the room's
    // z of box n's bottom, the stack standing on `floor`.
    double floor_z(int n, double floor) const { return drawer_floor_z(n, floor, spacing, height); }
};

// The boxes of a column `room` high inside (between the surface it stands
// on and the underside above it). Without a wanted height (none or 0) they
// fill it; one that fits is kept, and for two or more boxes the height it
// leaves over is spread evenly over the count + 1 gaps; one that does not
// fit is cut to the filling height. count must be at least 1
// (std::invalid_argument otherwise).
BoxStack drawer_box_stack(int count, double room, double spacing,
                          std::optional<double> wanted_height = std::nullopt);

// Where one box of a stack stands: its floor and height, and whether it is
// lower than the stack's boxes.
struct BoxPlace {
    double floor = 0.0;
    double height = 0.0;
    bool sized = false;
    bool operator==(const BoxPlace&) const = default;
};

// How a stack whose boxes would reach past their fronts is mended: each box
// on its own (moved into its band, and only a box taller than its band cut
// to it), or all to the one height that stands in every band.
enum class BoxFit { EachBox, OneHeight };

// A box pulls out with its front, so it stands behind it: within its band
// (bottom, height), one band per box from the bottom up (the box's front, or
// the face-frame opening it passes through), and inside the carcass, no
// lower than `floor_min` and no higher than `ceiling`. The stack stands on
// `floor` (BoxStack::floor_z). A box inside its band keeps the stack's
// floor; one that reaches past it is moved into it. Where a band is lower
// than the box, EachBox cuts that box to the band (`sized`); OneHeight first
// takes, for the whole stack, the tallest height that stands in every band
// with each box raised to its band's foot where the stack puts it lower,
// stacks the boxes again at that height and then moves each into its band
// (that height is 0 or less when some band leaves no room). Boxes past the
// last band keep the stack's place.
std::vector<BoxPlace> boxes_behind(const BoxStack& stack, double floor,
                                   const std::vector<std::pair<double, double>>& bands, double floor_min,
                                   double ceiling, BoxFit fit = BoxFit::EachBox);

// The most drawers, `wanted` or fewer, whose every box has room behind its
// own front: `bands_of(n)` gives the fronts of n drawers (bottom, height)
// from the bottom up, and a box needs more than `least` (its groove heights)
// between its front's foot, no lower than `floor_min`, and its top, no higher
// than `ceiling` (the carcass's inside). 0 where not even one has.
int drawers_with_room(int wanted, const std::function<std::vector<std::pair<double, double>>(int)>& bands_of,
                      double floor_min, double ceiling, double least);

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

// `count` equal fronts from the carcass floor up to `top_gap` under the
// carcass top (`cab_height`), `spacing` between them. count must be at least
// 1 (std::invalid_argument otherwise).
FrontStack drawer_front_stack(int count, double cab_height, double top_gap, double spacing);

}  // namespace morvel::front_sizing
