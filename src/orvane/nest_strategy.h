// The strategies a cut list is nested by, one row per strategy: the dense
// CNC packing (any router path between the parts) and the guillotine packing
// a table saw can cut (straight edge-to-edge cuts only). A strategy is read
// once where its text comes in (the cut list dialog's drop-down, a command
// line's --packer) and carried as its value; where it is written out (a
// summary line, an error) it is written as its word.
//
// Pure: plain words and values; no host, no state.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "util/text.h"

namespace orvane {

enum class NestStrategy { Cnc, Guillotine };

namespace nest_strategy {

struct Row {
    NestStrategy id;
    std::string_view word;  // the command line's and the summaries' spelling
    std::string_view item;  // the cut list dialog's drop-down item
};

inline constexpr std::array<Row, 2> ROWS = {{
    {NestStrategy::Cnc, "cnc", "CNC (dense)"},
    {NestStrategy::Guillotine, "guillotine", "Table saw (guillotine)"},
}};

static_assert([] {
    for (std::size_t i = 0; i < ROWS.size(); ++i)
        if (static_cast<std::size_t>(ROWS[i].id) != i) return false;
    return true;
}(), "the rows lie in the order of NestStrategy");

constexpr std::string_view word(NestStrategy s) { return ROWS[static_cast<std::size_t>(s)].word; }
constexpr std::string_view item(NestStrategy s) { return ROWS[static_cast<std::size_t>(s)].item; }

// The strategy a word names, exactly; none for any other text.
constexpr std::optional<NestStrategy> of_word(std::string_view text) {
    for (const auto& r : ROWS)
        if (r.word == text) return r.id;
    return std::nullopt;
}

// The strategy a drop-down item names: one that says "guillotine", in any
// case, is the guillotine strategy; every other item the dense one.
inline NestStrategy of_item(std::string_view text) {
    return util::contains(util::lower(text), "guillotine") ? NestStrategy::Guillotine : NestStrategy::Cnc;
}

}  // namespace nest_strategy
}  // namespace orvane
