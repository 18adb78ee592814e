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
//  - the cut list's nested design (nested 6 mm apart, for the cutter) is
//    machined as it stands, its boards the setups, with the bit that fits
//    the gap the nest records; a nest whose parts lie further apart than that
//    gap is machined, posted and priced at the gap it records, and a nest
//    written before the gap was recorded at the gap between its parts;
//  - a design that cannot be read, holds nothing to build or whose build
//    fails is refused by each command in one line, exit 1;
//  - the road as README.md writes it (its "Your own kitchen" block, run
//    command by command) cuts every part of the bundled kitchen and of two
//    drawn here free (one whose 3 mm and 6 mm nests differ in boards), as
//    the material-removal model of the G-code judges it on boards 0.3 mm
//    thicker than nominal, its quote, nest map and run sheet count the
//    same boards of each material, and its supplier order asks for no
//    board the shop does not stock; the same road on the cut list's 3 mm
//    nest is refused before anything is machined, and a board no cutter
//    reaches through is named NOT CUT OUT, the run failing;
//  - behind a face frame, the drawer slides' spacers are stacked of stocked
//    boards and fill the gap the frame leaves, or the build says by how much
//    they miss it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "host/core/geometry.h"
#include "host/fusion/design.h"
#include "host/fusion/exchange.h"
#include "host/fusion/sketch.h"
#include "host/core/controls.h"
#include "host/fusion/test_support_model.h"
#include "trade/naming.h"
#include "morvel/pure/standards_store/sheet_stock.h"
#include "morvel/cam/test_support_posted_run.h"
#include "testing/testing.h"
#include "util/files.h"
#include "util/format.h"
#include "util/json.h"
#include "util/paths.h"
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
        trimmed = new std::string;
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
        run("cut", {"cutlist", (out("built") / "kitchen.morvel.json").string(), out("cut").string(), "--cut-gap", "6"});
        run("prepare_nested", {"prepare-cam", (out("cut") / "nested.morvel.json").string(), out("prepare_nested").string()});
        // The cut list's nest, and the same nest with one board taken off.
        run("price_nested", {"price", (out("cut") / "nested.morvel.json").string(), out("price_nested").string()});
        *trimmed = trim_a_board(out("cut") / "nested.morvel.json", dir->path() / "trimmed.morvel.json");
        run("price_trimmed", {"price", (dir->path() / "trimmed.morvel.json").string(), out("price_trimmed").string()});
        // The nest with its parts thinned out until none lies within 2 cm of
        // another, its gap recorded and with its record taken away.
        const fs::path spread = dir->path() / "spread.morvel.json", bare = dir->path() / "bare.morvel.json";
        spread_parts(out("cut") / "nested.morvel.json", spread, bare);
        run("prepare_spread", {"prepare-cam", spread.string(), out("prepare_spread").string()});
        run("post_spread", {"post-gcode", spread.string(), out("post_spread").string()});
        run("price_spread", {"price", spread.string(), out("price_spread").string()});
        run("prepare_bare", {"prepare-cam", bare.string(), out("prepare_bare").string()});
    }
    static void TearDownTestSuite() {
        delete runs;
        delete trimmed;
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
    // The layout whose last board trim_a_board took off ("" when none had two).
    static inline std::string* trimmed = nullptr;
    static inline int trimmed_parts = 0;  // the parts that lay on the board taken off

    // The nested design `from` with the parts of each board thinned out (a
    // part within 2 cm of one kept is deleted), saved as `to`, and again
    // without the cut gap its layouts record, saved as `bare`.
    static void spread_parts(const fs::path& from, const fs::path& to, const fs::path& bare) {
        const auto nested = fusion::loadDesign(from);
        std::vector<host::Ptr<fusion::Occurrence>> layouts;
        for (const auto& occ : nested->rootComponent()->occurrences()->snapshot()) {
            if (!util::startswith(occ->component()->name(), "Nest")) continue;
            layouts.push_back(occ);
            for (const auto& board : occ->childOccurrences()->snapshot()) {
                std::vector<std::array<double, 4>> kept;
                for (const auto& b : board->component()->bRepBodies()->snapshot()) {
                    if (!b->attributes()->itemByName("morvel.features", "nest")) continue;  // the board itself
                    const auto bb = b->boundingBox();
                    const std::array<double, 4> box{bb->minPoint()->x(), bb->minPoint()->y(), bb->maxPoint()->x(),
                                                    bb->maxPoint()->y()};
                    const bool near = std::any_of(kept.begin(), kept.end(), [&](const std::array<double, 4>& k) {
                        return std::max(box[0] - k[2], k[0] - box[2]) < 2.0 && std::max(box[1] - k[3], k[1] - box[3]) < 2.0;
                    });
                    if (near)
                        b->deleteMe();
                    else
                        kept.push_back(box);
                }
            }
        }
        fusion::saveDesign(nested, to);
        for (const auto& occ : layouts)
            if (const auto a = occ->component()->attributes()->itemByName("morvel.features", "cut_gap_cm")) a->deleteMe();
        fusion::saveDesign(nested, bare);
        host::test::reset();
    }

    // The nested design `from` with the last board of its first layout of
    // two boards or more deleted, saved as `to`; that layout's name.
    static std::string trim_a_board(const fs::path& from, const fs::path& to) {
        const auto nested = fusion::loadDesign(from);
        std::string layout;
        for (const auto& occ : nested->rootComponent()->occurrences()->snapshot()) {
            const auto boards = occ->childOccurrences()->snapshot();
            if (!util::startswith(occ->component()->name(), "Nest") || boards.size() < 2) continue;
            trimmed_parts = static_cast<int>(boards.back()->bRepBodies()->snapshot().size()) - 1;  // but the board
            boards.back()->deleteMe();
            layout = occ->component()->name();
            break;
        }
        fusion::saveDesign(nested, to);
        host::test::reset();
        return layout;
    }
};

// The detailed costing sheet a price run wrote ("" when none).
std::string detailed_costing(const fs::path& run_dir) {
    for (const auto& f : morvel::test::files_in(run_dir / "home" / "Documents" / "Morvel_Takeoffs"))
        if (f.extension() == ".csv" && util::contains(util::read_file(f), "\"Model\",\"detailed\""))
            return util::read_file(f);
    return "";
}

