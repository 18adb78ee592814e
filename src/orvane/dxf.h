// One nested sheet as a layered R12 ASCII DXF drawing for external CAM
// software: part outlines and names, drilled holes as points, dados, gola
// channels and routed fields as rectangles, each feature on a layer named by
// its operation and size. Pure: only write_dxf touches the file system.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/json.h"
#include "util/plan_geometry.h"
namespace orvane::dxf {

namespace detail {
inline constexpr double EPS = 1e-06;               // least width, height and depth of a kept pocket (cm)
inline constexpr double THROUGH_TOLERANCE = 0.001;  // a pocket this close to the full thickness runs through (cm)
// A drill centre at most this far outside the face is moved onto its edge;
// one further out is left out and reported (cm).
inline constexpr double DRILL_EDGE_TOLERANCE = 0.05;
}  // namespace detail

// ---- Entities ----------------------------------------------------------

struct Polyline {
    std::string layer;
    util::Ring points;
    bool closed = false;
};

struct Point {
    std::string layer;
    double x = 0.0;
    double y = 0.0;
};

struct Text {
    std::string layer;
    double x = 0.0;
    double y = 0.0;
    double height = 0.0;
    std::string string;
    // Centred on (x, y) across and up, rather than starting there on its
    // baseline.
    bool centred = false;
};

// An entity of another kind: its layer is listed, nothing is drawn.
struct OtherEntity {
    std::string kind;
    std::string layer;
};

using Entity = std::variant<Polyline, Point, Text, OtherEntity>;

// ---- File format ---------------------------------------------------------

// The layer of the openings cut through a part along their loop.
inline constexpr std::string_view CUTOUT_LAYER = "CUTOUT";

// Colour index of a layer: OUTLINE 7, LABEL 3, DADO* 1, ROUTE* 30, DRILL* 5,
// any other 7.
int _layer_color(std::string_view name);

// One group: the code, a line feed, the value, a line feed.
std::string _g(int code, std::string_view value);
std::string _g(int code, int value);
std::string _g(int code, double value);

// The number rule of coordinates and heights: rounded to 4 decimals (ties to
// even, on the stored value), shortest round-trip text with at least one
// decimal.
std::string _r(double v);

// The whole document, LF line ends, non-ASCII text kept. Control characters
// in layer names and texts become spaces. Throws std::invalid_argument when
// a coordinate or height is not finite.
std::string dxf_text(const std::vector<Entity>& entities);

// Builds the document, reduces it to ASCII ("?" per other character) with
// CR LF line ends and writes it whole (temporary file and rename). Throws
// before anything is written when the entities are refused, and
// std::runtime_error when the file cannot be written. Returns `path`.
std::filesystem::path write_dxf(const std::filesystem::path& path, const std::vector<Entity>& entities);

// (entity type, layer) of every POLYLINE, POINT, TEXT and CIRCLE of the
// first ENTITIES section, in document order.
std::vector<std::pair<std::string, std::string>> parse_entities(std::string_view text);

// ---- Panel frame and face features ---------------------------------------

using Corner = std::array<double, 3>;

struct PanelFrame {
    int t_axis = 0;
    int u_axis = 0;
    int v_axis = 0;
    double fw = 0.0;         // extent along u (the longer face side), cm
    double fh = 0.0;         // extent along v, cm
    double thickness = 0.0;  // extent along t, cm
    bool operator==(const PanelFrame&) const = default;
};

PanelFrame canonical_frame(const Corner& bmin, const Corner& bmax);

double _clamp(double x, double lo, double hi);

struct FacePocket {
    std::string type;  // a pocket kind of orvane::feature_kinds
    double u0 = 0.0, v0 = 0.0, u1 = 0.0, v1 = 0.0;
    double depth_cm = 0.0;
    bool through = false;
    std::string edge_profile;
};

struct FaceDrill {
    std::string type;
    double u = 0.0, v = 0.0;
    double dia_cm = 0.0;
    double depth_cm = 0.0;
};

using FaceFeature = std::variant<FacePocket, FaceDrill>;

// One feature record mapped onto the flat face, or none for a record of no
// interest (unknown type, no box or centre, degenerate pocket) and for a
// drill whose centre lies outside the face; for the latter `dropped` (when
// given) receives the reason. Throws std::invalid_argument on a malformed
// record.
std::optional<FaceFeature> feature_to_face(const Corner& bmin, const Corner& bmax, const util::OrderedJson& feat,
                                           std::string* dropped = nullptr);

// Face coordinates turned by quarter turns counter-clockwise into offsets
// from the low-left corner of the turned footprint (the last step of
// nest_frame::place_uv, which sheet_entities places features by).
std::pair<double, double> placed_uv(double u, double v, double fw, double fh, long long turns);

// Layer names in millimetres from centimetres: a drill layer names its
// diameter to 0.1 mm ("DRILL_5MM", "DRILL_2.5MM"); pocket and route depths
// round to whole millimetres, half to even ("DADO_D12" for 1.25 cm).
std::string drill_layer(double dia_cm);
std::string pocket_layer(double depth_cm, bool through);
std::string route_layer(double depth_cm);
// The layer a mapped feature is drawn on, by the DXF layer of its kind
// (orvane::feature_kinds): drill_layer of its diameter, pocket_layer of its
// depth or route_layer of its depth. Throws std::invalid_argument for a kind
// outside the table (feature_to_face maps none such).
std::string feature_layer(const FaceFeature& feature);

// ---- Sheet entities --------------------------------------------------------

// A placed part on the sheet, in the nesting unit.
struct SheetRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;   // as placed (after turning)
    double height = 0.0;
    std::optional<std::string> name;
    std::optional<long long> turns;  // quarter turns counter-clockwise
    bool rotated = false;
    // Laid the other face up (the nest record's `flipped`): a half turn about
    // the face's long side, so v counts from the other edge
    // (orvane/nest_frame.h).
    bool flipped = false;
    // The part's real outline on the sheet (the loop it is cut along), in
    // the nesting unit, when it is not its rectangle (an L-shaped part): the
    // OUTLINE polyline then follows it, and its name stands inside it.
    util::Ring outline;
    // Pockets read from the part's geometry (groove and slot floors the
    // machining cuts whatever the records say), each a closed polyline on
    // its layer, in sheet coordinates. One that lies within a pocket drawn
    // from the part's records is that pocket and is not drawn again.
    std::vector<Polyline> geometry_pockets;
    // The openings cut through the part along their loop (a sink's, a hob's
    // cut-out), each a closed ring in sheet coordinates, drawn on
    // CUTOUT_LAYER.
    std::vector<util::Ring> openings;
};

