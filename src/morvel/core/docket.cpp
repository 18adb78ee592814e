/*
 * Looks up the help page anew on each attach and gives its path to the command, reporting failure
 * as false.
 */
#include "morvel/core/docket.h"

#include "morvel/core/log.h"

#include <system_error>

#include "host/core/application.h"
#include "host/core/command.h"
#include "host/core/events.h"
#include "host/core/inputs.h"
#include "host/core/toolbar.h"
#include "host/core/user_interface.h"
#include "util/paths.h"

namespace morvel::docket {

namespace fs = std::filesystem;

fs::path help_path() { return util::addin_root() / "docs" / "Help.html"; }

bool attach(const Ptr<host::core::Command>& cmd) {
    try {
        fs::path p = help_path();
        std::error_code ec;
        // With the error_code overload a failed lookup counts as no page: false is returned
        // quietly, without the warning the catch below writes.
        if (!fs::is_regular_file(p, ec)) return false;
        if (!cmd) return false;
        return cmd->helpFile(p.string());
    } catch (const std::exception&) {
        morvel::log::step_failed("Attaching the help page");
        return false;
    }
}

}  // namespace morvel::docket
