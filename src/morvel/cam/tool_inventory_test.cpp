// CTest label: cam_front
// The CAM product and the tools of fake libraries: the inventory's order
// and its one read per run, a library that fails on its own, and the tool
// choices with their report.notes.
#include "morvel/cam/tool_inventory.h"

#include <fstream>

#include <gtest/gtest.h>

#include "host/cam/cam.h"
#include "host/core/toolbar.h"
#include "host/core/user_interface.h"
#include "morvel/cam/test_support_cam_front.h"
#include "testing/testing.h"

namespace {

using namespace morvel::camtest;
namespace fs = std::filesystem;
using util::OrderedJson;

OrderedJson mill(int number, double mm, const char* type = "flat end mill") {
    return {{"tool_number", number}, {"tool_type", type}, {"tool_diameter", mm / 10.0},
            {"tool_description", std::to_string(mm) + " mm " + type}};
}

class Tools : public CamFront {
protected:
    // Local libraries of these tools (one file each), with or without the
    // host's shipped library, on a fresh host.
    void libraries(const std::vector<std::vector<OrderedJson>>& libs, bool shipped = false,
                   OrderedJson extra = OrderedJson::object()) {
        OrderedJson profile = std::move(extra);
        profile["local_tool_libraries"] = OrderedJson::array();
        for (std::size_t i = 0; i < libs.size(); ++i) {
            const fs::path p = tmp.path() / ("shop_" + std::to_string(i) + ".json");
            std::ofstream(p) << util::compact_json(
                OrderedJson{{"format", "morvel-tool-library"}, {"name", "Shop " + std::to_string(i)}, {"tools", libs[i]}});
            profile["local_tool_libraries"].push_back(p.string());
            paths.push_back(p);
        }
        if (!shipped) profile["dropped_library_locations"] = OrderedJson::array({"HostLibraryLocation"});
        fresh(nlohmann::json::parse(profile.dump()));
    }
    static std::vector<double> mm_of(const morvel::toolpath_rules::Candidates<ms::ToolPtr>& c) {
        std::vector<double> out;
        for (const auto& [d, t] : c) out.push_back(std::round(d * 1000) / 100);
        return out;
    }
    static double mm(const ms::ToolPtr& t) { return std::round(*ms::_tool_dia_cm(t) * 1000) / 100; }