// The sheets of each material row of a costing sheet ("Laminated MDF 18 ",
// material, thickness and finish), and the cost of one of its boards.
struct CostedRow {
    int sheets = 0;
    double per_sheet = 0.0;
};
std::map<std::string, CostedRow> costed_rows(const std::string& csv) {
    std::map<std::string, CostedRow> rows;
    const std::regex row("\n\"([^\"]*)\",([0-9.]+),\"([^\"]*)\",([0-9]+),[0-9.]+,[0-9.]+,([0-9.]+),");
    for (std::sregex_iterator it(csv.begin(), csv.end(), row), end; it != end; ++it) {
        auto& r = rows[(*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str()];
        r.sheets += std::stoi((*it)[4]);
        r.per_sheet = std::stod((*it)[5]);
    }
    return rows;
}
double material_total(const std::string& csv) {
    std::smatch m;
    return std::regex_search(csv, m, std::regex("\n\"Material total\",,,[0-9]+,,,,,([0-9.]+),")) ? std::stod(m[1])
                                                                                               : -1.0;
}

TEST_F(ShopRoadDriver, PostGcodeOnTheDrawnDesignRunsOnTheMachine) {
    const auto& r = result("post");
    ASSERT_EQ(r.status, 0) << r.errors << r.output;
    EXPECT_TRUE(util::startswith(r.output, "design: a design with sketches (3 drawn profile(s), 0 built bodies")) << r.output;
    if (const auto why = morvel::test::gcode_readers_missing(); !why.empty()) MORVEL_SKIP_FOR_WANT_OF(why);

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
        // Every board is named once, by the name its nest map page prints:
        // neither its layout nor its setup beside it, nor the count the host
        // keeps a second layout's Sheet_1 apart by.
        EXPECT_FALSE(std::regex_search(sheet, std::regex("Sheet_[0-9]+"))) << sheet;
        EXPECT_FALSE(std::regex_search(sheet, std::regex(" - (layout|setup) "))) << sheet;
        EXPECT_TRUE(std::regex_search(sheet, std::regex("\n[^ \n]+_Sheet[0-9]+ \\(program [0-9]+\\.\\.\\)\n"))) << sheet;
        const fs::path labels = fs::weakly_canonical(folder / m[1].str());
        const fs::path map = fs::weakly_canonical(folder / m[2].str());
        EXPECT_EQ(labels.parent_path(), fs::weakly_canonical(takeoffs));
        EXPECT_EQ(map.parent_path(), fs::weakly_canonical(takeoffs));
        EXPECT_NE(labels.filename().string().find("_labels_"), std::string::npos);
        ASSERT_TRUE(fs::is_regular_file(labels));
        ASSERT_TRUE(fs::is_regular_file(map));
        const std::regex heading("\n[^ \n]+_Sheet[0-9]+ \\(");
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
    // The boards prepare-cam cuts of the same design: one setup each.
    ASSERT_EQ(result("prepare").status, 0) << result("prepare").errors;
    EXPECT_EQ(setups_of(out("prepare") / "cam.json").size(), static_cast<std::size_t>(boards));
    // The customer's sheet names the design by its file name, no path.
    EXPECT_TRUE(util::contains(detailed, "\n\"Priced on\",\"the ")) << detailed;
    EXPECT_TRUE(util::contains(detailed, " board(s) nested for ")) << detailed;
    EXPECT_TRUE(util::contains(detailed, " nested for second.morvel.json\"")) << detailed;
}

// A nest taken as it stands is priced board for board: one board taken off
// it lowers the material by that board's cost, and the rest stay as priced.
TEST_F(ShopRoadDriver, ANestIsPricedBoardForBoardAsItStands) {
    ASSERT_FALSE(trimmed->empty()) << "no layout of the nest had two boards";
    for (const char* key : {"price_nested", "price_trimmed"})
        ASSERT_EQ(result(key).status, 0) << key << "\n" << result(key).errors << result(key).output;
    const std::string whole = detailed_costing(out("price_nested")), less = detailed_costing(out("price_trimmed"));
    ASSERT_FALSE(whole.empty());
    ASSERT_FALSE(less.empty());
    EXPECT_TRUE(util::contains(whole, "\n\"Priced on\",\"the ")) << whole;
    auto rows = costed_rows(whole);
    const auto rows_less = costed_rows(less);
    ASSERT_EQ(rows.size(), rows_less.size()) << whole << less;
    // Exactly one row lost exactly one board, the layout's.
    double per_sheet = 0.0;
    int changed = 0;
    for (auto& [key, row] : rows) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(rows_less.count(key));
        if (row.sheets == rows_less.at(key).sheets) continue;
        ++changed;
        EXPECT_EQ(rows_less.at(key).sheets, row.sheets - 1);
        EXPECT_TRUE(util::startswith(*trimmed, "Nest - " + key.substr(0, key.find(' ')))) << *trimmed;
        per_sheet = row.per_sheet;
    }
    EXPECT_EQ(changed, 1);
    EXPECT_GT(per_sheet, 0.0);
    EXPECT_NEAR(material_total(whole) - material_total(less), per_sheet, 0.005);
    // The parts of the board taken off are on no board now: said, not priced.
    EXPECT_GT(trimmed_parts, 0);
    EXPECT_FALSE(util::contains(result("price_nested").output, "on no board of the nest"));
    EXPECT_TRUE(util::contains(result("price_trimmed").output,
                               "\n" + std::to_string(trimmed_parts) +
                                   " part(s) on no board of the nest are not in the material cost\n"))
        << result("price_trimmed").output;
}

// A board whose stock its name no longer tells is not priced on a guess:
// the run names it and fails, writing no quote.
TEST_F(ShopRoadDriver, ABoardWhoseStockCannotBeReadIsNotPricedOnAGuess) {
    ASSERT_EQ(result("cut").status, 0) << result("cut").errors;
    const auto nested = fusion::loadDesign(out("cut") / "nested.morvel.json");
    std::string board;
    for (const auto& occ : nested->rootComponent()->occurrences()->snapshot()) {
        if (!util::startswith(occ->component()->name(), "Nest") || !board.empty()) continue;
        const auto sheet = occ->childOccurrences()->snapshot().front();
        sheet->component()->bRepBodies()->snapshot().front()->name("Board");
        board = occ->component()->name() + " / " + sheet->component()->name();
    }
    ASSERT_FALSE(board.empty());
    fusion::saveDesign(nested, dir->path() / "unnamed.morvel.json");
    host::test::reset();
    const auto r = morvel::test::run_program({morvel::test::build_program("morvel-host").string(), "price",
                                              (dir->path() / "unnamed.morvel.json").string(),
                                              out("price_unnamed").string()},
                                             false);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_TRUE(util::startswith(r.errors, "morvel-host price: " + board + ": its material, thickness or size cannot be "
                                                                           "read from the board"))
        << r.errors;
    for (const auto& f : morvel::test::files_in(out("price_unnamed") / "home" / "Documents" / "Morvel_Takeoffs"))
        EXPECT_EQ(f.filename().string().find("_quote_"), std::string::npos) << f;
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
    EXPECT_TRUE(util::contains(r.output, "\nnest: taken as it stands, cut gap 6.0 mm as recorded with it\n")) << r.output;
    EXPECT_TRUE(util::contains(r.output, "Cutout bit \xC3\x98" "6.0 mm")) << r.output;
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

// The nest records the gap it was packed with: a nest whose parts lie
// further apart than that gap is machined, posted and priced at it, not at
// the gap between its parts (which would choose a cutter too wide for the
// nest the shop packed); a nest written before the gap was recorded is
// measured as before.
TEST_F(ShopRoadDriver, ANestIsCutAtTheGapItRecordsNotTheGapBetweenItsParts) {
    const std::string recorded = "\nnest: taken as it stands, cut gap 6.0 mm as recorded with it\n";
    for (const char* key : {"prepare_spread", "post_spread"}) {
        const auto& r = result(key);
        ASSERT_EQ(r.status, 0) << key << r.errors << r.output;
        EXPECT_TRUE(util::contains(r.output, recorded)) << key << r.output;
    }
    EXPECT_TRUE(util::contains(result("prepare_spread").output, "Cutout bit \xC3\x98" "6.0 mm"))
        << result("prepare_spread").output;
    // Every cut-out the machine runs is cut with the 6 mm end mill.
    const auto cam = nlohmann::json::parse(util::read_file(out("post_spread") / "cam.json"));
    int cutouts = 0;
    for (const auto& setup : cam.at("setups"))
        for (const auto& op : setup.at("operations")) {
            if (!util::contains(op.at("name").get<std::string>(), "Cutout") || op.at("toolpath").is_null()) continue;
            ++cutouts;
            EXPECT_NEAR(op.at("toolpath").at("tool_diameter").get<double>(), 0.6, 1e-9) << op.at("name");
        }
    EXPECT_GT(cutouts, 0);
    const auto& price = result("price_spread");
    ASSERT_EQ(price.status, 0) << price.errors << price.output;
    EXPECT_TRUE(util::contains(price.output, "as it stands (cut gap 6 mm), ")) << price.output;
    // Without the record, the parts' own gap, which the thinning widened.
    const auto& bare = result("prepare_bare");
    std::smatch m;
    const std::string text = bare.output;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("\nnest: taken as it stands, ([0-9.]+) mm between its closest "
                                                      "parts \\(no cut gap recorded with it\\)\n")))
        << bare.errors << bare.output;
    EXPECT_GE(std::stod(m[1]), 20.0) << bare.output;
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
    save_run({{0, 60, "MO"}}, tiny);  // a tower with no height: too low for its zones, it fails
    const fs::path narrow = dir.path() / "narrow.morvel.json";
    save_run({{0, 3, "720mm"}}, narrow);  // its one cabinet under the least that builds: refused
    // The line after "morvel-host SUBCOMMAND: ".
    const std::pair<fs::path, std::string> cases[] = {
        {garbage, "not a design file: " + garbage.string() + " (it is not JSON from line 1"},
        {missing, "cannot read " + missing.string() + ": No such file or directory\n"},
        {empty, empty.string() + " has no drawn profile to build from and no built body\n"},
        {tiny, "the build of " + tiny.string() + " failed: Cabinet 1: "},
        {narrow, "the build of " + narrow.string() + " built no cabinet: Cabinet 1: it is drawn 3.0 cm wide"},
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
            // The file is named once.
            EXPECT_EQ(r.errors.find(design_file.string()), r.errors.rfind(design_file.string())) << r.errors;
        }
}

