// CTest label: assembly_order
#include "morvel/pure/documents/order/order.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "morvel/pure/standards_store/standards.h"
#include "morvel/pure/standards_store/test_support_settings.h"
#include "testing/testing.h"
#include "util/files.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace od = morvel::order;
namespace mt = morvel::test;
namespace fs = std::filesystem;
using util::OrderedJson;

namespace {

// Fills just the fields that these tests vary and leaves the rest of the row at its defaults,
// among them `parts`, which the stock test sets by itself. The size defaults are bare numbers: 244
// x 122 means centimetres or millimetres according to the unit given to the order. Inside this
// function the parameter `util` hides the namespace of that name.
takeoff::GroupRow row(std::string material, double thickness, int sheets, double w = 244, double h = 122,
                      double util = 87.6, std::string color = "") {
    takeoff::GroupRow r;
    r.stock.material = std::move(material);
    r.stock.thickness = thickness;
    r.stock.color = std::move(color);
    r.sheets = sheets;
    r.sheet_w = w;
    r.sheet_h = h;
    r.util_pct = util;
    return r;
}

// An order built without a catalogue reads the stored suppliers.json, so this helper puts an empty
// one in its place and the result does not depend on a settings folder. `opt` is taken by value so
// that it can be filled in here. A test that wants the stored file calls od::build_order directly.
od::OrderView build(const std::vector<takeoff::GroupRow>& rows, od::BuildOrderOptions opt) {
    if (!opt.catalog) opt.catalog = od::Catalog{};
    return od::build_order(rows, opt);
}

// The result points into `v`. With a temporary view it lives until the end of the full expression,
// so callers either read a member at once or copy the line. A wrong count does not stop the test
// here, and at() then throws on an empty view instead of reading past the end.
const od::OrderLine& only_line(const od::OrderView& v) {
    EXPECT_EQ(v.n_lines, 1);
    return v.suppliers.at(0).lines.at(0);
}

// Restores the built-in standard afterwards.
struct ActiveStandard {
    // The active standard is shared by the whole process. Undoing it in the destructor covers a
    // test that leaves early, too. What comes back is the built-in standard, not the one that was
    // active before, so two of these must not be nested with the outer one still needed.
    explicit ActiveStandard(const OrderedJson& data) { morvel::standards::set_active(data); }
    ~ActiveStandard() { morvel::standards::set_active(morvel::standards::MORVEL_DEFAULT()); }
};

// The scripts find `args` from sys.argv[1] on, and what they print is compared as text. Python's
// own json and csv modules thus judge the files independently of the code that wrote them.
std::string py(const std::string& script, const std::vector<std::string>& args) {
    return morvel::testing::python_run(script, args);
}

}  // namespace

TEST(OrderNumbers, TolerantConversion) {
    const double inf = std::numeric_limits<double>::infinity();
    // The fallback is -7 and not 0, so that false, which converts to 0, can be told from a value
    // that was refused. "1e999" is spelled as a number but overflows a double to infinity, and
    // "12mm" shows that the whole text has to be a number, not just its start.
    const std::vector<std::pair<OrderedJson, double>> cases = {
        {5, 5.0},       {2.5, 2.5},        {true, 1.0},     {false, 0.0},   {" 12 ", 12.0}, {"-1.5e2", -150.0},
        {".5", 0.5},    {"ten", -7.0},     {nullptr, -7.0}, {"inf", -7.0},  {"nan", -7.0},  {"1e999", -7.0},
        {inf, -7.0},    {OrderedJson::array({1}), -7.0},    {"12mm", -7.0}, {"", -7.0},
    };
    // The dumped value in the message tells which case of the table failed.
    for (const auto& [v, want] : cases) EXPECT_EQ(od::_f(v, -7.0), want) << v.dump();
}

TEST(OrderSettings, StandardOverBuiltIns) {
    {
        // One value of each kind: the text "5" converts, null and "ten" leave their built-in
        // values of 50 and 10 in place, and a key the settings do not know changes nothing.
        ActiveStandard s(OrderedJson{{"ordering", {{"spare_sheets_pct", "5"}, {"band_roll_m", nullptr},
                                                  {"band_spare_pct", "ten"}, {"other", 3}}}});
        const auto o = od::ordering_defaults();
        EXPECT_EQ(o.spare_sheets_pct, 5.0);
        EXPECT_EQ(o.band_roll_m, 50.0);
        EXPECT_EQ(o.band_spare_pct, 10.0);
    }
    {
        // Here the section exists but is a list, which must count as missing rather than raise an
        // error.
        ActiveStandard s(OrderedJson{{"ordering", OrderedJson::array({1, 2})}});
        const auto o = od::ordering_defaults();
        EXPECT_EQ(o.spare_sheets_pct, 0.0);
        EXPECT_EQ(o.band_roll_m, 50.0);
        EXPECT_EQ(o.band_spare_pct, 10.0);
    }
    ActiveStandard s(OrderedJson{{"ordering", {{"band_roll_m", 25}, {"spare_sheets_pct", 10}}}});
    EXPECT_EQ(od::ordering_defaults().band_roll_m, 25.0);
    // Caller settings win key by key; a text that is no number keeps the standard's value.
    EXPECT_EQ(only_line(build({row("MDF", 18, 10)}, {.settings = OrderedJson{{"spare_sheets_pct", 20}}})).qty, 12);
    // Ten sheets with the standard's 10 percent give 11. Had the unreadable text fallen back to
    // the built-in 0 percent, the result would be 10; the caller's 20 percent above gives 12.
    EXPECT_EQ(only_line(build({row("MDF", 18, 10)}, {.settings = OrderedJson{{"spare_sheets_pct", "x"}}})).qty, 11);
}

