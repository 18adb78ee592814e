// CTest label: shop_road
// The shop road on a kitchen of the user's own, not the bundled one: a
// straight run of a drawer unit, a door unit and a tall pantry drawn here
// from sketches and written as a design file, then taken through
// `morvel-host post-gcode`, `prepare-cam` and `price` as separate processes,
// and through `post-gcode` again on the design `build` writes of it:
//  - LinuxCNC's interpreter (rs274, with the run's tool table) accepts every
//    G-code file, and RUN-ORDER.txt lies beside them;
//  - Prepare CAM and Post G-code make the same setups and the same sheet DXF
//    files of one design;
//  - the quote prices the boards of the nest it names;
//  - the built design is taken as it stands: the same bodies go into the
//    cut list and the same setups come out (a second build would double
//    every body);
//  - the cut list's nested design is machined as it stands, its boards the
//    setups, with a bit that fits between its parts (the cut list nests 3 mm
//    apart: a 6 mm cutter would cut into every neighbour);
//  - a design that cannot be read, holds nothing to build or whose build
//    fails is refused by each command in one line, exit 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "host/core/geometry.h"
#include "host/fusion/design.h"
#include "host/fusion/exchange.h"
#include "host/fusion/sketch.h"
#include "host/core/controls.h"
#include "testing/testing.h"
#include "util/files.h"
#include "util/format.h"
#include "util/json.h"
#include "util/text.h"

namespace {

namespace fs = std::filesystem;
namespace fusion = host::fusion;
using host::core::Point3D;

// One cabinet of a drawn run: its x extent (60 deep from y = 0) and its codes.
struct Box {
    double x0, x1;
    const char* codes;
};

// A design whose sketch "Base run" holds `boxes`, saved as `file`.
void save_run(const std::vector<Box>& boxes, const fs::path& file) {
    auto design = fusion::Design::create();
    design->designIntent(fusion::DesignIntentTypes::HybridDesignIntentType);
    auto root = design->rootComponent();
    auto sk = root->sketches()->add(root->xYConstructionPlane());
    sk->name("Base run");
    for (const Box& b : boxes) {
        const double depth = std::min(60.0, b.x1 - b.x0);
        sk->sketchCurves()->sketchLines()->addTwoPointRectangle(Point3D::create(b.x0, 0, 0),
                                                                Point3D::create(b.x1, depth, 0));
        auto in = sk->sketchTexts()->createInput2(b.codes, depth < 10 ? 0.5 : 2.0);
        // The text's box well inside its rectangle (a text belongs to the
        // profile its insertion point lies in).
        const double w = b.x1 - b.x0, inset = std::min(4.0, w / 4), y = std::min(10.0, depth / 3);
        in->setAsMultiLine(Point3D::create(b.x0 + inset, y, 0),
                           Point3D::create(b.x0 + inset + std::min(20.0, w - 2 * inset), y + std::min(3.0, depth / 3), 0),
                           fusion::HorizontalAlignments::LeftHorizontalAlignment,
                           fusion::VerticalAlignments::BottomVerticalAlignment, 0);
        sk->sketchTexts()->add(in);
    }
    fusion::saveDesign(design, file);
    host::test::reset();
}

// The second kitchen: 60 cm drawers, 80 cm doors and a 60 cm pantry of
// 2100 mm along one wall, 60 deep.
const std::vector<Box> kSecondKitchen = {{0, 60, "720mm 3D"}, {60, 140, "720mm 2DR"}, {140, 200, "2100mm 4 shelf DR"}};

class ShopRoadDriver : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new morvel::test::TempDir("shop_road_driver");
        design = new fs::path(dir->path() / "second.morvel.json");
        save_run(kSecondKitchen, *design);
        runs = new std::map<std::string, morvel::test::RunResult>;
        auto run = [](const std::string& key, std::vector<std::string> args) {
            std::vector<std::string> argv{morvel::test::build_program("morvel-host").string()};
            argv.insert(argv.end(), args.begin(), args.end());
            (*runs)[key] = morvel::test::run_program(argv, false);
        };
        run("post", {"post-gcode", design->string(), out("post").string()});
        run("prepare", {"prepare-cam", design->string(), out("prepare").string()});
        run("price", {"price", design->string(), out("price").string()});
        run("build", {"build", design->string(), out("built").string()});
        run("post_built", {"post-gcode", (out("built") / "kitchen.morvel.json").string(), out("post_built").string()});
        run("cut", {"cutlist", (out("built") / "kitchen.morvel.json").string(), out("cut").string()});
        run("prepare_nested", {"prepare-cam", (out("cut") / "nested.morvel.json").string(), out("prepare_nested").string()});
    }
    static void TearDownTestSuite() {
        delete runs;
        delete design;
        delete dir;
        host::test::reset();
    }
    static fs::path out(const std::string& name) { return dir->path() / name; }
    static const morvel::test::RunResult& result(const std::string& key) { return runs->at(key); }

    // "<setup>: <operation>, <operation>, ..." of each setup of a CAM dump.
    static std::vector<std::string> setups_of(const fs::path& cam_json) {
        const auto cam = nlohmann::json::parse(util::read_file(cam_json));
        std::vector<std::string> out;
        for (const auto& s : cam.at("setups")) {
            std::string line = s.at("name").get<std::string>() + ":";
            for (const auto& op : s.at("operations")) line += " " + op.at("name").get<std::string>() + ",";
            out.push_back(line);
        }
        return out;
    }
    // Each sheet DXF under a run's Morvel_Takeoffs, by its path there, with its text.
    static std::map<std::string, std::string> dxf_files(const fs::path& run_dir) {
        const fs::path base = run_dir / "home" / "Documents" / "Morvel_Takeoffs";
        std::map<std::string, std::string> files;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file() && it->path().extension() == ".dxf")
                files[it->path().lexically_relative(base).string()] = util::read_file(it->path());
        return files;
    }
    // The bodies the loading step's cut list picked ("cut list: N bodies selected").
    static int cut_list_bodies(const std::string& output) {
        std::smatch m;
        return std::regex_search(output, m, std::regex("\ncut list: ([0-9]+) bodies selected")) ? std::stoi(m[1]) : -1;
    }

    static inline morvel::test::TempDir* dir = nullptr;
    static inline fs::path* design = nullptr;
    static inline std::map<std::string, morvel::test::RunResult>* runs = nullptr;
};

