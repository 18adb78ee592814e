// What the tool has cut so far in one setup, for the generator's entries and
// for the passes it drops: every move of the setup's operations as the
// region its tool swept (a flat end of the tool's radius along the move's
// planar path), each at the highest the tool stood along it. Material inside
// such a region stands no higher than that height. Pure; centimetres, work
// coordinates.
#pragma once

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <optional>
#include <utility>
#include <vector>

#include "host/cam/motion.h"

namespace host::cam::motion {

class Floors {
public:
    // `bottom`: the stock's underside (what is cut to it is cut through).
    explicit Floors(double bottom = 0) : bottom_(bottom) {}

    // Every feed move of `t` by a tool of radius `radius`, from its `from`th
    // move on; `earlier`: of an earlier operation, whose cuts below the
    // stock's underside count as through (an operation's own deeper passes
    // are its allowance for a thicker board).
    void add(const Toolpath& t, double radius, std::size_t from = 0, bool earlier = true);
    void add(const V3& from, const Move& m, double radius, bool earlier = true);

    // The highest material can stand under a tool of radius `r` at (x, y):
    // the lowest height of a swept region that holds the whole disc, or the
    // highest of what stands at points spread over it, each held by some
    // region (at a point a sloped line holds, where its tool stood lowest
    // over that point); none when no region holds it.
    std::optional<double> floor_under(double x, double y, double r) const;
    // Whether material may stand higher than z there: floor_under(x, y, r)
    // is none or above z, asked as such (the first region that holds the
    // disc, or each point, at or below z settles it, where floor_under
    // looks on for the lowest).
    bool stands_above(double x, double y, double r, double z) const;
    // What the last of a run of such questions along a pass tells the next:
    // the region that held the disc, the region that held each point spread
    // over it, and the point none held, each asked first. The answer is the
    // same in any order; a region is asked only where it is listed.
    struct AboveHint {
        static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
        std::size_t disc = kNone;
        std::vector<std::size_t> points;  // the centre, then ring_points()
        std::size_t open = 0;
    };
    bool stands_above(double x, double y, double r, double z, AboveHint& hint) const;
    // The same, where it holds for every point of the disc: the points
    // floor_under looks at can miss a sliver left where two cuts meet, or
    // the top of a tab's ramp under part of the disc, so where no one region
    // holds the whole disc to that floor, the highest of the heights of
    // squares covering the disc, each held whole by a region (cut in four
    // down to half a micrometre, the highest first, until it lies within
    // 1 µm of what stands at a point of the disc; a sloped line holds a
    // square at the lowest its tool stood while holding it whole); where
    // some square is held nowhere, the lowest region holding the whole
    // disc, or none; to a tenth of a micrometre. A rapid may end over this
    // floor.
    std::optional<double> floor_under_whole(double x, double y, double r) const;

    // `prof` along `p` (a pass at height z rising over tabs), lowered to
    // `gap` over the floor under the tool of radius `r` wherever it rises
    // higher than that over it (a tab another cut took partly), looked at
    // every `step`; never below z. Unchanged where it nowhere does.
    Profile over_floor(const Path& p, const Profile& prof, double z, double r, double gap, double step = 0.025) const;

    // Whether the disc of radius `r` at (x, y) stands over a floor cut to z.
    bool cut_to(double x, double y, double r, double z) const;
    // Whether a tool of radius `r` along [s0, s1] of `p` at height z cuts
    // anything: some point of its way, every `step` along it, lies outside
    // every region cut to z already (or by an earlier operation below the
    // stock's underside).
    bool removes(const Path& p, double s0, double s1, double z, double r, double step = 0.025) const;
    // The stretches of [s0, s1] that cut something, in order: each run of
    // such points, every `step` along, widened to the points beside it
    // (whose way is cut already).
    std::vector<std::pair<double, double>> live(const Path& p, double s0, double s1, double z, double r,
                                                double step = 0.025) const;

