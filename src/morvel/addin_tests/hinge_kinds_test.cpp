// CTest label: builders_core
// The hinge kinds' one table and its readers: for every row, a leaf of the
// kind hung on a carcass side gets the row's hinges where the row puts them
// and bores what the row bores (nothing for a frame hinge); the quote counts
// each hinge once and its pilots not at all; CAM preparation sorts its cup
// and pilots as the row's bores, by record and by size, and has a cup tool
// for its cup; the nesting view reads its cups as the leaf's back face.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "morvel/builders/parts.h"
#include "morvel/builders/test_support_builders.h"
#include "morvel/pure/cam_rules/toolpath_rules.h"
#include "morvel/pure/standards_store/hardware_items.h"
#include "morvel/pure/standards_store/hinge_kinds.h"
#include "util/format.h"

namespace morvel::builders::testing {
namespace {

namespace hk = morvel::hinge_kinds;
namespace fk = orvane::feature_kinds;
namespace tr = morvel::toolpath_rules;

TEST(HingeKinds, HingeCountByInclusiveLimits) {
    const std::pair<double, int> cases[] = {{90.0, 2},  {90.0000000005, 2}, {90.01, 3}, {160.0, 3}, {200.0, 4},
                                            {240.0, 5}, {240.5, 6},         {300, 6},   {0, 2},     {-5, 2}};
    for (const auto& [span, n] : cases) EXPECT_EQ(hk::hinge_count(span), n) << span;
}

TEST_F(BuilderTest, EveryHingeKindIsHungAndReadAsItsRowSays) {
    std::set<std::string_view> names;
    const double x0 = 0;
    for (const hk::HingeKind& k : hk::KINDS) {
        SCOPED_TRACE(std::string(k.name));
        EXPECT_TRUE(names.insert(k.name).second) << "listed twice";
        EXPECT_EQ(&hk::of(k.id), &k);
        EXPECT_EQ(hk::for_leaf(k.aluminium_frame).id, k.id);
        EXPECT_EQ(k.cup.has_value(), k.pilots.has_value());
        if (k.cup) {
            EXPECT_EQ(k.record, k.cup->record);
        }

        // A 45 x 72 cm leaf hung on the left side of its own carcass.
        auto c = new_component(std::string("Cabinet_") + std::string(k.name));
        carcass(c);
        auto door = box_body(c, x0, -1.8, x0 + 45, 0, 0, 72, "Cabinet_Door");
        const double v0 = door->volume();
        const std::size_t hung = builder._hang_side_leaf(c, bodies, door, x0, 45, 72, true, 0.0, 1.8, k.aluminium_frame);
        const int n = hk::hinge_count(72);
        ASSERT_EQ(hung, static_cast<std::size_t>(n));

        const auto hinges = of_type(door, std::string(fk::name(k.record)));
        ASSERT_EQ(hinges.size(), static_cast<std::size_t>(n));
        for (const auto& r : hinges) {
            EXPECT_NEAR(r["center"][0].get<double>(), x0 + k.from_edge, 1e-9);
            EXPECT_EQ(r.contains("dia"), k.cup.has_value());
            if (k.cup) {
                EXPECT_DOUBLE_EQ(r["dia"].get<double>(), k.cup->dia);
                EXPECT_DOUBLE_EQ(r["depth"].get<double>(), k.cup->depth);
            }
        }
        const double z0 = hinges[0]["center"][2].get<double>(), z1 = hinges[1]["center"][2].get<double>();
        EXPECT_GE(z1 - z0, 2 * k.half_length + HINGE_BACK_MARGIN);
        EXPECT_GE(z0, k.half_length + HINGE_BACK_MARGIN);
        if (k.pilots) {
            const auto pilots = of_type(door, std::string(fk::name(k.pilots->bore.record)));
            ASSERT_EQ(pilots.size(), static_cast<std::size_t>(2 * n));
            for (std::size_t i = 0; i < pilots.size(); ++i) {
                EXPECT_NEAR(pilots[i]["center"][0].get<double>(), x0 + k.from_edge + k.pilots->inward, 1e-9);
                const double cz = hinges[i / 2]["center"][2].get<double>();
                EXPECT_NEAR(std::abs(pilots[i]["center"][2].get<double>() - cz), k.pilots->along, 1e-9);
                EXPECT_DOUBLE_EQ(pilots[i]["dia"].get<double>(), k.pilots->bore.dia);
            }
            EXPECT_LE(k.pilots->along + k.pilots->bore.dia / 2, k.half_length);
            EXPECT_NEAR(v0 - door->volume(), n * cylinder(k.cup->dia, k.cup->depth) +
                                                 2 * n * cylinder(k.pilots->bore.dia, k.pilots->bore.depth),
                        1e-6);
        } else {
            EXPECT_NEAR(door->volume(), v0, 1e-9) << "a hinge that bores nothing cut the leaf";
        }
        // Its plates on the side it hangs on, two a hinge.
        EXPECT_EQ(of_type(left, "hinge_plate").size(), static_cast<std::size_t>(2 * n));

        // The quote and the order: one hinge a hinge, none for a pilot.
        hardware_items::Counts counts;
        hardware_items::count_feature(counts, fk::name(k.record), n);
        if (k.pilots) hardware_items::count_feature(counts, fk::name(k.pilots->bore.record), 2 * n);
        EXPECT_EQ(counts.hinge, n);
        EXPECT_EQ(counts.as_map().size(), hardware_items::ITEMS.size());

        // CAM preparation: by record, and by size where records are missing.
        util::OrderedJson recs = util::OrderedJson::array();
        for (const auto& r : features::stored(door)) recs.push_back(r);
        const tr::BoreClasses got = tr::classify_tagged_features(recs);
        EXPECT_EQ(got.cups, k.cup ? std::vector<double>{k.cup->dia} : std::vector<double>{});
        EXPECT_EQ(got.pilots, k.pilots ? std::vector<double>{k.pilots->bore.dia} : std::vector<double>{});
        EXPECT_TRUE(got.other.empty());
        if (k.cup) {
            const auto split = tr::split_geometric({k.cup->dia, k.pilots->bore.dia});
            EXPECT_EQ(split.cups, std::vector<double>{k.cup->dia});
            EXPECT_EQ(split.other, std::vector<double>{k.pilots->bore.dia});
            EXPECT_LT(tr::CUP_TOOL_MAX_CM, k.cup->dia) << "no cup tool fits inside its cup";
            EXPECT_LE(tr::CUP_TOOL_MIN_CM, tr::CUP_TOOL_MAX_CM);
        }

        // The nesting view: its cups open on the leaf's back face.
        EXPECT_EQ(hk::cup_records().count(std::string(fk::name(k.record))), k.cup ? 1u : 0u);
    }

    // Every record kind a row's hinge leaves counts a hinge, and nothing else does.
    for (const fk::FeatureKind& f : fk::KINDS) {
        SCOPED_TRACE(std::string(f.kind));
        bool a_hinge = false;
        for (const hk::HingeKind& k : hk::KINDS) a_hinge = a_hinge || k.record == f.id;
        hardware_items::Counts counts;
        hardware_items::count_feature(counts, f.kind, 1);
        EXPECT_EQ(counts.hinge, a_hinge ? 1 : 0);
    }
}

// A leaf too short for two hinges of its kind clear of each other is built
// as a fixed front, and the line gives the kind's shortest edge.
TEST_F(BuilderTest, ALeafTooShortForTwoHingesOfItsKindIsTold) {
    for (const hk::HingeKind& k : hk::KINDS) {
        SCOPED_TRACE(std::string(k.name));
        auto c = new_component(std::string("Low_") + std::string(k.name));
        carcass(c);
        auto door = box_body(c, 0, -1.8, 45, 0, 0, 6, "Low_Door");
        EXPECT_EQ(builder._hang_side_leaf(c, bodies, door, 0, 45, 6, true, 0.0, 1.8, k.aluminium_frame), 0u);
        const double shortest = 4 * (k.half_length + HINGE_BACK_MARGIN) - HINGE_BACK_MARGIN;
        bool told = false;
        for (const auto& w : builder.diagnostics().warnings())
            told = told || w.find("under the " + util::fixed(shortest, 1) + " cm two hinges need") != std::string::npos;
        EXPECT_TRUE(told);
        EXPECT_TRUE(features::stored(door).empty());
    }
}

// A leaf narrower across its hinged edge than its cup reaches in from it
// (22.5 mm to the cup's centre and half its 35 mm: 4.0 cm) holds no cup: it
// is bored nowhere, its side gets no plates, and it is told as a fixed front.
// Bored, the cup would run out past the far edge and be pocketed through the
// board (a 15 cm pair of doors 34.4 mm wide did so).
TEST_F(BuilderTest, ALeafNarrowerThanItsCupReachesIsBoredNowhere) {
    const hk::HingeKind& k = hk::for_leaf(false);
    ASSERT_TRUE(k.cup);
    const double reach = k.from_edge + k.cup->dia / 2;
    ASSERT_NEAR(reach, 4.0, 1e-9);
    struct Case {
        double w;
        bool hinge_left;
        bool hung;
    };
    const Case cases[] = {{4.0, true, true},     // the cup's edge on the far edge: just wide enough
                          {3.99, true, false},   // just too narrow
                          {3.44, true, false},   // each of a pair on a 15 cm cabinet
                          {3.44, false, false}};  // hinged on the right
    int i = 0;
    for (const Case& t : cases) {
        SCOPED_TRACE(util::format("%.2f cm, hinged %s", t.w, t.hinge_left ? "left" : "right"));
        auto c = new_component(util::format("Narrow_%d", i++));
        carcass(c);
        const double x = t.hinge_left ? 0.0 : 60.0 - t.w;
        auto door = box_body(c, x, -1.8, x + t.w, 0, 0, 72, "Narrow_Door");
        const double v0 = door->volume();
        const std::size_t warned = builder.diagnostics().warnings().size();
        const std::size_t hung = builder._hang_side_leaf(c, bodies, door, x, t.w, 72, t.hinge_left, 0.0, 1.8, false);
        const auto& side = t.hinge_left ? left : right;
        if (t.hung) {
            EXPECT_EQ(hung, 2u);
            EXPECT_EQ(of_type(door, std::string(fk::name(k.record))).size(), 2u);
            EXPECT_EQ(of_type(side, "hinge_plate").size(), 4u);
            EXPECT_LT(door->volume(), v0);
            continue;
        }
        EXPECT_EQ(hung, 0u);
        EXPECT_TRUE(features::stored(door).empty());
        EXPECT_NEAR(door->volume(), v0, 1e-9) << "a cup was bored into a leaf that cannot hold it";
        EXPECT_TRUE(of_type(side, "hinge_plate").empty());
        const auto& all = builder.diagnostics().warnings();
        ASSERT_EQ(all.size(), warned + 1);
        EXPECT_NE(all.back().find(util::format("Narrow_Door is %s cm across its hinged edge, under the 4.0 cm a hinge "
                                               "cup takes in from that edge: it is built as a fixed front, hung on "
                                               "no hinge",
                                               util::fixed(t.w, 2))),
                  std::string::npos)
            << all.back();
    }
}

}  // namespace
}  // namespace morvel::builders::testing
