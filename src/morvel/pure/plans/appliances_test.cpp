// CTest label: appliances
#include "morvel/pure/plans/appliances.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>

#include "morvel/pure/standards_store/standards.h"
#include "testing/testing.h"
#include "util/files.h"
#include "util/text.h"

namespace ap = morvel::appliances;
namespace fs = std::filesystem;
using ap::ApplianceSlot;
using ap::Json;

namespace {

// Fills in only the kind and the three sizes. Position, directions, cut, fascia and chimney stay
// missing, so the tests that use it run on the readers' defaults unless they set those fields
// themselves.
ApplianceSlot slot(const std::string& kind, double w, double h, double d) {
    ApplianceSlot s;
    s.kind = kind;
    s.w = w;
    s.h = h;
    s.d = d;
    return s;
}

// Returns a pointer into the caller's vector, valid only as long as that vector lives; a temporary
// passed straight in lasts to the end of the statement. With a repeated name the first part in
// drawing order wins.
const ap::AppliancePart* part(const std::vector<ap::AppliancePart>& ps, const std::string& name) {
    for (const auto& p : ps)
        if (p.name == name) return &p;
    return nullptr;
}

// Binary mode keeps bytes as given, so a byte order mark or a lone Latin-1 byte in a manifest
// reaches the disk unchanged. Missing parent folders are made first, which lets callers name files
// in nested sets.
void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

}  // namespace

// ---------------------------------------------------------------- settings

// Every listed word and "hood_integrated" name their kind as written; a
// missing word and any other spelling draw nothing.
TEST(ApplianceSlotKinds, ReadFromTheWordAsWritten) {
    using K = ap::SlotKind;
    // "Oven" sits next to "oven" to pin that the match is case-sensitive, and the empty word is
    // tested apart from the missing one although both give Other.
    const std::vector<std::pair<std::optional<std::string>, K>> cases = {
        {"fridge", K::Fridge}, {"dishwasher", K::Dishwasher}, {"hob", K::Hob},
        {"sink", K::Sink},     {"oven", K::Oven},             {"microwave", K::Microwave},
        {"hood", K::Hood},     {"hood_integrated", K::HoodIntegrated},
        {"Oven", K::Other},    {"", K::Other},                {std::nullopt, K::Other}};
    for (const auto& [w, k] : cases) EXPECT_EQ(ap::slot_kind_of(w), k) << w.value_or("(none)");
    // Guards the two lists against drifting apart: a word added to KINDS without a mapping in
    // slot_kind_of would read as Other and fail here.
    for (const auto w : ap::KINDS) EXPECT_NE(ap::slot_kind_of(std::string(w)), K::Other) << w;
}

// The lengths of the section, in its order, with the values they fall back on.
struct Length {
    // The key and its member pointer are paired in one row, so the same table can build a section,
    // read the field it should set and write the expected value.
    const char* key;
    double ap::Settings::*field;
    double fallback;
};
// The row count is checked against the built-in section below, so a new length key needs a row
// here as well as a field in Settings.
const Length LENGTHS[] = {
    {"fridge_gap", &ap::Settings::fridge_gap, 1.0},         {"fridge_depth", &ap::Settings::fridge_depth, 60.0},
    {"dw_h", &ap::Settings::dw_h, 82.0},                    {"hob_t", &ap::Settings::hob_t, 4.0},
    {"hob_margin", &ap::Settings::hob_margin, 2.0},         {"sink_depth", &ap::Settings::sink_depth, 18.0},
    {"tap_h", &ap::Settings::tap_h, 32.0},                  {"hood_w", &ap::Settings::hood_w, 60.0},
    {"hood_d", &ap::Settings::hood_d, 50.0},                {"hood_h", &ap::Settings::hood_h, 6.0},
    {"hood_clear", &ap::Settings::hood_clear, 65.0},        {"hood_chimney_h", &ap::Settings::hood_chimney_h, 50.0},
    {"hood_cut_w60", &ap::Settings::hood_cut_w60, 52.4},    {"hood_cut_w90", &ap::Settings::hood_cut_w90, 82.4},
    {"hood_cut_d", &ap::Settings::hood_cut_d, 29.6},        {"hood_cut_front", &ap::Settings::hood_cut_front, 2.5},
    {"hood_body_h", &ap::Settings::hood_body_h, 25.0},
};

// A section that leaves a key out, holds it as null or is empty gives the
// built-in value of every key; the built-in standard's section holds the
// same values.
TEST(ApplianceSettings, EveryKeyFallsBackOnItsBuiltInValue) {
    // Every key is present but null, which is a different input from a section that lacks the
    // keys; both must end at the same values.
    Json nulls = Json::object();
    for (const auto& k : LENGTHS) nulls[k.key] = nullptr;
    for (const char* k : {"style", "fridge_style", "finish_steel", "finish_black", "finish_dark"}) nulls[k] = nullptr;
    for (const Json& section : {Json(), Json(false), Json(0), Json(""), Json::array(), Json::object(), nulls}) {
        SCOPED_TRACE(section.dump());
        const ap::Settings s = ap::read_settings(section);
        // Exact comparison is right here: the fallbacks are plain literals that pass through no
        // arithmetic.
        for (const auto& k : LENGTHS) EXPECT_EQ(s.*k.field, k.fallback) << k.key;
        EXPECT_EQ(s.style, "simple");
        EXPECT_EQ(s.fridge_style, ap::FridgeStyle::Double);
        EXPECT_EQ(s.finish_steel, "Stainless Steel");
        EXPECT_EQ(s.finish_black, "Black");
        EXPECT_EQ(s.finish_dark, "Anthracite");
        // Comparing the whole record also covers a field that has no line of its own above.
        EXPECT_EQ(s, ap::Settings{});
    }
    const Json builtin = morvel::standards::MORVEL_DEFAULT()["appliances"];
    // 17 lengths and 5 text keys make 22. A key added to the standard but not to these tests
    // changes the size and fails here.
    EXPECT_EQ(builtin.size(), std::size(LENGTHS) + 5);
    EXPECT_EQ(ap::read_settings(builtin), ap::Settings{});
}