TEST_F(ShopRoadDriver, PostGcodeOnTheDrawnDesignRunsOnTheMachine) {
    const auto& r = result("post");
    ASSERT_EQ(r.status, 0) << r.errors << r.output;
    EXPECT_TRUE(util::startswith(r.output, "design: a design with sketches (3 drawn profile(s), 0 built bodies")) << r.output;
    if (const auto why = morvel::test::gcode_readers_missing(); !why.empty()) GTEST_SKIP() << why;

    const std::string summary = util::read_file(out("post") / "summary.txt");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(summary, m, std::regex("^Posted ([0-9]+) of ([0-9]+) file\\(s\\)"))) << summary;
    const int posted = std::stoi(m[1]);
    EXPECT_EQ(m[1], m[2]) << summary;
    ASSERT_TRUE(std::regex_search(summary, m, std::regex("\nFolder: ([^\n]+)\n"))) << summary;
    const fs::path folder = m[1].str();
    EXPECT_TRUE(fs::exists(folder / "RUN-ORDER.txt"));

    // The run's tool table, from the tools its operations load.
    const auto cam = nlohmann::json::parse(util::read_file(out("post") / "cam.json"));
    std::map<int, double> tools;
    for (const auto& s : cam.at("setups"))
        for (const auto& o : s.at("operations"))
            if (!o["tool"].is_null() && !o["tool"]["number"].is_null())
                tools[o["tool"]["number"].get<int>()] = o["tool"]["diameter"].get<double>() * 10;
    std::string table;
    for (const auto& [n, d] : tools) table += util::format("T%d P%d D%.4f ;tool %d\n", n, n, d, n);
    ASSERT_TRUE(util::atomic_write(out("post") / "tools.tbl", table));

    int files = 0;
    for (const auto& f : morvel::test::files_in(folder)) {
        if (f.filename() == "RUN-ORDER.txt") continue;
        ++files;
        SCOPED_TRACE(f.filename().string());
        const auto rs = morvel::test::run_rs274(f, out("post") / "tools.tbl");
        EXPECT_EQ(rs.run.status, 0) << rs.run.output;
        EXPECT_NE(rs.canon.find("PROGRAM_END()"), std::string::npos);
    }
    EXPECT_EQ(files, posted);
    EXPECT_GT(files, 0);
}

