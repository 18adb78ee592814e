// CTest label: orchestrator
#include "morvel/pure/plans/sketch_codes.h"

#include <gtest/gtest.h>

#include <array>

#include <cmath>
#include <string>
#include <vector>

#include "util/text.h"

namespace {

using namespace morvel::sketch_codes;
using util::OrderedJson;

const ProfileRef kWhere{"Base run", 2};

// One row: the texts, and the keys the record must hold besides kind and
// height_cm (given here when the row sets them). No warning is expected.
struct Row {
    std::vector<std::string> texts;
    OrderedJson expect;
};

void check_row(const Row& row) {
    std::string label;
    for (const auto& t : row.texts) label += "[" + t + "]";
    SCOPED_TRACE(label);
    const Reading r = parse(row.texts, kWhere);
    const OrderedJson ov(r.codes.to_json());
    EXPECT_TRUE(r.warnings.empty()) << (r.warnings.empty() ? "" : r.warnings.front());
    ASSERT_TRUE(ov.contains("kind"));
    ASSERT_TRUE(ov.contains("height_cm"));
    OrderedJson want = row.expect;
    if (!want.contains("kind")) want["kind"] = nullptr;
    if (!want.contains("height_cm")) want["height_cm"] = nullptr;
    for (auto it = want.begin(); it != want.end(); ++it) {
        ASSERT_TRUE(ov.contains(it.key())) << it.key();
        if (it->is_number_float())
            EXPECT_NEAR(ov[it.key()].get<double>(), it->get<double>(), 1e-9) << it.key();
        else
            EXPECT_EQ(ov[it.key()], *it) << it.key();
    }
    // Nothing beyond what the row expects.
    for (auto it = ov.begin(); it != ov.end(); ++it) EXPECT_TRUE(want.contains(it.key())) << "extra " << it.key();
}

TEST(SketchCodes, EveryLegendCodeGluedAndSpelledOut) {
    const std::vector<Row> rows = {
        {{}, {}},
        {{"720mm"}, {{"height_cm", 72.0}}},
        {{"720MM"}, {{"height_cm", 72.0}}},
        {{"720"}, {{"height_cm", 72.0}}},
        {{"720 mm"}, {{"height_cm", 72.0}}},
        {{"72cm"}, {{"height_cm", 72.0}}},
        {{"72.5CM"}, {{"height_cm", 72.5}}},
        {{"3 shelf"}, {{"interior", "Shelf"}, {"shelf_count", 3}}},
        {{"3shelves"}, {{"interior", "Shelf"}, {"shelf_count", 3}}},
        {{"0 shelves"}, {{"interior", "Shelf"}, {"shelf_count", 0}}},
        {{"3D"}, {{"interior", "Drawers"}, {"drawer_count", 3}, {"drawer_style", "Plywood Box"}, {"front_panels", true}}},
        {{"3 drawers"}, {{"interior", "Drawers"}, {"drawer_count", 3}, {"drawer_style", "Plywood Box"}, {"front_panels", true}}},
        // A count too small for a height stands apart from its code; a
        // height stays a height.
        {{"720 mm 4 D"},
         {{"height_cm", 72.0}, {"interior", "Drawers"}, {"drawer_count", 4}, {"drawer_style", "Plywood Box"}, {"front_panels", true}}},
        {{"720 D"}, {{"height_cm", 72.0}, {"interior", "Drawers"}, {"drawer_style", "Plywood Box"}, {"front_panels", true}}},
        {{"2 dr"}, {{"door_count", 2}}},
        {{"3d nfp"}, {{"interior", "Drawers"}, {"drawer_count", 3}, {"drawer_style", "Plywood Box"}, {"front_panels", false}}},
        {{"3AD PGH450"},
         {{"interior", "Drawers"}, {"drawer_count", 3}, {"drawer_style", "Aluminum sides (3 drawer gola)"},
          {"alu_config", "P-G-H"}, {"alu_slider_cm", 45.0}}},
        {{"AD PHH"},
         {{"interior", "Drawers"}, {"drawer_style", "Aluminum sides (3 drawer gola)"}, {"alu_config", "P-H-H"}}},
        {{"1D+2DR"}, {{"interior", "Combo"}, {"combo_drawers", 1}, {"combo_doors", 2}}},
        {{"2drawers+door"}, {{"interior", "Combo"}, {"combo_drawers", 2}, {"combo_doors", 1}}},
        {{"DR"}, {{"door_count", 1}}},
        {{"DOOR"}, {{"door_count", 1}}},
        {{"2DR"}, {{"door_count", 2}}},
        {{"2 doors"}, {{"door_count", 2}}},
        {{"OPEN"}, {{"door_count", 0}}},
        {{"LIFTUP"}, {{"interior", "LiftUp"}, {"liftup_doors", 1}}},
        {{"2liftup"}, {{"interior", "LiftUp"}, {"liftup_doors", 2}}},
        {{"FF"}, {{"construction", "faceframe"}}},
        {{"NFF"}, {{"construction", "frameless"}}},
        {{"HL"}, {{"hinge_left", true}}},
        {{"hr"}, {{"hinge_left", false}}},
        {{"G"}, {{"gola", true}}},
        {{"GOLA"}, {{"gola", true}}},
        {{"NG"}, {{"gola", false}}},
        {{"G450"}, {{"gola", true}, {"gola_z_cm", 45.0}}},
        {{"GL"}, {{"door_style", "Aluminum & Glass"}}},
        {{"GLASS"}, {{"door_style", "Aluminum & Glass"}}},
        {{"GL40"}, {{"door_style", "Aluminum & Glass"}, {"alu_profile_w", 4.0}}},
        {{"UP Z1450"}, {{"upper", true}, {"z_cm", 145.0}}},
        {{"upper"}, {{"upper", true}}},
        {{"TK100"}, {{"toekick_cm", 10.0}}},
        {{"T18", "B6"}, {{"carcass_cm", 1.8}, {"back_cm", 0.6}}},
        {{"LED"}, {{"lighting", true}}},
        {{"OAK"}, {{"finish", "Oak"}}},
        {{"White"}, {{"finish", "White"}}},
        {{"F"}, {{"kind", "fridge"}}},
        {{"F400"}, {{"kind", "fridge"}, {"fridge_top_cm", 40.0}}},
        {{"FRIDGE"}, {{"kind", "fridge"}}},
        {{"MO OV600 MW400"}, {{"kind", "tower"}, {"oven_cm", 60.0}, {"microwave_cm", 40.0}}},
        {{"OM"}, {{"kind", "tower"}}},
        {{"SINK740"}, {{"sink", true}, {"sink_w_cm", 74.0}}},
        {{"SINK"}, {{"sink", true}}},
        {{"ST750"},
         {{"stove", true}, {"stove_w_cm", 75.0}, {"interior", "Drawers"}, {"drawer_style", "Aluminum sides (3 drawer gola)"}}},
        {{"ST750 OV600"}, {{"stove", true}, {"stove_w_cm", 75.0}, {"oven_cm", 60.0}, {"interior", "CookerPlan"}}},
        {{"STOVE 3 shelf"}, {{"stove", true}, {"interior", "Shelf"}, {"shelf_count", 3}}},
        {{"DW"}, {{"kind", "dw"}}},
        {{"HOOD"}, {{"hood", true}}},
        {{"HOOD90"}, {{"hood", true}, {"hood_class", 90}}},
        {{"ISLAND", "900"}, {{"kind", "island"}, {"height_cm", 90.0}}},
        {{"CVR"}, {{"kind", "cover"}}},
        {{"CVR1200"}, {{"kind", "cover"}, {"cover_h_cm", 120.0}}},
        {{"CS4"}, {{"corner_shelves", 4}}},
        {{"SP"}, {{"spacer", true}}},
        {{"MC"}, {{"mdf_covers", true}}},
        {{"NMC"}, {{"mdf_covers", false}}},
        // Several texts and separators: commas, semicolons, any white space.
        {{"720mm, 3D;HL", "\tLED\n"},
         {{"height_cm", 72.0}, {"interior", "Drawers"}, {"drawer_count", 3}, {"drawer_style", "Plywood Box"},
          {"front_panels", true}, {"hinge_left", true}, {"lighting", true}}},
    };
    for (const auto& row : rows) check_row(row);
}

// A reading with its warnings, for the fault rows.
struct WarnRow {
    std::vector<std::string> texts;
    OrderedJson expect;             // keys that must hold these values (null: absent or null)
    std::vector<std::string> says;  // each must appear in one warning; as many warnings as entries
};

void check_warn_row(const WarnRow& row) {
    std::string label;
    for (const auto& t : row.texts) label += "[" + t + "]";
    SCOPED_TRACE(label);
    const Reading r = parse(row.texts, kWhere);
    const OrderedJson ov(r.codes.to_json());
    ASSERT_TRUE(ov.contains("kind"));
    ASSERT_TRUE(ov.contains("height_cm"));
    for (auto it = row.expect.begin(); it != row.expect.end(); ++it) {
        const OrderedJson got = ov.contains(it.key()) ? ov[it.key()] : OrderedJson();
        if (it->is_number_float() && got.is_number())
            EXPECT_NEAR(got.get<double>(), it->get<double>(), 1e-9) << it.key();
        else
            EXPECT_EQ(got, *it) << it.key();
    }
    ASSERT_EQ(r.warnings.size(), row.says.size());
    for (std::size_t i = 0; i < row.says.size(); ++i) {
        EXPECT_NE(r.warnings[i].find(row.says[i]), std::string::npos) << r.warnings[i];
        // Every warning names the text's profile.
        EXPECT_NE(r.warnings[i].find("profile 2 of sketch \"Base run\""), std::string::npos) << r.warnings[i];
    }
}

TEST(SketchCodes, CountsAndSizesOutsideTheirRangesKeepTheDialogsValue) {
    const std::vector<WarnRow> rows = {
        {{"400D"}, {{"interior", "Drawers"}, {"drawer_count", nullptr}}, {"\"400D\" gives 400 drawers, outside 1 to 10; the dialog's value is used"}},
        {{"0D"}, {{"drawer_count", nullptr}}, {"0 drawers, outside 1 to 10"}},
        {{"10D"}, {{"drawer_count", 10}}, {}},
        {{"11 shelf"}, {{"interior", "Shelf"}, {"shelf_count", nullptr}}, {"11 shelves, outside 0 to 10"}},
        {{"10 shelves"}, {{"shelf_count", 10}}, {}},
        {{"3DR"}, {{"door_count", nullptr}}, {"3 doors, outside 0 to 2"}},
        {{"3LIFTUP"}, {{"interior", "LiftUp"}, {"liftup_doors", nullptr}}, {"3 lift-up doors, outside 1 to 2"}},
        {{"CS11"}, {{"corner_shelves", nullptr}}, {"11 corner shelves"}},
        {{"CS0"}, {{"corner_shelves", 0}}, {}},
        {{"1D+3DR"}, {{"interior", "Combo"}, {"combo_drawers", 1}, {"combo_doors", nullptr}}, {"3 doors"}},
        {{"72000"}, {{"height_cm", nullptr}}, {"a height of 72000 mm, outside 100 to 3000 mm"}},
        {{"50mm"}, {{"height_cm", nullptr}}, {"a height of 50 mm"}},
        {{"3000mm"}, {{"height_cm", 300.0}}, {}},
        {{"T180"}, {{"carcass_cm", nullptr}}, {"\"T180\" gives a carcass thickness of 180 mm, outside 3 to 50 mm"}},
        {{"HOOD75"}, {{"hood", true}, {"hood_class", nullptr}}, {"neither 60 nor 90"}},
        {{"99999999999999999999D"}, {{"drawer_count", nullptr}}, {"outside 1 to 10"}},
    };
    for (const auto& row : rows) check_warn_row(row);
}

TEST(SketchCodes, MalformedAndUnknownCodesWarnAndTheRestStillCounts) {
    const std::vector<WarnRow> rows = {
        {{"720mm XYZ 3D"},
         {{"height_cm", 72.0}, {"drawer_count", 3}},
         {"unknown code \"XYZ\" ignored (CHEATSHEET.md lists the codes; what no code sets, the build dialog does)"}},
        {{"GL 40"}, {{"door_style", "Aluminum & Glass"}, {"alu_profile_w", nullptr}, {"height_cm", nullptr}},
         {"\"40\" gives a height of 40 mm, outside 100 to 3000 mm; the dialog's value is used"}},
        {{"2.5D"}, {{"interior", nullptr}}, {"unknown code \"2.5D\""}},
        {{"2.5 shelves"}, {{"interior", nullptr}}, {"unknown code \"2.5 shelves\""}},
        {{"Z"}, {}, {"unknown code \"Z\""}},
        {{"1D+2DR+OPEN"}, {{"interior", nullptr}}, {"unknown code \"1D+2DR+OPEN\""}},
        {{"-3D"}, {}, {"unknown code \"-3D\""}},
        {{"GL4O"}, {}, {"unknown code \"GL4O\""}},
        {{"Schrank"}, {}, {"unknown code \"Schrank\""}},
        {{"720\xC2\xA0mm"}, {{"height_cm", 72.0}}, {}},  // a no-break space separates too
        // A height out of range beside one that holds: the one that holds is named.
        {{"UP Z1450 720mm GL 40 DR"}, {{"height_cm", 72.0}, {"z_cm", 145.0}},
         {"\"40\" gives a height of 40 mm, outside 100 to 3000 mm; \"720mm\" holds"}},
        {{"TK400 TK100"}, {{"toekick_cm", 10.0}}, {"\"TK400\" gives a toe-kick height of 400 mm, outside 0 to 300 mm; \"TK100\" holds"}},
    };
    for (const auto& row : rows) check_warn_row(row);
}

TEST(SketchCodes, ConflictingCodesWarnOnceAndTheFirstHolds) {
    const std::vector<WarnRow> rows = {
        {{"G NG"}, {{"gola", true}}, {"\"NG\" contradicts \"G\" (gola); \"G\" holds"}},
        {{"NG", "GOLA", "G"}, {{"gola", false}}, {"contradicts \"NG\""}},
        {{"HR HL"}, {{"hinge_left", false}}, {"\"HL\" contradicts \"HR\""}},
        {{"MC NMC NMC"}, {{"mdf_covers", true}}, {"\"NMC\" contradicts \"MC\""}},
        {{"720mm 800"}, {{"height_cm", 72.0}}, {"\"800\" contradicts \"720mm\" (height); \"720mm\" holds"}},
        {{"720mm 72cm"}, {{"height_cm", 72.0}}, {}},  // the same height twice agrees
        {{"3D 2 shelf"}, {{"interior", "Drawers"}, {"drawer_count", 3}, {"shelf_count", nullptr}},
         {"\"2 shelf\" contradicts \"3D\" (interior)"}},
        {{"LIFTUP 2 shelf"}, {{"interior", "LiftUp"}, {"shelf_count", nullptr}}, {"(interior)"}},
        {{"FF NFF"}, {{"construction", "faceframe"}}, {"\"NFF\" contradicts \"FF\" (construction)"}},
        {{"F400 MO"}, {{"kind", "fridge"}}, {"\"MO\" contradicts \"F400\" (kind)"}},
        {{"OAK WHITE"}, {{"finish", "Oak"}}, {"contradicts \"OAK\""}},
        {{"DR OPEN 2DR"}, {{"door_count", 1}}, {"(doors)"}},
        {{"3D NFP"}, {{"front_panels", false}}, {}},  // the drawers' fronts are a default, not a code
        // A bare HOOD leaves the class to the width: a class beside it contradicts it.
        {{"HOOD HOOD90"}, {{"hood", true}, {"hood_class", nullptr}}, {"\"HOOD90\" contradicts \"HOOD\"; \"HOOD\" holds"}},
        {{"HOOD90 HOOD HOOD"}, {{"hood_class", 90}}, {"\"HOOD\" contradicts \"HOOD90\"; \"HOOD90\" holds"}},
        {{"HOOD60 HOOD90"}, {{"hood_class", 60}}, {"\"HOOD90\" contradicts \"HOOD60\" (hood class)"}},
        {{"HOOD HOOD"}, {{"hood", true}, {"hood_class", nullptr}}, {}},
        // Aluminium drawers keep their channels: NG is told, on wooden ones it counts.
        {{"3AD NG"}, {{"gola", false}}, {"\"NG\" takes no channel off aluminium drawers"}},
        {{"ST NOGOLA"}, {{"drawer_style", "Aluminum sides (3 drawer gola)"}}, {"\"NOGOLA\" takes no channel off"}},
        {{"3D NG"}, {{"gola", false}}, {}},
        // A stove's fronts are its own: doors written with it, the first holds.
        {{"ST 2DR"}, {{"door_count", nullptr}, {"interior", "Drawers"}, {"drawer_style", "Aluminum sides (3 drawer gola)"}},
         {"\"2DR\" contradicts \"ST\" (a stove's fronts are its aluminium drawers); \"ST\" holds"}},
        {{"DR", "ST750"}, {{"door_count", 1}, {"stove", true}, {"stove_w_cm", 75.0}, {"interior", nullptr}},
         {"\"ST750\" contradicts \"DR\" (a stove's fronts are its aluminium drawers); \"DR\" holds, under the hob"}},
        {{"ST OV600 2DR"}, {{"door_count", nullptr}, {"interior", "CookerPlan"}}, {"(a stove's fronts are its oven"}},
        {{"2DR ST OV600"}, {{"door_count", 2}, {"oven_cm", nullptr}, {"interior", nullptr}}, {"and no oven is built"}},
        {{"ST OPEN"}, {{"door_count", 0}, {"interior", "Drawers"}}, {}},
        {{"ST 3 shelf 2DR"}, {{"door_count", 2}, {"interior", "Shelf"}}, {}},  // an interior written with it holds
        // With an oven niche the stove's fronts are its oven: an interior written with it, the first holds.
        {{"ST OV600 3D"}, {{"interior", "CookerPlan"}, {"oven_cm", 60.0}, {"drawer_count", nullptr}},
         {"\"3D\" contradicts \"OV600\" (a stove's fronts are its oven and the drawer under it); \"OV600\" holds"}},
        {{"ST OV600 12D"}, {{"interior", "CookerPlan"}, {"oven_cm", 60.0}},
         {"\"12D\" gives 12 drawers, outside 1 to 10", "\"12D\" contradicts \"OV600\""}},
        {{"ST 3D OV600"}, {{"interior", "Drawers"}, {"drawer_count", 3}, {"oven_cm", nullptr}, {"stove", true}},
         {"\"OV600\" contradicts \"3D\" (a stove's fronts are its oven and the drawer under it); \"3D\" holds, under "
          "the hob, and no oven is built"}},
        {{"ST OV500 2 shelf"}, {{"interior", "CookerPlan"}, {"shelf_count", nullptr}}, {"\"2 shelf\" contradicts"}},
        // A cover panel is no cabinet: with a cabinet's codes the first written holds.
        {{"720mm DR", "CVR"}, {{"kind", nullptr}, {"door_count", 1}, {"height_cm", 72.0}},
         {"\"CVR\" contradicts \"DR\" (a cover panel is no cabinet); \"DR\" holds"}},
        {{"CVR1200 3D SINK"}, {{"kind", "cover"}, {"cover_h_cm", 120.0}, {"interior", nullptr}, {"drawer_count", nullptr},
                               {"drawer_style", nullptr}, {"front_panels", nullptr}, {"sink", nullptr}},
         {"\"3D\" contradicts \"CVR1200\" (a cover panel is no cabinet); \"CVR1200\" holds",
          "\"SINK\" contradicts \"CVR1200\""}},
        {{"CVR OAK 720mm"}, {{"kind", "cover"}, {"finish", "Oak"}}, {}},  // a finish and a height are a cover's own
    };
    for (const auto& row : rows) check_warn_row(row);
}

// The record handed to the builders: none without texts; counts stay whole
// numbers and sizes reals; kind and height are always there.
TEST(SketchCodes, RecordForTheBuilders) {
    EXPECT_TRUE(Codes{}.to_json().is_null());
    const auto j = parse({"3D", "720mm", "HOOD90"}).codes.to_json();
    EXPECT_TRUE(j["drawer_count"].is_number_integer());
    EXPECT_TRUE(j["height_cm"].is_number_float());
    EXPECT_TRUE(j["hood_class"].is_number_integer());
    EXPECT_TRUE(j["kind"].is_null());
    EXPECT_TRUE(parse({}).codes.to_json().is_object());
    EXPECT_EQ(parse({"3D"}).codes.set_to_json(),
              util::Json::parse(R"({"interior": "Drawers", "drawer_count": 3, "drawer_style": "Plywood Box",
                                    "front_panels": true})"));
    // Kind and height alone, or a switch turned off, ask for nothing more.
    EXPECT_FALSE(parse({"ISLAND", "900"}).codes.sets_more_than_kind_and_height());
    EXPECT_FALSE(parse({"NG"}).codes.sets_more_than_kind_and_height());
    EXPECT_TRUE(parse({"OPEN"}).codes.sets_more_than_kind_and_height());  // a count of 0 is a code
    for (const auto& [text, want] : std::vector<std::pair<std::string, Interior>>{
             {"Shelf", Interior::Shelf}, {"None (Structure Only)", Interior::StructureOnly},
             {"Drawers", Interior::Drawers}, {"Combo", Interior::Combo}, {"CookerPlan", Interior::CookerPlan},
             {"LiftUp", Interior::LiftUp}, {"shelf", Interior::Unknown}, {"", Interior::Unknown}})
        EXPECT_EQ(interior_of(text), want) << text;
}

// Texts several cabinets share (an island stone's, which hold its carcass
// box's) are told by what they say: a sink and a hob written on the stone
// stand together, on one cabinet the first holds.
TEST(SketchCodes, SharedTextsAreToldByTheirCodes) {
    const auto island_shares = [](const Codes& c) { return c.kind == CabinetKind::Island; };
    const auto stone = parse_shared_when({"ISLAND", "SINK", "ST"}, {}, island_shares);
    EXPECT_TRUE(stone.codes.sink.value_or(false));
    EXPECT_TRUE(stone.codes.stove.value_or(false));
    EXPECT_TRUE(stone.warnings.empty());
    const auto one = parse_shared_when({"SINK", "ST"}, {}, island_shares);
    EXPECT_TRUE(one.codes.sink.value_or(false));
    EXPECT_FALSE(one.codes.stove);
    EXPECT_EQ(one.warnings.size(), 1u);
    // A code written twice with two values on a stone whose compartments
    // each set their own: told by each compartment, not here; in one
    // cabinet it is told, and its line is marked.
    const auto divided = parse_shared_when({"ISLAND", "SINK 2DR", "3AD", "OPEN 2 shelf", "FOO"}, {}, island_shares);
    ASSERT_EQ(divided.warnings.size(), 1u);
    EXPECT_NE(divided.warnings[0].find("unknown code \"FOO\""), std::string::npos);
    EXPECT_TRUE(divided.said_over.empty());
    const auto cabinet = parse({"2DR", "FOO", "OPEN"});
    ASSERT_EQ(cabinet.warnings.size(), 2u);
    EXPECT_EQ(cabinet.said_over, std::vector<std::size_t>{1});
    EXPECT_NE(cabinet.warnings[1].find("\"OPEN\" contradicts \"2DR\""), std::string::npos);
}

// The words that set a code, for a message naming them: a count goes with
// the word after it when it changes what that word sets beyond a height.
TEST(SketchCodes, WordsSettingNameTheirCodes) {
    const std::array<const char*, 2> keys{"door_count", "shelf_count"};
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> rows = {
        {{"720mm"}, {}},
        {{"720mm DR"}, {"DR"}},
        {{"720mm 2 shelf"}, {"2 shelf"}},
        {{"720 2DR"}, {"2DR"}},
        {{"ISLAND; 2DR", "3D"}, {"ISLAND", "2DR"}},  // a kind names itself; 3D sets neither key
    };
    for (const auto& [texts, want] : rows) EXPECT_EQ(words_setting(texts, keys), want) << texts.front();
    EXPECT_TRUE(parse({"2DR"}).codes.is_set("door_count"));
    EXPECT_FALSE(parse({"2DR"}).codes.is_set("shelf_count"));
    EXPECT_FALSE(parse({"2DR"}).codes.is_set("no such code"));
}

// A cabinet kind is read once into its enum; its word in the record reads
// back to it, and no other word (nor another case) names a kind.
TEST(SketchCodes, CabinetKindsAreParsedOnceAndTheirWordsReadBack) {
    for (const auto& [code, want] : std::vector<std::pair<std::string, CabinetKind>>{
             {"F400", CabinetKind::Fridge}, {"MO", CabinetKind::Tower}, {"DISHWASHER", CabinetKind::Dishwasher},
             {"CVR1200", CabinetKind::Cover}, {"island", CabinetKind::Island}}) {
        SCOPED_TRACE(code);
        const Codes c = parse({code}).codes;
        ASSERT_EQ(c.kind, want);
        EXPECT_EQ(cabinet_kind_of(c.to_json().at("kind").get<std::string>()), want);
        EXPECT_EQ(cabinet_kind_of(kind_text(want)), want);
    }
    for (const char* word : {"", "Fridge", "DW", "dishwasher", "corner", "plain"})
        EXPECT_FALSE(cabinet_kind_of(word).has_value()) << word;
    EXPECT_FALSE(parse({"3D"}).codes.kind.has_value());
}

// A partitioned cabinet: interior codes and gola set their compartment, the
// door count its doors, the rest the whole cabinet, the leftmost holding.
TEST(SketchCodes, CompartmentsSplitTheirCodesAndTheLeftmostHolds) {
    const auto r = parse_compartments({{"3D", "720mm", "OAK"}, {}, {"2 shelf", "2DR", "800", "WHITE", "G"}}, kWhere);
    ASSERT_EQ(r.compartments.size(), 3u);
    ASSERT_TRUE(r.compartments[0]);
    EXPECT_EQ(r.compartments[0]->drawer_count, 3);
    EXPECT_FALSE(r.compartments[0]->height_cm);
    EXPECT_FALSE(r.compartments[1]);
    ASSERT_TRUE(r.compartments[2]);
    EXPECT_EQ(r.compartments[2]->shelf_count, 2);
    EXPECT_EQ(r.compartments[2]->gola, true);
    EXPECT_EQ(r.doors, (std::vector<std::optional<int>>{std::nullopt, std::nullopt, 2}));
    EXPECT_EQ(r.whole.height_cm, 72.0);
    EXPECT_EQ(r.whole.finish, Wood::Oak);
    EXPECT_FALSE(r.whole.interior);
    EXPECT_TRUE(r.whole.to_json().is_object());
    // One warning per contradicted code, in name order, naming the profile.
    ASSERT_EQ(r.warnings.size(), 2u);
    EXPECT_NE(r.warnings[0].find("compartment 3 gives finish \"White\", an earlier one \"Oak\"; \"Oak\" holds"),
              std::string::npos) << r.warnings[0];
    EXPECT_NE(r.warnings[1].find("compartment 3 gives a height of 800 mm, an earlier one 720 mm; 720 mm holds"),
              std::string::npos) << r.warnings[1];
    EXPECT_NE(r.warnings[1].find("profile 2 of sketch \"Base run\""), std::string::npos);
}

// A carcass takes one bowl and one hob: a second one written in a later
// compartment is told and dropped there, in a run's cabinet and an island's
// box alike; an island's dishwasher gap parts its carcass, each part taking
// its own.
TEST(SketchCodes, ASecondBowlOrHobInOneCarcassIsTold) {
    struct Case {
        std::vector<std::vector<std::string>> texts;
        bool island;
        std::vector<std::size_t> gaps;
        std::vector<bool> stove, sink;  // each compartment's, after the reading
        std::vector<std::string> told;
    };
    const std::vector<Case> cases = {
        {{{"OPEN 2 shelf"}, {"ST"}, {"ST"}}, true, {}, {false, true, false}, {false, false, false},
         {"the hob (ST) of compartment 3 is not built: one carcass takes one hob, and the hob of compartment 2 holds"}},
        {{{"SINK"}, {"ST OV600"}, {"SINK 2DR"}}, true, {}, {false, true, false}, {true, false, false},
         {"the sink (SINK) of compartment 3 is not built: one carcass takes one sink, and the sink of compartment 1 "
          "holds"}},
        {{{"ST"}, {"ST750"}}, false, {}, {true, false}, {false, false},
         {"compartment 1 holds (draw that compartment as a cabinet of its own)"}},
        // A gap between them: two carcasses, each with its hob.
        {{{"ST"}, {}, {"ST"}}, true, {1}, {true, false, true}, {false, false, false}, {}},
        {{{"SINK"}, {"ST"}}, true, {}, {false, true}, {true, false}, {}},
    };
    for (const auto& c : cases) {
        const auto r = parse_compartments(c.texts, kWhere, c.island, c.gaps);
        ASSERT_EQ(r.compartments.size(), c.texts.size());
        for (std::size_t k = 0; k < c.texts.size(); ++k) {
            const auto& own = r.compartments[k];
            EXPECT_EQ(own && own->stove.value_or(false), c.stove[k]) << c.texts[k][0] << " " << k;
            EXPECT_EQ(own && own->sink.value_or(false), c.sink[k]) << c.texts[k][0] << " " << k;
        }
        std::string all;
        for (const auto& w : r.warnings) all += "\n  " + w;
        EXPECT_EQ(r.warnings.size(), c.told.size()) << all;
        if (!c.told.empty() && c.texts[1] == std::vector<std::string>{"ST750"}) {
            EXPECT_FALSE(r.whole.stove_w_cm) << "the hob built is the first one's";
        }
        for (const auto& t : c.told)
            EXPECT_TRUE(std::any_of(r.warnings.begin(), r.warnings.end(),
                                    [&](const std::string& w) { return w.find(t) != std::string::npos; }))
                << t << all;
    }
}

TEST(SketchCodes, RangesTableIsConsistent) {
    for (const auto& r : RANGES) EXPECT_LT(r.lo, r.hi) << r.key;
    EXPECT_EQ(range_of("drawer_count")->lo, 1);
    EXPECT_EQ(range_of("nothing"), nullptr);
    EXPECT_EQ(describe({}), "a profile");
    EXPECT_EQ(describe({"", 4}), "profile 4");
    EXPECT_EQ(describe({"S", std::nullopt}), "sketch \"S\"");
    // Known to the build, a profile is named as its summary names it.
    EXPECT_EQ(describe({"Base run", 3, "Cabinet 4"}), "Cabinet 4 (sketch \"Base run\")");
    EXPECT_EQ(describe({"", std::nullopt, "Cabinet 4"}), "Cabinet 4");
    // Every ranged size is worded in millimetres, every count as a count.
    for (const auto& r : RANGES) {
        const std::string text = value_text(r.key, r.lo);
        EXPECT_EQ(text.find(r.key), std::string::npos) << text;
        EXPECT_EQ(util::endswith(r.key, "_cm") || std::string(r.key) == "alu_profile_w", util::endswith(text, " mm")) << text;
    }
}

TEST(SketchCodes, OwnTextsAreThoseInsideTheFootprintOnItsLevel) {
    const std::vector<PlacedText> texts = {
        {{10, 10, 0}, "3D"},      // inside
        {{70, 10, 0}, "SINK"},    // beyond the width
        {{10, 10, 145}, "UP"},    // above, on another level
        {{0, 10, 0}, "HL"},       // on the edge: not inside
        {{30, 50, 0.5}, "720mm"}, // inside, within the level tolerance
    };
    Footprint fp{{0, 0, 0}, 60, 58};
    EXPECT_EQ(own_texts(fp, texts), (std::vector<std::string>{"3D", "720mm"}));
    // A rectangle tilted 30 degrees: a text 10 along the width and 20 into
    // the depth is inside; the axis-aligned test would miss it.
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    Footprint tilted{{100, 100, 0}, 60, 58, {c, s, 0}, {-s, c, 0}};
    const Vec3 p{100 + 10 * c - 20 * s, 100 + 10 * s + 20 * c, 0};
    EXPECT_EQ(own_texts(tilted, {{p, "ST750"}, {{100 - 5, 100 - 5, 0}, "DW"}}), (std::vector<std::string>{"ST750"}));
    EXPECT_TRUE(own_texts(fp, {}).empty());
}

TEST(SketchCodes, SquareFrameKeepsTheWidthAndWarnsBeyondOneDegree) {
    auto deg = [](double a) { return a * M_PI / 180.0; };
    auto expect_vec = [](const Vec3& v, double x, double y, double z) {
        EXPECT_NEAR(v[0], x, 1e-9);
        EXPECT_NEAR(v[1], y, 1e-9);
        EXPECT_NEAR(v[2], z, 1e-9);
    };
    {  // Square already: no warning.
        const auto f = square_frame({2, 0, 0}, {0, 5, 0});
        expect_vec(f.wdir, 1, 0, 0);
        expect_vec(f.ddir, 0, 1, 0);
        EXPECT_NEAR(f.off_square_deg, 0, 1e-9);
        EXPECT_FALSE(f.warning);
        EXPECT_FALSE(f.mirrored);
        EXPECT_NEAR(f.depth_factor, 1, 1e-12);
    }
    {  // Tilted 30 degrees and square: kept, no warning.
        const double a = deg(30);
        const auto f = square_frame({std::cos(a), std::sin(a), 0}, {-std::sin(a), std::cos(a), 0});
        expect_vec(f.ddir, -std::sin(a), std::cos(a), 0);
        EXPECT_FALSE(f.warning);
    }
    {  // Two degrees off square: depth = up x width, a warning naming the profile.
        const double a = deg(92);
        const auto f = square_frame({1, 0, 0}, {std::cos(a), std::sin(a), 0}, {0, 0, 1}, kWhere);
        expect_vec(f.wdir, 1, 0, 0);
        expect_vec(f.ddir, 0, 1, 0);
        EXPECT_NEAR(f.off_square_deg, 2.0, 1e-9);
        EXPECT_NEAR(f.depth_factor, std::cos(deg(2)), 1e-12);
        ASSERT_TRUE(f.warning);
        EXPECT_NE(f.warning->find("2.0 degrees off square"), std::string::npos) << *f.warning;
        EXPECT_NE(f.warning->find("profile 2 of sketch \"Base run\""), std::string::npos);
        // Unit vectors at right angles, right-handed with up.
        EXPECT_NEAR(f.wdir[0] * f.ddir[0] + f.wdir[1] * f.ddir[1] + f.wdir[2] * f.ddir[2], 0, 1e-12);
    }
    {  // Within one degree: squared quietly; exactly one degree does not warn.
        EXPECT_FALSE(square_frame({1, 0, 0}, {std::cos(deg(90.5)), std::sin(deg(90.5)), 0}).warning);
        EXPECT_FALSE(square_frame({1, 0, 0}, {std::cos(deg(91)), std::sin(deg(91)), 0}).warning);
        EXPECT_TRUE(square_frame({1, 0, 0}, {std::cos(deg(91.2)), std::sin(deg(91.2)), 0}).warning);
    }
    {  // A width that rises out of the plan is laid into it.
        const auto f = square_frame({1, 0, 0.2}, {0, 1, 0});
        expect_vec(f.wdir, 1, 0, 0);
    }
    {  // A left-handed drawing: depth still up x width, flagged as mirrored.
        const auto f = square_frame({1, 0, 0}, {0, -1, 0});
        expect_vec(f.ddir, 0, 1, 0);
        EXPECT_TRUE(f.mirrored);
        EXPECT_FALSE(f.warning);
    }
    EXPECT_THROW(square_frame({0, 0, 0}, {0, 1, 0}), std::invalid_argument);
    EXPECT_THROW(square_frame({0, 0, 1}, {0, 1, 0}), std::invalid_argument);
    EXPECT_THROW(square_frame({1, 0, 0}, {2, 0, 0}), std::invalid_argument);
    EXPECT_THROW(square_frame({1, 0, 0}, {0, 1, 0}, {0, 0, 0}), std::invalid_argument);
    EXPECT_THROW(square_frame({NAN, 0, 0}, {0, 1, 0}), std::invalid_argument);
}

}  // namespace