// Each key the section holds sets its own field and no other: a length by
// the planners' one number rule (0 is a value), a text as the reader words
// it.
TEST(ApplianceSettings, EachKeySetsItsOwnField) {
    for (std::size_t i = 0; i < std::size(LENGTHS); ++i) {
        const Length& k = LENGTHS[i];
        SCOPED_TRACE(k.key);
        // The first value differs for each key, 7.25 for the first row and 8.25 for the next, so a
        // key wired to another row's field cannot pass by chance. Zero must count as a given
        // value, padded text as its number and true as 1.
        for (const auto& [value, number] : std::vector<std::pair<Json, double>>{
                 {Json(7.25 + static_cast<double>(i)), 7.25 + static_cast<double>(i)},
                 {Json(0), 0.0},
                 {Json(" 12.5 "), 12.5},
                 {Json(true), 1.0}}) {
            // Starts from the built-in values and changes one field, so the equality below proves
            // both that the key took effect and that no other field moved.
            ap::Settings want;
            want.*k.field = number;
            EXPECT_EQ(ap::read_settings(Json{{k.key, value}}), want) << value.dump();
        }
    }
    // The setter turns the built-in settings into the expected ones; an empty setter states that
    // the section must change nothing.
    struct Text {
        Json section;
        std::function<void(ap::Settings&)> set;
    };
    // Text keys differ in how they treat odd values. An empty or false style falls back to
    // "simple" while the number 2 becomes the text "2". For a finish, both "" and a number give an
    // empty finish rather than the built-in one, since the key is present and not null.
    const Text texts[] = {
        {Json{{"style", "LIBRARY"}}, [](ap::Settings& s) { s.style = "library"; }},
        {Json{{"style", ""}}, [](ap::Settings&) {}},
        {Json{{"style", false}}, [](ap::Settings&) {}},
        {Json{{"style", 2}}, [](ap::Settings& s) { s.style = "2"; }},
        {Json{{"fridge_style", "  French "}}, [](ap::Settings& s) { s.fridge_style = ap::FridgeStyle::French; }},
        {Json{{"fridge_style", "TOP_FREEZER"}}, [](ap::Settings& s) { s.fridge_style = ap::FridgeStyle::TopFreezer; }},
        {Json{{"fridge_style", "side_by_side"}}, [](ap::Settings&) {}},
        {Json{{"fridge_style", ""}}, [](ap::Settings&) {}},
        {Json{{"finish_steel", "Chrome"}}, [](ap::Settings& s) { s.finish_steel = "Chrome"; }},
        {Json{{"finish_black", "Piano Black"}}, [](ap::Settings& s) { s.finish_black = "Piano Black"; }},
        {Json{{"finish_dark", ""}}, [](ap::Settings& s) { s.finish_dark = ""; }},
        {Json{{"finish_dark", 5}}, [](ap::Settings& s) { s.finish_dark = ""; }},
    };
    for (const auto& t : texts) {
        ap::Settings want;
        t.set(want);
        EXPECT_EQ(ap::read_settings(t.section), want) << t.section.dump();
    }
}

