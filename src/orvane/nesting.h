// The value types every packer speaks: Rectangle (a part footprint, or a
// placed copy of one) and Sheet (one board with its placed copies), plus the
// upright turning of finished landscape sheets.
//
// Lengths are plain numbers in the unit of the nesting run; nothing here
// converts, rounds or validates them.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane::nesting {

// Part sizes (width, height) indexed by part number, as the packers, the
// layout search and the bounds receive them.
using Dim = std::pair<double, double>;
using Dims = std::vector<Dim>;

// Absolute tolerance of every geometric comparison of the packers, the
// bounds and the stick cutter (sizes against capacities, "is this part
// square", "does anything remain past this edge").
inline constexpr double EPS = 1e-9;

// An opaque reference that nesting code carries but never interprets (the
// cut-list part record, the source body). Identity is the pointer.
using Ref = std::shared_ptr<void>;

class Rectangle {
public:
    explicit Rectangle(double width, double height, std::string name = "", Ref component = nullptr,
                       bool rotation_allowed = true, Ref original_body = nullptr);

    double width;
    double height;
    std::string name;
    Ref component;
    Ref original_body;
    bool rotation_allowed;  // false = grain lock
    double x = 0.0;         // lower-left corner on the board once placed
    double y = 0.0;
    bool rotated = false;   // turned a quarter against the grain by a packer
    // Counter-clockwise quarter turns, set only by stand_upright; empty means
    // the part was never turned upright.
    std::optional<int> turns;

    // width * height in the current orientation.
    double area() const;
    // "Rectangle('Side', 56.5 x 72 at (1, 1), turned)"
    std::string repr() const;
};

using RectPtr = std::shared_ptr<Rectangle>;

// A free rectangle (x, y, w, h) of a board's free space.
struct FreeRect {
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
    double h = 0.0;
    bool operator==(const FreeRect&) const = default;
};

// One numbered saw cut of a guillotine sheet, in sheet coordinates.
struct CutRecord {
    int seq = 0;
    std::string kind;                 // "rip", "crosscut" or "trim"
    std::string axis;                 // "h": the line y = pos; "v": the line x = pos
    std::optional<double> pos;
    std::array<double, 2> span{};     // (lo, hi) along the other axis
    std::optional<int> strip;         // strip position for a crosscut or trim; none for a rip
    bool operator==(const CutRecord&) const = default;
};

// One rip strip of a guillotine sheet. A landscape sheet holds {y0, h}; after
// stand_upright the record is {x0, w} instead.
struct StripRecord {
    std::optional<double> y0;
    std::optional<double> h;
    std::optional<double> x0;
    std::optional<double> w;
    bool operator==(const StripRecord&) const = default;
};

class Sheet {
public:
    explicit Sheet(double width, double height, std::string material = "Plywood", double thickness = 1.9);

    double width;
    double height;
    std::string material;
    double thickness;
    std::vector<RectPtr> rectangles;      // placed copies, shared references
    std::vector<FreeRect> free_rectangles;
    std::optional<std::string> color;     // stamped by the cut-list engine
    std::optional<std::vector<CutRecord>> cuts;     // guillotine sheets only
    std::optional<std::vector<StripRecord>> strips; // guillotine sheets only
    // The saw kerf the cuts were laid out with (guillotine sheets only): a
    // cut's kerf lies from pos to pos + cut_gap, which stand_upright keeps.
    std::optional<double> cut_gap;

    // Appends without copying or checking.
    void add_rectangle(RectPtr rect);
    // Share of the board covered by parts, in PERCENT (0..100 for a sound
    // layout). The fraction over a list of sheets is
    // saw_stages::utilization_fraction.
    double utilization_percent() const;
};

using SheetPtr = std::shared_ptr<Sheet>;

// How a placed part lies, in counter-clockwise quarter turns 0..3: its turns
// when set, else 1 for a part the packer rotated, else 0.
int quarter_turns(const Rectangle& rect);

// Turns a finished landscape sheet (width > height) a quarter turn
// counter-clockwise in place: (x, y) -> (H - y, x). Parts, cuts and strips turn
// with it; a portrait or square sheet is left untouched. Returns the same sheet.
// A horizontal cut's kerf turns onto the low side of the line H - pos, so its
// new pos is H - pos - cut_gap: pos stays the edge of the material before the
// kerf (a sheet without a cut gap counts it as 0).
// Throws std::invalid_argument on a horizontal cut without a position or a
// strip record without y0 and h (nothing is changed then).
Sheet& stand_upright(Sheet& sheet);

}  // namespace orvane::nesting
