// The parameters a nest was packed with, as CAM preparation reads them.
//
// The cut gap is recorded with the nest itself: the cut list writes it on
// every layout component it lays out (feature_kinds::CUT_GAP_ATTRIBUTE), so
// that whatever later machines, posts or prices a nest reads the gap that
// nest was packed with, whichever run made it and whatever nest another run
// made since (`nest_cut_gap`). A layout laid out before the gap was recorded
// is measured instead: the narrowest gap between two parts that face each
// other on one of its boards.
//
// The last nesting run's cut gap and edge margin are also kept so that the
// Prepare CAM dialog can propose a stock side offset equal to the sheet's
// edge margin, and a cutter for a design whose nest says nothing: the edge
// margin in the shared state (`state::_last_nest_margin_cm`), which wins,
// and both in `nest_params.json` in the settings folder ({"cut_gap_cm": 0.6,
// "margin_cm": 1.0}, the text of `toolpath_rules::dump_nest_params`), which
// carries them from one run of the host to the next. The cut-list command
// saves them before it nests (through its `takeoff_tool::Hooks`, bound by
// `takeoff_tool::default_hooks`); the Prepare CAM dialog loads them.
// Centimetres throughout.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "host/fusion/design.h"
#include "morvel/cam/sheet_picks.h"
#include "morvel/pure/cam_rules/toolpath_rules.h"

namespace morvel::machining_setup {

// ---- the gap recorded with the nest ------------------------------------------------

// The cut gap the layout's component records, or none when it records none
// (a layout laid out before the gap was recorded) or a record that is no
// gap (orvane::cut_gap::from_record; a warning in the log). Never throws.
std::optional<orvane::CutGap> recorded_cut_gap(const Ptr<host::fusion::Occurrence>& layout) noexcept;

// The narrowest gap between two parts that face each other on one of the
// sheets, from the parts' boxes (a part's box holds all of it, so the gap is
// never read wider than it is); none when no two parts face each other.
std::optional<orvane::CutGap> measured_cut_gap(const std::vector<PickedSheet>& sheets);

// The cut gap the sheets were nested with: the narrowest that their layouts
// record, and where a layout records none, the narrowest measured between
// the parts of its sheets; none when neither says anything.
std::optional<orvane::CutGap> nest_cut_gap(const std::vector<PickedSheet>& sheets);

// nest_cut_gap over every board of every nested layout of the design.
std::optional<orvane::CutGap> design_cut_gap(const Ptr<host::fusion::Design>& design);

// ---- the last nesting run's parameters ----------------------------------------------

// $MORVEL_SETTINGS_DIR when set and not empty, else
// ~/Documents/Morvel_Settings; not created here.
std::filesystem::path _settings_dir();
// <settings folder>/nest_params.json.
std::filesystem::path _nest_params_path();

// Sets the shared-state margin and rewrites the file whole (a temporary file
// renamed into place, its folder created on demand). A value that is not a
// finite number of at least 0 saves neither, in memory or on file, and
// leaves a warning in the log; so does a file that cannot be written, which
// still leaves the margin in memory. Never throws.
void save_nest_params(orvane::CutGap cut_gap, double margin_cm) noexcept;

// The file's values, each none when it is missing or null, not a number, not
// finite or negative; the shared-state margin, when set, in place of the
// file's. (none, none) for no file and no margin in memory, and for a file
// that cannot be read or holds no JSON object (a warning in the log). Never
// throws.
toolpath_rules::NestParams load_nest_params() noexcept;

}  // namespace morvel::machining_setup