struct SheetRecord {
    std::vector<SheetRect> rectangles;
    double width = 0.0;
    double height = 0.0;
    double thickness = 0.0;
};

// The part body's bounding box (cm, in the frame of its feature records) and
// its feature records in stored order.
struct PartFeatures {
    Corner bmin{};
    Corner bmax{};
    std::vector<util::OrderedJson> feats;
};

// Keyed by the very rectangle of the sheet's `rectangles` (identity, not
// equality).
using FeaturesByRect = std::map<const SheetRect*, PartFeatures>;

struct SheetEntitiesOptions {
    const FeaturesByRect* features_by_rect = nullptr;
    double scale = 10.0;  // centimetres to the nesting unit
    bool label = true;    // draw part names
    // Receives one line per drilled hole left out for lying outside its
    // part's face.
    std::vector<std::string>* warnings = nullptr;
};

std::vector<Entity> sheet_entities(const SheetRecord& sheet, const SheetEntitiesOptions& opt = {});

// The layers the entities use, each once, in the legend's order: OUTLINE,
// CUTOUT, the pocket layers (DADO_D<mm> by depth, then DADO_THRU), ROUTE_D<mm>,
// DRILL_<mm>MM by diameter, LABEL, then any other in first-use order.
std::vector<std::string> layers_used(const std::vector<Entity>& entities);

// Whether (x, y) lies inside the closed polygon (util::ring_contains, the
// crossings measured from each edge's start).
bool inside_polygon(const util::Ring& poly, double x, double y);

}  // namespace orvane::dxf
