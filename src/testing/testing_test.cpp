// CTest label: util
#include "testing/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "util/files.h"
#include "util/json.h"
#include "util/paths.h"

namespace fs = std::filesystem;
using namespace morvel::test;

TEST(TestKit, TempFoldersAreUniqueAndRemoved) {
    fs::path kept;
    {
        TempDir a("kit"), b("kit");
        EXPECT_NE(a.path(), b.path());
        EXPECT_TRUE(fs::is_directory(a.path()));
        EXPECT_TRUE(fs::is_empty(a.path()));
        std::ofstream(a / "x.txt") << "x";
        kept = a.path();
    }
    EXPECT_FALSE(fs::exists(kept));
    // Folders made inside a TempDir go with it.
    {
        TempDir outer("kit");
        const fs::path a = unique_temp_dir("lib", outer.path()), b = unique_temp_dir("lib", outer.path());
        EXPECT_NE(a, b);
        EXPECT_EQ(a.parent_path(), outer.path());
        EXPECT_TRUE(fs::is_directory(b));
        kept = outer.path();
    }
    EXPECT_FALSE(fs::exists(kept));
}

TEST(TestKit, RunsAProgramWithoutAShell) {
    auto r = run_program({"/bin/echo", "a;b", "$HOME"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "a;b $HOME\n");
    EXPECT_EQ(run_program({"/bin/sh", "-c", "exit 3"}).status, 3);
    // What cannot run says why, on the side standard error goes to.
    auto missing = run_program({"/no/such/program"});
    EXPECT_EQ(missing.status, 127);
    EXPECT_EQ(missing.output, "run_program: cannot run /no/such/program: No such file or directory\n");
    auto nowhere = run_program({"/bin/true"}, false, "/no/such/folder");
    EXPECT_EQ(nowhere.status, 127);
    EXPECT_EQ(nowhere.output, "");
    EXPECT_EQ(nowhere.errors, "run_program: cannot run /bin/true: cannot enter its folder: No such file or directory\n");
}

TEST(TestKit, StandardErrorIsMergedOrKeptApart) {
    const std::vector<std::string> both = {"/bin/sh", "-c", "echo out; echo err >&2; exit 2"};
    auto merged = run_program(both);
    EXPECT_EQ(merged.status, 2);
    EXPECT_EQ(merged.output, "out\nerr\n");
    EXPECT_EQ(merged.errors, "");
    auto apart = run_program(both, false);
    EXPECT_EQ(apart.status, 2);
    EXPECT_EQ(apart.output, "out\n");
    EXPECT_EQ(apart.errors, "err\n");
    // Far more than a pipe holds on the side that is not read first.
    auto loud = run_program({"/bin/sh", "-c", "head -c 300000 /dev/zero >&2; echo done"}, false);
    EXPECT_EQ(loud.status, 0);
    EXPECT_EQ(loud.output, "done\n");
    EXPECT_EQ(loud.errors.size(), 300000u);
}

TEST(TestKit, ShellQuotedWordsReadBackUnchanged) {
    for (const std::string w : {"plain", "two words", "it's", "'", "$HOME `x` \\ \"q\" ; | > *", ""}) {
        auto r = run_program({"/bin/sh", "-c", "printf %s " + shell_quote(w)});
        EXPECT_EQ(r.output, w) << w;
    }
}

TEST(TestKit, GoldenFilesCompareAndUpdateByAbsolutePath) {
    TempDir dir("golden");
    const std::string golden = (dir / "g.txt").string();
    EXPECT_NE(golden_diff(golden, "a\n").find("missing golden file"), std::string::npos);
    ::setenv("MORVEL_UPDATE_GOLDEN", "1", 1);
    EXPECT_EQ(golden_diff(golden, "a\nb\n"), "");
    ::unsetenv("MORVEL_UPDATE_GOLDEN");
    EXPECT_EQ(util::read_file(golden), "a\nb\n");
    EXPECT_EQ(golden_diff(golden, "a\nb\n"), "");
    EXPECT_EQ(golden_diff(golden, "a\nc\n"), golden + ":2: golden «b», got «c»");
    EXPECT_EQ(golden_diff(golden, "a\nb"), golden + ": differs in line endings or the final newline");
    EXPECT_EQ(golden_diff(golden, "a\n"), golden + ":2: golden «b», got «<end>»");
}

// Every test program runs with its home, settings and log folders private:
// nothing it writes, nor anything a program it starts writes, reaches the
// home folder of whoever runs the tests.
TEST(TestKit, TestsRunWithPrivateUserFolders) {
    const fs::path base = fs::canonical(temp_base());
    for (const char* var : {"HOME", "MORVEL_SETTINGS_DIR", "MORVEL_LOG_DIR"}) {
        const char* v = std::getenv(var);
        ASSERT_TRUE(v && *v) << var;
        const fs::path p = fs::weakly_canonical(v);
        EXPECT_EQ(p.string().rfind(base.string() + "/morvel-user-", 0), 0u) << var << "=" << v;
    }
    EXPECT_TRUE(fs::is_directory(std::getenv("HOME")));
    // A child sees the same folders.
    EXPECT_EQ(run_program({"/bin/sh", "-c", "printf %s \"$HOME\""}).output, std::getenv("HOME"));
}

// Programs of the build are found beside the running test program, whatever
// the current folder.
TEST(TestKit, BuildProgramsAreFoundFromAnyFolder) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path here = fs::current_path();
    fs::current_path("/");
    const fs::path found = build_program(self.filename().string());
    fs::current_path(here);
    EXPECT_EQ(found, self);
}

