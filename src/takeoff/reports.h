// The cut-list engine's report writers: the cut-list CSV report with its
// sections (parts, edge banding, material summary, panels per board, the
// cutting order of guillotine boards, face-frame lumber and its cutting
// order) and the panels-per-sheet CSV. They read a run's part records and
// boards and change nothing; files are written whole or not at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "takeoff/nest_drive.h"
#include "takeoff/parts.h"

namespace takeoff {

// The writers' answer: (true, path) or (false, message).
using WriteOutcome = std::pair<bool, std::string>;

// Text cell of the report: quoted, inner quotes doubled, and neutralised with
// a leading apostrophe when it begins with a tab or carriage return, or when
// its first character after leading white space is =, +, -, @ or one of
// their full-width forms, so that spreadsheets do not run it as a formula.
std::string text_cell(std::string_view text);

namespace reports {

// Cut kind -> label of the cutting order.
extern const std::vector<std::pair<std::string, std::string>> CUT_LABELS;

// A length cell in the run's unit: fraction inches quoted with an inch mark,
// millimetres to 1 place, anything else to 2.
std::string measure_cell(units::Unit unit, double value);
// Writes `text` atomically; (true, path) or (false, the reason).
WriteOutcome write_text(const std::string& path, const std::string& text);

// The sheet parts grouped into report rows (first record of each row, summed
// quantity), by material, then name, finish, sizes and banded edges.
std::vector<std::pair<ComponentPtr, int>> grouped_parts(const PartList& parts);
// The whole cut-list report; the parts the nesting left out (too big for
// their sheet) are listed in a section of their own, "cut apart".
std::string build_csv(const PartList& parts, const std::optional<std::vector<Sheet>>& sheets = {},
                      const std::vector<OversizeRecord>& not_nested = {});
// The panels of one board, grouped.
std::vector<std::string> panel_block(const PartList& parts, const std::string& idx, const Sheet& sheet,
                                     const std::optional<std::string>& code = {});
// The guillotine breakdown of every board that carries cuts.
std::string csv_cutting_order(const PartList& parts, const std::vector<Sheet>& sheets);
// Face-frame lumber and its cutting order.
std::string csv_lumber(const PartList& parts);

WriteOutcome csv_report(const PartList& parts, const std::string& output_path,
                        const std::optional<std::vector<Sheet>>& sheets = {},
                        const std::vector<OversizeRecord>& not_nested = {});
WriteOutcome panel_csv(const PartList& parts, const std::vector<Sheet>& sheets, const std::string& output_path);

}  // namespace reports
}  // namespace takeoff