    double bottom() const { return bottom_; }
    // Where the last toolpath added as an earlier operation's ended; none
    // before the first.
    std::optional<V3> left_at() const { return left_at_; }

private:
    struct Swept {
        Seg seg;
        // z: the highest the tool stood along it, low: the lowest; a line
        // fed on a slope stands at za at its start and zb at its end.
        double radius = 0, z = 0, low = 0, za = 0, zb = 0;
        bool earlier = true, sloped = false;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the box of its path (an arc's: its circle's)
        std::pair<int, int> lo, hi;              // the buckets it is listed in
    };
    // How high material can stand in the disc: the lowest height of a swept
    // region holding it whole, or where no region holds it (two kerfs
    // meeting) the highest of the lowest heights of the regions holding each
    // of points spread over it (128 round its rim); none
    // where some point lies in no region, or once that height passes
    // `limit`. `through`: the regions an earlier operation cut below the
    // underside count as cut to -infinity.
    std::optional<double> lowest_holding(double x, double y, double r, bool through, double limit) const;
    // The lowest height of a region holding the whole disc (`through` as
    // above), stopping at the first at or below a finite `limit`.
    std::optional<double> lowest_whole(double x, double y, double r, bool through, double limit) const;
    // Whether region `s` holds the whole disc of radius r at (x, y), at
    // whatever height.
    bool holds_disc(const Swept& s, double x, double y, double r) const;
    double height_of(const Swept& s, bool through) const { return through_or(s, s.z, through); }
    // `z` of region `s`, or -infinity where `through` and an earlier
    // operation cut it below the underside.
    double through_or(const Swept& s, double z, bool through) const;
    // How high material stands at the point (px, py) in region `s`, none
    // when the region does not reach it: on a sloped line, the lowest the
    // tool stood while its end held the point; elsewhere the region's height.
    std::optional<double> point_height(const Swept& s, double px, double py, bool through) const;
    // What a pass's last points looked at tell the next: the regions that
    // held the tool's disc and each of the points spread over it, asked
    // first (a pass runs on inside the same regions for most of its way);
    // and a point `at` of bucket `b` whose answer `cuts` holds for every
    // point within `margin` of it (no region listed there comes nearer than
    // that to holding its centre, or one holds the disc by that much; and
    // no nearer the bucket's edges).
    struct Hint {
        static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
        std::size_t disc = kNone;
        std::vector<std::size_t> points;
        P2 at;
        double s = 0;  // where along the pass it lies
        std::pair<int, int> b;
        double margin = 0;
        bool cuts = false;
        Path one;  // room for one region's path
    };
    // Whether the tool at arc length s of `p` at height z cuts anything.
    // `travel`: travel_of(p).
    bool cuts_at(const Path& p, const Travel& travel, double s, double z, double r, Hint& hint) const;
    // Whether lowest_holding(x, y, r, true, limit) lies at or below `limit`.
    bool cut_through_to(double x, double y, double r, double limit, Hint& hint) const;
    // How region `i`, listed in bucket `b` of (px, py), stands to a disc of
    // radius `in` there (a point: 0) when cut to `limit` or lower: whether it
    // holds the disc, whether it holds its centre, and no more than the
    // distance from the centre to its path (infinite when cut higher).
    struct Reach {
        bool disc = false, centre = false;
        double distance = 0;
    };
    Reach reach_of(std::size_t i, double px, double py, double in, double limit, Path& one) const;
    // Whether region `i` is listed in bucket `b`.
    bool listed(std::size_t i, std::pair<int, int> b) const;
    static constexpr double kBucket = 2.0;  // cm
    std::pair<int, int> bucket(double x, double y) const;

    double bottom_ = 0;
    std::optional<V3> left_at_;
    std::vector<Swept> swept_;
    struct BucketHash {
        std::size_t operator()(const std::pair<int, int>& b) const {
            return std::hash<long long>()((static_cast<long long>(b.first) << 32) ^ static_cast<unsigned>(b.second));
        }
    };
    std::unordered_map<std::pair<int, int>, std::vector<std::size_t>, BucketHash> buckets_;
};

}  // namespace host::cam::motion
