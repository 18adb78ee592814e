/*
 * Empties the shared read caches, per sheet or for a whole run.
 */
#include "morvel/cam/run_context.h"

namespace morvel::machining_setup {

void ReadCaches::new_sheet() { sheet.clear(); }

void ReadCaches::new_run() {
    parts.clear();
    tools.reset();
    new_sheet();
}

}  // namespace morvel::machining_setup
