// CTest label: post_gcode
// The Post G-code command run headless as a user would, with the add-in
// started: the dialog's seven inputs against a golden dump, the job's
// refusals, its summary, run sheet and saved choices, and the faults it
// mends (a label shared by two posts, a second run of the same minute, a
// run sheet that cannot be written, the folder opened without a shell, an
// error that ends the run shown in one box).
#include "morvel/cam/nc_post_tool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "host/cam/test_support_cam.h"
#include "host/core/application.h"
#include "host/core/inputs.h"
#include "host/core/command_driver.h"
#include "host/core/controls.h"
#include "host/core/ui_dump.h"
#include "morvel/core/state.h"
#include "morvel/shell/hostlink.h"
#include "morvel/shell/test_support_shell.h"
#include "testing/testing.h"
#include "util/clock.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/text.h"

namespace {

namespace npt = morvel::nc_post_tool;
namespace gp = morvel::gcode_plan;
namespace core = host::core;
namespace cam = host::cam;
namespace fs = std::filesystem;
using host::Ptr;

// Runs the real command on a simulated host with a fixed clock, time zone and home, so folder
// names, run sheets and summaries can be compared word for word. SetUp starts the add-in, and a
// test that needs another host profile calls start again before it builds its sheets.
class PostCommand : public morvel::testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The tests work on a copy of the CAM resources, because one of them deletes a post file.
        // The base SetUp must run first, as it prepares root_.
        fs::copy(fs::path(MORVEL_SOURCE_DIR) / "resources" / "cam", root_ / "resources" / "cam", fs::copy_options::recursive);
        ::tzset();
        // Every job of these tests falls in this minute, which gives the folder prefix
        // 20260305_1407. The clock is set once here, so the summaries report "in 0 s".
        clock->set_wall(1772719620.0);  // 2026-03-05 14:07 UTC
        start({{"document_names", {"Kitchen A"}}});
    }
    void TearDown() override {
        if (started_) morvel::hostlink::stop();
        ShellTest::TearDown();
        ::tzset();
    }
    // A fresh host of `profile` with the add-in started and the document's
    // Manufacture product.
    void start(const util::Json& profile) {
        // SetUp has already started the add-in when a test calls this again, so the earlier run is
        // stopped before its host is replaced.
        if (started_) morvel::hostlink::stop();
        reset_host(profile);
        morvel::hostlink::run();
        started_ = true;
        auto app = core::Application::get();
        app->userInterface()->workspaces()->itemById("CAMEnvironment")->activate();
        // Lets the host handle the workspace change before the product is fetched.
        core::doEvents();
        // Fetched anew for each host. Setups made through the earlier product do not carry over,
        // so sheet must be called after start.
        product = npt::_cam();
    }
    // A sheet of CAM preparation: a 60 x 40 panel with four Ø5 holes and its
    // cutout; drilled with tool 8, cut out with tool 5, generated.
    Ptr<cam::Setup> sheet(const std::string& name) {
        auto design = host::fusion::Design::cast(core::Application::get()->activeDocument()->products()->itemByProductType("DesignProductType"));
        auto root = design->rootComponent();
        // Model geometry is in centimetres, so the bore size 0.5 below is the 5 mm hole. The CAM
        // parameters take texts with their own units.
        auto p = host::camtest::panel(root, 0, 0, 60, 40, 0, 1.8, "Side");
        for (auto [x, y] : {std::pair{8.0, 8.0}, {8.0, 32.0}, {22.0, 32.0}, {22.0, 8.0}}) host::camtest::bore(p, x, y, 0.5, 1.8, 1.2);
        auto in = product->setups()->createInput(cam::OperationTypes::MillingOperation);
        // Each setup is limited to its own panel, which keeps two sheets in one document apart.
        in->models(std::vector<Ptr<host::core::Base>>{p});
        auto s = product->setups()->add(in);
        s->name(name);
        // The inner single quotes belong to the expression, as these parameters take a text value.
        // A host that rejects an expression shows up in the check, with the parameter's name.
        for (auto [k, v] : {std::pair{"wcs_origin_mode", "'stockPoint'"}, {"wcs_origin_boxPoint", "'top 1'"},
                            {"job_stockOffsetSides", "10 mm"}})
            EXPECT_TRUE(s->parameters()->itemByName(k)->expression(v)) << k;
        auto op_of = [&](const char* strategy, int tool, const std::string& op_name,
                         const std::vector<std::pair<std::string, std::string>>& params) {
            auto oi = s->operations()->createInput(strategy);
            oi->tool(shipped(tool));
            oi->displayName(op_name);
            EXPECT_TRUE(oi->parameters()->itemByName("useStockToLeave")->expression("false"));
            for (const auto& [k, v] : params) EXPECT_TRUE(oi->parameters()->itemByName(k)->expression(v)) << k;
            // Runs just for a strategy that has a contours parameter. The selection is edited on a
            // separate object and takes effect when it is applied back to the parameter.
            if (auto c = oi->parameters()->itemByName("contours")) {
                auto v = cam::CadContours2dParameterValue::cast(c->value());
                auto sel = v->getCurveSelections();
                sel->createNewChainSelection()->inputGeometry(std::vector<Ptr<host::core::Base>>{host::camtest::bottom_edge(p)});
                v->applyCurveSelections(sel);
            }
            return s->operations()->add(oi);
        };
        // The literal is split after the escape because a hex escape takes in every hex digit that
        // follows, and the 5 would become part of it. The limits 4.89 and 5.11 mm enclose the 5 mm
        // holes.
        op_of("drill", 8, "Drill \xC3\x98" "5mm - Side",
              {{"holeMode", "'diameter'"}, {"holeDiameterMinimum", "4.89 mm"}, {"holeDiameterMaximum", "5.11 mm"}});
        // Added after the drilling, and this order shows later: the files are numbered 01 for tool
        // 8 and 02 for tool 5, with one tool change per sheet.
        op_of("contour2d", 5, "Cutout - Side", {{"bottomHeight_offset", "-1 mm"}});
        product->generateToolpath(s);
        return s;
    }
    // Looks through the libraries at the host location and returns the first tool with this
    // number. Tools whose number is not an integer parameter are skipped.
    Ptr<cam::Tool> shipped(int n) {
        auto libs = cam::CAMManager::get()->libraryManager()->toolLibraries();
        for (const auto& url : libs->childAssetURLs(libs->urlByLocation(cam::LibraryLocations::HostLibraryLocation)))
            for (const auto& t : *libs->toolLibraryAtURL(url))
                if (auto v = cam::IntegerParameterValue::cast(t->parameters()->itemByName("tool_number")->value()))
                    if (v->value() == n) return t;
        // ADD_FAILURE is used because a fatal assertion cannot stand in a function that returns a
        // value. The test is marked as failed, and the caller receives null.
        ADD_FAILURE() << "no shipped tool " << n;
        return nullptr;
    }
    // Leaves the dialog open, so a test can change inputs or add faults before it ends the run
    // with ok or cancel.
    host::test::CommandRun open() { return host::test::start_command("MorvelPostGcode"); }
    // Replaces the folders that differ from machine to machine with fixed marks, so the dump can
    // be compared with a stored file.
    std::string tree(const host::test::CommandRun& run) const {
        return util::replace(util::replace(host::test::input_tree_dump(run.command()), root_.string(), "<root>"),
                             util::home_dir().string(), "<home>");
    }
    // Returns the newest box, or an empty text if there was none, so a missing message fails the
    // comparison instead of reading from an empty list.
    static std::string last_box() {
        const auto& boxes = host::test::message_boxes();
        return boxes.empty() ? std::string() : boxes.back().text;
    }
    // The settings fixture gives the test a home of its own.
    static fs::path gcode_dir() { return util::documents_dir() / "Morvel_Takeoffs" / "GCode"; }
    static std::vector<std::string> names_in(const fs::path& d) {
        std::vector<std::string> v;
        for (const auto& f : morvel::test::files_in(d)) v.push_back(f.filename().string());
        return v;
    }

    morvel::test::TempDir home{"post_home"};
    morvel::test::ScopedEnv tz{"TZ", "UTC"};
    // Both display variables are emptied so that the run counts as headless and opening the G-code
    // folder starts no program.
    morvel::test::ScopedEnv display{"DISPLAY", ""};
    morvel::test::ScopedEnv wayland{"WAYLAND_DISPLAY", ""};
    // Must stay declared before clock_scope, which is initialised from it. Members are built in
    // the order of declaration.
    std::shared_ptr<util::FakeClock> clock = std::make_shared<util::FakeClock>();
    util::ScopedClock clock_scope{clock};
    Ptr<cam::CAM> product;
    bool started_ = false;
};