// A length that reads as no number refuses the section, naming the first
// such key in the section's order; so does a section that is no record.
TEST(ApplianceSettings, ALengthThatIsNoNumberIsRefusedByName) {
    // The third case has two bad lengths and writes tap_h first, yet the error names fridge_gap:
    // the reader goes by its own key order, not by the order in the input. The last two cases are
    // non-empty values that are no record, unlike the empty ones that fall back silently.
    const struct {
        Json section;
        const char* error;
    } cases[] = {
        {Json{{"hood_cut_d", "deep"}}, "appliance setting 'hood_cut_d' is not a number: \"deep\""},
        {Json{{"dw_h", "82cm"}}, "appliance setting 'dw_h' is not a number: \"82cm\""},
        {Json{{"tap_h", Json::array({32})}, {"fridge_gap", ""}}, "appliance setting 'fridge_gap' is not a number: \"\""},
        {Json{{"hood_body_h", Json::object({{"h", 25}})}}, "appliance setting 'hood_body_h' is not a number: {\"h\":25}"},
        {Json("simple"), "appliance settings: the section is not a record"},
        {Json::array({1}), "appliance settings: the section is not a record"},
    };
    for (const auto& c : cases) {
        // Caught by hand because the message itself is checked. An exception of another type is
        // not caught here and fails the test.
        try {
            ap::read_settings(c.section);
            ADD_FAILURE() << c.section.dump() << ": no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

// ---------------------------------------------------------------- simplified parts

TEST(ApplianceParts, FridgeDoubleLayoutAndDispenserFromAWideLeftDoor) {
    // With a 1 cm gap on each side the body runs from 1 to 59, 58 wide. The doors part around 1 +
    // 0.45 x 58 = 27.1 with half a centimetre free on each side, giving 26.6 and 27.6. Each handle
    // stands 4.5 in from its door's inner edge. The handles run from 0.15 to 0.92 of the top at
    // 198: 29.7 to 182.16.
    auto p = ap::parts_for(slot("fridge", 60, 200, 60));
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p[0], ap::_box("Fridge_Body", "steel", 1.0, 1.0, 1.0, 59.0, 60.0, 198.0));
    EXPECT_DOUBLE_EQ(*part(p, "Fridge_Door_L")->x1, 26.6);
    EXPECT_DOUBLE_EQ(*part(p, "Fridge_Door_R")->x0, 27.6);
    EXPECT_DOUBLE_EQ(*part(p, "Fridge_Handle_L")->cx, 22.1);
    EXPECT_DOUBLE_EQ(*part(p, "Fridge_Handle_R")->cx, 32.1);
    EXPECT_DOUBLE_EQ(*part(p, "Fridge_Handle_L")->z0, 29.7);
    EXPECT_DOUBLE_EQ(*part(p, "Fridge_Handle_L")->z1, 182.16);
    EXPECT_EQ(part(p, "Fridge_Dispenser"), nullptr);

    // A 90 slot has an 88 wide body, so the doors part around 1 + 0.45 x 88 = 40.6 and the left
    // one ends at 40.1. The dispenser is 22 wide and centred between 1 and 40.1, at 20.55, hence
    // 9.55 to 31.55. It starts at 0.55 x 198 = 108.9 and is 32 high.
    auto wide = ap::parts_for(slot("fridge", 90, 200, 60));
    ASSERT_EQ(wide.size(), 6u);
    const auto* disp = part(wide, "Fridge_Dispenser");
    ASSERT_TRUE(disp);
    EXPECT_EQ(disp->finish, "black");
    EXPECT_NEAR(*disp->x0, 9.55, 1e-12);
    EXPECT_NEAR(*disp->x1, 31.55, 1e-12);
    EXPECT_DOUBLE_EQ(*disp->y0, -1.8);
    EXPECT_DOUBLE_EQ(*disp->y1, -1.5);
    EXPECT_NEAR(*disp->z0, 108.9, 1e-12);
    EXPECT_NEAR(*disp->z1, 140.9, 1e-12);
}

TEST(ApplianceParts, FridgeStylesAndSizeLimits) {
    // Both limits are inclusive: 12 wide and 20 high still draw a fridge, while falling just short
    // of either one gives no parts at all.
    EXPECT_TRUE(ap::parts_for(slot("fridge", 11.9, 200, 60)).empty());
    EXPECT_TRUE(ap::parts_for(slot("fridge", 60, 19.9, 60)).empty());
    EXPECT_FALSE(ap::parts_for(slot("fridge", 12.0, 20, 60)).empty());
    auto french = ap::parts_for(slot("fridge", 60, 200, 60), ap::read_settings(Json{{"fridge_style", "  FRENCH "}}));
    EXPECT_TRUE(part(french, "Fridge_Drawer"));
    auto top = ap::parts_for(slot("fridge", 60, 200, 60), ap::read_settings(Json{{"fridge_style", "TOP_FREEZER"}}));
    ASSERT_TRUE(part(top, "Fridge_Door_Lower"));
    // The doors part around 0.65 x 198 = 128.7 with a 1 cm gap, so the lower ends at 128.2 and the
    // upper starts at 129.2. Each handle stops 7.5 short of that gap: 128.2 - 7.5 = 120.7 and
    // 129.2 + 7.5 = 136.7.
    EXPECT_NEAR(*part(top, "Fridge_Door_Lower")->z1, 128.2, 1e-9);
    EXPECT_NEAR(*part(top, "Fridge_Door_Upper")->z0, 129.2, 1e-9);
    EXPECT_NEAR(*part(top, "Fridge_Handle_Lower")->z1, 120.7, 1e-9);
    EXPECT_NEAR(*part(top, "Fridge_Handle_Upper")->z0, 136.7, 1e-9);
    EXPECT_DOUBLE_EQ(*part(top, "Fridge_Handle_Upper")->cx, 53.0);
    auto other = ap::parts_for(slot("fridge", 60, 200, 60), ap::read_settings(Json{{"fridge_style", "side_by_side"}}));
    EXPECT_TRUE(part(other, "Fridge_Door_L"));
}

TEST(ApplianceParts, OtherKindsFromTheirTables) {
    // The slot is 90 high but the standard's dishwasher is 82, so the front stops at 82 and leaves
    // the rest of the slot open. The controls end 1 below that top.
    auto dw = ap::parts_for(slot("dishwasher", 60, 90, 57));
    EXPECT_DOUBLE_EQ(*part(dw, "Dishwasher_Front")->z0, 8.0);
    EXPECT_DOUBLE_EQ(*part(dw, "Dishwasher_Front")->z1, 82.0);
    EXPECT_DOUBLE_EQ(*part(dw, "Dishwasher_Controls")->z0, 76.0);
    EXPECT_DOUBLE_EQ(*part(dw, "Dishwasher_Controls")->z1, 81.0);

    // The slot has no cut, so 56 x 48 centred at (30, 30) applies: 2 to 58 across and 6 to 54
    // deep. A margin of 2 on every side gives the glass 0 to 60 and 4 to 56. The first ring sits a
    // quarter of the way in on both axes, 15 and 4 + 13 = 17, on top of the 4 cm glass.
    auto hob = ap::parts_for(slot("hob", 60, 4, 60));
    ASSERT_EQ(hob.size(), 5u);
    EXPECT_EQ(hob[0], ap::_box("Hob_Glass", "black", 0.0, 4.0, 0.0, 60.0, 56.0, 4.0));
    EXPECT_EQ(hob[1], ap::_cyl("Hob_Ring", "steel", 15.0, 17.0, 4.0, 4.3, 8.0));

    auto sink = ap::parts_for(slot("sink", 60, 20, 60));
    ASSERT_EQ(sink.size(), 6u);
    // The cut has to come straight after the basin's outer body, because a cut works on the body
    // drawn before it; moved elsewhere it would hollow the wrong part.
    for (std::size_t i = 0; i < sink.size(); ++i) EXPECT_EQ(*sink[i].op, i == 1 ? "cut" : "new") << i;
    // A sink without a cut gets the shallower 44 default, not the 48 of the other kinds.
    EXPECT_DOUBLE_EQ(*sink[0].y1 - *sink[0].y0, 44.0);

    // The canopy follows the cut-out, not the 90 wide slot. The default cut of 56 plus 2 on each
    // side is 60, which is also the least width; a cut of 76 gives 80.
    ApplianceSlot hood = slot("hood", 90, 60, 60);
    EXPECT_DOUBLE_EQ(*ap::parts_for(hood)[0].x1 - *ap::parts_for(hood)[0].x0, 60.0);
    hood.cut = ap::Pair{76, 48};
    EXPECT_DOUBLE_EQ(*ap::parts_for(hood)[0].x1 - *ap::parts_for(hood)[0].x0, 80.0);
    // The chimney: the standard's 50 cm over the 6 cm canopy, or the slot's own.
    EXPECT_EQ(ap::parts_for(hood)[1], ap::_box("Hood_Chimney", "steel", 32.5, 30.0, 6.0, 57.5, 60.0, 56.0));
    // The slot's own chimney height replaces the standard's and is measured from the canopy's top,
    // so 6 + 120 = 126.
    hood.chimney_h = 120.0;
    EXPECT_DOUBLE_EQ(*ap::parts_for(hood)[1].z1, 126.0);

    ApplianceSlot oven = slot("oven", 60, 59.5, 55);
    oven.face = ap::SlotFace{};  // an empty fascia record counts as none
    EXPECT_TRUE(part(ap::parts_for(oven), "Oven_Body"));
    EXPECT_FALSE(part(ap::parts_for(oven), "Oven_Fascia"));
    oven.face = ap::SlotFace{.x0 = 0.2, .z0 = 0, .w = 59.6, .h = 59.0, .t = 1.8};
    EXPECT_TRUE(part(ap::parts_for(oven), "Oven_Fascia"));
    EXPECT_EQ(ap::parts_for(slot("microwave", 56, 38, 40))[0].name, "Microwave_Body");
    EXPECT_TRUE(ap::parts_for(slot("kettle", 60, 60, 60)).empty());
    EXPECT_TRUE(ap::parts_for(ApplianceSlot{}).empty());
    // Corners given in descending order must produce the same record, since part equality compares
    // the stored fields one by one.
    EXPECT_EQ(ap::_box("b", "steel", 5, 6, 7, 1, 2, 3), ap::_box("b", "steel", 1, 2, 3, 5, 6, 7));
}

// ---------------------------------------------------------------- the model library

class ModelSets : public ::testing::Test {
protected:
    morvel::test::TempDir dir{"appliance_sets"};
    // The library root is one level below the temporary folder, which leaves room for files that
    // lie outside the library altogether.
    fs::path root() const { return dir.path() / "appliances"; }
    // Only the listed files are created, so a manifest entry naming any other file tests the
    // missing-file case.
    void set(const std::string& name, const std::string& manifest, const std::vector<std::string>& files = {}) {
        write(root() / name / "manifest.json", manifest);
        for (const auto& f : files) write(root() / name / f, "v 0 0 0\n");
    }
};

// Capitals come before small letters in code-point order, so "Zeta" precedes "alpha"; a sort that
// ignores case would swap them and fail the index checks. An empty "up" takes the default just as
// a missing one does.
TEST_F(ModelSets, SetsInCodePointOrderWithPreferredSetAndDefaults) {
    set("alpha", R"({"license": "CC0", "models": [{"kind": "Fridge", "file": "f.obj"}, {"kind": "oven", "file": "o.obj", "up": "Y"}]})",
        {"f.obj", "o.obj"});
    set("Zeta", R"({"models": [{"kind": "fridge", "file": "sub/z.obj", "up": ""}]})", {"sub/z.obj"});
    // A plain file in the root and a folder without a manifest are both passed over and do not
    // stop the listing.
    write(root() / "loose.txt", "not a set");
    fs::create_directories(root() / "no_manifest");
    auto models = ap::load_manifests(root());
    ASSERT_EQ(models.size(), 3u);
    EXPECT_EQ(models[0].set, "Zeta");
    EXPECT_EQ(models[0].up, "z");
    EXPECT_EQ(models[0].front, "-y");
    EXPECT_EQ(models[0].license, "");
    EXPECT_EQ(models[0].file, (root() / "Zeta" / "sub/z.obj").string());
    EXPECT_EQ(models[1].kind, "fridge");
    EXPECT_EQ(models[1].license, "CC0");
    EXPECT_EQ(models[2].up, "y");
    // pick_model returns a pointer into the given vector, so comparing addresses shows exactly
    // which entry was chosen. The vector must outlive the result.
    EXPECT_EQ(ap::pick_model(models, "fridge"), &models[0]);
    EXPECT_EQ(ap::pick_model(models, "fridge", "alpha"), &models[1]);
    // The preferred set is only a preference: an unknown one falls back to the first match of all
    // sets.
    EXPECT_EQ(ap::pick_model(models, "fridge", "nope"), &models[0]);
    // Kinds are lower-cased on loading but the wanted kind is not, so callers must ask in lower
    // case.
    EXPECT_EQ(ap::pick_model(models, "Fridge"), nullptr);
    EXPECT_EQ(ap::pick_model({}, "fridge"), nullptr);
    EXPECT_TRUE(ap::load_manifests(dir.path() / "missing").empty());
}

// Where a bad manifest names h.obj the file exists, so the manifest alone can be the reason for
// leaving the set out. The bad sets lie between two good ones by name, which shows that a failure
// neither drops earlier models nor ends the scan.
TEST_F(ModelSets, BadSetsAndEntriesAreLeftOutAlone) {
    set("a_good", R"({"models": [{"kind": "hob", "file": "gone.obj"}, {"kind": "hob", "file": "h.obj"}, 7, {"kind": "hob"}]})",
        {"h.obj"});
    set("b_syntax", R"({"models": [{"kind": "hob", "file": "h.obj"})", {"h.obj"});
    set("c_bom", "\xEF\xBB\xBF{\"models\": [{\"kind\": \"hob\", \"file\": \"h.obj\"}]}", {"h.obj"});
    set("d_list", R"([{"kind": "hob", "file": "h.obj"}])", {"h.obj"});
    set("e_true", R"({"models": true})");
    set("f_number", R"({"models": 3})");
    set("g_object", R"({"models": {"kind": "hob", "file": "h.obj"}})", {"h.obj"});
    // Forty nested arrays inside the entry, its list and the top object make 43 levels, over the
    // limit of 32. The JSON itself is valid, so only the depth check can refuse it.
    std::string deep = R"({"models": [{"kind": "hob", "file": "h.obj", "x": )" + std::string(40, '[') +
                       std::string(40, ']') + "}]}";
    set("h_deep", deep, {"h.obj"});
    set("i_big", R"({"models": [{"kind": "hob", "file": "h.obj"}], "pad": ")" + std::string(1024 * 1024, 'x') + "\"}",
        {"h.obj"});
    set("j_latin1", "{\"models\": [{\"kind\": \"hob\", \"file\": \"h.obj\", \"x\": \"\xE9\"}]}", {"h.obj"});
    set("k_last", R"({"models": [{"kind": "hob", "file": "k.obj"}]})", {"k.obj"});
    auto models = ap::load_manifests(root());
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0].set, "a_good");
    EXPECT_EQ(models[0].file, (root() / "a_good" / "h.obj").string());
    EXPECT_EQ(models[1].set, "k_last");
}

