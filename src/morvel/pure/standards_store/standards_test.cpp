// CTest label: standards
#include "morvel/pure/standards_store/standards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "morvel/pure/standards_store/test_support_settings.h"
#include "testing/testing.h"
#include "units.h"
#include "util/files.h"
#include "util/json.h"
#include "util/paths.h"
#include "util/text.h"

namespace fs = std::filesystem;
namespace st = morvel::standards;
using st::Record;
using morvel::testing::SettingsDir;
using morvel::testing::python_run;

namespace {

std::string slurp(const fs::path& p) { return util::read_file(p); }

// Creates the folder first, so a test can plant a file before the store has made one. Binary mode
// keeps bytes such as a byte order mark as given, and the temporary stream closes at the end of
// the statement, so the text is on disk before the next call reads it.
void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

}  // namespace

// ---- the built-in record ----------------------------------------------------

TEST(BuiltinStandard, SectionsKeysAndTypes) {
    const Record& d = st::MORVEL_DEFAULT();
    std::vector<std::string> sections;
    // Collected in iteration order, so the comparison pins the order of the sections as well as
    // their names.
    for (auto it = d.begin(); it != d.end(); ++it) sections.push_back(it.key());
    EXPECT_EQ(sections, (std::vector<std::string>{"meta", "thickness", "reveals", "gola", "joinery", "system32",
                                                  "door", "faceframe", "hardware", "banding", "materials",
                                                  "island", "room", "appliances", "cooker_plan", "sheet",
                                                  "ordering", "pricing"}));
    EXPECT_EQ(d["meta"], Record::parse(R"({"name": "Morvel Default", "schema": 1, "builtin": true})"));
    EXPECT_TRUE(d["pricing"]["sheet_costs"].is_object());
    EXPECT_TRUE(d["pricing"]["sheet_costs"].empty());
    EXPECT_EQ(d["door"]["mdf"]["profiles"].size(), 5u);
    EXPECT_TRUE(d["door"]["mdf"]["profiles"].contains(d["door"]["mdf"]["default_profile"].get<std::string>()));
    // Every number is a real except the schema, so files keep "60.0".
    std::function<void(const Record&, const std::string&)> walk = [&](const Record& v, const std::string& at) {
        // Goes down through maps only. The path starts empty and each level adds a dot and its
        // key, which is why the one exempt integer is spelled ".meta.schema" with a leading dot.
        if (v.is_object()) {
            for (auto it = v.begin(); it != v.end(); ++it) walk(*it, at + "." + it.key());
        } else if (v.is_number() && at != ".meta.schema") {
            // Checks the stored type, not the value: an integer 5 compares equal to 5.0 but would
            // be written to a file without its decimal point.
            EXPECT_TRUE(v.is_number_float()) << at;
        }
    };
    walk(d, "");
    // Exporting an empty map writes out the built-in values. Keys are sorted in the text, so in
    // meta "schema" comes after "builtin" and "name"; as the last key it is followed by a line
    // break, not a comma.
    std::string text = st::export_standard(Record::object());
    EXPECT_NE(text.find("\"bridge_gap\": 65.0,"), std::string::npos);
    EXPECT_NE(text.find("\"schema\": 1\n"), std::string::npos);
    // A merge from nothing is the built-in record, a fresh copy each time.
    for (const Record& user : {Record::object(), Record(nullptr), Record::array({1, 2})}) {
        // An empty map has nothing to overlay, and null and a list are no maps, so all three leave
        // the built-in values as they are.
        Record m = st::_merged(user);
        EXPECT_EQ(m, d);
        // Writes into a nested section on purpose: a copy that shared its sections with the
        // built-in record would change 5.0 to 9.0 there for the whole process.
        m["gola"]["height"] = 9.0;
        EXPECT_EQ(st::MORVEL_DEFAULT()["gola"]["height"], 5.0);
    }
}

// ---- canonical text against Python's json.dumps ----------------------------

TEST(StandardFileText, MatchesPythonJsonDumpsByteForByte) {
    Record rec = Record::object();
    // The name mixes characters of two, three and four UTF-8 bytes with a quote, a backslash and a
    // tab, which need escapes, and a slash, which Python leaves as it is.
    rec["meta"] = {{"name", "Küche Ω 日本 😀 \"q\" \\ \t/"}, {"builtin", false}};
    // Numbers at the edges of Python's spelling: 1e-05 and 1e+16 take an exponent, while 0.0001
    // further down does not, and -0.0 keeps its sign. The keys pin sorting by code point: "B",
    // "_", "a", "b", "ä".
    rec["Zeta"] = {{"b", 1e-05}, {"a", 1e16}, {"B", 0.1}, {"_", -0.0}, {"ä", 243.84}};
    // With an indent set, Python still writes an empty map or list as {} or [] on one line.
    rec["empty"] = {{"map", Record::object()}, {"list", Record::array()}};
    rec["list"] = Record::array({1, 2.5, "x", nullptr, true, Record::array({Record::object()})});
    rec["ctl"] = std::string("a\x01\x1f\b\f\n\r", 7);
    rec["big"] = 123456789.125;
    rec["tiny"] = 0.0001;
    rec["neg"] = -72.0;
    std::string ours = st::export_standard(rec);
    // Python reads our text back and writes the same record its own way.
    morvel::test::TempDir dir("canon");
    const fs::path tmp = dir / "morvel_canon_in.json";
    util::atomic_write(tmp, ours);
    // Python's defaults matter here: non-ASCII characters are escaped, and with an indent the
    // comma has no space after it. Writing through sys.stdout.write instead of print adds no line
    // break, so the two texts can be compared byte for byte.
    std::string theirs = python_run(
        "import json,sys\n"
        "rec = json.load(open(sys.argv[1], encoding='utf-8'))\n"
        "sys.stdout.write(json.dumps(rec, indent=2, sort_keys=True))\n",
        {tmp.string()});
    EXPECT_EQ(ours, theirs);
    // These two hold without Python's answer: ü is U+00FC, and the emoji U+1F600 lies above
    // U+FFFF, so it is written as the surrogate pair d83d de00.
    EXPECT_NE(ours.find("\\u00fc"), std::string::npos);
    EXPECT_NE(ours.find("\\ud83d\\ude00"), std::string::npos);
    EXPECT_NE(ours.back(), '\n');
}