// ---- the road as the README writes it

// The commands of README.md's "Your own kitchen" block, each as its words
// (the comment after "#" left out), "$H" standing for the program.
std::vector<std::vector<std::string>> readme_road() {
    const std::string readme = util::read_file(util::addin_root() / "README.md");
    const auto section = readme.find("\n## Your own kitchen");
    const auto open = readme.find("```sh\n", section);
    const auto close = readme.find("\n```", open + 6);
    std::vector<std::vector<std::string>> commands;
    if (section == std::string::npos || open == std::string::npos || close == std::string::npos) return commands;
    for (const auto& line : util::split(readme.substr(open + 6, close - open - 6), "\n")) {
        if (!util::startswith(line, "$H ")) continue;
        std::vector<std::string> words;
        for (const auto& w : util::split(util::strip(line.substr(0, line.find(" #"))), " "))
            if (!w.empty()) words.push_back(w);
        commands.push_back(words);
    }
    return commands;
}

// A command of the road run as a process in `dir` (the kitchen under test
// there as my-kitchen.morvel.json), with HOME in `dir`; `post-gcode` writes
// the laid bodies the simulation judges its files against.
morvel::test::RunResult run_road_command(const fs::path& dir, std::vector<std::string> words,
                                         const fs::path& settings = {}) {
    std::vector<std::string> argv{"env", "HOME=" + (dir / "home").string()};
    if (!settings.empty()) argv.push_back("MORVEL_SETTINGS_DIR=" + settings.string());
    for (auto& w : words) argv.push_back(w == "$H" ? morvel::test::build_program("morvel-host").string() : w);
    if (words.size() > 1 && words[1] == "post-gcode") argv.push_back("--laid-bodies");
    return morvel::test::run_program(argv, false, dir);
}

// The OUTDIR the road gives the subcommand `sub` ("" when it has none).
std::string road_outdir(const std::vector<std::vector<std::string>>& road, const std::string& sub) {
    for (const auto& c : road)
        if (c.size() >= 4 && c[1] == sub) return c[3];
    return "";
}

// The boards of the nest map: every board of the nested design's layouts.
std::size_t nest_map_boards(const fs::path& nested) {
    const auto design = fusion::loadDesign(nested);
    std::size_t boards = 0;
    for (const auto& occ : design->rootComponent()->occurrences()->snapshot())
        if (util::startswith(occ->component()->name(), "Nest")) boards += occ->childOccurrences()->snapshot().size();
    host::test::reset();
    return boards;
}

// The test's second kitchen: a drawer unit, an 18 mm door unit, a tall
// unit and a fridge surround, whose 50 mm leg the 22 mm flutes of the 6 mm
// end mill do not reach through.
const std::vector<Box> kFridgeKitchen = {
    {0, 60, "720mm 3D"}, {60, 140, "720mm T18 2DR"}, {140, 200, "2100mm 4 shelf DR"}, {200, 270, "2200mm F400"}};

// A third kitchen: drawers, a single door, two tall units and a double door
// unit, whose 6 mm nest needs one board of back panels more than the cut
// list's 3 mm nest of it (13 boards against 14).
const std::vector<Box> kTwoNestsKitchen = {{0, 50, "720mm 3D"},          {50, 100, "720mm DR"},
                                           {100, 160, "2100mm 4 shelf DR"}, {160, 220, "720mm 2D"},
                                           {220, 300, "720mm 2DR"},        {300, 360, "2100mm 4 shelf DR"}};

// A face-framed cabinet of a drawn run (60 deep): its x extent, its codes,
// and where a partition splits it (0: none) with its right compartment's codes.
struct FramedBox {
    double x0, x1;
    const char* codes;
    double split;
    const char* right;
};

// Drawer cabinets behind 38.1 mm stiles, which stand proud of the 16 mm
// carcass sides by 22.1 mm, of a divider by 11.05 mm (19.05 mm each side of
// it against its 8 mm half), of an 18 mm carcass (T18) by 20.1 mm: no
// board's thickness.
const std::vector<FramedBox> kFramedKitchen = {
    {0, 45, "720mm 3D FF", 0, nullptr},
    {45, 105, "720mm 4D FF", 0, nullptr},
    {105, 195, "720mm 3D FF", 150, "2D"},
    {195, 255, "720mm 3D FF T18", 0, nullptr},
    {255, 375, "720mm 2D FF", 315, "3D"},
};

void save_framed_run(const std::vector<FramedBox>& boxes, const fs::path& file) {
    auto design = fusion::Design::create();
    design->designIntent(fusion::DesignIntentTypes::HybridDesignIntentType);
    auto root = design->rootComponent();
    auto sk = root->sketches()->add(root->xYConstructionPlane());
    sk->name("Base run");
    auto text = [&](const char* codes, double x) {
        auto in = sk->sketchTexts()->createInput2(codes, 2.0);
        in->setAsMultiLine(Point3D::create(x + 4, 10, 0), Point3D::create(x + 24, 13, 0),
                           fusion::HorizontalAlignments::LeftHorizontalAlignment,
                           fusion::VerticalAlignments::BottomVerticalAlignment, 0);
        sk->sketchTexts()->add(in);
    };
    for (const FramedBox& b : boxes) {
        auto lines = sk->sketchCurves()->sketchLines();
        lines->addTwoPointRectangle(Point3D::create(b.x0, 0, 0), Point3D::create(b.x1, 60, 0));
        text(b.codes, b.x0);
        if (b.split > 0) {
            lines->addByTwoPoints(Point3D::create(b.split, 0, 0), Point3D::create(b.split, 60, 0))->isConstruction(true);
            text(b.right, b.split);
        }
    }
    fusion::saveDesign(design, file);
    host::test::reset();
}

