// CTest label: cam_setups
// The posting plan's stages, tool changes and tool-block order, and the tool
// reader that feeds it, over operations of a real setup of the host.
#include "morvel/cam/gcode_plan.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "host/cam/test_support_cam.h"
#include "host/core/controls.h"
#include "morvel/cam/cutout_ops.h"
#include "morvel/cam/nc_post_tool.h"
#include "morvel/pure/cam_rules/op_kinds.h"
#include "morvel/pure/cam_rules/setup_plan.h"
#include "morvel/core/log.h"

namespace {

namespace gp = morvel::gcode_plan;
using gp::OpRecord;
using gp::ToolRecord;

TEST(GcodePlan, StagesOfTheOperationNames) {
    const std::vector<std::pair<std::string, std::string>> table = {
        {"Drill \xC3\x98" "5mm - L", "drill"},
        {"Cup mill \xC3\x98" "35mm - L", "cup"},
        {"Route pocket (ogee) - L", "route"},
        {"Groove 6.0 mm wide x 8.0 mm deep (\xC3\x98" "6.0 slot) - L", "groove"},
        {"Common line - L", "common_line"},
        {"Cutout - L", "cutout"},
        {"Cutout (shared edges) - L", "cutout"},
        {"Skin finish (shared edges) - L", "skin"},
        {"Tab removal - L", "tab_removal"},
        {"Hinge pockets - L", "other"},
        {"Drilling", "other"},
        {"", "other"},
    };
    // The stage read from the name, written out as its key.
    for (const auto& [name, stage] : table) EXPECT_EQ(morvel::op_kinds::key(gp::stage_of(name)), stage) << name;
    using S = gp::Stage;
    for (const S s : {S::CommonLine, S::Cutout, S::Skin, S::TabRemoval}) EXPECT_TRUE(gp::is_final_stage(s));
    for (const S s : {S::Drill, S::Cup, S::Route, S::Groove, S::Other}) EXPECT_FALSE(gp::is_final_stage(s));
    EXPECT_EQ(gp::stages_key({S::Groove, S::Cutout}), "groove-cutout");
    EXPECT_EQ(gp::stages_key({}), "");
}

// The operation kinds' one table: the name each kind's operation is given
// starts with the kind's prefix, the posting plan reads the kind's stage back
// from it, and the kind's row says whether that stage frees the parts.
TEST(GcodePlan, OperationKindsNameAndStageFromOneRow) {
    namespace ok = morvel::op_kinds;
    namespace ms = morvel::machining_setup;
    const std::map<ok::Op, std::string> made = {
        {ok::Op::Drill, ms::drill_op_name(5, false, "L")},
        {ok::Op::CupMill, ms::drill_op_name(35, true, "L")},
        {ok::Op::RoutePocket, ms::route_op_name("", "L")},
        {ok::Op::Groove, ms::groove_op_name({0.6}, 0.8, 0.6, "slot", "L")},
        {ok::Op::Cutout, ms::ContourCutout{}.display + " - L"},
        {ok::Op::SkinFinish, ms::SkinFinish{}.display + " - L"},
        {ok::Op::TabRemoval, ms::TabRemovalChains{}.display + " - L"},
        {ok::Op::CommonLine, ok::prefix(ok::Op::CommonLine) + "- L"},
    };
    std::set<ok::Op> seen;
    for (const ok::OpKind& k : ok::KINDS) {
        SCOPED_TRACE(std::string(ok::key(k.stage)));
        EXPECT_TRUE(seen.insert(k.op).second) << "listed twice";
        EXPECT_EQ(&ok::of(k.op), &k);
        for (const ok::OpKind& other : ok::KINDS) {
            if (&other == &k) continue;
            EXPECT_NE(other.prefix.substr(0, k.prefix.size()), k.prefix) << "a prefix begins another";
        }
        const std::string& name = made.at(k.op);
        EXPECT_EQ(name.substr(0, k.prefix.size()), k.prefix) << name;
        EXPECT_EQ(gp::stage_of(name), k.stage) << name;
    }
    EXPECT_EQ(seen.size(), made.size());
    // The cut-outs' own names post in the stage of their kind.
    for (const ok::CutName& c : ok::CUTS) EXPECT_EQ(gp::stage_of(ok::display(c.cut) + " - L"), ok::of(c.op).stage);
    EXPECT_EQ(ok::display(ok::Cut::CutoutSkinShared), "Cutout (skin, shared edges)");
    EXPECT_EQ(ok::display(ok::Cut::SkinFinishShared), "Skin finish (shared edges)");
    EXPECT_EQ(ok::of_name("Hinge pockets - L"), nullptr);
    EXPECT_EQ(ok::stage_of_name("Hinge pockets - L"), ok::Stage::Other);
}

OpRecord rec(const std::string& name, int tool) {
    return {name, std::nullopt, ToolRecord{tool, tool * 1.0, "flat end mill", "t"}, gp::stage_of(name), nullptr};
}

std::vector<std::string> names(const std::vector<OpRecord>& v) {
    std::vector<std::string> out;
    for (const auto& r : v) out.push_back(r.name);
    return out;
}

TEST(GcodePlan, BlockOrderGroupsInteriorWorkPerToolAndKeepsTheFinalStageLast) {
    // Tools by number; the cutout's tool 6 also routes.
    const std::vector<OpRecord> tree = {rec("Drill a", 8), rec("Route pocket b", 6), rec("Drill c", 5),
                                        rec("Groove d", 8), rec("Common line - e", 6), rec("Groove f", 6),
                                        rec("Cutout g", 6), rec("Tab removal h", 6)};
    EXPECT_EQ(gp::tree_tool_changes(tree), 4);
    const auto plan = gp::block_order(tree);
    EXPECT_EQ(names(plan), (std::vector<std::string>{"Drill a", "Groove d", "Route pocket b", "Groove f", "Drill c",
                                                     "Common line - e", "Cutout g", "Tab removal h"}));
    EXPECT_EQ(gp::tree_tool_changes(plan), 3);
    // A final-stage operation in the middle of the tree still goes last, and
    // the interior work after it comes forward.
    const auto late = gp::block_order({rec("Cutout x", 6), rec("Drill y", 5)});
    EXPECT_EQ(names(late), (std::vector<std::string>{"Drill y", "Cutout x"}));
    EXPECT_TRUE(gp::block_order({}).empty());
    EXPECT_EQ(gp::tree_tool_changes({}), 0);
    EXPECT_EQ(gp::tree_tool_changes({rec("Drill a", 1)}), 0);
    // Tools differ by any field of their record.
    auto a = rec("Drill a", 5), b = rec("Drill b", 5);
    b.tool.desc = "other";
    EXPECT_EQ(gp::tree_tool_changes({a, b}), 1);
}

class ToolOf : public host::camtest::CamTest {};

TEST_F(ToolOf, ReadsTheToolRecordAndNeverFails) {
    auto body = host::camtest::panel(root, 0, 0, 40, 30, 0, 1.8, "P");
    auto s = setup({body});
    auto op = operation(s, "contour2d", tool(5), {});
    EXPECT_EQ(morvel::nc_post_tool::_tool_of(op), (ToolRecord{5, 8.0, "flat end mill", "8 mm flat end mill"}));

    // No tool: the unknown-tool record, without a warning.
    auto bare = s->operations()->add(s->operations()->createInput("contour2d"));
    morvel::log::clear_recent_entries();
    EXPECT_EQ(morvel::nc_post_tool::_tool_of(bare), ToolRecord{});
    EXPECT_EQ(ToolRecord{}.desc, "unknown tool");
    EXPECT_TRUE(morvel::log::recent_entries().empty());

    // One field that cannot be read falls back alone (the fourth value read
    // is the description's).
    host::test::add_fault({.member = "CAMParameter::value", .nth = 4});
    EXPECT_EQ(morvel::nc_post_tool::_tool_of(op), (ToolRecord{5, 8.0, "flat end mill", "unknown tool"}));
    host::test::clear_faults();

    // A read that fails: the same record and a warning with the trail.
    host::test::add_fault({.member = "Operation::tool"});
    EXPECT_EQ(morvel::nc_post_tool::_tool_of(op), ToolRecord{});
    const auto log = morvel::log::recent_entries();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("reading an operation's tool failed"), std::string::npos) << log.back();
}

}  // namespace
