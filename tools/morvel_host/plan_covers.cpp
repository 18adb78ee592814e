// `morvel-host plan-covers FILE.json`: the build's own planning over a drawn
// batch (the file as batch_file.h reads it) and what it decided of covers:
// per cabinet its side covers (those left out because they would double one
// planned across a narrow gap named), the insets its carcass stands in by
// and, for an upper, its bottom skin's set-back; the walls inferred behind
// the floor-standing cabinets; the bottom skins joined per run of uppers (as
// the build joins them when every upper is built); each drawn strip's band,
// or why it has none; each filler's height and zones; the warnings.
#include <ostream>

#include "batch_file.h"
#include "driver.h"
#include "json_fields.h"
#include "morvel/pure/plans/covers.h"

namespace {

namespace cv = morvel::covers;
namespace bp = morvel::batch_plan;
using driver::num;

std::string pair(double a, double b) { return driver::tuple<2>({a, b}); }
std::string span(const std::optional<cv::Span>& s) { return s ? pair(s->first, s->second) : "none"; }

int run_plan_covers(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: morvel-host plan-covers FILE.json\n";
        return 2;
    }
    const auto p = driver::plan_file("plan-covers", args[0], err);
    if (!p) return 1;
    const auto& cabs = p->plan.cabinets;

    out << "cabinets\n";
    std::vector<cv::SkinRecord> skins;
    for (const auto& c : cabs) {
        if (c.kind == morvel::sketch_codes::CabinetKind::Cover || !c.rect) continue;
        out << "  " << c.name << (c.kind ? " " + morvel::sketch_codes::kind_text(*c.kind) : "");
        if (c.planned_away) {
            out << ": planned away\n";
            continue;
        }
        out << ": left " << span(c.cover_left) << ", right " << span(c.cover_right) << "; inset left "
            << num(c.inset_left) << ", right " << num(c.inset_right);
        for (const auto& l : c.covers_left_out) out << "; left out: " << l;
        if (c.skin) {
            out << "; skin set-back " << num(c.skin->margin.value_or(0.0));
            skins.push_back(*c.skin);
        }
        out << "\n";
    }
    out << "walls\n";
    if (p->plan.walls.empty()) out << "  none\n";
    for (const auto& w : p->plan.walls)
        out << "  " << pair(w[0][0], w[0][1]) << " -> " << pair(w[1][0], w[1][1]) << "\n";
    out << "bottom skins\n";
    if (skins.empty()) out << "  none\n";
    for (const auto& piece : cv::bottom_join_pieces(skins)) {
        out << "  origin " << pair(piece.origin[0], piece.origin[1]) << " wdir " << pair(piece.wdir[0], piece.wdir[1])
            << " ddir " << pair(piece.ddir[0], piece.ddir[1]) << " len " << num(piece.len) << " depth "
            << num(piece.depth) << " margin " << num(piece.margin) << " z " << num(piece.z) << " t " << num(piece.t)
            << " cabinets";
        for (auto r : piece.rects) out << " " << cabs[static_cast<std::size_t>(r)].name;
        out << "\n";
    }
    out << "drawn strips\n";
    bool any = false;
    for (const auto& c : cabs) {
        if (c.kind != morvel::sketch_codes::CabinetKind::Cover || !c.rect || c.planned_away) continue;
        any = true;
        out << "  " << c.name << ": "
            << (c.strip_copy ? std::string("skipped (a copy of a strip drawn before)")
                : c.strip_span ? span(c.strip_span)
                               : std::string("none (it touches no cabinet whose height it could take)"))
            << "\n";
    }
    if (!any) out << "  none\n";
    out << "fillers\n";
    any = false;
    for (const auto& c : cabs) {
        if (c.kind || !c.codes.spacer.value_or(false) || !c.rect || c.planned_away) continue;
        any = true;
        out << "  " << c.name << ": height " << num(c.spec.height) << ", zones left " << num(c.spacer_left)
            << ", right " << num(c.spacer_right) << "\n";
    }
    if (!any) out << "  none\n";
    driver::print_warnings(*p, out);
    return 0;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("plan-covers", "plan-covers FILE.json", run_plan_covers);
