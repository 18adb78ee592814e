#include "morvel/cam/machining_setup.h"

namespace morvel::machining_setup {

MachiningSetupCreatedHandler::MachiningSetupCreatedHandler() : CreatedHandler({"Prepare CAM dialog", true}) {}

}  // namespace morvel::machining_setup
