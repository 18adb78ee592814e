// CTest label: util
#include "testing/testing.h"

#include <gtest/gtest.h>

#include <fstream>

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
}

TEST(TestKit, RunsAProgramWithoutAShell) {
    auto r = run_program({"/bin/echo", "a;b", "$HOME"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "a;b $HOME\n");
    EXPECT_EQ(run_program({"/bin/sh", "-c", "exit 3"}).status, 3);
    EXPECT_EQ(run_program({"/no/such/program"}).status, 127);
}