// Boards per stock code ("Laminated-MDF-18mm"), as each paper of the road counts them.
using BoardsByStock = std::map<std::string, int>;
// The run sheet's board headings.
BoardsByStock run_sheet_boards(const std::string& sheet) {
    BoardsByStock out;
    const std::regex heading("\n([^ \n]+)_Sheet[0-9]+ \\(");
    for (std::sregex_iterator it(sheet.begin(), sheet.end(), heading), end; it != end; ++it) ++out[(*it)[1].str()];
    return out;
}
// The detailed quote's sheets per material row of its costing sheet.
BoardsByStock quoted_boards(const std::string& csv) {
    BoardsByStock out;
    const std::regex row("\n\"([^\"]*)\",([0-9.]+),\"([^\"]*)\",([0-9]+),");
    for (std::sregex_iterator it(csv.begin(), csv.end(), row), end; it != end; ++it)
        out[morvel::naming::stock_tag(morvel::naming::nest_layout_name(
            (*it)[1].str(), std::stod((*it)[2]), "mm", (*it)[3].str()))] += std::stoi((*it)[4]);
    return out;
}
// The nest map's pages, one board each, by the code in the page's title
// (shortened with "…" when long: taken as the one code of `codes` it begins).
BoardsByStock nest_map_pages(const fs::path& map, const BoardsByStock& codes) {
    BoardsByStock out;
    const int pages = std::stoi(morvel::test::info_field(morvel::test::run_program({"pdfinfo", map.string()}).output, "Pages"));
    for (int page = 1; page <= pages; ++page) {
        const auto text = morvel::test::run_program(
            {"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), map.string(), "-"}).output;
        std::smatch m;
        if (!std::regex_search(text, m, std::regex("Nest Map \xE2\x80\x94 ([^\n]*?)(\xE2\x80\xA6)?_Sheet[0-9]+"))) {
            ++out["page " + std::to_string(page) + " without a board"];
            continue;
        }
        std::string code = m[1].str();
        for (const auto& [full, n] : codes)
            if (m[2].matched ? util::startswith(full, code) : full == code) code = full;
        ++out[code];
    }
    return out;
}

// The sheet lines of the supplier order a cut list wrote in `cut` whose
// thickness the shop's material list does not hold, one a line ("" when
// every sheet is stocked), and the sheet lines counted.
std::string unstocked_order_sheets(const fs::path& cut, int& sheet_lines) {
    sheet_lines = 0;
    fs::path csv;
    for (const auto& f : morvel::test::files_in(cut))
        if (util::contains(f.filename().string(), "_order_") && f.extension() == ".csv") csv = f;
    if (csv.empty()) return "no supplier order in " + cut.string();
    const std::string text = util::read_file(csv);
    const auto stocked = morvel::sheet_stock::stocked_thicknesses_cm();
    std::string out;
    const std::regex line("\n\"([^\"\n]*?) ([0-9.]+)mm( [^\"\n]*)?\",\"[^\"\n]*\",\"[^\"\n]*\",[0-9]+,\"sheet\\(s\\)\"");
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
        ++sheet_lines;
        if (!morvel::sheet_stock::is_stocked(std::stod((*it)[2]) / 10.0, stocked)) out += (*it)[0].str().substr(1) + "\n";
    }
    if (util::contains(text, "Not ordered:")) out += "a stock not ordered:\n" + text;
    return out;
}

// What a board's program cuts of its tabs: the tabs its cut-outs and
// common lines rise over (a feed up, then down), and the straight strokes
// of its tab-removal passes longer than a tab's slope (mm, to 0.1 mm, in
// ascending order; a joint's pass along two edges is two strokes, and a
// pass ends where the tool rises, the next pass along its line entered
// there).
struct TabsCut {
    std::size_t tabs = 0;
    std::vector<double> strokes_mm;
};
TabsCut tabs_cut(const std::vector<morvel::gcode_sim::Move>& moves) {
    TabsCut out;
    std::set<std::pair<long, long>> tops;
    bool rising = false;
    std::optional<std::pair<double, double>> heading;  // the stroke's direction
    auto end_stroke = [&] { heading.reset(); };
    for (const auto& m : moves) {
        const double dx = m.x1 - m.x0, dy = m.y1 - m.y0, len = std::hypot(dx, dy);
        if (util::startswith(m.op, "Tab removal")) {
            rising = false;
            if (m.rapid) {
                end_stroke();
                continue;
            }
            if (len < 1e-6) {
                if (m.z1 > m.z0 + 1e-6) end_stroke();
                continue;
            }
            const std::pair<double, double> dir{dx / len, dy / len};
            if (!heading || std::abs(dir.first - heading->first) + std::abs(dir.second - heading->second) > 1e-3)
                out.strokes_mm.push_back(0.0);
            heading = dir;
            out.strokes_mm.back() += len;
            continue;
        }
        end_stroke();
        const bool cutting = !m.rapid && (util::startswith(m.op, "Cutout") || util::startswith(m.op, "Common line"));
        if (cutting && rising && len > 1e-6 && m.z1 < m.z0 - 1e-6)
            tops.insert({std::lround(m.x0 * 100), std::lround(m.y0 * 100)});
        rising = cutting && len > 1e-6 && m.z1 > m.z0 + 1e-6;
    }
    out.tabs = tops.size();
    std::erase_if(out.strokes_mm, [](double v) { return v < 10.0; });
    for (auto& v : out.strokes_mm) v = std::round(v * 10) / 10;
    std::sort(out.strokes_mm.begin(), out.strokes_mm.end());
    return out;
}
// The removal pass lengths of the tab table of each sheet of a CAM
// diagnostic (mm, ascending), by its setup's name.
std::map<std::string, std::vector<double>> planned_tabs(const std::string& diagnostic) {
    std::map<std::string, std::vector<double>> out;
    std::string sheet;
    const std::regex row("^ +\\S+ \\| +[-0-9.]+, *[-0-9.]+ \\| +\\S+ \\| +([0-9.]+) \\| (\\+|-)[XY]$");
    for (const auto& line : util::split(diagnostic, "\n")) {
        if (util::startswith(line, "Sheet: ")) sheet = line.substr(7), out[sheet];
        std::smatch m;
        if (!sheet.empty() && std::regex_match(line, m, row)) out[sheet].push_back(std::stod(m[1]));
    }
    for (auto& [name, lengths] : out) std::sort(lengths.begin(), lengths.end());
    return out;
}

class ReadmeRoad : public ::testing::TestWithParam<const char*> {};

// The road run word for word: every command succeeds, and what the nested
// design's road posted cuts every part of every board of the nest map free
// on a board 0.3 mm thicker, cutting into no part, every hole right, every
// tab-removal pass through a tab still standing, no rapid into a sliver,
// no cut within a cutter's width of a part once it is free; every
// board is on the run sheet and none is left uncut. The cut list's own 3 mm
// nest of the same kitchen is refused by prepare-cam and post-gcode before
// anything is machined, with the command that mends it.
TEST_P(ReadmeRoad, CutsEveryPartOfEveryBoardFree) {
    if (const auto why = morvel::test::gcode_readers_missing(); !why.empty()) MORVEL_SKIP_FOR_WANT_OF(why);
    const auto road = readme_road();
    ASSERT_EQ(road.size(), 5u) << "README.md's road has changed: " << road.size() << " command(s)";
    const morvel::test::TempDir dir(std::string("readme_road_") + GetParam());
    const std::string kitchen = GetParam();
    if (kitchen == "bundled")
        fs::copy_file(util::addin_root() / "examples" / "kitchen.morvel.json", dir.path() / "my-kitchen.morvel.json");
    else if (kitchen == "framed")
        save_framed_run(kFramedKitchen, dir.path() / "my-kitchen.morvel.json");
    else
        save_run(kitchen == "fridge" ? kFridgeKitchen : kTwoNestsKitchen, dir.path() / "my-kitchen.morvel.json");
    std::map<std::string, std::string> printed;  // each command's output, by its subcommand
    for (const auto& command : road) {
        const auto r = run_road_command(dir.path(), command);
        ASSERT_EQ(r.status, 0) << util::join(command, " ") << "\n" << r.errors << r.output;
        printed[command[1]] = r.output;
    }
    std::smatch diagnostic;
    ASSERT_TRUE(std::regex_search(printed["prepare-cam"], diagnostic, std::regex("Diagnostic written to ([^\n]+)\n")))
        << printed["prepare-cam"];
    const auto planned = planned_tabs(util::read_file(diagnostic[1].str()));

    const fs::path cut = dir.path() / road_outdir(road, "cutlist");
    const fs::path nc = dir.path() / road_outdir(road, "post-gcode");
    const std::size_t boards = nest_map_boards(cut / "nested.morvel.json");
    const auto posted = morvel::gcode_sim::read_posted_run(nc);
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->jobs.size(), boards);
    std::size_t parts = 0;
    for (const auto& [setup, job] : posted->jobs) {
        SCOPED_TRACE(setup);
        EXPECT_TRUE(std::any_of(job.files.begin(), job.files.end(), [](const fs::path& f) {
            return util::contains(f.stem().string(), "cutout");
        })) << "no cut-out posted";
        std::string errors;
        const auto moves = morvel::gcode_sim::moves_of(job.files, posted->tool_table, errors);
        EXPECT_EQ(errors, "");
        const auto r = morvel::gcode_sim::simulate(job.sheet, moves, morvel::gcode_sim::road_options(*posted));
        EXPECT_EQ(r.text(), "");
        parts += job.sheet.parts.size();
        // The tabs prepare-cam says the board has are the tabs its program
        // cuts round, and the removal strokes run within the length the tab
        // rows of the diagnostic give them (the tab's width and 5 mm each
        // side).
        const auto cut_tabs = tabs_cut(moves);
        std::smatch said;
        ASSERT_TRUE(std::regex_search(printed["prepare-cam"], said,
                                      std::regex(std::regex_replace(setup, std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&") +
                                                 ": ([0-9]+) tabs?, each cut free by a removal pass")))
            << printed["prepare-cam"];
        EXPECT_EQ(std::stoul(said[1]), cut_tabs.tabs);
        // One stroke per tab row, no longer than its row, fed only from
        // where it first meets what stands of the tabs on its way to where
        // it last does, the kerf beyond cut through already: most of them
        // through their whole tab (its width and the cutter's) and within a
        // millimetre of it (a joint's runs on across the gap; a pass whose
        // way reaches into the next tab along its line takes a share of
        // it, and that tab's pass the rest).
        const auto& rows = planned.at(setup);
        ASSERT_EQ(cut_tabs.strokes_mm.size(), rows.size());
        std::size_t over_tab = 0;
        for (const double v : cut_tabs.strokes_mm) {
            EXPECT_LE(v, rows.back() + 0.05);
            over_tab += v >= 15.95 && v <= 17.0 ? 1 : 0;
        }
        EXPECT_GE(2 * over_tab, rows.size()) << "most removal passes feed only over their tab";
    }
    EXPECT_GT(parts, boards);
    const std::string sheet = util::read_file(posted->folder / "RUN-ORDER.txt");
    const std::regex heading("\n[^ \n]+_Sheet[0-9]+ \\(");
    EXPECT_EQ(static_cast<std::size_t>(std::distance(std::sregex_iterator(sheet.begin(), sheet.end(), heading),
                                                     std::sregex_iterator())),
              boards)
        << sheet;
    EXPECT_FALSE(util::contains(sheet, "NOT CUT OUT")) << sheet;
    // The shop's papers and the customer's quote count one number of boards
    // per material: the quote's sheets, the nest map's pages, the run sheet's boards.
    const auto run_boards = run_sheet_boards(sheet);
    std::string costing;
    for (const auto& f : morvel::test::files_in(dir.path() / road_outdir(road, "price") / "home" / "Documents" / "Morvel_Takeoffs"))
        if (f.extension() == ".csv" && util::contains(util::read_file(f), "\"Model\",\"detailed\"")) costing = util::read_file(f);
    EXPECT_EQ(quoted_boards(costing), run_boards) << costing;
    fs::path map;
    for (const auto& f : morvel::test::files_in(cut))
        if (util::contains(f.filename().string(), "_nestmap_")) map = f;
    ASSERT_FALSE(map.empty());
    EXPECT_EQ(nest_map_pages(map, run_boards), run_boards);
    // The supplier order asks only for sheets the shop stocks.
    int sheet_lines = 0;
    EXPECT_EQ(unstocked_order_sheets(cut, sheet_lines), "");
    EXPECT_GT(sheet_lines, 0);
    // The fridge surround's 50 mm leg is cut out, with the long 6 mm cutter,
    // and so is an 18 mm board.
    if (kitchen == "bundled" || kitchen == "fridge") {
        EXPECT_TRUE(std::regex_search(sheet, std::regex("\n  [0-9]+  [^\n]*50mm_Sheet[0-9]+_[^\n]*cutout[^\n]*55 mm flutes")))
            << sheet;
    }
    EXPECT_TRUE(std::regex_search(sheet, std::regex("\n  [0-9]+  [^\n]*18mm[^\n]*_Sheet[0-9]+_[^\n]*cutout"))) << sheet;

    // The same kitchen nested for a saw (the road without --cut-gap).
    auto saw_cut = road[1];
    saw_cut.erase(std::find(saw_cut.begin(), saw_cut.end(), "--cut-gap"), saw_cut.end());
    saw_cut.back() = "out/saw";
    ASSERT_EQ(saw_cut.size(), 4u);
    ASSERT_EQ(run_road_command(dir.path(), saw_cut).status, 0);
    // This kitchen's saw nest is another nest than the one the road cut and priced.
    if (kitchen == "two_nests") {
        EXPECT_NE(nest_map_boards(dir.path() / "out" / "saw" / "nested.morvel.json"), boards);
    }
    for (const char* sub : {"prepare-cam", "post-gcode"}) {
        SCOPED_TRACE(sub);
        const auto r = run_road_command(dir.path(), {"$H", sub, "out/saw/nested.morvel.json", "out/saw_run"});
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_TRUE(std::regex_match(r.errors, std::regex(std::string("morvel-host ") + sub +
                                                          ": \\S+_Sheet[0-9]+ (\\(and [0-9]+ more\\) )?cannot be cut out: "
                                                          "the board is [0-9.]+ mm thick and its parts lie 3 mm apart, "
                                                          "[^\n]*; nest it again: morvel-host cutlist BUILT_DESIGN OUTDIR "
                                                          "--cut-gap 6\n")))
            << r.errors;
        EXPECT_FALSE(fs::exists(dir.path() / "out" / "saw_run" / "cam.json"));
        for (const auto& f : morvel::test::files_in(dir.path() / "out" / "saw_run")) EXPECT_NE(f.extension(), ".nc") << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Kitchens, ReadmeRoad, ::testing::Values("bundled", "fridge", "two_nests", "framed"));

// A nest with a board no cutter of the tool libraries reaches through (60 mm
// against the longest flutes, 55 mm) beside an 18 mm board that is cut out:
// the run goes on, the thick board is NOT CUT OUT at its place on the run
// sheet with why, and both commands fail.
TEST(ShopRoadUncut, ABoardNoCutterReachesThroughIsNamedAndTheRunFails) {
    const morvel::test::TempDir dir("shop_road_uncut");
    const fs::path file = dir.path() / "thick.morvel.json";
    {
        auto design = fusion::Design::create();
        design->designIntent(fusion::DesignIntentTypes::HybridDesignIntentType);
        auto root = design->rootComponent();
        const std::pair<const char*, double> stocks[] = {{"Nest - Test MDF 18mm", 1.8}, {"Nest - Test MDF 60mm", 6.0}};
        double x0 = 0;
        for (const auto& [name, t] : stocks) {
            auto lay = root->occurrences()->addNewComponent(host::core::Matrix3D::create());
            lay->component()->name(name);
            auto board = lay->component()->occurrences()->addNewComponent(host::core::Matrix3D::create());
            board->component()->name("Sheet_1");
            host::testing_model::box_body(board->component(), x0, 0, x0 + 244, 122, 0, t, "Sheet_1_Board");
            auto part = host::testing_model::box_body(board->component(), x0 + 10, 10, x0 + 70, 50, t, t, "Shelf");
            const util::OrderedJson rec{{"rotated", false}, {"turns", 0}, {"name", "Shelf"},
                                        {"bmin", {0.0, 0.0, 0.0}}, {"bmax", {60.0, 40.0, t}}};
            part->attributes()->add("morvel.features", "nest", util::compact_json(rec));
            x0 += 300;
        }
        fusion::saveDesign(design, file);
        host::test::reset();
    }
    const auto prepare = run_road_command(dir.path(), {"$H", "prepare-cam", file.string(), "out/cam"});
    EXPECT_EQ(prepare.status, 1) << prepare.output;
    EXPECT_EQ(prepare.errors, "morvel-host prepare-cam: Test-MDF-60mm_Sheet01: NOT CUT OUT - no cutter of the tool "
                              "libraries reaches 60.5 mm, the board is 60 mm\n");

    const auto post = run_road_command(dir.path(), {"$H", "post-gcode", file.string(), "out/nc"});
    EXPECT_EQ(post.status, 1) << post.output;
    EXPECT_TRUE(util::contains(post.output, "_Sheet01: NOT CUT OUT - no cutter of the tool libraries reaches 60.5 mm"))
        << post.output;
    const auto posted = morvel::gcode_sim::read_posted_run(dir.path() / "out" / "nc");
    ASSERT_TRUE(posted);
    const std::string sheet = util::read_file(posted->folder / "RUN-ORDER.txt");
    // Both boards in posting order; the thin one cut out, the thick one not.
    const std::regex listing(
        "\nTest-MDF-18mm_Sheet01 \\(program [0-9]+\\.\\.\\)\n(  [^\n]*\n)*  [0-9]+  [^\n]*cutout[^\n]*OK\n"
        "Test-MDF-60mm_Sheet01 [^\n]*\n(  [0-9][^\n]*\n)*"
        "  NOT CUT OUT: no cutter of the tool libraries reaches 60.5 mm, the board is 60 mm\n");
    EXPECT_TRUE(std::regex_search(sheet, listing)) << sheet;
    EXPECT_TRUE(util::contains(sheet, "\nNOT CUT OUT: 1 of 2 board(s), their parts left in the board: Test-MDF-60mm_Sheet01\n"))
        << sheet;
}

// ---- face frames on the shop's stock

// Every spacer a drawer slide sits on behind a face frame is built of
// boards of the thicknesses the shop stocks, one part a layer; the stack
// fills the gap between the panel and the stile's edge to 0.1 mm or the
// build's summary says by how much it misses; no drawer box runs into a
// spacer; and the supplier order asks for no board the shop does not stock.
TEST(ShopRoadFaceFrames, SlideSpacersAndTheOrderKeepToTheStockedThicknesses) {
    const morvel::test::TempDir dir("shop_road_face_frames");
    save_framed_run(kFramedKitchen, dir.path() / "framed.morvel.json");
    const auto built = run_road_command(dir.path(), {"$H", "build", "framed.morvel.json", "out/built"});
    ASSERT_EQ(built.status, 0) << built.errors << built.output;
    const auto cut =
        run_road_command(dir.path(), {"$H", "cutlist", "out/built/kitchen.morvel.json", "out/cut", "--cut-gap", "6"});
    ASSERT_EQ(cut.status, 0) << cut.errors << cut.output;

    const auto stocked = morvel::sheet_stock::stocked_thicknesses_cm();
    auto extent = [](const auto& b) { return host::testing_model::box_of(b->boundingBox()); };
    auto overlap = [](const util::WorldBox& a, const util::WorldBox& b) {
        for (int k = 0; k < 3; ++k)
            if (a[k + 3] <= b[k] + 1e-6 || b[k + 3] <= a[k] + 1e-6) return false;
        return true;
    };
    const auto design = fusion::loadDesign(dir.path() / "out" / "built" / "kitchen.morvel.json");
    const std::regex spacer_name("((Comp[0-9]+_)?Drawer_Slide_Spacer_([LR]))[0-9]*");
    int stacks = 0, stacked = 0, said = 0;
    for (const auto& comp : design->allComponents()->snapshot()) {
        std::map<std::string, std::vector<util::WorldBox>> layers;  // by the spacer's name
        std::vector<util::WorldBox> stiles, spacers, boxes;
        for (const auto& b : comp->bRepBodies()->snapshot()) {
            const std::string n = b->name();
            std::smatch m;
            if (std::regex_match(n, m, spacer_name)) {
                layers[m[1].str()].push_back(extent(b));
                spacers.push_back(extent(b));
            } else if (util::startswith(n, "Face_Frame_Stile")) {
                stiles.push_back(extent(b));
            } else if (util::contains(n, "Drawer_") && !util::contains(n, "Front")) {
                boxes.push_back(extent(b));
            }
        }
        for (const auto& [name, parts] : layers) {
            SCOPED_TRACE(comp->name() + " " + name);
            ++stacks;
            stacked += parts.size() > 1;
            double lo = parts[0][0], hi = parts[0][3];
            for (const auto& e : parts) {
                const double t = e[3] - e[0];
                EXPECT_TRUE(morvel::sheet_stock::is_stocked(t, stocked))
                    << t * 10 << " mm is no stocked thickness (" << morvel::sheet_stock::list_text_mm(stocked) << ")";
                lo = std::min(lo, e[0]);
                hi = std::max(hi, e[3]);
            }
            // The gap: from the panel's face to the edge of the stile before it.
            const bool left = name.back() == 'L';
            const double face = left ? lo : hi;
            double gap = -1;
            for (const auto& st : stiles)
                if (st[0] - 1e-6 <= face && face <= st[3] + 1e-6) gap = left ? st[3] - face : face - st[0];
            ASSERT_GT(gap, 0.05) << "no stile in front of the spacer's panel";
            if (std::abs((hi - lo) - gap) > 0.01 + 1e-6) {
                ++said;
                const std::string line = comp->name() + ": " + name + " is ";
                EXPECT_TRUE(util::contains(built.output, line) &&
                            util::contains(built.output, util::format("where the face frame leaves %g mm",
                                                                      std::round(gap * 1000) / 100)))
                    << "the stack of " << (hi - lo) * 10 << " mm for the " << gap * 10 << " mm gap is not said:\n"
                    << built.output;
            }
        }
        for (const auto& box : boxes)
            for (const auto& sp : spacers) EXPECT_FALSE(overlap(box, sp)) << comp->name() << ": a drawer box runs into a spacer";
    }
    EXPECT_GE(stacks, 12);
    EXPECT_GT(stacked, 0) << "no spacer stacked of two boards or more";
    EXPECT_GT(said, 0) << "no stack that misses its gap: the summary's line is not seen";
    host::test::reset();

    int sheet_lines = 0;
    EXPECT_EQ(unstocked_order_sheets(dir.path() / "out" / "cut", sheet_lines), "");
    EXPECT_GT(sheet_lines, 0);
}

// A carcass of a board the shop does not stock (T12, beside the stocked 6 mm
// back and 18 mm fronts): no sheet of it is ordered, the order lists it
// apart and the cut list's summary says so.
TEST(ShopRoadFaceFrames, ABoardTheShopDoesNotStockIsNotOrderedAndTheCutListSaysSo) {
    const morvel::test::TempDir dir("shop_road_unstocked");
    save_run({{0, 60, "720mm 3D T12"}}, dir.path() / "t12.morvel.json");
    ASSERT_EQ(run_road_command(dir.path(), {"$H", "build", "t12.morvel.json", "out/built"}).status, 0);
    const auto cut = run_road_command(dir.path(), {"$H", "cutlist", "out/built/kitchen.morvel.json", "out/cut"});
    ASSERT_EQ(cut.status, 0) << cut.errors << cut.output;
    EXPECT_TRUE(util::contains(cut.output, "Supplier Order: not ordered, of a thickness the shop does not stock: "
                                           "Laminated Plywood 12mm"))
        << cut.output;
    int sheet_lines = 0;
    const std::string unstocked = unstocked_order_sheets(dir.path() / "out" / "cut", sheet_lines);
    EXPECT_TRUE(util::startswith(unstocked, "a stock not ordered:\n")) << unstocked;
    EXPECT_TRUE(util::contains(unstocked, "\n\"Laminated Plywood 12mm Morvel Light Gray\",12,\"mm\",")) << unstocked;
    EXPECT_GT(sheet_lines, 0);
}

// ---- the road on the shop's own settings

// The settings folder the road commands of a test in `dir` read.
fs::path user_settings(const fs::path& dir) { return dir / "settings"; }

// The shipped example standard made the active one in that folder, as
// docs/standards.md tells a shop to.
void activate_example_standard(const fs::path& dir) {
    const fs::path standards = user_settings(dir) / "standards";
    fs::create_directories(standards);
    fs::copy_file(util::addin_root() / "examples" / "standards" / "Shop.morvelstd", standards / "Shop.morvelstd");
    ASSERT_TRUE(util::atomic_write(standards / "active.json", "{\"active\": \"Shop\"}\n"));
}

// The text of the PDFs under `folder` whose names hold `part`.
std::string pdf_texts(const fs::path& folder, const std::string& part) {
    std::string text;
    for (const auto& f : morvel::test::files_in(folder))
        if (f.extension() == ".pdf" && util::contains(f.filename().string(), part))
            text += morvel::test::run_program({"pdftotext", "-layout", f.string(), "-"}).output;
    return text;
}

// A 280 cm door cabinet beside a 60 cm drawer cabinet: the door cabinet's
// base, top and back are 2800 mm long, too long for a 2440 mm board and
// short enough for a 3050 mm one.
const std::vector<Box> kLongKitchen = {{0, 280, "720mm 2DR"}, {280, 340, "720mm 3D"}};

// The road as README.md writes it on the kitchen with a long cabinet, once
// with the built-in standard and once with the shop's example standard
// (3050 x 1525 mm boards) made active in the settings folder. With the
// shop's board every paper takes that one size: the build finds nothing too
// big, the cut list nests the long parts on it and its nest map shows them,
// the order buys it and the quote prices every part. With the built-in
// board the long parts are left out, and the quote names exactly those, by
// their cabinet and size, not the other cabinet's parts of the same names.
TEST(ShopRoadSettings, TheStandardsBoardIsTheOneSizeOfEveryPaper) {
    const auto road = readme_road();
    ASSERT_EQ(road.size(), 5u);
    std::map<std::string, std::map<std::string, std::string>> said;  // per run, per subcommand: stdout
    for (const std::string which : {"built_in", "shop"}) {
        SCOPED_TRACE(which);
        const morvel::test::TempDir dir("shop_road_board_" + which);
        if (which == "shop") activate_example_standard(dir.path());
        save_run(kLongKitchen, dir.path() / "my-kitchen.morvel.json");
        for (const auto& command : road) {
            const auto r = run_road_command(dir.path(), command, user_settings(dir.path()));
            ASSERT_EQ(r.status, 0) << util::join(command, " ") << "\n" << r.errors << r.output;
            said[which][command[1]] = r.output;
        }
        const fs::path cut = dir.path() / road_outdir(road, "cutlist");
        const std::string map = pdf_texts(cut, "_nestmap_");
        std::string order;
        for (const auto& f : morvel::test::files_in(cut))
            if (util::contains(f.filename().string(), "_order_") && f.extension() == ".csv") order = util::read_file(f);
        const fs::path takeoffs = dir.path() / road_outdir(road, "price") / "home" / "Documents" / "Morvel_Takeoffs";
        const std::string quote = util::replace(pdf_texts(takeoffs, "_quote_detailed_"), "\n", " ");
        const std::string cutlist = said[which]["cutlist"];
        if (which == "shop") {
            EXPECT_TRUE(util::contains(said[which]["build"], "Shop standard: Shop.")) << said[which]["build"];
            for (const auto& [sub, output] : said[which]) EXPECT_FALSE(util::contains(output, "too big")) << sub << "\n" << output;
            EXPECT_TRUE(util::contains(map, "1525 x 3050")) << map;
            EXPECT_FALSE(util::contains(map, "1220 x 2440")) << map;
            EXPECT_TRUE(util::contains(order, "1525 x 3050")) << order;
            EXPECT_FALSE(util::contains(quote, "not priced")) << quote;
            // The order's new items are kept in the run's copy of the
            // settings, and the cut list says how to take them home; taken
            // there, the next run has nothing new to say.
            std::smatch cp;
            ASSERT_TRUE(std::regex_search(cutlist, cp, std::regex("\nsupplier catalogue: [^\n]*: cp '([^']+)' '([^']+)'\n")))
                << cutlist;
            EXPECT_EQ(fs::path(cp[2].str()), user_settings(dir.path()) / "suppliers.json");
            fs::copy_file(cp[1].str(), cp[2].str());
            const auto again = run_road_command(dir.path(), {"$H", "cutlist", "out/built/kitchen.morvel.json", "out/cut_again"},
                                                user_settings(dir.path()));
            EXPECT_EQ(again.status, 0) << again.errors;
            EXPECT_FALSE(util::contains(again.output, "supplier catalogue:")) << again.output;
        } else {
            EXPECT_TRUE(util::contains(cutlist, "3 part(s) too big for their sheet were SKIPPED")) << cutlist;
            for (const char* part : {"Base", "Top", "Back"}) {
                SCOPED_TRACE(part);
                EXPECT_TRUE(std::regex_search(quote, std::regex(std::string("Cabinet 1 / ") + part +
                                                                " 2[0-9]{3} x [0-9]+ mm, [^:]*: on no board of the nest")))
                    << quote;
            }
            EXPECT_FALSE(util::contains(quote, "Cabinet 2 /")) << quote;
            EXPECT_TRUE(util::contains(map, "1220 x 2440")) << map;
        }
    }
}

// A build that makes some cabinets and fails one writes its built design,
// which records the failure: every later command on it says in one line
// which cabinet is not there and why, and the commands given the drawn
// design say the build's failure once.
TEST(ShopRoadSettings, ACabinetTheBuildFailedIsSaidByEveryLaterCommand) {
    const morvel::test::TempDir dir("shop_road_failed_cabinet");
    // A tower with no height fails (too low for its zones) beside a cabinet
    // that builds.
    save_run({{0, 60, "MO"}, {60, 120, "720mm 3D"}}, dir.path() / "drawn.morvel.json");
    const auto built = run_road_command(dir.path(), {"$H", "build", "drawn.morvel.json", "built"});
    ASSERT_EQ(built.status, 1) << built.output << built.errors;
    ASSERT_TRUE(fs::exists(dir.path() / "built" / "kitchen.morvel.json"));
    const std::regex missing("\ndesign: 1 cabinet\\(s\\) of the drawn design are not in it, their build failed: Cabinet 1: [^\n]+\n");
    for (const char* sub : {"cutlist", "prepare-cam", "post-gcode", "price"}) {
        SCOPED_TRACE(sub);
        const auto r = run_road_command(dir.path(), {"$H", sub, "built/kitchen.morvel.json", std::string("out_") + sub});
        EXPECT_EQ(r.status, 0) << r.errors << r.output;
        const std::string text = "\n" + r.output;
        EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), missing), std::sregex_iterator()), 1) << r.output;
        const auto refused = run_road_command(dir.path(), {"$H", sub, "drawn.morvel.json", std::string("drawn_") + sub});
        EXPECT_EQ(refused.status, 1);
        EXPECT_TRUE(util::contains(refused.errors, "drawn.morvel.json failed: Cabinet 1: ")) << refused.errors;
        EXPECT_FALSE(util::contains(util::lower(refused.errors), "failed: failed")) << refused.errors;
    }
}

