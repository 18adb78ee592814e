// CTest label: outside
// CTest label: bad_inputs
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "host/core/application.h"
#include "host/core/controls.h"
#include "morvel/core/log.h"
#include "morvel/core/state.h"
#include "testing/testing.h"
#include "util/files.h"
#include "util/text.h"

namespace fs = std::filesystem;

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("MORVEL_LOG_DIR");
        morvel::log::clear_recent_entries();
    }
    morvel::test::TempDir tmp{"log"};
    fs::path home = tmp.path();
};

TEST_F(LogTest, LinesGoToTheLogFileWithLevelAndFilledTemplate) {
    auto& log = morvel::log::get_logger();
    log.info("Morvel starting (v%s)", morvel::log::_product_version());
    log.warning("Hinge plate holes skipped:\n%s", "door 1");
    log.info("%d flipped, %d failed \xe2\x86\x92 %.1f", 2, 0, 18.25);
    std::string text = util::read_file(home / "Documents" / "Morvel_Logs" / "morvel.log");
    EXPECT_NE(text.find(" INFO Morvel starting (v1.0.0)\n"), std::string::npos);
    EXPECT_NE(text.find(" WARNING Hinge plate holes skipped:\ndoor 1\n"), std::string::npos);
    EXPECT_NE(text.find("2 flipped, 0 failed \xe2\x86\x92 18.2"), std::string::npos);
}