TEST_F(PostCommand, TheDialogsSevenInputs) {
    sheet("Nest - Plywood 16mm Grey / Sheet_1");
    sheet("Nest - Plywood 16mm Grey / Sheet_2");
    auto run = open();
    // An empty result means the dump matches the stored file. Otherwise the difference itself
    // appears in the failure message.
    EXPECT_EQ(morvel::test::golden_diff("src/morvel/cam/testdata/post_gcode_dialog.golden", tree(run)), "");
    EXPECT_EQ(npt::_posts.size(), 2u);
    run.cancel();

    // Saved choices seed the boxes and the post; no Manufacture data: both placeholders.
    ASSERT_TRUE(gp::save_prefs({"LinuxCNC mill (RS-274) [linuxcnc.cps] (host)", true, false, false}));
    // Opened again to read the saved choices. The three flags were saved as true, false, false,
    // the opposite of the false, true, true that an untouched dialog stores after posting, so
    // default values cannot pass these checks.
    run = open();
    auto post = core::DropDownCommandInput::cast(run.input("gcPost"));
    EXPECT_EQ(post->selectedItem()->name(), "LinuxCNC mill (RS-274) [linuxcnc.cps] (host)");
    EXPECT_TRUE(core::BoolValueCommandInput::cast(run.input("gcSplitFinal"))->value());
    EXPECT_FALSE(core::BoolValueCommandInput::cast(run.input("gcGenerate"))->value());
    EXPECT_FALSE(core::BoolValueCommandInput::cast(run.input("gcOpen"))->value());
    EXPECT_NE(core::TextBoxCommandInput::cast(run.input("gcInfo"))->text().find("Post preselected: saved choice. "),
              std::string::npos);
    run.cancel();
    EXPECT_EQ(morvel::state::_handlers.size() >= 2, true);
}

