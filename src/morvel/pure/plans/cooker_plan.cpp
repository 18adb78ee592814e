/*
 * Stacks a cooker housing's zones down from the carcass top, then plans the fronts across its
 * width from that stack. Settings are read first, each missing key falling back to the built-in
 * section, and both stages work from the same values. layout either refuses, leaving ok false and
 * the reason in why, or fills the zone heights that front_plan needs, so it has to run first.
 * front_plan gives back an empty plan for a refused layout. The two describe functions turn the
 * results into log text and change nothing.
 */
#include "morvel/pure/plans/cooker_plan.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "morvel/pure/plans/plan_settings.h"
#include "morvel/pure/standards_store/standards.h"
#include "util/format.h"

namespace morvel::cooker_plan {

namespace {
std::string f0(double v) { return util::fixed(v, 0); }
std::string f1(double v) { return util::fixed(v, 1); }
}  // namespace

const util::OrderedJson& DEFAULTS() { return standards::MORVEL_DEFAULT().at("cooker_plan"); }

double cfg_value(const Json& cfg, std::string_view key) {
    return plan_settings::number(plan_settings::value(cfg, key, DEFAULTS(), "cooker settings"), key, "cooker setting");
}

namespace {

// The section's values over s: every field is read.
void fill(Settings& s, const Json& cfg) {
    // A field added to Settings needs its line here, else it keeps the zero the private
    // constructor gives it. Its key needs a built-in default too, as cfg_value throws without one.
    s.hob_clear = cfg_value(cfg, "hob_clear");
    s.shelf_setback = cfg_value(cfg, "shelf_setback");
    s.drawer_min = cfg_value(cfg, "drawer_min");
    s.vent_w = cfg_value(cfg, "vent_w");
    s.vent_d = cfg_value(cfg, "vent_d");
    s.niche_min = cfg_value(cfg, "niche_min");
    s.niche_w = cfg_value(cfg, "niche_w");
    s.fascia_w = cfg_value(cfg, "fascia_w");
    s.fascia_short = cfg_value(cfg, "fascia_short");
    s.face_gap = cfg_value(cfg, "face_gap");
    s.filler_min = cfg_value(cfg, "filler_min");
}

}  // namespace

Settings::Settings() {
    // Built once and copied into each default-made value. The start has to come from the Unread
    // constructor: a plain Settings{} here would enter this constructor again while the static is
    // still being made.
    static const Settings built_in = plan_settings::filled(Settings{Unread{}}, DEFAULTS(), fill);
    *this = built_in;
}

Settings read_settings(const Json& cfg) { return plan_settings::filled(Settings{}, cfg, fill); }

OvenZoneLayout layout(double H, double t, double oven_h, const Json& cfg, std::optional<double> sd,
                      std::optional<double> W) {
    return layout(H, t, oven_h, read_settings(cfg), sd, W);
}

OvenZoneLayout layout(double H, double t, double oven_h, const Settings& s, std::optional<double> sd,
                      std::optional<double> W) {
    OvenZoneLayout r;
    r.H = H;
    r.t = t;
    r.oven_h = oven_h;
    r.hob_clear = s.hob_clear;
    r.setback = s.shelf_setback;
    const double drawer_min = s.drawer_min;
    const double niche_min = s.niche_min;
    if (oven_h < niche_min) {
        r.why = "oven niche " + f0(oven_h) + " cm is below the " + f0(niche_min) + " cm minimum: write OV" +
                f0(niche_min * 10.0) + " or more";
        return r;
    }
    // Worked down from the top: with H 87, t 1.8, hob clearance 3 and an oven of 59.5, the niche
    // runs from 82.2 down to 22.7, the shelf's underside is at 20.9 and 19.1 is left clear above
    // the base board.
    const double niche_top = H - t - r.hob_clear;
    const double niche_bottom = niche_top - oven_h;
    const double shelf_z = niche_bottom - t;
    const double clear = shelf_z - t;
    if (clear < 0.0) {
        // The carcass's top, the niche's shelf and its base take a board
        // each: the mend is a carcass that tall, or a niche that low.
        const double need = oven_h + r.hob_clear + 3.0 * t;
        // Whole millimetres, rounded up for the height and down for the oven so that either one
        // fits. The 1e-6 keeps floating-point noise from adding or losing a millimetre: a need of
        // 67.9 cm stays 679, not 680.
        const double need_mm = std::ceil(need * 10.0 - 1e-6);
        const double most_mm = std::floor((H - r.hob_clear - 3.0 * t) * 10.0 + 1e-6);
        r.why = "oven niche " + f0(oven_h) + " + shelf + hob clearance need " + f1(need) +
                " cm of carcass; the carcass is " + f1(H);
        r.mend = "write its height as " + f0(need_mm) + "mm or more";
        // The lower oven is offered only when it reaches the niche minimum, since the check at the
        // top would refuse it otherwise.
        if (most_mm >= niche_min * 10.0 - 1e-6) r.mend += ", or OV" + f0(most_mm) + " or less";
        return r;
    }
    // A clear height of exactly 0 is still a valid layout and gets a panel, provided drawer_min is
    // above 0.
    r.mode = clear >= drawer_min ? BelowOven::Drawer : BelowOven::Panel;
    if (sd && W && *sd > 0 && *W > 0) {
        // The slot keeps at least 2 cm from each side panel and ends 1 cm in front of the back.
        // For W 60, t 1.8 and sd 55, a 40 by 5 slot lies at x 10 to 50, y 49 to 54. One squeezed
        // below 4 wide or 1 deep is left out, and the layout stays ok.
        const double vw = std::max(0.0, std::min(s.vent_w, *W - 2 * t - 4.0));
        const double vd = std::max(0.0, std::min(s.vent_d, *sd - 4.0));
        if (vw >= 4.0 && vd >= 1.0) {
            const double x0 = (*W - vw) / 2, y1 = *sd - 1.0;
            r.vent = util::Box{x0, y1 - vd, x0 + vw, y1};
            r.vent_area = vw * vd;
        }
    }
    r.ok = true;
    r.niche_top = niche_top;
    r.niche_bottom = niche_bottom;
    r.shelf_z = shelf_z;
    r.drawer_clear = clear;
    if (sd) r.oven_depth = *sd - r.setback;
    r.back_strip_h = H - niche_top;
    return r;
}

std::string describe(const OvenZoneLayout& lay) {
    if (!lay.ok) return "stove+oven: NOT BUILT \u2014 " + (lay.why.empty() ? std::string("?") : lay.why);
    std::string vent = "none";
    if (lay.vent) {
        const auto& v = *lay.vent;
        vent = "x[" + f1(v[0]) + "," + f1(v[2]) + "] y[" + f1(v[1]) + "," + f1(v[3]) + "]";
    }
    return "stove+oven: H=" + f1(lay.H) + " oven niche " + f0(lay.oven_h) + " z[" + f1(lay.niche_bottom) + ", " +
           f1(lay.niche_top) + "] (hob clearance " + f1(lay.hob_clear) + ") shelf z=" + f1(lay.shelf_z) +
           " setback " + f1(lay.setback) + " below=" + std::string(word(lay.mode)) + " (clear " + f1(lay.drawer_clear) + ") vent=" +
           vent + " (" + f0(lay.vent_area) + " cm\u00b2)";
}

std::array<double, 2> fascia_span(double W, double fascia_w, double side_gap, std::array<double, 2> trim) {
    // The fronts' span: the carcass less the side gaps and the trims.
    const double lo = trim[0] + side_gap, hi = W - trim[1] - side_gap;
    // With W 60, gaps of 0.3 and a left trim of 5, the span is 5.3 to 59.7: a 59.5 fascia is cut
    // to 54.4, while a 50 one starts at 7.5. The 1 cm floor keeps the width positive when the
    // trims leave no span.
    const double fw = std::max(1.0, std::min(fascia_w, hi - lo));
    return {(lo + hi - fw) / 2, fw};
}

OvenFrontPlan front_plan(const OvenZoneLayout* lay, double W, const Json& cfg, double side_gap, double top_gap,
                         double door_t, std::array<double, 2> trim) {
    return front_plan(lay, W, read_settings(cfg), side_gap, top_gap, door_t, trim);
}

OvenFrontPlan front_plan(const OvenZoneLayout* lay, double W, const Settings& s, double side_gap, double top_gap,
                         double door_t, std::array<double, 2> trim) {
    OvenFrontPlan fp;
    if (!lay || !lay->ok) return fp;
    const double t = lay->t, H = lay->H;
    const double std_w = s.niche_w;
    const double inner = W - 2 * t;
    double nw, nx0;
    // Dividers need room for their own thickness and the least air on both sides. For t 1.8 and a
    // niche of 56 that is 61.6 inside: W 90 (86.4 inside) gets dividers at 15.2 to 17 and 73 to
    // 74.8, while W 60 (56.4 inside) uses the whole interior as the niche.
    if (inner >= std_w + 2 * (t + DIVIDER_MIN_GAP)) {
        nw = std_w;
        nx0 = (W - nw) / 2;
        fp.dividers.push_back({"L", nx0 - t, nx0});
        fp.dividers.push_back({"R", nx0 + nw, nx0 + nw + t});
    } else {
        nw = inner;
        nx0 = t;
        // Too narrow a niche only warns; the plan is still made. The 0.01 absorbs rounding in the
        // subtraction.
        if (inner < std_w - 0.01)
            fp.warnings.push_back("the niche is " + f1(inner) + " cm wide - narrower than the " + f1(std_w) +
                                  " cm a built-in oven needs");
    }
    // The fronts' span, and the fascia in it.
    const double lo = trim[0] + side_gap, hi = W - trim[1] - side_gap;
    const std::array<double, 2> fascia = fascia_span(W, s.fascia_w, side_gap, trim);
    const double fx0 = fascia[0], fw = fascia[1];
    const double fz0 = lay->niche_bottom;
    const double fh = std::max(1.0, lay->oven_h - s.fascia_short);
    const double fz1 = fz0 + fh;
    const double gap = s.face_gap;
    const double fmin = s.filler_min;
    const double top_z0 = fz1 + gap, top_z1 = H - top_gap;
    if (top_z1 - top_z0 >= fmin) fp.fillers.push_back({"Top", lo, hi, top_z0, top_z1});
    // Testing the left strip is enough: the fascia is centred between lo and hi, so the right
    // strip is equally wide.
    if (fx0 - gap - lo >= fmin) {
        fp.fillers.push_back({"L", lo, fx0 - gap, fz0, fz1});
        fp.fillers.push_back({"R", fx0 + fw + gap, hi, fz0, fz1});
    }
    fp.ok = true;
    fp.niche_x0 = nx0;
    fp.niche_w = nw;
    fp.fascia = {fx0, fz0, fx0 + fw, fz1};
    // The niche is centred on the carcass but the fascia on the trimmed span, so this offset
    // shifts with uneven trims. It is negative where the fascia overlaps the niche's left edge, as
    // with a fascia from 0.3 over a niche from 1.8, giving -1.5.
    fp.face = {fx0 - nx0, 0.0, fw, fh, door_t};
    return fp;
}

std::string describe_front(const OvenFrontPlan& fp) {
    if (!fp.ok) return "stove+oven front: none";
    std::string fillers;
    for (const auto& f : fp.fillers) {
        if (!fillers.empty()) fillers += ", ";
        fillers += f.name + " x[" + f1(f.x0) + "," + f1(f.x1) + "] z[" + f1(f.z0) + "," + f1(f.z1) + "]";
    }
    if (fillers.empty()) fillers = "none";
    std::string warns;
    for (const auto& w : fp.warnings) warns += "  WARN: " + w;
    return "stove+oven front: niche x[" + f1(fp.niche_x0) + ", " + f1(fp.niche_x0 + fp.niche_w) + "] (" +
           f1(fp.niche_w) + " wide) dividers=" + std::to_string(fp.dividers.size()) + " fascia x[" +
           f1(fp.fascia[0]) + ", " + f1(fp.fascia[2]) + "] z[" + f1(fp.fascia[1]) + ", " + f1(fp.fascia[3]) +
           "] fillers=" + fillers + warns;
}

}  // namespace morvel::cooker_plan
