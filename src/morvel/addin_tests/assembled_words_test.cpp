// CTest label: assembled
// What built kitchens' codes build, read back as a cabinet maker checks them
// (the kitchen checks of test_support_assembled.h), and what the summary says
// where a code is not built as written: drawer bottoms in the cut list,
// drawer stacks, hinge sides in face frames, a sink in a compartment, hobs
// wider than their cabinet, aluminium drawer sets, narrow pairs of doors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "morvel/addin_tests/test_support_assembled.h"

namespace {

using namespace morvel::test_assembled;

class AssembledWords : public Assembled {
protected:
    // The banded edges and tape length the parts CSV of a cut list (run by
    // cut_list) gives each listed part, by name.
    struct Banded {
        std::string name, edges;
        double length = 0;
    };
    static std::vector<Banded> banding(const Built& k) {
        std::vector<Banded> out;
        for (const auto& e : fs::directory_iterator(k.design_file.parent_path() / "cutlist")) {
            const std::string file = e.path().filename().string();
            if (e.path().extension() != ".csv" || has(file, "_order_") || !parts_csv(file)) continue;
            std::istringstream in(file_text(e.path()));
            std::string line;
            std::vector<std::string> header;
            while (std::getline(in, line)) {
                if (line.rfind("\xEF\xBB\xBF", 0) == 0) line = line.substr(3);
                const auto cells = csv_cells(line);
                if (header.empty()) {
                    if (std::find(cells.begin(), cells.end(), "Banded Edges") != cells.end()) header = cells;
                    continue;
                }
                if (cells.size() < header.size()) continue;
                auto cell = [&](const char* h) {
                    return cells[std::find(header.begin(), header.end(), h) - header.begin()];
                };
                out.push_back({cell("Component Name"), cell("Banded Edges"), std::atof(cell("Band Length").c_str())});
            }
        }
        return out;
    }
    static int count_named(const Built& k, const std::string& owner, const char* begins, const char* holds = "") {
        int n = 0;
        for (const auto& o : k.bodies) n += o.owner == owner && starts(o.body.name, begins) && has(o.body.name, holds);
        return n;
    }
};

// A drawer's bottom lies in its grooves on three sides and butts against its
// box's back: the cut list bands none of its edges, and no tape is ordered
// for it. The box's sides and its front keep their tape (their top edges
// show when the drawer is pulled out).
TEST_F(AssembledWords, DrawerBottomsTakeNoTape) {
    boxes("Base run", {{{0, 300, 60, 360}, "720mm 3D"}, {{60, 300, 120, 360}, "720mm 1D+2DR"}});
    const auto k = build("drawer_bottoms");
    const auto cl = cut_list(k);
    expect_cut_list_is_the_model(k, cl);
    int bottoms = 0, sides = 0;
    for (const auto& b : banding(k)) {
        if (!starts(b.name, "Drawer_")) continue;
        if (has(b.name, "_Base")) {
            ++bottoms;
            EXPECT_TRUE(b.edges.empty() || b.edges == "-") << b.name << " is banded " << b.edges;
            EXPECT_EQ(b.length, 0.0) << b.name;
        } else if (has(b.name, "_Left") || has(b.name, "_Right")) {
            ++sides;
            EXPECT_EQ(b.edges, "NESW") << b.name;
        }
    }
    EXPECT_GT(bottoms, 0) << "no drawer bottom listed";
    EXPECT_GT(sides, 0) << "no drawer box side listed";
    // The bottoms are the only banded parts of their 6 mm board: the order
    // has no tape for it.
    std::istringstream order(cl.order);
    for (std::string line; std::getline(order, line);)
        if (has(line, "Edge banding tape")) EXPECT_FALSE(has(line, " 6 mm") || has(line, " 6mm")) << line;
    EXPECT_TRUE(has(cl.order, "Edge banding tape")) << cl.order;
    expect_sound(k);
}

}  // namespace
