// The sides of a fridge surround that a tall unit of the batch stands
// against: the surround leaves that leg out. A neighbour is tall by its
// kind (a fridge, or an oven and microwave tower) or by its height (its
// texts' height, else the dialog's) reaching 80 % of the fridge's; it stands
// against a side when its footprint ends within 2 cm of the fridge's local
// x = 0 (left) or x = W (right), reaching beyond it, and overlaps at least
// 30 % of the fridge's depth. The scan is traced line by line for the log.
//
// Pure: plain records; no host, no state.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "morvel/pure/plans/sketch_codes.h"
#include "util/drawn_rect.h"

namespace morvel::fridge_sides {

using Vec3 = std::array<double, 3>;

// One drawn rectangle of the batch, with what its own texts make it. One
// without a depth (a profile that is no planned rectangle) is passed over;
// with both directions, a turned rectangle.
struct Drawn {
    util::DrawnRect rect;
    std::optional<sketch_codes::CabinetKind> kind;
    std::optional<double> height_cm;  // its texts' height
};

struct TallSides {
    bool skip_left = false, skip_right = false;
    std::vector<std::string> log;  // the scan's trace, in order
    bool operator==(const TallSides&) const = default;
};

// The fridge is `rect_iterations[idx]`, its frame `pos`, `wdir`, `ddir`
// (none: +X and +Y), `W` wide and `D` deep, `fridge_h` tall.
TallSides _fridge_tall_neighbors(const std::vector<Drawn>& rect_iterations, std::size_t idx, const Vec3& pos,
                                 const std::optional<Vec3>& wdir, const std::optional<Vec3>& ddir, double W, double D,
                                 std::optional<double> ui_height_cm, double fridge_h);

// "(1.00,0.00,0.00)", or "None".
std::string _fmt_vec(const std::optional<Vec3>& u);

}  // namespace morvel::fridge_sides
