// CTest label: fuzz
// Every fuzz target once over its seeds and over the bad inputs, so
// that no input that once crashed, hung or exhausted a reader can come back;
// and the driver's answer to each bad input: a clear error, exit status 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "targets.h"
#include "testing/testing.h"
#include "util/files.h"
#include "util/json.h"
#include "util/text.h"

namespace fs = std::filesystem;

namespace {

// Inputs that once crashed, hung or exhausted a reader (fuzz/bad-inputs/README.md).
fs::path bad_inputs() { return morvel::test::source_path("fuzz/bad-inputs"); }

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
    auto files = files_in(bad_inputs() / t.bad_inputs);
    ASSERT_FALSE(files.empty()) << (bad_inputs() / t.bad_inputs).string() << " holds no input";
    for (auto& f : files) run_on(t, f);
}

TEST(FuzzSeeds, EveryTargetHasItsSeedsAndItsBadInputsFolder) {
    for (auto& t : morvel::fuzz::targets()) {
        SCOPED_TRACE(t.name);
        EXPECT_FALSE(files_in(morvel::test::source_path("fuzz/seeds/" + t.name)).empty());
    }
    for (auto& e : fs::directory_iterator(bad_inputs()))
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
TEST(FuzzSeeds, BatchFile) { replay_seeds("batch_file"); }
// The shop road's readers: the CAM sheet file, the price book, the Post
// G-code choices, the nest parameters, the parts' records and post files.
TEST(FuzzSeeds, ShopReaders) {
    for (const char* name : {"cam_sheet", "pricing_book", "gcode_prefs", "nest_params", "part_records", "post_file"}) {
        SCOPED_TRACE(name);
        replay_seeds(name);
    }
}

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

// The planners' crash inputs of the second round: a length out of range is
// refused with its field, a setting of the standard's island section out of
// range skips the island with its reason; the files as filed, in the format of
// that time, hold no cabinet today's reader knows and plan nothing.
TEST(PlannerFiles, RoundTwoCrashInputsGetTheirReasons) {
    struct Case {
        const char* seed;
        std::vector<std::string> says;
    };
    const std::string range = " (a length is at most 10 km)";
    const std::vector<Case> cases = {
        {"island_stone_1e308.json",
         {"morvel-host plan: cabinets[0].frame.W: expected a number of at most 1e6 in size" + range + ", not 1e+308\n"}},
        {"island_counter_t_neg1e308.json",
         {"morvel-host plan: settings.counter_t: expected a number of at most 1e6 in size" + range + ", not -1e+308\n"}},
        // The standard's island section reaches the planner as it stands.
        {"island_setting_1e308.json",
         {"island setting seat_max 1e+308 cm is out of range" + range + " \xE2\x80\x94 island skipped"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        const auto r = morvel::fuzz::run_plan(util::read_file(morvel::test::source_path("fuzz/seeds/batch_file/") / c.seed));
        EXPECT_EQ(r.out.find("stools"), std::string::npos) << r.out;
        if (!r.planned) {
            EXPECT_EQ(r.err, c.says.front());
            continue;
        }
        for (const auto& s : c.says) EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
    }
    // The planner's file shape of that time holds none of today's sections:
    // refused in one line naming what it holds, not planned as nothing.
    for (const char* old : {"old_format_island_W_1e308.json", "old_format_island_counter_t_neg1e308.json"}) {
        const auto r = morvel::fuzz::run_plan(util::read_file(morvel::test::source_path("fuzz/seeds/batch_file/") / old));
        EXPECT_FALSE(r.planned) << old << ": " << r.out;
        EXPECT_EQ(r.err,
                  "morvel-host plan: no \"cabinets\" or \"room\" section, so nothing to plan (the file holds "
                  "\"counter_t\", \"ui_height\", \"centroid\", \"walls\", \"neighbors\", \"islands\")\n")
            << old;
    }
}

// Every number of the planners' example files in turn given a value no
// length can have: 1e308 and -1e308, the infinities as 1e999 and -1e999 (no
// double holds them), NaN as the strings and the bare word a reader might
// take for one. Each is a clear error: the reader refuses the file in one
// line naming the field (or, for what is no JSON, where it stops), or the
// plan says which value is out of range. Under the sanitizers the same table
// shows that nothing is cast or summed past its range.
TEST(PlannerFiles, EveryNumberOutOfRangeIsAClearError) {
    const std::vector<std::string> values = {"1e308", "-1e308", "1e999", "-1e999", "\"NaN\"", "\"nan\"", "\"inf\"", "NaN"};
    const std::string mark = "\x01" "value" "\x01";
    for (const char* example : {"island", "orient", "room", "covers"}) {
        const auto path = morvel::test::source_path(std::string("examples/") + example + ".json");
        const auto doc = util::parse_json(util::read_file(path));
        std::vector<std::string> numbers;  // JSON pointers of every number
        const auto flat = doc.flatten();
        for (auto it = flat.begin(); it != flat.end(); ++it)
            if (it.value().is_number()) numbers.push_back(it.key());
        ASSERT_FALSE(numbers.empty()) << path;
        for (const auto& ptr : numbers) {
            auto changed = doc;
            changed[util::OrderedJson::json_pointer(ptr)] = mark;
            const std::string dumped = changed.dump();
            // The field a refusal names: the last key of the pointer that is no index.
            std::string field;
            for (const auto& part : util::split(ptr, "/"))
                if (!part.empty() && !std::all_of(part.begin(), part.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
                    field = part;
            for (const auto& v : values) {
                SCOPED_TRACE(std::string(example) + ".json " + ptr + " = " + v);
                const auto r = morvel::fuzz::run_plan(util::replace(dumped, "\"\\u0001value\\u0001\"", v));
                if (!r.planned) {
                    EXPECT_EQ(r.err.rfind("morvel-host plan: ", 0), 0u) << r.err;
                    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
                    const bool is_json = v != "1e999" && v != "-1e999" && v != "NaN";
                    if (is_json) {
                        EXPECT_NE(r.err.find(field), std::string::npos) << r.err;
                    }
                    continue;
                }
                EXPECT_NE(r.out.find("out of range"), std::string::npos) << r.out;
            }
        }
    }
}

bool driver_built() { return fs::exists(MORVEL_HOST_BIN); }

// `morvel-host import FILE` and `morvel-host design-dump FILE` on every bad
// input: exit status 1 and one line naming the file.
TEST(DriverBadInputs, ImportAndDesignDumpFailWithTheFilesName) {
    if (!driver_built()) GTEST_SKIP() << "morvel-host is not built here (the sanitizer build leaves it out)";
    const fs::path bad = bad_inputs();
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
