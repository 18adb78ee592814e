// CTest label: standards
// CTest label: orchestrator
// The shop standard down the road, as a shop sets it: a standard file and
// the remembered choice in the settings folder, then `morvel-host cutlist` on
// a drawn cabinet. Each default the standard holds is seen in what the run
// makes (the cut list, the nested design, the nest's parameters), and the
// summary names the standard the build used.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testing/testing.h"
#include "util/files.h"
#include "util/json.h"
#include "util/text.h"

namespace {

namespace fs = std::filesystem;

// The cut list's CSV in `dir` (not the order's).
fs::path cut_list_csv(const fs::path& dir) {
    // Directory order is unspecified, so the first name that fits is taken; with none the path is
    // empty, which cut_list tests before it reads.
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (util::startswith(n, "drawn_2") && util::endswith(n, ".csv")) return e.path();
    }
    return {};
}

// Every log file below `dir`, one after the other.
std::string logs_in(const fs::path& dir) {
    std::string out;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
        if (e.is_regular_file()) out += util::read_file(e.path());
    return out;
}

// The CSV's part row of `name`: "width,height,thickness" in mm.
std::string part_row(const std::string& csv, const std::string& name) {
    // The quotes and the comma are part of the search, so Cabinet_Door does not match the row of
    // Cabinet_Door_Field.
    const auto at = csv.find("\"" + name + "\",");
    if (at == std::string::npos) return "";
    // On a last line without a newline, substr runs to the end of the text. The split knows
    // nothing of quotes: a comma inside an early field would shift the columns.
    const auto row = util::split(csv.substr(at, csv.find('\n', at) - at), ",");
    // The sizes are fields 3 to 5, counted from 0. A row that is too short gives the same empty
    // text as a missing one.
    return row.size() < 6 ? "" : row[3] + "," + row[4] + "," + row[5];
}

// A design with one 60 x 60 cm profile drawn, `code` written inside it.
std::string drawn_cabinet(const std::string& code) {
    nlohmann::json points = nlohmann::json::array(), curves = nlohmann::json::array();
    for (const auto& [x, y] : {std::pair{0, 0}, {60, 0}, {60, 60}, {0, 60}}) points.push_back({{"p", {x, y, 0}}});
    for (int k = 0; k < 4; ++k) curves.push_back({{"type", "line"}, {"start", k}, {"end", (k + 1) % 4}});
    const nlohmann::json sketch = {
        {"name", "Made"},
        {"originPlane", "xy"},
        {"frame", {{"origin", {0, 0, 0}}, {"x", {1, 0, 0}}, {"y", {0, 1, 0}}, {"n", {0, 0, 1}}}},
        {"points", points},
        {"curves", curves},
        {"texts", {{{"text", code}, {"height", 2}, {"corner", {4, 10, 0}}, {"diagonal", {24, 13, 0}}}}}};
    return nlohmann::json{{"format", "morvel-host-design"},
                          {"version", 1},
                          {"designIntent", 2},
                          {"components", {{{"name", "Root"}, {"sketches", {sketch}}}}}}
        .dump();
}

struct Made {
    std::string console;
    std::string csv;
    std::string nested;
    std::string nest_params;
    std::string pointer;  // the run's active.json
    std::string log;
};

