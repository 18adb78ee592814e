/*
 * Sizes and builds what is added to a bare carcass: slide spacers, the face frame with its fronts,
 * the sink or hob cut, MDF covers and toe-kicks. The free functions are plain arithmetic in cm;
 * the mixin methods turn their results into sketched rectangles and extrude them, adding the
 * bodies to a list the caller holds or gets back. In a straight cabinet x runs from the left outer
 * face, y from the structure's front (0) to the back, so frames and doors lie at negative y. Most
 * builders catch their own failures and log them, leaving the cabinet without that part; the slide
 * spacers and the single toe-kick let exceptions through.
 */
#include "morvel/builders/dressing.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "host/core/application.h"
#include "host/core/geometry.h"
#include "host/fusion/fusion.h"
#include "morvel/builders/cabinet.h"
#include "morvel/finishes/materials.h"
#include "morvel/pure/plans/cooker_plan.h"
#include "morvel/core/log.h"
#include "util/error_trail.h"
#include "util/format.h"

namespace morvel::builders {

namespace {

using detail::P;
using detail::real;

using host::core::Point3D;
using host::core::ValueInput;
using host::fusion::FeatureOperations;
using detail::written;
using detail::truthy;


using detail::first_body;
using detail::offset_plane;

// One sketch rectangle on `plane` extruded by `dist` into a new body named
// `name` (its sketch "<name>_Profile"); none when the extrusion made no body.
Ptr<BRepBody> rect_extrude(const Ptr<Component>& comp, const Ptr<Base>& plane, const std::string& name, double x0,
                           double y0, double x1, double y1, double dist) {
    // The extrusion follows the plane's normal for a positive `dist`, so callers choose the plane
    // at the part's lower face and pass its height.
    auto sk = comp->sketches()->add(plane);
    sk->name(name + "_Profile");
    sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(x0, y0), P(x1, y1));
    auto ex = comp->features()->extrudeFeatures();
    // The sketch holds one rectangle, so profile 0 is the whole of it. A new body keeps the part
    // apart from panels it touches.
    auto in = ex->createInput(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
    in->setDistanceExtent(false, real(dist));
    auto b = first_body(ex->add(in));
    if (b) b->name(name);
    return b;
}

using detail::apply_finishes;


}  // namespace

// ---------------------------------------------------------------- size rules

FramedDrawers framed_drawers(double panel_l, double panel_r, double frame_l, double frame_r, double slide_clearance,
                             const std::vector<double>& stocked) {
    // Example: panels at 1.8 and 58.2, frame edges at 3.8 and 56.2 give spacers of 2.0 a side.
    // With stacks of just 2.0 and a clearance of 1.25 the boxes start at 5.05 and are 52.4 - 2.5 =
    // 49.9 wide. A frame edge outside the panel's face gives a spacer of 0, not a negative one.
    FramedDrawers f;
    f.spacer_l = std::max(0.0, frame_l - panel_l);
    f.spacer_r = std::max(0.0, panel_r - frame_r);
    f.stack_l = slide_spacer::stack_for(f.spacer_l, stocked);
    f.stack_r = slide_spacer::stack_for(f.spacer_r, stocked);
    // The slides bear on the spacers' faces, or on the frame's line where a
    // spacer stays within its tolerance of it.
    const double l = std::max({panel_l, frame_l, panel_l + f.stack_l.thickness()});
    // Mirror of the left side: the innermost of panel, frame and stack decides, so a stack thicker
    // than its gap narrows the boxes and a thinner one never lets them pass behind the frame.
    const double r = std::min({panel_r, frame_r, panel_r - f.stack_r.thickness()});
    f.box_x0 = l + slide_clearance;
    // Not clamped: an opening narrower than both clearances gives a width of zero or less.
    f.box_width = (r - l) - 2 * slide_clearance;
    return f;
}

// Finds the x of the faces the slides are fixed to when a cabinet's end is trimmed for a corner.
// None means that neither end got a spacer, so the panels' own faces hold.
std::optional<std::pair<double, double>> corner_slide_faces(double cab_width, double cab_thickness,
                                                            const std::array<double, 2>& door_trim, double side_gap,
                                                            double slides, const std::vector<double>& stocked) {
    std::array<double, 2> spacer{0.0, 0.0};
    for (std::size_t end = 0; end < 2; ++end) {
        // The drawer must clear the trim and the side gap, and panel and slide already take up
        // part of that. Example: 6.0 + 0.3 - 1.8 - 1.25 leaves 3.25 for the spacer. An untrimmed
        // end keeps 0.
        const double need = door_trim[end] + side_gap - cab_thickness - slides;
        if (door_trim[end] > 0.0 && need > 1e-9) spacer[end] = slide_spacer::stack_for(need, stocked).thickness();
    }
    if (!(spacer[0] > 0.0) && !(spacer[1] > 0.0)) return std::nullopt;
    // An end without a spacer falls back to its panel's inner face, as its spacer is 0 here.
    return std::pair{cab_thickness + spacer[0], cab_width - cab_thickness - spacer[1]};
}

// Example: width 100, stiles 4, one divider at 50: column 0 opens from 4 to 48, column 1 from 52
// to 96. `ci` counts from 0 and may be at most the number of dividers; beyond that at() throws.
std::pair<double, double> frame_column_opening(double cab_width, double stile_w,
                                               const std::vector<double>& divider_centers, std::size_t ci,
                                               const std::array<double, 2>& end_stiles) {
    const double x0 = ci == 0 ? std::max(stile_w, end_stiles[0]) : divider_centers.at(ci - 1) + stile_w / 2;
    // With no dividers column 0 is also the last, so it takes both end stiles.
    const double x1 = ci >= divider_centers.size() ? cab_width - std::max(stile_w, end_stiles[1])
                                                   : divider_centers.at(ci) - stile_w / 2;
    return {x0, x1};
}

// A trimmed end's front stops at trim plus side gap and must still lap the stile by `overlap`, so
// the stile grows to reach under it. Example: stile 4, trim 5, gap 0.3, overlap 1.2 give 6.5, and
// the front starting at 5.3 laps it by 1.2.
std::array<double, 2> frame_end_stiles(double stile_w, const std::array<double, 2>& door_trim, double side_gap,
                                       double overlap) {
    std::array<double, 2> out{stile_w, stile_w};
    for (std::size_t end = 0; end < 2; ++end)
        if (door_trim[end] > 0.0) out[end] = std::max(stile_w, door_trim[end] + side_gap + overlap);
    return out;
}

// n openings need n + 1 rails, the bottom and top ones included. Example: height 72, rails 4,
// three drawers: (72 - 16) / 3 = 18.67 each, at 4 to 22.67, 26.67 to 45.33 and 49.33 to 68. The
// list runs from the bottom up, and a count below 1 is taken as 1.
std::vector<std::pair<double, double>> frame_drawer_openings(double cab_height, double rail_h, int n) {
    n = std::max(n, 1);
    const double fh = (cab_height - (n + 1) * rail_h) / n;
    std::vector<std::pair<double, double>> out;
    double z = rail_h;
    for (int k = 0; k < n; ++k) {
        out.emplace_back(z, z + fh);
        z += fh + rail_h;
    }
    return out;
}

// Drops drawers one at a time until the openings are high enough. Example: height 72, rails 4,
// least 10, six wanted: six give 7.33, five 9.6, four 13, so four are built.
FramedDrawerStack framed_drawer_stack(double cab_height, double rail_h, int wanted, double least, double clearance) {
    FramedDrawerStack s;
    s.count = std::max(wanted, 1);
    auto opening = [&](int n) { return (cab_height - (n + 1) * rail_h) / n; };
    while (s.count > 1 && opening(s.count) < least - 1e-9) --s.count;
    // One drawer is kept even when its opening is lower than `least`.
    s.opening = opening(s.count);
    // A band is where a box may stand, as start and height: the opening less the clearance below
    // and above.
    for (const auto& [lo, hi] : frame_drawer_openings(cab_height, rail_h, s.count))
        s.bands.emplace_back(lo + clearance, hi - lo - 2 * clearance);
    return s;
}

// The drawer stack and the face frame both take their rail height here, which keeps the boxes
// level with the openings they pull out through.
double CabinetBuilderMixin::_ff_rail_height(const BuildChoices& choices) {
    return choices.ff_rail_height.value_or(standard().faceframe.rail_h);
}

// The count returned may be smaller than `wanted`, so whatever is built for this column has to go
// by the result, not by the number asked for.
FramedDrawerStack CabinetBuilderMixin::_framed_drawer_stack(const BuildChoices& choices, const std::string& who,
                                                            double cab_height, int wanted, double clearance) {
    const double least = cooker_plan::cfg_value(standard().cooker_plan, "drawer_min");
    const auto s = framed_drawer_stack(cab_height, _ff_rail_height(choices), wanted, least, clearance);
    // A `wanted` of 0 or less comes back as 1 and so never gets here, which also keeps the
    // division below away from zero.
    if (s.count < wanted) {
        // Worked out afresh for the message, because s.opening already belongs to the reduced
        // count.
        const double asked = (cab_height - (wanted + 1) * _ff_rail_height(choices)) / wanted;
        add_job_warning(util::format(
            "Warning: %s: %d drawers behind a face frame leave openings of %.1f cm between its rails, lower than "
            "the %.1f cm a drawer takes: %d drawer%s built",
            who, wanted, asked, least, s.count, s.count == 1 ? " is" : "s are"));
    }
    return s;
}

// The dialog's width wins; without one the standard's applies.
double CabinetBuilderMixin::_ff_stile_width(const BuildChoices& choices) {
    return choices.ff_stile_width.value_or(standard().faceframe.stile_w);
}

void CabinetBuilderMixin::_build_slide_spacers(const Ptr<Component>& cab_comp, const Ptr<Base>& sketch_plane,
                                               const FramedDrawers& fit, double panel_l, double panel_r,
                                               double cab_height, double cab_thickness, double depth,
                                               const std::string& prefix, Bodies& bodies) {
    // Full height between the carcass floor and top, as deep as the boxes;
    // each layer of a stack a part of its own, from the panel outwards.
    auto plane = offset_plane(cab_comp, sketch_plane, cab_thickness);
    // Spacers start on the carcass floor's upper face, hence one thickness off at each end: 72
    // with 1.8 panels gives 68.4. Negated tests turn away NaN as well as sizes too small to build.
    const double h = cab_height - 2 * cab_thickness;
    if (!(h > 0.05) || !(depth > 0.05)) return;
    // `outwards` is the direction away from the panel towards the cabinet's middle: +1 from the
    // left panel, -1 from the right.
    auto one = [&](const std::string& side, const slide_spacer::Stack& stack, double face, double outwards) {
        // No layers means no spacer was called for or the gap was left to tolerance; returning
        // here also skips the warning.
        if (stack.layers.empty()) return;
        double at = face;
        for (std::size_t k = 0; k < stack.layers.size(); ++k) {
            // Example on the right: face 58.2, layers 1.8 and 0.3 give 56.4 to 58.2, then 56.1 to
            // 56.4. Here `next` is the smaller x, so the rectangle's ends are put in order below.
            const double next = at + outwards * stack.layers[k];
            // A single layer is named ...Spacer_L; several become ...Spacer_L1, L2 and so on,
            // counted from the panel.
            const std::string name = prefix + "Drawer_Slide_Spacer_" + side +
                                     (stack.layers.size() > 1 ? std::to_string(k + 1) : std::string());
            if (auto b = rect_extrude(cab_comp, plane, name, std::min(at, next), 0.0, std::max(at, next), depth, h))
                bodies.push_back(b);
            at = next;
        }
        if (stack.fills()) return;
        // Lengths are in cm and the message in mm. The gap is scaled and rounded in one step
        // (1.234 cm gives 1234 / 100 = 12.34 mm); this one is already in mm when it is rounded to
        // two decimals.
        const double diff = std::abs(stack.difference()) * 10.0;
        add_job_warning(util::format(
            "%s: %sDrawer_Slide_Spacer_%s is %s where the face frame leaves %s mm: the slide sits %s mm %s the stile%s",
            cab_comp->name(), prefix, side, slide_spacer::describe(stack),
            util::format("%g", std::round(stack.gap * 1000.0) / 100.0),
            util::format("%g", std::round(diff * 100.0) / 100.0), stack.difference() > 0 ? "inside" : "behind",
            stack.difference() > 0 ? ", the drawer boxes that much narrower" : ", to be packed out"));
    };
    one("L", fit.stack_l, panel_l, 1.0);
    one("R", fit.stack_r, panel_r, -1.0);
}

// Keeps at least 5 cm of top at each side and 3 cm at front and back, shrinking the opening where
// needed. Example: 56 x 44 in a top 60 wide and 58 deep becomes 50 x 44, at x 5 to 55 and y 7 to
// 51.
std::optional<util::Box> top_opening_rect(double cab_width, double structure_depth, double open_w, double open_d) {
    const double w = std::min(open_w, cab_width - 10.0);
    const double d = std::min(open_d, structure_depth - 6.0);
    // Written as negations so that NaN fails too; an opening of 1 cm or less in either direction
    // counts as none.
    if (!(w > 1.0) || !(d > 1.0) || !std::isfinite(w) || !std::isfinite(d)) return std::nullopt;
    const double x0 = (cab_width - w) / 2.0, y0 = (structure_depth - d) / 2.0;
    return util::Box{x0, y0, x0 + w, y0 + d};
}

namespace {
// The width a sink or hob code asks for, else 56.
double opening_width(const std::optional<double>& w) { return written(w) ? *w : 56.0; }
}  // namespace

// Gives one opening at most: when both a sink and a stove are written, the sink wins and the stove
// is left out. top_opening_asks returns both.
std::optional<TopOpeningAsk> top_opening_ask(const TextOv& text_ov) {
    if (!text_ov.from_texts) return std::nullopt;
    const bool sink = written(text_ov.sink);
    if (!sink && !written(text_ov.stove)) return std::nullopt;
    // The width is read from the code of whichever won, so a stove's width never ends up on a
    // sink.
    const double open_w = opening_width(sink ? text_ov.sink_w_cm : text_ov.stove_w_cm);
    return TopOpeningAsk{open_w, sink ? 44.0 : 48.0, sink ? "Sink_Opening" : "Stove_Opening"};
}

// The sink comes first when both are written. An empty list means that no text asks for an
// opening.
std::vector<TopOpeningAsk> top_opening_asks(const TextOv& text_ov) {
    std::vector<TopOpeningAsk> out;
    if (!text_ov.from_texts) return out;
    if (written(text_ov.sink)) out.push_back({opening_width(text_ov.sink_w_cm), 44.0, "Sink_Opening"});
    if (written(text_ov.stove)) out.push_back({opening_width(text_ov.stove_w_cm), 48.0, "Stove_Opening"});
    return out;
}

// ---------------------------------------------------------------- face-frame rules

std::optional<build_choices::Overlay> CabinetBuilderMixin::_ff_resolve_style(const BuildChoices& choices,
                                                                  sketch_codes::Construction construction_style,
                                                                  sketch_codes::Interior kind) {
    // None means no face frame at all, whatever overlay the dialog holds.
    if (construction_style != sketch_codes::Construction::FaceFrame) return std::nullopt;
    // Face frames go on shelf, structure-only and drawer cabinets only.
    using sketch_codes::Interior;
    if (kind != Interior::Shelf && kind != Interior::StructureOnly && kind != Interior::Drawers) return std::nullopt;
    return choices.overlay;
}

// The plan's entry for this door wins. Without a plan, or past its end, the dialog's door tick
// decides: "ui" leaves single or double to the opening's width, "none" builds no door.
util::Json CabinetBuilderMixin::_ff_door_meta(const BuildChoices& choices,
                                              const std::optional<std::vector<util::Json>>& door_plan,
                                              std::size_t idx) {
    if (door_plan && idx < door_plan->size()) return (*door_plan)[idx];
    return choices.cabinet_door ? "ui" : "none";
}

// The key is left out when the texts name no side; _build_face_frame reads a missing key as the
// door's own default side.
util::Json CabinetBuilderMixin::_ff_door_column(util::Json door, const TextOv& text_ov) {
    util::Json col = {{"kind", "door"}, {"door", std::move(door)}};
    if (text_ov.hinge_left) col["hinge_left"] = *text_ov.hinge_left;
    return col;
}

util::Box CabinetBuilderMixin::_ff_front_rect(const util::Box& opening, const util::Box& walls,
                                              build_choices::Overlay overlay, const build_standard::FaceFrame& rules) {
    const auto [ox0, oz0, ox1, oz1] = opening;
    const auto [lw, bw, rw, tw] = walls;
    const double ov_partial = rules.partial_overlay, rev_full = rules.full_reveal, inset_gap = rules.inset_gap;
    if (overlay == build_choices::Overlay::Inset)
        return {ox0 + inset_gap, oz0 + inset_gap, ox1 - inset_gap, oz1 - inset_gap};
    // A full overlay goes by the walls alone. As a wall between two columns is the divider's
    // centre, neighbouring fronts end up two reveals apart.
    if (overlay == build_choices::Overlay::Full) return {lw + rev_full, bw + rev_full, rw - rev_full, tw - rev_full};
    auto hi = [](double wall, double v) { return v > wall ? v : wall; };
    auto lo = [](double wall, double v) { return v < wall ? v : wall; };
    // A partial overlay is stopped at the walls, so on a narrow stile two neighbouring fronts can
    // meet at its centre but not cross it.
    return {hi(lw, ox0 - ov_partial), hi(bw, oz0 - ov_partial), lo(rw, ox1 + ov_partial), lo(tw, oz1 + ov_partial)};
}

// ---------------------------------------------------------------- face frame

void CabinetBuilderMixin::_build_face_frame(const Ptr<Design>& design, const BuildChoices& choices,
                                            const Ptr<Component>& cab_comp, const Ptr<Base>& sketch_plane,
                                            double cab_width, double cab_height, double cab_depth,
                                            double cab_thickness, units::Unit unit, Bodies& bodies,
                                            build_choices::Overlay overlay, const util::Json& column_plans,
                                            const std::vector<double>& divider_centers, double door_thickness,
                                            sketch_codes::PanelStyle panel_style, const std::string& edge_profile,
                                            const std::array<double, 2>& door_trim,
                                            const std::array<double, 2>& frame_trim) {
    try {
        // Anything but an array counts as no plans and is turned away below, before a body is
        // made.
        const std::size_t n_plans = column_plans.is_array() ? column_plans.size() : 0;
        log::get_logger().info(
            "Construction diagnostic: BUILDING FACE FRAME W=%.1f H=%.1f overlay=%s columns=%d dividers=%d", cab_width,
            cab_height, build_choices::overlay_text(overlay), static_cast<int>(n_plans),
            static_cast<int>(divider_centers.size()));
        // One plan per column, or the fronts would land in the wrong openings.
        if (!column_plans.is_array() || n_plans != divider_centers.size() + 1)
            throw std::invalid_argument(util::format("%d column plan(s) for %d column(s): nothing built",
                                                     static_cast<int>(n_plans),
                                                     static_cast<int>(divider_centers.size() + 1)));
        // `z0` is the slab's lower edge and `zh` its height, not its upper edge. Slabs thinner
        // than 0.05 in x or z are skipped without a message.
        auto _slab = [&](const std::string& name, double x0, double x1, double z0, double zh, double y0,
                         double y1) -> Ptr<BRepBody> {
            if (!(x1 - x0 > 0.05) || !(zh > 0.05)) return nullptr;
            Ptr<Base> plane = sketch_plane;
            // At height 0 the cabinet's own sketch plane serves, so no extra plane is added.
            if (!(std::abs(z0) < 1e-6)) plane = offset_plane(cab_comp, sketch_plane, z0);
            auto b = rect_extrude(cab_comp, plane, name, x0, y0, x1, y1, zh);
            if (b) bodies.push_back(b);
            return b;
        };
        const double sw = _ff_stile_width(choices);
        const double rh = _ff_rail_height(choices);
        const double ft = choices.ff_thickness.value_or(standard().faceframe.thick);
        // The parameters have a try of their own: when they cannot be written, the frame is still
        // built from the same numbers.
        try {
            _set_length_param(design, "FaceFrame_Stile_Width", sw, unit, "Face frame member");
            _set_length_param(design, "FaceFrame_Rail_Height", rh, unit, "Face frame member");
            _set_length_param(design, "FaceFrame_Thickness", ft, unit, "Face frame member");
        } catch (const std::exception&) {
            log::get_logger().warning("Face frame parameters not written:\n%s", util::current_trace());
        }
        const double side_gap = standard().reveals.door_side_gap;
        // Widened end stiles have to be known before the openings, which start at their inner
        // edges.
        const auto ends = frame_end_stiles(sw, door_trim, side_gap, standard().faceframe.partial_overlay);
        // An end stile stopped at another run's frame keeps its inner edge.
        _slab("Face_Frame_Stile_L", std::max(0.0, frame_trim[0]), ends[0], 0, cab_height, -ft, 0);
        // The trim takes from the outer edge only, so the stile gets narrower while the opening
        // beside it stays put. A negative trim counts as 0.
        _slab("Face_Frame_Stile_R", cab_width - ends[1], cab_width - std::max(0.0, frame_trim[1]), 0, cab_height, -ft,
              0);
        for (std::size_t k = 0; k < divider_centers.size(); ++k) {
            // Stiles on dividers are centred and keep the plain width; only the two end stiles can
            // be wider.
            const double c = divider_centers[k];
            _slab("Face_Frame_Stile_Div" + std::to_string(k + 1), c - sw / 2, c + sw / 2, 0, cab_height, -ft, 0);
        }
        // Column k opens from lefts[k] to rights[k]. These are the edges frame_column_opening
        // gives for the same stiles, and the two must stay in step or drawer boxes and frame
        // openings drift apart.
        std::vector<double> lefts{ends[0]}, rights;
        for (double c : divider_centers) {
            lefts.push_back(c + sw / 2);
            rights.push_back(c - sw / 2);
        }
        rights.push_back(cab_width - ends[1]);
        const double dt = door_thickness;
        const bool inset = overlay == build_choices::Overlay::Inset;
        // fy0 is the front's outer face and fy1 its rear. Example with a frame of 1.9 and doors of
        // 1.8: overlaid fronts lie from -3.7 to -1.9, against the frame's face; inset ones from
        // -1.9 to -0.1, flush with it.
        const double fy0 = inset ? -ft : -ft - dt;
        const double fy1 = inset ? -ft + dt : -ft;
        const double fyo = fy1;

        // One hole in the frame and what closes it. ox and oz bound the hole; bw and tw are the
        // heights its front may not pass, as the column's lw and rw are sideways.
        struct Opening {
            double ox0, ox1, oz0, oz1, bw, tw;
            bool drawer;
            util::Json meta;
            std::optional<bool> hinge_left;  // none: the door's own side
            int number = 0;                  // a drawer's, from the bottom: its box's
        };
        for (std::size_t ci = 0; ci < n_plans; ++ci) {
            const auto& plan = column_plans[ci];
            const double xl = lefts[ci], xr = rights[ci];
            // A column with no clear width gets neither rails nor fronts; the stiles are already
            // standing by then.
            if (!(xr - xl > 0.05)) continue;
            // A column's fronts may reach the cabinet's outer face at its ends and the divider's
            // centre elsewhere.
            const double lw = ci == 0 ? 0.0 : divider_centers[ci - 1];
            const double rw = ci + 1 == n_plans ? cab_width : divider_centers[ci];
            _slab("Face_Frame_Rail_Bottom", xl, xr, 0, rh, -ft, 0);
            _slab("Face_Frame_Rail_Top", xl, xr, cab_height - rh, rh, -ft, 0);
            std::vector<Opening> openings;
            std::vector<int> fixed;  // the drawers of the column with no box
            bool fronts = true;      // NFP: its drawer openings left open
            if (plan.at("kind") == "drawers") {
                const auto f = plan.value("fronts", util::Json());
                // Only an explicit false leaves the openings without fronts; a missing or
                // non-boolean value keeps them.
                fronts = !(f.is_boolean() && !f.get<bool>());
                auto dcv = plan.value("drawer_count", util::Json());
                // A missing count means one drawer. It has to be the count the boxes were stacked
                // by, since both sides split the height with frame_drawer_openings.
                const int n = dcv.is_number() ? static_cast<int>(dcv.get<double>()) : 1;
                const auto drawers = frame_drawer_openings(cab_height, rh, n);
                for (const auto& f : plan.value("fixed", util::Json::array()))
                    if (f.is_number()) fixed.push_back(f.get<int>());
                for (std::size_t k = 0; k < drawers.size(); ++k) {
                    const auto [z0, z1] = drawers[k];
                    const bool last = k + 1 == drawers.size();
                    // Between drawers the limit is the middle of the rail, so the fronts above and
                    // below share it: with rails of 4 an opening from 26.67 to 45.33 has limits
                    // 24.67 and 47.33. The lowest and highest reach the carcass's ends.
                    openings.push_back({xl, xr, z0, z1, k == 0 ? 0.0 : z0 - rh / 2, last ? cab_height : z1 + rh / 2,
                                        true, nullptr, std::nullopt, static_cast<int>(k) + 1});
                    // The rail above this opening fills the space up to the next one; the topmost
                    // opening has the top rail instead, so n drawers get n - 1 middle rails.
                    if (!last) _slab("Face_Frame_Rail_Mid", xl, xr, z1, rh, -ft, 0);
                }
            } else {
                // A door column is one opening from the bottom rail to the top rail, limited only
                // by the cabinet's full height.
                const auto hl = plan.value("hinge_left", util::Json());
                openings.push_back({xl, xr, rh, cab_height - rh, 0.0, cab_height, false, plan.value("door", util::Json()),
                                    hl.is_boolean() ? std::optional<bool>(hl.get<bool>()) : std::nullopt});
            }
            for (const auto& op : openings) {
                auto [fx0, fz0, fx1, fz1] = _ff_front_rect({op.ox0, op.oz0, op.ox1, op.oz1}, {lw, op.bw, rw, op.tw},
                                                           overlay, standard().faceframe);
                // A trimmed end: its fronts stop there, a full overlay's too.
                if (door_trim[0] > 0.0) fx0 = std::max(fx0, door_trim[0] + side_gap);
                // The trim can only shorten a front: one that already ends further in keeps its
                // edge.
                if (door_trim[1] > 0.0) fx1 = std::min(fx1, cab_width - door_trim[1] - side_gap);
                // A trim wide enough to use up the front leaves that opening without one.
                if (!(fx1 - fx0 > 0.05) || !(fz1 - fz0 > 0.05)) continue;
                if (op.drawer) {
                    // Checked after the frame's members are made, so a column without fronts still
                    // has all its rails.
                    if (!fronts) continue;
                    // Numbered as the box behind it, which pulls out with it;
                    // a drawer with no box under a sink's bowl is a fixed front.
                    const bool is_fixed = std::find(fixed.begin(), fixed.end(), op.number) != fixed.end();
                    const std::string name =
                        (is_fixed ? "Sink_Front_Panel_" : "Drawer_Front_Panel_") + std::to_string(op.number);
                    // Both branches fill the same space: _build_panel_face gets the rear face and
                    // the thickness (fy1 - fy0), _slab gets the two faces.
                    if (panel_style != sketch_codes::PanelStyle::Slab)
                        _build_panel_face(design, cab_comp, sketch_plane, name, fx0, fx1, fz0, fz1 - fz0, fy1,
                                          fy1 - fy0, panel_style, bodies, {.edge_profile = edge_profile});
                    else
                        _slab(name, fx0, fx1, fz0, fz1 - fz0, fy0, fy1);
                    continue;
                }
                const auto& meta = op.meta;
                // These defaults hold for a value that is neither a known word nor a number, such
                // as null: a single door is built.
                bool build = true, is_double = false;
                if (meta == "none") build = false;
                else if (meta == "ui") is_double = _smart_door_is_double(op.ox1 - op.ox0, false);
                else if (meta.is_number()) {
                    // 0 or less builds no door, 2 or more a double one, and what lies between a
                    // single one.
                    const double v = meta.get<double>();
                    if (v <= 0) build = false;
                    else is_double = v >= 2;
                }
                if (!build) continue;
                // The span passed on reaches 0.3 beyond the front at both sides, here and in
                // x_base: a front from 2.8 to 49.2 goes in as x_base 2.5 and width 47.0. Change
                // one figure only together with the other.
                create_cabinet_door(design, sketch_plane, (fx1 - fx0) + 0.6, fz1 - fz0, cab_depth, cab_thickness,
                                    unit, bodies,
                                    {.is_double = is_double,
                                     .door_thickness = door_thickness,
                                     .is_upper = false,
                                     .comp = cab_comp,
                                     .top_gap_override = 0.0,
                                     .x_base = fx0 - 0.3,
                                     .single_hinge_left = op.hinge_left,
                                     .front_y_offset = fyo,
                                     .z_base = fz0,
                                     .panel_style = panel_style,
                                     .edge_profile = edge_profile});
            }
        }
        // Runs over the caller's whole list, not just the frame's parts, so bodies that were in it
        // beforehand are covered again.
        apply_finishes(choices, design, bodies);
    } catch (const std::exception&) {
        const std::string trace = util::current_trace();
        log::get_logger().error("Face frame error:\n%s", trace);
        // Unlike the other dressings, a failed frame is also shown to the user. Members built
        // before the failure stay in the model and in `bodies`.
        message_box("Face frame error:\n" + trace, /*logged=*/true);
    }
}

// ---------------------------------------------------------------- top openings

void CabinetBuilderMixin::_cut_top_opening(const Ptr<Component>& cab_comp, const Ptr<Base>& sketch_plane,
                                           const Ptr<BRepBody>& top_body, double cab_width, double structure_depth,
                                           double cab_height, double cab_thickness, double open_w, double open_d,
                                           const std::string& name, const std::optional<util::Box>& at) {
    try {
        // A rectangle given in `at` is used as it stands, and the opening's sizes are then not
        // looked at; without one the opening is centred on the whole top.
        const auto rect = at ? at : top_opening_rect(cab_width, structure_depth, open_w, open_d);
        // No room for an opening is not an error: the top stays whole and nothing is logged from
        // here.
        if (!rect) return;
        // Without its panel the cut would reach every body in its path.
        if (!top_body) throw std::invalid_argument("the cabinet has no top panel");
        // The sketch lies on the top panel's upper face, and the negative distance below cuts down
        // through exactly one panel thickness.
        auto plane = offset_plane(cab_comp, sketch_plane, cab_height);
        auto sk = cab_comp->sketches()->add(plane);
        sk->name(name + "_Profile");
        sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P((*rect)[0], (*rect)[1]), P((*rect)[2], (*rect)[3]));
        auto ex = cab_comp->features()->extrudeFeatures();
        auto in = ex->createInput(sk->profiles()->item(0), FeatureOperations::CutFeatureOperation);
        in->setDistanceExtent(false, real(-cab_thickness));
        // Limits the cut to the top panel, so dividers, sides or drawers touching the same space
        // stay whole.
        in->participantBodies({top_body});
        ex->add(in);
    } catch (const std::exception&) {
        log::get_logger().warning("%s not cut:\n%s", name, util::current_trace());
    }
}

