// Deterministic text dumps of the user interface, for golden files.
#pragma once

#include <string>

#include "host/core/command.h"

namespace host::test {

// Workspaces, tabs, panels in order, their controls with promoted flags, the
// command definitions with their handler counts and the context-menu handlers.
std::string toolbar_dump();

// A command's settings (sizes, help file, OK button) on one line, then one row
// per input in creation order, depth first: id, kind, parent, label, value,
// visibility, enabled state, tooltip and the kind's own properties.
std::string input_tree_dump(const Ptr<core::Command>& cmd);

}  // namespace host::test