TEST(OrderView, SheetLines) {
    // A group that used no sheets yields no line at all, not a line with quantity 0.
    EXPECT_EQ(build({row("MDF", 18, 0)}, {}).n_lines, 0);
    EXPECT_EQ(only_line(build({row("MDF", 18, 7)}, {})).qty, 7);
    // 7 sheets and 10 percent make 7.7, rounded up to 8 whole sheets.
    EXPECT_EQ(only_line(build({row("MDF", 18, 7)}, {.settings = OrderedJson{{"spare_sheets_pct", 10}}})).qty, 8);
    // In doubles 50 * 1.1 comes out a hair above 55, and a plain round-up of that would order a
    // 56th sheet. The rounding has to absorb such noise.
    EXPECT_EQ(only_line(build({row("MDF", 18, 50)}, {.settings = OrderedJson{{"spare_sheets_pct", 10}}})).qty, 55);

    const auto v = build({row("Plywood", 1.8, 7, 244, 122, 87.6, "White")}, {.unit = units::Unit::Cm});
    const auto& l = only_line(v);
    // The key is in millimetres whatever the order's unit: 1.8 cm becomes 18mm. Catalogue entries
    // therefore keep matching when the unit of a job changes.
    EXPECT_EQ(l.key, "Plywood 18mm White");
    EXPECT_EQ(l.item, l.key);
    // The size stays in the order's unit, unlike the key, and the utilisation of 87.6 is shown
    // rounded to a whole percent. The two escaped bytes are a middle dot in UTF-8.
    EXPECT_EQ(l.detail, "244 x 122 cm sheet \xC2\xB7 pack used 7 @ 88% util");
    EXPECT_EQ(l.unit, "sheet(s)");
    EXPECT_EQ(l.supplier, od::UNASSIGNED);
    // Without a catalogue entry the pack size is 0, so the quantity passes through without
    // rounding to packs.
    EXPECT_EQ(l.order_qty, 7.0);
    EXPECT_EQ(v.n_unmapped, 1);
}

// The face frames' stock sticks: a line of their own, by their section;
// none without sticks.
TEST(OrderView, LumberLine) {
    // `const auto` copies the line. A reference would dangle after this statement, because the
    // view it points into is a temporary.
    const auto l = only_line(
        build({}, {.unit = units::Unit::Mm, .lumber = od::LumberOrder{8, 22, 2438.4, "19.05 \xC3\x97 38.1 mm"}}));
    EXPECT_EQ(l.key, "lumber 19.05 \xC3\x97 38.1 mm");
    EXPECT_EQ(l.item, "Face-frame lumber 19.05 \xC3\x97 38.1 mm");
    EXPECT_EQ(l.detail, "2438.4 mm stock \xC2\xB7 22 member(s)");
    EXPECT_EQ(l.qty, 8);
    EXPECT_EQ(l.unit, "stick(s)");
    // The lumber option is set here but holds no sticks, so having the option alone must not
    // produce a line.
    EXPECT_EQ(build({}, {.unit = units::Unit::Mm, .lumber = od::LumberOrder{0, 0, 2438.4, ""}}).n_lines, 0);
}

TEST(OrderView, TapeLine) {
    // 800 cm are 8 m; the built-in 10 percent spare makes 8.8 m, which fits on one 50 m roll.
    const auto a = only_line(build({}, {.unit = units::Unit::Cm, .band_total_unit = 800, .band_thickness_mm = 1.5}));
    EXPECT_EQ(a.qty, 1);
    // A tape line made from the band total has the bare key. With band_runs the material,
    // thickness and finish follow it, so the two forms use different catalogue entries.
    EXPECT_EQ(a.key, od::BAND_KEY);
    EXPECT_EQ(a.item, "Edge banding tape 1.5mm");
    EXPECT_EQ(a.detail, "8.8 m needed (incl. 10% spare) \xC2\xB7 50 m rolls");
    EXPECT_EQ(a.unit, "roll(s)");
    // Exactly 100 m needed on 50 m rolls: 2, not 3.
    EXPECT_EQ(only_line(build({}, {.unit = units::Unit::Mm, .band_total_unit = 100000,
                                   .settings = OrderedJson{{"band_spare_pct", 0}}})).qty, 2);
    // A thickness of 0.0 is still a given value and is printed; the label drops the thickness when
    // the option is empty.
    EXPECT_EQ(only_line(build({}, {.unit = units::Unit::In, .band_total_unit = 1000, .band_thickness_mm = 0.0})).item,
              "Edge banding tape 0.0mm");
    // A length this small is treated as nothing. Rounding it up to whole rolls would otherwise
    // order one roll for no tape.
    EXPECT_EQ(build({}, {.unit = units::Unit::Mm, .band_total_unit = 1e-7}).n_lines, 0);

    // A roll length at or below 0 takes the built-in 50 m, with a warning.
    for (double roll : {0.0, -3.0}) {
        // Both values would break the division into rolls, 0 by dividing by zero and -3 by giving
        // a negative count. With 50 m put in their place, the 8.8 m needed take one roll.
        const auto v = build({}, {.unit = units::Unit::Cm, .band_total_unit = 800, .settings = OrderedJson{{"band_roll_m", roll}}});
        EXPECT_EQ(only_line(v).qty, 1) << roll;
        EXPECT_NE(only_line(v).detail.find("50 m rolls"), std::string::npos);
        // This has to be an ASSERT, since the next line reads the first warning.
        ASSERT_EQ(v.report.lines.size(), 1u);
        EXPECT_NE(v.report.lines[0].find("50"), std::string::npos);
    }
}

