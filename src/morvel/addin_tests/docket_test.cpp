// CTest label: shell
#include "morvel/core/docket.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/core/command.h"
#include "host/core/command_driver.h"
#include "host/core/controls.h"
#include "morvel/planning/build_form.h"
#include "morvel/shell/test_support_shell.h"
#include "testing/testing.h"
#include "util/files.h"
#include "util/text.h"

namespace fs = std::filesystem;
namespace core = host::core;
using morvel::testing::ShellTest;

namespace {

// Attaches the help page twice from inside a command-created event.
struct Attacher : core::CommandCreatedEventHandler {
    // Two entries for each time the command is created, in call order, so a test can compare the
    // repeat call with the first.
    std::vector<bool> results;
    std::string help;
    void notify(const host::Ptr<core::CommandCreatedEventArgs>& args) override {
        results.push_back(morvel::docket::attach(args->command()));
        results.push_back(morvel::docket::attach(args->command()));
        // Read after both calls, so it shows what the second attach left on the command.
        help = args->command()->helpFile();
    }
};

}  // namespace

class HelpPage : public ShellTest {
protected:
    // The handler is added before the command starts, because attaching happens inside the created
    // event. The attacher is returned with its results already filled in, and a run still open is
    // cancelled so that no dialog outlives the call.
    std::shared_ptr<Attacher> open() {
        auto a = std::make_shared<Attacher>();
        auto def = ui()->commandDefinitions()->addButtonDefinition("HelpProbe", "Probe", "");
        def->commandCreated().add(a);
        auto run = host::test::start_command("HelpProbe");
        if (run.is_open()) run.cancel();
        return a;
    }
};

TEST_F(HelpPage, AttachTable) {
    const fs::path page = root_ / "docs" / "Help.html";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool attached;
    } cases[] = {
        {"page present", [] {}, true},
        {"page missing", [&] { fs::remove(page); }, false},
        {"a folder named Help.html", [&] { fs::remove(page); fs::create_directories(page); }, false},
        {"command refuses the help file", [&] { reset_host({{"help_file_refused", true}}); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_host();
        // Runs after the plain reset, since the refusing case resets the host again with its own
        // option and a later reset would replace that.
        c.arrange();
        auto a = open();
        EXPECT_EQ(a->results, (std::vector<bool>{c.attached, c.attached}));
        EXPECT_EQ(a->help, c.attached ? page.string() : std::string());
        // The page may by now be a file, a folder or gone, and remove_all copes with all three. It
        // has to go first: copy_file without an overwrite option fails on an existing target.
        fs::remove_all(page);
        fs::copy_file(fs::path(MORVEL_SOURCE_DIR) / "docs" / "Help.html", page);
    }
    EXPECT_FALSE(morvel::docket::attach(nullptr));
}

TEST_F(HelpPage, FoundBesideTheTargetOfALinkedRoot) {
    fs::path link = root_.parent_path() / (root_.filename().string() + "_link");
    fs::create_directory_symlink(root_, link);
    ::setenv("MORVEL_ADDIN_ROOT", link.c_str(), 1);
    // The variable holds the link's path, yet the expected page lies under the resolved folder, so
    // a path built on the link itself would not match.
    EXPECT_EQ(morvel::docket::help_path(), fs::canonical(root_) / "docs" / "Help.html");
    EXPECT_TRUE(open()->results.front());
    ::setenv("MORVEL_ADDIN_ROOT", root_.c_str(), 1);
    // Removes the link only, not the folder it points to, and only after the variable names the
    // real root again.
    fs::remove(link);
}

// The shipped help says what each command does today, and the list the build
// dialog's legend names is there and holds every code the legend shows.
TEST(HelpText, SaysWhatIsBuiltAndShipsTheLegendsList) {
    const std::string help = util::read_file(morvel::test::source_path("docs/Help.html"));
    auto section = [&](const std::string& id) {
        const auto at = help.find("<h2 id=\"" + id + "\">");
        if (at == std::string::npos) return std::string();
        // Searching from at + 1 skips this section's own heading. For the last section find gives
        // npos, and substr cuts the oversized count at the end of the text.
        return help.substr(at, help.find("<h2", at + 1) - at);
    };
    for (const char* id : {"build", "standards", "takeoff", "theme", "flip", "pricing", "render", "photoshoot", "cam", "gcode"})
        EXPECT_EQ(section(id).find("Not built yet"), std::string::npos) << id;
    EXPECT_NE(section("render").find("switched off"), std::string::npos);

    const std::string_view legend = morvel::build_form::LEGEND;
    ASSERT_NE(legend.find("Full list: CHEATSHEET.md."), std::string_view::npos);
    EXPECT_NE(section("build").find("CHEATSHEET.md"), std::string::npos);
    const std::string sheet = util::read_file(morvel::test::source_path("CHEATSHEET.md"));
    std::size_t codes = 0;
    for (std::size_t at = legend.find("<b>"); at != std::string_view::npos; at = legend.find("<b>", at + 1)) {
        const std::size_t end = legend.find("</b>", at);
        // For "<b>A/B</b>" at 0 the closing tag is at 6, so 6 - 0 - 3 leaves the three characters
        // "A/B", which split into A and B.
        const std::string bold(legend.substr(at + 3, end - at - 3));
        if (bold == "Draw it, build it.") continue;
        for (const std::string& code : util::split(bold, "/")) {
            // The backticks make the match exact, so a short code is not found inside a longer
            // one.
            EXPECT_NE(sheet.find("`" + code + "`"), std::string::npos) << code;
            ++codes;
        }
    }
    // Keeps the loop from passing on a legend with few or no bold codes; a code shown twice counts
    // twice.
    EXPECT_GT(codes, 30u);
}