// A nest of one 18 mm board holding one shelf, saved as `file`: the
// smallest design post-gcode machines.
void save_one_board_nest(const fs::path& file) {
    auto design = fusion::Design::create();
    design->designIntent(fusion::DesignIntentTypes::HybridDesignIntentType);
    auto lay = design->rootComponent()->occurrences()->addNewComponent(host::core::Matrix3D::create());
    lay->component()->name("Nest - Test MDF 18mm");
    auto board = lay->component()->occurrences()->addNewComponent(host::core::Matrix3D::create());
    board->component()->name("Sheet_1");
    host::testing_model::box_body(board->component(), 0, 0, 244, 122, 0, 1.8, "Sheet_1_Board");
    auto part = host::testing_model::box_body(board->component(), 10, 10, 70, 50, 1.8, 1.8, "Shelf");
    const util::OrderedJson rec{{"rotated", false}, {"turns", 0}, {"name", "Shelf"}, {"bmin", {0.0, 0.0, 0.0}},
                                {"bmax", {60.0, 40.0, 1.8}}};
    part->attributes()->add("morvel.features", "nest", util::compact_json(rec));
    fusion::saveDesign(design, file);
    host::test::reset();
}

// The post gcode_prefs.json names is the post the programs are written
// with, named by its label or its file's name; a name that is no post is
// refused before anything is machined, in one line naming the posts there
// are.
TEST(ShopRoadSettings, ThePostTheSettingsNameIsThePostUsed) {
    const morvel::test::TempDir dir("shop_road_post_choice");
    save_one_board_nest(dir.path() / "nest.morvel.json");
    const std::string linuxcnc = "LinuxCNC mill (RS-274) [linuxcnc.cps] (host)";
    const std::pair<std::string, std::string> cases[] = {
        {"linuxcnc", linuxcnc}, {"LINUXCNC.cps", linuxcnc}, {linuxcnc, linuxcnc},
        {"", "Generic RS-274 mill [rs274.cps] (host)"}, {"linuxcnc2", ""}};
    int n = 0;
    for (const auto& [post, used] : cases) {
        SCOPED_TRACE(post);
        const fs::path settings = dir.path() / ("settings_" + std::to_string(n));
        const fs::path outdir = dir.path() / ("out_" + std::to_string(n++));
        fs::create_directories(settings);
        ASSERT_TRUE(util::atomic_write(settings / "gcode_prefs.json", util::compact_json(util::OrderedJson{{"post", post}})));
        const auto r = run_road_command(dir.path(), {"$H", "post-gcode", "nest.morvel.json", outdir.string()}, settings);
        if (used.empty()) {
            EXPECT_EQ(r.status, 1) << r.output;
            EXPECT_EQ(r.errors, "morvel-host post-gcode: " + (settings / "gcode_prefs.json").string() +
                                    ": \"post\" is \"linuxcnc2\", which names none of the posts: Generic RS-274 mill "
                                    "[rs274.cps] (host); " + linuxcnc + "\n");
            EXPECT_FALSE(fs::exists(outdir));
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.errors << r.output;
        const auto posted = morvel::gcode_sim::read_posted_run(outdir);
        ASSERT_TRUE(posted);
        EXPECT_TRUE(util::contains(util::read_file(posted->folder / "RUN-ORDER.txt"), "\nPost: " + used + "\n"));
    }
}

// The words of the shop's papers and the console, on a kitchen named with a
// space whose long cabinet fits no board: the job is named one way on every
// paper, as the user named it; the parts left out of the nest are said once,
// by cabinet; every CSV starts with the byte-order mark a spreadsheet reads
// "€" and "m²" by; the cut gap's help says what the 3 mm is.
TEST(ShopRoadSettings, ThePapersWordsAreTheShopsOwn) {
    const morvel::test::TempDir dir("shop_road_words");
    save_run(kLongKitchen, dir.path() / "Smith kitchen.morvel.json");
    const auto built = run_road_command(dir.path(), {"$H", "build", "Smith kitchen.morvel.json", "built"});
    ASSERT_EQ(built.status, 0) << built.errors << built.output;
    const auto cut = run_road_command(dir.path(), {"$H", "cutlist", "built/kitchen.morvel.json", "cut"});
    ASSERT_EQ(cut.status, 0) << cut.errors << cut.output;
    const auto priced = run_road_command(dir.path(), {"$H", "price", "cut/nested.morvel.json", "price"});
    ASSERT_EQ(priced.status, 0) << priced.errors << priced.output;
    const auto help = run_road_command(dir.path(), {"$H", "cutlist", "--help"});
    const fs::path quotes = dir.path() / "price" / "home" / "Documents" / "Morvel_Takeoffs";
    const std::string papers = pdf_texts(dir.path() / "cut", "_labels_") + pdf_texts(dir.path() / "cut", "_nestmap_") +
                               pdf_texts(dir.path() / "cut", "_order_") + pdf_texts(dir.path() / "cut", "assembly_");
    const std::string quote = pdf_texts(quotes, "_quote_");
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> must, must_not;
    } cases[] = {
        {"the shop's papers", papers, {"Smith kitchen"}, {"Smith_kitchen"}},
        {"the quotes", quote, {"Smith kitchen"}, {"Smith_kitchen"}},
        {"the cut list's console", cut.output,
         {"\n\xE2\x9A\xA0 3 part(s) too big for their sheet were SKIPPED (enlarge the sheet or split the part):\n",
          "\xE2\x80\xA2 Cabinet 1 / Cabinet_Base: 2782x594mm (sheet 2440x1220mm)"},
         {"\xE2\x80\xA2 Cabinet_Base", "SKIPPED (enlarge the sheet or split the part): Cabinet"}},
        {"the cut list's help", help.output, {"Cut Gap (Blade Width)", "3 mm cutter", "3.2 mm"}, {"a saw blade's width"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& m : c.must) EXPECT_TRUE(util::contains(c.text, m)) << m << "\n" << c.text;
        for (const auto& m : c.must_not) EXPECT_FALSE(util::contains(c.text, m)) << m << "\n" << c.text;
    }
    // The too-big line is said once.
    const std::string heading = "too big for their sheet were SKIPPED";
    EXPECT_EQ(cut.output.find(heading), cut.output.rfind(heading)) << cut.output;
    // One rule for every CSV the road writes.
    int csvs = 0;
    for (const fs::path& folder : {dir.path() / "cut", quotes})
        for (const auto& f : morvel::test::files_in(folder))
            if (f.extension() == ".csv") {
                ++csvs;
                EXPECT_TRUE(util::startswith(util::read_file(f), "\xEF\xBB\xBF")) << f;
            }
    EXPECT_GE(csvs, 4);
}

}  // namespace
