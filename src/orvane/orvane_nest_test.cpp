// CTest label: nesting
// The command-line front, run as a separate process: its JSON is read back
// with the JSON library and the layout checked from the numbers alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvane/layout_hunt.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using morvel::test::run_program;
using morvel::test::TempDir;

const std::string kFront = morvel::test::build_program("orvane-nest").string();

std::vector<std::string> words(const std::string& args) {
    std::vector<std::string> out;
    std::string w;
    for (char c : args) {
        if (c == ' ') {
            if (!w.empty()) out.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty()) out.push_back(w);
    return out;
}

// Runs the front on `file` (none when empty) with the arguments given.
morvel::test::RunResult run(const std::string& file, const std::string& args, bool merge_stderr = true) {
    std::vector<std::string> argv{kFront};
    if (!file.empty()) argv.push_back(file);
    for (auto& w : words(args)) argv.push_back(w);
    return run_program(argv, merge_stderr);
}

class OrvaneNest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kFront)) GTEST_SKIP() << kFront << " is not built";
    }
    std::string parts(const std::string& name, const std::string& text) {
        const fs::path p = dir / (name + ".csv");
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    TempDir dir{"orvane_nest"};
};

// Every sheet is {parts, cuts} for every packer; the parts lie inside the
// margin, a gap apart, grain-locked parts unturned; only the guillotine
// packer has cuts, each with all its fields.
TEST_F(OrvaneNest, PrintsASoundLayoutInOneShapeForEveryPacker) {
    const auto file = parts("ok", "# carcass\n720,560,4,0,side\n564,560,4,1,bottom\n300,200,6,1\n");
    std::string maxrects_sheets;
    for (const std::string packer : {"maxrects", "cnc", "guillotine"}) {
        SCOPED_TRACE(packer);
        const auto o = run(file, "--sheet 2440x1220 --gap 4 --margin 10 --attempts 4 --packer " + packer, false);
        ASSERT_EQ(o.status, 0) << o.output;
        const auto j = nlohmann::json::parse(o.output);
        for (const char* key : {"boards", "lower_bound", "placements", "seconds", "timed_out", "sheets"})
            EXPECT_TRUE(j.contains(key)) << key;
        EXPECT_FALSE(j["timed_out"].get<bool>());
        EXPECT_EQ(j["boards"].get<int>(), static_cast<int>(j["sheets"].size()));
        EXPECT_GE(j["boards"].get<int>(), j["lower_bound"].get<int>());
        int count = 0;
        for (const auto& sheet : j["sheets"]) {
            ASSERT_TRUE(sheet.is_object());
            ASSERT_EQ(sheet.size(), 2u);
            const auto& list = sheet.at("parts");
            const auto& cuts = sheet.at("cuts");
            ASSERT_TRUE(cuts.is_array());
            if (packer == "guillotine") {
                EXPECT_FALSE(cuts.empty());
                for (const auto& c : cuts)
                    for (const char* key : {"seq", "kind", "axis", "pos", "span"}) EXPECT_TRUE(c.contains(key)) << key;
            } else {
                EXPECT_TRUE(cuts.empty());
            }
            for (std::size_t a = 0; a < list.size(); ++a) {
                const auto& p = list[a];
                ++count;
                const double x = p["x"], y = p["y"], w = p["width"], h = p["height"];
                EXPECT_GE(x, 10 - 1e-9);
                EXPECT_GE(y, 10 - 1e-9);
                EXPECT_LE(x + w, 2430 + 1e-9);
                EXPECT_LE(y + h, 1210 + 1e-9);
                if (p["name"] == "side") {
                    EXPECT_FALSE(p["rotated"].get<bool>());
                }
                for (std::size_t b = a + 1; b < list.size(); ++b) {
                    const auto& q = list[b];
                    const double qx = q["x"], qy = q["y"], qw = q["width"], qh = q["height"];
                    const bool apart = qx >= x + w + 4 - 1e-9 || x >= qx + qw + 4 - 1e-9 ||
                                       qy >= y + h + 4 - 1e-9 || y >= qy + qh + 4 - 1e-9;
                    EXPECT_TRUE(apart);
                }
            }
        }
        EXPECT_EQ(count, 14);
        // cnc is the MaxRects packer under its other name: the same layout.
        if (packer == "maxrects") maxrects_sheets = j["sheets"].dump();
        if (packer == "cnc") {
            EXPECT_EQ(j["sheets"].dump(), maxrects_sheets);
        }
    }
}

