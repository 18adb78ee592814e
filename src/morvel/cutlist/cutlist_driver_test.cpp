// CTest label: cutlist_command
// `morvel-host cutlist` as a cabinet maker runs it on the bundled kitchen:
// the kitchen built from its sketches, then its cut list. Every part label
// is read back on its own (poppler for the text, zbar for the QR code) and
// matched with the nest map of the same run: part, cabinet, size, and the
// sheet and place on it. A refused run leaves nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "host/core/controls.h"
#include "host/fusion/design.h"
#include "host/fusion/exchange.h"
#include "morvel/pure/documents/labels.h"
#include "testing/testing.h"
#include "util/files.h"
#include "util/json.h"
#include "util/text.h"

namespace {

namespace fs = std::filesystem;
using morvel::test::run_program;

const std::string kExe = morvel::test::build_program("morvel-host").string();

bool have(const char* tool) { return run_program({"sh", "-c", std::string("command -v ") + tool}).status == 0; }

// The one file of `dir` whose name holds `infix`.
fs::path only_file(const fs::path& dir, const std::string& infix) {
    std::vector<fs::path> hits;
    for (const auto& f : morvel::test::files_in(dir))
        if (f.filename().string().find(infix) != std::string::npos) hits.push_back(f);
    EXPECT_EQ(hits.size(), 1u) << infix << " in " << dir;
    return hits.empty() ? fs::path() : hits[0];
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    for (const auto& l : util::split(text, "\n"))
        if (!util::strip(l).empty()) out.push_back(util::strip(l));
    return out;
}

// A text that a writer may have shortened with an ellipsis: the part before it.
std::string unshortened(const std::string& s) {
    const auto e = s.find("\xE2\x80\xA6");
    return e == std::string::npos ? s : s.substr(0, e);
}

// Two texts of which one may be shortened: the shorter (without its
// ellipsis) begins the longer.
bool agree(const std::string& a, const std::string& b) {
    const std::string x = unshortened(a), y = unshortened(b);
    return x.size() <= y.size() ? y.rfind(x, 0) == 0 : x.rfind(y, 0) == 0;
}

// What one board page of the nest map gives: the board's sheet number and
// stock (from the title), and each part's number, caption and size in the
// order the page draws them (which is the order the labels number them).
struct MapPart {
    int number = 0;
    std::string caption;
    std::vector<double> size;  // width and height, as printed
};
struct MapPage {
    int sheet = 0;
    std::string stock;
    std::vector<MapPart> parts;
};

std::vector<MapPage> read_nest_map(const fs::path& pdf) {
    const int pages = std::stoi(morvel::test::info_field(run_program({"pdfinfo", pdf.string()}).output, "Pages"));
    const std::regex title(R"(^Nest Map \S+ (.*)_Sheet(\d+)$)");
    const std::regex count(R"(^(\d+) part\(s\)$)");
    const std::regex part(R"(#(\d+) (.+?) (\d+(?:\.\d+)?) x (\d+(?:\.\d+)?)(?: |$))");
    std::vector<MapPage> out;
    for (int p = 1; p <= pages; ++p) {
        const auto lines = lines_of(
            run_program({"pdftotext", "-f", std::to_string(p), "-l", std::to_string(p), "-raw", pdf.string(), "-"},
                        false)
                .output);
        MapPage page;
        std::smatch m;
        EXPECT_TRUE(!lines.empty() && std::regex_match(lines[0], m, title)) << "page " << p << ": " << lines[0];
        if (m.empty()) continue;
        page.stock = m[1];
        page.sheet = std::stoi(m[2]);
        // The parts follow the count line, each its caption then its size,
        // up to the legend.
        std::size_t k = 0;
        int n = -1;
        for (; k < lines.size(); ++k)
            if (std::regex_match(lines[k], m, count)) {
                n = std::stoi(m[1]);
                break;
            }
        std::string drawn;
        for (++k; k < lines.size() && lines[k].rfind("= edge banding", 0) != 0; ++k) drawn += lines[k] + " ";
        for (std::sregex_iterator it(drawn.begin(), drawn.end(), part), end; it != end; ++it) {
            page.parts.push_back({std::stoi((*it)[1]), (*it)[2], {std::stod((*it)[3]), std::stod((*it)[4])}});
        }
        EXPECT_EQ(static_cast<int>(page.parts.size()), n) << "page " << p << ": " << drawn;
        out.push_back(std::move(page));
    }
    return out;
}

// What one label says, read from its own box on the page.
struct Label {
    std::string part, cabinet, stock;
    std::vector<double> size;  // width and height, as printed
    int sheet = 0, position = 0;
    std::string text;
};

// Where label `index` lies on its page.
morvel::test::PdfBox label_place(std::size_t index) {
    const auto b = morvel::labels::label_box(morvel::labels::LabelSize::Mm70x36, index);
    return {static_cast<int>(b.page) + 1, b.page_height, b.x, b.y, b.width, b.height};
}

Label read_label(const fs::path& pdf, std::size_t index) {
    Label l;
    l.text = morvel::test::pdf_box_text(pdf, label_place(index));
    const auto lines = lines_of(l.text);
    // Drawn in this order: the banding line, the part, the cabinet, the
    // size, the stock, the board line(s), the job.
    const std::regex size(R"(^(\d+(?:\.\d+)?) x (\d+(?:\.\d+)?) x (\d+(?:\.\d+)?) mm$)");
    const std::regex board(R"(^(.*)_Sheet(\d+) #(\d+)$)");
    std::smatch m;
    for (std::size_t k = 1; k < lines.size(); ++k) {
        if (std::regex_match(lines[k], m, size)) {
            l.part = lines[1];
            if (k == 3) l.cabinet = lines[2];
            l.size = {std::stod(m[1]), std::stod(m[2])};
        } else if (std::regex_match(lines[k], m, board)) {
            l.sheet = std::stoi(m[2]);
            l.position = std::stoi(m[3]);
            l.stock = m[1].str().empty() ? lines[k - 1] : m[1].str();
        }
    }
    return l;
}

class CutlistDriver : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fs::exists(kExe)) << "build the morvel-host target first"; }
    morvel::test::TempDir dir{"cutlist_driver"};
};

