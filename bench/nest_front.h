// Part-list reading shared by orvane-nest and the nesting benchmarks:
// CSV rows `width,height,quantity,may_rotate[,name]`.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "util/files.h"
#include "util/format.h"
#include "util/text.h"

namespace nest_front {

struct PartLine {
    int line = 0;
    double w = 0.0;
    double h = 0.0;
    int quantity = 1;
    bool may_rotate = true;
    std::string name;
};

inline std::string num(double v) { return util::format("%g", v); }

// The largest sheet size, cut gap and margin orvane-nest takes, in the part
// list's unit (a kilometre in millimetres): beyond it a value is a slip, and
// the bounds' areas would pass a double's range.
inline constexpr double MAX_SIZE = 1e6;

// orvane-nest on its arguments (without the program name): the part list
// from the file named, or from `in` for "-" or when no file is named and
// `in_is_terminal` is false. Writes the JSON layout to `out` and messages to
// `err`; returns the exit status (0, 1 no layout, 2 bad input). Never throws.
int run(const std::vector<std::string>& args, std::istream& in, bool in_is_terminal, std::ostream& out,
        std::ostream& err);

// One row of a CSV text: its fields and the line it starts on.
struct CsvRow {
    int line = 0;
    std::vector<std::string> fields;
};

// Splits CSV text as spreadsheet programs write it: a UTF-8 byte-order mark
// at the start is dropped; a field in double quotes may hold commas, line
// breaks and doubled quotes ("" for one quote) and is kept as written; an
// unquoted field loses its surrounding spaces; rows end at \n or \r\n.
// Blank lines and lines whose first character (after spaces) is '#' are
// skipped. On an unclosed quote, or text after a closing quote, sets `err`
// (with the line) and returns false.
inline bool csv_split(std::string_view text, std::vector<CsvRow>& out, std::string& err) {
    std::size_t p = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") p = 3;
    int line = 1;
    const std::size_t n = text.size();
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (p < n) {
        std::size_t nl = text.find('\n', p);
        if (nl == std::string_view::npos) nl = n;
        const std::string t = util::strip(std::string(text.substr(p, nl - p)));
        if (t.empty() || t[0] == '#') {
            p = nl + 1;
            ++line;
            continue;
        }
        CsvRow row;
        row.line = line;
        while (true) {
            std::size_t q = p;
            while (q < n && blank(text[q])) ++q;
            std::string field;
            if (q < n && text[q] == '"') {
                const int opened = line;
                ++q;
                bool closed = false;
                while (q < n) {
                    const char c = text[q++];
                    if (c == '"') {
                        if (q < n && text[q] == '"') {
                            field += '"';
                            ++q;
                            continue;
                        }
                        closed = true;
                        break;
                    }
                    if (c == '\n') ++line;
                    field += c;
                }
                if (!closed) {
                    err = "line " + std::to_string(opened) + ": a quoted field is not closed";
                    return false;
                }
                while (q < n && (blank(text[q]) || text[q] == '\r')) ++q;
                if (q < n && text[q] != ',' && text[q] != '\n') {
                    err = "line " + std::to_string(line) + ": text after a closing quote";
                    return false;
                }
            } else {
                const std::size_t e = text.find_first_of(",\n", q);
                const std::size_t stop = e == std::string_view::npos ? n : e;
                field = util::strip(std::string(text.substr(q, stop - q)));
                q = stop;
            }
            row.fields.push_back(std::move(field));
            if (q < n && text[q] == ',') {
                p = q + 1;
                continue;
            }
            p = q + 1;  // past the line break (or the end)
            ++line;
            break;
        }
        out.push_back(std::move(row));
    }
    return true;
}

// The rows of a CSV file (see csv_split); throws std::runtime_error naming
// the file when it cannot be read or split.
inline std::vector<std::vector<std::string>> csv_rows(const std::filesystem::path& p) {
    std::vector<CsvRow> rows;
    std::string err;
    if (!csv_split(util::read_file(p), rows, err)) throw std::runtime_error(p.string() + ": " + err);
    std::vector<std::vector<std::string>> out;
    out.reserve(rows.size());
    for (auto& r : rows) out.push_back(std::move(r.fields));
    return out;
}

// Where the benchmarks find the classic instances: the --classic_dir value
// when given, else $NEST_CLASSIC_DIR, else shared/bench-data/classic beside
// the source tree.
inline std::filesystem::path classic_dir(const std::string& given) {
    if (!given.empty()) return given;
    if (const char* e = std::getenv("NEST_CLASSIC_DIR"); e && *e) return e;
    return std::filesystem::path(MORVEL_SOURCE_DIR) / ".." / "shared" / "bench-data" / "classic";
}

inline bool parse_number(const std::string& raw, double& out) {
    const std::string s = util::strip(raw);
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && errno == 0 && std::isfinite(out);
}

inline bool parse_flag(const std::string& raw, bool& out) {
    const std::string s = util::lower(util::strip(raw));
    if (s == "1" || s == "true" || s == "yes" || s == "y") return out = true, true;
    if (s == "0" || s == "false" || s == "no" || s == "n") return out = false, true;
    return false;
}

// Reads every row (see csv_split; a first row whose first field is `width`
// is a header); on the first bad row sets `err` and returns false.
inline bool parse_parts(const std::string& text, std::vector<PartLine>& out, std::string& err) {
    std::vector<CsvRow> rows;
    if (!csv_split(text, rows, err)) return false;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& f = rows[r].fields;
        const int lineno = rows[r].line;
        if (r == 0 && util::lower(f[0]) == "width") continue;  // a header line
        auto bad = [&](const std::string& why) {
            err = "line " + std::to_string(lineno) + ": " + why + " (expected width,height,quantity,may_rotate[,name])";
            return false;
        };
        if (f.size() < 4 || f.size() > 5) return bad("expected 4 or 5 fields, got " + std::to_string(f.size()));
        PartLine p;
        p.line = lineno;
        if (!parse_number(f[0], p.w) || !(p.w > 0)) return bad("width must be a positive number");
        if (!parse_number(f[1], p.h) || !(p.h > 0)) return bad("height must be a positive number");
        double q = 0;
        if (!parse_number(f[2], q) || q != std::floor(q) || q < 0 || q > 1e6)
            return bad("quantity must be a whole number 0..1000000");
        p.quantity = static_cast<int>(q);
        if (!parse_flag(f[3], p.may_rotate)) return bad("may_rotate must be 1/0, true/false or yes/no");
        if (f.size() == 5) p.name = f[4];
        out.push_back(std::move(p));
    }
    return true;
}

// Whether the part fits the usable board in an allowed orientation (the
// packer's own test: part and board both grow by the cut gap, 1e-9 slack).
inline bool fits_board(const PartLine& p, double uw, double uh, bool rotation) {
    const double e = 1e-9;
    if (p.w <= uw + e && p.h <= uh + e) return true;
    return rotation && p.may_rotate && p.h <= uw + e && p.w <= uh + e;
}

}  // namespace nest_front
