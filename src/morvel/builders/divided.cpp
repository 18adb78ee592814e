/*
 * Splits one cabinet across its width by vertical dividers and fills the compartments between them
 * with shelves, drawers or an oven, then closes them with doors or one shared face frame. The free
 * functions at the top work out sizes, warnings and drawer settings without touching the model.
 * The build passes one DividedRun from step to step: shell and dividers first, then the shared
 * settings, the compartments from left to right, the gola cuts and last the finish. The order
 * matters, because the compartment steps index the spans and panels the shell step stored, and the
 * finish reads the ovens, drawer counts and fixed fronts that the compartment steps recorded.
 */
#include "morvel/builders/divided.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <map>
#include <stdexcept>
#include <tuple>
#include <type_traits>

#include "host/core/application.h"
#include "host/core/geometry.h"
#include "host/fusion/fusion.h"
#include "morvel/builders/cabinet.h"
#include "morvel/builders/dressing.h"
#include "morvel/builders/stove.h"
#include "morvel/pure/plans/cooker_plan.h"
#include "morvel/finishes/materials.h"
#include "morvel/pure/construction/front_sizing.h"
#include "morvel/pure/construction/gola.h"
#include "morvel/core/log.h"
#include "util/numeric.h"
#include "util/error_trail.h"
#include "util/format.h"

namespace morvel::builders {

// ---------------------------------------------------------------- size rules

CompartmentSpans compartment_spans(double cab_width, double t, const std::vector<double>& centres) {
    // Gives one more compartment than there are centres, with left[k] and right[k] as the clear
    // faces of compartment k. For a 120 cm cabinet, 1.8 cm panels and one centre at 60, left is
    // {1.8, 60.9} and right is {59.1, 118.2}. The centres must ascend, as nothing here sorts them
    // and the pairs would otherwise cross.
    CompartmentSpans s;
    s.left.push_back(t);
    for (double c : centres) s.left.push_back(c + t / 2.0);
    for (double c : centres) s.right.push_back(c - t / 2.0);
    s.right.push_back(cab_width - t);
    return s;
}

// Picks a compartment for a sink or hob opening and centres the opening in it. The compartment the
// texts name wins if it exists, is wide enough and is not taken yet; otherwise the widest untaken
// one is chosen. A result without a rect means the opening cannot be cut; its compartment index is
// still used in the caller's warning.
CompartmentOpening compartment_opening(const CompartmentSpans& spans, const std::vector<bool>& has_doors,
                                       double structure_depth, double open_w, double open_d,
                                       std::optional<std::size_t> written, const std::vector<std::size_t>& taken) {
    CompartmentOpening out;
    const std::size_t n = std::min(spans.left.size(), spans.right.size());
    auto fits = [&](std::size_t k) {
        // The clearance is kept on both sides, and the 1e-9 lets an opening of exactly the clear
        // width through despite rounding. A width that is NaN or infinite never fits.
        return std::isfinite(open_w) && open_w <= (spans.right[k] - spans.left[k]) - 2 * OPENING_PANEL_CLEARANCE_CM + 1e-9;
    };
    auto untaken = [&](std::size_t k) { return std::find(taken.begin(), taken.end(), k) == taken.end(); };
    if (written && *written < n && fits(*written) && untaken(*written)) {
        out.compartment = *written;
    } else {
        // Taken compartments are left out of this test. Once the ones with doors are used up,
        // any_doors is false and a compartment without doors can be chosen.
        bool any_doors = false;
        for (std::size_t k = 0; k < n; ++k) any_doors = any_doors || (untaken(k) && k < has_doors.size() && has_doors[k]);
        double widest = -1.0;
        for (std::size_t k = 0; k < n; ++k) {
            if (!untaken(k)) continue;
            if (any_doors && !(k < has_doors.size() && has_doors[k])) continue;
            const double w = spans.right[k] - spans.left[k];
            // The margin makes equal widths keep the earlier compartment, so two of 57.3 cm give
            // the left one even if rounding makes the right one a hair wider.
            if (w > widest + 1e-9) widest = w, out.compartment = k;
        }
        // The width is still negative when no compartment was left to choose from, or when
        // overlapping dividers leave the candidates no clear width.
        if (widest < 0.0) return out;
    }
    const double x0 = spans.left[out.compartment], x1 = spans.right[out.compartment];
    // The widest compartment was chosen without testing the opening against it, so the fit is
    // checked here for both ways of choosing.
    if (!std::isfinite(open_w) || open_w > (x1 - x0) - 2 * OPENING_PANEL_CLEARANCE_CM + 1e-9) return out;
    // Depth as a whole carcass places it; across, centred on the compartment.
    const auto whole = top_opening_rect(open_w + 10.0, structure_depth, open_w, open_d);
    if (!whole) return out;
    // The rectangle's width and its front and back edges are kept, while its position across is
    // worked out anew. Between faces 60.9 and 118.2 the middle is 89.55, so a 50 cm wide rectangle
    // runs from 64.55 to 114.55.
    const double mid = (x0 + x1) / 2.0, w = (*whole)[2] - (*whole)[0];
    out.rect = util::Box{mid - w / 2.0, (*whole)[1], mid + w / 2.0, (*whole)[3]};
    return out;
}

// Reports bad divider positions as text and changes nothing; the caller still builds the dividers
// where they were asked for. Centres are compared with the one before them, so they must ascend
// for the overlap test to hold.
std::vector<std::string> divider_centre_warnings(const std::string& who, double cab_width, double t,
                                                 const std::vector<double>& centres) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < centres.size(); ++i) {
        const double c = centres[i];
        // Two dividers whose centres are exactly one thickness apart touch without overlapping, so
        // that distance gives no warning.
        if (i > 0 && c - centres[i - 1] < t)
            out.push_back(util::format("Warning: %s: divider centre %.2f cm is closer than the panel thickness "
                                       "(%.2f cm) to the divider at %.2f cm; the dividers overlap",
                                       who, c, t, centres[i - 1]));
        // The side panel takes one thickness and half the divider another half. With 1.8 cm panels
        // in a 100 cm cabinet, a centre below 2.7 or above 97.3 is reported.
        if (c < 1.5 * t || c > cab_width - 1.5 * t)
            out.push_back(util::format("Warning: %s: divider centre %.2f cm is nearer than %.2f cm to an outer face "
                                       "of the carcass; the divider meets a side panel",
                                       who, c, 1.5 * t));
    }
    return out;
}

