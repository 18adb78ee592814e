// The moves of one operation as the generator writes them: safe heights
// between cuts, entries and exits over what the setup has cut so far. Pure;
// centimetres, work coordinates.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "host/cam/floors.h"
#include "host/cam/motion.h"

namespace host::cam::detail {

// An operation's safe heights and its stock's top and underside.
struct Heights {
    double clearance = 0, retract = 0, stock_top = 0, stock_bottom = 0;
};

// How far above the material still there a cut is entered by a feed, and
// how far a cut is left at a feed before the rapid up (cm).
constexpr double kFeedGap = 0.2;
// How far apart the floors are looked at along a pass (cm; Floors::live).
constexpr double kStep = 0.025;

// The moves of an operation, with the safe heights: it starts and ends at
// the clearance height and moves across between its passes at the retract
// height; down at rapid to the feed height (kFeedGap above the material
// still there or the floor already cut there by this or an earlier
// operation of the setup, never above the retract height, never below the
// cut's own height), every cut entered by a feed from there; out of a cut at
// a feed for at most kFeedGap over that floor, then at rapid up to the
// retract height.
struct Writer {
    motion::Toolpath& tp;
    Heights h;
    // What the setup's earlier operations cut, and this one's moves as far
    // as `synced`.
    motion::Floors floors;
    double radius = 0;
    bool started = false;
    std::size_t synced = 0;

    Writer(motion::Toolpath& t, const Heights& heights, const motion::Floors& earlier, double tool_radius)
        : tp(t), h(heights), floors(earlier), radius(tool_radius) {}

    motion::V3 at() const { return tp.end(); }
    void add(const motion::Move& m);
    void rapid(motion::V3 p);
    void feed(motion::V3 p, motion::Feed f);
    // The floor cut under the tool at (x, y) so far, by this operation or
    // an earlier one of the setup; none where nothing is known.
    std::optional<double> floor_under(double x, double y);
    // Whether the tool at (x, y) stands over a floor cut to z.
    bool cut_to(double x, double y, double z);
    // Whether a pass at height z along [s0, s1] of `p` cuts anything, and
    // the stretches of it that do.
    bool removes(const motion::Path& p, double s0, double s1, double z);
    std::vector<std::pair<double, double>> live(const motion::Path& p, double s0, double s1, double z);
    // The floors with this toolpath's moves so far added.
    const motion::Floors& synced_floors();
    // Above (x, y) at the feed height over `material` (the highest material
    // left under the tool there, or the floor cut there so far where that
    // lies lower under every point of the tool's disc but for a hair at its
    // rim: Floors::floor_under_whole), from wherever the tool is; never
    // below `begin`, the height the cut begins at (the tool stands in air
    // there when the floor lies more than the gap below it).
    void approach(double x, double y, double material, std::optional<double> begin = std::nullopt);
    // Up to the retract height: fed to kFeedGap over the floor under the
    // tool at most (never past the retract height: none where the tool
    // stands over a floor cut deeper, in air), then at rapid.
    void leave();
    // The same up to `top` (at most the retract height).
    void leave(double top);
    void plunge(double z);
    // An arc about (cx, cy) to (x, y, z), at most half a turn.
    void arc(double x, double y, double z, double cx, double cy, bool ccw, motion::Feed f);
};

}  // namespace host::cam::detail