TEST_F(OrvaneNest, BadInputFailsWithAMessage) {
    struct Case {
        const char* what;
        std::string parts;  // empty: the temporary folder itself is the input
        std::string args;
        std::string message;
        bool usage;  // a command line that cannot be read is followed by the usage; a data error is not
    };
    const std::string over = std::to_string(orvane::layout_hunt::MAX_PARTS / 2 + 1);
    const std::vector<Case> cases = {
        {"malformed line", "10,10,1,1\n10,ten,1,1\n", "--sheet 100x100", "line 2", false},
        {"too many fields", "10,10,1,1,a,b\n", "--sheet 100x100", "line 1", false},
        {"unclosed quote", "10,10,1,1,\"open\n", "--sheet 100x100", "line 1: a quoted field is not closed", false},
        {"text after a quote", "10,10,1,1,\"a\"b\n", "--sheet 100x100", "text after a closing quote", false},
        {"part larger than the board", "10,10,1,1\n500,10,1,0,big\n", "--sheet 100x100",
         "larger than the usable board", false},
        {"negative gap", "10,10,1,1\n", "--sheet 100x100 --gap -0.5", "--gap", true},
        {"negative margin", "10,10,1,1\n", "--sheet 100x100 --margin -1", "--margin", true},
        {"no sheet", "10,10,1,1\n", "", "--sheet", true},
        {"unknown packer", "10,10,1,1\n", "--sheet 100x100 --packer nope", "--packer: 'nope' is not available",
         true},
        {"a folder", "", "--sheet 100x100", "is a folder", false},
        {"above the part limit over two lines", "1,1," + over + ",1\n1,1," + over + ",1\n", "--sheet 100x100",
         "at most " + std::to_string(orvane::layout_hunt::MAX_PARTS) + " are nested in one job", false},
    };
    int k = 0;
    for (const auto& c : cases) {
        const std::string file = c.parts.empty() ? dir.path().string() : parts("bad" + std::to_string(k++), c.parts);
        const auto o = run(file, c.args);
        EXPECT_EQ(o.status, 2) << c.what;
        EXPECT_NE(o.output.find(c.message), std::string::npos) << c.what << ": " << o.output;
        EXPECT_EQ(o.output.find('{'), std::string::npos) << c.what;  // no JSON on failure
        EXPECT_EQ(o.output.find("usage: orvane-nest") != std::string::npos, c.usage)
            << c.what << ": " << o.output;
    }
}

// As a spreadsheet exports it: byte-order mark, header, CRLF, a quoted name
// holding a comma and doubled quotes, a quoted number.
TEST_F(OrvaneNest, ReadsCsvAsSpreadsheetsWriteIt) {
    const auto file = parts("sheet", "\xEF\xBB\xBFwidth,height,quantity,may_rotate,name\r\n"
                                     "100,50,1,0,\"Side, left \"\"A\"\"\"\r\n"
                                     " \"60\" ,40,1,yes,plain\r\n");
    const auto o = run(file, "--sheet 200x100", false);
    ASSERT_EQ(o.status, 0) << o.output;
    const auto j = nlohmann::json::parse(o.output);
    std::vector<std::string> names;
    for (const auto& sheet : j["sheets"])
        for (const auto& p : sheet["parts"]) names.push_back(p["name"]);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Side, left \"A\"", "plain"}));
}

TEST_F(OrvaneNest, HelpGoesToStandardOutput) {
    for (const char* flag : {"-h", "--help"}) {
        const auto o = run("", flag, false);
        EXPECT_EQ(o.status, 0) << flag;
        EXPECT_EQ(o.output.rfind("usage: orvane-nest", 0), 0u) << flag << ": " << o.output;
        EXPECT_NE(o.output.find("cnc"), std::string::npos);
    }
}