// Turns a millimetre text from a drop-down into centimetres: "450 mm" and "450" both give 45.0.
// The result is empty for a blank text or one with anything left over besides the number, such as
// "450x".
std::optional<double> slider_length_cm(const std::string& item) {
    std::string s;
    for (std::size_t i = 0; i < item.size(); ++i) {
        // Near the end of the text the comparison covers just the characters left, so a single
        // closing "m" does not match. It stays in the text and makes the parse fail.
        if (item.compare(i, 2, "mm") == 0) {
            // Steps over the second "m"; the loop's own increment steps over the first.
            ++i;
            continue;
        }
        s += item[i];
    }
    const auto b = s.find_first_not_of(" \t");
    const auto e = s.find_last_not_of(" \t");
    if (b == std::string::npos) return std::nullopt;
    // Blanks after the number must go, or strtod would stop before them and the test for a fully
    // read text would fail.
    s = s.substr(b, e - b + 1);
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // strtod also accepts words such as "inf" and "nan", so a text read to its end still has to be
    // a finite number.
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v / 10.0;
}

// Has three outcomes: the asked length with no message when it fits, a shorter length with a
// message for the user, or nothing when even the shortest slide is too long for the cabinet.
std::optional<SlideFit> alu_slide_fit(const std::string& who, double asked_cm, double inside_cm) {
    // A length that fits is returned as asked, even when it is no multiple of the slide step.
    if (asked_cm <= inside_cm + 1e-9) return SlideFit{asked_cm, std::nullopt};
    // Rounds the inside depth down to a whole number of steps. With a step of 5 cm, 47.3 cm inside
    // gives 9 steps and so 45 cm. The small addition keeps a depth of exactly 45 from falling to
    // 40 through rounding.
    const double fits = std::floor((inside_cm + 1e-9) / ALU_SLIDE_STEP_CM) * ALU_SLIDE_STEP_CM;
    if (fits < ALU_SLIDE_MIN_CM - 1e-9) return std::nullopt;
    // Centimetres to a tenth, without a trailing ".0".
    auto cm = [](double v) {
        const double r = std::round(v * 10.0) / 10.0;
        // Whole values lose their decimal, so a message reads "45" but "47.3".
        return util::fixed(r, r == std::floor(r) ? 0 : 1);
    };
    return SlideFit{fits, util::format("%s: its %s cm aluminium drawer slides are longer than its %s cm inside depth: "
                                       "%s cm slides are built, the longest that fits",
                                       who, cm(asked_cm), cm(inside_cm), cm(fits))};
}

// ---------------------------------------------------------------- drawer settings

DrawerSettings read_drawer_settings(const BuildChoices& choices, const BuildStandard& standard, const TextOv& text_ov,
                                    std::optional<sketch_codes::DrawerStyle> style_override, bool face_frame,
                                    AluDropDowns rule) {
    using sketch_codes::AluConfig;
    using sketch_codes::DrawerStyle;
    // Gathers the drawer settings in rising order of precedence: the shop standard or a fixed
    // default, then the dialog's choice, then what the drawing's texts say. Later steps overwrite
    // earlier ones, so the order of the blocks below is the rule itself.
    DrawerSettings s;
    s.style = style_override.value_or(choices.drawer_style);
    // Comes after the override so that a face frame wins over it. It also keeps the aluminium
    // block below from running.
    if (face_frame) s.style = DrawerStyle::Wood;
    s.slides_thickness = choices.slides_thickness.value_or(standard.thickness.slides);
    s.custom_depth = choices.drawer_depth;
    s.door_thickness = choices.door_thickness;
    s.count = choices.drawer_count;
    s.groove_height = choices.groove_height.value_or(standard.joinery.drawer_bottom_recess);
    s.spacing = build_choices::drawer_box_spacing(choices);
    s.user_height = choices.drawer_height;
    s.front_panels = choices.drawer_front_panels;
    s.front_spacing = choices.drawer_front_spacing;
    s.gola = choices.gola;
    // The texts' values count just when they were really read from texts; otherwise the dialog's
    // choices stand.
    const bool have_ov = text_ov.from_texts;
    if (have_ov) {
        if (text_ov.front_panels) s.front_panels = *text_ov.front_panels;
        // The texts' gola switch goes in a field of its own and leaves s.gola as the dialog set
        // it.
        if (text_ov.gola) s.text_gola = *text_ov.gola;
    }
    // These defaults also stand when the cabinet's style is not aluminium, because the dialog's
    // aluminium choices are read under that style alone. A compartment whose own code asks for
    // aluminium then gets these values or the texts'.
    s.alu_slider_cm = 45.0;
    s.alu_config = AluConfig::PGH;
    if (s.style == DrawerStyle::Alu) {
        const auto& slider = choices.alu_slider_length;
        const auto& config = choices.alu_drawer_config;
        // Required takes the two choices together or not at all: if one is missing or the length
        // cannot be read, the defaults stay and alu_error says why. Optional sets no error and
        // falls back with at most a logged warning.
        if (rule == AluDropDowns::Required) {
            const auto cm = slider ? slider_length_cm(*slider) : std::nullopt;
            if (!slider)
                s.alu_error = "the dialog has no aluSliderLength choice";
            else if (!config)
                s.alu_error = "the dialog has no aluDrawerConfig choice";
            else if (!cm)
                s.alu_error = "slider length '" + *slider + "' is not a number";
            else {
                s.alu_slider_cm = *cm;
                s.alu_config = *config;
            }
        } else if (slider) {
            // The configuration is taken only along with a readable length. With an unreadable one
            // both keep their defaults, as the warning below tells.
            if (auto cm = slider_length_cm(*slider)) {
                s.alu_slider_cm = *cm;
                if (config) s.alu_config = *config;
            } else {
                log::get_logger().warning("Aluminium slider length \"%s\" is no length; 45.0 cm is used and the "
                                          "drawer configuration stays %s",
                                          *slider, code_words::word(s.alu_config));
            }
        } else if (config) {
            s.alu_config = *config;
        }
    }
    // Runs after the dialog block and outside its style test, so a length or configuration written
    // in the texts replaces what was found above for wooden drawers too.
    if (have_ov) {
        if (const auto& sl = text_ov.alu_slider_cm; detail::written(sl)) {
            // A written length that is NaN or infinite leaves the value found so far in place and
            // is logged.
            if (std::isfinite(*sl))
                s.alu_slider_cm = *sl;
            else
                log::get_logger().warning("alu_slider_cm %s is no length; %.1f cm is used", util::repr(*sl),
                                          s.alu_slider_cm);
        }
        if (detail::written(text_ov.alu_config)) s.alu_config = *text_ov.alu_config;
    }
    return s;
}

// ---------------------------------------------------------------- the divided builder