// A TMPDIR that names no folder: one warning, and the temporary folders go
// to the system's own (the program itself runs to the end).
TEST(TestKit, AMissingTmpdirFallsBackWithAWarning) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const auto r = run_program({"env", "TMPDIR=/nonexistent/morvel-tmp", self.string(),
                                "--gtest_filter=TestKit.TempFoldersAreUniqueAndRemoved"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("warning: TMPDIR names no folder (/nonexistent/morvel-tmp); using /tmp instead"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
}

// A test that lacks something the install script provides fails, naming
// it, as under `make test` and CI alike; it skips with its reason only where
// MORVEL_TESTS_NEED_ALL_DEPS=0 says the machine is known to lack it.
TEST(TestKit, DISABLED_LacksAnInstalledTool) { MORVEL_SKIP_FOR_WANT_OF("the probe tool is not installed"); }

TEST(TestKit, AMissingDependencyFailsWithItsReasonUnlessLetOff) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const std::string filter = "--gtest_filter=TestKit.DISABLED_LacksAnInstalledTool";
    const std::string reason = "the probe tool is not installed (scripts/install-deps.sh installs it)";
    // Shown without gtest's skip marker, which would make ctest count this
    // test itself as skipped.
    const auto shown = [](std::string out) {
        for (auto at = out.find("[  SKIPPED ]"); at != std::string::npos; at = out.find("[  SKIPPED ]", at))
            out.replace(at, 12, "(skipped)");
        return out;
    };
    // (environment, exit status, gtest's verdict line)
    const std::vector<std::tuple<std::vector<std::string>, int, std::string>> cases = {
        {{"env", "-u", "MORVEL_TESTS_NEED_ALL_DEPS"}, 1, "[  FAILED  ] TestKit.DISABLED_LacksAnInstalledTool"},
        {{"env", "MORVEL_TESTS_NEED_ALL_DEPS=1"}, 1, "[  FAILED  ] TestKit.DISABLED_LacksAnInstalledTool"},
        {{"env", "MORVEL_TESTS_NEED_ALL_DEPS=0"}, 0, "[  SKIPPED ] TestKit.DISABLED_LacksAnInstalledTool"},
    };
    for (const auto& [env, status, verdict] : cases) {
        auto argv = env;
        argv.insert(argv.end(), {self.string(), "--gtest_also_run_disabled_tests", filter});
        const auto r = run_program(argv);
        SCOPED_TRACE(env.back());
        EXPECT_EQ(r.status, status) << shown(r.output);
        EXPECT_NE(r.output.find(verdict), std::string::npos) << shown(r.output);
        EXPECT_NE(r.output.find(reason), std::string::npos) << shown(r.output);
    }
}

// The npm readers looked for in a folder that lacks them: their checks give
// the reason (a failure) unless the machine is let off, and then the glTF
// check alone is passed over.
TEST(TestKit, MissingNpmReadersAreNamed) {
    TempDir empty("no-readers");
    const fs::path glb = empty.path() / "any.glb";
    {
        ScopedEnv required("MORVEL_TESTS_NEED_ALL_DEPS", "1");
        const auto why = glb_problems(glb, empty.path());
        EXPECT_NE(why.find("the glTF validator is not installed in " + empty.path().string()), std::string::npos) << why;
        const auto gcode = gcode_readers_missing(empty.path());
        EXPECT_TRUE(gcode == "LinuxCNC's rs274 is not installed" ||
                    gcode == "gcode-toolpath is not installed in " + empty.path().string())
            << gcode;
    }
    ScopedEnv let_off("MORVEL_TESTS_NEED_ALL_DEPS", "0");
    EXPECT_EQ(glb_problems(glb, empty.path()), "");
    EXPECT_FALSE(gcode_readers_missing(empty.path()).empty());
}

// A file the glTF validator refuses: the check fails with the validator's
// exit status, what it printed and what it wrote to standard error, each
// apart, so that a failure under load shows what the validator said.
TEST(TestKit, GlbCheckShowsWhatTheValidatorSaid) {
    TempDir dir("glb-refused");
    const fs::path glb = dir.path() / "not.glb";
    {
        std::ofstream out(glb, std::ios::binary);
        out << "not a glTF container";
    }
    const auto why = glb_problems(glb);
    EXPECT_NE(why.find("check_glb.js on " + glb.string() + ": exit status 2\nstdout: []\nstderr: ["),
              std::string::npos)
        << why;
    EXPECT_NE(why.find("could not detect glTF format"), std::string::npos) << why;
}

// Every test ctest runs from a test program counts a skip as skipped, not as
// passed, and a test that only runs inside another is never run alone.
TEST(TestKit, CtestCountsSkipsAndNeverRunsAnInnerTestAlone) {
    const fs::path ctest = util::find_program("ctest");
    if (ctest.empty()) MORVEL_SKIP_FOR_WANT_OF("cmake's ctest is not on PATH");
    const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
    const auto r = run_program({ctest.string(), "--show-only=json-v1"}, false, build);
    ASSERT_EQ(r.status, 0) << r.errors;
    const auto tests = util::parse_json(r.output).at("tests");
    std::size_t gtests = 0;
    bool inner_seen = false;
    for (const auto& t : tests) {
        const auto& cmd = t.value("command", util::OrderedJson::array());
        const bool gtest = std::any_of(cmd.begin(), cmd.end(), [](const auto& a) {
            return a.is_string() && a.template get<std::string>().rfind("--gtest_filter=", 0) == 0;
        });
        if (!gtest) continue;
        ++gtests;
        std::string skip;
        bool disabled = false;
        for (const auto& p : t.value("properties", util::OrderedJson::array())) {
            if (p.at("name") == "SKIP_REGULAR_EXPRESSION") skip = p.at("value").dump();
            if (p.at("name") == "DISABLED") disabled = p.at("value").get<bool>();
        }
        const std::string name = t.at("name").get<std::string>();
        EXPECT_NE(skip.find("SKIPPED"), std::string::npos) << name;
        if (name == "RenderKeyringSession.SavedKeyLivesInTheKeyring") inner_seen = true;
        const bool inner = name == "RenderKeyringSession.SavedKeyLivesInTheKeyring" || name == "TestKit.LacksAnInstalledTool";
        EXPECT_EQ(disabled, inner) << name;
    }
    EXPECT_GT(gtests, 0u);
    EXPECT_TRUE(inner_seen) << "the keyring session's inner test is registered, disabled";
}