// ---------------------------------------------------------------- MDF covers

void CabinetBuilderMixin::_build_mdf_covers(const Ptr<Design>& design, const BuildChoices& choices,
                                            const Ptr<Component>& cab_comp, const Ptr<Base>& sketch_plane,
                                            double cab_width, double cab_depth, double cover_t,
                                            const std::optional<covers::Span>& left_span,
                                            const std::optional<covers::Span>& right_span,
                                            std::optional<double> bottom_margin, const MdfCoverOptions& o) {
    Bodies own;
    // Without a list from the caller the covers are collected in a local one; the solids still
    // stay in the component.
    Bodies& bodies = o.bodies ? *o.bodies : own;
    // Kept apart from `bodies` so that finishes reach the covers alone and not what the caller had
    // already collected.
    Bodies new_bodies;
    try {
        const double door_t = o.door_t.value_or(0.0);
        // The spans are measured from a level `z_lift` below the sketch plane. Example: a span
        // from 10 to 82 with a lift of 10 is built from 0 to 72.
        const double zl = o.z_lift;
        auto _panel = [&](const std::string& name, double x0, double y0, double x1, double y1, double z_off,
                          double dist) {
            // Adding the three sizes lets one test catch a NaN or infinity in any of them; NaN
            // would slip through the comparisons before it.
            if (x1 - x0 < 0.05 || y1 - y0 < 0.05 || dist < 0.05 || !std::isfinite(x1 - x0 + y1 - y0 + dist)) return;
            auto plane = offset_plane(cab_comp, sketch_plane, z_off);
            if (auto b = rect_extrude(cab_comp, plane, name, x0, y0, x1, y1, dist)) {
                bodies.push_back(b);
                new_bodies.push_back(b);
            }
        };
        // The side cover stands outside the carcass, and its front edge comes forward by the
        // door's thickness to hide the door's edge, unless it is asked to be flush with the
        // structure.
        if (left_span)
            _panel("Cabinet_MDF_Cover_Side_L", -cover_t, o.flush_left ? 0.0 : -door_t, 0.0, cab_depth, left_span->first - zl,
                   left_span->second - left_span->first);
        if (right_span)
            _panel("Cabinet_MDF_Cover_Side_R", cab_width, o.flush_right ? 0.0 : -door_t, cab_width + cover_t, cab_depth,
                   right_span->first - zl, right_span->second - right_span->first);
        // Hangs below the carcass, from -cover_t up to 0, and starts `bottom_margin` behind the
        // structure's front. No margin given means no bottom cover.
        if (bottom_margin)
            _panel("Cabinet_MDF_Cover_Bottom", 0.0, *bottom_margin, cab_width, cab_depth, -cover_t, cover_t);
    } catch (const std::exception&) {
        log::get_logger().warning("MDF covers failed:\n%s", util::current_trace());
        return;
    }
    if (!new_bodies.empty()) apply_finishes(choices, design, new_bodies);
}

