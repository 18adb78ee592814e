// The camera planner's viewpoint suggestion: where to stand the camera, and
// where to aim it, so that a few viewpoints between them see as much cabinet
// front as possible.
//
// suggest_points grid-searches the standable floor (interior_region), scores
// every (position, heading) by the distance-weighted front it really sees
// (occlusion included), and picks a complementary set by greedy maximum
// coverage: after each pick only front not yet covered counts. Pure: it
// reads the layout and the constants of camera.h and keeps nothing.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "morvel/pure/camera/camera_shots.h"

namespace morvel::camera {

// One recommended viewpoint.
//  point  the pick's position, z = the layout's floor (each preset that
//         shoots from here brings its own eye height)
//  aim    mean of the front samples seen from the pick; z the mean
//         mid-height of the runs among them
//  sees   what a view from `point` toward `aim` holds
//  score  the pick's gain: distance-weighted new front length, in cm
struct Suggestion {
    Vec3 point{};
    Vec3 aim{};
    std::vector<Span> sees;
    double score = 0.0;
};

struct SuggestOptions {
    std::optional<int> count;         // none: the wall runs plus one, within 2..6
    double fov = FOV_ROOM;
    double grid = SUGGEST_GRID;       // nominal grid step; 0 is an error (std::invalid_argument)
    int samples = SUGGEST_SAMPLES;
    double min_sep = SUGGEST_MIN_SEP; // least distance from an earlier pick (exactly min_sep is allowed)
};

// The suggestions in the order picked; empty without a standable floor, runs
// or islands, or when no clear grid position sees any front. A selection
// step whose best gain is below SUGGEST_STOP_FRAC of the first pick's ends
// the search; each pick is refined once on a third of the grid step.
std::vector<Suggestion> suggest_points(const Layout& layout, const SuggestOptions& opt = {});

// The rect pulled in by up to `inset` on every side, never past a 2 cm core
// (a side of 2 cm or less is not pulled in).
Box _inset_rect(const Box& rect, double inset);
// The weight of a subject seen from `dist`: 0.15 below 60 cm, rising to 1.0
// at SUGGEST_NEAR, 1.0 up to SUGGEST_FAR, then falling 1/400 per cm to 0.3.
double _sweet(double dist);
// Sum of visible_cm x _sweet(nearest_distance), x SUGGEST_PAIR_BONUS when
// the frame holds two or more runs.
double _coverage_score(const std::vector<Span>& parts, std::size_t runs_in_frame);
// The score of only what a frame adds to the ledger (label -> share already
// covered); the pair bonus counts every span given, covered ones included.
double _marginal(const std::vector<Span>& spans, const std::map<std::string, double>& covered);

namespace detail {

// One (position, heading) of the grid and what it sees.
struct SuggestCandidate {
    Vec2 pos{};
    Vec2 heading{};
    std::vector<Span> spans;
};
// A chosen candidate after refinement, with its marginal gain.
struct SuggestPick {
    Vec2 pos{};
    Vec2 heading{};
    std::vector<Span> spans;
    double gain = 0.0;
};
using Ledger = std::map<std::string, double>;
// Moves a pick to a better place nearby when there is one (raising its gain
// against the ledger); suggest_points sweeps the eight neighbours.
using Refine = std::function<void(SuggestPick&, const Ledger&)>;

// The greedy selection over cached candidates: at most `count` steps, each
// taking the first candidate of the highest marginal gain (strictly above 0)
// that stands at least min_sep from every earlier pick, stopping when a
// step's best gain is below SUGGEST_STOP_FRAC of the first one's; each pick
// is refined, then its full visible fractions go into the ledger.
std::vector<SuggestPick> select_picks(const std::vector<SuggestCandidate>& cands, int count, double min_sep,
                                      const Refine& refine);

}  // namespace detail

}  // namespace morvel::camera