// The bander loads one tape per thickness, material and finish: each gets
// its line, its own metres and rolls, keyed as its sheets are; runs of one
// combination add up, an empty run gives no line.
TEST(OrderView, OneTapeLinePerThicknessMaterialAndFinish) {
    // The first and third run share a combination and must be added before rounding: 60 m and 30 m
    // make 90 m, two rolls, while rounding each alone would give three. The merged line keeps the
    // place of its first run. The last run has no length and gives no line.
    const auto v = build({}, {.unit = units::Unit::Mm,
                              .band_runs = {{"Laminated Plywood", 16, "Light Gray", 60000},
                                            {"Laminated MDF", 18, "Light Gray", 40000},
                                            {"Laminated Plywood", 16, "Light Gray", 30000},
                                            {"Laminated MDF", 50, "Light Gray", 5000},
                                            {"Laminated MDF", 18, "", 0}},
                              .band_thickness_mm = 1.5,
                              .settings = OrderedJson{{"band_spare_pct", 0}}});
    ASSERT_EQ(v.suppliers.size(), 1u);
    const auto& lines = v.suppliers[0].lines;
    struct Want {
        const char* key;
        const char* item;
        const char* metres;
        long long rolls;
    };
    // With the spare set to 0 the metres are the plain sums, so the roll counts can be checked by
    // hand against 50 m rolls: 90 m take 2, 40 m and 5 m take 1 each.
    const Want want[] = {
        {"bandrules Laminated Plywood 16mm Light Gray", "Edge banding tape 1.5mm for Laminated Plywood 16mm Light Gray",
         "90.0 m", 2},
        {"bandrules Laminated MDF 18mm Light Gray", "Edge banding tape 1.5mm for Laminated MDF 18mm Light Gray", "40.0 m", 1},
        {"bandrules Laminated MDF 50mm Light Gray", "Edge banding tape 1.5mm for Laminated MDF 50mm Light Gray", "5.0 m", 1},
    };
    ASSERT_EQ(lines.size(), std::size(want));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].key, want[i].key);
        EXPECT_EQ(lines[i].item, want[i].item);
        // rfind with position 0 looks at the start of the text alone, so this checks that the
        // detail begins with the metres.
        EXPECT_EQ(lines[i].detail.rfind(want[i].metres, 0), 0u) << lines[i].detail;
        EXPECT_EQ(lines[i].qty, want[i].rolls) << lines[i].item;
    }
}

TEST(OrderView, HardwarePacksAndGroups) {
    // Two of five counts survive: 4 hinges, and 3.7 handles cut down to 3. A count of 0, a count
    // that is not a number and a key that is no known hardware item give no line.
    const auto hw = build({}, {.hardware = {{"hinge", 4}, {"drawer_slide", 0}, {"handle", 3.7}, {"bogus", 9},
                                             {"shelf_pin", std::numeric_limits<double>::quiet_NaN()}}});
    ASSERT_EQ(hw.n_lines, 2);
    // The hinge comes before the handle although the map of counts sorts "handle" first, so the
    // lines do not follow the map's order.
    EXPECT_EQ(hw.suppliers[0].lines[0].item, "Concealed hinge");
    EXPECT_EQ(hw.suppliers[0].lines[0].qty, 4);
    EXPECT_EQ(hw.suppliers[0].lines[1].item, "Pull / handle");
    EXPECT_EQ(hw.suppliers[0].lines[1].qty, 3);
    EXPECT_EQ(hw.suppliers[0].lines[1].detail, "counted from the model");

    od::Catalog cat;
    cat["hinge"] = {.sku = "H-1", .supplier = "North", .pack = 50};
    // 64 hinges in packs of 50 need two packs, so 100 are ordered while the line's own quantity
    // stays 64. The next case is an exact multiple and must not gain a third pack.
    EXPECT_EQ(only_line(build({}, {.hardware = {{"hinge", 64}}, .catalog = cat})).order_qty, 100.0);
    EXPECT_EQ(only_line(build({}, {.hardware = {{"hinge", 100}}, .catalog = cat})).order_qty, 100.0);

    cat["MDF 18mm"] = {.sku = "", .supplier = "West"};
    cat["MDF 12mm"] = {.sku = "M12", .supplier = "south"};
    // An article number without a supplier: the line goes to the unassigned group, yet it does not
    // count as unmapped, because that count looks at the SKU.
    cat["bandrules"] = {.sku = "B", .supplier = ""};
    // The stock list is given here because the standard's thicknesses do not include 12 mm;
    // without it that row would be reported as not stocked and "south" would have no line.
    const auto v = build({row("MDF", 18, 1), row("MDF", 12, 1), row("Oak", 18, 1)},
                         {.band_total_unit = 5000, .hardware = {{"hinge", 2}},
                          .stocked_cm = std::vector<double>{1.2, 1.8}, .catalog = cat});
    std::vector<std::string> names;
    for (const auto& g : v.suppliers) names.push_back(g.name);
    // Names sort by character code, so the capital W of "West" comes before the small s of
    // "south". The opening bracket of "(unassigned)" would sort ahead of the letters, which is why
    // that group needs to be placed last separately.
    EXPECT_EQ(names, (std::vector<std::string>{"North", "West", "south", "(unassigned)"}));
    EXPECT_EQ(v.suppliers[3].lines.size(), 2u);  // Oak, then the tape
    EXPECT_EQ(v.suppliers[3].lines[1].key, "bandrules");
    // The hinge, three sheet lines and the tape.
    EXPECT_EQ(v.n_lines, 5);
    EXPECT_EQ(v.n_unmapped, 2);  // West's line without SKU and Oak
}

