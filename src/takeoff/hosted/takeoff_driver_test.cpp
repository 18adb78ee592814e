// CTest label: cutlist
// `morvel-host takeoff` and the driver's help, run as a separate process
// (from the build folder, the tests' working directory).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/testing.h"
#include "util/files.h"

namespace {

namespace fs = std::filesystem;
using morvel::test::run_program;
using morvel::test::TempDir;

// Initialized before main runs, once for the whole process, so it cannot report a failed
// assertion; SetUp checks that the program exists.
const std::string kHost = morvel::test::build_program("morvel-host").string();

class TakeoffDriver : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test tries to start a
    // missing program.
    void SetUp() override { ASSERT_TRUE(fs::exists(kHost)) << "build the morvel-host target first"; }
    // The driver with its home and settings inside this test's folder.
    morvel::test::RunResult host(std::vector<std::string> args, bool merge_stderr = true) {
        // env sets both variables for the child process only. The program's path must follow the
        // assignments, because env runs the first word that is not one.
        std::vector<std::string> argv{"env", "HOME=" + (dir / "home").string(),
                                      "MORVEL_SETTINGS_DIR=" + (dir / "settings").string(), kHost};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_program(argv, merge_stderr);
    }
    // GoogleTest builds a new fixture for each test, so tests share no output or settings.
    TempDir dir{"takeoff_driver"};
};

TEST_F(TakeoffDriver, NamesWhatIsWrongWithItsArguments) {
    // Only a path: the test never creates it, so the last check can tell whether a rejected run
    // did.
    const std::string out = (dir / "out").string();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // In the second case mm is taken as the value of --unit, not as the OUTDIR, so the folder
    // still counts as missing.
    const std::vector<Case> cases = {
        {{"takeoff"}, "no OUTDIR given"},
        {{"takeoff", "--unit", "mm"}, "no OUTDIR given"},
        {{"takeoff", out, "--unit", "inch"}, "--unit: 'inch' is not one of mm, cm or in"},
        {{"takeoff", out, "--packer", "nope"}, "--packer: 'nope' is not one of cnc, maxrects or guillotine"},
        {{"takeoff", out, "--packer"}, "--packer needs a value"},
        {{"takeoff", out, "--colour"}, "unknown option --colour"},
        {{"takeoff", out, out + "2"}, "more than one OUTDIR given"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // Each case runs twice: merged output to find the message and usage, then standard output
        // alone to show that it stays empty.
        const auto merged = host(args);
        EXPECT_EQ(merged.status, 2) << c.message;
        EXPECT_NE(merged.output.find("morvel-host takeoff: " + c.message), std::string::npos) << merged.output;
        EXPECT_NE(merged.output.find("usage: morvel-host takeoff OUTDIR"), std::string::npos) << merged.output;
        EXPECT_EQ(host(args, false).output, "") << c.message;  // nothing on stdout
    }
    EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST_F(TakeoffDriver, HelpGoesToStandardOutputWithExitZero) {
    // The last entry has a complete OUTDIR before --help, and help must still win over running the
    // job.
    const std::vector<std::vector<std::string>> asks = {
        {"-h"}, {"--help"}, {"takeoff", "-h"}, {"takeoff", "--help"}, {"takeoff", (dir / "out").string(), "--help"}};
    for (const auto& a : asks) {
        const auto o = host(a, false);
        EXPECT_EQ(o.status, 0) << a.back();
        // rfind with position 0 matches only at the very start, so nothing may be printed before
        // the usage line.
        EXPECT_EQ(o.output.rfind("usage: morvel-host", 0), 0u) << o.output;
        EXPECT_NE(o.output.find("--packer cnc|maxrects|guillotine"), std::string::npos) << o.output;
    }
    EXPECT_FALSE(fs::exists(dir / "out"));  // asking for help writes nothing
    EXPECT_EQ(host({}, false).status, 2);     // no subcommand at all is an error
}

// cnc and maxrects name one packer: either runs the same job.
TEST_F(TakeoffDriver, MaxrectsIsTheCncPacker) {
    std::string first;
    // The cnc run stores its cut list and the maxrects run is compared with it, each writing to
    // its own folder.
    for (const std::string name : {"cnc", "maxrects"}) {
        const fs::path out = dir / name;
        const auto o = host({"takeoff", out.string(), "--packer", name}, false);
        ASSERT_EQ(o.status, 0) << o.output;
        // Both runs must report the cnc packer, even when maxrects was asked for.
        EXPECT_NE(o.output.find("nested with the cnc packer"), std::string::npos) << o.output;
        EXPECT_NE(o.output.find("boards for 20 parts"), std::string::npos) << o.output;
        const std::string csv = util::read_file(out / "cutlist.csv");
        // An empty first file would leave first empty, and the second run would then be stored
        // instead of compared.
        ASSERT_FALSE(csv.empty());
        if (first.empty()) {
            first = csv;
        } else {
            EXPECT_EQ(csv, first);
        }
    }
}

TEST_F(TakeoffDriver, DesignDumpOfAFolderSaysItIsAFolder) {
    // The test's own folder serves as FILE, so the path exists and only its type is wrong.
    const auto o = host({"design-dump", dir.path().string()});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.output.find("FILE " + dir.path().string() + " is a folder, not a file\n"), std::string::npos) << o.output;
    // The folder must be reported as such, not also as a file with malformed content.
    EXPECT_EQ(o.output.find("not JSON"), std::string::npos) << o.output;
}

}  // namespace
