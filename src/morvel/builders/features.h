// Machining feature records on bodies: drills, pockets and routes that the
// cut list, the nested layout and CAM read back from a body's attribute
// group "morvel.features", attribute "features" (a compact JSON array).
//
// record() appends: every record written to a body is in its list afterwards
// (a side panel gets its shelf pins, later its plate holes; a routed leaf its
// route, then its hinge cups).
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/json.h"
#include "host/core/geometry.h"
#include "host/fusion/brep.h"
#include "orvane/feature_kinds.h"
#include "util/world_box.h"

namespace morvel::features {

using FeatureRecord = util::OrderedJson;
using BRepBody = host::fusion::BRepBody;

using Kind = orvane::feature_kinds::Kind;

inline constexpr std::string_view GROUP = orvane::feature_kinds::RECORDS_GROUP;
inline constexpr std::string_view ATTRIBUTE = "features";

// {type, center, dia, depth}, lengths in cm in the body's component frame.
// A non-finite number throws std::invalid_argument.
FeatureRecord drill(Kind kind, std::array<double, 3> center, double dia, double depth);
// {type, box}: the box as given (low corner, then high corner).
FeatureRecord pocket(Kind kind, util::WorldBox box);
// {type: "route", box, edge_profile, depth}.
FeatureRecord route(util::WorldBox box, std::string_view edge_profile, double depth);

// The kind of a record's `type`; none for a record without one or of a kind
// outside the table.
std::optional<Kind> kind_of(const FeatureRecord& record);

// Appends the records to the body's list and writes the whole list back. An
// empty list writes nothing. A stored value that is not a JSON array is
// replaced, with a warning in the log. On a proxy the native body's list is
// used. Host failures reach the caller.
void record(const host::Ptr<BRepBody>& body, const std::vector<FeatureRecord>& records);

// Writes `records` as the body's whole list (an empty list clears it), for a
// caller that has changed records it read with stored(). Host failures reach
// the caller.
void store(const host::Ptr<BRepBody>& body, const std::vector<FeatureRecord>& records);

// Moves every record of the body by (dx, dy, dz): a drill's centre and both
// corners of a pocket's or route's box. A body moved after its holes were
// recorded calls this with the same translation, so its records stay where
// its material is. Records without a position are kept as they are.
void shift(const host::Ptr<BRepBody>& body, double dx, double dy, double dz);

// Moves every record of the body by the rigid map `m`, for a body turned by
// it after its holes were recorded. `m` takes the axes onto axes (quarter
// turns), so a pocket's box stays a box: its corners are mapped and sorted.
void turn(const host::Ptr<BRepBody>& body, const host::core::Matrix3D& m);

// The records stored on a body (the native body's for a proxy); empty when
// there is none or the stored text is not a JSON array.
std::vector<FeatureRecord> stored(const host::Ptr<BRepBody>& body);

// Records per type on a body; records without a type are skipped.
std::map<std::string, int> count_by_type(const host::Ptr<BRepBody>& body);

}  // namespace morvel::features
