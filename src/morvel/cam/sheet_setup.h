// CAM preparation: a sheet's setup around its operations: the work
// coordinate system pointed at the board, the parameter dumps for pinning
// parameter names on a host build, and the clean-up of what earlier runs
// left in the design.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "host/cam/cam.h"
#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "morvel/cam/op_params.h"
#include "util/world_box.h"

namespace morvel::machining_setup {

// ---- work coordinate system -----------------------------------------------------------
//
// Y along the board's long side, X along the short side, Z up, the origin at
// the stock's top lower-left corner. Both writers only write setup
// parameters, append notes and record misses: nothing stops the sheet, and
// whatever does not take becomes a note saying what to set by hand in the
// Setup dialog (notes 1 to 8 in docs/cam.md).


// Sets wcs_origin_boxPoint to the stock's top lower-left corner: "top 1"
// first; else the parameter's own choices that name the top and score by
// their words (left/xmin +2, front/lower/ymin +2, any of right, back, rear,
// center, middle, upper, xmax, ymax, side −5; kept from 2), best first, ties
// in the host's order; then the literals "top front left", "top left front",
// "top lower left", "top left"; each tried once and verified by reading it
// back. True when one stuck. When none does, "wcs_origin_boxPoint" is
// added to `misses` and the note lists the valid values.
bool _set_origin_lower_left(const Ptr<cam::CAMParameters>& prm, const std::string& label, util::Report& report,
                            ParamMisses& misses);

// Sets the axes: an upright board (long side along Y, square included) keeps
// the model's orientation; a landscape board gets 'axesZY' with Z along the
// board body's first vertical straight edge and Y along its first X-parallel
// edge as long as the board (within 0.5 cm), and the flips that make both
// point the positive way. The board body is `_board_body(board_occ)`, else
// the occurrence's first body. Never fails; every failure ends in a note.
void _orient_wcs_y_long(const Ptr<cam::CAMParameters>& prm, const Ptr<fusion::Occurrence>& board_occ,
                        const std::optional<util::WorldBox>& board_bb, const std::string& label, util::Report& report,
                        ParamMisses& misses);

// ---- parameter dumps -------------------------------------------------------------------------
//
// Two files in the log folder (log::base_dir(), not created here), each
// written whole or not at all: cam_setup_params.txt (every parameter of the
// setup) and cam_op_params.txt (every operation's parameters). One line per
// parameter, "name = expression", and for a choice with two or more values
// "   [choices: v1 | v2 | …]" (the first 24 values, " | …" when there are 25 or
// more). A parameter or operation that cannot be read is left out. The path
// written, or none (with a warning in the log) when the dump could not be
// written.

std::optional<std::filesystem::path> _dump_setup_params(const Ptr<cam::Setup>& setup, const std::string& label);
std::optional<std::filesystem::path> _dump_op_params(const Ptr<cam::Setup>& setup, const std::string& label);

// ---- clean-up of earlier runs ------------------------------------------------------------
//
// A sheet's setup is named by its label, its guide sketch "Morvel CAM Guides
// - <label>" and its plane "Morvel CAM Plane - <label>"; a host copy of any
// of these names with " (N)" appended counts as the same name. Labels match
// literally, character for character.

struct IndexRow {
    std::string name;
    Ptr<host::core::Base> object;
};
// The setups of the CAM product and the sketches and construction planes of
// the root component, read once per run, in collection order. A row leaves
// the index when its object is deleted, so a later sheet never meets it.
struct EarlierIndex {
    std::vector<IndexRow> setups, sketches, constructionPlanes;
};

// Reads the index; a collection that cannot be read gives what was read of
// it. Never fails.
EarlierIndex _earlier_index(const Ptr<cam::CAM>& cam, const Ptr<fusion::Component>& root);

// Deletes the setups, guide sketches and guide planes of `label` (setups
// first: their operations use the sketch), last row first, and notes
//   "<label>: N earlier setup(s) for this sheet replaced."
// when setups were deleted. Reads the index itself when none is given.
// Never fails.
void _clear_earlier_runs(const Ptr<cam::CAM>& cam, const Ptr<fusion::Component>& root, const std::string& label,
                         util::Report& report, EarlierIndex* index = nullptr);

// Deletes the setups named "Nest - …" that have no models left (their nest
// was deleted or nested again) and, for each label so freed, the setups of
// that label without models and, when no setup with models carries the label,
// its guide sketch and plane. Notes
//   "N earlier Morvel setup(s) whose nest no longer exists were removed."
// counting the setups really deleted. A setup that still has models is never
// deleted here. Never fails.
void _clear_orphan_setups(const Ptr<cam::CAM>& cam, const Ptr<fusion::Component>& root, util::Report& report);

// ---- what the run sheet says of a board ------------------------------------------------
//
// A sheet whose cut-out was not made keeps why on its nested layout (an
// attribute of the layout's component, named by the setup), and one whose
// tab removal leaves a joint's stub on a part keeps what to trim by hand,
// so that the Post G-code command, later and in another session, can say so
// on its run sheet.
inline constexpr const char* NOT_CUT_OUT_GROUP = "morvel.notCutOut";
inline constexpr const char* TRIM_BY_HAND_GROUP = "morvel.trimByHand";

// Records `text` for the setup on the layout under `group`, or forgets an
// earlier record when `text` is empty. Failures are logged, never raised.
void _record_board_note(const Ptr<fusion::Occurrence>& layout, const char* group, const std::string& setup_name,
                        const std::string& text);

// What was recorded under `group` for the setup on the root layout named
// `layout_name`; "" when nothing was (or it cannot be read, which is logged).
std::string _board_note(const Ptr<fusion::Design>& design, const std::string& layout_name, const char* group,
                        const std::string& setup_name);

// The same for why a board is not cut out.
inline void _record_not_cut_out(const Ptr<fusion::Occurrence>& layout, const std::string& setup_name,
                                const std::string& why) {
    _record_board_note(layout, NOT_CUT_OUT_GROUP, setup_name, why);
}
inline std::string _not_cut_out_why(const Ptr<fusion::Design>& design, const std::string& layout_name,
                                    const std::string& setup_name) {
    return _board_note(design, layout_name, NOT_CUT_OUT_GROUP, setup_name);
}

// The setups of nested sheets ("<layout> / Sheet_N") that have parts and no
// cut-out operation, in setup order: each board's name as its labels name
// it ("Laminated-MDF-18mm_Sheet01") and why (as recorded, else "no cut-out
// operation was made"). A setup that cannot be
// read is logged and left out.
std::vector<std::pair<std::string, std::string>> _setups_not_cut_out(const Ptr<cam::CAM>& cam,
                                                                      const Ptr<fusion::Design>& design);

namespace detail {
// A sheet's label, "<layout> / <board>": the layout's name and its board
// component's name. The host keeps component names unique over the design,
// so the second layout's Sheet_1 reads "Sheet_1 (1)"; that count names no
// board the shop knows and is left out ("Nest - Plywood 16mm Grey / Sheet_1").
std::string sheet_label(const std::string& layout, const std::string& board);
// The label with every regular-expression character escaped.
std::string regex_escape(const std::string& text);
// "^<label>( \(\d+\))?$": the label exactly, or with one " (N)" suffix.
std::regex label_pattern(const std::string& label);
}  // namespace detail

}  // namespace morvel::machining_setup