namespace {

using detail::P;
using detail::real;

using host::core::Point3D;
using host::core::ValueInput;
using host::fusion::FeatureOperations;
using detail::truthy;
using detail::written;


// A count from a door plan entry; a value that is no number cannot be one.
int count_of(const util::Json& v, const char* what) {
    // Rounds to the nearest whole number, so 2.6 counts as 3. The exceptions travel up to the
    // catch in _build_divided_cabinet_interior, which means that one bad door plan entry ends the
    // whole build with an error message.
    if (!v.is_number()) throw std::invalid_argument(std::string(what) + " is not a number: " + v.dump());
    if (auto n = util::checked_int(std::round(v.get<double>()))) return *n;
    throw std::invalid_argument(std::string(what) + " is out of range: " + v.dump());
}

// Compartment i's own codes when the plan is set and sets any for it; none
// otherwise.
const sketch_codes::Codes* plan_entry(const std::optional<CompartmentPlan>& plan, std::size_t i) {
    // The plan may be shorter than the number of compartments; those past its end count as having
    // no codes of their own. The pointer leads into the plan and is valid only as long as the plan
    // lives unchanged.
    if (!plan || i >= plan->size() || !(*plan)[i]) return nullptr;
    return &*(*plan)[i];
}
// A compartment's own value of a code: a count or a switch when set, a text
// when written (not empty); none without an entry.
template <class T>
std::optional<T> own_code(const sketch_codes::Codes* entry, std::optional<T> sketch_codes::Codes::*code) {
    // Callers follow this with value_or and the cabinet's value, so a missing entry and an unset
    // code fall back alike. A count of 0 or a switch set to false is a value of its own and wins
    // over the cabinet's.
    if (!entry) return std::nullopt;
    const auto& v = entry->*code;
    if constexpr (std::is_same_v<T, std::string>) {
        if (!written(v)) return std::nullopt;
    }
    return v;
}

using detail::apply_finishes;


}  // namespace

// One divided cabinet under way: its arguments, the shell and dividers it
// built, the compartments' spans and bounding panels, the shared settings
// and the face-frame overlay.
struct CabinetBuilderMixin::DividedRun {
    // The reference members refer to the arguments of _build_divided_cabinet_interior, so a run
    // must not outlive that call. bodies is the caller's list, and what the steps append to it
    // stays there after the run.
    const Ptr<host::core::UserInterface>& ui;
    const Ptr<Design>& design;
    const BuildChoices& choices;
    const Ptr<Component>& cab_comp;
    const Ptr<Base>& sketch_plane;
    sketch_codes::Interior interior_type;
    // Lengths in cm. Interiors and dividers are sized by structure_depth, while cab_depth goes to
    // the drawer, door and frame builders.
    double cab_width, cab_height, cab_depth, t, back_thickness, structure_depth;
    CarcassSizes carcass() const { return {cab_width, cab_height, cab_depth, t, back_thickness, structure_depth}; }
    units::Unit unit;
    bool is_upper;
    Bodies& bodies;
    const std::vector<double>& divider_centers;
    const InteriorOptions& o;
    // When set, one face frame covers the whole cabinet: drawers are made of wood without gola
    // grips, oven compartments are refused, and the frame brings the fronts in place of the
    // separate doors.
    std::optional<build_choices::Overlay> ff_style;  // _ff_style
    // top_body stays null if the shell made no body of the expected name; the gola recess is then
    // left out.
    Ptr<BRepBody> left_body, right_body, top_body;
    double side_height = 0.0;
    CompartmentSpans spans;
    // Both lists have one entry per compartment. An entry is null where a divider's extrusion gave
    // no body, so users of these panels must test them.
    Bodies bound_left, bound_right;  // each compartment's left and right panel
    int shelf_count = 1;
    DrawerSettings ds;
    double side_gap = 0.3, part_half = 0.3;  // the side gap and half the gap between leaves, cm
    // The aluminium compartments, whose gola rows are cut after the last.
    struct AluCompartment {
        // x0 and x1 are the outer faces of the two bounding panels, not the clear span.
        // Neighbouring compartments therefore overlap by the thickness of the divider they share.
        Bodies panels;
        GolaGrid grid;
        double x0, x1;
    };
    std::vector<AluCompartment> alu_compartments;
    // The drawers each face-framed compartment was built with, by its index:
    // fewer than written where the frame's openings would be too low.
    std::map<std::size_t, int> framed_counts;
    // The drawers of each compartment left as fixed fronts under a sink's
    // bowl (from 1, the bottom up), for the gola grip's or the frame's fronts.
    std::map<std::size_t, std::vector<int>> fixed_fronts;
    std::vector<std::size_t> ovens;  // the compartments that hold an oven (they take no doors)

    // There is one compartment more than dividers, which is why loops over compartments run up to
    // and including this number.
    std::size_t n_div() const { return divider_centers.size(); }
    // The end compartments' fronts also keep clear of a blind corner's door
    // band at the cabinet's end, as the doors do.
    double front_left(std::size_t ci) const {
        return ci == 0 ? o.door_trim[0] + side_gap : divider_centers[ci - 1] + part_half;
    }
    // With a width of 120, one divider at 60, both gaps 0.3 and no door trim, the fronts run from
    // 0.3 to 59.7 and from 60.3 to 119.7. They cover half the divider on either side of the middle
    // gap.
    double front_right(std::size_t ci) const {
        return ci == n_div() ? cab_width - o.door_trim[1] - side_gap : divider_centers[ci] - part_half;
    }
    // A compartment's interior: its plan entry's, else the cabinet's.
    sketch_codes::Interior interior_of(std::size_t ci) const {
        return own_code(plan_entry(o.compartment_plan, ci), &sketch_codes::Codes::interior).value_or(interior_type);
    }
};