TEST(StandardFileText, ValueWithoutJsonFormRaises) {
    // JSON has no spelling for these values. The library's own dump would write null in their
    // place and lose the value silently, so the export has to throw instead.
    Record rec = {{"gola", {{"height", std::numeric_limits<double>::quiet_NaN()}}}};
    EXPECT_THROW(st::export_standard(rec), std::exception);
    rec["gola"]["height"] = std::numeric_limits<double>::infinity();
    EXPECT_THROW(st::export_standard(rec), std::exception);
}

// ---- slugs ------------------------------------------------------------------

TEST(Slug, Table) {
    // The table shows the order of the steps. Outer spaces go before inner ones become "_", so "
    // My Shop " gives "My_Shop"; a tab is no space, so it is replaced even at the front and gives
    // "_Shop". In "..\\.." each of the five characters is replaced, so no dots or separators reach
    // the path.
    struct Case {
        std::string name, slug;
    } cases[] = {
        {"", "standard"},
        {"   ", "standard"},
        {"My Shop", "My_Shop"},
        {" My Shop ", "My_Shop"},
        {"Shop 2/3", "Shop_2_3"},
        {"a.b", "a_b"},
        {"a  b", "a__b"},
        {"\tShop", "_Shop"},
        {"Küche", "Küche"},
        {"日本の工房", "日本の工房"},
        {"Cafe\xCC\x81", "Cafe_"},  // e + combining acute: the mark is replaced
        {"---", "---"},
        {"Shop/A", "Shop_A"},
        {"Shop:A", "Shop_A"},
        {"½ ² Ⅻ", "½_²_Ⅻ"},
        {"..\\..", "_____"},
        {"a\nb", "a_b"},
    };
    for (const auto& c : cases) EXPECT_EQ(st::_slug(c.name), c.slug) << c.name;
}

