// CTest label: bad_inputs
// CTest label: prepare_cam
// Names and texts from a design file reach the summaries of `morvel-host
// prepare-cam` and `post-gcode`, the log and cam_diagnostic.txt: a colour
// name holding a line break and a route record's edge profile holding a line
// break and an escape sequence reach none of them raw. Each summary line stays
// one line, with the character shown as an escape.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/testing.h"
#include "util/files.h"
#include "util/json.h"
#include "util/text.h"

namespace {

namespace fs = std::filesystem;
using morvel::test::run_program;

constexpr const char* COLOUR = "Gr\ney";
constexpr const char* PROFILE = "\n\x1b[2J../../x";

// The built design with every coloured body given a colour of COLOUR's name
// and the first feature records replaced by two routes, one with PROFILE.
nlohmann::json hostile(nlohmann::json design) {
    const std::string base = "Morvel Light Gray";
    nlohmann::json colour;
    for (const auto& a : design["appearances"])
        if (a["name"] == base) colour = a;
    colour["id"] = std::string("design:") + COLOUR;
    colour["name"] = COLOUR;
    design["appearances"].push_back(colour);
    const std::string routes =
        nlohmann::json::array({{{"type", "route"}, {"box", {0, 0, 0, 20, 20, 0.8}}, {"edge_profile", PROFILE}, {"depth", 0.8}}})
            .dump();
    int routed = 0;
    for (auto& comp : design["components"])
        for (auto& body : comp["bodies"]) {
            if (body["appearance"].is_object() && body["appearance"].value("design", "") == base)
                body["appearance"] = {{"design", COLOUR}};
            for (auto& a : body["attributes"])
                if (a[0] == "morvel.features" && routed < 6) {
                    a[2] = routes;
                    ++routed;
                }
        }
    return design;
}

// No line of `text` starts with what follows the break in COLOUR or PROFILE,
// and no escape character is left in it.
void expect_one_line_each(const std::string& text, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_EQ(text.find("\ney"), std::string::npos) << text;
    EXPECT_EQ(text.find("\n../../x"), std::string::npos) << text;
}

}  // namespace

TEST(HostileNames, NoControlCharacterOfTheDesignReachesASummaryOrTheLogs) {
    morvel::test::TempDir dir("hostile_names");
    morvel::test::ScopedEnv home("HOME", (dir.path() / "home").c_str());
    morvel::test::ScopedEnv settings("MORVEL_SETTINGS_DIR", (dir.path() / "settings").c_str());
    const fs::path logs = dir.path() / "logs";
    morvel::test::ScopedEnv log_dir("MORVEL_LOG_DIR", logs.c_str());
    const std::string exe = morvel::test::build_program("morvel-host").string();
    ASSERT_TRUE(util::atomic_write(dir.path() / "drawn.morvel.json", morvel::test::drawn_rectangles({{0, 0, 60, 60}, {60, 0, 170, 60}})));
    const auto built = run_program({exe, "build", (dir.path() / "drawn.morvel.json").string(), (dir.path() / "built").string()});
    ASSERT_EQ(built.status, 0) << built.output;
    const fs::path design = dir.path() / "hostile.morvel.json";
    ASSERT_TRUE(util::atomic_write(design, hostile(util::read_json_file(dir.path() / "built" / "kitchen.morvel.json")).dump()));

    const std::string shown_colour = util::escape_controls(COLOUR), shown_profile = util::escape_controls(PROFILE);
    ASSERT_EQ(shown_colour, "Gr\\ney");
    {
        const auto r = run_program({exe, "prepare-cam", design.string(), (dir.path() / "cam").string()}, false);
        EXPECT_EQ(r.status, 0) << r.output << r.errors;
        expect_one_line_each(r.output, "prepare-cam summary");
        // The route's note names its profile on its own line.
        EXPECT_NE(r.output.find("(edge profile: " + shown_profile + ")."), std::string::npos) << r.output;
        const std::string diagnostic = util::read_file(logs / "cam_diagnostic.txt");
        expect_one_line_each(diagnostic, "cam_diagnostic.txt");
        EXPECT_NE(diagnostic.find("Route pocket (" + shown_profile + ") - Nest - "), std::string::npos) << diagnostic;
    }
    {
        const auto r = run_program({exe, "post-gcode", design.string(), (dir.path() / "post").string()}, false);
        EXPECT_EQ(r.status, 0) << r.output << r.errors;
        expect_one_line_each(r.output, "post-gcode summary");
        EXPECT_NE(r.output.find(" " + shown_colour + " / Sheet_1: "), std::string::npos) << r.output;
        expect_one_line_each(util::read_file(dir.path() / "post" / "summary.txt"), "summary.txt");
    }
    expect_one_line_each(util::read_file(logs / "morvel.log"), "morvel.log");
}