// Returns false only when an exception was thrown. Compartments that cannot be built as asked are
// reported as job warnings, and the result is still true. Bodies made before a failure remain in
// the list and the model, as nothing here removes them.
bool CabinetBuilderMixin::_build_divided_cabinet_interior(
    const Ptr<host::core::UserInterface>& ui, const Ptr<Design>& design, const BuildChoices& choices,
    const Ptr<Component>& cab_comp, const Ptr<Base>& sketch_plane, sketch_codes::Interior interior_type,
    const CarcassSizes& carcass, units::Unit unit, bool is_upper, Bodies& bodies,
    const std::vector<double>& divider_centers, const InteriorOptions& o) {
    try {
        // Designated initialisers must follow the order in which the members are declared. The
        // members not named here start from their defaults and are filled by the steps below.
        DividedRun r{.ui = ui,
                     .design = design,
                     .choices = choices,
                     .cab_comp = cab_comp,
                     .sketch_plane = sketch_plane,
                     .interior_type = interior_type,
                     .cab_width = carcass.width,
                     .cab_height = carcass.height,
                     .cab_depth = carcass.depth,
                     .t = carcass.thickness,
                     .back_thickness = carcass.back_thickness,
                     .structure_depth = carcass.structure_depth,
                     .unit = unit,
                     .is_upper = is_upper,
                     .bodies = bodies,
                     .divider_centers = divider_centers,
                     .o = o,
                     .ff_style = _ff_resolve_style(choices, o.construction_style, interior_type)};
        // Has to come first: the loop below reads spans, and the compartment builders read the
        // bounding panels, both of which are empty until the shell is built.
        _divided_shell(r);
        // The shared settings, read once.
        r.shelf_count = choices.shelf_count;
        // The face frame is passed as false here even when there is one; _compartment_drawers
        // forces wooden drawers for it, after the compartment's own codes have been read.
        r.ds = read_drawer_settings(choices, standard(), o.text_ov, std::nullopt, false, AluDropDowns::Optional);
        r.side_gap = standard().reveals.side_gap;
        r.part_half = standard().reveals.part_half;
        // Each compartment's interior: shelves or drawers; any other has none.
        for (std::size_t ci = 0; ci <= r.n_div(); ++ci) {
            const double L = r.spans.left[ci], R = r.spans.right[ci];
            // With 1.8 cm panels a compartment of 3.6 cm clear width or less gets no interior. It
            // may still hang doors in the finish step, as long as its clear width is above zero.
            if (R - L <= 2 * r.t) continue;
            switch (r.interior_of(ci)) {
                case sketch_codes::Interior::Shelf: _compartment_shelves(r, ci); break;
                case sketch_codes::Interior::Drawers: _compartment_drawers(r, ci); break;
                case sketch_codes::Interior::CookerPlan:
                    // Only ovens that were really built are recorded. A refused one is missing
                    // from the list, so its compartment gets doors in the finish step.
                    if (_compartment_oven(r, ci)) r.ovens.push_back(ci);
                    break;
                case sketch_codes::Interior::Combo:
                    // A compartment takes drawers or doors, not the one over
                    // the other: its doors are hung, as its other codes say.
                    add_job_warning(util::format(
                        "Warning: %s: compartment %d: drawers over doors (a combo) are not built in a compartment: "
                        "it is built with its doors alone; draw it as a cabinet of its own",
                        r.cab_comp->name(), static_cast<int>(ci + 1)));
                    break;
                default: break;
            }
        }
        // Waits until the loop is done because the top is recessed in one cut, whose extent is
        // known only after the last aluminium compartment.
        _divided_gola_channels(r);
        _divided_finish(r);
        return true;
    } catch (const std::exception& e) {
        const std::string text = std::string("Divided cabinet creation failed: ") + e.what() + "\n" + util::current_trace();
        log::get_logger().error("%s", text);
        message_box(ui, text, /*logged=*/true);
        return false;
    }
}

// The shell, the dividers at their centres, the compartments' spans and the
// panels that bound each.
void CabinetBuilderMixin::_divided_shell(DividedRun& r) {
    const double t = r.t;
    // Remembers where this cabinet's bodies begin in the shared list, for the search for its top
    // below.
    const std::size_t shell_from = r.bodies.size();
    auto [left_body, right_body] = _build_carcass(r.cab_comp, r.sketch_plane, r.cab_width, r.cab_height, r.cab_depth,
                                                  t, r.structure_depth, r.bodies, r.o.bottom_panel);
    r.left_body = left_body;
    r.right_body = right_body;
    // The top this call's shell made: `bodies` may hold other cabinets' tops.
    for (std::size_t i = shell_from; i < r.bodies.size() && !r.top_body; ++i)
        if (r.bodies[i]->name() == "Cabinet_Top") r.top_body = r.bodies[i];

    for (const auto& w : divider_centre_warnings(r.cab_comp->name(), r.cab_width, t, r.divider_centers))
        add_job_warning(w);
    // The height between the bottom and top panels: 72 cm with 1.8 cm panels gives 68.4. The
    // dividers are drawn on a plane one thickness up, so they stand on the bottom and end under
    // the top.
    r.side_height = r.cab_height - 2 * t;
    auto side_plane = _plane_z(r.cab_comp, r.sketch_plane, t);
    auto sketches = r.cab_comp->sketches();
    auto extrudes = r.cab_comp->features()->extrudeFeatures();
    Bodies divider_bodies;
    for (std::size_t n = 0; n < r.divider_centers.size(); ++n) {
        const double c = r.divider_centers[n];
        const std::string name = "Cabinet_Divider_" + std::to_string(n + 1);
        auto sk = sketches->add(side_plane);
        sk->name(name + "_Profile");
        sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(c - t / 2.0, 0), P(c + t / 2.0, r.structure_depth));
        auto in = extrudes->createInput(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
        in->setDistanceExtent(false, real(r.side_height));
        auto f = extrudes->add(in);
        Ptr<BRepBody> b;
        if (f && f->bodies() && f->bodies()->count() > 0) {
            b = f->bodies()->item(0);
            b->name(name);
            r.bodies.push_back(b);
        }
        // Pushed even when it is null, so that the position in the list still matches the
        // divider's number and the panels below pair with the right compartments.
        divider_bodies.push_back(b);
    }
    r.spans = compartment_spans(r.cab_width, t, r.divider_centers);
    // With two dividers, the left panels become {left side, divider 1, divider 2} and the right
    // panels {divider 1, divider 2, right side}. A divider bounds two compartments and so appears
    // in both lists.
    r.bound_left = {r.left_body};
    for (const auto& b : divider_bodies) {
        r.bound_left.push_back(b);
        r.bound_right.push_back(b);
    }
    r.bound_right.push_back(r.right_body);
}

// The compartment's own shelf count wins over the cabinet's, including a count of 0. Either
// bounding panel passed on may be null if its divider gave no body.
void CabinetBuilderMixin::_compartment_shelves(DividedRun& r, std::size_t ci) {
    const int eff_shelf =
        own_code(plan_entry(r.o.compartment_plan, ci), &sketch_codes::Codes::shelf_count).value_or(r.shelf_count);
    _fill_shelves(r.cab_comp, r.sketch_plane, r.spans.left[ci], r.spans.right[ci], r.structure_depth, r.cab_height,
                  r.t, eff_shelf, r.bound_left[ci], r.bound_right[ci], r.bodies, r.choices);
}