TEST_F(PostCommand, TheJobsRefusals) {
    struct Case {
        const char* what;
        // Applied while the dialog is open, between the reading of the lists and OK. It shows that
        // the job checks the choices again instead of relying on what the dialog found.
        std::function<void(host::test::CommandRun&)> change;
        std::string box;
    };
    sheet("Nest - MDF 18mm / Sheet_1");
    // The order matters: the second case deletes the post file from the test's copy and does not
    // put it back, so it has to come last.
    const std::vector<Case> cases = {
        {"nothing ticked",
         [](host::test::CommandRun& r) {
             core::DropDownCommandInput::cast(r.input("gcSetups"))->listItems()->item(0)->isSelected(false);
         },
         "Tick at least one setup to post."},
        {"the post went away",
         [&](host::test::CommandRun&) { fs::remove(root_ / "resources" / "cam" / "posts" / "rs274.cps"); },
         "The post processor \"Generic RS-274 mill [rs274.cps] (host)\" is no longer available - pick one again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto run = open();
        c.change(run);
        // A refusal counts as a completed run. The user learns of it from the message box, not
        // from a failed command.
        EXPECT_TRUE(run.ok());
        EXPECT_EQ(last_box(), c.box);
        // The refusal comes before anything is written, so neither the output folder nor the saved
        // choices may exist.
        EXPECT_FALSE(fs::exists(gcode_dir()));
        EXPECT_FALSE(fs::exists(gp::prefs_path()));
    }

    // No Manufacture data at all.
    morvel::hostlink::stop();
    // Uses reset_host directly because start would also switch to the Manufacture workspace and
    // fetch the product. started_ remains true, so TearDown stops the run begun on the next line.
    reset_host({});
    morvel::hostlink::run();
    auto run = open();
    EXPECT_EQ(core::DropDownCommandInput::cast(run.input("gcSetups"))->listItems()->item(0)->name(), "No setups in this document");
    EXPECT_EQ(core::DropDownCommandInput::cast(run.input("gcPost"))->selectedItem()->name(), "No post processors found");
    // OK can be pressed with the placeholders still selected, and the job must answer with its own
    // message instead of treating them as a setup and a post.
    EXPECT_TRUE(run.ok());
    EXPECT_EQ(last_box(), "This document has no Manufacture data yet - run Prepare CAM first.");
}

TEST_F(PostCommand, TwoPostsOfOneLabelAreRefused) {
    // The same post file listed twice at one location: one label for two posts.
    const auto shop = home / "shop.cps";
    ASSERT_TRUE(util::atomic_write(shop, "description = \"Shop\";\nextension = \"tap\";\n"));
    // Replaces the host from SetUp. The label is built from description, file name and location,
    // so listing one path twice gives two posts that the dialog's choice cannot tell apart.
    start({{"document_names", {"Kitchen A"}}, {"local_posts", {shop.string(), shop.string()}}});
    sheet("Nest - MDF 18mm / Sheet_1");
    auto run = open();
    EXPECT_EQ(core::DropDownCommandInput::cast(run.input("gcPost"))->selectedItem()->name(), "Shop [shop.cps] (local)");
    EXPECT_TRUE(run.ok());
    EXPECT_EQ(last_box(), "Two post processors are listed as \"Shop [shop.cps] (local)\" - remove or rename one of them and pick again.");
    EXPECT_FALSE(fs::exists(gcode_dir()));
}

// A post file's description with an escape sequence and a tab: the run sheet
// and the summary show them as visible escapes, on one line.
TEST_F(PostCommand, APostsDescriptionReachesTheRunSheetAndSummaryEscaped) {
    const auto shop = home / "shop.cps";
    // The compiler turns the escapes into a real escape character and a real tab, so the file
    // holds the raw characters.
    ASSERT_TRUE(util::atomic_write(shop, "description = \"Shop\x1b[2J\tmill\";\nextension = \"nc\";\n"));
    start({{"document_names", {"Kitchen A"}}, {"local_posts", {shop.string()}}});
    sheet("Nest - MDF 18mm / Sheet_1");
    auto run = open();
    // The list entry is picked by its raw label. The escaping is checked in the run sheet and the
    // summary, not in the drop-down.
    run.pick("gcPost", "Shop\x1b[2J\tmill [shop.cps] (local)");
    ASSERT_TRUE(run.ok());
    // The doubled backslashes stand for visible ones: the expected text holds the four characters
    // \x1b and the two characters \t.
    const std::string shown = "Shop\\x1b[2J\\tmill [shop.cps] (local)";
    const auto sheet_text = util::read_file(gcode_dir() / "20260305_1407_Kitchen_A" / "RUN-ORDER.txt");
    EXPECT_NE(sheet_text.find("\nPost: " + shown + "\n"), std::string::npos) << sheet_text;
    const auto box = last_box();
    EXPECT_NE(box.find("file(s) for 1 setup(s) with " + shown + " in 0 s."), std::string::npos) << box;
    // Finding the escaped label does not rule out a raw copy elsewhere, so both texts are also
    // searched for the characters themselves.
    for (const std::string& text : {sheet_text, box}) {
        EXPECT_EQ(text.find('\x1b'), std::string::npos);
        EXPECT_EQ(text.find('\t'), std::string::npos);
    }
}

TEST_F(PostCommand, PostsTheTickedSetupsWritesTheRunSheetAndSummary) {
    sheet("Nest - MDF 18mm / Sheet_1");
    sheet("Nest - Plywood 16mm Grey / Sheet_1");
    auto run = open();
    ASSERT_TRUE(run.ok());
    const fs::path folder = gcode_dir() / "20260305_1407_Kitchen_A";
    // The names are built from material, sheet, position, tool and operation: "Nest - MDF 18mm /
    // Sheet_1" gives MDF-18mm_Sheet01, then 01_T8_drill. The position starts again at 01 for each
    // setup.
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"MDF-18mm_Sheet01_01_T8_drill.nc", "MDF-18mm_Sheet01_02_T5_cutout.nc",
                                                          "Plywood-16mm-Grey_Sheet01_01_T8_drill.nc",
                                                          "Plywood-16mm-Grey_Sheet01_02_T5_cutout.nc", "RUN-ORDER.txt"}));
    const auto sheet_text = util::read_file(folder / "RUN-ORDER.txt");
    // Searching backwards from position 0 can match at the very start alone, so a result of 0
    // means the text begins with these lines.
    EXPECT_EQ(sheet_text.rfind("Morvel G-code - Kitchen A - 2026-03-05 14:07\nPost: Generic RS-274 mill [rs274.cps] (host)\n", 0), 0u)
        << sheet_text;
    EXPECT_NE(sheet_text.find("4 of 4 file(s) posted."), std::string::npos);
    const auto box = last_box();
    EXPECT_EQ(box.rfind("Posted 4 of 4 file(s) for 2 setup(s) with Generic RS-274 mill [rs274.cps] (host) in 0 s.\nFolder: " +
                            folder.string() + "\n",
                        0),
              0u)
        << box;
    EXPECT_NE(box.find("Nest - MDF 18mm / Sheet_1: 1 tool change(s) in the tree order, 1 in the posted files."), std::string::npos);
    // Posting stores the choices it used, although the dialog was left as it opened.
    EXPECT_EQ(gp::load_prefs(), (gp::PostPrefs{"Generic RS-274 mill [rs274.cps] (host)", false, true, true}));
    // The folder is opened without a shell; headless nothing starts.
    ASSERT_FALSE(npt::detail::opened_folders().empty());
    EXPECT_EQ(npt::detail::opened_folders().back(), folder);
    // The NC programs are named after the files.
    std::vector<std::string> programs;
    for (const auto& p : *product->ncPrograms()) programs.push_back(p->name());
    EXPECT_EQ(programs.size(), 4u);
    for (const auto& p : programs) EXPECT_TRUE(gp::is_morvel_program(p)) << p;

    // Again in the same minute: a folder of its own, the earlier programs replaced.
    run = open();
    ASSERT_TRUE(run.ok());
    const fs::path second = gcode_dir() / "20260305_1407_Kitchen_A_2";
    // Four programs and the run sheet make 5 files. The first folder must still hold its own 5, so
    // the second run neither overwrites nor adds to it.
    EXPECT_EQ(names_in(second).size(), 5u);
    EXPECT_EQ(names_in(folder).size(), 5u);
    EXPECT_NE(last_box().find("Posted 4 of 4 file(s)"), std::string::npos);
    EXPECT_NE(last_box().find("4 earlier NC program(s) for the same operations replaced."), std::string::npos);
    // Stays at 4 because the new programs take the place of the earlier ones for the same
    // operations. Without that there would be 8.
    EXPECT_EQ(product->ncPrograms()->count(), 4u);
}

