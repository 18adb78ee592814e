// CTest label: orchestrator
// The bundled kitchen through `morvel-host build`: the driver opens the
// design, picks its profiles, presses the build dialog's OK and writes the
// kitchen as STEP and glTF. OpenCASCADE reads the STEP back; per body-name
// family it holds exactly what the driver said it built.
#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/fusion/design.h"
#include "morvel/builders/test_support_step.h"
#include "morvel/planning/handlers.h"
#include "morvel/pure/standards_store/test_support_settings.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

const std::string kExe = morvel::test::build_program("morvel-host").string();

// The family of a body name, by the names the builders give: the room's
// walls, windows, entries and its other parts; countertops; appliance
// parts; covers and skins; drawers (boxes, fronts, the tower's, aluminium
// parts); doors; the rest of a cabinet is its carcass.
std::string family(const std::string& n) {
    auto starts = [&](const char* p) { return n.rfind(p, 0) == 0; };
    auto has = [&](const char* p) { return n.find(p) != std::string::npos; };
    if (starts("Room_Wall_")) return "room_walls";
    if (starts("Room_Window_")) return "room_windows";
    if (starts("Room_Entry_")) return "room_entries";
    if (starts("Room_") || starts("Backsplash")) return "room_other";
    if (starts("Countertop")) return "countertop";
    if (starts("Appliance_")) return "appliances";
    if (has("Cover") || has("CVR") || has("Skin")) return "covers";
    if (has("Drawer") || starts("Alu_")) return "drawers";
    if (has("Door")) return "doors";
    return "carcass";
}

// The "bodies per family:" block of the driver's output ("  NAME: N" lines).
std::map<std::string, int> printed_counts(const std::string& output) {
    std::map<std::string, int> out;
    std::istringstream in(output);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line == "bodies per family:") {
            inside = true;
            continue;
        }
        if (!inside) continue;
        if (line.rfind("  ", 0) != 0) break;
        std::istringstream l(line);
        std::string name;
        int n = -1;
        l >> name >> n;
        if (!name.empty() && name.back() == ':') name.pop_back();
        out[name] = n;
    }
    return out;
}