// The table above holds hand-written answers; here Python's isalnum decides which characters are
// letters or numbers. No name in the list has a bidirectional control, because the Python rule
// would turn it into "_" where _slug drops it.
TEST(Slug, AgreesWithPythonCharacterClasses) {
    // The same rule written with Python's own Unicode tables.
    const std::vector<std::string> names = {"Ünïcödé Shop №5", "Ω-Ψ_φ", "٣ أرقام", "x\u2028y", "ﬁne ǅ ʰ",
                                            "𝔘𝔫𝔦 😀", "Ⅳ ⅷ ¾", "a\u00a0b", "\u0301x"};
    morvel::test::TempDir dir("slug");
    const fs::path tmp = dir / "morvel_slug_names.json";
    util::atomic_write(tmp, util::compact_json(Record(names)));
    // The answer comes back as JSON with non-ASCII characters escaped, so it does not depend on
    // the encoding of Python's output stream.
    std::string theirs = python_run(
        "import json,sys\n"
        "out = []\n"
        "for n in json.load(open(sys.argv[1], encoding='utf-8')):\n"
        "    s = ''.join(c if (c.isalnum() or c in ' -_') else '_' for c in n).strip(' ').replace(' ', '_')\n"
        "    out.append(s or 'standard')\n"
        "sys.stdout.write(json.dumps(out))\n",
        {tmp.string()});
    Record expected = Record::parse(theirs);
    // Stops the test on a short answer, since the loop below indexes both lists with the same
    // counter.
    ASSERT_EQ(expected.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(st::_slug(names[i]), expected[i].get<std::string>()) << names[i];
}

TEST(Slug, LongNamesFitTheFileSystemAndBidiControlsAreDropped) {
    SettingsDir dir;
    // A long name whose file name is legal: the temporary beside it fits too.
    const std::string name225 = "Shop " + std::string(235, 'x');
    // The slug has 5 + 235 = 240 bytes and the extension 10, which makes a file name of 250 bytes.
    // On file systems that allow 255, a temporary named by adding more than five characters to it
    // would not fit, so the save below also tests the temporary's name.
    EXPECT_EQ(st::_slug(name225), "Shop_" + std::string(235, 'x'));
    st::SaveResult r225 = st::save_standard({{"meta", {{"name", name225}}}, {"gola", {{"height", 6.25}}}});
    ASSERT_TRUE(r225.written) << r225.reason;
    EXPECT_EQ(st::load_standard(name225)["gola"]["height"], 6.25);
    // Longer names are cut to the longest legal file name, at a character boundary.
    std::string umlauts;
    // Two bytes each, 400 in all, so the cut falls inside a run of two-byte characters.
    for (int i = 0; i < 200; ++i) umlauts += "\xc3\xbc";
    const std::string slug = st::_slug(umlauts);
    EXPECT_LE(slug.size(), st::MAX_SLUG_BYTES);
    // A cut in the middle of a character has to step back one byte, so the slug may be one byte
    // short of the limit but no shorter. The one-byte letters further down reach the limit
    // exactly.
    EXPECT_GE(slug.size(), st::MAX_SLUG_BYTES - 1);
    EXPECT_TRUE(util::utf8_valid(slug));
    ASSERT_TRUE(st::save_standard({{"meta", {{"name", umlauts}}}}).written);
    // Only the file stem is cut. The full name is kept in the record, and looking it up makes the
    // same cut and so finds the same file.
    EXPECT_EQ(st::load_standard(umlauts)["meta"]["name"], umlauts);
    EXPECT_EQ(st::_slug(std::string(400, 'a')).size(), st::MAX_SLUG_BYTES);
    // Bidirectional controls vanish instead of hiding in the file name.
    EXPECT_EQ(st::_slug("Shop\u202Eecnalab"), "Shopecnalab");
    // The controls are dropped before spaces are handled: what is left is "Shop 2", which gives
    // "Shop_2". A name made of controls alone ends up empty and takes the fallback stem.
    EXPECT_EQ(st::_slug("\u2067Shop\u2069 \u200F2"), "Shop_2");
    EXPECT_EQ(st::_slug("\u200E\u061C"), "standard");
    int files = 0;
    // The two saves above are the only writes in this test, so a third entry would be a leftover
    // temporary. The cast to void only marks the loop variable as used.
    for (auto& e : fs::directory_iterator(dir.path() / "standards")) (void)e, ++files;
    EXPECT_EQ(files, 2);  // no temporary left behind
}

// ---- merging, migration, dotted paths --------------------------------------

TEST(Merge, OverlaysMapsAndReplacesTheRest) {
    Record base = {{"a", {{"x", 1}, {"y", 2}}}, {"b", 5}};
    // The merge works in place and returns its first argument, so the next call continues on this
    // same record, which must still be unchanged.
    EXPECT_EQ(st::_deep_merge(base, Record("scalar")), Record::parse(R"({"a": {"x": 1, "y": 2}, "b": 5})"));
    st::_deep_merge(base, Record::parse(R"({"a": {"y": 3, "z": [1]}, "b": {"k": null}, "c": null})"));
    // In "a" the key x is kept, y goes from 2 to 3 and z is added; the number 5 in "b" gives way
    // to a map. A null is stored like any other value: it does not delete the key, as it would in
    // a JSON merge patch.
    EXPECT_EQ(base, Record::parse(R"({"a": {"x": 1, "y": 3, "z": [1]}, "b": {"k": null}, "c": null})"));
    // A whole section replaced by a scalar: val falls back to its default.
    Record m = st::_merged({{"gola", 3}});
    EXPECT_EQ(m["gola"], 3);
    st::set_active(m);
    EXPECT_EQ(st::val("gola.height", 5.0), 5.0);
    // The active standard is shared by the whole process, so a test that replaces it puts the
    // built-in one back; otherwise a later test would read this one's values.
    st::set_active(Record::object());
    // Open-ended maps keep both sides' entries.
    Record user = Record::parse(R"({"door": {"mdf": {"profiles": {"Oslo": {"file": "OSLO", "recess": false},
                                                                "Arosa": {"recess": false}}}},
                                    "pricing": {"sheet_costs": {"Plywood 18mm": 52.0}}})");
    Record merged = st::_merged(user);
    // Five built-in profiles plus Oslo make six. Arosa exists already, so it is merged, not added:
    // it gets the new "recess" and keeps the built-in "file".
    EXPECT_EQ(merged["door"]["mdf"]["profiles"].size(), 6u);
    EXPECT_EQ(merged["door"]["mdf"]["profiles"]["Arosa"], Record::parse(R"({"file": "AROSA", "recess": false})"));
    EXPECT_EQ(merged["pricing"]["sheet_costs"]["Plywood 18mm"], 52.0);
}

TEST(Migrate, CompletesMeta) {
    // The cases give the order in which a name is chosen: meta.name when that key is present, even
    // if empty; then a top-level name that is not empty; then "Imported Standard". The schema
    // becomes 1 whatever was stored (7 gives 1), a stored builtin flag is kept, and a meta that is
    // no map is replaced.
    struct Case {
        const char* in;
        const char* meta;
    } cases[] = {
        {R"({})", R"({"schema": 1, "name": "Imported Standard", "builtin": false})"},
        {R"({"name": "Shop X"})", R"({"schema": 1, "name": "Shop X", "builtin": false})"},
        {R"({"name": ""})", R"({"schema": 1, "name": "Imported Standard", "builtin": false})"},
        {R"({"meta": {"name": ""}})", R"({"name": "", "schema": 1, "builtin": false})"},
        {R"({"meta": {"schema": 7, "name": "N", "builtin": true}})", R"({"schema": 1, "name": "N", "builtin": true})"},
        {R"({"meta": 4, "name": "T"})", R"({"schema": 1, "name": "T", "builtin": false})"},
    };
    for (const auto& c : cases) {
        Record in = Record::parse(c.in);
        // Kept to show that migrate works on a copy and leaves its argument alone.
        Record before = in;
        EXPECT_EQ(st::migrate(in)["meta"], Record::parse(c.meta)) << c.in;
        EXPECT_EQ(in, before);
    }
    // Input that is no map gives the whole built-in record under its own name, not an "Imported
    // Standard".
    EXPECT_EQ(st::migrate(Record::array({1})), st::MORVEL_DEFAULT());
}

