// The board of a nested sheet that its cuts take: the parts' outlines, each
// cut-out's kerf round them and the centreline passes' sweeps. A tab holds
// its part only where board stands beyond its kerf, joined to the sheet; a
// tab into another part's kerf (two kerfs meeting), or into waste the
// neighbours' kerfs close round, holds its part to nothing.
//
// The map is a grid of square cells over the parts' outlines and a margin
// round them; a cell is cut when its centre lies in an outline or within a
// kerf of it, or within a centreline pass's sweep, and counts as cut when
// the cuts close round it (board that comes loose with the parts, joined to
// the rim by no chain of standing cells side by side). Each such patch of
// loose board the cuts leave whole (a pocket) has a number: tabs of several
// parts into one pocket hold those parts to each other. Centimetres in the
// sheet's frame. Pure.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "util/plan_geometry.h"

namespace morvel::machining_setup {

class WasteMap {
public:
    WasteMap() = default;
    // The parts' outlines (either turn), the width a cut-out's cutter takes
    // beside an outline (`kerf_cm`), the tool-centre paths of the passes cut
    // through beside them (as far as they run, their extensions included)
    // with the cutter's radius, and the cell's side.
    WasteMap(const std::vector<util::Ring>& outlines, double kerf_cm, const std::vector<std::vector<util::Vec2>>& paths,
             double radius_cm, double cell_cm = 0.1);
    // Whether a cut takes the board at p, or leaves it loose, or at any cell
    // whose centre lies within `clear_cm` of it along both axes (false
    // outside the map).
    bool cut(const util::Vec2& p, double clear_cm = 0.0) const;
    // The pockets (loose board that no cut takes, closed round by the cuts)
    // at p or at any cell whose centre lies within `clear_cm` of it along
    // both axes, by number, ascending (none on standing or cut board, or
    // outside the map).
    std::vector<std::size_t> pockets(const util::Vec2& p, double clear_cm = 0.0) const;

private:
    // The cells whose centres lie within `clear_cm` of p along both axes (at
    // least the cell p lies in), clipped to the grid: columns i0..i1, rows
    // j0..j1 (empty when p lies off it).
    std::array<long, 4> window(const util::Vec2& p, double clear_cm) const;
    std::size_t cell(long i, long j) const { return static_cast<std::size_t>(j) * static_cast<std::size_t>(nx_) + static_cast<std::size_t>(i); }
    double x0_ = 0, y0_ = 0, cell_ = 0.1;
    long nx_ = 0, ny_ = 0;
    // 0: cut or loose, 1: board left standing on the sheet (2 while the
    // constructor reaches it from the rim).
    std::vector<std::uint8_t> state_;
    // The cells of the pockets, ascending by cell, each with its pocket's
    // number.
    std::vector<std::pair<std::size_t, std::uint32_t>> pocket_;
};

}  // namespace morvel::machining_setup
