// CTest label: pricing
// What the shop buys and what the customer pays, read as the buyer and the
// customer read them: a kitchen is drawn here and saved as smith.morvel.json,
// then taken down the road as a user takes it, command by command
// (`morvel-host build`, `cutlist`, `price` on the nest and `post-gcode`),
// and the supplier order, both quotes and every document's name are checked
// against the drawing and the built model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/fusion/exchange.h"
#include "morvel/addin_tests/test_support_orchestrator.h"
#include "morvel/pure/standards_store/hinge_kinds.h"
#include "testing/testing.h"
#include "util/text.h"

namespace {

namespace fs = std::filesystem;
using host::Ptr;
using morvel::test::run_program;
using morvel::test_orchestrator::Orchestrator;
using morvel::test_orchestrator::P;

const std::string kExe = morvel::test::build_program("morvel-host").string();

std::string file_text(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The one file of `dir` whose name matches `pattern`.
fs::path only_file(const fs::path& dir, const std::string& pattern) {
    std::vector<fs::path> found;
    const std::regex re(pattern);
    for (const auto& f : morvel::test::files_in(dir))
        if (std::regex_match(f.filename().string(), re)) found.push_back(f);
    EXPECT_EQ(found.size(), 1u) << pattern << " in " << dir;
    return found.empty() ? fs::path() : found.front();
}

std::string pdf_text(const fs::path& p, bool layout = false) {
    std::vector<std::string> argv{"pdftotext"};
    if (layout) argv.push_back("-layout");
    argv.insert(argv.end(), {p.string(), "-"});
    const auto r = run_program(argv, false);
    EXPECT_EQ(r.status, 0) << p;
    return r.output;
}

// The order CSV's quantity of the line whose item begins with `item`; -1
// when there is none.
long order_qty(const std::string& csv, const std::string& item) {
    std::istringstream in(csv);
    std::string line;
    while (std::getline(in, line)) {
        if (!util::startswith(line, "\"" + item)) continue;
        std::smatch m;
        if (std::regex_search(line, m, std::regex(R"(,"[^"]*",([0-9]+),")"))) return std::stol(m[1]);
    }
    return -1;
}

// A number that follows `label` in `text`; NaN when there is none.
double number_after(const std::string& text, const std::string& label) {
    const auto at = text.find(label);
    if (at == std::string::npos) return std::nan("");
    return std::atof(text.c_str() + at + label.size());
}

class BoughtAndPaid : public Orchestrator {
protected:
    // Rectangles (x0, y0, x1, y1) with their codes written inside.
    using Boxes = std::vector<std::pair<std::array<double, 4>, std::string>>;
    void boxes(const std::string& name, const Boxes& b, double z = 0) {
        std::vector<std::array<double, 4>> rects;
        std::vector<std::pair<std::string, std::array<double, 2>>> texts;
        for (const auto& [r, codes] : b) {
            rects.push_back(r);
            if (!codes.empty()) texts.push_back({codes, {r[0] + 4, r[1] + 10}});
        }
        if (z == 0)
            rect_sketch(name, rects, texts);
        else
            raised_sketch(name, z, rects, texts);
    }

    // The kitchen: a U on TK100 plinths throughout. The back run (y 300 to
    // 360) from an L corner unit at x 0 to 100: three gola drawers, two gola
    // doors, a face-frame unit with a door and a blind corner 110 wide,
    // turned by a door unit down the right arm; down the left arm a door
    // unit, a fridge surround and an oven tower with a microwave. Over the
    // gola units hang a glass door and a plain door; the room has a window.
    fs::path draw(const fs::path& dir) {
        boxes("Base run", {{{100, 300, 160, 360}, "720mm 3D TK100 G"},
                           {{160, 300, 220, 360}, "720mm 2DR TK100 G"},
                           {{220, 300, 280, 360}, "720mm DR TK100 FF"},
                           {{280, 300, 390, 360}, "720mm TK100"},
                           {{330, 240, 390, 300}, "720mm 2 shelf DR TK100"},
                           {{0, 200, 60, 260}, "720mm DR TK100"},
                           {{0, 140, 60, 200}, "2150mm F TK100"},
                           {{0, 80, 60, 140}, "2150mm MO OV600 MW400 TK100"}});
        auto sk = design->rootComponent()->sketches()->item(0);
        const std::vector<std::array<double, 2>> l = {{0, 260}, {60, 260}, {60, 300}, {100, 300}, {100, 360}, {0, 360}};
        for (std::size_t i = 0; i < l.size(); ++i)
            sk->sketchCurves()->sketchLines()->addByTwoPoints(P(l[i][0], l[i][1]),
                                                              P(l[(i + 1) % l.size()][0], l[(i + 1) % l.size()][1]));
        auto in = sk->sketchTexts()->createInput2("720mm TK100", 2.0);
        in->setAsMultiLine(P(10, 330), P(30, 333), host::fusion::HorizontalAlignments::LeftHorizontalAlignment,
                           host::fusion::VerticalAlignments::BottomVerticalAlignment, 0);
        sk->sketchTexts()->add(in);
        boxes("Wall cabinets", {{{100, 325, 160, 360}, "UP Z1450 720mm GL"}, {{160, 325, 220, 360}, "UP Z1450 720mm DR"}},
              145);
        boxes("Room", {{{0, 0, 400, 360}, ""}, {{150, 350, 250, 360}, "WINDOW1000x1000"}});
        const fs::path file = dir / "smith.morvel.json";
        host::fusion::saveDesign(design, file);
        return file;
    }

    // One command of the road, as a process with a private home, settings
    // and log folder.
    void road(const std::vector<std::string>& args) {
        std::vector<std::string> argv{kExe};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto r = run_program(argv);
        ASSERT_EQ(r.status, 0) << args[0] << ":\n" << r.output;
        outputs_[args[0]] = r.output;
    }

    std::map<std::string, std::string> outputs_;
};

TEST_F(BoughtAndPaid, TheOrderAndBothQuotesAreTheDrawnKitchensUnderItsName) {
    ASSERT_TRUE(fs::exists(kExe)) << "build the morvel-host target first";
    const fs::path dir = tmp_.path();
    morvel::test::ScopedEnv home("HOME", (dir / "home").string());
    morvel::test::ScopedEnv settings("MORVEL_SETTINGS_DIR", (dir / "settings").string());
    morvel::test::ScopedEnv logs("MORVEL_LOG_DIR", (dir / "logs").string());
    fs::create_directories(dir / "home");
    const fs::path drawn = draw(dir);
    road({"build", drawn.string(), (dir / "out").string()});
    road({"cutlist", (dir / "out" / "kitchen.morvel.json").string(), (dir / "cut").string()});
    road({"price", (dir / "cut" / "nested.morvel.json").string(), (dir / "price").string()});
    road({"post-gcode", (dir / "out" / "kitchen.morvel.json").string(), (dir / "post").string()});
    if (HasFatalFailure()) return;

    // The built model, as the cabinet maker checks it: every hinged door
    // (a glass door's leaf is its aluminium frame) hangs on as many hinges as
    // the hinge chart gives its height; every cabinet front takes a handle
    // but those of the gola units and the appliances' own doors.
    const auto built = host::fusion::loadDesign(dir / "out" / "kitchen.morvel.json");
    ASSERT_TRUE(built);
    EXPECT_EQ(built->rootComponent()->name(), "smith");
    int hinges = 0, doors = 0;
    double pane_cm = 0.0, slab_cm2 = 0.0;
    for (const auto& occ : built->rootComponent()->occurrences()->snapshot()) {
        const auto comp = occ->component();
        for (const auto& b : comp->bRepBodies()->snapshot()) {
            const std::string n = util::lower(b->name());
            const auto box = b->boundingBox();
            const double dx = box->maxPoint()->x() - box->minPoint()->x(),
                         dy = box->maxPoint()->y() - box->minPoint()->y(),
                         dz = box->maxPoint()->z() - box->minPoint()->z();
            if (util::startswith(comp->name(), "Cabinet ") && util::contains(n, "door") && !util::contains(n, "glass")) {
                ++doors;
                hinges += morvel::hinge_kinds::hinge_count(dz);
            }
            if (n == "cabinet_door_glass") pane_cm = std::max({dx, dy, dz});
            if (n == "countertop") slab_cm2 += b->volume() / dz;  // a flat slab with no cut-out
        }
    }
    // The drawing's doors: two gola doors, the face-frame door, the blind
    // corner's, the turning unit's, the L's two, the left arm's, the fridge's
    // and the tower's top doors, the glass door and the plain wall door.
    EXPECT_EQ(doors, 12);
    EXPECT_GT(pane_cm, 0.0);
    EXPECT_GT(slab_cm2, 0.0);

    // The supplier order.
    const fs::path cut = dir / "cut";
    const std::string order = file_text(only_file(cut, R"(smith_order_\d{8}_\d{6}\.csv)"));
    // Handles: the face-frame door, the blind corner's, the turning unit's,
    // the L's two, the left arm's door, the fridge's and the tower's top
    // doors, the tower's two drawer fronts, the glass door and the wall door;
    // nothing on the gola units, the oven, the microwave or the fridge.
    EXPECT_EQ(order_qty(order, "Pull / handle"), 12) << order;
    EXPECT_EQ(order_qty(order, "Drawer slide set"), 5) << order;  // three gola drawers, the tower's two
    EXPECT_EQ(order_qty(order, "Concealed hinge"), hinges) << order;
    // The face frame's stock, as the cut list cuts it: its sticks by their
    // section.
    const std::string list = file_text(only_file(cut, R"(smith_\d{8}_\d{6}\.csv)"));
    const long sticks = std::lround(number_after(list, "Total sticks,"));
    EXPECT_GT(sticks, 0) << list;
    EXPECT_EQ(order_qty(order, "Face-frame lumber 19.05 \xC3\x97 38.1 mm"), sticks) << order;
    EXPECT_NE(outputs_["cutlist"].find("stock stick(s) (~4877 mm), 19.05 \xC3\x97 38.1 mm"), std::string::npos)
        << outputs_["cutlist"];

    // The detailed quote: its cabinets' parts and the listed cover parts sum
    // to the parts it charges; the face frame's sticks are material.
    const fs::path quotes = dir / "price" / "home" / "Documents" / "Morvel_Takeoffs";
    std::vector<fs::path> pdfs, csvs;
    for (const auto& f : morvel::test::files_in(quotes)) {
        const std::string n = f.filename().string();
        EXPECT_TRUE(util::startswith(n, "smith_")) << n;
        (f.extension() == ".pdf" ? pdfs : csvs).push_back(f);
    }
    ASSERT_EQ(pdfs.size(), 2u);
    ASSERT_EQ(csvs.size(), 2u);
    // Each quote says in its title line which it is.
    std::string detailed = pdf_text(pdfs[0], true), per_metre = pdf_text(pdfs[1], true);
    if (util::startswith(util::strip(per_metre), "Detailed quote")) std::swap(detailed, per_metre);
    EXPECT_TRUE(util::startswith(util::strip(detailed), "Detailed quote")) << detailed;
    EXPECT_TRUE(util::startswith(util::strip(per_metre), "Per-metre quote")) << per_metre;
    const std::string summary = outputs_["price"];
    const long charged = std::lround(number_after(summary, "Parts: "));
    long listed = 0;
    std::smatch m;
    const std::regex cab_line(R"(\n\d+ +Cabinet \d+ +(\d+)(?=\n))");
    for (auto it = std::sregex_iterator(detailed.begin(), detailed.end(), cab_line); it != std::sregex_iterator(); ++it)
        listed += std::stol((*it)[1]);
    ASSERT_TRUE(std::regex_search(detailed, m, std::regex(R"(Cover panels and skins: (\d+) parts?)"))) << detailed;
    listed += std::stol(m[1]);
    EXPECT_EQ(listed, charged) << detailed << summary;
    std::string costing = file_text(csvs[0]);
    if (!util::contains(costing, "\"Model\",\"detailed\"")) costing = file_text(csvs[1]);
    EXPECT_NE(costing.find("\"Face-frame lumber 19.05 \xC3\x97 38.1 mm\",,,\"" + std::to_string(sticks) + " stick(s)\""),
              std::string::npos)
        << costing;

    // The per-metre quote: the base units on their plinths bill their drawn
    // widths (the seven 720 units, the L's 100 cm arm and the two wall units:
    // 6.3 m), the tower its 2150 carcass and the fridge its fixed run; the
    // glass door's pane is the only glass; the stone its slab's outline.
    EXPECT_NEAR(number_after(summary, "Cabinet run: "), 6.3 + 2.15 + 1.5, 1e-9) << summary;
    EXPECT_NEAR(number_after(summary, "Glass panels: "), pane_cm / 100.0, 1e-3) << summary;
    EXPECT_NEAR(number_after(summary, "Countertop: "), slab_cm2 / 1e4, slab_cm2 / 1e4 * 0.02) << summary;

    // What the material filter leaves out is said in one line on the order
    // and one line per kind on the detailed quote: the stone top by its
    // outline, as the per-metre quote bills it, and the glass door; the glass
    // door on its own cabinet's assembly sheet and on no other.
    ASSERT_TRUE(std::regex_search(order, m, std::regex("\"Not in this order: 1 countertop, [a-z ]+, ([0-9.]+) m\xC2\xB2 by "
                                                       "its outline, cut-outs not deducted(, [0-9]+ cut-outs?)?; 1 "
                                                       "aluminium-and-glass door, [0-9.]+ x [0-9.]+ mm\"\n")))
        << order;
    EXPECT_NEAR(std::stod(m[1]), number_after(summary, "Countertop: "), 1e-3) << summary;
    EXPECT_TRUE(util::contains(list, "\n\"Not in this cut list: 1 countertop, ")) << list;
    EXPECT_TRUE(util::contains(list, "; 1 aluminium-and-glass door, ")) << list;
    for (const char* kind : {"Not priced: countertop, ", "Not priced: aluminium-and-glass door "}) {
        EXPECT_TRUE(util::contains(summary, kind)) << summary;
        EXPECT_TRUE(util::contains(detailed, kind)) << detailed;
    }
    int glass_sheets = 0;
    for (const auto& f : morvel::test::files_in(cut)) {
        if (!util::startswith(f.filename().string(), "assembly_")) continue;
        const std::string sheet = pdf_text(f);
        glass_sheets += util::contains(sheet, "Not in this order: 1 aluminium-and-glass door, ");
        EXPECT_FALSE(util::contains(sheet, "countertop")) << f;
    }
    EXPECT_EQ(glass_sheets, 1);

    // One job name on every document of the road.
    for (const char* pattern : {R"(smith_\d{8}_\d{6}\.csv)", R"(smith_labels_\d{8}_\d{6}\.pdf)",
                                R"(smith_nestmap_\d{8}_\d{6}\.pdf)", R"(smith_order_\d{8}_\d{6}\.pdf)"})
        only_file(cut, pattern);
    EXPECT_TRUE(util::startswith(order, "\xEF\xBB\xBF\"Morvel Supplier Order\",\"smith\"")) << order.substr(0, 60);
    for (const auto& p : {only_file(cut, R"(smith_labels_.*\.pdf)"), only_file(cut, R"(smith_nestmap_.*\.pdf)")})
        EXPECT_NE(pdf_text(p).find("smith"), std::string::npos) << p;
    for (const auto& p : {only_file(cut, R"(smith_order_.*\.pdf)"), only_file(cut, R"(assembly_Cabinet_1\.pdf)")})
        EXPECT_NE(pdf_text(p).find("Job: smith"), std::string::npos) << p;
    for (const auto* q : {&detailed, &per_metre}) EXPECT_NE(q->find("Project: smith"), std::string::npos) << *q;
    for (const auto& c : csvs) EXPECT_NE(file_text(c).find("\"Job\",\"smith\""), std::string::npos) << c;
    const fs::path gcode = dir / "post" / "home" / "Documents" / "Morvel_Takeoffs" / "GCode";
    std::vector<fs::path> folders;
    for (const auto& e : fs::directory_iterator(gcode)) folders.push_back(e.path());
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_TRUE(std::regex_match(folders[0].filename().string(), std::regex(R"(\d{8}_\d{4}_smith)"))) << folders[0];
    EXPECT_TRUE(util::startswith(file_text(folders[0] / "RUN-ORDER.txt"), "Morvel G-code - smith - "));
}

}  // namespace