// ---------------------------------------------------------------- bottom covers of upper runs

int CabinetBuilderMixin::_build_upper_bottom_covers(const Ptr<Design>& design, const BuildChoices& choices,
                                                    const std::vector<covers::UpperBottomCoverPiece>* pieces,
                                                    std::vector<BottomCoverBuilt>* out) {
    int count = 0;
    // A null list is taken as nothing to cover.
    if (!pieces) return 0;
    for (std::size_t i = 0; i < pieces->size(); ++i) {
        const auto& p = (*pieces)[i];
        // The try sits inside the loop, so one failing piece is logged and the rest are still
        // built.
        try {
            // Pieces under 1 cm long, or with under 1 cm left behind the front margin, are skipped
            // and not counted.
            if (p.len < 1.0) continue;
            if (p.depth - p.margin < 1.0) continue;
            auto frame = host::core::Matrix3D::create();
            // The columns are the component's x along the run (wdir), its y along the depth
            // (ddir), z straight up, and the origin with its z at p.z. The piece can then be drawn
            // flat from 0, whichever way the run turns.
            const double cells[3][4] = {{p.wdir[0], p.ddir[0], 0.0, p.origin[0]},
                                        {p.wdir[1], p.ddir[1], 0.0, p.origin[1]},
                                        {0.0, 0.0, 1.0, p.z}};
            for (int col = 0; col < 4; ++col)
                for (int row = 0; row < 3; ++row) frame->setCell(row, col, cells[row][col]);
            // Each piece is a component of its own under the root, since it spans a run rather
            // than belonging to one cabinet. Its number follows its place in the list, so skipped
            // pieces leave gaps in the numbering.
            auto occ = design->rootComponent()->occurrences()->addNewComponent(frame);
            auto comp = occ->component();
            comp->name("MDF_Bottom_Cover_" + std::to_string(i + 1));
            auto sk = comp->sketches()->add(comp->xYConstructionPlane());
            sk->name("MDF_Bottom_Cover_Profile");
            sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(0.0, p.margin), P(p.len, p.depth));
            auto ex = comp->features()->extrudeFeatures();
            auto in = ex->createInput(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
            // Extruded downwards: the cover's upper face lies at p.z and its thickness hangs
            // below.
            in->setDistanceExtent(false, real(-p.t));
            auto body = first_body(ex->add(in));
            if (!body) continue;
            body->name("Cabinet_MDF_Cover_Bottom");
            ++count;
            // Holds a pointer into the caller's `pieces`, so that vector must outlive `out` and
            // not be resized while it is in use.
            if (out) out->push_back({comp, body, &p});
            apply_finishes(choices, design, {body});
        } catch (const std::exception&) {
            log::get_logger().exception("Bottom cover piece %d failed", static_cast<int>(i + 1));
        }
    }
    return count;
}

