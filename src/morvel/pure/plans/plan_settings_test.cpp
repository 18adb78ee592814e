// CTest label: batch_planners
#include "morvel/pure/plans/plan_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "morvel/pure/plans/appliances.h"
#include "morvel/pure/plans/cooker_plan.h"
#include "morvel/pure/plans/island.h"
#include "morvel/pure/plans/room.h"
#include "morvel/pure/standards_store/standards.h"

namespace {

using Json = util::OrderedJson;

}  // namespace

// Every planner reads its section by the one rule: an empty section of any
// kind gives the defaults, a section of another kind is refused, a key held
// as null takes its default and a value of 0 is kept.
TEST(PlanSettings, EveryPlannerReadsItsSectionByOneRule) {
    struct Planner {
        const char* name;
        const char* key;
        double fallback;
        std::function<double(const Json&, const char*)> read;
    } planners[] = {
        {"island", "seat_min", 20.0, [](const Json& c, const char* k) { return morvel::island::cfg_value(c, k).get<double>(); }},
        {"appliances", "dw_h", 82.0, [](const Json& c, const char*) { return morvel::appliances::read_settings(c).dw_h; }},
        {"room", "wall_thickness", 10.0, [](const Json& c, const char* k) { return morvel::room::cfg_value(c, k).get<double>(); }},
        {"cooker", "niche_w", 56.0, [](const Json& c, const char* k) { return morvel::cooker_plan::cfg_value(c, k); }},
    };
    for (const auto& p : planners) {
        SCOPED_TRACE(p.name);
        for (const Json& empty : {Json(), Json(false), Json(0), Json(""), Json::array(), Json::object()})
            EXPECT_EQ(p.read(empty, p.key), p.fallback) << empty.dump();
        for (const Json& other : {Json(true), Json(5), Json("x"), Json::array({1})})
            EXPECT_THROW(p.read(other, p.key), std::invalid_argument) << other.dump();
        EXPECT_EQ(p.read(Json{{p.key, nullptr}}, p.key), p.fallback);
        EXPECT_EQ(p.read(Json{{p.key, 0}}, p.key), 0.0);
    }
    EXPECT_THROW(morvel::plan_settings::value(Json::object(), "no_such_setting", morvel::island::DEFAULTS(), "island"),
                 std::out_of_range);
}

// A section the reader refuses leaves the planner its built-in values, and
// so does a default-made Settings: the built-in standard's section, read
// (a value kept anywhere else would drift from the standard's).
TEST(PlanSettings, ARefusedSectionFallsBackOnTheStandardsSection) {
    namespace ps = morvel::plan_settings;
    const Json& standard = morvel::standards::MORVEL_DEFAULT();
    const Json refused("no record");  // a section of another kind
    struct Planner {
        const char* section;
        const char* key;
        std::function<std::pair<double, double>()> refused_and_made;
    } planners[] = {
        {"island", "seat_min",
         [&] {
             const auto r = ps::read_section(refused, &morvel::island::read_settings);
             EXPECT_TRUE(r.refused);
             return std::pair{r.settings.seat_min, morvel::island::Settings{}.seat_min};
         }},
        {"room", "window_sill",
         [&] {
             const auto r = ps::read_section(refused, &morvel::room::read_settings);
             EXPECT_TRUE(r.refused);
             return std::pair{r.settings.window_sill, morvel::room::Settings{}.window_sill};
         }},
        {"cooker_plan", "niche_w",
         [&] {
             // A refused cooker section builds no housing: no fall-back to read.
             EXPECT_THROW(morvel::cooker_plan::read_settings(util::Json("no record")), std::invalid_argument);
             const double made = morvel::cooker_plan::Settings{}.niche_w;
             return std::pair{made, made};
         }},
        {"appliances", "hood_clear",
         [&] {
             const auto r = ps::read_section(refused, &morvel::appliances::read_settings);
             EXPECT_TRUE(r.refused);
             EXPECT_EQ(r.settings, morvel::appliances::read_settings(standard.at("appliances")));
             return std::pair{r.settings.hood_clear, morvel::appliances::Settings{}.hood_clear};
         }},
    };
    for (const auto& p : planners) {
        SCOPED_TRACE(p.section);
        const double want = standard.at(p.section).at(p.key).get<double>();
        const auto [fallback, made] = p.refused_and_made();
        EXPECT_EQ(fallback, want);
        EXPECT_EQ(made, want);
    }
    EXPECT_EQ(morvel::island::Settings{}.seat_side, standard.at("island").at("seat_side").get<std::string>());
    EXPECT_EQ(morvel::room::Settings{}.wall_finish, standard.at("room").at("wall_finish"));
}

// One conversion turns a setting into a number for every planner: numbers
// as they are, true and false as 1 and 0, text that reads as a number; the
// cooker planner's settings take it as the others' do.
TEST(PlanSettings, OneConversionTurnsEverySettingIntoANumber) {
    struct Case {
        Json value;
        std::optional<double> number;  // none: refused
    };
    const Case cases[] = {
        {Json(56.5), 56.5},
        {Json(60), 60.0},
        {Json(0), 0.0},
        {Json(-2.5), -2.5},
        {Json(true), 1.0},
        {Json(false), 0.0},
        {Json("58"), 58.0},
        {Json(" 4.5 "), 4.5},
        {Json("1e1"), 10.0},
        {Json("16mm"), std::nullopt},
        {Json(""), std::nullopt},
        {Json("0x10"), std::nullopt},
        {Json::array({1}), std::nullopt},
        {Json::object(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        const Json section{{"niche_w", c.value}};
        if (c.number) {
            EXPECT_EQ(morvel::plan_settings::number(c.value, "niche_w", "cooker setting"), *c.number);
            EXPECT_EQ(morvel::cooker_plan::cfg_value(section, "niche_w"), *c.number);
        } else {
            EXPECT_THROW(morvel::plan_settings::number(c.value, "niche_w", "cooker setting"), std::invalid_argument);
            EXPECT_THROW(morvel::cooker_plan::cfg_value(section, "niche_w"), std::invalid_argument);
        }
    }
    try {
        morvel::plan_settings::number(Json("16mm"), "seat_min", "island setting");
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "island setting 'seat_min' is not a number: \"16mm\"");
    }
}
