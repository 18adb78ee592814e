// One run of a CAM subcommand of morvel-host per test suite, shared by the
// suite's tests: in a temporary folder of its own, with HOME at its "home"
// (which the run must leave empty of anything but what its command
// promises) and OUTDIR at its "out", after the bundled kitchen's design file
// when the subcommand takes a design. `Self` names the subcommand and the
// folder (`kCommand`, `kFolder`, `kTakesDesign`).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/core/controls.h"
#include "testing/testing.h"
#include "util/paths.h"

namespace morvel::cam_testing {

template <class Self>
class DriverRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new morvel::test::TempDir(Self::kFolder);
        std::vector<std::string> argv{"env", "HOME=" + (dir->path() / "home").string(), "bin/morvel-host",
                                      Self::kCommand};
        if (Self::kTakesDesign) argv.push_back((util::addin_root() / "examples" / "kitchen.morvel.json").string());
        argv.push_back((dir->path() / "out").string());
        run = new morvel::test::RunResult(morvel::test::run_program(argv, false));
    }
    static void TearDownTestSuite() {
        delete run;
        delete dir;
        host::test::reset();
    }
    static std::filesystem::path out() { return dir->path() / "out"; }
    // A subcommand of the shop road (`prepare-cam`, `post-gcode`) takes the
    // design first; its suite says so with `kTakesDesign = true`.
    static constexpr bool kTakesDesign = false;
    static inline morvel::test::TempDir* dir = nullptr;
    static inline morvel::test::RunResult* run = nullptr;
};

}  // namespace morvel::cam_testing
