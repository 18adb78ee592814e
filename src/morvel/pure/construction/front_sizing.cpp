/*
 * Works out sizes and positions for door leaves, drawer fronts and drawer boxes as plain
 * arithmetic, with no state kept between calls. A drawer stack is first divided evenly over the
 * free height; its boxes can then be shifted or shortened to stand within the bands given for
 * them. Limits that cut a requested drawer size come back as flags or warnings beside the result,
 * whereas a count below one throws in the functions that divide by it unguarded.
 */
#include "morvel/pure/construction/front_sizing.h"

#include <algorithm>
#include <stdexcept>

#include "util/format.h"

namespace morvel::front_sizing {

DoorLeaves door_leaves(double cab_width, double cab_height, bool double_leaf, bool upper, double x_base,
                       double side_gap, double center_gap, double top_gap, std::optional<bool> hinge_left,
                       std::string_view base_name) {
    const int count = double_leaf ? 2 : 1;
    // A width of 60 with side gaps of 0.2 and a centre gap of 0.4 gives two leaves of 29.6,
    // starting 0.2 and 30.2 from x_base.
    const double width = (cab_width - 2 * side_gap - (double_leaf ? center_gap : 0.0)) / count;
    const double height = cab_height - top_gap + (upper ? UPPER_DROP : 0.0);
    DoorLeaves out;
    for (int i = 0; i < count; ++i) {
        DoorLeaf leaf;
        leaf.name = double_leaf ? util::format("%s_%s", base_name, i + 1) : std::string(base_name);
        leaf.x = (x_base + side_gap) + i * (width + center_gap);
        leaf.width = width;
        leaf.height = height;
        // A pair ignores hinge_left: its first leaf hinges left and its second right. A single
        // leaf hinges left unless told otherwise.
        leaf.hinge_left = double_leaf ? (i == 0) : hinge_left.value_or(true);
        out.leaves.push_back(std::move(leaf));
    }
    // Equals the height added above with its sign turned, so a leaf started at this offset still
    // ends at cab_height - top_gap.
    out.drop = upper ? -UPPER_DROP : 0.0;
    return out;
}

std::optional<double> alu_profile_for(double width, double height, double asked) {
    auto pane = [&](double profile) {
        // The small allowance keeps a pane of exactly the minimum size from failing through
        // rounding.
        return std::min(width, height) - 2.0 * profile >= MIN_GLASS_PANE - 1e-9;
    };
    if (pane(asked)) return asked;
    // The fallback is tried only when it is narrower than the profile asked for, as a wider one
    // would leave even less glass.
    if (asked > ALU_NARROW_PROFILE && pane(ALU_NARROW_PROFILE)) return ALU_NARROW_PROFILE;
    return std::nullopt;
}

double drawer_floor_z(int index, double floor, double spacing, double height) {
    // There is one gap below the first box and one between neighbours: floor 2, spacing 3 and
    // height 10 put index 1 at 2 + 6 + 10 = 18.
    return floor + spacing * (index + 1) + height * index;
}

BoxStack drawer_box_stack(int count, double room, double spacing, std::optional<double> wanted_height) {
    if (count < 1) throw std::invalid_argument("drawer count must be at least 1");
    BoxStack out{count, 0.0, spacing, false};
    const double gaps = spacing * (count + 1);
    // Zero or negative when the gaps alone use up the room; nothing here clamps it, so callers
    // must check the height.
    const double tallest = (room - gaps) / count;
    if (wanted_height && *wanted_height != 0.0) {
        double height = *wanted_height;
        if (count * height + gaps > room) {
            height = tallest;
            out.cut = true;
        }
        const double spare = room - (count * height + gaps);
        // Spare height is shared among all count + 1 gaps. With room 68, three boxes of 15 and
        // spacing 2, the spare 15 adds 3.75 to each gap. A single box keeps its spacing and leaves
        // the spare above it.
        const double step = (spare > 0 && count > 1) ? spare / (count + 1) : 0.0;
        out.height = height;
        out.spacing = spacing + step;
    } else {
        out.height = tallest;
    }
    return out;
}

namespace {

// The tallest box, at most the stack's, that stands in every band with each
// box raised to its band's foot where the stack puts it lower: one lower
// than that foot stands on the stack's floor, which a lower box only lowers.
double one_height(const BoxStack& stack, double floor, const std::vector<std::pair<double, double>>& bands,
                  double ceiling) {
    double fits = stack.height;
    for (std::size_t n = 0; n < bands.size(); ++n) {
        const auto [bottom, tall] = bands[n];
        const double lo = std::max(bottom, stack.floor_z(static_cast<int>(n), floor));
        fits = std::min(fits, std::min(bottom + tall, ceiling) - lo);
    }
    // Can be zero or negative when a band leaves no height; boxes_behind then skips the fitting to
    // bands in OneHeight mode.
    return fits;
}

}  // namespace

std::vector<BoxPlace> boxes_behind(const BoxStack& stack, double floor,
                                   const std::vector<std::pair<double, double>>& bands, double floor_min,
                                   double ceiling, BoxFit fit) {
    constexpr double eps = 1e-9;
    BoxStack at = stack;
    if (fit == BoxFit::OneHeight && !bands.empty()) at.height = one_height(stack, floor, bands, ceiling);
    const double height = at.height;
    std::vector<BoxPlace> out;
    out.reserve(static_cast<std::size_t>(std::max(at.count, 0)));
    for (int i = 0; i < at.count; ++i) {
        const auto n = static_cast<std::size_t>(i);
        BoxPlace b{at.floor_z(i, floor), height, false};
        // Boxes beyond the end of the band list keep the place the stack gives them.
        if (n < bands.size() && (fit == BoxFit::EachBox || height > 0.0)) {
            const double lo = std::max(bands[n].first, floor_min);
            const double hi = std::min(bands[n].first + bands[n].second, ceiling);
            if (b.floor < lo - eps || b.floor + height > hi + eps) {
                // A box that fits its band is only moved, otherwise it is cut to the band. A box
                // of 10 at floor 5 moves to 8 in a band from 8 to 28, but in a band from 8 to 14
                // it becomes 6 high and is marked sized.
                if (hi - lo >= height - eps) {
                    b.floor = std::clamp(b.floor, lo, hi - height);
                } else {
                    b.floor = lo;
                    b.height = hi - lo;
                    b.sized = true;
                }
            }
        }
        out.push_back(b);
    }
    return out;
}

int drawers_with_room(int wanted, const std::function<std::vector<std::pair<double, double>>(int)>& bands_of,
                      double floor_min, double ceiling, double least) {
    for (int n = wanted; n >= 1; --n) {
        // Bands are asked for again at each count because they may change with it. The first count
        // whose bands all leave more than `least` wins; an empty band list passes at once.
        const auto bands = bands_of(n);
        if (std::all_of(bands.begin(), bands.end(), [&](const std::pair<double, double>& b) {
                return std::min(b.first + b.second, ceiling) - std::max(b.first, floor_min) > least + 1e-9;
            }))
            return n;
    }
    return 0;
}

DrawerSizes drawer_sizes(double cab_width, double cab_height, double cab_depth, double thick, int count,
                         double spacing, double slides, std::optional<double> wanted_height,
                         std::optional<double> wanted_depth) {
    if (count < 1) throw std::invalid_argument("drawer count must be at least 1");
    DrawerSizes out;
    const double room = cab_height - 2 * thick;
    const bool want_d = wanted_depth && *wanted_depth != 0.0;
    // Stacked without the wanted height first, to learn whether any box fits: room 16 with five
    // boxes and spacing 4 needs 24 for gaps alone, so the height is negative.
    const BoxStack filled = drawer_box_stack(count, room, spacing);
    double height;
    if (filled.height <= 0.0) {
        // No room for any box: say so and build nothing of negative size.
        height = 0.0;
        out.fits = false;
        out.warnings.push_back(util::format(TOO_LOW_WARNING, count, room, spacing * (count + 1)));
    } else {
        const BoxStack stack = drawer_box_stack(count, room, spacing, wanted_height);
        height = stack.height;
        // Takes over the widened gaps, so the returned spacing matches the returned height.
        spacing = stack.spacing;
        if (stack.cut) out.warnings.push_back(util::format(HEIGHT_WARNING, height));
    }
    const double deepest = cab_depth - thick;
    const double depth = want_d ? std::min(*wanted_depth, deepest) : deepest;
    if (want_d && *wanted_depth > deepest) out.warnings.push_back(util::format(DEPTH_WARNING, deepest));
    out.height = height;
    out.spacing = spacing;
    // Both side panels and a slide on each side come off: 60 wide with thickness 2 and slides 1
    // leaves 54.
    out.width = cab_width - 2 * thick - 2 * slides;
    out.depth = depth;
    return out;
}

std::pair<double, double> drawer_limits(double cab_height, double thick, int count, double spacing,
                                        double cab_depth) {
    // The same height drawer_box_stack reaches when none is wanted, but a count below one yields 0
    // instead of throwing.
    const double tallest = count > 0 ? (cab_height - 2 * thick - spacing * (count + 1)) / count : 0.0;
    return {tallest, cab_depth - thick};
}

DrawerBox drawer_box(double x0, double width, double depth, double wall, double bottom, double groove_z,
                     double height) {
    const double g = wall / 2;
    const double xl = x0 + wall, xr = x0 + width - wall;
    const double yf = wall, yb = depth - wall;
    // The back wall starts at the top of the bottom panel and loses that much height, so its upper
    // edge stays level with the other walls.
    const double lift = groove_z + bottom;
    DrawerBox box;
    box.walls = {
        {"Front", {x0, 0.0, x0 + width, wall}, height, 0.0},
        {"Back", {x0, yb, x0 + width, depth}, height - lift, lift},
        {"Left", {x0, yf, xl, yb}, height, 0.0},
        {"Right", {xr, yf, x0 + width, yb}, height, 0.0},
    };
    // The panel enters the front and side walls by half their thickness but stops at the back
    // wall's inner face, hence no groove there. Width 50, depth 40 and wall 2 from x0 = 0 give a
    // panel from (1, 1) to (49, 38).
    box.bottom = {xl - g, yf - g, xr + g, yb};
    box.grooves = {
        {"Front", {xl - g, yf - g, xr + g, yf}},
        {"Left", {xl - g, yf, xl, yb}},
        {"Right", {xr, yf, xr + g, yb}},
    };
    return box;
}

FrontStack drawer_front_stack(int count, double cab_height, double top_gap, double spacing) {
    if (count < 1) throw std::invalid_argument("front count must be at least 1");
    FrontStack out;
    // Gaps lie only between fronts, with the first at 0: height 80, top gap 2 and three fronts
    // spaced 3 apart give 24 each, at 0, 27 and 54, ending at 78.
    out.height = (cab_height - top_gap - (count - 1) * spacing) / count;
    for (int i = 0; i < count; ++i) out.zs.push_back(i * (out.height + spacing));
    return out;
}

}  // namespace morvel::front_sizing
