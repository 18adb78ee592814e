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
#include <string_view>

namespace orvane::feature_kinds {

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
    std::string_view kind;  // the record's `type`
    Family family;
    HoleClass hole_class;
    bool drilled;  // counts as a drilled hole on the quote
    DxfLayer layer;
};

inline constexpr std::array<FeatureKind, 9> KINDS = {{
    {"hinge_cup", Family::Bore, HoleClass::Cup, true, DxfLayer::Drill},
    {"hinge_pilot", Family::Bore, HoleClass::Pilot, true, DxfLayer::Drill},
    {"shelf_pin", Family::Bore, HoleClass::Other, true, DxfLayer::Drill},
    {"line_bore", Family::Bore, HoleClass::Other, true, DxfLayer::Drill},
    {"hinge_plate", Family::Bore, HoleClass::Other, true, DxfLayer::Drill},
    {"dado", Family::Pocket, HoleClass::None, false, DxfLayer::Dado},
    {"gola", Family::Pocket, HoleClass::None, false, DxfLayer::Dado},
    {"route", Family::Pocket, HoleClass::None, false, DxfLayer::Route},
    // A hinge clamped into an aluminium frame leaf, which takes no cup.
    {"hinge_frame", Family::Mark, HoleClass::None, false, DxfLayer::Drill},
}};

// The row of a kind; nullptr for a kind outside the table (an empty one too).
const FeatureKind* find(std::string_view kind);

}  // namespace orvane::feature_kinds