TEST(DottedPaths, GetInAndSetIn) {
    Record data = Record::parse(R"({"gola": {"height": 5.0, "n": null, "e": ""}, "x": 3})");
    // Each lookup passes "dflt" as its default, so a result of "dflt" means that nothing was
    // found. A path is split at its dots and empty parts count as keys: "" looks for one empty key
    // and "." for an empty key inside another, which is how the last case reaches 1.
    struct Get {
        Record data;
        const char* path;
        Record expected;
    } gets[] = {
        {data, "gola.height", 5.0},
        {data, "gola.n", nullptr},          // stored null wins over the default
        {data, "gola.e", ""},
        {data, "gola.height.x", "dflt"},    // a number on the way
        {data, "gola.missing", "dflt"},
        {data, "", "dflt"},
        {Record("text"), "gola", "dflt"},
        {Record::parse(R"({"": {"": 1}})"), ".", 1},
    };
    for (const auto& g : gets) EXPECT_EQ(st::get_in(g.data, g.path, "dflt"), g.expected) << g.path;

    Record empty = Record::object();
    st::set_in(empty, "a.b.c", 1.5);
    EXPECT_EQ(empty, Record::parse(R"({"a": {"b": {"c": 1.5}}})"));
    Record three = Record::parse(R"({"a": 3, "k": {"m": {"deep": 1}}})");
    // The 3 stored at "a" cannot hold a key, so it is replaced by a new map and its value is lost.
    st::set_in(three, "a.b", true);
    // The last key is overwritten, not merged: the map with "deep" is gone afterwards.
    st::set_in(three, "k.m", "flat");
    EXPECT_EQ(three, Record::parse(R"({"a": {"b": true}, "k": {"m": "flat"}})"));
}

// A reader's fallback is the built-in standard's number, whatever standard is
// active; a path it holds no number at is the reader's mistake, not a zero.
TEST(DottedPaths, BuiltinRealReadsTheBuiltInStandardOnly) {
    st::set_active(Record::parse(R"({"thickness": {"door": 2.2}})"));
    EXPECT_EQ(st::builtin_real("thickness.door"), 1.8);
    EXPECT_EQ(st::builtin_real("sheet.lumber_stock_cm"), 243.84);
    // One path for each way to hold no number: a text, a map, a missing key and an empty path.
    for (const char* path : {"meta.name", "thickness", "thickness.none", ""})
        EXPECT_THROW(st::builtin_real(path), std::logic_error) << path;
    st::set_active(st::MORVEL_DEFAULT());
}

TEST(ActiveStandard, ReplacedWholeAndIsolatedFromCallers) {
    st::set_active(Record::object());
    EXPECT_EQ(st::active_name(), "Morvel Default");
    auto before = st::active_snapshot();
    Record mine = {{"meta", {{"name", "Mine"}, {"builtin", false}}}, {"gola", {{"height", 7.0}}}};
    st::set_active(mine);
    // Changed after the call to prove that the active record holds its own copy; val must still
    // give 7.0.
    mine["gola"]["height"] = 99.0;
    EXPECT_EQ(st::val("gola.height"), 7.0);
    // "Mine" sets only the height, so the depth comes from the built-in values under it. The
    // default 0.0 would show up only if the key were missing there too.
    EXPECT_EQ(st::val_real("gola.depth", 0.0), 1.5);
    EXPECT_EQ(st::active_name(), "Mine");
    EXPECT_EQ((*before)["gola"]["height"], 5.0);  // an earlier reader keeps the old record
    EXPECT_EQ(st::pricing_defaults(), st::MORVEL_DEFAULT()["pricing"]);
    st::set_active(Record::object());
}

// The active standard's board is every run's default sheet, in any unit;
// a standard that keeps the built-in board, or sets no usable one, leaves
// the unit's own (8 x 4 ft in inches).
TEST(ActiveStandard, ItsBoardIsTheDefaultSheet) {
    using units::Unit;
    using Sheet = std::pair<double, double>;
    // Both columns are in centimetres whatever the unit. The inch default is 96 x 48 inches, that
    // is 96 * 2.54 = 243.84 by 48 * 2.54 = 121.92. In the last three cases one side is unusable
    // and both sides fall back, so a stored 305 is never paired with a default height.
    const struct {
        Record sheet;
        Sheet mm, in;
    } cases[] = {
        {{{"width_cm", 305.0}, {"height_cm", 152.5}}, {305.0, 152.5}, {305.0, 152.5}},
        {Record::object(), {244.0, 122.0}, {243.84, 121.92}},
        {{{"width_cm", 244.0}, {"height_cm", 122.0}}, {244.0, 122.0}, {243.84, 121.92}},
        {{{"width_cm", "wide"}, {"height_cm", 152.5}}, {244.0, 122.0}, {243.84, 121.92}},
        {{{"width_cm", -305.0}, {"height_cm", 152.5}}, {244.0, 122.0}, {243.84, 121.92}},
        {{{"width_cm", 305.0}, {"height_cm", 0.0}}, {244.0, 122.0}, {243.84, 121.92}},
    };
    for (const auto& c : cases) {
        // Failures in a loop all report the same line, so the trace adds the sheet of the case at
        // hand.
        SCOPED_TRACE(c.sheet.dump());
        st::set_active({{"meta", {{"name", "Shop"}}}, {"sheet", c.sheet}});
        EXPECT_EQ(units::default_sheet_cm(Unit::Mm), c.mm);
        EXPECT_EQ(units::default_sheet_cm(Unit::In), c.in);
    }
    st::set_active(Record::object());
    EXPECT_EQ(units::default_sheet_cm(Unit::Mm), (Sheet{244.0, 122.0}));
}