TEST_F(LogTest, TheLogFolderFollowsMorvelLogDir) {
    const fs::path elsewhere = home / "run" / "logs";
    ::setenv("MORVEL_LOG_DIR", elsewhere.c_str(), 1);
    EXPECT_EQ(morvel::log::log_path(), elsewhere / "morvel.log");
    morvel::log::get_logger().info("to the run's own log");
    EXPECT_NE(util::read_file(elsewhere / "morvel.log").find(" INFO to the run's own log\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(home / "Documents"));
    ::setenv("MORVEL_LOG_DIR", "", 1);  // empty counts as not set
    EXPECT_EQ(morvel::log::log_path(), home / "Documents" / "Morvel_Logs" / "morvel.log");
    ::unsetenv("MORVEL_LOG_DIR");
}

// The log file stays open for the run (one descriptor of the process on it),
// each line on disk when the call returns; a file removed, rotated or in
// another folder is followed to the file now at the log's path.
TEST_F(LogTest, TheFileStaysOpenAndFollowsItsPath) {
    const fs::path logs = home / "logs";
    ::setenv("MORVEL_LOG_DIR", logs.c_str(), 1);
    auto& log = morvel::log::get_logger();
    auto open_on = [](const fs::path& file) {
        int n = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator("/proc/self/fd", ec))
            if (fs::read_symlink(e.path(), ec) == file) ++n;
        return n;
    };
    const fs::path file = logs / "morvel.log";
    for (int i = 0; i < 3; ++i) {
        log.info("line %d", i);
        EXPECT_NE(util::read_file(file).find(util::format(" INFO line %d\n", i)), std::string::npos);
    }
    EXPECT_EQ(open_on(file), 1);
    fs::remove(file);
    log.info("after the removal");
    EXPECT_NE(util::read_file(file).find(" INFO after the removal\n"), std::string::npos);
    fs::resize_file(file, 10u * 1024u * 1024u + 1u);  // past the rotation size
    log.info("after the rotation");
    EXPECT_EQ(fs::file_size(logs / "morvel.log.1"), 10u * 1024u * 1024u + 1u);
    EXPECT_EQ(util::read_file(file).substr(19), " INFO after the rotation\n");
    EXPECT_EQ(open_on(file), 1);
    ::unsetenv("MORVEL_LOG_DIR");
    log.info("in the home folder");
    EXPECT_EQ(open_on(file), 0);
    EXPECT_NE(util::read_file(home / "Documents" / "Morvel_Logs" / "morvel.log").find(" INFO in the home folder\n"),
              std::string::npos);
}

// The demo and the driver's toolbar and dialog runs, with HOME pointed at an
// empty folder: everything they write lands in the folders they were given.
TEST(Demo, LeavesNothingOutsideItsOwnFolders) {
    const fs::path driver = morvel::test::build_program("morvel-host");
    if (!fs::exists(driver)) GTEST_SKIP() << "no " << driver;
    morvel::test::TempDir tmp("demo");
    const fs::path home = tmp / "home", out = tmp / "out";
    fs::create_directories(home);
    auto run = [&](std::vector<std::string> argv) {
        std::vector<std::string> cmd{"/usr/bin/env", "-u", "MORVEL_SETTINGS_DIR", "-u", "MORVEL_LOG_DIR",
                                     "HOME=" + home.string()};
        cmd.insert(cmd.end(), argv.begin(), argv.end());
        return morvel::test::run_program(cmd);
    };
    auto demo = run({"MORVEL_DEMO_OUT=" + out.string(), "/bin/bash",
                     morvel::test::source_path("scripts/demo.sh").string(), driver.parent_path().parent_path().string()});
    ASSERT_EQ(demo.status, 0) << demo.output;
    EXPECT_TRUE(fs::exists(out / "logs" / "morvel.log")) << demo.output;
    EXPECT_TRUE(fs::exists(out / "settings" / "standards" / "active.json")) << demo.output;
    EXPECT_TRUE(fs::exists(out / "toolbar.txt"));
    // Its console says what it made and where, the internals in its files:
    // a few lines a step, every folder it wrote named.
    EXPECT_LE(std::count(demo.output.begin(), demo.output.end(), '\n'), 150) << demo.output;
    for (const auto& e : fs::directory_iterator(out))
        if (e.is_directory()) {
            EXPECT_TRUE(util::contains(demo.output, e.path().string())) << e.path() << "\n" << demo.output;
        }
    // The driver on its own, told where its settings and log go.
    for (const char* id : {"MorvelStandards", "MorvelBuild"}) {
        auto dialog = run({"MORVEL_SETTINGS_DIR=" + (tmp / "settings").string(),
                           "MORVEL_LOG_DIR=" + (tmp / "logs").string(), driver.string(), "dialog", id});
        EXPECT_EQ(dialog.status, 0) << id << dialog.output;
    }
    std::vector<std::string> stray;
    for (const auto& e : fs::recursive_directory_iterator(home)) stray.push_back(e.path().string());
    EXPECT_TRUE(stray.empty()) << stray.front();
}

// `make demo` again into its folder: what the earlier demo wrote is removed
// first (so the folder holds one demo's files, not two), and a folder holding
// files no demo wrote is refused without touching them. A stand-in driver
// that knows only `toolbar` keeps the demo short.
TEST(Demo, ARerunReplacesOnlyWhatTheEarlierDemoWrote) {
    morvel::test::TempDir tmp("demo_rerun");
    const fs::path host = tmp / "build" / "bin" / "morvel-host";
    fs::create_directories(host.parent_path());
    ASSERT_TRUE(util::atomic_write(host, "#!/bin/sh\n[ \"$1\" = --help ] && { echo '  morvel-host toolbar'; exit 0; }\n"
                                         "mkdir -p \"$MORVEL_SETTINGS_DIR\" && echo toolbar\n"));
    fs::permissions(host, fs::perms::owner_all);
    const fs::path out = tmp / "out";
    auto demo = [&] {
        return morvel::test::run_program({"/usr/bin/env", "MORVEL_DEMO_OUT=" + out.string(), "/bin/bash",
                                          morvel::test::source_path("scripts/demo.sh").string(), (tmp / "build").string()});
    };
    auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    ASSERT_EQ(demo().status, 0);
    const auto first = entries();
    fs::create_directories(out / "settings" / "extra");  // inside a folder the demo wrote: removed with it
    const auto again = demo();
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_NE(again.output.find("removed what the earlier demo wrote into " + out.string()), std::string::npos) << again.output;
    EXPECT_EQ(entries(), first);
    EXPECT_FALSE(fs::exists(out / "settings" / "extra"));

    ASSERT_TRUE(util::atomic_write(out / "mine.txt", "the user's"));
    const auto refused = demo();
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find("make demo: " + out.string() + " holds files no demo wrote (mine.txt"), std::string::npos)
        << refused.output;
    EXPECT_EQ(util::read_file(out / "mine.txt"), "the user's");
    EXPECT_TRUE(fs::exists(out / "toolbar.txt"));  // the earlier demo's files are kept too
}