TEST(OrderCatalog, NormalisedEntries) {
    // A number stored as the SKU becomes text, a pack size stored as text becomes a number, and
    // the member the catalogue has no field for lands in `extra`.
    const auto e = od::_norm_entry(OrderedJson{{"sku", 815}, {"supplier", "North"}, {"pack", "12"}, {"note", "blue box"}});
    EXPECT_EQ(e.sku, "815");
    EXPECT_EQ(e.pack, 12.0);
    EXPECT_EQ(e.extra, (OrderedJson{{"note", "blue box"}}));
    // A stored 0 counts as not set and gives an empty text, not "0". In the next case the
    // unreadable pack size falls back to 0, which means bought singly.
    EXPECT_EQ(od::_norm_entry(OrderedJson{{"sku", 0}, {"pack", "a dozen"}}).sku, "");
    EXPECT_EQ(od::_norm_entry(OrderedJson{{"sku", false}, {"pack", "a dozen"}}).pack, 0.0);
    EXPECT_EQ(od::_norm_entry("text"), od::CatalogEntry{});
    EXPECT_EQ(od::_norm_entry(OrderedJson::array({1})), od::CatalogEntry{});
}

TEST(OrderCatalog, SkeletonKeepsTheShopsWork) {
    morvel::testing::SettingsDir settings;
    // The folder has to be made first: saving the catalogue does not create it, as the last step
    // of this test shows.
    fs::create_directories(settings.path());
    const auto file = settings.path() / "suppliers.json";
    od::Catalog cat;
    cat["hinge"] = {.sku = "H-1", .supplier = "North", .pack = 50};
    // The catalogue given here maps the order's lines but is not written anywhere. The stored one
    // is still missing, so all three keys (the sheet, the tape and the hinge) count as new, the
    // hinge included.
    const auto order = build({row("Buche", 18, 2, 244, 122, 80, "Wei\xC3\x9F")},
                             {.band_total_unit = 5000, .hardware = {{"hinge", 64}}, .catalog = cat});

    // No file: every key gets a blank entry, in key order.
    ASSERT_EQ(od::register_catalog_skeleton(order), 3);
    const std::string written = util::read_file(file);
    // Loading the file and rendering it again must give the same bytes; otherwise an entry would
    // change a little with each rewrite.
    EXPECT_EQ(written, od::catalog_text(od::load_catalog()));
    // The file is plain ASCII, so the key's last letter is escaped on disk. The check by key
    // further down shows that loading turns it back into UTF-8; if it did not, the sheet would
    // never find its entry.
    EXPECT_NE(written.find("\"Buche 18mm Wei\\u00df\": {"), std::string::npos) << written;
    EXPECT_NE(written.find("\"pack\": 0.0,"), std::string::npos);
    // Python's sorted, two-space dump of the same data serves as the reference for the format,
    // byte for byte.
    const std::string dumped = py("import json,sys\nd=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                                  "sys.stdout.write(json.dumps(d, indent=2, sort_keys=True))",
                                  {file.string()});
    EXPECT_EQ(dumped, written);
    EXPECT_EQ(od::load_catalog().count("Buche 18mm Wei\xC3\x9F"), 1u);

    // The shop fills an entry and adds a member; no new key leaves the file as it is.
    const std::string shop = "{\"hinge\": {\"sku\": \"H-9\", \"supplier\": \"North\", \"pack\": 10, \"note\": {\"b\": 1, \"a\": 2}},"
                             " \"bandrules\": {}, \"Buche 18mm Wei\\u00df\": {}}";
    ASSERT_TRUE(util::atomic_write(file, shop));
    EXPECT_EQ(od::register_catalog_skeleton(order), 0);
    // The shop's text is on one line and unsorted. Any rewrite would have reformatted it, so equal
    // bytes prove that the file was not written at all.
    EXPECT_EQ(util::read_file(file), shop);

    // A new key rewrites the file; the shop's values and its extra member stay.
    const auto more = build({}, {.hardware = {{"shelf_pin", 16}}, .catalog = od::Catalog{}});
    // The entry is added to what the file holds now, not to what `more` was built with, so the
    // three existing entries must survive the rewrite.
    EXPECT_EQ(od::register_catalog_skeleton(more), 1);
    const auto back = od::load_catalog();
    EXPECT_EQ(back.at("hinge").sku, "H-9");
    EXPECT_EQ(back.at("hinge").pack, 10.0);
    // The shop wrote "b" before "a"; the file sorts keys at every level, down into members the
    // catalogue does not interpret.
    EXPECT_EQ(back.at("hinge").extra, (OrderedJson{{"note", {{"a", 2}, {"b", 1}}}}));  // stored sorted
    EXPECT_EQ(back.count("shelf_pin"), 1u);
    // The same comparison as above, now with an entry that holds a nested member, which the blank
    // entries did not cover.
    EXPECT_EQ(py("import json,sys\nd=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                 "sys.stdout.write(json.dumps(d, indent=2, sort_keys=True))",
                 {file.string()}),
              util::read_file(file));

    // A file that cannot be read is left untouched, with a warning, and orders map nothing.
    for (const std::string& bad : {std::string("{\"hinge\": {\"sku\": \"H-9\""), std::string("\xEF\xBB\xBF{}"),
                                  std::string("[1, 2]"), std::string("{\"a\": \"\xFF\"}")}) {
        // The four texts are, in turn, JSON that is cut short, a valid object behind a byte-order
        // mark, a list at the top level and a byte that is not UTF-8.
        ASSERT_TRUE(util::atomic_write(file, bad));
        util::Report w;
        // The key is missing from the unreadable file, yet 0 is returned. Treating the file as an
        // empty catalogue here would overwrite the shop's entries with one blank one.
        EXPECT_EQ(od::register_catalog_skeleton(more, &w), 0);
        EXPECT_EQ(util::read_file(file), bad);
        ASSERT_EQ(w.lines.size(), 1u);
        util::Report lw;
        EXPECT_TRUE(od::load_catalog(&lw).empty());
        EXPECT_EQ(lw.lines.size(), 1u);
        // This calls build_order directly, without a catalogue, so that it reads the bad file. The
        // order is still built, and the loading warning arrives in the view's own report.
        const auto v = od::build_order({}, {.hardware = {{"hinge", 1}}});
        EXPECT_EQ(v.suppliers.at(0).name, od::UNASSIGNED);
        EXPECT_EQ(v.report.lines.size(), 1u);
    }

    // save_catalog of nothing writes the two braces.
    EXPECT_TRUE(od::save_catalog({}).empty());
    // The last unreadable text is gone: save_catalog replaces whatever is there, and it is
    // register_catalog_skeleton that holds back.
    EXPECT_EQ(util::read_file(file), "{}");
    // A settings folder that is not there: no file, a warning, no throw.
    fs::remove_all(settings.path());
    util::Report w;
    // The catalogue is returned in full even though nothing was written, so the caller can go on
    // with it; the warning alone tells of the failure.
    EXPECT_EQ(od::save_catalog(cat, &w).size(), 1u);
    EXPECT_EQ(w.lines.size(), 1u);
}

