// Router-bit profiles: the cross-section of an MDF door's routing bit, drawn
// in a DXF file (one per routed door style), read into line and arc segments,
// moved into the profile frame in centimetres and healed into closed loops.
//
// The reader takes a small DXF subset (LINE, ARC and LWPOLYLINE in the
// ENTITIES section, the $INSUNITS header variable) and skips the rest.
// Polyline bulges follow the DXF convention: a positive bulge runs
// counter-clockwise from a vertex to the next.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvel::mouldline {

// The one error kind of the reader and loader (an invalid value); its message
// is the reason the door builder reports before it falls back to a pocket.
class ProfileError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

struct Point {
    double x = 0.0;
    double y = 0.0;
    auto operator<=>(const Point&) const = default;
};

// ("line", p0, p1) or ("arc3", p0, pm, p1): pm lies halfway along the arc.
struct Segment {
    std::string kind;
    std::vector<Point> points;
    bool operator==(const Segment&) const = default;
};

struct RawDrawing {
    std::vector<Segment> segs;  // drawing units, file order
    double scale = 0.1;         // centimetres per drawing unit
};

struct BitProfile {
    std::vector<Segment> segments;  // (u, v) frame in cm, healed
    double reach_cm = 0.0;
    double depth_cm = 0.0;
};

inline constexpr double DEFAULT_HEAL_TOL = 0.05;
// A router-bit section is drawn with tens of segments; a drawing with more
// than this many is refused as no profile.
inline constexpr std::size_t MAX_SEGMENTS = 100000;

// Reads, frames and heals the profile at `path`. Throws ProfileError with one
// of the messages "profile DXF not found: {}", "profile DXF unreadable: {}",
// "no LINE/ARC/LWPOLYLINE entities in {}", "degenerate profile extents in {}",
// "profile healed to nothing in {}", "profile extents out of range in {}" (the
// path as given), or the reader's error: a polyline value that is not a
// number, a coordinate, radius, angle or bulge that is not finite (an
// overflowing 1e999) or gives a point that is not, or more than MAX_SEGMENTS
// segments.
BitProfile load_profile(const std::filesystem::path& path, double heal_tol = DEFAULT_HEAL_TOL);

// The profile named `name` in `folder`: only a name that profile_names(folder)
// lists, naming a regular file that lies in that folder itself, is loaded;
// anything else (a path, "..", a missing or outside file) throws ProfileError
// "profile DXF not found: {}" with the name.
BitProfile load_named_profile(const std::filesystem::path& folder, std::string_view name,
                              double heal_tol = DEFAULT_HEAL_TOL);
// The file of a profile name in a folder, under the rule above; none when the
// name is not a profile file of that folder.
std::optional<std::filesystem::path> profile_path(const std::filesystem::path& folder, std::string_view name);

// Base names of the ".dxf" entries of a folder (extension in any case),
// sorted by character code; empty when the folder cannot be listed.
std::vector<std::string> profile_names(const std::filesystem::path& folder);

// Welds ends within tol onto first-seen points, drops zero-length lines and
// duplicates, and closes what stays open with straight lines, nearest first.
// Near linear in the number of segments (a grid for the weld, hashing for the
// duplicates and end counts, a k-d tree for the nearest open end).
std::vector<Segment> _heal(const std::vector<Segment>& segs, double tol);
std::vector<Point> _seg_points(const Segment& seg);

// ---- the reader ------------------------------------------------------------
std::vector<std::pair<std::string, std::string>> _pairs(const std::filesystem::path& path);
RawDrawing _parse_entities(const std::filesystem::path& path);
std::vector<Point> _arc_points(double cx, double cy, double r, double a0_deg, double a1_deg);
Point _bulge_mid(const Point& p0, const Point& p1, double bulge);

namespace detail {
// $INSUNITS code -> centimetres per drawing unit; other codes give 0.1.
extern const std::map<long long, double> UNIT_SCALE;
// Splits text into stripped lines at every line boundary.
std::vector<std::string> split_lines(std::string_view text);
// A decimal floating-point text (optional sign, fraction and exponent).
std::optional<double> parse_number(std::string_view text);
}  // namespace detail

}  // namespace morvel::mouldline
