/*
 * Turns a run's part records and boards into CSV text and hands the finished text to an atomic
 * write. build_csv lays out the report section by section, calling panel_block, csv_cutting_order
 * and csv_lumber for theirs, while panel_csv reuses panel_block alone. Names go through text_cell
 * and lengths through measure_cell, so quoting and rounding are settled there. Text is complete
 * before write_text runs, so an error while building leaves the target file untouched. Board
 * numbers and codes follow the position in the sheet list, which ties the panel section to the
 * cutting order.
 */
#include "takeoff/reports.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "trade/naming.h"
#include "trade/bandrules.h"
#include "units.h"
#include "util/csv.h"
#include "util/files.h"
#include "util/format.h"
#include "util/numeric.h"
#include "util/text.h"

namespace takeoff {

namespace {

// Fills a std::string placeholder pattern "{}" by position (the report's
// patterns hold only plain "{}" places).
std::string fill(std::string_view pattern, const std::vector<std::string>& args) {
    // Arguments are copied in without being scanned again, so a "{}" inside a value stays as it
    // is. A place with no argument left becomes empty: "{},{}" with the single argument "a" gives
    // "a,".
    std::string out;
    std::size_t a = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}') {
            out += a < args.size() ? args[a] : std::string();
            ++a;
            // Skips the closing brace; the loop's own increment has passed only the opening one.
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::string fixed(double x, int d) { return util::fixed(x, d); }

}  // namespace

// ---------------------------------------------------------------------------
// Report

namespace {

// The length in bytes of the white space (ASCII blanks and line breaks, the
// no-break space, the ideographic space) at the start of `t`; 0 when none.
std::size_t leading_space(std::string_view t) {
    std::size_t i = 0;
    // Near the end of the text substr returns fewer bytes, so a cut-off multi-byte space fails the
    // comparison instead of reading past the end. A blank followed by a no-break space gives 3.
    while (i < t.size()) {
        const char c = t[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') {
            ++i;
        } else if (t.substr(i, 2) == "\xC2\xA0") {
            i += 2;
        } else if (t.substr(i, 3) == "\xE3\x80\x80") {
            i += 3;
        } else {
            break;
        }
    }
    return i;
}

// Whether `t` begins with a character a spreadsheet starts a formula with:
// = + - @ or their full-width forms (U+FF1D, U+FF0B, U+FF0D, U+FF20).
bool starts_formula(std::string_view t) {
    if (t.empty()) return false;
    if (t[0] == '=' || t[0] == '+' || t[0] == '-' || t[0] == '@') return true;
    // Each full-width form is three bytes in UTF-8, so it is compared as a prefix rather than as
    // one char.
    for (std::string_view wide : {"\xEF\xBC\x9D", "\xEF\xBC\x8B", "\xEF\xBC\x8D", "\xEF\xBC\xA0"})
        if (t.substr(0, wide.size()) == wide) return true;
    return false;
}

}  // namespace

std::string text_cell(std::string_view text) {
    std::string out = "\"";
    // Tested apart from starts_formula because leading_space steps over tabs and carriage returns:
    // a tab followed by "abc" would otherwise be judged by its "a" and get no apostrophe.
    const bool control = !text.empty() && (text[0] == '\t' || text[0] == '\r');
    // The apostrophe goes inside the quotes, before the untouched text, leading blanks included.
    // The text =A"1 comes out as "'=A""1".
    if (control || starts_formula(text.substr(leading_space(text)))) out += '\'';
    for (char ch : text) {
        if (ch == '"') out += '"';
        out += ch;
    }
    out += '"';
    return out;
}

namespace reports {

std::string measure_cell(units::Unit unit, double value) {
    // The three closing quotes are a doubled quote, which CSV reads as the inch mark, and the
    // quote that ends the cell. A fraction of 3 1/2 is written as "3 1/2""". The result is already
    // quoted, so it must not be passed through text_cell or placed inside another quoted cell.
    if (unit == units::Unit::In) return "\"" + units::format_fraction_inches(value) + "\"\"\"";
    return fixed(value, units::row(unit).decimals);
}

WriteOutcome write_text(const std::string& path, const std::string& text) {
    const auto r = util::atomic_write(path, text);
    if (!r.ok) return {false, r.error};
    return {true, path};
}

namespace {

// Gives one entry per sheet in the same order, which lets callers look up the code of sheet i at
// index i. An empty material or colour leaves the default of BoardStock in place.
std::vector<morvel::naming::BoardStock> board_stocks(const std::vector<Sheet>& sheets) {
    std::vector<morvel::naming::BoardStock> out;
    out.reserve(sheets.size());
    for (const auto& s : sheets) {
        morvel::naming::BoardStock b;
        if (!s.material.empty()) b.material = s.material;
        b.thickness = s.thickness;
        if (s.color && !s.color->empty()) b.color = *s.color;
        out.push_back(std::move(b));
    }
    return out;
}

}  // namespace

std::vector<std::pair<ComponentPtr, int>> grouped_parts(const PartList& parts) {
    // Sorts a copy, so the run's own record order stays as it was. The stable sort compares the
    // material alone, and parts of one material keep their record order.
    std::vector<ComponentPtr> ordered = parts.components;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const ComponentPtr& a, const ComponentPtr& b) { return a->material < b->material; });
    using Id = std::tuple<std::string, std::string, std::string, double, double, double, std::string>;
    // Maps each identity to its index in rows. A linear search keeps rows in order of first
    // appearance, at a cost that grows with parts times distinct rows.
    std::vector<std::pair<Id, std::size_t>> seen;
    std::vector<std::pair<ComponentPtr, int>> rows;
    for (const auto& p : ordered) {
        // Banding belongs to a row's identity: parts that differ in it are
        // taped differently and must not share a row.
        const Id id{p->name,
                    p->material,
                    p->color,
                    util::round_half_even(p->width, 4),
                    util::round_half_even(p->height, 4),
                    util::round_half_even(p->thickness, 4),
                    p->banded_edges};
        // Exact comparison of doubles works here because both sides were rounded alike: widths
        // 60.00001 and 60.00002 both become 60 and share a row.
        auto it = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == id; });
        if (it == seen.end()) {
            // The index is taken before the row is appended, so these two statements must keep
            // their order.
            seen.emplace_back(id, rows.size());
            rows.emplace_back(p, p->quantity);
        } else {
            // Only the quantity is merged; the sizes shown are those of the first record.
            // Quantities 2 and 3 give one row of 5.
            rows[it->second].second += p->quantity;
        }
    }
    return rows;
}

