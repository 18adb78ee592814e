// CAM preparation: writing the host's CAM parameters.
//
// Every operation and setup that CAM preparation creates is configured by
// writing host parameters by name. Names differ between host builds, and a
// choice written the wrong way can silently keep its old value instead of
// failing. Every write goes through the writers here, so that a name that
// does not resolve becomes a recorded miss and a note, never a failure of the
// run:
//   - `_set_first` writes an expression under the first of several candidate
//     names that the host accepts;
//   - `_assign_choice` sets a choice and verifies it by reading it back;
//     `_assign_choice_by_name` records a miss when it does not stick;
//   - `_set_bool_param`, `_zero_stock`, `_add_open_line_chains` and
//     `_apply_contour_extras` are the primitives the operation builders share;
//   - `_apply_tabs` writes the holding tabs of a 2D contour.
//
// Expressions: lengths "10.0 mm" / "0.7000000000000001 cm" (the shortest text
// that reads back as the same double, always with a fraction), counts bare
// whole numbers ("4"), angles "10 deg", choices quoted ("'profile'").
//
// Notes go to the run's report (its notes), each beginning "<label>: "; the
// names of the settings that did not take go to the run's `ParamMisses`,
// which the run owns and hands to every writer with its report. No host
// failure leaves these writers; each one caught leaves a warning with its
// error trail in the log. Everything runs on the host's user-interface
// thread.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/cam/cam.h"
#include "host/fusion/sketch.h"
#include "morvel/cam/guide_sketch.h"
#include "morvel/cam/machining_setup.h"
#include "morvel/pure/cam_rules/cutout_plan.h"
#include "util/json.h"
#include "util/report.h"