// A drawer compartment: aluminium drawers (their gola rows cut after the last
// compartment) or a stack of wooden boxes, with gola fronts when asked for.
void CabinetBuilderMixin::_compartment_drawers(DividedRun& r, std::size_t ci) {
    const double t = r.t;
    const double L = r.spans.left[ci], R = r.spans.right[ci];
    const auto& lbb = r.bound_left[ci];
    const auto& rbb = r.bound_right[ci];
    // The drawer builders are handed the compartment as if it were a small cabinet, its two
    // bounding panels included. Clear faces at 60.9 and 118.2 with 1.8 cm panels give a base of
    // 59.1 and a width of 60.9.
    const double x_base = L - t;
    const double comp_width = (R - L) + 2 * t;
    using sketch_codes::Codes;
    const Codes* cp = plan_entry(r.o.compartment_plan, ci);
    int eff_dc = own_code(cp, &Codes::drawer_count).value_or(r.ds.count);
    sketch_codes::DrawerStyle eff_style = own_code(cp, &Codes::drawer_style).value_or(r.ds.style);
    bool eff_gola = own_code(cp, &Codes::gola).value_or(r.ds.gola);
    auto [rect_pstyle, rect_pedge] = _door_panel_style(r.choices, r.o.text_ov);
    const sketch_codes::PanelStyle eff_pstyle = own_code(cp, &Codes::door_panel_style).value_or(rect_pstyle);
    const std::string eff_pedge = own_code(cp, &Codes::mdf_profile).value_or(rect_pedge);
    // Must follow the lookups above, so that the frame also overrides a compartment's own codes
    // for aluminium drawers or gola grips.
    if (r.ff_style) {
        eff_style = sketch_codes::DrawerStyle::Wood;
        eff_gola = false;
    }
    // The fronts' span is wider than the clear opening, as it laps over the panels. It is
    // therefore passed beside the box sizes and not derived from them.
    const double fl = r.front_left(ci), fr = r.front_right(ci);
    if (eff_style == sketch_codes::DrawerStyle::Alu) {
        // Its slides stay inside the carcass, as an undivided cabinet's.
        const std::string who = util::format("%s: compartment %d", r.cab_comp->name(), static_cast<int>(ci + 1));
        // The slides are measured against the carcass depth less the clearance kept at the back,
        // before anything is built, so a compartment that takes no slide is left without drawer
        // bodies.
        const double inside = r.structure_depth - standard().joinery.drawer_back_clearance;
        const auto slides = alu_slide_fit(who, r.ds.alu_slider_cm, inside);
        if (!slides) {
            add_job_warning(util::format("%s: no aluminium drawer slide fits its %s cm inside depth (the shortest "
                                         "made is %s cm): its drawers are not built",
                                         who, util::fixed(inside, 1), util::fixed(ALU_SLIDE_MIN_CM, 0)));
            return;
        }
        if (slides->line) add_job_warning(*slides->line);
        // The configuration is passed here, not the drawer count, which plays no part for
        // aluminium drawers. The returned rows are stored for _divided_gola_channels, as the cuts
        // wait for the last compartment.
        auto grid = create_aluminum_drawers(r.design, r.sketch_plane, comp_width, r.cab_height, r.cab_depth, t,
                                            r.bodies,
                                            {.door_thickness = r.ds.door_thickness,
                                             .slider_length = slides->length_cm,
                                             .config_type = r.ds.alu_config,
                                             .comp = r.cab_comp,
                                             .x_base = x_base,
                                             .front_x_start = fl,
                                             .front_x_end = fr,
                                             .panel_style = eff_pstyle,
                                             .edge_profile = eff_pedge,
                                             .bowl_floor = _compartment_bowl_floor(r, ci)});
        Bodies panels;
        for (const auto& b : {lbb, rbb})
            if (b) panels.push_back(b);
        r.alu_compartments.push_back({panels, grid, x_base, x_base + comp_width});
        return;
    }
    if (eff_dc < 1) return;  // no drawers asked for
    // Behind a face frame each box passes its opening between the rails.
    std::optional<FramedDrawerStack> framed;
    if (r.ff_style) {
        framed = _framed_drawer_stack(r.choices, util::format("%s: compartment %d", r.cab_comp->name(),
                                                              static_cast<int>(ci + 1)),
                                      r.cab_height, eff_dc, r.ds.spacing);
        // The frame may allow fewer drawers than asked for. The lower number replaces the count
        // for the boxes below and is kept for _divided_finish, so that the frame's openings match
        // the boxes.
        eff_dc = framed->count;
        r.framed_counts[ci] = eff_dc;
    }
    // Shares out the clear height between the bottom and top panels, after a frame has had its say
    // on the count.
    const auto metrics = front_sizing::drawer_box_stack(eff_dc, r.cab_height - 2 * t, r.ds.spacing, r.ds.user_height);
    const double dh = metrics.height, es = metrics.spacing;
    // Written as a negation so that a height that is NaN is refused along with zero and negative
    // ones.
    if (!(dh > 0.0)) {
        add_job_warning(util::format("Warning: %s: compartment %d: %d drawer(s) leave a drawer height of %.2f cm. No "
                                     "drawers built.",
                                     r.cab_comp->name(), static_cast<int>(ci + 1), eff_dc, dh));
        return;
    }
    // The clear width less one slide on either side: 57.3 cm clear with 1.3 cm slides leaves a box
    // of 54.7 cm.
    double drawer_width = comp_width - 2 * t - 2 * r.ds.slides_thickness;
    const double max_drawer_depth = r.cab_depth - t;
    // A custom depth of 0 means none was given, and one deeper than the limit is replaced by the
    // limit. In a 56 cm deep cabinet with 1.8 cm panels, 50 stays 50 while 60 becomes 54.2.
    const double drawer_depth = r.ds.custom_depth != 0.0 && r.ds.custom_depth <= max_drawer_depth ? r.ds.custom_depth
                                                                                                 : max_drawer_depth;
    // Behind a face frame the boxes fit the frame's opening, their slides on
    // spacers (the boxes start at box_base + t + the slide clearance).
    double box_base = x_base;
    if (r.ff_style) {
        const double sw = _ff_stile_width(r.choices);
        const auto [fl0, fr0] = frame_column_opening(
            r.cab_width, sw, r.divider_centers, ci,
            frame_end_stiles(sw, r.o.door_trim, standard().reveals.door_side_gap, standard().faceframe.partial_overlay));
        const auto fit = framed_drawers(L, R, fl0, fr0, r.ds.slides_thickness, standard().thickness.stocked_cm);
        drawer_width = fit.box_width;
        // Works back from where the box has to start. For a box at 64.0 with 1.3 cm slides and 1.8
        // cm panels the base is 60.9, and adding both thicknesses again leads back to 64.0.
        box_base = fit.box_x0 - r.ds.slides_thickness - t;
        // The spacers are no deeper than the carcass structure, even when the drawers are.
        _build_slide_spacers(r.cab_comp, r.sketch_plane, fit, L, R, r.cab_height, t,
                             std::min(drawer_depth, r.structure_depth), "Comp" + std::to_string(ci + 1) + "_",
                             r.bodies);
    }
    // Plain drawer fronts are asked for only where nothing else makes them: gola fronts are built
    // further down and a frame's fronts in the finish step, so a second set would lie in the same
    // place.
    const bool front_flag = r.ds.front_panels && !eff_gola && !r.ff_style;
    const auto gola_fronts = eff_gola ? gola::wood_front_layout(r.cab_height, t, eff_dc, standard().gola.height,
                                                                standard().gola.front_visible)
                                            .bands
                                      : std::vector<gola::Band>{};
    // Builds the boxes with fronts where asked for. fixed_fronts[ci] creates an empty entry for
    // the compartment, which is why the finish step also tests the list for being empty; a map's
    // entries do not move, so the pointer stays good as later compartments are added.
    create_drawers(r.design, r.sketch_plane, comp_width, r.cab_height, r.cab_depth, t, eff_dc, t, r.back_thickness,
                   r.ds.groove_height, es, r.ds.slides_thickness, dh, drawer_width, drawer_depth, r.bodies,
                   {.custom_drawer_depth = r.ds.custom_depth,
                    .create_front_panels = front_flag,
                    .front_panel_spacing = r.ds.front_spacing,
                    .door_thickness = r.ds.door_thickness,
                    .comp = r.cab_comp,
                    .x_base = box_base,
                    .front_x_start = fl,
                    .front_panel_width = fr - fl,
                    .panel_style = eff_pstyle,
                    .edge_profile = eff_pedge,
                    .front_bands = framed ? framed->bands : gola_fronts,
                    .bands_are_frame = framed.has_value(),
                    .bowl_floor = _compartment_bowl_floor(r, ci),
                    .fixed_fronts = &r.fixed_fronts[ci],
                    // A face frame's fronts are left off by NFP alone.
                    .no_fronts = r.ff_style ? r.o.text_ov.front_panels == std::optional<bool>(false)
                                            : !r.ds.front_panels && !eff_gola});
    // Must follow create_drawers, since the list of fixed fronts handed over here is the one that
    // call was given to fill. x_base is the plain compartment base, as a face frame has already
    // switched gola off.
    if (eff_gola) {
        Bodies gola_bodies;
        for (const auto& b : {lbb, rbb})
            if (b) gola_bodies.push_back(b);
        build_drawer_gola_fronts(r.design, r.sketch_plane, r.cab_comp, r.cab_width, r.cab_height, t, eff_dc,
                                 r.ds.door_thickness, gola_bodies, r.bodies,
                                 {.x_base = x_base,
                                  .front_x_start = fl,
                                  .front_x_end = fr,
                                  .name_prefix = "Comp" + std::to_string(ci + 1) + "_Drawer",
                                  .top_body = r.top_body,
                                  .fixed_fronts = r.fixed_fronts[ci]});
    }
}