std::string build_csv(const PartList& parts, const std::optional<std::vector<Sheet>>& sheets,
                      const std::vector<OversizeRecord>& not_nested) {
    const units::Unit unit = parts.unit_type;
    const std::string u(units::code(unit));
    auto _measure_cell = [&](double v) { return measure_cell(unit, v); };
    std::vector<std::string> lines{
        "Component Name,Material,Unit,Width,Height,Thickness,Quantity,Banded Edges,Band Length"};
    double tape = 0.0;
    for (const auto& [p, q] : grouped_parts(parts)) {
        const std::string edges = p->banded_edges;
        // The row shows the band length of one piece, while the total counts each piece: a band of
        // 240 with quantity 3 adds 720 to the tape.
        const double band = p->band_length();
        tape += band * q;
        lines.push_back(text_cell(p->name) + "," + text_cell(p->material) + "," + u + "," + _measure_cell(p->width) +
                        "," + _measure_cell(p->height) + "," + _measure_cell(p->thickness) + "," +
                        std::to_string(q) + "," + (edges.empty() ? std::string("-") : edges) + "," +
                        _measure_cell(band));
    }
    // The empty last element makes the join end in a line break, so the line break that opens the
    // next section yields a blank line.
    lines.emplace_back();
    std::string out = util::join(lines, "\n");
    // The tolerance drops the whole section when no part is banded, without relying on an exact
    // zero.
    if (tape > 1e-09) {
        // The total is given twice, in the run's unit and in its longer one: 720 with a per_long
        // of 100 reads 7.20.
        const double long_value = tape / units::row(unit).per_long;
        const std::string long_unit(units::row(unit).long_code);
        // Each length row names its unit in its metric too: a reader that
        // keys the rows by metric tells the two apart.
        out += fill("\n--- Edge Banding (LINEAR) ---\nMetric,Value,Unit\nTotal tape length ({}),{},{}\nTotal tape "
                    "length ({}),{},{}\nTape thickness,{},mm\nBand to finished size,{},\n",
                    {u, _measure_cell(tape), u, long_unit, fixed(long_value, 2), long_unit,
                     fixed(parts.band_thickness_cm * 10.0, 1), parts.band_to_finished_size ? "yes" : "no"});
    }
    out += "\n--- Material Summary ---\nMaterial,Component Count,Total Volume\n";
    for (const auto& [name, t] : parts.material_totals)
        out += text_cell(name) + "," + std::to_string(t.count) + "," + fixed(t.total_volume, 2) + "\n";
    if (!parts.not_listed.empty()) out += "\n" + text_cell(parts.not_listed) + "\n";
    if (!parts.gaps_line.empty()) out += "\n" + text_cell(parts.gaps_line) + "\n";
    if (sheets && !sheets->empty()) {
        // Codes are worked out over the whole list at once, as csv_cutting_order does too, so a
        // board carries the same code in both sections.
        const auto codes = morvel::naming::board_codes(board_stocks(*sheets), u);
        out += "\n--- Panels (Grouped by Sheet) ---\n";
        for (std::size_t i = 0; i < sheets->size(); ++i) {
            out += util::join(panel_block(parts, std::to_string(i + 1), (*sheets)[i], codes.at(i).second), "\n");
            out += "\n\n";
        }
        // csv_cutting_order skips boards without cuts but writes its heading regardless; this
        // check keeps a heading with nothing under it out of the report.
        const bool any_cuts = std::any_of(sheets->begin(), sheets->end(),
                                          [](const Sheet& s) { return s.cuts && !s.cuts->empty(); });
        if (any_cuts) out += csv_cutting_order(parts, *sheets);
    }
    if (!not_nested.empty()) {
        // Fewer columns than a part row, as every other section has, so a
        // reader that takes the rows as wide as the header for parts does
        // not count these twice.
        out += "\n--- Too big for their sheet: not nested, cut apart ---\nComponent Name,Material,Size,Sheet,Note\n";
        for (const auto& ov : not_nested) {
            // Without a part record, the name, sizes and thickness come from the oversize record
            // and its stock.
            const Component* c = ov.component;
            // Plain decimals instead of _measure_cell, because several numbers share one quoted
            // cell and the inch form brings quotes of its own.
            const auto m = [&](double v) { return fixed(v, units::row(unit).decimals); };
            out += text_cell(c ? c->name : ov.name) + "," + text_cell(ov.stock.material) + "," +
                   text_cell(m(c ? c->width : ov.w) + " x " + m(c ? c->height : ov.h) + " x " +
                             m(c ? c->thickness : ov.stock.thickness) + " " + u) +
                   "," + text_cell(m(ov.sheet_w) + " x " + m(ov.sheet_h) + " " + u) + "," +
                   text_cell("too big for their sheet: not nested, cut apart") + "\n";
        }
    }
    if (!parts.lumber_components.empty()) out += csv_lumber(parts);
    return out;
}