// A step's printout goes to its file and its warnings to the demo's log,
// the console keeping one line a step; a step that fails stops the demo
// with its status, its error shown. A stand-in driver keeps it short.
TEST(Demo, KeepsEachStepsPrintoutOffTheConsoleAndStopsAtAFailingStep) {
    morvel::test::TempDir tmp("demo_quiet");
    const fs::path host = tmp / "build" / "bin" / "morvel-host";
    fs::create_directories(host.parent_path());
    ASSERT_TRUE(util::atomic_write(host, "#!/bin/sh\n"
                                         "[ \"$1\" = --help ] && { printf '  morvel-host toolbar\\n  morvel-host sample\\n'; exit 0; }\n"
                                         "if [ \"$1\" = toolbar ]; then seq 1 500; echo 'warning: a noisy step' >&2; exit 0; fi\n"
                                         "echo 'sample: the disk is full' >&2; exit 3\n"));
    fs::permissions(host, fs::perms::owner_all);
    const fs::path out = tmp / "out";
    const auto demo = morvel::test::run_program({"/usr/bin/env", "MORVEL_DEMO_OUT=" + out.string(), "/bin/bash",
                                                 morvel::test::source_path("scripts/demo.sh").string(),
                                                 (tmp / "build").string()});
    EXPECT_EQ(demo.status, 3) << demo.output;
    EXPECT_LE(std::count(demo.output.begin(), demo.output.end(), '\n'), 10) << demo.output;
    EXPECT_FALSE(util::contains(demo.output, "\n250\n")) << demo.output;
    EXPECT_TRUE(util::contains(demo.output, "make demo: this step failed (exit 3): " + host.string() + " sample")) << demo.output;
    EXPECT_TRUE(util::contains(demo.output, "sample: the disk is full")) << demo.output;
    EXPECT_TRUE(util::startswith(util::read_file(out / "toolbar.txt"), "1\n2\n3\n"));
    const std::string log = util::read_file(out / "logs" / "demo.log");
    EXPECT_TRUE(util::contains(log, "warning: a noisy step")) << log;
    EXPECT_TRUE(util::contains(log, "sample: the disk is full")) << log;
}

TEST_F(LogTest, AFailingLogFileNeverThrows) {
    // The log folder's place is taken by a plain file: nothing can be written.
    fs::create_directories(home / "Documents");
    std::ofstream(home / "Documents" / "Morvel_Logs") << "not a folder";
    auto& log = morvel::log::get_logger();
    EXPECT_NO_THROW(log.info("still fine %s", 1));
    EXPECT_NO_THROW(log.info("%d", "a wrong value"));
    EXPECT_NO_THROW(log.info("%s %s", 1));
    auto recent = morvel::log::recent_entries();
    ASSERT_EQ(recent.size(), 3u);
    EXPECT_EQ(recent[0], "INFO still fine 1");
    EXPECT_EQ(recent[1], "INFO %d");  // the template is kept when the values do not fit
}

// A full disk takes the line into the stream's buffer and fails only at the
// flush: the line is not lost without a trace, it goes to stderr, once: the
// lines after it are not repeated there, until the log takes a line again.
TEST_F(LogTest, AFullDiskSendsTheLineToStderrOnce) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const fs::path logs = home / "logs";
    fs::create_directories(logs);
    fs::create_symlink("/dev/full", logs / "morvel.log");
    ::setenv("MORVEL_LOG_DIR", logs.c_str(), 1);
    ::testing::internal::CaptureStderr();
    morvel::log::get_logger().warning("Saving %s failed", "the nest");
    for (int i = 0; i < 300; ++i) morvel::log::get_logger().info("line %d", i);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "morvel: the log file could not be written (nor its lines after this one); WARNING Saving the "
                    "nest failed\n");
    // Written again, then full again: told again.
    fs::remove(logs / "morvel.log");
    morvel::log::get_logger().info("written");
    fs::remove(logs / "morvel.log");
    fs::create_symlink("/dev/full", logs / "morvel.log");
    ::testing::internal::CaptureStderr();
    morvel::log::get_logger().info("full again");
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("INFO full again"), std::string::npos);
    ::unsetenv("MORVEL_LOG_DIR");
    morvel::log::get_logger().info("written again");  // the next failure is told
}

