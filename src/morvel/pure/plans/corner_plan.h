// The corner plan of a sketch batch, worked out without the host: which drawn
// rectangles become L-shaped corner cabinets (six-corner footprints) and which
// become blind-corner boxes (a lower rectangle whose long side a neighbour
// covers in part), with each one's frame, side and shoulder.
//
// Each rectangle comes with the codes of its own texts, read once where the
// batch was read; the planner reads no text. The L-frame reader is handed in
// (the corner builder's, or the pure one below). Lengths are world
// centimetres.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "morvel/pure/plans/code_words.h"
#include "morvel/pure/plans/sketch_codes.h"
#include "util/drawn_rect.h"
#include "util/plan_geometry.h"
#include "util/vec.h"

namespace morvel::corner_plan {

using util::Vec3;

// One drawn rectangle of a batch: its extents along world X and Y from its
// least corner (no depth when the drawing gives none), and for one drawn at
// an angle its width direction.
struct CornerRectEntry {
    util::DrawnRect rect;
    bool upper = false;            // a wall cabinet
    std::optional<std::vector<Vec3>> l_outline;  // six corners of an L footprint, in order
    // The codes of the texts written inside it; none when it holds none (a
    // partitioned rectangle's belong to its compartments and are not offered).
    std::optional<sketch_codes::Codes> codes;
};

// What the L-frame reader gives for a clean six-corner L: arm lengths and
// depths, and the frame (P0, width_dir, depth_dir) in which the outline reads
// (0,0) (Lx,0) (Lx,Dx) (Dy,Dx) (Dy,Ly) (0,Ly).
struct LFrame {
    double Lx = 0.0, Ly = 0.0, Dx = 0.0, Dy = 0.0;
    Vec3 width_dir{}, depth_dir{}, origin{};
};

// One value of the plan: an L entry (l_shape) or a blind-corner entry.
struct CornerPlan {
    bool l_shape = false;
    Vec3 width_dir{}, depth_dir{}, origin{};
    double cab_width = 0.0, cab_depth = 0.0;
    // L entries
    std::optional<double> Lx, Ly, Dx, Dy;
    // blind-corner entries
    std::optional<code_words::CornerType> corner_type;  // Left or Right
    std::optional<double> shoulder;
    bool operator==(const CornerPlan&) const = default;
};

// Entry index to plan value, in insertion order (L entries first).
class CornerPlanMap {
public:
    bool contains(std::size_t i) const { return find(i) != nullptr; }
    const CornerPlan* find(std::size_t i) const;
    void insert(std::size_t i, CornerPlan p) { items_.emplace_back(i, std::move(p)); }
    const std::vector<std::pair<std::size_t, CornerPlan>>& items() const { return items_; }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }

private:
    std::vector<std::pair<std::size_t, CornerPlan>> items_;
};

// One candidate rectangle of the pair tests.
struct CornerBox {
    util::Box box{};                     // its extent in plan
    double oz = 0.0, cx = 0.0, cy = 0.0;  // its level, and its middle in plan
    std::string long_axis = "x";      // "x" or "y"
    std::optional<sketch_codes::CabinetKind> kind;  // what the rectangle's own texts make it
    bool coded = false;                             // its texts set a kind-claiming key
};

// The codes that claim a rectangle for another kind of cabinet.
extern const std::array<const char*, 12> KIND_CLAIMING_KEYS;
// The touch tolerance of the pair tests, and the largest level difference.
inline constexpr double TOL = 0.1;
inline constexpr double LEVEL_LIMIT = 20.0;

using DeriveLFrame = std::function<std::optional<LFrame>(const std::vector<Vec3>& verts)>;
// A rectangle that would have become the blind corner of a pair (its
// neighbour leaves a door opening on its long side) but whose own codes
// claim it: the entry index of the rectangle, then of its neighbour.
using Claimed = std::function<void(std::size_t corner, std::size_t neighbour)>;

struct CornerPlanCalls {
    DeriveLFrame derive_L_frame;
    Claimed claimed;  // may be empty
};

// The L frame of a six-corner outline: none unless it is a clean L (six
// corners, each a right angle within about 20 degrees, one reflex corner);
// the frame reads from its outer corner, with its X arm counter-clockwise of
// the Y arm when both readings serve. Throws std::invalid_argument for a
// corner that is not a number.
std::optional<LFrame> derive_L_frame(const std::vector<Vec3>& verts);

// The plan. `debug`, when given, receives one line per decision, in order.
CornerPlanMap build_corner_plan(const std::vector<CornerRectEntry>& rects, std::vector<std::string>* debug,
                                const CornerPlanCalls& calls);

namespace detail {
// The candidate pass: entries not in `plan` that may take part in a blind corner.
std::vector<std::pair<std::size_t, CornerBox>> candidates(const std::vector<CornerRectEntry>& rects,
                                                          const CornerPlanMap& plan, std::vector<std::string>* debug);
// The blind-corner entry of an accepted pair.
CornerPlan corner_entry(const CornerBox& c, const CornerBox& n, double overlap);
}  // namespace detail

}  // namespace morvel::corner_plan
