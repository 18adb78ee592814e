// The Post G-code command: its created handler, and the tool reader that the
// posting and CAM preparation's tool-block ordering share. The dialog itself
// is built by the command's own module as it lands; until then the command
// opens with the help page attached.
#pragma once

#include <string_view>

#include "host/cam/cam.h"
#include "morvel/cam/gcode_plan.h"
#include "morvel/core/pending_command.h"

namespace morvel::nc_post_tool {

// Identifier of the Post G-code command.
inline constexpr std::string_view CMD_ID = "MorvelPostGcode";

class PostGcodeCreatedHandler : public morvel::pending_command::CreatedHandler {
public:
    PostGcodeCreatedHandler();
};

// The tool record of an operation's tool, from its parameters:
//  number  "tool_number" as a whole number when it is a number above 0
//          (a fraction is cut off), else 0;
//  dia_mm  "tool_diameter" (cm) x 10, 0.0 when it is no number;
//  type    "tool_type", "tool" when it is empty or missing;
//  desc    "tool_description" with surrounding blanks removed ("" when
//          missing).
// An operation without a tool gives {0, 0.0, "tool", "unknown tool"}; so does
// any failing read, which also leaves a warning with its trail in the log.
// Never throws.
gcode_plan::ToolRecord _tool_of(const host::Ptr<host::cam::Operation>& op);

}  // namespace morvel::nc_post_tool