namespace morvel::machining_setup {

namespace cam = host::cam;

// A (parameter name, expression) pair; a candidate list is most preferred
// first, and its first name is the setting's canonical name.
using Candidate = std::pair<std::string, std::string>;
// (display name, value) of a choice, in the host's order.
using ChoicePair = std::pair<std::string, std::string>;

// The CAM parameters a run's writers could not set, in the order they were
// missed and with repetitions, over all sheets and operations (the run's
// diagnostic lists them, and they ask for the parameter dumps). One run owns
// one and hands it to every writer it calls.
struct ParamMisses {
    std::vector<std::string> names;
    void add(std::string name) { names.push_back(std::move(name)); }
    bool empty() const { return names.empty(); }
};

namespace detail {
// Expression texts: "<shortest repr> mm", "<shortest repr> cm", and a count
// truncated toward zero.
std::string mm(double v);
std::string cm(double v);
std::string count_text(double n);

// The operation's "contours" geometry and a new list of its current curve
// selections; throws std::runtime_error saying which is missing.
struct ContourSelections {
    Ptr<cam::CadContours2dParameterValue> contours;
    Ptr<cam::CurveSelections> sel;
};
ContourSelections contour_selections(const Ptr<cam::CAMParameters>& prm);
}  // namespace detail

// ---- parameter writing ------------------------------------------------------------

// Writes the first candidate whose parameter exists and takes the expression
// (nothing is read back); its name, or none. When none stuck, the first
// candidate's name ("?" for an empty list) is added to `*misses`; a null
// `misses` marks the setting optional, and nothing is recorded.
std::optional<std::string> _set_first(const Ptr<cam::CAMParameters>& prm, const std::vector<Candidate>& candidates,
                                      ParamMisses* misses);

// A choice parameter's (display name, value) pairs; the values serve as names
// when the counts differ. Empty when `p` is no choice or its choices cannot
// be read.
std::vector<ChoicePair> _choice_pairs(const Ptr<cam::CAMParameter>& p);
std::vector<std::string> _choice_values(const Ptr<cam::CAMParameter>& p);

// Sets a choice (through its choice value, else its expression quoted) and
// says, by reading it back case-insensitively, whether it holds `value` now.
// A write that cannot be read back counts as set and is logged as unverified.
bool _assign_choice(const Ptr<cam::CAMParameter>& p, const std::string& value);
// The same for the parameter `name` of `prm` (false when it has none); a
// false result adds `name` to `misses`.
bool _assign_choice_by_name(const Ptr<cam::CAMParameters>& prm, const std::string& name, const std::string& value,
                            ParamMisses& misses);

// True when the run recorded a miss, or MORVEL_CAM_DUMP holds anything but ""
// or "0".
bool _dump_wanted(const ParamMisses& misses);

// ---- operation parameter primitives ---------------------------------------------------

// Switches a boolean through its value object, else through the expression
// "true" / "false"; whether it stuck. Records no miss.
bool _set_bool_param(const Ptr<cam::CAMParameters>& prm, const std::string& name, bool value);

// No stock to leave: useStockToLeave false and the three allowances "0 mm"
// (optional: many operation types lack some of them).
void _zero_stock(const Ptr<cam::CAMParameters>& prm);

// Selects open sketch chains as the operation's geometry ("contours"): one
// chain selection per sketch line (a chain of several lines left the
// operation without geometry on host builds in use), isOpen false, and, when
// ext_cm is not zero, tangent start and end extensions of ext_cm. A refused
// extension is noted once per call:
//   "<label>: open-chain extensions not settable — set start/end extension ≈
//    N mm per chain in the <what> op."
// Any other failure selects nothing, notes
//   "<label>: <what> geometry not auto-selected (<message>) — pick the chains
//    in the op dialog."
// and gives false.
bool _add_open_line_chains(const Ptr<cam::CAMParameters>& prm, const ChainLines& chain_lines, double ext_cm,
                           const std::string& label, util::Report& report, const std::string& what);

struct ContourExtras {
    // The tool the operation actually uses, for the compression rule (else
    // the bit diameter).
    std::optional<double> tool_dia_cm;
    // The full depth of the cut, for the compression rule.
    std::optional<double> cut_depth_cm;
    bool compression = false;
    // Onion skin: the cut stops this far (mm) above the part bottom.
    std::optional<double> skin_bottom_mm;
    // "plunge" enters by plunging; anything else by a profile ramp.
    std::string entry = "ramp";
};

// The cutout settings the contour and common-line operations share: multiple
// depths with the stepdown (explicit when positive; else one tool diameter a
// pass for a compression bit with a depth; else the bit less 1 mm, at least
// 0.5 mm), order by depth, zero stock, the bottom (onion skin, else the
// explicit height, else the host's), finishing passes (the count truncated),
// lead-in and lead-out off, the entry (plunge, else a 10° profile ramp) and
// compensation "right". What does not take is noted (see docs/cam.md) or
// recorded as a miss.
void _apply_contour_extras(const Ptr<cam::CAMParameters>& prm, double bit_dia_cm, std::optional<double> stepdown_cm,
                           std::optional<double> bottom_height_cm, std::optional<double> finish_passes,
                           const std::string& label, util::Report& report, ParamMisses& misses,
                           const ContourExtras& extras = {});

// ---- holding tabs -----------------------------------------------------------------------

// Writes the holding tabs of a 2D contour input: tabs on, the shape
// ("triangular" exactly, else "rectangular"), count positioning, width and
// height in mm; then at the planned `tab_points` with no count-based tabs
// (when the host takes all the points), else `tab_count` per contour spread
// evenly. The mode reached goes back; the notes say what was achieved (T1 to
// T6 in docs/cam.md). With `enabled` false nothing is written and nothing
// noted.
TabMode _apply_tabs(const Ptr<cam::CAMParameters>& prm, bool enabled, double tab_width_cm, double tab_height_cm,
                    int tab_count, const std::string& label, util::Report& report, ParamMisses& misses,
                    const std::vector<Ptr<fusion::SketchPoint>>& tab_points = {},
                    const std::string& tab_shape = "triangular");

// Selects the points as tabPositions; true when the host read back as many as
// given (a read-back that fails counts as taken and is logged as unverified).
bool _set_tab_positions(const Ptr<cam::CAMParameters>& prm, const std::vector<Ptr<fusion::SketchPoint>>& points);

// Writes tabsPerContour and gives the count it holds afterwards (the host may
// clamp it), n itself when the read-back fails (logged as unverified), none
// when the parameter is absent or refuses the count.
std::optional<long long> _set_tabs_per_contour(const Ptr<cam::CAMParameters>& prm, int n);

}  // namespace morvel::machining_setup
