#include "morvel/cam/nc_post_tool.h"

namespace morvel::nc_post_tool {

PostGcodeCreatedHandler::PostGcodeCreatedHandler() : CreatedHandler({"Morvel G-code dialog", false}) {}

}  // namespace morvel::nc_post_tool