// ---------------------------------------------------------------- toe-kicks and plinths

void CabinetBuilderMixin::_build_single_toekick(const Ptr<Component>& comp, const Ptr<Base>& plane, double length,
                                                double depth, double height, double thick, Bodies& bodies) {
    // The sides run the full depth and the front and back fit between them, so no corners overlap:
    // with length 60 and thickness 1.8 the cross members run from 1.8 to 58.2.
    const double L = length, D = depth, t = thick;
    const struct {
        const char* name;
        SketchRect rect;
    } members[] = {{"Toekick_Left_Vertical", {0, 0, t, D}},
                   {"Toekick_Back_Horizontal", {t, D - t, L - t, D}},
                   {"Toekick_Right_Vertical", {L - t, 0, L, D}},
                   {"Toekick_Front_Horizontal", {t, 0, L - t, t}}};
    // Each member rises from `plane` by `height`; one that gives no body is left out of the list.
    for (const auto& m : members)
        if (auto b = _rect_body(comp, plane, std::string(m.name) + "_Profile", m.rect, height, m.name))
            bodies.push_back(b);
}

void CabinetBuilderMixin::_build_toekick_plinth(const Ptr<Component>& cab_comp, const Ptr<Base>& sketch_plane,
                                                double cab_width, double structure_depth, double thickness,
                                                double tk_height, Bodies& bodies, double x0) {
    try {
        const double TK_SETBACK = standard().joinery.tk_setback;
        // The plinth stands below the carcass: sketched tk_height under the sketch plane and
        // extruded up to meet it.
        auto base = offset_plane(cab_comp, sketch_plane, -tk_height);
        // The lambda's own `x0` hides the method's parameter of that name, which shifts the whole
        // plinth sideways in the calls below.
        auto _strip = [&](const std::string& name, double x0, double y0, double x1, double y1) {
            if (x1 - x0 <= 0.01 || y1 - y0 <= 0.01) return;
            if (auto b = rect_extrude(cab_comp, base, name, x0, y0, x1, y1, tk_height)) bodies.push_back(b);
        };
        const double W = cab_width, S = TK_SETBACK, t = thickness, Ds = structure_depth;
        // Three strips, open at the back. Example: setback 5 and thickness 1.8 put the front at y
        // 5 to 6.8, and the sides start behind it at 6.8, so they only touch.
        _strip("Toekick_Front", x0, S, x0 + W, S + t);
        _strip("Toekick_Left", x0, S + t, x0 + t, Ds);
        _strip("Toekick_Right", x0 + W - t, S + t, x0 + W, Ds);
    } catch (const std::exception&) {
        log::get_logger().warning("Toe-kick plinth failed:\n%s", util::current_trace());
    }
}