TEST_F(PostCommand, ARunSheetThatCannotBeWrittenAndAnErrorThatEndsTheRun) {
    sheet("Nest - MDF 18mm / Sheet_1");
    const fs::path folder = gcode_dir() / "20260305_1407_Kitchen_A";
    // While the files are posted a folder takes the run sheet's name.
    for (int k = 1; k <= 12; ++k)
        host::test::at_pump(k, [folder] {
            // The folder's name is known in advance from the fixed clock, but not the moment it
            // appears, so the check is repeated at twelve pumps. The first one that finds the
            // folder puts a directory where the run sheet should go, and the later ones then do
            // nothing.
            if (fs::exists(folder) && !fs::exists(folder / "RUN-ORDER.txt")) fs::create_directories(folder / "RUN-ORDER.txt");
        });
    auto run = open();
    ASSERT_TRUE(run.ok());
    EXPECT_TRUE(fs::is_directory(folder / "RUN-ORDER.txt"));
    // The failed run sheet is reported in the summary beside the normal count, so posted programs
    // are not presented as lost.
    EXPECT_NE(last_box().find("\nRUN-ORDER.txt not written ("), std::string::npos) << last_box();
    EXPECT_NE(last_box().find("Posted 2 of 2 file(s)"), std::string::npos);

    // An error of the host in the middle of the run (the dialog read the
    // names already): the progress hidden, the error in one box.
    run = open();
    // Added after the dialog is open, since opening it reads the setup names too and would meet
    // the fault before the job began.
    host::test::add_fault({.member = "Setup::name"});
    ASSERT_TRUE(run.ok());
    host::test::clear_faults();
    // The text must say that posted files stay, because an error in mid-run does not take back
    // what is already in the folder.
    EXPECT_EQ(last_box().rfind("Post G-code failed - files already posted stay in the folder:\n", 0), 0u) << last_box();
    EXPECT_NE(last_box().find("injected failure"), std::string::npos);
    const auto log = host::test::interaction_log_dump();
    EXPECT_NE(log.rfind("progress hide"), std::string::npos) << log;
}

}  // namespace
