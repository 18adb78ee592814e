// The spacer a drawer slide sits on behind a face frame, made of the boards
// the shop stocks. The frame's stile stands proud of the carcass side (or
// divider) by a gap that seldom is a board's thickness (22.1 mm beside a
// 16 mm side under a 38.1 mm stile, 11.05 mm beside a divider), so the
// spacer is the stack of stocked layers that fills the gap: at least the gap
// less FILL_TOLERANCE_CM, as little more as the stock allows, then of as few
// layers as can. A stack thicker than the gap sets the slide that much
// inside the stile, and the drawer box that much narrower.
//
// Lengths in cm. Pure: no host calls.
#pragma once

#include <string>
#include <vector>

namespace morvel::slide_spacer {

// A gap this thin or thinner gets no spacer: the slide bears on the panel.
inline constexpr double NO_SPACER_CM = 0.05;
// A stack this much thinner than the gap fills it all the same (0.1 mm).
inline constexpr double FILL_TOLERANCE_CM = 0.01;
// The most layers one spacer is glued up from.
inline constexpr int MAX_LAYERS = 4;

struct Stack {
    double gap = 0.0;            // what the frame leaves
    std::vector<double> layers;  // thickest first; empty: no spacer
    double thickness() const;    // the layers together
    // Thickness less gap: > 0 sets the slide inside the stile, < 0 behind it.
    double difference() const { return layers.empty() ? 0.0 : thickness() - gap; }
    // Whether the stack fills the gap to FILL_TOLERANCE_CM either way.
    bool fills() const;
    bool operator==(const Stack&) const = default;
};

// The spacer for `gap`, of the thicknesses in `stocked` (cm, any order;
// those not positive and finite are passed over). None (no layers) for a gap
// of NO_SPACER_CM or less, or no stock to make it of. Where MAX_LAYERS of
// the thickest stock stay short of the gap, that stack, short.
Stack stack_for(double gap, const std::vector<double>& stocked);

// What the stack is, for the shop: "22 mm (16 + 6 mm)", "16 mm".
std::string describe(const Stack& s);

}  // namespace morvel::slide_spacer