// Each refused entry but the last names a file that really exists, so it fails on where the path
// leads and not on absence. The last one names a folder, which is no regular file.
TEST_F(ModelSets, ModelFilesMustStayInsideTheirSet) {
    write(dir.path() / "secret.obj", "v 0 0 0\n");
    write(root() / "other" / "o.obj", "v 0 0 0\n");
    set("s", "{\"models\": ["
             "{\"kind\": \"hob\", \"file\": \"../../secret.obj\"},"
             "{\"kind\": \"hob\", \"file\": \"../other/o.obj\"},"
             "{\"kind\": \"hob\", \"file\": \"" + (dir.path() / "secret.obj").string() + "\"},"
             "{\"kind\": \"hob\", \"file\": \"link.obj\"},"
             "{\"kind\": \"hob\", \"file\": \"linkdir/x.obj\"},"
             "{\"kind\": \"hob\", \"file\": \"sub/../in.obj\"},"
             "{\"kind\": \"hob\", \"file\": \"sub\"}]}",
        {"in.obj", "sub/keep.obj"});
    // The links lie inside the set but lead out of it, one as a file and one as a folder on the
    // way. A check on the path's text alone would accept both.
    fs::create_symlink(dir.path() / "secret.obj", root() / "s" / "link.obj");
    fs::create_directory_symlink(root() / "other", root() / "s" / "linkdir");
    write(root() / "other" / "x.obj", "v 0 0 0\n");
    auto models = ap::load_manifests(root());
    // Only "sub/../in.obj" remains: it contains a parent step but still resolves inside the set,
    // so ".." is not forbidden as such.
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(fs::path(models[0].file).filename(), "in.obj");
}