// Where the road nests itself, its cut list lies beside the programs, in
// the run's takeoffs folder, and the run sheet names the labels and nest map
// of the very sheets it cuts: one board page per sheet heading.
TEST_F(ShopRoadDriver, TheRunSheetNamesTheLabelsAndNestMapOfTheRoadsOwnNest) {
    for (const char* key : {"post", "post_built"}) {
        SCOPED_TRACE(key);
        const auto& r = result(key);
        ASSERT_EQ(r.status, 0) << r.errors << r.output;
        const fs::path takeoffs = out(key) / "home" / "Documents" / "Morvel_Takeoffs";
        EXPECT_FALSE(fs::exists(out(key) / "cutlist"));
        std::smatch m;
        const std::string summary = util::read_file(out(key) / "summary.txt");
        ASSERT_TRUE(std::regex_search(summary, m, std::regex("\nFolder: ([^\n]+)\n"))) << summary;
        const fs::path folder = m[1].str();
        const std::string sheet = util::read_file(folder / "RUN-ORDER.txt");
        ASSERT_TRUE(std::regex_search(sheet, m, std::regex("\nLabels: (\\S+)  Nest map: (\\S+)\n"))) << sheet;
        const fs::path labels = fs::weakly_canonical(folder / m[1].str());
        const fs::path map = fs::weakly_canonical(folder / m[2].str());
        EXPECT_EQ(labels.parent_path(), fs::weakly_canonical(takeoffs));
        EXPECT_EQ(map.parent_path(), fs::weakly_canonical(takeoffs));
        EXPECT_NE(labels.filename().string().find("_labels_"), std::string::npos);
        ASSERT_TRUE(fs::is_regular_file(labels));
        ASSERT_TRUE(fs::is_regular_file(map));
        const std::regex heading("\n[^ \n][^\n]*_Sheet[0-9]+ - layout ");
        const auto headings = std::distance(std::sregex_iterator(sheet.begin(), sheet.end(), heading), std::sregex_iterator());
        const auto info = morvel::test::run_program({"pdfinfo", map.string()});
        EXPECT_EQ(morvel::test::info_field(info.output, "Pages"), std::to_string(headings));
    }
}

TEST_F(ShopRoadDriver, PrepareCamAndPostGcodeMakeTheSameSetupsAndSheets) {
    ASSERT_EQ(result("prepare").status, 0) << result("prepare").errors << result("prepare").output;
    ASSERT_EQ(result("post").status, 0) << result("post").errors;
    const auto setups = setups_of(out("prepare") / "cam.json");
    ASSERT_FALSE(setups.empty());
    EXPECT_EQ(setups, setups_of(out("post") / "cam.json"));
    const auto dxf = dxf_files(out("prepare"));
    EXPECT_EQ(dxf.size(), setups.size());
    EXPECT_EQ(dxf, dxf_files(out("post")));
}

TEST_F(ShopRoadDriver, PriceQuotesTheBoardsOfTheNestItNames) {
    const auto& r = result("price");
    ASSERT_EQ(r.status, 0) << r.errors << r.output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.output, m,
                                  std::regex("\nthe detailed quote prices the ([0-9]+) board\\(s\\) of the cut list's "
                                             "nest of [^\n]*second\\.morvel\\.json")))
        << r.output;
    const int boards = std::stoi(m[1]);
    EXPECT_GT(boards, 0);
    // The costing sheet of the detailed quote: its material total is those boards.
    std::string detailed;
    for (const auto& f : morvel::test::files_in(out("price") / "home" / "Documents" / "Morvel_Takeoffs"))
        if (f.extension() == ".csv" && util::contains(util::read_file(f), "\"Model\",\"detailed\"")) detailed = util::read_file(f);
    ASSERT_FALSE(detailed.empty());
    EXPECT_TRUE(util::contains(detailed, util::format("\n\"Material total\",,,%d,", boards))) << detailed;
    EXPECT_TRUE(util::contains(detailed, "\n\"Cabinets\",3\n")) << detailed;
}