// An oven compartment under a hob, as the cooker housing builds its oven
// zone: a support shelf between the compartment's panels, the niche of the
// standard oven width between its own dividers, the fillers around the
// oven's fascia and a drawer (or a fixed front) under it, the oven slot in
// the cabinet's list. Built only where the standard niche fits the
// compartment; else told, and the compartment takes doors. The carcass's
// back and base stay whole (the housing's vent slot and back gap are its
// own). The fronts keep to the compartment's front span.
bool CabinetBuilderMixin::_compartment_oven(DividedRun& r, std::size_t ci) {
    const double t = r.t;
    const double L = r.spans.left[ci], R = r.spans.right[ci];
    const double x_base = L - t, W = (R - L) + 2 * t;
    const std::string who = r.cab_comp->name();
    // Returning false tells the caller not to record the compartment as an oven. The refusals
    // below come before the first panel is made, so a refused oven leaves no bodies behind.
    auto refuse = [&](const std::string& why) {
        add_job_warning(util::format("Warning: %s: compartment %d asks for an oven (OV), and %s, so no oven is built "
                                     "there (draw the cooker as a cabinet of its own)",
                                     who, static_cast<int>(ci + 1), why));
        return false;
    };
    if (r.ff_style) return refuse("a face frame holds none");
    cooker_plan::Settings cfg;
    // Settings that cannot be read cost this compartment its oven, not the cabinet: without this
    // catch the exception would end the whole build.
    try {
        cfg = cooker_plan::read_settings(standard().cooker_plan);
    } catch (const std::exception& e) {
        return refuse(e.what());
    }
    const double oven_h = cooker_plan::oven_height(r.o.text_ov.oven_cm);
    const auto lay = cooker_plan::layout(r.cab_height, t, oven_h, cfg, r.structure_depth, W);
    if (!lay.ok) return refuse(lay.why);
    const double door_t = r.ds.door_thickness;
    const double sg = standard().reveals.door_side_gap;
    const double tg = standard().reveals.door_top_gap;
    const auto fp = cooker_plan::front_plan(&lay, W, cfg, sg, tg, door_t);
    // The standard niche must leave room for a divider on both sides; any other number of dividers
    // means that it does not fit this compartment.
    if (!fp.ok || fp.dividers.size() != 2)
        return refuse(util::format("its %.1f cm clear leave no standard oven niche", R - L));
    const double fl = r.front_left(ci), fr = r.front_right(ci);
    const double z_top = lay.niche_top, z_bot = lay.niche_bottom, setback = lay.setback;
    const double depth = r.structure_depth - setback;
    const std::string prefix = "Comp" + std::to_string(ci + 1) + "_";
    // Makes one box-shaped panel and adds it to the bodies. Anything thinner than 0.05 cm in a
    // direction is skipped, which also drops a filler whose ends cross after being clipped to the
    // front span.
    auto panel = [&](double z0, double x0, double y0, double x1, double y1, double h, const std::string& name) {
        if (x1 - x0 < 0.05 || y1 - y0 < 0.05 || h < 0.05) return;
        auto plane = _plane_z(r.cab_comp, r.sketch_plane, z0);
        if (auto b = _rect_body(r.cab_comp, plane, name + "_Profile", {x0, y0, x1, y1}, h, name)) r.bodies.push_back(b);
    };
    // The shelf and the niche dividers stop short of the structure depth by the layout's setback.
    panel(lay.shelf_z, L, 0.0, R, depth, t, prefix + "Cabinet_Oven_Shelf");
    for (const auto& d : fp.dividers)
        panel(z_bot, x_base + d.x0, 0.0, x_base + d.x1, depth, z_top - z_bot, prefix + "Cabinet_Oven_Divider_" + d.name);
    // The fillers' positions count from the compartment's base, so x_base is added before they are
    // clipped to the front span. They stand ahead of the carcass, from minus the door thickness to
    // 0.
    for (const auto& f : fp.fillers)
        panel(f.z0, std::max(fl, x_base + f.x0), -door_t, std::min(fr, x_base + f.x1), 0.0, f.z1 - f.z0,
              prefix + "Cabinet_Oven_Front_Panel_" + f.name);
    // The caller may pass no list at all. A value that is not an array yet is replaced by an empty
    // one before the slot is added.
    if (r.o.slots) {
        appliances::ApplianceSlot s;
        s.kind = "oven";
        s.x0 = x_base + fp.niche_x0;
        s.y0 = 0.0;
        s.z0 = z_bot;
        s.w = fp.niche_w;
        s.h = oven_h;
        s.d = depth;
        s.face = appliances::SlotFace{fp.face.x0, fp.face.z0, fp.face.w, fp.face.h, fp.face.t};
        if (!r.o.slots->is_array()) *r.o.slots = util::Json::array();
        r.o.slots->push_back(slot_record(s));
    }
    const auto [panel_style, edge_profile] = _door_panel_style(r.choices, r.o.text_ov);
    if (lay.mode == cooker_plan::BelowOven::Drawer) {
        // The space under the oven is treated as a low cabinet of height z_bot, whose top is the
        // oven shelf. With z_bot at 30 and 1.8 cm panels, 26.4 cm are left for the one box.
        const double spacing = r.ds.spacing, slides = r.ds.slides_thickness;
        // One box between the carcass bottom and the oven shelf.
        const double dh = front_sizing::drawer_box_stack(1, z_bot - 2 * t, spacing).height;
        const double dw = W - 2 * t - 2 * slides;
        const double dd = std::max(10.0, depth - 1.0);
        // A box no higher than 2 cm or no wider than 5 cm is not built.
        if (dh > 2.0 && dw > 5.0)
            create_drawers(r.design, r.sketch_plane, W, z_bot, r.cab_depth, t, 1, t, r.back_thickness,
                           r.ds.groove_height, spacing, slides, dh, dw, dd, r.bodies,
                           {.custom_drawer_depth = dd,
                            .create_front_panels = true,
                            .front_panel_spacing = r.ds.front_spacing,
                            .door_thickness = door_t,
                            .comp = r.cab_comp,
                            .x_base = x_base,
                            .front_x_start = fl,
                            .front_panel_width = fr - fl,
                            .panel_style = panel_style,
                            .edge_profile = edge_profile});
    } else {
        // Closes the low space with a plain front from the carcass underside to one top gap below
        // the niche, and at least 1 cm high.
        panel(0.0, fl, -door_t, fr, 0.0, std::max(z_bot - tg, 1.0), prefix + "Cabinet_Oven_Front_Panel");
        add_job_warning(util::format(
            "Note: %s: the oven niche of compartment %d leaves %.1f cm under it, less than a drawer's %.1f cm: a "
            "fixed front is built there",
            who, static_cast<int>(ci + 1), lay.drawer_clear, cfg.drawer_min));
    }
    log::get_logger().info("Divided cabinet %s: compartment %d holds an oven: %s", who, static_cast<int>(ci + 1),
                           cooker_plan::describe_front(fp));
    return true;
}