// An entry of many lines (a plan's dump) or of one long line that the log
// cannot take is told on one line of stderr, its first line cut.
TEST_F(LogTest, AnEntryTheLogCannotTakeIsToldOnOneLine) {
    const fs::path logs = home / "logs";
    fs::create_directories(logs);
    fs::create_symlink("/dev/full", logs / "morvel.log");
    ::setenv("MORVEL_LOG_DIR", logs.c_str(), 1);
    std::string dump = "Corner plan";
    for (int i = 0; i < 52; ++i) dump += "\n  corner " + std::to_string(i);
    const struct {
        std::string entry, told;
    } cases[] = {{dump, "INFO Corner plan [and 52 lines more]"},
                 {std::string(1000, 'x'), "INFO " + std::string(300, 'x') + "..."},
                 {"two\nlines", "INFO two [and 1 line more]"}};
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        morvel::log::get_logger().write(morvel::log::Level::Info, c.entry);
        morvel::log::get_logger().info("after it");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "morvel: the log file could not be written (nor its lines after this one); " + c.told + "\n");
        // The log takes a line again: the next failure is told anew.
        ::unsetenv("MORVEL_LOG_DIR");
        morvel::log::get_logger().info("written");
        ::setenv("MORVEL_LOG_DIR", logs.c_str(), 1);
    }
    ::unsetenv("MORVEL_LOG_DIR");
}

TEST_F(LogTest, GuardStopsTheErrorAndLogsItsTrail) {
    bool after = false;
    morvel::log::guard("Standards editor apply", [] {
        util::with_context("save standard", [] { throw std::runtime_error("disk full"); });
    });
    after = true;
    EXPECT_TRUE(after);
    auto recent = morvel::log::recent_entries();
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0], "ERROR Standards editor apply failed: disk full\n  in save standard\n  in Standards editor apply");
    morvel::log::guard("Other", [] { throw 42; });
    EXPECT_EQ(morvel::log::recent_entries().back(), "ERROR Other failed: unknown error\n  in Other");
}

TEST_F(LogTest, ExceptionAndReportExceptionCarryTheErrorInFlight) {
    try {
        throw std::runtime_error("bad panel");
    } catch (...) {
        morvel::log::get_logger().exception("Bottom cover piece %d failed", 2);
        morvel::log::get_logger().warning(morvel::log::exc_info, "could not restore the view");
        morvel::log::report_exception("Add-in startup");
    }
    auto recent = morvel::log::recent_entries();
    ASSERT_EQ(recent.size(), 3u);
    EXPECT_EQ(recent[0], "ERROR Bottom cover piece 2 failed\nbad panel");
    EXPECT_EQ(recent[1], "WARNING could not restore the view\nbad panel");
    EXPECT_EQ(recent[2], "ERROR Add-in startup: bad panel");
}

TEST_F(LogTest, AFailedBestEffortStepWritesOneWarningWithItsTrailAndGoesOn) {
    bool ran = morvel::log::best_effort("Copy icons", [] {
        util::with_context("icon folder", [] { throw std::runtime_error("read-only disk"); });
    });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(morvel::log::best_effort("Nothing to fail", [] {}));
    auto recent = morvel::log::recent_entries();
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0], "WARNING Copy icons failed: read-only disk\n  in icon folder");
    std::string text = util::read_file(home / "Documents" / "Morvel_Logs" / "morvel.log");
    EXPECT_NE(text.find(" WARNING Copy icons failed: read-only disk\n  in icon folder\n"), std::string::npos);

    // Inside a catch of its own: the error being handled, also one that is no std::exception.
    try {
        throw 7;
    } catch (...) {
        morvel::log::step_failed("Teardown");
    }
    EXPECT_EQ(morvel::log::recent_entries().back(), "WARNING Teardown failed: unknown error");
    // Only ordinary errors stop at the step; anything else reaches the caller's guard.
    EXPECT_THROW(morvel::log::best_effort("Odd", [] { throw 1; }), int);
    EXPECT_EQ(morvel::log::recent_entries().size(), 2u);
}

