// Deterministic text dumps of the user interface, for golden files.
#pragma once

#include <string>

#include "host/core/command.h"

namespace host::test {

// The dumps' and the interaction log's words for a flag ("yes"/"no") and a
// missing value ("none"), as the system's other texts print them.
inline const char* flag_text(bool b) { return b ? "yes" : "no"; }
inline constexpr const char* none_text = "none";

// Workspaces, tabs, panels in order, their controls with promoted flags, the
// command definitions with their handler counts and the context-menu handlers.
std::string toolbar_dump();

// A command's settings (sizes, help file, OK button) on one line, then one row
// per input in creation order, depth first: id, kind, parent, label, value,
// visibility, enabled state, tooltip and the kind's own properties.
std::string input_tree_dump(const Ptr<core::Command>& cmd);

}  // namespace host::test
