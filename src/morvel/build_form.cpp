/*
 * Attaches each newly created build command to the docket before the hybrid-mode check, so a
 * refused command is attached too.
 */
#include "morvel/build_form.h"

#include "morvel/docket.h"
#include "morvel/log.h"
#include "morvel/mode_guard.h"

namespace morvel::build_form {

void MorvelBuildCreatedHandler::notify(const std::shared_ptr<host::core::CommandCreatedEventArgs>& args) {
    morvel::log::guard("Build dialog", [&] {
        morvel::docket::attach(args->command());
        if (!morvel::mode_guard::require_hybrid(args)) return;
    });
}

}  // namespace morvel::build_form
