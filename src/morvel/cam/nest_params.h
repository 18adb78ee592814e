// The cut gap and edge margin of the last nesting run, kept so that the
// Prepare CAM dialog can propose a cutout bit that fits between the nested
// parts and a stock side offset equal to the sheet's edge margin.
//
// Two places: the shared state (`state::_last_nest_cut_gap`,
// `state::_last_nest_margin_cm`), which wins, and `nest_params.json` in the
// settings folder ({"cut_gap_cm": 0.6, "margin_cm": 1.0}, the text of
// `toolpath_rules::dump_nest_params`), which carries them from one run of
// the host to the next. The cut-list command saves them at the end of its
// job (through `takeoff_tool::hooks`, bound by `takeoff_tool::default_hooks`);
// the Prepare CAM dialog loads them. Centimetres throughout.
#pragma once

#include <filesystem>

#include "morvel/cam/rules/toolpath_rules.h"

namespace morvel::machining_setup {

// $MORVEL_SETTINGS_DIR when set and not empty, else
// ~/Documents/Morvel_Settings; not created here.
std::filesystem::path _settings_dir();
// <settings folder>/nest_params.json.
std::filesystem::path _nest_params_path();

// Sets both shared-state values and rewrites the file whole (a temporary
// file renamed into place, its folder created on demand). A value that is
// not a finite number of at least 0 saves neither, in memory or on file, and
// leaves a warning in the log; so does a file that cannot be written, which
// still leaves the values in memory. Never throws.
void save_nest_params(orvane::CutGap cut_gap, double margin_cm) noexcept;

// The shared-state values when either is set (the other may be none);
// otherwise the file's, each none when it is missing or null, not a number,
// not finite or negative. (none, none) for no file and for a file that
// cannot be read or holds no JSON object (a warning in the log). Never
// throws.
toolpath_rules::NestParams load_nest_params() noexcept;

}  // namespace morvel::machining_setup