std::string file_text(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(KitchenExample, BuiltKitchenReadsBackWithThePrintedBodiesPerFamily) {
    ASSERT_TRUE(fs::exists(kExe)) << "build the morvel-host target first";
    morvel::test::TempDir dir("kitchen_build");
    morvel::testing::SettingsDir settings;
    const auto example = morvel::test::source_path("examples/kitchen.morvel.json");
    auto run = morvel::test::run_program({kExe, "build", example.string(), (dir.path() / "out").string()});
    ASSERT_EQ(run.status, 0) << run.output;
    // Every profile of the cabinet sketches is picked, and the room.
    EXPECT_NE(run.output.find("15 profiles picked, and the room\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("summary: Built "), std::string::npos) << run.output;
    // In a pipe each export says it has begun and how far it is in a few lines.
    for (const char* file : {"kitchen.step", "kitchen.glb"}) {
        const std::string begun = std::string("writing ") + file + ": 0 of ";
        const auto at = run.output.find(begun);
        ASSERT_NE(at, std::string::npos) << run.output;
        const std::string total = run.output.substr(at + begun.size(), run.output.find(' ', at + begun.size()) - at - begun.size());
        EXPECT_NE(run.output.find(std::string("writing ") + file + ": " + total + " of " + total + " bodies\n"),
                  std::string::npos)
            << run.output;
        std::size_t lines = 0;
        for (auto p = run.output.find(std::string("writing ") + file); p != std::string::npos;
             p = run.output.find(std::string("writing ") + file, p + 1))
            ++lines;
        EXPECT_LE(lines, 5u) << run.output;
    }
    // Every drawn profile is built: none failed, none passed over.
    EXPECT_EQ(run.output.find("Failed:"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Not built:"), std::string::npos) << run.output;

    const auto printed = printed_counts(run.output);
    ASSERT_EQ(printed.count("total"), 1u) << run.output;
    const auto read = morvel::builders::testing::read_step(dir.path() / "out" / "kitchen.step");
    std::map<std::string, int> in_step;
    for (const auto& [name, n] : printed)
        if (name != "total") in_step[name] = 0;
    for (const auto& b : read) {
        EXPECT_GT(b.volume_cm3, 0) << b.name;
        ++in_step[family(b.name)];
    }
    EXPECT_EQ(static_cast<int>(read.size()), printed.at("total"));
    for (const auto& [name, n] : in_step) {
        ASSERT_EQ(printed.count(name), 1u) << "a STEP body family the driver did not print: " << name;
        EXPECT_EQ(n, printed.at(name)) << name;
    }
    // Every family of the kitchen is there, and the summary's own counts
    // are what the STEP holds.
    for (const char* f : {"carcass", "doors", "drawers", "countertop", "covers", "appliances", "room_walls",
                          "room_windows", "room_entries"})
        EXPECT_GT(in_step[f], 0) << f;
    auto summary_count = [&](const std::string& before) {
        const auto at = run.output.find(before);
        return at == std::string::npos ? -1 : std::atoi(run.output.c_str() + at + before.size());
    };
    EXPECT_EQ(summary_count("Countertop bodies: "), in_step["countertop"]) << run.output;
    EXPECT_EQ(summary_count("Cover panels: "), in_step["covers"]) << run.output;
    EXPECT_EQ(summary_count("Room: "), in_step["room_walls"]) << run.output;

    EXPECT_TRUE(fs::exists(dir.path() / "out" / "kitchen.morvel.json"));  // the built design, for the cut list
    const auto glb = dir.path() / "out" / "kitchen.glb";
    ASSERT_TRUE(fs::exists(glb));
    EXPECT_EQ(file_text(glb).substr(0, 4), "glTF");
    EXPECT_EQ(morvel::test::glb_problems(glb), "");
}

// The committed example is what its generator writes today.
TEST(KitchenExample, CommittedFileIsTheGeneratorsOutput) {
    ASSERT_TRUE(fs::exists(kExe)) << "build the morvel-host target first";
    morvel::test::TempDir dir("kitchen_example");
    auto run = morvel::test::run_program({kExe, "kitchen-example", (dir.path() / "kitchen.morvel.json").string()});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("15 cabinet profiles and a room"), std::string::npos) << run.output;
    EXPECT_TRUE(file_text(dir.path() / "kitchen.morvel.json") ==
                file_text(morvel::test::source_path("examples/kitchen.morvel.json")))
        << "examples/kitchen.morvel.json is stale: write it again with morvel-host kitchen-example";
}

// Bad input: a clear message, a failing status and nothing written.
TEST(KitchenExample, BuildRefusesBadInputWithItsReason) {
    ASSERT_TRUE(fs::exists(kExe)) << "build the morvel-host target first";
    morvel::test::TempDir dir("kitchen_bad");
    morvel::testing::SettingsDir settings;
    {
        std::ofstream(dir.path() / "not_a_design.json") << "{\"cabinets\": []}";
        std::ofstream(dir.path() / "a_file") << "x";
    }
    // A built cabinet: building it again would lay a second one over it.
    ASSERT_EQ(morvel::test::run_program({kExe, "sample", (dir.path() / "sample").string()}).status, 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"build"}, 2, "usage: morvel-host build DESIGN OUTDIR"},
        {{"build", (dir.path() / "missing.morvel.json").string(), (dir.path() / "o1").string()}, 1, "missing.morvel.json"},
        {{"build", (dir.path() / "not_a_design.json").string(), (dir.path() / "o2").string()}, 1, "morvel-host build: "},
        {{"build", (dir.path() / "sample" / "sample.morvel.json").string(), (dir.path() / "o3").string()},
         1, "is built already ("},
        {{"build", morvel::test::source_path("examples/kitchen.morvel.json").string(),
          (dir.path() / "a_file" / "sub").string()},
         1, "cannot create"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{kExe};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(argv.back());
        auto run = morvel::test::run_program(argv);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        if (c.args.size() == 3) {
            EXPECT_FALSE(fs::exists(c.args[2]));
        }
    }
}

}  // namespace

// The build's record of its dishwasher gaps: each name kept once, in the
// order met, over several builds; a record that is no list of names reads
// as what names it holds (none for text that is no list), never failing the
// cut list that reads it.
TEST(DishwasherGaps, KeptOnceInOrderAndABadRecordReadsAsNoName) {
    namespace h = morvel::handlers;
    using Names = std::vector<std::string>;
    auto d = host::fusion::Design::create();
    EXPECT_EQ(h::dishwasher_gaps_of(d), Names{});
    h::record_dishwasher_gaps(d, {"Cabinet 4"});
    h::record_dishwasher_gaps(d, {"Cabinet 9", "Cabinet 4"});
    EXPECT_EQ(h::dishwasher_gaps_of(d), (Names{"Cabinet 4", "Cabinet 9"}));
    const std::pair<const char*, Names> records[] = {
        {"not JSON", {}}, {R"({"Cabinet 4": true})", {}}, {R"([1, "Cabinet 2", null])", {"Cabinet 2"}}};
    for (const auto& [text, names] : records) {
        d->rootComponent()->attributes()->add(h::BUILD_GROUP, h::DISHWASHER_GAPS_ATTRIBUTE, text);
        EXPECT_EQ(h::dishwasher_gaps_of(d), names) << text;
    }
    EXPECT_EQ(h::dishwasher_gaps_of(nullptr), Names{});
}

// The build's record of the cabinets it could not make: a later build that
// makes one takes it off, one that fails again keeps the newest reason, and
// a later command's line names each with why; a record it cannot read names
// none, and a design with all its cabinets has no line.
TEST(FailedCabinets, TheRecordFollowsEachBuildAndIsSaidInOneLine) {
    namespace h = morvel::handlers;
    using Failed = std::vector<std::pair<std::string, std::string>>;
    auto d = host::fusion::Design::create();
    EXPECT_EQ(h::failed_cabinets_of(d), Failed{});
    EXPECT_EQ(h::failed_cabinets_line(h::failed_cabinets_of(d)), std::nullopt);
    h::record_failed_cabinets(d, {"Cabinet 1"}, {{"Cabinet 2", "too narrow"}, {"Cabinet 3", "no room"}});
    h::record_failed_cabinets(d, {"Cabinet 2"}, {{"Cabinet 3", "still no room"}});
    EXPECT_EQ(h::failed_cabinets_of(d), (Failed{{"Cabinet 3", "still no room"}}));
    EXPECT_EQ(h::failed_cabinets_line(h::failed_cabinets_of(d)),
              "1 cabinet(s) of the drawn design are not in it, their build failed: Cabinet 3: still no room");
    h::record_failed_cabinets(d, {"Cabinet 3"}, {});
    EXPECT_EQ(d->rootComponent()->attributes()->itemByName(h::BUILD_GROUP, h::FAILED_ATTRIBUTE), nullptr);
    for (const char* text : {"not JSON", R"({"Cabinet 4": "x"})", R"([["Cabinet 4"], 7])"}) {
        d->rootComponent()->attributes()->add(h::BUILD_GROUP, h::FAILED_ATTRIBUTE, text);
        EXPECT_EQ(h::failed_cabinets_of(d), Failed{}) << text;
    }
    EXPECT_EQ(h::failed_cabinets_line({{"Cabinet 1", "a\nb"}, {"Cabinet 5", "c"}}),
              "2 cabinet(s) of the drawn design are not in it, their build failed: Cabinet 1: a b; Cabinet 5: c");
}
