// CTest label: cam_front
// The feature and nest records of nested parts: read once per run, each
// attribute under its own guard, typed on reading, and the builders' record
// kinds as every reader takes them.
#include "morvel/cam/part_records.h"

#include <gtest/gtest.h>

#include "host/core/controls.h"
#include "morvel/builders/features.h"
#include "morvel/cam/sheet_records.h"
#include "morvel/cam/test_support_cam_front.h"
#include "morvel/pure/cam_rules/toolpath_rules.h"

namespace {

using namespace morvel::camtest;
using util::OrderedJson;
namespace features = morvel::features;

class Records : public CamFront {
protected:
    // A part occurrence of an old layout with the given attribute texts
    // (none: no such attribute).
    Ptr<fusion::Occurrence> part(const std::optional<std::string>& feats, const std::optional<std::string>& nest_text,
                                 const std::string& name = "Part") {
        auto o = occ(root, name);
        auto b = panel(o->component(), 0, 0, 60, 40, name);
        if (feats) b->attributes()->add(G, "features", *feats);
        if (nest_text) b->attributes()->add(G, "nest", *nest_text);
        return o;
    }
    static std::size_t reads() { return host::test::call_count("Attributes::itemByName"); }
};

TEST_F(Records, ReadOncePerRunPerHandle) {
    const std::string feats = R"([{"type": "shelf_pin", "center": [3.7, 5, 0.9], "dia": 0.5, "depth": 1.2}])";
    auto o = part(feats, nest("Side_L"));
    const ms::Part handle(o);
    const auto before = reads();
    auto first = ms::_part_meta(&caches, handle);
    EXPECT_EQ(reads() - before, 2u);  // one read of each attribute: the proxy answers
    EXPECT_EQ(first->feats.size(), 1u);
    EXPECT_EQ(first->nest_info["name"], "Side_L");
    EXPECT_TRUE(first->has_nest);
    // The same handle again: the same objects, no host read.
    const auto tags = ms::_part_tags(&caches, handle);
    EXPECT_EQ(ms::_part_meta(&caches, handle), first);
    EXPECT_EQ(tags.feats.get(), &first->feats);
    EXPECT_EQ(tags.nest.get(), &first->nest_info);
    EXPECT_EQ(reads() - before, 2u);

    // Two adapters of one body are two handles: two reads.
    auto body = proxy(o, 0);
    const ms::Part a(std::make_shared<ms::detail::BodyPart>(body, "x")), b(std::make_shared<ms::detail::BodyPart>(body, "x"));
    ms::_part_meta(&caches, a);
    ms::_part_meta(&caches, b);
    EXPECT_EQ(reads() - before, 6u);
    // After a new run the host is read again, and changes are seen.
    body->attributes()->add(G, "features", "[]");
    caches.new_run();
    EXPECT_TRUE(ms::_part_meta(&caches, handle)->feats.empty());
    EXPECT_EQ(reads() - before, 8u);
}

TEST_F(Records, ProxyFailuresFallBackAndUnreadablePartsLookUntagged) {
    auto o = part(R"([{"type": "dado", "box": [0, 10, 1.2, 60, 11.8, 1.8]}])", nest("Back"));
    auto body = proxy(o, 0);
    // The proxy's attribute reads throw: the native body answers both.
    host::test::add_fault({.member = "BRepBody::attributes", .object = body.get()});
    auto meta = ms::_part_meta(&caches, o);
    EXPECT_EQ(meta->feats.size(), 1u);
    EXPECT_EQ(meta->nest_info["name"], "Back");
    EXPECT_EQ(ms::_morvel_attr(body, "nest"), body->nativeObject()->attributes()->itemByName(G, "nest"));
    host::test::clear_faults();
    EXPECT_EQ(ms::_morvel_attr(nullptr, "nest"), nullptr);
    EXPECT_EQ(ms::_morvel_attr(body->nativeObject(), "missing"), nullptr);

    // Taking the first body fails: untagged, and kept so for the run.
    auto bad = part("[]", nest("Gone"), "Gone");
    host::test::add_fault({.member = "BRepBodies::item", .object = bad->bRepBodies().get()});
    auto untagged = ms::_part_meta(&caches, bad);
    EXPECT_TRUE(untagged->feats.empty());
    EXPECT_TRUE(untagged->nest_info.empty());
    EXPECT_FALSE(untagged->has_nest);
    host::test::clear_faults();
    EXPECT_EQ(ms::_part_meta(&caches, bad), untagged);
    // An occurrence without a body is untagged too.
    EXPECT_FALSE(ms::_part_meta(&caches, occ(root, "Empty"))->has_nest);
}

// Each attribute on its own, typed: what a design document's texts give.
TEST_F(Records, TextsAreTypedOnReading) {
    const std::string good_nest = nest("Door", 1, true);
    struct Case {
        const char* what;
        std::optional<std::string> feats, nest;
        std::string want_feats;  // compact JSON
        bool has_nest;
        std::string want_nest;
    };
    const std::vector<Case> cases{
        {"an empty list", "[]", good_nest, "[]", true, good_nest},
        {"null", "null", std::nullopt, "[]", false, "{}"},
        {"features that do not parse leave the nest record readable", "", good_nest, "[]", true, good_nest},
        {"a features object is no list", R"({"type": "shelf_pin"})", std::nullopt, "[]", false, "{}"},
        {"only objects are records", R"([1, "a", {"type": "gola"}, [2]])", std::nullopt, R"([{"type": "gola"}])",
         false, "{}"},
        {"a number beyond the reals makes the text unreadable", R"([{"type": "shelf_pin", "dia": 1e999}])",
         R"({"turns": NaN, "name": "Pin"})", "[]", true, "{}"},
        {"an empty nest record", std::nullopt, "{}", "[]", true, "{}"},
        {"a nest record that does not parse", R"([{"type": "dado"}])", "{rotated", R"([{"type": "dado"}])", true, "{}"},
        {"a nest record that is no object", std::nullopt, "[1, 2]", "[]", true, "{}"},
        {"members of the wrong kind are absent", std::nullopt,
         R"({"rotated": 1, "turns": 1e300, "name": 7, "bmin": [0, 0], "bmax": [60, 40, 1.8], "flipped": "yes"})",
         "[]", true, R"({"bmax": [60, 40, 1.8]})"},
        {"a fractional turn count is kept for the rectangle to truncate", std::nullopt,
         R"({"turns": -2.5, "flipped": true, "flip_axis": "x"})", "[]", true,
         R"({"turns": -2.5, "flipped": true, "flip_axis": "x"})"},
    };
    for (const auto& c : cases) {
        caches.new_run();
        auto meta = ms::_part_meta(&caches, part(c.feats, c.nest, "P"));
        EXPECT_EQ(util::compact_json(meta->feats), c.want_feats) << c.what;
        EXPECT_EQ(meta->has_nest, c.has_nest) << c.what;
        EXPECT_EQ(util::compact_json(meta->nest_info), c.want_nest) << c.what;
    }
}

// The eight kinds as the builders record them, read by the hole classes,
// the routed-part scan and the sheet DXF writer.
TEST_F(Records, BuilderKindsAsEachReaderTakesThem) {
    auto o = occ(root, "Door");
    auto b = panel(o->component(), 0, 0, 60, 40, "Door");
    features::record(b, {features::drill(morvel::features::Kind::HingeCup, {10, 2.2, 1.8}, 3.5, 1.3),
                         features::drill(morvel::features::Kind::HingePilot, {7.4, 2.2, 1.8}, 0.25, 1.1),
                         features::drill(morvel::features::Kind::HingeCup, {50, 2.2, 1.8}, 3.5, 1.3),
                         features::drill(morvel::features::Kind::HingePilot, {52.6, 2.2, 1.8}, 0.25, 1.1)});
    features::record(b, {features::drill(morvel::features::Kind::ShelfPin, {3.7, 5, 0.9}, 0.5, 1.2),
                         features::drill(morvel::features::Kind::ShelfPin, {3.7, 10, 0.9}, 0.50004, 1.2),
                         features::drill(morvel::features::Kind::LineBore, {3.7, 15, 0.9}, 0.5, 1.2),
                         features::drill(morvel::features::Kind::HingePlate, {3.7, 20, 0.9}, 0.8, 1.2)});
    features::record(b, {features::pocket(morvel::features::Kind::Gola, {0, 35, 1.0, 60, 40, 1.8}),
                         features::pocket(morvel::features::Kind::Dado, {0, 20, 1.2, 60, 21.8, 1.8}),
                         features::route({5, 5, 1.2, 55, 30, 1.8}, "shaker", 0.6)});
    // An older route record without its profile, and a kind no reader knows.
    auto stored = features::stored(b);
    stored.push_back(OrderedJson{{"type", "route"}, {"box", {20, 22, 1.4, 30, 28, 1.8}}});
    stored.push_back(OrderedJson{{"type", "Hinge_Cup"}, {"center", {1, 1, 1}}, {"dia", 3.5}});
    b->attributes()->add(G, "features", util::compact_json(OrderedJson(stored)));
    tag(b, nest("Door"));

    const auto tags = ms::_part_tags(&caches, o);
    ASSERT_EQ(tags.feats->size(), 13u);  // every record kept, in recorded order
    EXPECT_EQ((*tags.feats)[0]["type"], "hinge_cup");
    EXPECT_EQ((*tags.feats)[10]["edge_profile"], "shaker");

    // Hole classes: distinct diameters rounded to 0.1 mm, per class.
    EXPECT_EQ(morvel::toolpath_rules::classify_tagged_features(*tags.feats),
              (morvel::toolpath_rules::BoreClasses{{3.5}, {0.25}, {0.5, 0.8}}));
    // Routed part: the first route record names it.
    std::vector<std::string> profiles;
    for (const auto& f : *tags.feats)
        if (f["type"] == "route") profiles.push_back(f.value("edge_profile", std::string()));
    EXPECT_EQ(profiles, (std::vector<std::string>{"shaker", ""}));

    // The DXF writer: a point per drill record, a rectangle per pocket, the
    // route's profile named; the unknown kind nowhere.
    const auto recs = ms::_sheet_from_board(&caches, {0, 0, 0, 244, 122, 1.8}, {{o, {10, 10, 1.81, 70, 50, 3.61}}});
    const auto ents =
        orvane::dxf::sheet_entities(recs.sheet, {.features_by_rect = &recs.feats_map, .scale = ms::detail::CM2MM});
    std::map<std::string, int> layers;
    for (const auto& e : ents)
        std::visit([&](const auto& x) { ++layers[x.layer]; }, e);
    EXPECT_EQ(layers, (std::map<std::string, int>{{"OUTLINE", 1},
                                                  {"LABEL", 2},  // the part's name and "edge:shaker"
                                                  {"DRILL_35MM", 2},
                                                  {"DRILL_2.5MM", 2},
                                                  {"DRILL_5MM", 3},
                                                  {"DRILL_8MM", 1},
                                                  {"DADO_D8", 1},
                                                  {"DADO_D6", 1},
                                                  {"ROUTE_D6", 1},
                                                  {"ROUTE_D4", 1}}));
}

}  // namespace