// Writes the standards and the design, starts the program, then reads back what it made. `dir`
// must be a new folder for each call, or an earlier run's CSV and logs would be read too. The
// EXPECT checks note a failure and go on.
Made cut_list(const fs::path& dir, const std::string& code, const std::vector<std::pair<std::string, std::string>>& files) {
    const fs::path standards = dir / "settings" / "standards";
    fs::create_directories(standards);
    for (const auto& [name, text] : files) EXPECT_TRUE(util::atomic_write(standards / name, text));
    const fs::path drawn = dir / "drawn.morvel.json";
    EXPECT_TRUE(util::atomic_write(drawn, drawn_cabinet(code)));
    // Home, settings and logs all lie below `dir`: the run finds the standards written above, and
    // its log lands where logs_in reads it.
    const morvel::test::ScopedEnv home("HOME", (dir / "home").c_str());
    const morvel::test::ScopedEnv settings("MORVEL_SETTINGS_DIR", (dir / "settings").c_str());
    const morvel::test::ScopedEnv logs("MORVEL_LOG_DIR", (dir / "logs").c_str());
    const fs::path out = dir / "cut";
    const auto r = morvel::test::run_program(
        {morvel::test::build_program("morvel-host").string(), "cutlist", drawn.string(), out.string()}, false);
    EXPECT_EQ(r.status, 0) << r.output << r.errors;
    Made run;
    run.console = r.output;
    if (const fs::path csv = cut_list_csv(out); !csv.empty()) run.csv = util::read_file(csv);
    run.log = logs_in(dir / "logs");
    if (fs::exists(out / "nested.morvel.json")) run.nested = util::read_file(out / "nested.morvel.json");
    if (fs::exists(out / "settings" / "nest_params.json"))
        run.nest_params = util::read_file(out / "settings" / "nest_params.json");
    // Read from the cut folder the run filled, not from the settings folder written above, so it
    // shows what the run itself left there.
    if (fs::exists(out / "settings" / "standards" / "active.json"))
        run.pointer = util::read_file(out / "settings" / "standards" / "active.json");
    return run;
}

// `sections` must not be empty, as a comma stands before it. The name given here is the one
// `pointer` remembers in the test.
std::string standard(const std::string& sections) {
    return R"({"meta": {"name": "Shop"}, )" + sections + "}";
}

}  // namespace

