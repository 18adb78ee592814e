// CTest label: cam_rules
// The feature kinds' one table and its three readers: the bore class CAM
// preparation sorts a kind into, the layer the sheet DXF draws it on, and
// what the quote counts for it (drilled holes, hardware) all come from the
// table, and a kind outside it is passed over by every reader alike.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "morvel/pure/cam_rules/toolpath_rules.h"
#include "morvel/pure/price_book/pricing.h"
#include "morvel/pure/standards_store/hardware_items.h"
#include "orvane/dxf.h"
#include "orvane/feature_kinds.h"
#include "util/json.h"

namespace {

namespace fk = orvane::feature_kinds;
namespace dxf = orvane::dxf;
namespace tr = morvel::toolpath_rules;
using util::OrderedJson;

// A 60 x 40 cm panel 1.8 cm thick, lying flat.
const dxf::Corner kMin{0, 0, 0};
const dxf::Corner kMax{60, 40, 1.8};

// One record of the kind with every field either family reads: a 5 mm bore
// 1 cm deep at (5, 3) and a 10 x 10 cm box 8 mm deep from the top.
OrderedJson record(std::string_view kind) {
    return {{"type", std::string(kind)},
            {"center", {5, 3, 0.9}},
            {"dia", 0.5},
            {"depth", 1.0},
            {"box", {10, 0, 1.0, 20, 10, 1.8}}};
}

// The layers the sheet DXF draws the record on, beside the part's outline.
std::vector<std::string> sheet_layers(const OrderedJson& rec) {
    dxf::SheetRecord s;
    s.rectangles = {{.x = 0, .y = 0, .width = 60, .height = 40, .name = "P"}};
    dxf::FeaturesByRect map;
    map[&s.rectangles[0]] = {kMin, kMax, {rec}};
    std::vector<std::string> out;
    for (const auto& e : dxf::sheet_entities(s, {.features_by_rect = &map, .scale = 1.0, .label = false}))
        if (const auto* p = std::get_if<dxf::Point>(&e)) out.push_back(p->layer);
        else if (const auto* l = std::get_if<dxf::Polyline>(&e); l && l->layer != "OUTLINE") out.push_back(l->layer);
    return out;
}

TEST(FeatureKinds, EveryReaderFollowsTheTable) {
    std::set<std::string_view> seen;
    for (const fk::FeatureKind& k : fk::KINDS) {
        SCOPED_TRACE(std::string(k.kind));
        EXPECT_TRUE(seen.insert(k.kind).second) << "listed twice";
        EXPECT_EQ(fk::find(k.kind), &k);
        EXPECT_EQ(fk::kind_of(k.kind), k.id);
        EXPECT_EQ(fk::name(k.id), k.kind);
        const OrderedJson rec = record(k.kind);

        // CAM preparation: the bore class.
        const tr::BoreClasses got = tr::classify_tagged_features(OrderedJson::array({rec}));
        const std::vector<double> five{0.5}, none;
        EXPECT_EQ(got.cups, k.hole_class == fk::HoleClass::Cup ? five : none);
        EXPECT_EQ(got.pilots, k.hole_class == fk::HoleClass::Pilot ? five : none);
        EXPECT_EQ(got.other, k.hole_class == fk::HoleClass::Other ? five : none);

        // The sheet DXF: the family places it, its layer names it; a mark
        // cuts nothing and is drawn on no layer.
        const auto face = dxf::feature_to_face(kMin, kMax, rec);
        if (k.family == fk::Family::Mark) {
            EXPECT_FALSE(face.has_value());
            EXPECT_TRUE(sheet_layers(rec).empty());
        } else {
            ASSERT_TRUE(face.has_value());
            EXPECT_EQ(std::holds_alternative<dxf::FaceDrill>(*face), k.family == fk::Family::Bore);
            const std::string layer = k.layer == fk::DxfLayer::Drill   ? "DRILL_5MM"
                                      : k.layer == fk::DxfLayer::Route ? "ROUTE_D8"
                                                                       : "DADO_D8";
            EXPECT_EQ(dxf::feature_layer(*face), layer);
            EXPECT_EQ(sheet_layers(rec), std::vector<std::string>{layer});
        }

        // The quote: drilled holes, and the hardware the kind counts.
        morvel::pricing::Counts counts;
        morvel::pricing::HardwareCounts hw;
        morvel::pricing::count_features(counts, hw, k.kind, 3);
        EXPECT_EQ(counts.holes, k.drilled ? 3 : 0);
        for (const auto& item : morvel::hardware_items::ITEMS)
            EXPECT_EQ(hw.of(item.key), item.counts_kind(k.kind) ? 3 : 0) << item.key;
    }

    // Every hardware item counts kinds of the table, and every kind it names
    // counts it.
    for (const auto& item : morvel::hardware_items::ITEMS)
        for (const auto& k : item.feature_kinds) {
            if (!k) continue;
            SCOPED_TRACE(std::string(item.key));
            ASSERT_NE(fk::find(fk::name(*k)), nullptr);
            EXPECT_EQ(fk::find(fk::name(*k))->id, *k);
            EXPECT_TRUE(item.counts_kind(fk::name(*k)));
        }

    // A kind outside the table: no bore, no DXF entity, nothing on the quote.
    for (std::string_view kind : {"", "Hinge_Cup", "hinge", "groove", "hinge_cup "}) {
        SCOPED_TRACE(std::string(kind));
        EXPECT_EQ(fk::find(kind), nullptr);
        EXPECT_FALSE(fk::kind_of(kind).has_value());
        const OrderedJson rec = record(kind);
        EXPECT_EQ(tr::classify_tagged_features(OrderedJson::array({rec})), tr::BoreClasses{});
        EXPECT_FALSE(dxf::feature_to_face(kMin, kMax, rec).has_value());
        EXPECT_TRUE(sheet_layers(rec).empty());
        morvel::pricing::Counts counts;
        morvel::pricing::HardwareCounts hw;
        morvel::pricing::count_features(counts, hw, kind, 3);
        EXPECT_EQ(counts.holes, 0);
        EXPECT_EQ(hw.as_map(), morvel::pricing::HardwareCounts{}.as_map());
    }
}

}  // namespace