void CabinetBuilderMixin::_build_L_toekick_plinth(const Ptr<Component>& cab_comp, const Ptr<Base>& sketch_plane,
                                                  double Lx, double Ly, double Dx, double Dy, double back_thickness,
                                                  double thickness, double tk_height, Bodies& bodies) {
    try {
        // The two arms run along x and along y, with their backs against the axes. Each front
        // therefore faces away from the origin, and the setback is taken off the arm's depth
        // instead of added from 0.
        const double S = standard().joinery.tk_setback, t = thickness, bt = back_thickness;
        // The strips' faces toward the room: each arm's front less the setback.
        const double fx = Dx - S, fy = Dy - S;
        auto base = offset_plane(cab_comp, sketch_plane, -tk_height);
        // Same size limit as in the straight plinth: a strip that an arm leaves no room for is
        // skipped.
        auto strip = [&](const std::string& name, double x0, double y0, double x1, double y1) {
            if (x1 - x0 <= 0.01 || y1 - y0 <= 0.01) return;
            if (auto b = rect_extrude(cab_comp, base, name, x0, y0, x1, y1, tk_height)) bodies.push_back(b);
        };
        // fx is a y coordinate (the front of the arm along x) and fy an x coordinate. Example:
        // both lengths 90, depths 58, setback 5, thickness 1.8: this strip covers x 51.2 to 90, y
        // 51.2 to 53, and includes the inner corner, so the next one starts at y 53.
        strip("Toekick_Front_X", fy - t, fx - t, Lx, fx);
        strip("Toekick_Front_Y", fy - t, fx, fy, Ly);
        // The side strips close each arm's free end, from the back panel's thickness to the rear
        // of the front strip: in the same example, with a back of 0.6, from 0.6 to 51.2.
        strip("Toekick_Side_X", Lx - t, bt, Lx, fx - t);
        strip("Toekick_Side_Y", bt, Ly - t, fy - t, Ly);
    } catch (const std::exception&) {
        log::get_logger().warning("L-corner toe-kick plinth failed:\n%s", util::current_trace());
    }
}

}  // namespace morvel::builders