    morvel::test::TempDir tmp{"cam_tools"};
    std::vector<fs::path> paths;
    util::Report report;
};

TEST_F(Tools, InventoryOrderTypesAndOneReadPerRun) {
    auto no_dia = mill(9, 6);
    no_dia.erase("tool_diameter");
    libraries({{mill(1, 6), mill(2, 3, "ball end mill"), no_dia, mill(3, 5, "drill")}, {mill(4, 8)}}, true);
    const auto opens = [] { return host::test::call_count("ToolLibraries::toolLibraryAtURL"); };
    const auto inv = ms::_tool_inventory(&caches);
    // Local libraries first, in the profile's order, then the shipped one;
    // other types and a tool without a diameter left out.
    ASSERT_EQ(inv->size(), 14u);
    EXPECT_EQ((*inv)[0].tool_type, "flat end mill");
    EXPECT_EQ((*inv)[1].tool_type, "drill");
    EXPECT_DOUBLE_EQ((*inv)[2].dia_cm, 0.8);
    EXPECT_EQ(mm_of(ms::_library_tool_candidates(&caches, {"flat end mill"})),
              (std::vector<double>{6, 8, 3, 4, 5, 6, 8, 12, 6}));
    EXPECT_EQ(mm_of(ms::_library_tool_candidates(&caches, {"drill"})), (std::vector<double>{5, 2.5, 5, 8, 35}));
    // Of the two 6 mm mills the local one wins.
    EXPECT_EQ(ms::_find_flat_endmill(&caches, 0.6, report), (*inv)[0].tool);
    EXPECT_EQ(ms::_tool_dia_cm(nullptr), std::nullopt);
    // One open per library per run: three libraries, read once.
    EXPECT_EQ(opens(), 3u);
    EXPECT_EQ(ms::_tool_inventory(&caches), inv);
    EXPECT_EQ(opens(), 3u);
    caches.new_run();
    EXPECT_NE(ms::_tool_inventory(&caches), inv);
    EXPECT_EQ(opens(), 6u);
    EXPECT_TRUE(report.notes.empty());
}

TEST_F(Tools, LibrariesThatFailContributeNothingOnTheirOwn) {
    libraries({{mill(1, 6)}, {mill(2, 8)}}, true);
    // The second local library's walk fails: the first and the shipped one stay.
    host::test::add_fault({.member = "ToolLibrary::count", .object_name = "file://" + fs::absolute(paths[1]).lexically_normal().string()});
    EXPECT_EQ(mm_of(ms::_library_tool_candidates(&caches, {"flat end mill"})), (std::vector<double>{6, 3, 4, 5, 6, 8, 12, 6}));

    // A location whose address cannot be had: the other is still read.
    libraries({{mill(1, 6)}}, true, {{"dropped_library_locations", OrderedJson::array({"LocalLibraryLocation"})}});
    EXPECT_EQ(mm_of(ms::_library_tool_candidates(&caches, {"flat end mill"})), (std::vector<double>{3, 4, 5, 6, 8, 12, 6}));

    // No tool libraries at all: empty on every call of the run, and the
    // note says the libraries were not reached, not that a tool is missing.
    libraries({{mill(1, 6)}}, true, {{"no_tool_libraries", true}});
    EXPECT_TRUE(ms::_tool_inventory(&caches)->empty());
    EXPECT_TRUE(ms::_library_tool_candidates(&caches, {"flat end mill"}).empty());
    EXPECT_EQ(ms::_find_library_tool(&caches, 0.5, {"drill"}, report, "5 mm drill"), nullptr);
    EXPECT_EQ(report.notes, (std::vector<std::string>{"Tool library not reachable \xE2\x80\x94 5 mm drill op created without a tool."}));
    EXPECT_TRUE(ms::_tools_unreachable(&caches));
    // Reached but without the tool: the missing tool is named.
    report.notes.clear();
    libraries({{mill(1, 6)}});
    EXPECT_EQ(ms::_find_library_tool(&caches, 0.5, {"drill"}, report, "5 mm drill"), nullptr);
    EXPECT_FALSE(ms::_tools_unreachable(&caches));
    EXPECT_EQ(report.notes, (std::vector<std::string>{"No 5 mm drill found in the tool libraries \xE2\x80\x94 op created "
                                               "without a tool (assign one in the op dialog)."}));
}

TEST_F(Tools, FitCeilingAndNearest) {
    libraries({{mill(1, 6), mill(2, 6.35), mill(3, 8)}});
    struct Case {
        double target_cm;
        std::optional<double> ceiling_cm;
        double want_mm;
    };
    for (const auto& c : std::vector<Case>{{0.6, 0.65, 6.35}, {0.6, 0.5, 6}, {0.75, std::nullopt, 8}})
        EXPECT_DOUBLE_EQ(mm(ms::_find_flat_endmill(&caches, c.target_cm, report, c.ceiling_cm)), c.want_mm)
            << c.target_cm << " under " << (c.ceiling_cm ? *c.ceiling_cm : -1);
    // Of equally near mills the first listed; nearness compares the doubles
    // of centimetres (for 7 mm, 6 mm is nearer than 8 mm in either order).
    libraries({{mill(1, 7.5), mill(2, 5)}});
    EXPECT_DOUBLE_EQ(mm(ms::_find_flat_endmill(&caches, 0.625, report)), 7.5);
    libraries({{mill(1, 8), mill(2, 6)}});
    EXPECT_DOUBLE_EQ(mm(ms::_find_flat_endmill(&caches, 0.7, report)), 6);
    EXPECT_EQ(ms::_find_library_tool(&caches, 0.5, {"drill"}, report, "drill"), nullptr);
    EXPECT_EQ(report.notes.size(), 1u);
}

TEST_F(Tools, HingeCupTool) {
    const std::string note = "Sheet_1: no 8-16 mm end mill in the tool libraries for the hinge cups \xE2\x80\x94 using the "
                             "cutout bit (slower spiral, rougher floor).";
    libraries({{mill(1, 6), mill(2, 10), mill(3, 12), mill(4, 20), mill(5, 14, "drill")}});
    auto inv = ms::_tool_inventory(&caches);
    EXPECT_EQ(ms::_find_cup_tool(&caches, (*inv)[0].tool, report, "Sheet_1"), (*inv)[2].tool);  // the largest mill in range
    // A cutout bit at either end of the range is kept: no tool change.
    libraries({{mill(1, 8), mill(2, 16), mill(3, 12)}});
    inv = ms::_tool_inventory(&caches);
    EXPECT_EQ(ms::_find_cup_tool(&caches, (*inv)[0].tool, report, "Sheet_1"), (*inv)[0].tool);
    EXPECT_EQ(ms::_find_cup_tool(&caches, (*inv)[1].tool, report, "Sheet_1"), (*inv)[1].tool);
    EXPECT_TRUE(report.notes.empty());

    libraries({{mill(1, 6), mill(2, 20), mill(3, 12, "drill")}});
    const auto cutout = (*ms::_tool_inventory(&caches))[0].tool;
    EXPECT_EQ(ms::_find_cup_tool(&caches, cutout, report, "Sheet_1"), cutout);
    EXPECT_EQ(ms::_find_cup_tool(&caches, nullptr, report, "Sheet_1"), nullptr);
    EXPECT_EQ(report.notes, (std::vector<std::string>{note, note}));
}

TEST_F(Tools, CamProduct) {
    auto app = host::core::Application::get();
    const auto activations = [] { return host::test::call_count("Workspace::activate"); };
    // No product yet: the Manufacture workspace makes one.
    auto product = ms::_get_cam_product(app);
    ASSERT_TRUE(host::cam::CAM::cast(product));
    EXPECT_EQ(activations(), 1u);
    // Found at once the second time.
    EXPECT_EQ(ms::_get_cam_product(app), product);
    EXPECT_EQ(activations(), 1u);

    fresh({{"missing_workspaces", nlohmann::json::array({"CAMEnvironment"})}});
    EXPECT_EQ(ms::_get_cam_product(host::core::Application::get()), nullptr);
    EXPECT_EQ(activations(), 0u);
    fresh({{"cam_unavailable", true}});
    EXPECT_EQ(ms::_get_cam_product(host::core::Application::get()), nullptr);
    EXPECT_EQ(activations(), 1u);
}

}  // namespace