// The time limit ended the search: the JSON says timed_out and stderr says
// why the layout may be worse than usual; without a limit, neither.
TEST_F(OrvaneNest, SaysWhenTheTimeLimitEndedTheSearch) {
    const auto file = parts("many", "30,20,40,1\n17,11,40,1\n");
    const auto limited = run(file, "--sheet 100x100 --time-limit 0.000001", false);
    ASSERT_EQ(limited.status, 0) << limited.output;
    EXPECT_TRUE(nlohmann::json::parse(limited.output)["timed_out"].get<bool>());
    const auto said = run(file, "--sheet 100x100 --time-limit 0.000001");
    EXPECT_NE(said.output.find("orvane-nest: the time limit of 1e-06 s ended the search"), std::string::npos)
        << said.output;
    const auto free = run(file, "--sheet 100x100 --time-limit 0 --attempts 2");
    ASSERT_EQ(free.status, 0);
    EXPECT_EQ(free.output.find("time limit"), std::string::npos) << free.output;
}

// No file and a terminal on standard input: the usage line instead of a
// silent wait. Standard input is a pseudo-terminal here; the child is killed
// after ten seconds so that the old wait cannot hang the test.
TEST_F(OrvaneNest, ATerminalWithoutAFileGetsTheUsageLine) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setsid();
        const int tty = ::open(slave.c_str(), O_RDWR);
        if (tty < 0) ::_exit(127);
        ::dup2(tty, 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(out[0]);
        ::execl(kFront.c_str(), kFront.c_str(), "--sheet", "100x100", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    int st = 0;
    bool ended = false;
    for (int k = 0; k < 1000 && !ended; ++k) {
        ended = ::waitpid(pid, &st, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &st, 0);
    }
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    ::close(master);
    ASSERT_TRUE(ended) << "orvane-nest waited on the terminal";
    EXPECT_EQ(WEXITSTATUS(st), 2);
    EXPECT_NE(text.find("no part list given"), std::string::npos) << text;
    EXPECT_NE(text.find("usage: orvane-nest"), std::string::npos) << text;
}

// The benchmarks measure a set read whole or not at all: an instance listed
// in the index but missing, or a missing folder, stops them with the reason
// and exit status 1 instead of a table over fewer jobs.
TEST(NestingBenchmarks, AClassicSetThatCannotBeReadWholeStopsThem) {
    TempDir dir("classic");
    std::ofstream(dir / "index.csv") << "instance,sheet_width,sheet_height,best_known_rotation,best_known_oriented\n"
                                        "cl01_020_01,10,10,2,2\n";
    std::ofstream(dir / "cl01_020_01.csv") << "5,9,1,1,p0\n4,2,1,1,p1\n10,6,1,1,p2\n";
    const std::vector<std::vector<std::string>> runs = {
        {morvel::test::build_program("nesting_bench").string(), "--nest_table=classic", "--classic_dir=" + dir.path().string()},
        {morvel::test::build_program("guillotine_bench").string(), "--guillotine_table", "--classic_dir=" + dir.path().string()}};
    for (const auto& argv : runs) {
        if (!fs::exists(argv[0])) GTEST_SKIP() << argv[0] << " is not built";
        SCOPED_TRACE(argv[0]);
        const auto whole = run_program(argv);
        EXPECT_EQ(whole.status, 0) << whole.output;
        EXPECT_NE(whole.output.find("| classic | cl01 | 1 |"), std::string::npos) << whole.output;

        std::ofstream(dir / "index.csv", std::ios::app) << "cl01_020_03,10,10,2,2\n";  // listed, not there
        const auto part = run_program(argv);
        EXPECT_EQ(part.status, 1);
        EXPECT_NE(part.output.find("cannot read " + (dir / "cl01_020_03.csv").string()), std::string::npos)
            << part.output;
        EXPECT_EQ(part.output.find("| classic |"), std::string::npos) << part.output;

        auto gone = argv;
        gone.back() = "--classic_dir=" + (dir / "missing").string();
        const auto none = run_program(gone);
        EXPECT_EQ(none.status, 1);
        EXPECT_NE(none.output.find("index.csv"), std::string::npos) << none.output;
        // Back to one instance for the next benchmark.
        std::ofstream(dir / "index.csv") << "instance,sheet_width,sheet_height,best_known_rotation,best_known_oriented\n"
                                            "cl01_020_01,10,10,2,2\n";
    }
}

}  // namespace