// Each aluminium compartment's own gola rows go into its two panels (a
// shared divider gets both); the top is recessed once, over the compartments
// that have rows.
void CabinetBuilderMixin::_divided_gola_channels(DividedRun& r) {
    // Holds the extent of the recess so far; it stays empty when no compartment has rows, and the
    // top is then left uncut.
    std::optional<std::pair<double, double>> recess;
    for (const auto& ac : r.alu_compartments) {
        if (ac.grid.z_list.empty()) continue;
        if (ac.panels.empty()) {
            log::get_logger().warning("Gola diagnostic: divided SKIPPED create_gola_cutouts — no side/divider bodies");
            continue;
        }
        // The x range limits the cuts to this compartment, although the sizes passed are those of
        // the whole cabinet.
        create_gola_cutouts(r.design, ac.panels, r.cab_width, r.cab_height, r.t, ac.grid.z_list, ac.grid.front_h_list,
                            {.comp = r.cab_comp, .x_range = std::pair{ac.x0, ac.x1}});
        // Widens the extent to take in this compartment. With a divider at 60 in a 120 cm cabinet
        // of 1.8 cm panels, 0 to 60.9 and 59.1 to 120 join to 0 to 120.
        recess = recess ? std::pair{std::min(recess->first, ac.x0), std::max(recess->second, ac.x1)}
                        : std::pair{ac.x0, ac.x1};
    }
    if (recess && r.top_body)
        _cut_gola_top_recess(r.cab_comp, r.top_body, r.cab_width, r.cab_height, r.t,
                             standard().gola.depth, recess->first, recess->second);
}

// The finish every divided cabinet shares: finishes, the compartments'
// fronts (or one face frame over all of them), the sink or hob opening, the
// LED slots.
// Which compartments hang doors: all but those of drawers (unless doors
// are drawn for them) and those holding an oven.
std::vector<bool> CabinetBuilderMixin::_divided_doors(const DividedRun& r, const std::vector<std::size_t>& ovens) const {
    // The ovens come as an argument because the two callers know different things: the finish step
    // passes the ones built, while _compartment_bowl_floor runs during the build and passes the
    // ones asked for.
    std::vector<bool> has_doors;
    for (std::size_t ci = 0; ci <= r.n_div(); ++ci) {
        // An entry in the door plan that is not null hangs doors even on a drawer compartment, but
        // not on one that holds an oven.
        const bool forced = r.o.door_plan && ci < r.o.door_plan->size() && !(*r.o.door_plan)[ci].is_null();
        const bool oven = std::find(ovens.begin(), ovens.end(), ci) != ovens.end();
        has_doors.push_back(!oven && (forced || r.interior_of(ci) != sketch_codes::Interior::Drawers));
    }
    return has_doors;
}

// Each opening asked for goes in the compartment whose texts hold it; those
// written in a compartment are placed first, so that one written in none
// takes another compartment.
std::vector<PlacedTopOpening> CabinetBuilderMixin::_divided_openings(const DividedRun& r,
                                                                     const std::vector<bool>& has_doors) const {
    std::vector<PlacedTopOpening> openings;
    std::vector<std::pair<TopOpeningAsk, std::optional<std::size_t>>> asks;
    for (const auto& ask : top_opening_asks(r.o.text_ov)) {
        std::optional<std::size_t> written;
        const auto code = ask.name == "Sink_Opening" ? &sketch_codes::Codes::sink : &sketch_codes::Codes::stove;
        // If several compartments carry the code, the first from the left gets the opening.
        for (std::size_t ci = 0; ci <= r.n_div() && !written; ++ci)
            if (own_code(plan_entry(r.o.compartment_plan, ci), code).value_or(false)) written = ci;
        asks.emplace_back(ask, written);
    }
    // A stable sort keeps the order of the asks within both groups, so the outcome does not vary
    // between runs.
    std::stable_sort(asks.begin(), asks.end(),
                     [](const auto& a, const auto& b) { return a.second.has_value() && !b.second.has_value(); });
    std::vector<std::size_t> taken;
    for (const auto& [ask, written] : asks) {
        const auto at = compartment_opening(r.spans, has_doors, r.structure_depth, ask.open_w, ask.open_d, written, taken);
        // An opening that found no place does not reserve its compartment, so a later one can
        // still use it.
        if (at.rect) taken.push_back(at.compartment);
        // Stored even without a rect, so that the finish step can warn about the opening that is
        // not cut.
        openings.push_back({ask.name, ask.open_w, ask.open_d, at.compartment, at.rect});
    }
    return openings;
}

