#include "morvel/finishes/palette_tool.h"

namespace morvel::palette_tool {

ThemeRecolorCreatedHandler::ThemeRecolorCreatedHandler() : CreatedHandler({"Theme dialog", true}) {}

}  // namespace morvel::palette_tool
