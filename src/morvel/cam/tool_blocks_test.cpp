// CTest label: cam_setups
// A setup's operations moved into tool blocks on the host: the moves made,
// the lines returned, and what a refused move leaves behind.
#include "morvel/cam/tool_blocks.h"

#include <gtest/gtest.h>

#include "host/cam/test_support_cam.h"
#include "host/core/controls.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

namespace ms = morvel::machining_setup;
using host::Ptr;
namespace cam = host::cam;

class ToolBlocks : public host::camtest::CamTest {
protected:
    // Operations named and tooled as given (shipped tools by number), in
    // tree order.
    Ptr<cam::Setup> with_ops(const std::vector<std::pair<std::string, int>>& ops) {
        auto s = setup({host::camtest::panel(root, 0, 0, 60, 40, 0, 1.8, "P")});
        for (const auto& [name, t] : ops) {
            auto in = s->operations()->createInput(name.rfind("Drill", 0) == 0 ? "drill" : "contour2d");
            in->displayName(name);
            in->tool(tool(t));
            s->operations()->add(in);
        }
        host::test::reset_counters();
        return s;
    }
    static std::vector<std::string> tree(const Ptr<cam::Setup>& s) {
        std::vector<std::string> out;
        for (const auto& op : *s->operations()) out.push_back(op->name());
        return out;
    }
};

// Drills 8 mm (tool 9) and 5 mm (tool 8), the 4 mm end mill (tool 2) for the
// rest; a cutout in the middle of the tree.
const std::vector<std::pair<std::string, int>> kScattered = {
    {"Drill a", 9}, {"Groove b", 2}, {"Drill x", 8}, {"Cutout e", 2}, {"Drill c", 9}, {"Route pocket d", 2}, {"Drill y", 8}};
const std::vector<std::string> kPlanned = {"Drill a", "Drill c", "Groove b", "Route pocket d", "Drill x", "Drill y", "Cutout e"};

TEST_F(ToolBlocks, MovesIntoThePlanWithOneMoveAfterPerFollowingOperation) {
    auto s = with_ops(kScattered);
    EXPECT_EQ(ms::_order_by_tool_blocks(s), "6 -> 3 tool change(s) (interior grouped per tool)");
    EXPECT_EQ(tree(s), kPlanned);
    EXPECT_EQ(host::test::call_count("Operation::moveBefore"), 0u);
    EXPECT_EQ(host::test::call_count("Operation::moveAfter"), 6u);
    // Again: nothing left to gain, nothing moved.
    host::test::reset_counters();
    EXPECT_EQ(ms::_order_by_tool_blocks(s), "3 tool change(s), already minimal");
    EXPECT_EQ(host::test::call_count("Operation::moveAfter"), 0u);
}

TEST_F(ToolBlocks, ARefusedFifthMoveKeepsTheFourBeforeIt) {
    auto s = with_ops(kScattered);
    host::test::add_fault({.member = "Operation::moveAfter", .nth = 5, .effect = host::test::Effect::Refuse});
    EXPECT_EQ(ms::_order_by_tool_blocks(s), "6 tool change(s); reorder refused (the host refused to move Drill y)");
    EXPECT_EQ(host::test::call_count("Operation::moveAfter"), 5u);
    EXPECT_EQ(tree(s), (std::vector<std::string>{"Drill a", "Drill c", "Groove b", "Route pocket d", "Drill x",
                                                 "Cutout e", "Drill y"}));
}

TEST_F(ToolBlocks, ARefusedFirstMoveLeavesTheTreeAsItWas) {
    auto s = with_ops({{"Cutout e", 2}, {"Drill a", 9}, {"Groove b", 2}, {"Drill c", 9}});
    host::test::add_fault({.member = "Operation::moveBefore", .effect = host::test::Effect::Throw, .message = "locked"});
    EXPECT_EQ(ms::_order_by_tool_blocks(s), "3 tool change(s); reorder refused (locked)");
    EXPECT_EQ(tree(s), (std::vector<std::string>{"Cutout e", "Drill a", "Groove b", "Drill c"}));
    EXPECT_EQ(host::test::call_count("Operation::moveAfter"), 0u);
}

TEST_F(ToolBlocks, EmptyAndUnreadableSetups) {
    auto s = with_ops({});
    EXPECT_EQ(ms::_order_by_tool_blocks(s), "0 tool change(s), already minimal");
    auto t = with_ops({{"Drill a", 9}});
    host::test::add_fault({.member = "Setup::operations", .message = "gone"});
    EXPECT_EQ(ms::_order_by_tool_blocks(t), "not read (gone)");
}

}  // namespace