WriteOutcome csv_report(const PartList& parts, const std::string& output_path,
                        const std::optional<std::vector<Sheet>>& sheets,
                        const std::vector<OversizeRecord>& not_nested) {
    // An exception from build_csv, such as a cut without a position, passes on to the caller; the
    // returned outcome reports only the write itself.
    return write_text(output_path, util::csv_file_bytes(build_csv(parts, sheets, not_nested)));
}

// ---------------------------------------------------------------------------
// Cutting order

const std::vector<std::pair<std::string, std::string>> CUT_LABELS = {
    {"rip", "Rip (full width)"}, {"crosscut", "Crosscut (strip)"}, {"trim", "Trim (stack)"}};

std::string csv_cutting_order(const PartList& parts, const std::vector<Sheet>& sheets) {
    const units::Unit unit = parts.unit_type;
    const std::string u(units::code(unit));
    auto _measure_cell = [&](double v) { return measure_cell(unit, v); };
    std::string out = "\n--- Cutting Order (guillotine breakdown) ---\n";
    const auto codes = morvel::naming::board_codes(board_stocks(sheets), u);
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const auto& s = sheets[i];
        // Skipped boards still use up their number: if only the third board has cuts, its heading
        // says Board 3, matching Panel 3.
        if (!s.cuts || s.cuts->empty()) continue;
        out += fill("Board {} - {}\nStep,Cut Type,Position ({}),Length ({})\n",
                    {std::to_string(i + 1), codes.at(i).second, u, u});
        // The sheets are read-only here, so a copy is sorted by step number; cuts with equal
        // numbers keep their stored order.
        auto cuts = *s.cuts;
        std::stable_sort(cuts.begin(), cuts.end(), [](const auto& a, const auto& b) { return a.seq < b.seq; });
        for (const auto& c : cuts) {
            // A kind missing from CUT_LABELS is printed under its raw name.
            std::string label = c.kind;
            for (const auto& [k, l] : CUT_LABELS)
                if (k == c.kind) label = l;
            // Stops the whole report rather than reading an empty optional or printing a step
            // without a position.
            if (!c.pos) throw std::invalid_argument("cut " + std::to_string(c.seq) + " has no position");
            // The length is the distance between the span's ends: a span from 10 to 70 gives 60.
            // Cut figures are printed as stored, unlike lumber lengths, which are converted from
            // centimetres first.
            out += fill("{},{},{},{}\n", {std::to_string(c.seq), label, _measure_cell(*c.pos),
                                          _measure_cell(c.span[1] - c.span[0])});
        }
        out += "\n";
    }
    return out;
}

