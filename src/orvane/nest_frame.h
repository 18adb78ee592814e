// How a nested part lies on its sheet: the one frame rule that the 3D layout
// lays a part's copy by, that the banding marks and the nest map name its
// edges by, that the sheet DXF and CAM preparation place its feature records
// by, and that notch filling reads its outline in. Pure: plain values in,
// plain values out; no host, no state.
//
// The rule, from the part's box (`bmin`, `bmax`: the source body's bounding
// box in centimetres, in the frame of its feature records, as the nest
// record carries it):
//
//  1. Box frame (`dxf::canonical_frame`): t is the thinnest box axis, u the
//     longer of the other two, v the remaining one (`fw` along u, `fh` along
//     v). Face coordinates are measured from `bmin` along the positive axes:
//     u in 0..fw, v in 0..fh. Unflipped, the part lies with u along the
//     sheet's +x and v along +y. A laid part is turned, never mirrored, so
//     the face that then looks up is fixed by the box: the face at the high
//     end of t when (u, v, t) is right-handed (u x v = +t), else the one at
//     the low end (`seen_side`). Seen from above, the DXF's face coordinates
//     are then exactly what lies on the sheet.
//  2. Flipped: the part lies the other face up, a half turn about u: v
//     becomes fh - v, the other t face looks up, and the banded edges N and S
//     swap. The layout flips a part whose machined side (the feature
//     records, then the geometry, and the door rule) is not the seen side;
//     the nest record says so in `flipped` from nesting on, and the flip
//     command toggles it, turning about u as well.
//  3. Turns: the footprint turned `turns` counter-clockwise quarter turns
//     (x right, y up) and moved back to its low-left corner
//     (`dxf::placed_uv`).
//
// Positions come out as offsets from the laid part's box minimum corner
// (its footprint's low-left corner on the sheet, and its underside), in
// centimetres.
//
// A body that fills less than MIN_BOX_FILL of its box and does not lie
// square in it (a panel drawn askew in its component; an L or U outline does
// lie square) has a box that says nothing of how it lies, so the layout lays
// it by its longest straight edge instead (with a warning) and its nest
// record says `"frame": "edge"`: `from_nest_record` then gives no placement.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "util/json.h"
#include "orvane/dxf.h"

namespace orvane::nest_frame {

using Corner = dxf::Corner;
using dxf::PanelFrame;
using Vec3 = std::array<double, 3>;

// Below this share of its box volume a body is looked at closer: laid by its
// longest edge unless it lies square in its box.
inline constexpr double MIN_BOX_FILL = 0.5;

// The value of the nest record's `frame` key for a part laid by its
// longest edge (the key is absent for the box frame).
inline constexpr std::string_view EDGE_FRAME = "edge";

// How one part lies.
struct Placement {
    Corner bmin{};
    Corner bmax{};
    PanelFrame frame{};    // canonical_frame(bmin, bmax)
    bool flipped = false;  // laid the other face up (a half turn about u)
    int turns = 0;         // counter-clockwise quarter turns, 0..3
};

// The placement of a part with this box; `turns` is reduced modulo 4 (-1
// gives 3). Throws std::invalid_argument when a corner is not finite or the
// box is inside out.
Placement placement(const Corner& bmin, const Corner& bmax, bool flipped, long long turns);

// +1 when the face at the high end of t looks up unflipped (u x v = +t), -1
// when the face at the low end does.
int seen_side(const PanelFrame& frame);

// Whether a part must lie flipped for the face at `up_side` (+1 the high end
// of t, -1 the low end) to look up; false for 0 (no side decided).
bool flipped_for(const PanelFrame& frame, int up_side);

// The end of t that looks up: +1 or -1.
int up_side(const Placement& p);

// The footprint's extents along the sheet's x and y, cm.
std::pair<double, double> footprint(const Placement& p);

// Face coordinates (u, v; cm from bmin) as offsets from the footprint's
// low-left corner.
std::pair<double, double> place_uv(const Placement& p, double u, double v);

// A point of the record frame (a feature's centre, a box corner) as offsets
// (x, y, z) from the laid part's box minimum corner: z is the height above
// its underside. Points outside the box are mapped all the same.
Vec3 place_point(const Placement& p, const Vec3& point);

// The unit directions of the record frame that lie along the sheet's +x, +y
// and +z before the quarter turns: a rotation (x cross y = z), never a
// mirror.
struct LayAxes {
    Vec3 x{}, y{}, z{};
};
LayAxes lay_axes(const Placement& p);

// The banded edges of the part's cut-list record as sides of its footprint
// on the board (N top, E right, S bottom, W left). `sides` is the record's
// edge-side string (any case and order; other letters are dropped): N and S
// run along the record's width, the box's u. The record names its edges in
// the part's own frame (width along the first face axis in x, y, z order,
// height along the other), turned a quarter counter-clockwise when that width
// is the shorter side. The own frame's N is the high end of the height; its E
// is the high end of the width, except for a panel standing in y-z (a side,
// divider or gable), whose E is its front, y low: the builders set its front
// at y = 0 and its plate holes and pins back from there, and its front is the
// edge a side's band rule names. Here they become the box frame's, then flip
// and turns follow. The result is in N, E, S, W order.
std::string board_edges(const Placement& p, std::string_view sides);

// The sheet axis ("x" or "y") along a part's u after `turns` quarter turns:
// the axis the flip command turns a part about.
const char* u_axis_on_sheet(long long turns);

// The placement a nest record describes: `bmin`, `bmax` (three finite
// numbers each), `turns` (a whole number; when absent or null, 1 when
// `rotated` is true, else 0), `flipped` (a boolean; absent or null counts as
// false). None, with the reason in `why` when given, when the record is not
// an object, lacks a usable box, holds a `turns` or `flipped` of another
// type, or says the part lies in its edge frame. `flip_axis`, written by
// the flip command, always names u's sheet axis and is not needed here.
std::optional<Placement> from_nest_record(const util::OrderedJson& rec, std::string* why = nullptr);

}  // namespace orvane::nest_frame
