#include "morvel/pricing/quote_tool.h"

namespace morvel::quote_tool {

PricingCreatedHandler::PricingCreatedHandler() : CreatedHandler({"Pricing dialog", true}) {}

}  // namespace morvel::quote_tool