// ---------------------------------------------------------------- orientation and OBJ

TEST(ApplianceModelFrame, AxisWordsAndFrames) {
    // Blanks and letter case are ignored. Only the first character sets the sign, so "+-x" is
    // positive, and an unknown letter still keeps its sign, as "-w" giving -Z shows.
    EXPECT_EQ(ap::_axis(std::string(" -Y ")), (ap::Vec3{0, -1, 0}));
    EXPECT_EQ(ap::_axis(std::string("")), (ap::Vec3{0, 0, 1}));
    EXPECT_EQ(ap::_axis(std::nullopt), (ap::Vec3{0, 0, 1}));
    EXPECT_EQ(ap::_axis(std::string("-w")), (ap::Vec3{0, 0, -1}));
    EXPECT_EQ(ap::_axis(std::string("+-x")), (ap::Vec3{1, 0, 0}));
    // This is the slot's own orientation, so the frame is the identity: back is the opposite of
    // front, and right is back x up, here Y x Z = X.
    auto id = ap::model_frame(std::string("z"), std::string("-y"));
    EXPECT_EQ(id.right, (ap::Vec3{1, 0, 0}));
    EXPECT_EQ(id.back, (ap::Vec3{0, 1, 0}));
    EXPECT_EQ(id.up, (ap::Vec3{0, 0, 1}));
    // With up and front on one axis the cross product vanishes. model_frame hands back that zero
    // vector without complaint, and normalize_obj is the one that refuses it.
    auto flat = ap::model_frame(std::string("z"), std::string("z"));
    EXPECT_EQ(flat.right, (ap::Vec3{0, 0, 0}));
    // The defaults are Y up and front at -Z, so back is +Z and right is Z x Y = -X.
    auto yup = ap::model_frame();
    EXPECT_EQ(yup.right, (ap::Vec3{-1, 0, 0}));
}

