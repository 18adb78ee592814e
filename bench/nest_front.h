// Part-list reading shared by orvane-nest and the nesting benchmark:
// CSV lines `width,height,quantity,may_rotate[,name]`.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// The whole file as bytes; empty when it cannot be read.
inline std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The non-empty lines of a plain CSV file (no quoting), split at commas.
inline std::vector<std::vector<std::string>> csv_rows(const std::filesystem::path& p) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(read(p));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::vector<std::string> f;
        std::stringstream ls(line);
        std::string cell;
        while (std::getline(ls, cell, ',')) f.push_back(cell);
        rows.push_back(std::move(f));
    }
    return rows;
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

// Reads every line; on the first bad line sets `err` and returns false.
inline bool parse_parts(const std::string& text, std::vector<PartLine>& out, std::string& err) {
    int lineno = 0;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(at, nl - at);
        at = nl + 1;
        ++lineno;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string t = util::strip(line);
        if (t.empty() || t[0] == '#') continue;
        std::vector<std::string> f;
        std::size_t s = 0;
        while (true) {
            const std::size_t c = line.find(',', s);
            f.push_back(line.substr(s, c == std::string::npos ? std::string::npos : c - s));
            if (c == std::string::npos) break;
            s = c + 1;
        }
        if (lineno == 1 && util::lower(util::strip(f[0])) == "width") continue;  // a header line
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
        if (f.size() == 5) p.name = util::strip(f[4]);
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