// One row per key of the standard a dialog starts from, and the remembered
// standard itself: what is set, and where the run shows it.
TEST(ShopStandardRoad, EveryDefaultIsSeenInWhatTheRunMakes) {
    struct Case {
        const char* what;
        std::string code;  // the text drawn in the cabinet
        std::vector<std::pair<std::string, std::string>> files;
        std::function<void(const Made&)> check;
    };
    const std::string pointer = R"({"active": "Shop"})";
    const std::vector<Case> cases = {
        {"a standard file renamed by hand, remembered",
         "720mm",
         {{"shop.morvelstd", R"({"meta":{"name":"Shop"},"thickness":{"carcass":1.9}})"}, {"active.json", R"({"active":"Shop"})"}},
         [&](const Made& r) {
             // The carcass of 1.9 cm is taken off twice: 720 - 2 x 19 = 682, against 720 - 2 x 16
             // = 688 in the plain run.
             EXPECT_EQ(part_row(r.csv, "Cabinet_Left_Side"), "682.0,594.0,19.0") << r.csv;
             EXPECT_NE(r.console.find("Shop standard: Shop."), std::string::npos) << r.console;
             // The file written for this row has no space after the colon and the expected text
             // has one, so a plain copy of it would not pass.
             EXPECT_EQ(r.pointer, pointer);
         }},
        {"a remembered standard whose file is gone",
         "720mm",
         {{"active.json", R"({"active":"Gone"})"}},
         [&](const Made& r) {
             // The same sizes as in the run without a standard: the built-in values take over, and
             // the log names the standard that was missed.
             EXPECT_EQ(part_row(r.csv, "Cabinet_Left_Side"), "688.0,594.0,16.0") << r.csv;
             EXPECT_NE(r.console.find("Shop standard: Morvel Default."), std::string::npos) << r.console;
             EXPECT_NE(r.log.find("The remembered standard 'Gone' was not found"), std::string::npos) << r.log;
             // Here the text is the one written, to the byte: the choice still names the lost
             // standard.
             EXPECT_EQ(r.pointer, R"({"active":"Gone"})");
         }},
        {"reveals.drawer_front_spacing",
         "720mm 3D",
         {{"Shop.morvelstd", standard(R"("reveals": {"drawer_front_spacing": 0.5})")}, {"active.json", pointer}},
         [](const Made& r) { EXPECT_EQ(part_row(r.csv, "Drawer_1_Front_Panel"), "558.0,235.2,18.0") << r.csv; }},
        {"hardware.gola_default",
         "720mm",
         {{"Shop.morvelstd", standard(R"("hardware": {"gola_default": true})")}, {"active.json", pointer}},
         [](const Made& r) { EXPECT_EQ(part_row(r.csv, "Cabinet_Door"), "684.0,558.0,18.0") << r.csv; }},
        {"door.default_panel_style",
         "720mm",
         {{"Shop.morvelstd", standard(R"("door": {"default_panel_style": "shaker"})")}, {"active.json", pointer}},
         [](const Made& r) {
             EXPECT_EQ(part_row(r.csv, "Cabinet_Door"), "") << r.csv;
             EXPECT_EQ(part_row(r.csv, "Cabinet_Door_Field"), "617.5,460.0,6.0") << r.csv;
         }},
        {"door.mdf.default_profile",
         "720mm",
         {{"Shop.morvelstd", standard(R"("door": {"default_panel_style": "mdf", "mdf": {"default_profile": "Milano"}})")},
          {"active.json", pointer}},
         [](const Made& r) {
             // An empty design would pass the second check, so the first one must stay with it.
             EXPECT_NE(r.nested.find("Milano"), std::string::npos);
             EXPECT_EQ(r.nested.find("Arosa"), std::string::npos);
         }},
        {"faceframe.default_construction",
         "720mm",
         {{"Shop.morvelstd", standard(R"("faceframe": {"default_construction": "faceframe"})")}, {"active.json", pointer}},
         [](const Made& r) { EXPECT_EQ(part_row(r.csv, "Cabinet_Door"), "662.8,506.8,18.0") << r.csv; }},
        {"faceframe.default_overlay",
         "720mm",
         {{"Shop.morvelstd", standard(R"("faceframe": {"default_construction": "faceframe", "default_overlay": "inset"})")},
          {"active.json", pointer}},
         [](const Made& r) { EXPECT_EQ(part_row(r.csv, "Cabinet_Door"), "640.6,484.6,18.0") << r.csv; }},
        {"sheet.cut_gap_cm",
         "720mm",
         {{"Shop.morvelstd", standard(R"("sheet": {"cut_gap_cm": 0.6})")}, {"active.json", pointer}},
         [](const Made& r) { EXPECT_EQ(r.nest_params, R"({"cut_gap_cm": 0.6, "margin_cm": 1.0})"); }},
    };
    morvel::test::TempDir tmp("shop_standard_road");
    // Without a standard: the built-in values the rows differ from.
    const Made plain = cut_list(tmp.path() / "plain", "720mm 3D", {});
    EXPECT_EQ(part_row(plain.csv, "Cabinet_Left_Side"), "688.0,594.0,16.0") << plain.csv;
    // 237.2 fits three fronts in the door's 715.5 mm with two gaps of 2 mm, (715.5 - 4) / 3. The
    // row that sets 0.5 cm gives (715.5 - 10) / 3 = 235.17, printed as 235.2.
    EXPECT_EQ(part_row(plain.csv, "Drawer_1_Front_Panel"), "558.0,237.2,18.0") << plain.csv;
    // The whole file is compared as text, spaces included; the sheet.cut_gap_cm row changes the
    // gap alone and expects the same margin.
    EXPECT_EQ(plain.nest_params, R"({"cut_gap_cm": 0.3, "margin_cm": 1.0})");
    const Made door = cut_list(tmp.path() / "door", "720mm", {});
    EXPECT_EQ(part_row(door.csv, "Cabinet_Door"), "715.5,558.0,18.0") << door.csv;
    int n = 0;
    // Each row runs in a folder of its own, 0, 1, 2 and so on, so no row sees another's standards,
    // CSV or log.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.check(cut_list(tmp.path() / std::to_string(n++), c.code, c.files));
    }
}