TEST(ApplianceModelFrame, ObjBoundsAndModelBox) {
    // Only the first two lines count. The line with a leading blank is not taken as a vertex, the
    // short one and the one with nan are skipped, and normals and texture points are other
    // records. The skipping is unlike normalize_obj, which throws on a bad vertex line.
    auto b = ap::obj_bounds("v 0 0 0\nv 2 -1 3\nvn 0 0 1\nvt 0.5 0.5\n v 9 9 9\nv 1 2\nv nan 0 0\n");
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, (util::WorldBox{0, -1, 0, 2, 0, 3}));
    EXPECT_FALSE(ap::obj_bounds("f 1 2 3\n"));

    auto plain = ap::model_box(slot("oven", 60, 59.5, 55));
    EXPECT_EQ(plain.w, 60);
    EXPECT_EQ(plain.d, 55);
    EXPECT_EQ(plain.h, 59.5);
    EXPECT_EQ(plain.offset, (ap::Vec3{0, 0, 0}));
    ApplianceSlot oven = slot("oven", 60, 59.5, 55);
    oven.face = ap::SlotFace{.x0 = 1, .z0 = 2, .w = 59.6, .h = 59.2, .t = 1.8};
    // The fascia gives width, height and the left and lower offsets, but the depth joins both: 55
    // of niche plus 1.8 of fascia is 56.8. Starting at y = -1.8, the box still ends at the niche's
    // back, 55.
    auto fb = ap::model_box(oven);
    EXPECT_DOUBLE_EQ(fb.w, 59.6);
    EXPECT_DOUBLE_EQ(fb.d, 56.8);
    EXPECT_DOUBLE_EQ(fb.h, 59.2);
    EXPECT_EQ(fb.offset, (ap::Vec3{1, -1.8, 2}));
    ApplianceSlot nod;
    nod.w = 60;
    EXPECT_EQ(ap::model_box(nod).d, 0.0);
}

namespace {
// Spans -1 to 1 on each axis, so filling a box needs both a shift and a scale. It also carries
// CRLF ends, material lines, a blank line and faces that refer to normals and texture points.
const char* CUBE =
    "# cube\r\nmtllib cube.mtl\r\no Cube\r\n"
    "v -1 -1 -1\r\nv 1 -1 -1\r\nv 1 1 -1\r\nv -1 1 -1\r\nv -1 -1 1\r\nv 1 -1 1\r\nv 1 1 1\r\nv -1 1 1\r\n"
    "vn 0 1 0\r\nvt 0.5 0.5\r\nusemtl steel\r\n\r\n"
    "f 1/1/1 2/1/1 3/1/1 4/1/1\r\nf 5/1/1 8/1/1 7/1/1 6/1/1\r\nf 1/1/1 5/1/1 6/1/1 2/1/1\r\n"
    "f 2/1/1 6/1/1 7/1/1 3/1/1\r\nf 3/1/1 7/1/1 8/1/1 4/1/1\r\nf 5/1/1 1/1/1 4/1/1 8/1/1\r\n";

// A count of -1 means that no count was found in the program's output, which keeps it apart from a
// real count.
struct AssimpInfo {
    int vertices = -1;
    ap::Vec3 lo{}, hi{};
};
// Reads the program's printed report by pattern, plain decimals only. A line that does not match
// leaves its field at the starting value, which the checks on the count and the bounds then catch.
AssimpInfo assimp_info(const fs::path& file) {
    auto run = morvel::test::run_program({"/usr/bin/assimp", "info", file.string()}, false);
    EXPECT_EQ(run.status, 0) << run.output;
    AssimpInfo info;
    std::smatch m;
    if (std::regex_search(run.output, m, std::regex(R"(Vertices:\s+(\d+))"))) info.vertices = std::stoi(m[1]);
    const std::string num = R"((-?[0-9.]+))";
    if (std::regex_search(run.output, m, std::regex("Minimum point\\s+\\(" + num + " " + num + " " + num + "\\)")))
        info.lo = {std::stod(m[1]), std::stod(m[2]), std::stod(m[3])};
    if (std::regex_search(run.output, m, std::regex("Maximum point\\s+\\(" + num + " " + num + " " + num + "\\)")))
        info.hi = {std::stod(m[1]), std::stod(m[2]), std::stod(m[3])};
    return info;
}
}  // namespace

TEST(ApplianceObj, CubeFillsTheBoxAndReadsBackInAssimp) {
    // Each axis maps as (v - min) / extent x size, so the corner (1, 1, 1) lands on (60, 55, 82)
    // and (-1, -1, -1) on the origin.
    const std::string out = ap::normalize_obj(CUBE, 60, 55, 82, std::string("z"), std::string("-y"));
    EXPECT_NE(out.find("\nv 60.00000 55.00000 82.00000\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nv 0.00000 0.00000 0.00000\n"), std::string::npos);
    EXPECT_EQ(out.find('\r'), std::string::npos);
    EXPECT_EQ(out.find("mtllib"), std::string::npos);
    EXPECT_EQ(out.find("usemtl"), std::string::npos);
    EXPECT_EQ(out.rfind("# cube\no Cube\n", 0), 0u);
    // The blank line that followed the dropped material line must survive, since only the material
    // line itself is removed.
    EXPECT_NE(out.find("vt 0.5 0.5\n\nf 1/1/1 2/1/1 3/1/1 4/1/1\n"), std::string::npos);
    EXPECT_EQ(out.back(), '\n');
    EXPECT_NE(out.substr(out.size() - 2), "\n\n");

    // Y up, facing -Z: model +Y is slot +Z, model -Z the slot's front.
    const std::string yup = ap::normalize_obj("v 0 0 0\nv 1 2 -3\n", 10, 20, 30);
    // (model right is -X, back is -Z, up is +Y)
    EXPECT_EQ(yup, "v 10.00000 20.00000 0.00000\nv 0.00000 0.00000 30.00000\n");
    const std::string shifted = ap::normalize_obj(CUBE, 59.6, 56.8, 59.2, std::string("z"), std::string("-y"),
                                                  ap::Vec3{10, -1.8, 5});
    EXPECT_NE(shifted.find("\nv 10.00000 -1.80000 5.00000\n"), std::string::npos);
    // The input has no final line end and gets none added, so the text is returned as it is rather
    // than rebuilt line by line.
    EXPECT_EQ(ap::normalize_obj("f 1 2 3", 1, 1, 1), "f 1 2 3");  // no vertex: the very same text
    EXPECT_EQ(ap::normalize_obj("v 0 0 0\nv 0 1 1\n", 5, 5, 5, std::string("z"), std::string("-y")),
              "v 0.00000 0.00000 0.00000\nv 0.00000 5.00000 5.00000\n");  // flat in x stays on ox

    morvel::test::TempDir dir("appliance_obj");
    const fs::path in = dir / "cube.obj", copy = dir / "cube_60x55x82.obj", copy2 = dir / "cube_shift.obj";
    // No cube.mtl is written next to the file, so the material lines are taken out of the
    // reference copy; the normalised copies have already lost theirs.
    ASSERT_TRUE(util::atomic_write(in, util::replace(util::replace(CUBE, "mtllib cube.mtl\r\n", ""), "usemtl steel\r\n", "")));
    ASSERT_TRUE(util::atomic_write(copy, out));
    ASSERT_TRUE(util::atomic_write(copy2, shifted));
    const auto orig = assimp_info(in), a = assimp_info(copy), b = assimp_info(copy2);
    EXPECT_GT(orig.vertices, 0);
    // An importer may split or join vertices in its own way, so the counts are compared with the
    // untouched cube's and not with a fixed number.
    EXPECT_EQ(a.vertices, orig.vertices);
    EXPECT_EQ(b.vertices, orig.vertices);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(a.lo[i], 0.0, 1e-5);
        EXPECT_NEAR(a.hi[i], (ap::Vec3{60, 55, 82})[i], 1e-5);
        EXPECT_NEAR(b.lo[i], (ap::Vec3{10, -1.8, 5})[i], 1e-5);
        // The far corner is offset plus size: 10 + 59.6 = 69.6, -1.8 + 56.8 = 55 and 5 + 59.2 =
        // 64.2.
        EXPECT_NEAR(b.hi[i], (ap::Vec3{69.6, 55.0, 64.2})[i], 1e-5);
    }
}