// ---------------------------------------------------------------------------
// Lumber section

std::string csv_lumber(const PartList& parts) {
    const units::Unit unit = parts.unit_type;
    const std::string u(units::code(unit));
    auto _measure_cell = [&](double v) { return measure_cell(unit, v); };
    auto _convert_units = [&](double cm) { return parts._convert_units(cm); };
    const auto& lumber_stats = parts.lumber_stats;
    const auto& lumber_sticks = parts.lumber_sticks;
    std::string out = "\n--- Face-Frame Lumber (LUMBER) ---\nComponent Name,Material,Unit,Length,Quantity\n";
    using Key = std::tuple<std::string, std::string, double>;
    std::vector<std::pair<Key, int>> tally;
    for (const auto& c : parts.lumber_components) {
        // Lengths are rounded and compared in centimetres, and converted only when printed, so the
        // grouping does not depend on the run's unit. Lengths 120.0001 and 120.0002 both become
        // 120 and share a row, which prints the rounded value.
        const Key k{c->name, c->material, util::round_half_even(c->length_cm, 3)};
        auto it = std::find_if(tally.begin(), tally.end(), [&](const auto& e) { return e.first == k; });
        if (it == tally.end())
            tally.emplace_back(k, c->quantity);
        else
            it->second += c->quantity;
    }
    for (const auto& [k, q] : tally)
        out += text_cell(std::get<0>(k)) + "," + text_cell(std::get<1>(k)) + "," + u + "," +
               _measure_cell(_convert_units(std::get<2>(k))) + "," + std::to_string(q) + "\n";
    // Kept as its own flag because it both opens the section when there are no sticks at all and
    // decides on the oversize list further down. The optional is tested before it is read.
    const bool has_oversize = lumber_stats && !lumber_stats->oversize.empty();
    // Pieces longer than the stock are listed too: left out of the cutting
    // order, they would silently go missing in the shop.
    if ((!lumber_sticks.empty() || has_oversize) && lumber_stats) {
        out += fill("\n--- Lumber Cutting Order ({} {} stock) ---\n",
                    {_measure_cell(_convert_units(lumber_stats->stock_length)), u});
        for (std::size_t i = 0; i < lumber_sticks.size(); ++i) {
            const auto& st = lumber_sticks[i];
            out += fill("Stick {}\nPiece,Length ({})\n", {std::to_string(i + 1), u});
            for (const auto& [len, label] : st.pieces)
                out += text_cell(label) + "," + _measure_cell(_convert_units(len)) + "\n";
            out += "\"Leftover\"," + _measure_cell(_convert_units(st.remaining())) + "\n";
        }
        if (has_oversize) {
            out += fill("Oversize (longer than stock)\nPiece,Length ({})\n", {u});
            for (const auto& [len, label] : lumber_stats->oversize)
                out += text_cell(label) + "," + _measure_cell(_convert_units(len)) + "\n";
        }
        // The count comes from the statistics, not from the loop above, so it does not include the
        // oversize pieces listed there.
        out += "Total sticks," + std::to_string(lumber_stats->stick_count) + "\n";
    }
    return out;
}