// The example standard a shop copies loads as itself: its name, its board,
// and no key the built-in standard does not know (a misspelt key would be
// kept and read by nothing).
TEST(ActiveStandard, TheShippedExampleHoldsOnlyKeysTheBuildReads) {
    const Record example = util::parse_json(util::read_file(util::addin_root() / "examples" / "standards" / "Shop.morvelstd"));
    ASSERT_TRUE(example.is_object());
    std::vector<std::string> unknown;
    for (const auto& [section, keys] : example.items()) {
        // Compares two levels, section and key. A section that is no map has no keys to compare
        // and is skipped.
        if (!keys.is_object()) continue;
        // find_in gives a null pointer only for a missing key, so a key whose built-in value is
        // null would still count as known. The keys of meta are left out of the check.
        for (const auto& [key, value] : keys.items())
            if (section != "meta" && !st::find_in(st::MORVEL_DEFAULT(), section + "." + key)) unknown.push_back(section + "." + key);
    }
    // Compared as a list instead of by its size, so that a failure prints the unknown keys.
    EXPECT_EQ(unknown, std::vector<std::string>{});
    st::set_active(st::import_standard(example));
    EXPECT_EQ(st::active_name(), "Shop");
    EXPECT_EQ(units::default_sheet_cm(units::Unit::Mm), std::make_pair(305.0, 152.5));
    st::set_active(Record::object());
}

// ---- files ------------------------------------------------------------------

TEST(SettingsFolder, EnvironmentRule) {
    SettingsDir dir;
    EXPECT_EQ(st::settings_dir(), dir.path());
    EXPECT_TRUE(fs::is_directory(st::standards_dir()));
    ::setenv("MORVEL_SETTINGS_DIR", "", 1);
    ::setenv("HOME", dir.path().c_str(), 1);
    // With the variable set but empty, the path is built from HOME, which now points into the
    // test's own folder so that the real home is left alone. Asking for the path also creates the
    // folder, as the next check shows.
    EXPECT_EQ(st::settings_dir(), dir.path() / "Documents" / "Morvel_Settings");
    EXPECT_TRUE(fs::is_directory(dir.path() / "Documents" / "Morvel_Settings"));
}

TEST(StandardStore, SaveLoadListRoundTrip) {
    SettingsDir dir;
    Record partial = {{"meta", {{"name", "Shop A"}}}};
    st::SaveResult saved = st::save_standard(partial);
    ASSERT_TRUE(saved.written) << saved.reason;
    fs::path file = dir.path() / "standards" / "Shop_A.morvelstd";
    ASSERT_TRUE(fs::exists(file));
    // Saving and exporting both complete the partial record first, so the file holds the full
    // standard and not just the name that was given.
    EXPECT_EQ(slurp(file), st::export_standard(partial));
    // The built-in record says true here, so a plain overlay would have marked this standard as
    // built-in and the save would have refused it. The false comes from completing meta as migrate
    // does.
    EXPECT_EQ(saved.record["meta"]["builtin"], false);
    EXPECT_EQ(saved.record["meta"]["schema"], 1);
    EXPECT_EQ(saved.record["pricing"], st::MORVEL_DEFAULT()["pricing"]);
    EXPECT_EQ(st::load_standard("Shop A"), saved.record);
    EXPECT_EQ(st::list_standards(), (std::vector<std::string>{"Morvel Default", "Shop A"}));
    EXPECT_EQ(st::stored_name_at("Shop A"), std::optional<std::string>("Shop A"));
    // Both names have the slug "Shop_A". The answer is the name inside the file, not the one asked
    // for, so it tells whose standard a save under "Shop:A" would replace.
    EXPECT_EQ(st::stored_name_at("Shop:A"), std::optional<std::string>("Shop A"));  // same slot
    EXPECT_EQ(st::stored_name_at("Other"), std::nullopt);
    st::delete_standard("Shop A");
    EXPECT_FALSE(fs::exists(file));
    st::delete_standard("Shop A");  // missing: harmless
    st::delete_standard(st::BUILTIN_NAME);
}

TEST(StandardStore, BuiltinIsNeverWrittenNorShadowed) {
    SettingsDir dir;
    st::SaveResult r = st::save_standard(st::MORVEL_DEFAULT());
    EXPECT_FALSE(r.written);
    EXPECT_TRUE(r.builtin);
    EXPECT_FALSE(fs::exists(dir.path() / "standards"));  // nothing touched
    // A record that is no map merges to the built-in one and is refused for the same reason.
    EXPECT_FALSE(st::save_standard(Record("not a map")).written);
    // Loading the built-in name touches no folder.
    fs::remove_all(dir.path());
    EXPECT_EQ(st::load_standard(st::BUILTIN_NAME), st::MORVEL_DEFAULT());
    EXPECT_EQ(st::load_standard(""), st::MORVEL_DEFAULT());
    EXPECT_FALSE(fs::exists(dir.path()));
    // Comes after the folder check because looking up an ordinary name goes to the standards
    // folder, and the settings folder is created on demand.
    EXPECT_EQ(st::load_standard("Nothing here")["meta"]["name"], "Morvel Default");
}