TEST(ApplianceObj, MalformedModelsRaiseInsteadOfShiftingVertices) {
    // Faces refer to vertices by position, so dropping one bad vertex line would make every later
    // index point to the wrong vertex. Hexadecimal is refused along with nan and inf. In the last
    // two rows the numbers are fine but the axes coincide; opposite signs do not help.
    const struct {
        const char* text;
        const char* up;
        const char* front;
    } bad[] = {{"v 0 0 0\nv 1 x 1\nv 2 2 2\nf 1 2 3\n", "z", "-y"},
               {"v 0 0 0\nv 1 1\nv 2 2 2\n", "z", "-y"},
               {"v 0 0 0\nv nan 1 1\nv 2 2 2\n", "z", "-y"},
               {"v 0 0 0\nv inf 1 1\n", "z", "-y"},
               {"v 0 0 0\nv 0x10 1 1\n", "z", "-y"},
               {"v 0 0 0\nv 1 1 1\n", "z", "z"},
               {"v 0 0 0\nv 1 1 1\n", "-y", "y"}};
    for (const auto& c : bad)
        EXPECT_THROW(ap::normalize_obj(c.text, 60, 55, 82, std::string(c.up), std::string(c.front)),
                     std::invalid_argument)
            << c.text << " up " << c.up << " front " << c.front;
    // Normals that do not read are dropped; vertex lines are kept one for one.
    const std::string ok = ap::normalize_obj("v 0 0 0\nvn a b c\nv 1 1 1 0.5 0.2 0.1\n", 1, 1, 1, std::string("z"),
                                             std::string("-y"));
    // The values after the third number of a vertex line are dropped from the output.
    EXPECT_EQ(ok, "v 0.00000 0.00000 0.00000\nv 1.00000 1.00000 1.00000\n");
}

// ---------------------------------------------------------------- hoods and the summary

TEST(ApplianceHoods, ClassAndOpeningTable) {
    EXPECT_EQ(ap::hood_class(84.9), 60);
    EXPECT_EQ(ap::hood_class(85.0), 90);
    EXPECT_EQ(ap::hood_class(120, 60), 60);
    EXPECT_EQ(ap::hood_class(60, "90"), 90);
    // Halves round to the even number, so 60.5 gives 60 and 89.5 below gives 90. Rounding halves
    // away from zero would make 61, which is no class, and the 120 width would then yield 90.
    EXPECT_EQ(ap::hood_class(120, 60.5), 60);
    EXPECT_EQ(ap::hood_class(60, 89.5), 90);
    // A forced value that is neither class is ignored, and the width decides again.
    EXPECT_EQ(ap::hood_class(60, 75), 60);
    EXPECT_EQ(ap::hood_class(90, "wide"), 90);

    // Width: the 60 class opening of 52.4 centred in a 60 cabinet runs from 30 - 26.2 = 3.8 to
    // 56.2. A rim of 3 must stay on each side, so an 80 cabinet limits the 82.4 opening to 74,
    // from 3 to 77. At 16 wide exactly 10 remains and is accepted; at 15 only 9 remains and there
    // is no opening.
    struct Row {
        // Depth: the opening starts at 2.5 and ends at 2.5 + 29.6 = 32.1, or 2 before the
        // structure's back if that comes first, so a depth of 30 ends it at 28. A depth of 14.5
        // leaves exactly 10 and passes; 14 leaves 9.5 and gives none. As for hood_w, 89.9 still
        // takes the 60 class opening and 90.7 the 90 class one.
        double cab_w, depth, hood_w;
        // Missing means the cabinet's middle, while 0.0 is a real position. A centre too near a
        // side is not refused: the opening keeps its width and slides to the rim, so centre 10
        // gives 3 to 55.4 and centre 50 gives 4.6 to 57.
        std::optional<double> centre;
        std::optional<util::Box> want;
    } rows[] = {{60, 35, 60, {}, util::Box{3.8, 2.5, 56.2, 32.1}},
                {90, 35, 90, {}, util::Box{3.8, 2.5, 86.2, 32.1}},
                {80, 35, 90, {}, util::Box{3.0, 2.5, 77.0, 32.1}},
                {60, 35, 60, 10.0, util::Box{3.0, 2.5, 55.4, 32.1}},
                {60, 35, 60, 50.0, util::Box{4.6, 2.5, 57.0, 32.1}},
                {60, 30, 60, {}, util::Box{3.8, 2.5, 56.2, 28.0}},
                {60, 14.5, 60, {}, util::Box{3.8, 2.5, 56.2, 12.5}},
                {60, 14, 60, {}, std::nullopt},
                {16, 35, 60, {}, util::Box{3.0, 2.5, 13.0, 32.1}},
                {15, 35, 60, {}, std::nullopt},
                {60, 35, 60, 0.0, util::Box{3.0, 2.5, 55.4, 32.1}},
                {90, 35, 90.7, {}, util::Box{3.8, 2.5, 86.2, 32.1}},
                {90, 35, 89.9, {}, util::Box{18.8, 2.5, 71.2, 32.1}}};
    for (const auto& r : rows) {
        auto got = ap::hood_opening(r.cab_w, r.depth, r.hood_w, {}, r.centre);
        // Must stop the test on a mismatch, because the loop below reads both boxes.
        ASSERT_EQ(got.has_value(), r.want.has_value()) << r.cab_w << " " << r.depth;
        if (!got) continue;
        for (int i = 0; i < 4; ++i) EXPECT_NEAR((*got)[i], (*r.want)[i], 1e-9) << r.cab_w << " " << r.depth << " " << i;
    }
    // A null key keeps the built-in depth of 29.6, so the back edge is again 2.5 + 29.6.
    EXPECT_NEAR((*ap::hood_opening(60, 35, 60, ap::read_settings(Json{{"hood_cut_d", nullptr}})))[3], 32.1, 1e-9);
}