TEST(OrderDocuments, CsvCellsAndNumbers) {
    od::Catalog cat;
    cat["hinge"] = {.sku = "=1+1", .supplier = "North", .pack = 50};
    // A huge pack size with no SKU, to see how large numbers are printed.
    cat["handle"] = {.sku = "", .supplier = "North", .pack = 2e6};
    const auto v = build({row("Oak \"A\", veneered", 18, 3)},
                         {.hardware = {{"hinge", 64}, {"handle", 3}}, .job = "Kitchen, \"2\"", .catalog = cat});
    const std::string csv = od::build_order_csv(v);
    // The job holds a comma and quotes: the cell is quoted as a whole and each inner quote is
    // doubled, as CSV requires.
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "\"Morvel Supplier Order\",\"Kitchen, \"\"2\"\"\"");
    // The apostrophe before the SKU makes a spreadsheet take "=1+1" as text and not as a formula.
    // With a pack size the order quantity is printed as a real, 100.0.
    EXPECT_NE(csv.find("\"Concealed hinge\",\"counted from the model\",\"'=1+1\",64,\"pc(s)\",50,100.0\n"), std::string::npos) << csv;
    // Three handles still take one whole pack of two million. The pack column uses the short form
    // 2e+06, the order quantity the long one.
    EXPECT_NE(csv.find(",3,\"pc(s)\",2e+06,2000000.0\n"), std::string::npos) << csv;
    // Without a pack size the pack cell is empty and the order quantity is a whole number, 3.
    EXPECT_NE(csv.find(",\"\",3,\"sheet(s)\",,3\n"), std::string::npos) << csv;
    // The supplier heading begins with "-", which a spreadsheet could also read as a formula, so
    // it gets the apostrophe as well.
    EXPECT_NE(csv.find("\n\"'--- Supplier: North ---\"\n"), std::string::npos) << csv;
    EXPECT_EQ(csv.substr(csv.size() - 3), ".\"\n");

    const std::string empty = od::build_order_csv(build({}, {.job = ""}));
    EXPECT_EQ(empty, "\"Morvel Supplier Order\",\"\"\n\n\"Fill SKUs / suppliers / pack sizes in suppliers.json "
                     "\xE2\x80\x94 every item above already has a skeleton entry.\"\n");
}