TEST_F(LogTest, FinishTextAddsAttentionLinesAfterAnEmptyLine) {
    EXPECT_EQ(morvel::log::finish_text("Done.", {}), "Done.");
    EXPECT_EQ(morvel::log::finish_text("Done.", {"a", "b"}), "Done.\n\na\nb");
    // A warning the text says as a line of its own is not said again, nor twice among themselves.
    EXPECT_EQ(morvel::log::finish_text("Nest:\n\n\xE2\x9A\xA0 2 parts too big\n  \xE2\x80\xA2 Base", {"\xE2\x9A\xA0 2 parts too big", "b", "b"}),
              "Nest:\n\n\xE2\x9A\xA0 2 parts too big\n  \xE2\x80\xA2 Base\n\nb");
    EXPECT_EQ(morvel::log::finish_text("Nest: a", {"a"}), "Nest: a\n\na");
    EXPECT_EQ(morvel::log::finish_text("a\nb", {"b"}), "a\nb");
    morvel::log::finish(nullptr, "Morvel Cut List", "Done.", {"check sheet 2"});
    EXPECT_EQ(morvel::log::recent_entries().back(), "INFO Morvel Cut List: Done.\n\ncheck sheet 2");
    // Control characters of names in the summary are shown escaped; its own
    // line breaks stay.
    EXPECT_EQ(morvel::log::finish_text("Built 'K\x1b[2J1'\r\nnext", {"\xc2\x9b 'a\x07'"}),
              "Built 'K\\x1b[2J1'\\r\nnext\n\n\\u009b 'a\\x07'");
}

TEST_F(LogTest, FinishShowsOneMessageBoxAndSurvivesAFailingOne) {
    host::test::reset();
    auto ui = host::core::Application::get()->userInterface();
    morvel::log::finish(ui, "Morvel Standards", "Saved.", {"one", "two"});
    ASSERT_EQ(host::test::message_boxes().size(), 1u);
    EXPECT_EQ(host::test::message_boxes()[0].title, "Morvel Standards");
    EXPECT_EQ(host::test::message_boxes()[0].text, "Saved.\n\none\ntwo");
    host::test::add_fault({.member = "UserInterface::messageBox"});
    EXPECT_NO_THROW(morvel::log::finish(ui, "Morvel Standards", "Again."));
    // The summary is in the log, and then why its box did not show.
    const auto recent = morvel::log::recent_entries();
    ASSERT_GE(recent.size(), 2u);
    EXPECT_EQ(recent[recent.size() - 2], "INFO Morvel Standards: Again.");
    EXPECT_EQ(recent.back(), "WARNING Showing the summary box failed: injected failure");
    host::test::reset();
}

TEST(State, SlotsReadNoneUntilWrittenAndStopResetsThemInPlace) {
    namespace st = morvel::state;
    EXPECT_EQ(st::_ui, nullptr);
    EXPECT_EQ(st::_cmd_def, nullptr);
    EXPECT_TRUE(st::_handlers.empty());
    EXPECT_FALSE(st::_last_nest_margin_cm.has_value());
    st::_handlers.push_back(nullptr);
    const auto* list = &st::_handlers;
    // The slots the commands keep are on the same list.
    st::_last_nest_margin_cm = 0.4;
    st::_flip_now_tokens = {"body-1"};
    st::_photoshoot_layout = std::make_shared<const int>(3);
    st::_room_data = util::OrderedJson::object();
    st::reset_slots();
    EXPECT_TRUE(st::_handlers.empty());
    EXPECT_EQ(&st::_handlers, list);
    EXPECT_FALSE(st::_last_nest_margin_cm.has_value());
    EXPECT_TRUE(st::_flip_now_tokens.empty());
    EXPECT_FALSE(st::_photoshoot_layout);
    EXPECT_FALSE(st::_room_data.has_value());
}

TEST(State, AKeptValueReadsBackOnlyAsTheTypeItWasStoredAs) {
    morvel::state::Kept kept;
    EXPECT_FALSE(kept);
    EXPECT_EQ(kept.get<int>(), nullptr);
    const auto value = std::make_shared<const int>(7);
    kept = value;
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept.get<int>(), value);
    EXPECT_EQ(kept.get<double>(), nullptr);
    kept = std::shared_ptr<const int>();
    EXPECT_FALSE(kept);
    kept = value;
    kept = nullptr;
    EXPECT_FALSE(kept);
}
