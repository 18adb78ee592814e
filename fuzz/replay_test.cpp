// CTest label: fuzz
// Every fuzz target once over its seeds and over the shared bad inputs, so
// that no input that once crashed, hung or exhausted a reader can come back;
// and the driver's answer to each bad input: a clear error, exit status 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "targets.h"
#include "testing/testing.h"
#include "util/files.h"
#include "util/text.h"

namespace fs = std::filesystem;

namespace {

fs::path bad_inputs() { return morvel::test::shared_dir("bad-inputs"); }

using morvel::test::files_in;

const morvel::fuzz::Target& target(const std::string& name) {
    for (auto& t : morvel::fuzz::targets())
        if (t.name == name) return t;
    throw std::runtime_error("no fuzz target " + name);
}

void run_on(const morvel::fuzz::Target& t, const fs::path& f) {
    SCOPED_TRACE(f.string());
    std::string bytes = util::read_file(f);
    EXPECT_EQ(t.entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
}

void replay_seeds(const std::string& name) {
    const auto& t = target(name);
    auto seeds = files_in(morvel::test::source_path("fuzz/seeds/" + name));
    ASSERT_FALSE(seeds.empty()) << "fuzz/seeds/" << name << " holds no seed";
    for (auto& f : seeds) run_on(t, f);
}

void replay_bad_inputs(const std::string& name) {
    const auto& t = target(name);
    auto bad = bad_inputs();
    if (bad.empty()) GTEST_SKIP() << "no shared/bad-inputs folder beside the source tree: its inputs are not replayed";
    auto files = files_in(bad / t.bad_inputs);
    ASSERT_FALSE(files.empty()) << (bad / t.bad_inputs).string() << " holds no input";
    for (auto& f : files) run_on(t, f);
}

TEST(FuzzSeeds, EveryTargetHasItsSeedsAndItsBadInputsFolder) {
    for (auto& t : morvel::fuzz::targets()) {
        SCOPED_TRACE(t.name);
        EXPECT_FALSE(files_in(morvel::test::source_path("fuzz/seeds/" + t.name)).empty());
    }
    if (auto bad = bad_inputs(); !bad.empty())
        for (auto& e : fs::directory_iterator(bad))
            if (e.is_directory()) {
                auto folder = e.path().filename().string();
                auto& ts = morvel::fuzz::targets();
                EXPECT_TRUE(std::any_of(ts.begin(), ts.end(), [&](auto& t) { return t.bad_inputs == folder; }))
                    << "no fuzz target replays bad-inputs/" << folder;
            }
}

TEST(FuzzSeeds, DesignFile) { replay_seeds("design_file"); }
TEST(FuzzSeeds, Brep) { replay_seeds("brep"); }
TEST(FuzzSeeds, Step) { replay_seeds("step"); }
TEST(FuzzSeeds, Stl) { replay_seeds("stl"); }
TEST(FuzzSeeds, Obj) { replay_seeds("obj"); }
TEST(FuzzSeeds, MaterialLibrary) { replay_seeds("material_library"); }
TEST(FuzzSeeds, Json) { replay_seeds("json"); }
TEST(FuzzSeeds, NestOptions) { replay_seeds("nest_options"); }

TEST(FuzzBadInputs, DesignFile) { replay_bad_inputs("design_file"); }
TEST(FuzzBadInputs, Brep) { replay_bad_inputs("brep"); }
TEST(FuzzBadInputs, Step) { replay_bad_inputs("step"); }
TEST(FuzzBadInputs, Stl) { replay_bad_inputs("stl"); }
TEST(FuzzBadInputs, Obj) { replay_bad_inputs("obj"); }

// orvane-nest's numbers past any sheet, not numbers, or infinite: each is
// refused with the option's name (exit status 2, no layout), never cast or
// multiplied into a bound that is not a number.
TEST(NestOptionsTable, NumbersOutOfRangeAreRefusedNamingTheOption) {
    const std::string parts = "100,50,20,1\n";
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    std::vector<Case> cases;
    for (const char* v : {"1e308", "-1e308", "nan", "NaN", "inf", "-inf", "1e999"}) {
        const std::string x(v);
        cases.push_back({{"--sheet", "2440x1220", "--gap", x}, "--gap"});
        cases.push_back({{"--sheet", "2440x1220", "--margin", x}, "--margin"});
        cases.push_back({{"--sheet", x + "x" + x}, "--sheet"});
        cases.push_back({{"--sheet", "2440x" + x}, "--sheet"});
        cases.push_back({{"--sheet", "2440x1220", "--attempts", x}, "--attempts"});
        cases.push_back({{"--sheet", "2440x1220", "--time-limit", x}, "--time-limit"});
    }
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("-");
        const auto r = morvel::fuzz::run_nest(args, parts);
        const std::string line = util::join(c.args, " ");
        if (line == "--sheet 2440x1220 --time-limit 1e308") {  // a time limit of any length is one
            EXPECT_EQ(r.status, 0) << line << "\n" << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 2) << line << "\n" << r.out << r.err;
        EXPECT_EQ(r.err.rfind("orvane-nest: " + c.says, 0), 0u) << line << "\n" << r.err;
        EXPECT_TRUE(r.out.empty()) << line;
    }
    // The largest values still nest.
    const auto big = morvel::fuzz::run_nest({"--sheet", "1000000x1000000", "--gap", "1000", "-"}, parts);
    EXPECT_EQ(big.status, 0) << big.err;
    EXPECT_NE(big.out.find("\"boards\": 1"), std::string::npos) << big.out;
}

bool driver_built() { return fs::exists(MORVEL_HOST_BIN); }

// `morvel-host import FILE` and `morvel-host design-dump FILE` on every bad
// input: exit status 1 and one line naming the file.
TEST(DriverBadInputs, ImportAndDesignDumpFailWithTheFilesName) {
    if (!driver_built()) GTEST_SKIP() << "morvel-host is not built here (the sanitizer build leaves it out)";
    auto bad = bad_inputs();
    if (bad.empty()) GTEST_SKIP() << "no shared/bad-inputs folder beside the source tree";
    for (const char* kind : {"step", "stl", "obj", "design"}) {
        for (auto& f : files_in(bad / kind)) {
            SCOPED_TRACE(f.string());
            const std::string sub = std::string(kind) == "design" ? "design-dump" : "import";
            auto r = morvel::test::run_program({MORVEL_HOST_BIN, sub, f.string()});
            EXPECT_EQ(r.status, 1) << r.output;
            EXPECT_NE(r.output.find(f.string()), std::string::npos) << r.output;
            EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
        }
    }
}

TEST(DriverBadInputs, ImportListsTheBodiesOfAGoodFile) {
    if (!driver_built()) GTEST_SKIP() << "morvel-host is not built here (the sanitizer build leaves it out)";
    auto r = morvel::test::run_program({MORVEL_HOST_BIN, "import", morvel::test::source_path("fuzz/seeds/step/box.step").string()});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("body Filler  volume 1.000 cm3  box (0.00, 0.00, 0.00) - (1.00, 1.00, 1.00)"), std::string::npos)
        << r.output;
    r = morvel::test::run_program({MORVEL_HOST_BIN, "import", morvel::test::source_path("fuzz/seeds/obj/tet.obj").string()});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("mesh tet"), std::string::npos) << r.output;
}

}  // namespace