TEST(ApplianceHoods, FreeHangingHoodCheck) {
    // The offset from pos is (2, 5). Along wdir, +Y, that is 5 and along ddir, -X, it is -2; the
    // height of 99 plays no part.
    EXPECT_EQ(ap::_local_xy({12, 15, 99}, {10, 10, 0}, {0, 1, 0}, {-1, 0, 0}), (ap::Pair{5, -2}));
    ApplianceSlot hood = slot("hood", 60, 0, 50);
    // With the rise of 20 used below, the band tested for cabinets runs from 150 to 170.
    hood.pos = ap::Vec3{0, 0, 150};
    // The footprint is 10 deep, exactly the default least overlap, so in these cases the depth
    // always just qualifies and the width or height decides. The corners' z stays 0 because the
    // heights come from z0 and z1.
    auto cab = [](double x0, double x1, double z0, double z1) {
        return ap::HungCabinet{std::vector<ap::Vec3>{{x0, 0, 0}, {x1, 0, 0}, {x1, 10, 0}, {x0, 10, 0}}, z0, z1};
    };
    EXPECT_FALSE(ap::free_hood_blocked(hood, {}, 20));
    EXPECT_EQ(ap::free_hood_blocked(hood, {cab(50, 120, 160, 230)}, 20), 0u);  // overlap exactly 10 on both axes
    EXPECT_FALSE(ap::free_hood_blocked(hood, {cab(50, 120, 170, 230)}, 20));    // z0 at the band's top
    // The empty cabinet is skipped but still counted, so the result is an index into the caller's
    // own list. Of the two that block, the first is reported.
    EXPECT_EQ(ap::free_hood_blocked(hood, {ap::HungCabinet{}, cab(0, 60, 160, 230), cab(0, 60, 160, 230)}, 20), 1u);
    ApplianceSlot nowidth = hood;
    // A hood without a width covers nothing, so even a cabinet right over it does not block.
    nowidth.w.reset();
    EXPECT_FALSE(ap::free_hood_blocked(nowidth, {cab(0, 60, 160, 230)}, 20));
}

TEST(ApplianceSummary, DescribesSlotsAndModels) {
    ApplianceSlot hob = slot("hob", 58, 4, 51);
    hob.pos = ap::Vec3{120, 0, 90};
    hob.cut = ap::Pair{56.0, 49.0};
    ApplianceSlot oven = slot("oven", 59.6, 59, 55);
    oven.pos = ap::Vec3{120, 0, 20};
    // Only width and height are set, which is enough for the fascia to count as present and be
    // listed.
    oven.face = ap::SlotFace{.w = 59.6, .h = 59};
    ApplianceSlot dw = slot("dishwasher", 59.8, 82, 57);
    ap::ChosenModels chosen;
    chosen[1] = ap::ApplianceModel{"oven", "/sets/a/oven.obj", "z", "-y", "a", ""};
    // Keys are slot positions, and 7 has no slot among the three, so it must add no line and cause
    // no failure.
    chosen[7] = chosen[1];  // beyond the last slot: ignored
    // Sizes are rounded to whole centimetres, 59.6 and 59.8 both showing as 60, while the cut and
    // the fascia keep one decimal. The dishwasher has no position and shows the origin. The text
    // ends without a line end.
    EXPECT_EQ(ap::describe({hob, oven, dw}, "library", chosen),
              "appliances: 3 slot(s), style=library\n"
              "  hob        at (120, 0, 90) w=58 h=4 d=51  cut=(56.0, 49.0)  (morvel stand-in)\n"
              "  oven       at (120, 0, 20) w=60 h=59 d=55  built-in fascia 59.6x59.0  model=oven.obj\n"
              "  dishwasher at (0, 0, 0) w=60 h=82 d=57  (morvel stand-in)");
    EXPECT_EQ(ap::describe({}, "simple"), "appliances: 0 slot(s), style=simple");
    EXPECT_EQ(ap::kind_label(std::string("hood_integrated")), "Hood_integrated");
    EXPECT_EQ(ap::kind_label(std::nullopt), "None");
}
