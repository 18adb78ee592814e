// CTest label: util
#include "testing/testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "util/files.h"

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
    EXPECT_EQ(run_program({"/no/such/program"}).status, 127);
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
    const auto r = run_program({"/usr/bin/env", "TMPDIR=/nonexistent/morvel-tmp", self.string(),
                                "--gtest_filter=TestKit.TempFoldersAreUniqueAndRemoved"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("warning: TMPDIR names no folder (/nonexistent/morvel-tmp); using /tmp instead"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
}