TEST(StandardStore, ListingTable) {
    SettingsDir dir;
    fs::path sd = dir.path() / "standards";
    // Written before a_dup, so the test does not pass merely because files are listed in the order
    // they were made.
    write(sd / "b_dup.morvelstd", R"({"meta": {"name": "Dup"}})");
    write(sd / "a_dup.morvelstd", R"({"meta": {"name": "Dup"}})");
    write(sd / "broken.morvelstd", "{not json");
    write(sd / "empty_name.morvelstd", R"({"meta": {"name": ""}})");
    write(sd / "null_name.morvelstd", R"({"meta": {"name": null}})");
    write(sd / "shadow.morvelstd", R"({"meta": {"name": "Morvel Default", "builtin": false}})");
    write(sd / "upper.MORVELSTD", R"({"meta": {"name": "Upper"}})");
    write(sd / "active.json", R"({"active": "Dup"})");
    write(sd / "Zed.morvelstd", R"({"meta": {"name": "Hand Renamed"}})");
    write(sd / "bom.morvelstd", "\xEF\xBB\xBF{\"meta\": {\"name\": \"Bom\"}}");
    // 40 nested lists exceed MAX_JSON_DEPTH, which is 32, so the file does not parse and is listed
    // by its stem "deep" instead of its name "Deep".
    std::string deep(40, '[');
    write(sd / "deep.morvelstd", "{\"meta\": {\"name\": \"Deep\", \"x\": " + deep + std::string(40, ']') + "}}");
    // The order follows the file names, not the display names: "Zed" sorts before the lower-case
    // stems, so "Hand Renamed" comes first. The second "Dup", the copy of the built-in name, the
    // file with an upper-case extension and active.json are left out. Files that do not parse or
    // hold no name appear under their stem.
    EXPECT_EQ(st::list_standards(), (std::vector<std::string>{"Morvel Default", "Hand Renamed", "Dup", "bom",
                                                              "broken", "deep", "empty_name", "null_name"}));
    // The hand-renamed file is listed under its name and that name loads it;
    // of two files with one name, the one listed.
    EXPECT_EQ(st::load_standard("Hand Renamed")["meta"]["name"], "Hand Renamed");
    write(sd / "a_dup.morvelstd", R"({"meta": {"name": "Dup"}, "gola": {"height": 4.0}})");
    // Only a_dup sets a height. Reading b_dup would give the built-in 5.0.
    EXPECT_EQ(st::load_standard("Dup")["gola"]["height"], 4.0);
    EXPECT_EQ(st::load_standard("broken")["meta"]["name"], "Morvel Default");
}

TEST(StandardStore, CollidingSlugsShareOneFile) {
    SettingsDir dir;
    ASSERT_TRUE(st::save_standard({{"meta", {{"name", "Shop/A"}}}, {"gola", {{"height", 1.0}}}}).written);
    ASSERT_TRUE(st::save_standard({{"meta", {{"name", "Shop:A"}}}, {"gola", {{"height", 2.0}}}}).written);
    // The second save replaced the first, as both names have the slug "Shop_A". No file is listed
    // as "Shop/A" any more, so the lookup goes by the slug and returns the standard of "Shop:A".
    EXPECT_EQ(st::load_standard("Shop/A")["gola"]["height"], 2.0);
    EXPECT_EQ(st::stored_name_at("Shop/A"), std::optional<std::string>("Shop:A"));
}

TEST(StandardStore, FailuresAreReportedAndLoseNothing) {
    SettingsDir dir;
    Record rec = {{"meta", {{"name", "Keep"}}}, {"gola", {{"height", 4.0}}}};
    ASSERT_TRUE(st::save_standard(rec).written);
    fs::path file = dir.path() / "standards" / "Keep.morvelstd";
    std::string before = slurp(file);
    // A value with no JSON form: nothing written, the old file intact.
    rec["gola"]["height"] = std::numeric_limits<double>::quiet_NaN();
    st::SaveResult r = st::save_standard(rec);
    EXPECT_FALSE(r.written);
    EXPECT_FALSE(r.reason.empty());
    EXPECT_EQ(slurp(file), before);
    // A default-constructed directory iterator is the end iterator, so this says that the folder
    // is not empty.
    EXPECT_EQ(fs::directory_iterator(file.parent_path()) == fs::directory_iterator(), false);
    int files = 0;
    for (auto& e : fs::directory_iterator(file.parent_path())) (void)e, ++files;
    EXPECT_EQ(files, 1);  // no temporary left behind
}

TEST(StandardStore, UnwritableSettingsFolder) {
    SettingsDir dir;
    // A settings folder below a plain file can never be created, even by root.
    write(dir.path() / "plain", "x");
    ::setenv("MORVEL_SETTINGS_DIR", (dir.path() / "plain" / "settings").c_str(), 1);
    // The path is returned even though the folder cannot be created; the failure first shows when
    // something is written. Listing treats the absent folder as holding no standards and does not
    // throw.
    EXPECT_EQ(st::settings_dir(), dir.path() / "plain" / "settings");
    EXPECT_EQ(st::list_standards(), std::vector<std::string>{"Morvel Default"});
    st::SaveResult r = st::save_standard({{"meta", {{"name", "Shop B"}}}});
    EXPECT_FALSE(r.written);
    EXPECT_FALSE(r.builtin);
    EXPECT_FALSE(r.reason.empty());
    // The merged record is returned although nothing was written, so a caller can go on working
    // with it.
    EXPECT_EQ(r.record["meta"]["name"], "Shop B");
    EXPECT_EQ((*st::activate("Shop B").record)["meta"]["name"], "Morvel Default");
    EXPECT_EQ(st::persisted_active_name(), "Morvel Default");
    st::set_active(Record::object());
}