// How high over the carcass's underside the sink's bowl reaches down to,
// where it stands over compartment `ci` (cm): the compartments' ovens
// taken as their interiors say, before they are built. None: no bowl there.
std::optional<double> CabinetBuilderMixin::_compartment_bowl_floor(const DividedRun& r, std::size_t ci) const {
    // This is called while compartments are still being built, when r.ovens may not hold the later
    // ones yet. Going by the interiors gives the same answer for whichever compartment is asking.
    std::vector<std::size_t> ovens;
    for (std::size_t k = 0; k <= r.n_div(); ++k)
        if (r.interior_of(k) == sketch_codes::Interior::CookerPlan) ovens.push_back(k);
    // The bowl hangs from the top of the counter. A 72 cm carcass with a 4 cm counter and a 20 cm
    // deep sink has its bowl reaching down to 56 cm.
    for (const auto& op : _divided_openings(r, _divided_doors(r, ovens)))
        if (op.name == "Sink_Opening" && op.rect && op.compartment == ci)
            return r.cab_height + r.choices.counter_thickness - standard().appliances.settings.sink_depth;
    return std::nullopt;
}

// Takes the whole cabinet through its last steps: finishes, the choice of the openings'
// compartments, the fronts, the cuts in the top and the lighting slots. The openings are placed
// before the fronts because the sink's place decides which compartment is treated as the sink's.
void CabinetBuilderMixin::_divided_finish(DividedRun& r) {
    const double t = r.t;
    const auto& o = r.o;
    // Covers the bodies made so far, meaning the shell, dividers and interiors. The doors and the
    // face frame are built later and are not part of this call.
    apply_finishes(r.choices, r.design, r.bodies);
    // Which compartments get doors, and the one the sink or hob opening goes in.
    const auto has_doors = _divided_doors(r, r.ovens);
    const std::vector<PlacedTopOpening> openings = _divided_openings(r, has_doors);
    if (o.top_openings) *o.top_openings = openings;
    // The sink's compartment alone takes its pair of doors.
    std::optional<std::size_t> sink_at;
    // Set even if the sink did not fit and has no rect, so the doors still follow the compartment
    // chosen for it.
    for (const auto& op : openings)
        if (op.name == "Sink_Opening") sink_at = op.compartment;
    if (r.ff_style) {
        util::Json _ff_cols = util::Json::array();
        // The frame gets one column per compartment in order from left to right, so that the
        // columns line up with the divider centres passed along with them.
        for (std::size_t ci = 0; ci <= r.n_div(); ++ci) {
            if (r.interior_of(ci) == sketch_codes::Interior::Drawers) {
                int count =
                    own_code(plan_entry(o.compartment_plan, ci), &sketch_codes::Codes::drawer_count).value_or(r.ds.count);
                // As many as the compartment's boxes were built for.
                if (const auto built = r.framed_counts.find(ci); built != r.framed_counts.end()) count = built->second;
                util::Json col = {{"kind", "drawers"}, {"drawer_count", count}};
                // The fronts kept fixed under a sink's bowl, where there are any.
                if (const auto fixed = r.fixed_fronts.find(ci); fixed != r.fixed_fronts.end() && !fixed->second.empty())
                    col["fixed"] = util::Json(fixed->second);
                // NFP: the frame's drawer openings are left with no fronts.
                if (o.text_ov.front_panels == std::optional<bool>(false)) col["fronts"] = false;
                _ff_cols.push_back(col);
            } else {
                _ff_cols.push_back(_ff_door_column(_ff_door_meta(r.choices, o.door_plan, ci), o.text_ov));
            }
        }
        auto [ffp, ffe] = _door_panel_style(r.choices, o.text_ov);
        _build_face_frame(r.design, r.choices, r.cab_comp, r.sketch_plane, r.cab_width, r.cab_height, r.cab_depth, t,
                          r.unit, r.bodies, *r.ff_style, _ff_cols, std::vector<double>(r.divider_centers),
                          r.ds.door_thickness, ffp, ffe, o.door_trim, o.frame_trim);
    } else {
        // The same texts without the sink, for the compartments the sink does not stand over. If
        // there is no sink opening at all, the doors below get the full texts.
        TextOv other_ov = o.text_ov;
        other_ov.sink.reset();
        for (std::size_t ci = 0; ci <= r.n_div(); ++ci) {
            util::Json force;
            if (o.door_plan && ci < o.door_plan->size()) force = (*o.door_plan)[ci];
            const sketch_codes::Codes* cp = plan_entry(o.compartment_plan, ci);
            if (!has_doors[ci]) continue;
            // A compartment with no clear width gets no front.
            if (r.spans.right[ci] - r.spans.left[ci] <= 0.0) continue;
            const double door_left = r.front_left(ci), door_right = r.front_right(ci);
            const double span = door_right - door_left;
            if (span <= 0.0) continue;
            DoorStepOptions step;
            if (!force.is_null()) step.force_count = count_of(force, "a door plan entry");
            // The door step is given a cabinet edge and width, one side gap wider on both sides
            // than the doors. For doors from 60.3 to 119.7 and a gap of 0.3, that is an edge at
            // 60.0 and a width of 60.0.
            step.x_base = door_left - r.side_gap;
            step.do_top_gola = false;
            step.text_ov = sink_at && ci != *sink_at ? other_ov : o.text_ov;
            step.panel_style_override = own_code(cp, &sketch_codes::Codes::door_panel_style);
            step.edge_profile_override = own_code(cp, &sketch_codes::Codes::mdf_profile);
            _add_cabinet_doors(r.design, r.choices, r.sketch_plane, r.cab_comp, span + 2 * r.side_gap, r.cab_height,
                               r.cab_depth, t, r.unit, r.is_upper, r.bodies, step);
        }
    }
    for (const auto& op : openings) {
        if (op.rect) {
            _cut_top_opening(r.cab_comp, r.sketch_plane, r.top_body, r.cab_width, r.structure_depth, r.cab_height,
                             t, op.open_w, op.open_d, op.name, *op.rect);
        } else {
            // Compartments are numbered from 0 in the code and from 1 in the messages.
            add_job_warning(util::format(
                "Warning: %s: the %s (%.1f cm wide) does not fit inside compartment %d clear of its panels; "
                "it is not cut",
                r.cab_comp->name(), op.name == "Sink_Opening" ? "sink opening" : "hob opening", op.open_w,
                static_cast<int>(op.compartment) + 1));
        }
    }
    const auto& lp = o.lighting_params;
    // The slots are made only when the parameters are an object whose "enabled" is set; a missing
    // "enabled" counts as off.
    if (truthy(lp) && lp.is_object() && truthy(lp.value("enabled", util::Json()))) {
        // Once lighting is on, the three sizes must be present and numeric. at() and get() throw
        // otherwise, and the build then reports failure although the cabinet's bodies are already
        // made.
        const double sw = lp.at("slot_width").get<double>();
        const double sd = lp.at("slot_depth").get<double>();
        const double sdist = lp.at("slot_distance").get<double>();
        create_lighting_slots(r.design, r.sketch_plane, r.cab_comp, r.left_body, r.right_body, r.top_body,
                              r.carcass(), r.side_height, sw, sd, sdist);
    }
}

}  // namespace morvel::builders
