#include "morvel/imagery/imagery_tool.h"

namespace morvel::imagery_tool {

RenderCreatedHandler::RenderCreatedHandler() : CreatedHandler({"Morvel Render dialog", false}) {}

}  // namespace morvel::imagery_tool