// The run `r` on the design the run `from` wrote went through, starting from
// `start` without running the step `again` a second time.
void expect_taken(const morvel::test::RunResult& from, const morvel::test::RunResult& r, const std::string& start,
                  const std::string& again) {
    ASSERT_EQ(from.status, 0) << from.errors << from.output;
    ASSERT_EQ(r.status, 0) << r.errors << r.output;
    EXPECT_TRUE(util::startswith(r.output, "design: " + start)) << r.output;
    EXPECT_FALSE(util::contains(r.output, "\n" + again + ": ")) << again << " a second time";
}

TEST_F(ShopRoadDriver, TheBuiltDesignIsTakenAsItStands) {
    const auto& r = result("post_built");
    ASSERT_NO_FATAL_FAILURE(expect_taken(result("build"), r, "a built design", "build"));
    EXPECT_EQ(cut_list_bodies(r.output), cut_list_bodies(result("post").output));
    EXPECT_GT(cut_list_bodies(r.output), 0);
    EXPECT_EQ(setups_of(out("post_built") / "cam.json"), setups_of(out("post") / "cam.json"));
}

TEST_F(ShopRoadDriver, TheNestedDesignIsMachinedAsItStandsWithABitThatFits) {
    const auto& r = result("prepare_nested");
    ASSERT_NO_FATAL_FAILURE(expect_taken(result("cut"), r, "a nested design", "cut list"));
    EXPECT_TRUE(util::contains(r.output, "\nnest: taken as it stands, 3.0 mm between its closest parts\n")) << r.output;
    EXPECT_TRUE(util::contains(r.output, "Cutout bit \xC3\x98" "3.0 mm")) << r.output;
    EXPECT_FALSE(util::contains(r.output, "closer than the cutter")) << r.output;
    // One setup per board of the nest the cut list laid out and printed.
    const auto nested = fusion::loadDesign(out("cut") / "nested.morvel.json");
    std::size_t boards = 0;
    for (const auto& occ : nested->rootComponent()->occurrences()->snapshot())
        if (util::startswith(occ->component()->name(), "Nest")) boards += occ->childOccurrences()->snapshot().size();
    host::test::reset();
    EXPECT_GT(boards, 0u);
    EXPECT_EQ(setups_of(out("prepare_nested") / "cam.json").size(), boards);
}

// Its own suite: the refusals need none of the road's runs above.
TEST(ShopRoadRefusal, ADesignThatCannotBeTakenIsRefusedInOneLine) {
    const morvel::test::TempDir dir("shop_road_refusal");
    const fs::path garbage = dir.path() / "garbage.morvel.json";
    const fs::path empty = dir.path() / "empty.morvel.json";
    const fs::path tiny = dir.path() / "tiny.morvel.json";
    const fs::path missing = dir.path() / "missing.morvel.json";
    ASSERT_TRUE(util::atomic_write(garbage, "not json"));
    fusion::saveDesign(fusion::Design::create(), empty);
    host::test::reset();
    save_run({{0, 3, "720mm"}}, tiny);  // a cabinet under the smallest one that builds
    // The line after "morvel-host SUBCOMMAND: ".
    const std::pair<fs::path, std::string> cases[] = {
        {garbage, garbage.string() + " cannot be read: "},
        {missing, missing.string() + " cannot be read: "},
        {empty, empty.string() + " has no drawn profile to build from and no built body\n"},
        {tiny, "the build of " + tiny.string() + " failed: Failed: Cabinet 1: "},
    };
    for (const char* command : {"prepare-cam", "post-gcode", "price"})
        for (const auto& [design_file, why] : cases) {
            SCOPED_TRACE(std::string(command) + " " + design_file.filename().string());
            const auto r = morvel::test::run_program({morvel::test::build_program("morvel-host").string(), command,
                                                      design_file.string(), (dir.path() / "out").string()},
                                                     false);
            EXPECT_EQ(r.status, 1) << r.output;
            EXPECT_TRUE(util::startswith(r.errors, "morvel-host " + std::string(command) + ": " + why)) << r.errors;
            EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
        }
}

}  // namespace
