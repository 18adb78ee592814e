// CAM preparation's ways into the host's Manufacture side: the document's
// CAM product, the milling tools of the host's tool libraries (read once per
// run) and the choice of a tool for an operation, with one note for the user
// when none fits. Lengths are centimetres as the host stores them.
//
// Nothing here raises on a failure of the host: a failure gives none, an
// empty inventory or a note, and leaves a warning with its trail in the log.
// A missing tool becomes one line in the run's notes and the caller creates
// its operation without a tool.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/cam/tools.h"
#include "host/core/application.h"
#include "host/core/product.h"
#include "morvel/pure/cam_rules/toolpath_rules.h"
#include "util/report.h"

namespace morvel::machining_setup {

class ReadCaches;

using host::Ptr;
using ToolPtr = Ptr<host::cam::Tool>;

// One tool of the inventory: its "tool_type" (one of detail::TOOL_TYPES), its
// "tool_diameter" as the host stores it (cm) and the library's tool object.
struct ToolEntry {
    std::string tool_type;
    double dia_cm = 0.0;
    ToolPtr tool;
};
using ToolInventory = std::vector<ToolEntry>;
using ToolInventoryPtr = std::shared_ptr<const ToolInventory>;

// The active document's CAM product as the host returns it (not cast). A
// document without one gets the Manufacture workspace ("CAMEnvironment")
// activated and one doEvents(), and then whatever the products give, none
// included; the host's user interface stays in that workspace. None when the
// workspace is missing or a step fails. The read of the active document is
// not guarded: a failure there reaches the caller.
Ptr<host::core::Product> _get_cam_product(const Ptr<host::core::Application>& app);

// The tool's "tool_diameter" (cm) from its float (or whole-number) value;
// none for a null tool, a missing parameter or a value of another kind.
std::optional<double> _tool_dia_cm(const ToolPtr& t);

// The length the tool cuts with, its "tool_fluteLength" (cm); none when its
// record does not say, cannot be read (logged) or gives no length above 0.
std::optional<double> _tool_flute_cm(const ToolPtr& t);

// The run's tool inventory: every flat end mill and drill of the local
// library location's libraries, then of the host's own, libraries in the
// host's order, tools in index order; nothing sorted or merged (the same
// tool in two libraries gives two entries, the local one first, which
// settles the pickers' ties). Read once per run through the caller's
// `caches` (run_context.h): later calls give the same list until the caches'
// `new_run`; an empty inventory is kept like any other. With no caches every
// call reads the libraries. A tool
// that cannot be read, a library that cannot be opened or walked and a
// location whose address cannot be had each contribute nothing; an
// unreachable CAM manager gives an empty inventory.
ToolInventoryPtr _tool_inventory(ReadCaches* caches);

// Whether the caches' read of the tool libraries could not reach them at all
// (its inventory then empty); false before the read and with no caches.
bool _tools_unreachable(const ReadCaches* caches);

namespace detail {
// One read of the tool libraries: what they hold, and whether they could be
// reached at all.
struct ToolRead {
    ToolInventoryPtr inventory;
    bool unreachable = false;
};
}  // namespace detail

// (dia_cm, tool) of each inventory entry whose type is one of tool_types, in
// inventory order: the pickers' candidates.
toolpath_rules::Candidates<ToolPtr> _library_tool_candidates(ReadCaches* caches,
                                                             const std::vector<std::string>& tool_types);

// The tool of one of tool_types for a wanted diameter: with a fit ceiling the
// largest at or below it, else (or when none is so small) the nearest to
// dia_cm; the first listed of equals. None, after the note "No <what> found
// in the tool libraries — op created without a tool (assign one in the op
// dialog).", when there is no candidate; none after "Tool library not
// reachable — <what> op created without a tool." when the lookup itself
// fails.
ToolPtr _find_library_tool(ReadCaches* caches, double dia_cm, const std::vector<std::string>& tool_types,
                           util::Report& report, std::string_view what,
                           std::optional<double> fit_ceiling_cm = std::nullopt);

// `_find_library_tool` of flat end mills, named "flat end mill" in its notes.
ToolPtr _find_flat_endmill(ReadCaches* caches, double dia_cm, util::Report& report,
                           std::optional<double> fit_ceiling_cm = std::nullopt);

// The cutout end mill: of the library's flat end mills, the one of the bit
// asked (setup_plan's pick_asked_cutter) when `cutter_cm` is given, else the
// one the fit rule picks for the nest's gap (pick_cutout_tool), with the
// notes of `_find_library_tool` for a miss; none, and no note, with neither
// a bit asked nor a gap to fit.
ToolPtr _find_cutout_endmill(ReadCaches* caches, std::optional<orvane::CutGap> cut_gap, std::optional<double> cutter_cm,
                             bool common_line, util::Report& report);

// The diameter of the cutout end mill the fit rule picks for the nest's gap
// of the library's flat end mills (common line on, as Prepare CAM runs it):
// the bit Prepare CAM proposes; none without a gap (or one of 0), without an end mill or
// when the libraries cannot be read (a warning in the log). Never throws.
std::optional<double> cutter_for_gap(ReadCaches* caches, std::optional<orvane::CutGap> cut_gap) noexcept;

// The end mill for helically milled hinge cups: the cutout bit when its
// diameter lies within CUP_TOOL_MIN_CM..CUP_TOOL_MAX_CM (both inclusive: no
// tool change), else the largest library flat end mill in that range, else
// the cutout bit (none when it is none) after the note "<label>: no 8-16 mm
// end mill in the tool libraries for the hinge cups — using the cutout bit
// (slower spiral, rougher floor)." Drills never serve.
ToolPtr _find_cup_tool(ReadCaches* caches, const ToolPtr& fallback_tool, util::Report& report,
                       std::string_view label);

}  // namespace morvel::machining_setup