TEST_F(CutlistDriver, ExampleKitchenLabelsMatchTheNestMap) {
    if (!have("pdftotext") || !have("pdftoppm") || !have("zbarimg")) MORVEL_SKIP_FOR_WANT_OF("poppler-utils or zbar-tools is not installed");
    const auto built = run_program({kExe, "build", morvel::test::source_path("examples/kitchen.morvel.json").string(),
                                    (dir / "kitchen").string()});
    ASSERT_EQ(built.status, 0) << built.output;
    const auto cut = run_program({kExe, "cutlist", (dir / "kitchen" / "kitchen.morvel.json").string(),
                                  (dir / "cutlist").string()});
    ASSERT_EQ(cut.status, 0) << cut.output;
    const fs::path labels_pdf = only_file(dir / "cutlist", "_labels_");
    const fs::path map_pdf = only_file(dir / "cutlist", "_nestmap_");
    ASSERT_FALSE(labels_pdf.empty() || map_pdf.empty());

    const auto map = read_nest_map(map_pdf);
    ASSERT_FALSE(map.empty());
    std::size_t index = 0;
    for (const auto& page : map) {
        for (std::size_t n = 0; n < page.parts.size(); ++n, ++index) {
            const MapPart& want = page.parts[n];
            const Label got = read_label(labels_pdf, index);
            SCOPED_TRACE("label " + std::to_string(index + 1) + " (" + want.caption + "):\n" + got.text);
            // The sheet and the place on it, as the map's title and order give them.
            EXPECT_EQ(got.sheet, page.sheet);
            EXPECT_EQ(got.position, static_cast<int>(n + 1));
            EXPECT_EQ(want.number, got.position) << "the map's #N is the label's";
            EXPECT_TRUE(agree(got.stock, page.stock)) << got.stock << " / " << page.stock;
            // Part and cabinet: the map's caption is "<cabinet> / <part>", or
            // the part alone when its name holds the cabinet's.
            const auto slash = want.caption.find(" / ");
            if (slash == std::string::npos) {
                EXPECT_TRUE(agree(got.part, want.caption)) << got.part;
            } else {
                EXPECT_EQ(got.cabinet, want.caption.substr(0, slash));
                EXPECT_TRUE(agree(got.part, want.caption.substr(slash + 3))) << got.part;
            }
            EXPECT_EQ(unshortened(got.part), got.part) << "the part's name is printed whole";
            EXPECT_EQ(got.size, want.size) << "one size order on the label and the map";
            // Its QR code, from the label alone (whole pages at 300 dpi miss a few).
            EXPECT_EQ(morvel::test::pdf_box_codes(labels_pdf, label_place(index), dir.path()),
                      "kitchen|" + got.cabinet + "|" + got.part);
        }
    }
    // After the map's parts, each part too big for its sheet has its label,
    // marked as cut apart, and the CSV lists it so; then the labels end.
    const std::string csv = util::read_file(only_file(dir / "cutlist", "kitchen_2"));
    const auto apart = csv.find("--- Too big for their sheet: not nested, cut apart ---\n");
    ASSERT_NE(apart, std::string::npos) << "the bundled kitchen's 2782 mm bottom cover is too long for its sheet";
    const auto rows = lines_of(csv.substr(apart));
    for (std::size_t k = 2; k < rows.size() && rows[k].rfind("---", 0) != 0; ++k, ++index) {
        const Label got = read_label(labels_pdf, index);
        EXPECT_NE(got.text.find("too big for their sheet: cut apart"), std::string::npos) << got.text;
        EXPECT_EQ(rows[k].rfind("\"" + got.part + "\",", 0), 0u) << rows[k] << "\n" << got.text;
    }
    EXPECT_EQ(util::strip(read_label(labels_pdf, index).text), "");
    EXPECT_GT(index, 100u);

    // The nested boards are named after their stock's thickness as measured,
    // to the thousandth of a millimetre: "Sheet_1_Laminated Plywood_6.0mm".
    const auto design = util::read_json_file(dir / "cutlist" / "nested.morvel.json");
    const std::regex board_name(R"(^Sheet_\d+_.+_\d+\.\d{1,3}mm$)");
    int boards = 0;
    for (const auto& c : design["components"])
        for (const auto& b : c["bodies"]) {
            const std::string name = b["name"];
            if (name.rfind("Sheet_", 0) != 0) continue;
            ++boards;
            EXPECT_TRUE(std::regex_match(name, board_name)) << name;
        }
    EXPECT_EQ(boards, static_cast<int>(map.size()));
}

// A design without bodies: the job refuses, and the run writes nothing, not
// the nested design, not even the folder; a folder that was there keeps
// what it held.
TEST_F(CutlistDriver, ARefusedRunWritesNothing) {
    // A design with nothing drawn and nothing built.
    const fs::path empty = dir / "empty.morvel.json";
    host::fusion::saveDesign(host::fusion::Design::create(), empty);
    host::test::reset();
    const auto r = run_program({kExe, "cutlist", empty.string(), (dir / "out").string()}, false);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(r.errors, "morvel-host cutlist: " + empty.string() + " has no drawn profile to build from and no built body\n");
    EXPECT_FALSE(fs::exists(dir / "out"));

    fs::create_directories(dir / "kept");
    ASSERT_TRUE(util::atomic_write(dir / "kept" / "notes.txt", "mine").ok);
    EXPECT_EQ(run_program({kExe, "cutlist", empty.string(), (dir / "kept").string()}).status, 1);
    EXPECT_EQ(morvel::test::files_in(dir / "kept"), std::vector<fs::path>{dir / "kept" / "notes.txt"});
}

}  // namespace
