// The kinds of machining-feature record a part carries (its `type`), and what
// every reader of the records makes of each: the family that says which
// fields place it (a bore's `center` and `dia`, a pocket's `box`), the bore
// class CAM preparation sorts it into, whether pricing counts it as a drilled
// hole, and the layer the sheet DXF draws it on. CAM preparation, the sheet
// DXF writer and pricing all read this one table, so a new kind is one row
// here; a kind that is not in it is passed over by each of them alike (no
// bore, no DXF entity, no hole on the quote).
//
// The table sits with the nesting engine because the sheet DXF writer, the
// lowest of its readers, lives there; everything above may include it.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace orvane::feature_kinds {

// The attribute group of a body that holds its records: "features" (the list
// of feature records) and "nest" (a laid part's nest record); and of a nested
// layout's component: "cut_gap_cm" (the cut gap its boards were packed with,
// the text of cut_gap::record_text).
inline constexpr std::string_view RECORDS_GROUP = "morvel.features";
inline constexpr std::string_view FEATURES_ATTRIBUTE = "features";
inline constexpr std::string_view NEST_ATTRIBUTE = "nest";
inline constexpr std::string_view CUT_GAP_ATTRIBUTE = "cut_gap_cm";

// Every kind of the table, in its rows' order. The writers of records take
// one of these, so a record's `type` is always a row of the table.
enum class Kind { HingeCup, HingePilot, ShelfPin, LineBore, HingePlate, Dado, Gola, Route, HingeFrame };

// Which fields of the record place the feature.
enum class Family {
    Bore,    // a hole: `center`, `dia`, `depth`
    Pocket,  // a box cut into the face: `box`
    Mark,    // hardware placed on the part, cutting nothing: `center` only
};

// The bore class of CAM preparation (toolpath_rules::classify_tagged_features).
enum class HoleClass {
    None,   // no bore
    Cup,    // a hinge cup: drilled or milled as the hinge mode says
    Pilot,  // a hinge pilot: drilled with the hinges
    Other,  // any other bore: drilled with the holes
};

// The sheet DXF layer family (orvane::dxf): "DRILL_<dia>MM",
// "DADO_D<depth>" or "DADO_THRU", "ROUTE_D<depth>".
enum class DxfLayer { Drill, Dado, Route };

struct FeatureKind {
    Kind id;
    std::string_view kind;  // the record's `type`
    Family family;
    HoleClass hole_class;
    bool drilled;  // counts as a drilled hole on the quote
    DxfLayer layer;
};

inline constexpr std::array<FeatureKind, 9> KINDS = {{
    {Kind::HingeCup, "hinge_cup", Family::Bore, HoleClass::Cup, true, DxfLayer::Drill},
    {Kind::HingePilot, "hinge_pilot", Family::Bore, HoleClass::Pilot, true, DxfLayer::Drill},
    {Kind::ShelfPin, "shelf_pin", Family::Bore, HoleClass::Other, true, DxfLayer::Drill},
    {Kind::LineBore, "line_bore", Family::Bore, HoleClass::Other, true, DxfLayer::Drill},
    {Kind::HingePlate, "hinge_plate", Family::Bore, HoleClass::Other, true, DxfLayer::Drill},
    {Kind::Dado, "dado", Family::Pocket, HoleClass::None, false, DxfLayer::Dado},
    {Kind::Gola, "gola", Family::Pocket, HoleClass::None, false, DxfLayer::Dado},
    {Kind::Route, "route", Family::Pocket, HoleClass::None, false, DxfLayer::Route},
    // A hinge clamped into an aluminium frame leaf, which takes no cup.
    {Kind::HingeFrame, "hinge_frame", Family::Mark, HoleClass::None, false, DxfLayer::Drill},
}};

// The rows lie in the order of Kind.
constexpr bool rows_in_kind_order() {
    for (std::size_t i = 0; i < KINDS.size(); ++i)
        if (static_cast<std::size_t>(KINDS[i].id) != i) return false;
    return true;
}
static_assert(rows_in_kind_order());

// The row of a kind; nullptr for a kind outside the table (an empty one too).
const FeatureKind* find(std::string_view kind);

// The record's `type` of a kind.
constexpr std::string_view name(Kind k) { return KINDS[static_cast<std::size_t>(k)].kind; }
// The kind a record's `type` names; none outside the table.
std::optional<Kind> kind_of(std::string_view type);

}  // namespace orvane::feature_kinds