TEST(OrderDocuments, WrittenFilesReadByOutsideTools) {
    // write_order extends the stored catalogue after the documents, so it needs a settings folder
    // of the test's own.
    morvel::testing::SettingsDir settings;
    fs::create_directories(settings.path());
    morvel::test::TempDir dir("order");
    od::Catalog cat;
    cat["hinge"] = {.sku = "=1+1", .supplier = "North", .pack = 50};
    cat["handle"] = {.sku = "P-1", .supplier = "West"};
    std::vector<takeoff::GroupRow> rows;
    // Each board has a different material name and therefore a key and a line of its own. Together
    // with the tape that makes one line more than the supplier's first page holds.
    for (int i = 0; i < 29; ++i) rows.push_back(row("Board " + std::to_string(i), 18, 1));
    // This job name is printed in the documents, while the one passed to write_order below makes
    // the file names; the two differ on purpose.
    const auto v = build(rows, {.band_total_unit = 5000, .hardware = {{"hinge", 64}, {"handle", 4}},
                                .job = "Kitchen \"2\", A", .catalog = cat});
    ASSERT_EQ(v.suppliers.back().lines.size(), 30u);  // 29 sheets and the tape

    const auto files = od::write_order(dir.path(), "Kitchen 2/A", v, "20240102_030405");
    EXPECT_EQ(files.csv_path, dir / "Kitchen_2_A_order_20240102_030405.csv");
    EXPECT_EQ(files.pdf_path, dir / "Kitchen_2_A_order_20240102_030405.pdf");
    EXPECT_TRUE(files.report.empty());
    EXPECT_TRUE(fs::exists(settings.path() / "suppliers.json"));

    const std::string csv = util::read_file(files.csv_path);
    // The byte-order mark is added when the file is written; the text from build_order_csv has
    // none.
    EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(csv.find('\r'), std::string::npos);
    // "utf-8-sig" drops the byte-order mark, which would otherwise stick to the first cell. The
    // filter leaves out the title, the column headers and the one-cell headings; what remains are
    // 32 rows of seven cells: 29 sheets, the tape, the hinge and the handle.
    const std::string rows_out = py(
        "import csv,sys\nrows=list(csv.reader(open(sys.argv[1],encoding='utf-8-sig',newline='')))\n"
        "print(rows[0][1])\n"
        "body=[r for r in rows if len(r)>1 and r[0]!='Item' and r!=rows[0]]\n"
        "print(all(len(r)==7 for r in body), len(body))\n"
        "print([r[2] for r in body if r[0]=='Concealed hinge'][0])\n",
        {files.csv_path.string()});
    EXPECT_EQ(rows_out, "Kitchen \"2\", A\nTrue 32\n'=1+1\n");

    const std::string pdf = files.pdf_path.string();
    EXPECT_EQ(mt::run_program({"qpdf", "--check", pdf}).status, 0);
    const auto info = mt::run_program({"pdfinfo", pdf});
    EXPECT_EQ(mt::info_field(info.output, "Pages"), "4");  // North, West, unassigned and its continuation
    EXPECT_NE(mt::info_field(info.output, "Page size").find("595 x 842"), std::string::npos) << info.output;
    const auto text = mt::run_program({"pdftotext", "-layout", pdf, "-"}, false);
    for (const char* want : {"PURCHASE ORDER", "North", "(unassigned)", "30 line(s).", "Generated by Morvel \xE2\x80\x94",
                             "Job: Kitchen \"2\", A", "\xC2\xB7 pack used 1"})
        EXPECT_NE(text.output.find(want), std::string::npos) << want << "\n" << text.output;
    // 29 lines on the supplier's first page; the 30th and the footer on the next.
    const auto page4 = mt::run_program({"pdftotext", "-f", "4", "-l", "4", "-layout", pdf, "-"}, false);
    EXPECT_NE(page4.output.find("Edge banding tape"), std::string::npos) << page4.output;
    EXPECT_NE(page4.output.find("30 line(s)."), std::string::npos);
    // The title appears on a supplier's first page and is not repeated on the continuation.
    EXPECT_EQ(page4.output.find("PURCHASE ORDER"), std::string::npos);

    // A missing folder: an error, and no file of either name.
    EXPECT_THROW(od::write_order(dir / "missing", "Job", v, "t"), std::runtime_error);
    // The failed call must not create the folder on the way, either.
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(OrderDocuments, StemsAndTheEmptyOrder) {
    EXPECT_EQ(od::_file_stem(""), "Morvel");
    // Here the slash matters most: left in the stem, it would turn the name into a path through
    // another folder.
    EXPECT_EQ(od::_file_stem("Kitchen 2/A"), "Kitchen_2_A");
    EXPECT_EQ(od::_file_stem("a..b"), "a..b");
    // The accented letter counts as a letter although it takes two bytes, and each of the two
    // blanks gets its own underscore. The literal is split because a hex escape takes in all hex
    // digits that follow, and the "c" of "che" is one.
    EXPECT_EQ(od::_file_stem("K\xC3\xBC" "che  1"), "K\xC3\xBC" "che__1");

    morvel::test::TempDir dir("order_empty");
    const auto bytes = od::build_order_pdf(build({}, {.job = "J"}));
    EXPECT_EQ(bytes, od::build_order_pdf(build({}, {.job = "J"})));  // deterministic
    // The checking tools read from a path, so the bytes are written out first.
    ASSERT_TRUE(util::atomic_write(dir / "e.pdf", bytes));
    EXPECT_EQ(mt::run_program({"qpdf", "--check", (dir / "e.pdf").string()}).status, 0);
    const auto text = mt::run_program({"pdftotext", (dir / "e.pdf").string(), "-"}, false);
    EXPECT_NE(text.output.find("Nothing to order \xE2\x80\x94 the job produced"), std::string::npos) << text.output;
}

namespace {

// A part the nesting left out is made all the same: the order lists it under
// its own heading with its size and material (CSV read back by Python's csv,
// PDF by qpdf and pdftotext), and an order of such parts alone is no empty
// order.
TEST(OrderDocuments, PartsThatWereNotNestedAreListedApart) {
    morvel::test::TempDir dir("order_not_nested");
    const std::vector<od::NotNestedPart> big = {{"Cabinet_MDF_Cover_Bottom", 2782.0, 350.0, "Laminated MDF", 18, "White"}};
    const auto v = build({row("Laminated MDF", 18, 4)}, {.job = "K", .not_nested = big});
    ASSERT_EQ(v.not_nested.size(), 1u);
    EXPECT_EQ(v.n_lines, 1);  // the sheets only: the part is no line to map to a supplier
    const std::string csv = od::build_order_csv(v);
    ASSERT_TRUE(util::atomic_write(dir / "o.csv", csv));
    const std::string rows_out = py(
        "import csv,sys\nrows=list(csv.reader(open(sys.argv[1],encoding='utf-8',newline='')))\n"
        "i=[k for k,r in enumerate(rows) if r and 'Too big for their sheet' in r[0]][0]\n"
        "print(rows[i+1])\nprint(rows[i+2])\n",
        {(dir / "o.csv").string()});
    // Width and height are printed as reals, 2782.0, the thickness without a trailing ".0", as 18.
    EXPECT_EQ(rows_out,
              "['Part', 'Width', 'Height', 'Unit', 'Thickness', 'Material', 'Finish']\n"
              "['Cabinet_MDF_Cover_Bottom', '2782.0', '350.0', 'mm', '18', 'Laminated MDF', 'White']\n");

    // The second view has no order line at all, just the part. A test for emptiness that looked at
    // the lines alone would print the "Nothing to order" page and lose the part.
    for (const auto& [name, view] : {std::pair{"with_sheets", v}, std::pair{"alone", build({}, {.job = "K", .not_nested = big})}}) {
        SCOPED_TRACE(name);
        const fs::path pdf = dir / (std::string(name) + ".pdf");
        ASSERT_TRUE(util::atomic_write(pdf, od::build_order_pdf(view)));
        EXPECT_EQ(mt::run_program({"qpdf", "--check", pdf.string()}).status, 0);
        const auto text = mt::run_program({"pdftotext", "-layout", pdf.string(), "-"}, false);
        EXPECT_NE(text.output.find("Too big for their sheet"), std::string::npos) << text.output;
        EXPECT_NE(text.output.find("2782 x 350 mm"), std::string::npos) << text.output;
        EXPECT_EQ(text.output.find("Nothing to order"), std::string::npos) << text.output;
    }
}

// The order asks only for sheets of a thickness the shop's material list
// (the standard's panel stock) holds: a nested stock of any other thickness
// is no sheet line but a row under its own heading, with a warning, in any
// unit (a thickness rounded to 0.01 in is still the stock it was).
TEST(OrderView, NoSheetOfAThicknessTheShopDoesNotStock) {
    // Takes the row by value and returns the changed copy, so it can wrap a row() call inside the
    // table below.
    auto parts = [](takeoff::GroupRow r, int n) {
        r.parts = n;
        return r;
    };
    // The expected names are sheet keys, which round to whole millimetres: 22.1 becomes 22mm and
    // 11.05 becomes 11mm.
    struct Case {
        const char* what;
        std::vector<takeoff::GroupRow> rows;
        units::Unit unit;
        std::optional<std::vector<double>> stocked;
        std::vector<std::string> ordered, not_stocked;
    } cases[] = {
        {"the standard's stock in mm",
         {row("Laminated MDF", 18, 4), parts(row("Laminated Plywood", 22.1, 1), 4), parts(row("Laminated Plywood", 11.05, 1), 2),
          row("Laminated Plywood", 16, 9), row("Laminated Plywood", 6, 2), row("Laminated MDF", 50, 1)},
         units::Unit::Mm, std::nullopt,
         {"Laminated MDF 18mm", "Laminated Plywood 16mm", "Laminated Plywood 6mm", "Laminated MDF 50mm"},
         {"Laminated Plywood 22mm", "Laminated Plywood 11mm"}},
        {"in inches", {row("Ply", 0.24, 1), row("Ply", 0.63, 1), row("Ply", 0.87, 1)}, units::Unit::In, std::nullopt,
         {"Ply 6mm", "Ply 16mm"}, {"Ply 22mm"}},
        {"in cm", {row("Ply", 1.6, 1), row("Ply", 1.7, 1)}, units::Unit::Cm, std::nullopt, {"Ply 16mm"}, {"Ply 17mm"}},
        {"a list of the shop's own", {row("Ply", 22.1, 1), row("Ply", 18, 1)}, units::Unit::Mm, std::vector<double>{2.21},
         {"Ply 22mm"}, {"Ply 18mm"}},
    };
    // The match needs a tolerance: 0.24 in is 6.096 mm and must still count as the 6 mm stock. It
    // must stay well below 1 mm, as 17 mm lies between the stocked 16 and 18 and matches neither.
    // In the last case the caller's list replaces the standard's, so 22.1 mm is stocked and 18 mm
    // is not.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty `stocked` is passed on as it is, which makes the order take the active
        // standard's list.
        const auto v = build(c.rows, {.unit = c.unit, .stocked_cm = c.stocked});
        std::vector<std::string> ordered, not_stocked;
        for (const auto& g : v.suppliers)
            for (const auto& l : g.lines) ordered.push_back(l.key);
        for (const auto& n : v.not_stocked) not_stocked.push_back(n.item);
        EXPECT_EQ(ordered, c.ordered);
        EXPECT_EQ(not_stocked, c.not_stocked);
        // Each row that is not ordered brings one warning, and a stocked row brings none.
        EXPECT_EQ(v.report.lines.size(), c.not_stocked.size());
    }

    const auto v = build({row("Laminated MDF", 18, 4), parts(row("Laminated Plywood", 22.1, 1), 4)}, {.job = "K"});
    ASSERT_EQ(v.report.lines.size(), 1u);
    // The name carries the rounded 22mm, while the reason gives the nested 22.1 mm, so the reader
    // can see why a board that looks close to a stock size was refused.
    EXPECT_EQ(v.report.lines[0],
              "Supplier order: no sheet of Laminated Plywood 22mm is ordered: 22.1 mm is not a thickness the shop "
              "stocks (6, 16, 18, 19, 50 mm); its 4 part(s) on 1 board(s) need making another way");
    morvel::test::TempDir dir("order_not_stocked");
    ASSERT_TRUE(util::atomic_write(dir / "o.csv", od::build_order_csv(v)));
    // Finds the section by its heading and prints that heading with the column names and the first
    // row below it.
    const std::string rows_out = py(
        "import csv,sys\nrows=list(csv.reader(open(sys.argv[1],encoding='utf-8',newline='')))\n"
        "i=[k for k,r in enumerate(rows) if r and 'Not ordered' in r[0]][0]\n"
        "print(rows[i][0])\nprint(rows[i+1])\nprint(rows[i+2])\n",
        {(dir / "o.csv").string()});
    EXPECT_EQ(rows_out,
              "'--- Not ordered: a thickness the shop does not stock (it stocks 6, 16, 18, 19, 50 mm) ---\n"
              "['Item', 'Thickness', 'Unit', 'Parts', 'Boards']\n"
              "['Laminated Plywood 22mm', '22.1', 'mm', '4', '1']\n");
    const fs::path pdf = dir / "o.pdf";
    ASSERT_TRUE(util::atomic_write(pdf, od::build_order_pdf(v)));
    EXPECT_EQ(mt::run_program({"qpdf", "--check", pdf.string()}).status, 0);
    const auto text = mt::run_program({"pdftotext", "-layout", pdf.string(), "-"}, false);
    EXPECT_NE(text.output.find("Not ordered: a thickness the shop does not stock"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("22.1 mm"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("4 part(s) on 1 board(s)"), std::string::npos) << text.output;
}

// What the order does not list is said in one line: a row of the CSV and a
// line under the job on every page of the PDF, wrapped, never cut short.
TEST(OrderDocuments, WhatTheOrderLeavesOutIsSaid) {
    morvel::test::TempDir dir("order_left_out");
    // The text holds commas and a character beyond ASCII, so it tries the quoting of the CSV cell
    // as well as the PDF's text encoding, and it is too long for one line of the page.
    const std::string line = "Not in this order: 1 countertop, granite, 2.879 m\xC2\xB2 by its outline, cut-outs not "
                             "deducted, 2 cut-outs; 2 aluminium-and-glass doors, each 693.5 x 566 mm";
    const auto v = build({row("Laminated MDF", 18, 4)}, {.job = "K", .not_in_order = line});
    ASSERT_TRUE(util::atomic_write(dir / "o.csv", od::build_order_csv(v)));
    const std::string rows_out = py("import csv,sys\nrows=list(csv.reader(open(sys.argv[1],encoding='utf-8',newline='')))\n"
                                    "print([r for r in rows if r and r[0].startswith('Not in this order')])\n",
                                    {(dir / "o.csv").string()});
    // The row comes back as a single cell: unquoted, the commas would have split it into several.
    EXPECT_EQ(rows_out, "[['" + line + "']]\n");
    ASSERT_TRUE(util::atomic_write(dir / "o.pdf", od::build_order_pdf(v)));
    EXPECT_EQ(mt::run_program({"qpdf", "--check", (dir / "o.pdf").string()}).status, 0);
    std::string text = mt::run_program({"pdftotext", (dir / "o.pdf").string(), "-"}, false).output;
    // pdftotext puts a line break where the PDF wraps the text. With the breaks turned into blanks
    // the sentence can be searched for whole, which shows that no word was lost at a wrap.
    for (auto& c : text)
        if (c == '\n') c = ' ';
    EXPECT_NE(text.find(line), std::string::npos) << text;
    // With no such text there is no row, not even an empty one or the bare opening words.
    EXPECT_EQ(od::build_order_csv(build({row("Laminated MDF", 18, 4)}, {.job = "K"})).find("Not in this order"),
              std::string::npos);
}

}  // namespace
