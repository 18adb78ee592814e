// The waste of a nested sheet once its cut-outs have run: which of the board
// left between the parts' kerfs still reaches the sheet's frame. A tab holds
// its part only where the board beyond its kerf does; a tab into another
// part's kerf (two kerfs meeting), into a strip a centreline pass's end
// severs, or into a pocket the neighbours' kerfs close round holds its part
// to nothing once those cuts are made.
//
// The map is a grid of square cells over the parts' outlines and a margin
// round them; a cell is cut when its centre lies in an outline or within a
// kerf of it, or within a centreline pass's sweep, and the waste reaching
// the frame is what the uncut cells join to the margin by their edges.
// Centimetres in the sheet's frame. Pure.
#pragma once

#include <cstddef>
#include <cstdint>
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
    // Whether the board at p, and every cell whose centre lies within
    // `clear_cm` of it along both axes, is waste joined to the frame (true
    // outside the map, and everywhere on a map made of nothing): a strip
    // narrower than that beside a cut holds nothing.
    bool to_frame(const util::Vec2& p, double clear_cm = 0.0) const;
    // Whether a cut takes the board at p, or at any cell whose centre lies
    // within `clear_cm` of it along both axes (false outside the map).
    bool cut(const util::Vec2& p, double clear_cm = 0.0) const;

private:
    // Whether every cell about p (as in to_frame) is in one of the states.
    bool all_cells(const util::Vec2& p, double clear_cm, bool cut_ok, bool loose_ok, bool frame_ok) const;
    std::size_t cell(long i, long j) const { return static_cast<std::size_t>(j) * static_cast<std::size_t>(nx_) + static_cast<std::size_t>(i); }
    double x0_ = 0, y0_ = 0, cell_ = 0.1;
    long nx_ = 0, ny_ = 0;
    // 0: cut, 1: waste apart from the frame, 2: waste joined to it.
    std::vector<std::uint8_t> state_;
};

}  // namespace morvel::machining_setup
