/*
 * Decides whether a cutter's flutes reach through a board, and whether a nest's part gap leaves
 * room for one that does. The cut-out depth is the board's thickness plus a fixed overcut, and
 * reach_through measures cutters against it, both for the cutter in use and for check_nest.
 * check_nest sorts boards by index into those no cutter gets through and those whose gap is too
 * narrow. refusal_line words that result, so it needs the same boards, gap and cutters that
 * check_nest was given. Lengths are held in centimetres and printed in millimetres.
 */
#include "morvel/pure/cam_rules/cutout_reach.h"

#include <algorithm>
#include <cmath>

#include "morvel/pure/cam_rules/toolpath_rules.h"
#include "util/format.h"
#include "util/numeric.h"

namespace morvel::cutout_reach {

namespace {

// Keeps rounding in the summed depth from rejecting a flute or gap that fits exactly.
constexpr double kTol = 1e-9;
// Two diameters within a twentieth of a millimetre are one.
constexpr double kSameDiaCm = 0.005;

std::string mm(double cm) { return util::format("%g", util::round_half_even(cm * 10.0, 1)); }

}  // namespace

double cutout_depth_cm(double thickness_cm) { return thickness_cm + toolpath_rules::CUTOUT_BELOW_UNDERSIDE_CM; }

Reach reach_through(const std::optional<Cutter>& run, const std::vector<Cutter>& mills, double depth_cm) {
    // An unknown flute length counts as reaching.
    const auto reaches = [depth_cm](const std::optional<double>& flute_cm) {
        return !flute_cm || *flute_cm >= depth_cm - kTol;
    };
    Reach out;
    // Filled before any return, so the narrowest reaching diameter is reported whatever the pick;
    // diameters of zero or less are skipped.
    for (const auto& m : mills)
        if (m.dia_cm > 0 && reaches(m.flute_cm) && (!out.narrowest_cm || m.dia_cm < *out.narrowest_cm))
            out.narrowest_cm = m.dia_cm;
    if (!run) return out;
    if (reaches(run->flute_cm)) {
        out.pick = Pick::Run;
        return out;
    }
    // The first match in list order wins, not the shortest: at 1.83 cm deep, 0.6 cm mills with
    // flutes 1.5, 1.7, 5.0 and 6.0 give the 5.0. Unlike the running cutter, a replacement must
    // have a known flute length.
    for (std::size_t k = 0; k < mills.size(); ++k) {
        const auto& m = mills[k];
        if (run->dia_cm > 0 && std::abs(m.dia_cm - run->dia_cm) <= kSameDiaCm && m.flute_cm && reaches(m.flute_cm)) {
            out.pick = Pick::Longer;
            out.longer = k;
            return out;
        }
    }
    return out;
}

NestCheck check_nest(const std::vector<Board>& boards, orvane::CutGap cut_gap, const std::vector<Cutter>& cutters) {
    NestCheck out;
    for (std::size_t i = 0; i < boards.size(); ++i) {
        const auto narrowest =
            reach_through(std::nullopt, cutters, cutout_depth_cm(boards[i].thickness_cm)).narrowest_cm;
        if (!narrowest) {
            out.beyond_reach.push_back(i);
        } else if (*narrowest > cut_gap.cm() + kTol) {
            out.too_close.push_back(i);
            // The largest need wins, so one new gap serves all the boards listed as too close.
            out.mend_gap_cm = std::max(out.mend_gap_cm.value_or(0.0), *narrowest);
        }
    }
    return out;
}

std::optional<std::string> refusal_line(const std::vector<Board>& boards, orvane::CutGap cut_gap,
                                        const std::vector<Cutter>& cutters, const NestCheck& check,
                                        const std::string& mend) {
    // Boards that are only beyond reach give no line, since a wider gap would not help them.
    if (check.too_close.empty() || !check.mend_gap_cm) return std::nullopt;
    const Board& first = boards.at(check.too_close.front());
    std::string line = first.name;
    if (check.too_close.size() > 1) line += util::format(" (and %d more)", static_cast<long long>(check.too_close.size() - 1));
    line += util::format(
        " cannot be cut out: the board is %s mm thick and its parts lie %s mm apart, and every cutter that reaches "
        "through it is wider than that (the narrowest is \xC3\x98%s mm); nest it again: %s --cut-gap %s",
        mm(first.thickness_cm), mm(cut_gap.cm()), mm(reach_through(std::nullopt, cutters, cutout_depth_cm(first.thickness_cm)).narrowest_cm.value_or(0)), mend,
        mm(*check.mend_gap_cm));
    for (const auto i : check.beyond_reach)
        line += util::format("; no cutter reaches through %s (%s mm) at all", boards.at(i).name, mm(boards.at(i).thickness_cm));
    return line;
}

std::string short_cutter_text(double dia_cm, double flute_cm, double thickness_cm) {
    return util::format("the \xC3\x98%s mm cutter reaches %.1f mm, the board is %s mm", mm(dia_cm), flute_cm * 10.0,
                        mm(thickness_cm));
}

std::string beyond_reach_text(double depth_cm, double thickness_cm) {
    return util::format("no cutter of the tool libraries reaches %.1f mm, the board is %s mm", depth_cm * 10.0,
                        mm(thickness_cm));
}

}  // namespace morvel::cutout_reach