TEST(StandardStore, ImportTable) {
    std::string deep = std::string(40, '[') + std::string(40, ']');
    struct Case {
        std::string text;
        std::string name;
        bool builtin;
    } cases[] = {
        {"not json", "Morvel Default", true},
        {"[1, 2]", "Morvel Default", true},
        {"\xEF\xBB\xBF{\"meta\": {\"name\": \"X\"}}", "Morvel Default", true},
        {"{\"meta\": {\"name\": \"D\"}, \"x\": " + deep + "}", "Morvel Default", true},
        {R"({"gola": {"height": 6.0}})", "Imported Standard", false},
        {R"({"meta": {"name": "Shop C", "builtin": true}})", "Shop C", true},
    };
    for (const auto& c : cases) {
        // The view is spelled out because a std::string converts equally well to a view and to a
        // Record, which would make the call ambiguous between the two overloads.
        Record r = st::import_standard(std::string_view(c.text));
        EXPECT_EQ(r["meta"]["name"], c.name) << c.text;
        EXPECT_EQ(r["meta"]["builtin"], c.builtin) << c.text;
    }
    Record mapping = {{"gola", {{"height", 6.0}}}};
    Record before = mapping;
    EXPECT_EQ(st::import_standard(mapping)["gola"]["height"], 6.0);
    EXPECT_EQ(mapping, before);
}

TEST(ActivePointer, ActivateRememberAndRestore) {
    SettingsDir dir;
    fs::path pointer = dir.path() / "standards" / "active.json";
    ASSERT_TRUE(st::save_standard({{"meta", {{"name", "Shop Ü"}}}, {"gola", {{"height", 6.5}}}}).written);
    st::activate("Shop Ü");
    EXPECT_EQ(st::val("gola.height"), 6.5);
    // The pointer file is plain ASCII like the standard files, with Ü (U+00DC) escaped, but
    // written on a single line.
    EXPECT_EQ(slurp(pointer), "{\"active\": \"Shop \\u00dc\"}");
    EXPECT_EQ(st::persisted_active_name(), "Shop Ü");
    // Resets the active standard without touching the pointer file, so the name checked after the
    // restore can only have come from that file.
    st::set_active(Record::object());
    st::restore_active();
    EXPECT_EQ(st::active_name(), "Shop Ü");
    // A missing file activates the built-in standard and records its name.
    st::activate("Gone");
    EXPECT_EQ(st::active_name(), "Morvel Default");
    EXPECT_EQ(slurp(pointer), "{\"active\": \"Morvel Default\"}");
    // A pointer to a deleted standard: the built-in standard for now, said,
    // and the choice kept for when the file is back.
    write(pointer, R"({"active": "Shop Ü", "other": 1})");
    st::delete_standard("Shop Ü");
    EXPECT_EQ(st::persisted_active_name(), "Morvel Default");
    const st::ActivateResult gone = st::restore_active();
    EXPECT_FALSE(gone.loaded);
    EXPECT_NE(gone.reason.find("The remembered standard 'Shop Ü' was not found"), std::string::npos) << gone.reason;
    EXPECT_EQ(st::active_name(), "Morvel Default");
    // Unlike activate("Gone") above, which wrote the built-in name, the restore leaves the file
    // byte for byte as it was; the extra key "other" would be lost in a rewrite.
    EXPECT_EQ(slurp(pointer), R"({"active": "Shop Ü", "other": 1})");
    // An empty file, broken JSON, JSON that is no map, a name that is no text and an empty name
    // all count as no remembered choice.
    for (const char* bad : {"", "{bad", "[\"Shop\"]", R"({"active": 3})", R"({"active": ""})"}) {
        write(pointer, bad);
        EXPECT_EQ(st::persisted_active_name(), "Morvel Default") << bad;
    }
    // A pointer file that does not read as JSON is named in the restore's
    // reason; no pointer file at all is no failure.
    write(pointer, "{bad");
    std::string why;
    EXPECT_EQ(st::persisted_active_name(&why), "Morvel Default");
    EXPECT_NE(why.find("The remembered standard could not be read"), std::string::npos) << why;
    EXPECT_NE(st::restore_active().reason.find("The remembered standard could not be read"), std::string::npos);
    std::filesystem::remove(pointer);
    why.clear();
    EXPECT_EQ(st::persisted_active_name(&why), "Morvel Default");
    EXPECT_EQ(why, "");
}

