// CTest label: post_gcode
// Designs that once broke the CAM commands, replayed through `morvel-host`
// as separate processes: the bundled kitchen is built, one thing in the
// built design is made hostile, and the commands take it as their design
// (built already, so taken as it stands and nested as the cut list nests).
//  - a stray route record on a carcass side: prepare-cam finishes, the side
//    gets no routed floor taken from its hole floors;
//  - a colour whose name holds a line break on six cabinets: post-gcode
//    writes every file it counts under a name of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/testing.h"
#include "util/files.h"
#include "util/json.h"
#include "util/text.h"

namespace {

namespace fs = std::filesystem;

class ReplayedDesigns : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new morvel::test::TempDir("replayed_designs");
        const auto r = morvel::test::run_program(
            {"bin/morvel-host", "build", (fs::path(MORVEL_SOURCE_DIR) / "examples" / "kitchen.morvel.json").string(),
             (dir->path() / "built").string()});
        ASSERT_EQ(r.status, 0) << r.output;
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static nlohmann::json built() {
        return nlohmann::json::parse(util::read_file(dir->path() / "built" / "kitchen.morvel.json"));
    }
    // Runs `command` over `design`, written as a design file of its own.
    static morvel::test::RunResult run(const std::string& name, const nlohmann::json& design, const std::string& command) {
        const fs::path file = dir->path() / name / "design.morvel.json";
        fs::create_directories(file.parent_path());
        EXPECT_TRUE(util::atomic_write(file, design.dump(1)));
        return morvel::test::run_program({"env", "HOME=" + (dir->path() / name / "home").string(), "bin/morvel-host",
                                          command, file.string(), (dir->path() / name / "out").string()},
                                         false);
    }
    static inline morvel::test::TempDir* dir = nullptr;
};

TEST_F(ReplayedDesigns, AStrayRouteRecordLeavesTheRunWhole) {
    auto d = built();
    int replaced = 0;
    for (auto& comp : d["components"])
        for (auto& b : comp["bodies"])
            for (auto& a : b["attributes"])
                if (a[0] == "morvel.features" && replaced < 1) {
                    a[2] = R"([{"type": "route"}])";
                    ++replaced;
                }
    ASSERT_EQ(replaced, 1);
    const auto r = run("route", d, "prepare-cam");
    ASSERT_EQ(r.status, 0) << r.errors << r.output;
    EXPECT_TRUE(util::contains(r.output, "routed pocket face not found")) << r.output;
    EXPECT_FALSE(util::contains(r.output, "SETUP FAILED")) << r.output;
}

TEST_F(ReplayedDesigns, AColourNamedWithALineBreakPostsEveryFileUnderItsOwnName) {
    auto d = built();
    const std::string colour = "Gr\ney";
    nlohmann::json look;
    for (const auto& a : d["appearances"])
        if (a["name"] == "Morvel Light Gray") look = a;
    ASSERT_FALSE(look.is_null());
    look["id"] = "design:" + colour;
    look["name"] = colour;
    d["appearances"].push_back(look);
    int coloured = 0;
    for (auto& comp : d["components"]) {
        const std::string name = comp["name"];
        if (name != "Cabinet 1" && name != "Cabinet 2" && name != "Cabinet 3" && name != "Cabinet 5" &&
            name != "Cabinet 6" && name != "Cabinet 7")
            continue;
        for (auto& b : comp["bodies"])
            if (b.contains("appearance") && b["appearance"].is_object() && b["appearance"].value("design", "") == "Morvel Light Gray") {
                b["appearance"] = {{"design", colour}};
                ++coloured;
            }
    }
    ASSERT_GT(coloured, 20);
    const auto r = run("colour", d, "post-gcode");
    ASSERT_EQ(r.status, 0) << r.errors << r.output;
    const auto at = r.output.find("Posted ");
    ASSERT_NE(at, std::string::npos) << r.output;
    const int posted = std::stoi(r.output.substr(at + 7));
    const auto of = r.output.find(" of ", at);
    ASSERT_NE(of, std::string::npos) << r.output;
    EXPECT_EQ(posted, std::stoi(r.output.substr(of + 4))) << r.output;
    ASSERT_GT(posted, 30) << "the kitchen's boards, a file per tool block";
    std::vector<fs::path> folders;
    for (const auto& e : fs::directory_iterator(dir->path() / "colour" / "out" / "home" / "Documents" / "Morvel_Takeoffs" / "GCode"))
        folders.push_back(e.path());
    ASSERT_EQ(folders.size(), 1u);
    int files = 0;
    for (const auto& e : fs::directory_iterator(folders[0])) {
        const std::string f = e.path().filename().string();
        EXPECT_EQ(f.find('\n'), std::string::npos);
        if (f != "RUN-ORDER.txt") ++files;
    }
    EXPECT_EQ(files, posted) << "every file counted as posted is in the folder";
    const std::string run_order = util::read_file(folders[0] / "RUN-ORDER.txt");
    EXPECT_TRUE(util::contains(run_order, "_Sheet01 (program ")) << run_order;
    EXPECT_FALSE(util::contains(run_order, "Gr\ney")) << "the raw line break reached the run sheet";
}

}  // namespace
