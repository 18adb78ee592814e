// CTest label: cutlist_command
// CTest label: bad_inputs
// `morvel-host cutlist` on a built design whose two cabinets share a name:
// each cabinet gets its assembly sheet, the second under a numbered file
// name, as colliding file names are told apart everywhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/testing.h"
#include "util/files.h"
#include "util/json.h"

namespace {

namespace fs = std::filesystem;
using morvel::test::run_program;

}  // namespace

TEST(CutlistNames, TwoCabinetsOfOneNameGetASheetEach) {
    morvel::test::TempDir dir("cutlist_names");
    morvel::test::ScopedEnv home("HOME", (dir.path() / "home").c_str());
    morvel::test::ScopedEnv settings("MORVEL_SETTINGS_DIR", (dir.path() / "settings").c_str());
    morvel::test::ScopedEnv logs("MORVEL_LOG_DIR", (dir.path() / "logs").c_str());
    const std::string exe = morvel::test::build_program("morvel-host").string();
    ASSERT_TRUE(util::atomic_write(dir.path() / "drawn.morvel.json", morvel::test::drawn_rectangles({{0, 0, 60, 60}, {60, 0, 170, 60}})));
    const auto built = run_program({exe, "build", (dir.path() / "drawn.morvel.json").string(), (dir.path() / "built").string()});
    ASSERT_EQ(built.status, 0) << built.output;
    auto design = util::read_json_file(dir.path() / "built" / "kitchen.morvel.json");
    for (auto& c : design["components"])
        if (c["name"] == "Cabinet 2") c["name"] = "Cabinet 1";
    const fs::path same = dir.path() / "same_names.morvel.json";
    ASSERT_TRUE(util::atomic_write(same, util::compact_json(design)));

    const auto r = run_program({exe, "cutlist", same.string(), (dir.path() / "cut").string()}, false);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.output.find("Assembly Sheets: 2 PDF(s)"), std::string::npos) << r.output;
    // Each sheet is its own cabinet's: the 60 cm one and the 110 cm one.
    const std::pair<const char*, const char*> sheets[] = {{"assembly_Cabinet_1.pdf", "Overall 600 x "},
                                                          {"assembly_Cabinet_1_2.pdf", "Overall 1100 x "}};
    for (const auto& [file, overall] : sheets) {
        SCOPED_TRACE(file);
        const auto text = run_program({"pdftotext", (dir.path() / "cut" / file).string(), "-"});
        EXPECT_EQ(text.status, 0);
        EXPECT_NE(text.output.find("Cabinet 1\n"), std::string::npos) << text.output;
        EXPECT_NE(text.output.find(overall), std::string::npos) << text.output;
    }
}