TEST(StandardStore, NonFiniteValuesAreReadAndSavingSaysWhich) {
    SettingsDir dir;
    const fs::path file = dir.path() / "standards" / "Shop_N.morvelstd";
    const std::string text =
        R"({"meta": {"name": "Shop N"}, "gola": {"height": NaN, "depth": Infinity, "grip_h": -Infinity}})";
    write(file, text);
    const auto names = st::list_standards();
    EXPECT_NE(std::find(names.begin(), names.end(), "Shop N"), names.end());
    Record rec = st::load_standard("Shop N");
    EXPECT_EQ(rec["meta"]["name"], "Shop N");
    // Tested with isnan because NaN is not equal to itself, so an equality check would fail even
    // on the right value.
    EXPECT_TRUE(std::isnan(rec["gola"]["height"].get<double>()));
    EXPECT_EQ(rec["gola"]["depth"].get<double>(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(rec["gola"]["grip_h"].get<double>(), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(st::import_standard(std::string_view(text))["gola"]["height"].get<double>()));
    // Activating it takes it and remembers it.
    st::ActivateResult act = st::activate("Shop N");
    EXPECT_TRUE(act) << act.reason;
    EXPECT_EQ(st::active_name(), "Shop N");
    EXPECT_EQ(slurp(dir.path() / "standards" / "active.json"), R"({"active": "Shop N"})");
    // Saving writes nothing and names the value.
    st::SaveResult saved = st::save_standard(rec);
    EXPECT_FALSE(saved.written);
    EXPECT_NE(saved.reason.find("gola.height is not a finite number"), std::string::npos) << saved.reason;
    // The refused save leaves the hand-written file as it was, with its three bare words still in
    // it.
    EXPECT_EQ(slurp(file), text);
    // Bare words that are not those three, or inside texts, stay what they were.
    for (const char* bad : {R"({"a": nan})", R"({"a": -NaN})", R"({"a": inf})", R"({NaN: 1})", R"({"a": NaNx})"})
        EXPECT_EQ(st::import_standard(std::string_view(bad))["meta"]["name"], "Morvel Default") << bad;
    // One text proves both sides: the quoted "Infinity" must stay a text, and the bare NaN after
    // it must be accepted or the whole import would fall back to the built-in record.
    EXPECT_EQ(st::import_standard(std::string_view(R"({"meta": {"name": "NaN"}, "x": [1, "Infinity", NaN]})"))["x"][1],
              "Infinity");
    st::set_active(Record::object());
}

TEST(ActivePointer, AFileThatDoesNotLoadKeepsTheChoiceAndSaysWhy) {
    SettingsDir dir;
    const fs::path pointer = dir.path() / "standards" / "active.json";
    const fs::path file = dir.path() / "standards" / "Shop_K.morvelstd";
    ASSERT_TRUE(st::save_standard({{"meta", {{"name", "Shop K"}}}, {"gola", {{"height", 7.5}}}}).written);
    ASSERT_TRUE(st::activate("Shop K"));
    const std::string good = slurp(file);
    // Three ways to fail: JSON that ends too early, JSON that is no map, and a byte order mark in
    // front of an otherwise valid map.
    for (const char* broken : {"{\"meta\": {\"name\": \"Shop K\"", "[1, 2]", "\xEF\xBB\xBF{}"}) {
        write(file, broken);
        // The broken file is no longer listed as "Shop K", since its name cannot be read, but the
        // slug of the remembered name still leads to it. Because the file exists the choice
        // stands, whereas a deleted file gives the built-in name.
        EXPECT_EQ(st::persisted_active_name(), "Shop K") << broken;
        st::ActivateResult act = st::restore_active();
        EXPECT_FALSE(act) << broken;
        EXPECT_FALSE(act.loaded);
        // False although the pointer file still names "Shop K": the flag asks whether the file
        // names the standard that is active now, and that is the built-in one.
        EXPECT_FALSE(act.remembered);
        EXPECT_NE(act.reason.find("'Shop K' could not be loaded"), std::string::npos) << act.reason;
        EXPECT_EQ(st::active_name(), "Morvel Default");
        EXPECT_EQ(slurp(pointer), R"({"active": "Shop K"})") << broken;
    }
    // Once the file is mended, the next start finds the choice again.
    write(file, good);
    EXPECT_TRUE(st::restore_active());
    EXPECT_EQ(st::val("gola.height"), 7.5);
    st::set_active(Record::object());
}

// A standard file renamed by hand (its stem is not the slug of its name) is
// loaded from the file it is listed from, at restore as when picked, and the
// remembered choice stays as it was.
TEST(ActivePointer, AFileRenamedByHandIsLoadedFromItsOwnFile) {
    SettingsDir dir;
    const fs::path sd = dir.path() / "standards";
    // The slug of "Shop" is "Shop", so on a case-sensitive file system looking for Shop.morvelstd
    // finds nothing; only the listing leads to this file.
    write(sd / "shop.morvelstd", R"({"meta":{"name":"Shop"},"thickness":{"carcass":1.9}})");
    write(sd / "active.json", R"({"active":"Shop"})");
    EXPECT_EQ(st::list_standards(), (std::vector<std::string>{"Morvel Default", "Shop"}));
    EXPECT_EQ(st::persisted_active_name(), "Shop");
    const st::ActivateResult act = st::restore_active();
    EXPECT_TRUE(act) << act.reason;
    EXPECT_EQ(st::active_name(), "Shop");
    EXPECT_EQ(st::val("thickness.carcass"), 1.9);
    // The pointer was planted without a space after the colon and now has one, so a successful
    // restore writes the file again with the same choice.
    EXPECT_EQ(slurp(sd / "active.json"), R"({"active": "Shop"})");
    EXPECT_TRUE(st::read_standard("Shop").from_file);
    st::set_active(Record::object());
}

TEST(ActivePointer, APointerThatCannotBeWrittenIsReported) {
    SettingsDir dir;
    ASSERT_TRUE(st::save_standard({{"meta", {{"name", "Shop P"}}}}).written);
    // A folder in the pointer's place cannot be replaced by a file, even by root.
    fs::create_directories(dir.path() / "standards" / "active.json");
    st::ActivateResult act = st::activate("Shop P");
    // The result converts to true only when its reason is empty. Here the standard did load and is
    // active, so a caller that needs to know this has to look at "loaded" and not at the result as
    // a whole.
    EXPECT_FALSE(act);
    EXPECT_TRUE(act.loaded);
    EXPECT_FALSE(act.remembered);
    EXPECT_EQ(st::active_name(), "Shop P");
    EXPECT_NE(act.reason.find("could not be remembered"), std::string::npos) << act.reason;
    EXPECT_NE(act.reason.find("active.json"), std::string::npos) << act.reason;
    st::set_active(Record::object());
}
