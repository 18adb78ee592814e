#include "morvel/imagery/photoshoot.h"

namespace morvel::photoshoot {

PhotoShootCreatedHandler::PhotoShootCreatedHandler() : CreatedHandler({"Photo Shoot dialog", true}) {}

}  // namespace morvel::photoshoot
