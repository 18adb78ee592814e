// CTest label: host_model
// CTest label: bad_inputs
// The mesh reader's bound on an OBJ face, met through `morvel-host import`
// as a user's file reaches it, and what a reader child that aborts leaves:
// one error line, the C library's last words inside it, none on the
// user's standard error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/base.h"
#include "host/fusion/reader_process.h"
#include "testing/testing.h"
#include "util/files.h"

namespace {

namespace fs = std::filesystem;
namespace reader = host::fusion::reader;

// An OBJ file of one face of n corners on a circle, after a comment line.
std::string polygon_obj(std::size_t n) {
    std::string text = "# one face\n";
    for (std::size_t i = 0; i < n; ++i)
        text += "v " + std::to_string(10 * std::cos(6.283185307 * i / n)) + " " +
                std::to_string(10 * std::sin(6.283185307 * i / n)) + " 0\n";
    text += "f";
    for (std::size_t i = 1; i <= n; ++i) text += " " + std::to_string(i);
    return text + "\n";
}

}  // namespace

TEST(ReaderBounds, AnObjFaceIsReadUpToItsBound) {
    morvel::test::TempDir dir("reader_bounds");
    const std::string exe = morvel::test::build_program("morvel-host").string();
    for (const std::size_t n : {reader::MAX_OBJ_FACE_VERTICES, reader::MAX_OBJ_FACE_VERTICES + 1, std::size_t{10000}}) {
        SCOPED_TRACE(n);
        const fs::path file = dir.path() / ("face_" + std::to_string(n) + ".obj");
        ASSERT_TRUE(util::atomic_write(file, polygon_obj(n)));
        const auto r = morvel::test::run_program({exe, "import", file.string()}, false);
        if (n == reader::MAX_OBJ_FACE_VERTICES) {
            EXPECT_EQ(r.status, 0) << r.errors;
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.errors.find("reading the OBJ file " + file.string() + ": line " + std::to_string(n + 2) +
                                ": a face of " + std::to_string(n) + " vertices; a face of at most 256 is read\n"),
                  std::string::npos)
            << r.errors;
        EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
    }
}

TEST(ReaderBounds, AReaderThatAbortsSaysSoInItsOneLine) {
    try {
        reader::run("reading a test file", reader::limits_for(0), []() -> std::string {
            std::fputs("corrupted size vs. prev_size\n", stderr);
            std::abort();
        });
        FAIL() << "the reader's crash passed";
    } catch (const host::HostError& e) {
        EXPECT_STREQ(e.what(),
                     "reading a test file: the reader crashed (Aborted) (the reader said: corrupted size vs. prev_size)");
    }
}
