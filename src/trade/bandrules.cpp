/*
 * Reduces free-form side text to canonical letters plus an optional notch. The text is a non-empty
 * override or, failing that, the edges the body-name table gives. Length, rotation and deduction
 * each run edge_letters on their own input, so callers may pass unnormalised text. No state is
 * kept between calls.
 */
#include "trade/bandrules.h"

#include "trade/body_names.h"
#include "util/numeric.h"
#include "util/text.h"

namespace morvel::bandrules {

namespace {

constexpr std::string_view kOrder = "NESW";

std::optional<body_names::Band> deciding_rule(const std::optional<std::string_view>& name) {
    if (!name || name->empty()) return std::nullopt;
    return body_names::band(*name);
}

// Walks kOrder because the set itself iterates alphabetically, as E, N, S, W.
std::string canonical(const EdgeSet& edges) {
    std::string out;
    for (char c : kOrder)
        if (edges.count(c)) out.push_back(c);
    return out;
}

char turn_ccw(char c) {
    switch (c) {
        case 'N': return 'W';
        case 'W': return 'S';
        case 'S': return 'E';
        default: return 'N';  // E
    }
}

}  // namespace

std::string classify(const std::optional<std::string_view>& name) {
    const auto r = deciding_rule(name);
    return r ? std::string(r->category) : std::string("other");
}

EdgeSet _rule_edges(const std::optional<std::string_view>& name) {
    const auto r = deciding_rule(name);
    if (!r) return {};
    return EdgeSet(r->edges.begin(), r->edges.end());
}

bool bands_notch(const std::optional<std::string_view>& value) {
    return value && util::lower(*value).find(NOTCH) != std::string::npos;
}

std::string edge_letters(const std::optional<std::string_view>& value) {
    if (!value || value->empty()) return {};
    std::string text = util::lower(*value);
    // Runs before letters are collected, or the N of "notch" would band a full edge. The search
    // restarts from the front because an erase can join a new match: "nonotchtch" takes two
    // passes.
    for (auto at = text.find(NOTCH); at != std::string::npos; at = text.find(NOTCH)) text.erase(at, NOTCH.size());
    EdgeSet kept;
    for (char c : util::upper(text))
        if (kOrder.find(c) != std::string_view::npos) kept.insert(c);
    return canonical(kept);
}

std::string normalize_sides(const std::optional<std::string_view>& value) {
    std::string out = edge_letters(value);
    if (bands_notch(value)) out += (out.empty() ? "" : "+") + std::string(NOTCH);
    return out;
}

std::string banded_edges(const std::optional<std::string_view>& name,
                         const std::optional<std::string_view>& override_sides) {
    // Text with no known letter still overrides: " " gives no banding, not the name rule's edges.
    if (override_sides && !override_sides->empty()) return normalize_sides(override_sides);
    return canonical(_rule_edges(name));
}

double banded_length_cm(const std::optional<std::string_view>& sides, double width_cm, double height_cm,
                        double notch_cm) {
    double total = bands_notch(sides) ? notch_cm : 0.0;
    for (char c : edge_letters(sides)) total += (c == 'N' || c == 'S') ? width_cm : height_cm;
    return total;
}

std::string board_frame_edges(const std::optional<std::string_view>& sides, long turns) {
    std::string s = edge_letters(sides);
    // Floor modulo turns -1 into 3, so a clockwise turn becomes three counter-clockwise ones.
    const auto k = util::floormod(static_cast<std::int64_t>(turns), 4);
    for (std::int64_t i = 0; i < k; ++i)
        for (char& c : s) c = turn_ccw(c);
    if (bands_notch(sides)) s += std::string("+") + std::string(NOTCH);
    // Turning loses the canonical order: "NE" becomes "WN", sorted here to "NW". It also reduces a
    // bare "+notch" to "notch".
    return normalize_sides(s);
}

std::pair<double, double> finished_size_deduction_cm(const std::optional<std::string_view>& sides,
                                                     double band_thickness_cm) {
    int n_ew = 0, n_ns = 0;
    // Bands on E and W add to the width, those on N and S to the height, the reverse of the
    // tape-length pairing.
    for (char c : edge_letters(sides)) ((c == 'E' || c == 'W') ? n_ew : n_ns) += 1;
    return {band_thickness_cm * n_ew, band_thickness_cm * n_ns};
}

}  // namespace morvel::bandrules
