// The posting plan of a setup's operations: which machining stage each
// operation belongs to, the order of its tool blocks and how many tool
// changes an order costs. CAM preparation regroups a sheet's operations into
// tool blocks with it, and the posting of G-code follows the same plan, so
// that a file on the machine holds exactly one tool block.
//
// Stages. An operation's stage comes from the name CAM preparation gives it:
// "Drill …" drill, "Cup mill …" cup, "Route pocket …" route, "Groove …"
// groove, "Common line …" common_line, "Cutout…" cutout, "Skin finish…"
// skin, "Tab removal…" tab_removal, anything else other. The last four of
// the named stages (common_line, cutout, skin, tab_removal) are the final
// stage: they cut through the board and free the parts, so nothing that
// needs the sheet whole (a hole, a pocket, a groove) may run after any of
// them.
//
// Tools are compared as their whole record (number, diameter, type and
// description): two library entries that differ in any of them are two
// tools, and a change between them is a tool change.
//
// Everything here is plain: the records carry the host operation only as a
// handle that is passed through, never called.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/cam/cam.h"

namespace morvel::gcode_plan {

// A tool as the posting reads it (nc_post_tool::_tool_of): its number (0 when
// it has none), diameter in mm, type and description.
struct ToolRecord {
    int number = 0;
    double dia_mm = 0.0;
    std::string type = "tool";
    std::string desc = "unknown tool";
    bool operator==(const ToolRecord&) const = default;
};

// One operation of a setup: its name, strategy (the posting fills it; CAM
// preparation leaves it none), its tool, its stage key and the operation.
struct OpRecord {
    std::string name;
    std::optional<std::string> strategy;
    ToolRecord tool;
    std::string stage;
    host::Ptr<host::cam::Operation> ref;
};

// The stage key of an operation's name (the table above); never throws.
std::string stage_of(std::string_view op_name);

// True for the stages that cut the parts free: common_line, cutout, skin and
// tab_removal.
bool is_final_stage(std::string_view stage);

// How often the tool differs from the previous operation's, in the order
// given (loading the first tool is no change); 0 for no or one operation.
int tree_tool_changes(const std::vector<OpRecord>& records);

// The records in tool-block order: every operation of an interior stage,
// grouped per tool (tools in the order of their first interior use, the
// operations of one tool in tree order), then every final-stage operation in
// tree order. The result is checked to be a permutation of the input with
// no interior operation after a final one; a failed check throws
// std::logic_error (a fault of this module, never of the caller's data).
std::vector<OpRecord> block_order(const std::vector<OpRecord>& records);

}  // namespace morvel::gcode_plan