// ---------------------------------------------------------------------------
// Panels per sheet

std::vector<std::string> panel_block(const PartList& parts, const std::string& idx, const Sheet& sheet,
                                     const std::optional<std::string>& code) {
    auto _measure_cell = [&](double v) { return measure_cell(parts.unit_type, v); };
    using Key = std::tuple<std::string, double, double, double>;
    // Each rectangle on the sheet counts as one piece, so the part's own quantity is not used.
    // Material is left out of the key, since all the rows belong to one sheet.
    std::vector<std::pair<Key, int>> tally;
    for (const auto& rp : sheet.rectangles) {
        const Rectangle& r = *rp;
        Key k;
        // With a part record, the part's own sizes form the key, so a 60 x 40 part laid as 40 x 60
        // still joins the 60 x 40 row. Without one, the rectangle's sizes are taken as placed, the
        // two positions give separate rows, and the thickness is that of the sheet.
        if (const Component* c = parts.record_of(r)) {
            k = Key{c->name, util::round_half_even(c->width, 4), util::round_half_even(c->height, 4),
                    util::round_half_even(c->thickness, 4)};
        } else {
            k = Key{r.name.empty() ? std::string("Unnamed") : r.name, util::round_half_even(r.width, 4),
                    util::round_half_even(r.height, 4), util::round_half_even(sheet.thickness, 4)};
        }
        auto it = std::find_if(tally.begin(), tally.end(), [&](const auto& e) { return e.first == k; });
        if (it == tally.end())
            tally.emplace_back(k, 1);
        else
            ++it->second;
    }
    std::vector<std::string> lines;
    // An absent or empty code drops the dash as well, so panel_csv, which passes none, gets plain
    // "Panel 1".
    lines.push_back("Panel " + idx + ((code && !code->empty()) ? " - " + *code : std::string()));
    lines.emplace_back("Component Name,Unit,Width,Height,Thickness,Quantity");
    for (const auto& [k, n] : tally)
        lines.push_back(text_cell(std::get<0>(k)) + "," + std::string(units::code(parts.unit_type)) + "," +
                        _measure_cell(std::get<1>(k)) + "," +
                        _measure_cell(std::get<2>(k)) + "," + _measure_cell(std::get<3>(k)) + "," +
                        std::to_string(n));
    // The lines carry no row-ending breaks; callers join them and add the spacing between blocks.
    return lines;
}

WriteOutcome panel_csv(const PartList& parts, const std::vector<Sheet>& sheets, const std::string& output_path) {
    // Declared outside the try block so that the write follows it: a failure while building
    // returns its message before any file is touched, and a failed write is reported by
    // write_text.
    std::string text;
    try {
        std::vector<std::string> lines{"Panels CSV grouped by nested sheets", ""};
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            for (auto& l : panel_block(parts, std::to_string(i + 1), sheets[i])) lines.push_back(std::move(l));
            // Leaves a blank line between panels and, after the last one, ends the text with a
            // line break.
            lines.emplace_back();
        }
        text = util::join(lines, "\n");
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
    return write_text(output_path, text);
}

}  // namespace reports
}  // namespace takeoff
