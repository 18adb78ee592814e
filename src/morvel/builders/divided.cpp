#include "morvel/builders/divided.h"

#include <cmath>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <tuple>

#include "host/core/application.h"
#include "host/core/geometry.h"
#include "host/core/inputs.h"
#include "host/fusion/fusion.h"
#include "morvel/builders/cabinet.h"
#include "morvel/finishes/materials.h"
#include "morvel/core/log.h"
#include "morvel/standards/standards.h"
#include "util/numeric.h"
#include "util/error_trail.h"
#include "util/format.h"

namespace morvel::builders {

// ---------------------------------------------------------------- size rules

CompartmentSpans compartment_spans(double cab_width, double t, const std::vector<double>& centres) {
    CompartmentSpans s;
    s.left.push_back(t);
    for (double c : centres) s.left.push_back(c + t / 2.0);
    for (double c : centres) s.right.push_back(c - t / 2.0);
    s.right.push_back(cab_width - t);
    return s;
}

std::vector<std::string> divider_centre_warnings(const std::string& who, double cab_width, double t,
                                                 const std::vector<double>& centres) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < centres.size(); ++i) {
        const double c = centres[i];
        if (i > 0 && c - centres[i - 1] < t)
            out.push_back(util::format("Warning: %s: divider centre %.2f cm is closer than the panel thickness "
                                       "(%.2f cm) to the divider at %.2f cm; the dividers overlap",
                                       who, c, t, centres[i - 1]));
        if (c < 1.5 * t || c > cab_width - 1.5 * t)
            out.push_back(util::format("Warning: %s: divider centre %.2f cm is nearer than %.2f cm to an outer face "
                                       "of the carcass; the divider meets a side panel",
                                       who, c, 1.5 * t));
    }
    return out;
}

DrawerMetrics drawer_metrics(double cab_height, double t, double drawer_spacing,
                             std::optional<double> user_drawer_height, int count) {
    if (count < 1) throw std::invalid_argument(util::format("a drawer stack of %d drawers", count));
    const double dc = count;
    const double avail = cab_height - 2 * t;
    if (user_drawer_height && *user_drawer_height != 0.0) {
        const double want = *user_drawer_height;
        const double total_needed = dc * want + (dc + 1) * drawer_spacing;
        const double dh = total_needed > avail ? (avail - (dc + 1) * drawer_spacing) / dc : want;
        const double extra = avail - (dc * dh + (dc + 1) * drawer_spacing);
        const double es = extra > 0 && count > 1 ? drawer_spacing + extra / (dc + 1) : drawer_spacing;
        return {dh, es};
    }
    return {(avail - (dc + 1) * drawer_spacing) / dc, drawer_spacing};
}

std::optional<double> slider_length_cm(const std::string& item) {
    std::string s;
    for (std::size_t i = 0; i < item.size(); ++i) {
        if (item.compare(i, 2, "mm") == 0) {
            ++i;
            continue;
        }
        s += item[i];
    }
    const auto b = s.find_first_not_of(" \t");
    const auto e = s.find_last_not_of(" \t");
    if (b == std::string::npos) return std::nullopt;
    s = s.substr(b, e - b + 1);
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v / 10.0;
}

// ---------------------------------------------------------------- the divided builder

namespace {

using detail::P;
using detail::real;
using detail::input_value;
using detail::input_check;
using detail::input_int;

using host::core::Point3D;
using host::core::ValueInput;
using host::fusion::FeatureOperations;
using detail::ov_get;
using detail::truthy;


std::optional<std::string> input_choice(const Ptr<CommandInputs>& inputs, std::string_view id) {
    auto in = inputs ? host::core::DropDownCommandInput::cast(inputs->itemById(id)) : nullptr;
    auto item = in ? in->selectedItem() : nullptr;
    return item ? std::optional<std::string>(item->name()) : std::nullopt;
}

std::string text_of(const util::Json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// A count from a plan entry; a value that is no number cannot be one.
int count_of(const util::Json& v, const char* what) {
    if (!v.is_number()) throw std::invalid_argument(std::string(what) + " is not a number: " + v.dump());
    if (auto n = util::checked_int(std::round(v.get<double>()))) return *n;
    throw std::invalid_argument(std::string(what) + " is out of range: " + v.dump());
}

// Entry i of a per-compartment plan when the plan is set and the entry is
// set; null otherwise.
util::Json plan_entry(const util::Json& plan, std::size_t i) {
    if (!truthy(plan)) return nullptr;
    if (!plan.is_array()) throw std::invalid_argument("the compartment plan is not a list: " + plan.dump());
    if (i >= plan.size() || !truthy(plan[i])) return nullptr;
    if (!plan[i].is_object()) throw std::invalid_argument("a compartment plan entry is not a record: " + plan[i].dump());
    return plan[i];
}
// entry[key] when set (given_only: when not null), else null.
util::Json entry_value(const util::Json& entry, const char* key, bool given_only) {
    if (!entry.is_object()) return nullptr;
    auto v = entry.value(key, util::Json());
    if (given_only ? v.is_null() : !truthy(v)) return nullptr;
    return v;
}

void apply_finishes(const Ptr<CommandInputs>& inputs, const Ptr<Design>& design, const Bodies& bodies) {
    try {
        materials::_apply_cabinet_materials(inputs, host::core::Application::get(), design, bodies);
    } catch (const std::exception&) {
        log::get_logger().warning("Finishes not applied:\n%s", util::current_trace());
    }
}

constexpr const char* ALU_STYLE = "Aluminum sides (3 drawer gola)";

}  // namespace

bool CabinetBuilderMixin::_build_divided_cabinet_interior(
    const Ptr<host::core::UserInterface>& ui, const Ptr<Design>& design, const Ptr<CommandInputs>& inputs,
    const Ptr<Component>& cab_comp, const Ptr<Base>& sketch_plane, const std::string& interior_type,
    double cab_width, double cab_height, double cab_depth, double cab_thickness, double back_thickness,
    double structure_depth, const std::string& unit_type, bool is_upper, Bodies& bodies,
    const std::vector<double>& divider_centers, const InteriorOptions& o) {
    try {
        // ---- set-up and shell
        const double t = cab_thickness;
        const auto _ff_style = _ff_resolve_style(inputs, o.construction_style, interior_type);
        util::Json _ff_cols = util::Json::array();
        const std::size_t shell_from = bodies.size();
        auto [left_body, right_body] = _build_carcass(cab_comp, sketch_plane, cab_width, cab_height, cab_depth, t,
                                                      structure_depth, bodies);
        // The top this call's shell made: `bodies` may hold other cabinets' tops.
        Ptr<BRepBody> top_body;
        for (std::size_t i = shell_from; i < bodies.size() && !top_body; ++i)
            if (bodies[i]->name() == "Cabinet_Top") top_body = bodies[i];

        // ---- dividers and compartments
        for (const auto& w : divider_centre_warnings(cab_comp->name(), cab_width, t, divider_centers))
            add_job_warning(w);
        const double side_height = cab_height - 2 * t;
        auto side_plane = _plane_z(cab_comp, sketch_plane, t);
        auto sketches = cab_comp->sketches();
        auto extrudes = cab_comp->features()->extrudeFeatures();
        Bodies divider_bodies;
        for (std::size_t n = 0; n < divider_centers.size(); ++n) {
            const double c = divider_centers[n];
            const std::string name = "Cabinet_Divider_" + std::to_string(n + 1);
            auto sk = sketches->add(side_plane);
            sk->name(name + "_Profile");
            sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(c - t / 2.0, 0), P(c + t / 2.0, structure_depth));
            auto in = extrudes->createInput(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
            in->setDistanceExtent(false, real(side_height));
            auto f = extrudes->add(in);
            Ptr<BRepBody> b;
            if (f && f->bodies() && f->bodies()->count() > 0) {
                b = f->bodies()->item(0);
                b->name(name);
                bodies.push_back(b);
            }
            divider_bodies.push_back(b);
        }
        const auto spans = compartment_spans(cab_width, t, divider_centers);
        Bodies bound_left{left_body}, bound_right;
        for (const auto& b : divider_bodies) {
            bound_left.push_back(b);
            bound_right.push_back(b);
        }
        bound_right.push_back(right_body);

        // ---- shared settings
        const int shelf_count = input_int(inputs, "shelfCount").value_or(1);
        const double slides_thickness =
            input_value(inputs, "slidesThickness").value_or(standards::val_real("thickness.slides", 1.25));
        const double custom_drawer_depth = input_value(inputs, "drawerDepth").value_or(50.0);
        const double door_thickness_val = input_value(inputs, "doorThickness").value_or(1.8);
        const int drawer_count = input_int(inputs, "drawerCount").value_or(1);
        const double groove_height = input_value(inputs, "grooveHeight")
                                         .value_or(standards::val_real("joinery.drawer_bottom_recess", 1.3));
        const double drawer_spacing = input_value(inputs, "drawerSpacing").value_or(0.0);
        const std::optional<double> user_drawer_height = input_value(inputs, "drawerHeight");
        bool create_front_panels = input_check(inputs, "drawerFrontPanels").value_or(false);
        const TextOv& text_ov = o.text_ov;
        const bool have_ov = truthy(text_ov);
        if (have_ov) {
            auto fp = ov_get(text_ov, "front_panels");
            if (!fp.is_null()) create_front_panels = truthy(fp);
        }
        const double front_panel_spacing = input_value(inputs, "drawerFrontSpacing").value_or(0.2);
        const bool _rect_gola = input_check(inputs, "cabinetGolaHandle").value_or(false);
        const std::string drawer_style = input_choice(inputs, "drawerStyle").value_or("Plywood Box");
        double _alu_sl_len = 45.0;
        std::string _alu_conf = "P-G-H";
        if (drawer_style == ALU_STYLE) {
            if (auto item = input_choice(inputs, "aluSliderLength")) {
                if (auto cm = slider_length_cm(*item)) {
                    _alu_sl_len = *cm;
                    if (auto conf = input_choice(inputs, "aluDrawerConfig")) _alu_conf = *conf;
                } else {
                    log::get_logger().warning("Aluminium slider length \"%s\" is no length; 45.0 cm is used and "
                                              "the drawer configuration stays %s",
                                              *item, _alu_conf);
                }
            } else if (auto conf = input_choice(inputs, "aluDrawerConfig")) {
                _alu_conf = *conf;
            }
        }
        if (have_ov) {
            auto sl = ov_get(text_ov, "alu_slider_cm");
            if (truthy(sl)) {
                if (sl.is_number() && std::isfinite(sl.get<double>())) _alu_sl_len = sl.get<double>();
                else log::get_logger().warning("alu_slider_cm %s is no length; %.1f cm is used", sl.dump(), _alu_sl_len);
            }
            auto conf = ov_get(text_ov, "alu_config");
            if (truthy(conf)) _alu_conf = text_of(conf);
        }
        const double _SIDE_GAP = standards::val_real("reveals.side_gap", 0.3);
        const double _PART_HALF = standards::val_real("reveals.part_half", 0.3);
        const std::size_t _n_div = divider_centers.size();
        auto front_left = [&](std::size_t ci) { return ci == 0 ? _SIDE_GAP : divider_centers[ci - 1] + _PART_HALF; };
        auto front_right = [&](std::size_t ci) {
            return ci == _n_div ? cab_width - _SIDE_GAP : divider_centers[ci] - _PART_HALF;
        };

        // ---- compartment interiors
        struct AluCompartment {
            Bodies panels;
            GolaGrid grid;
            double x0, x1;
        };
        std::vector<AluCompartment> alu_compartments;
        for (std::size_t ci = 0; ci <= _n_div; ++ci) {
            const double L = spans.left[ci], R = spans.right[ci];
            const auto& lbb = bound_left[ci];
            const auto& rbb = bound_right[ci];
            const double comp_clear = R - L;
            if (comp_clear <= 2 * t) continue;
            const double x_base = L - t;
            const double comp_width = comp_clear + 2 * t;
            const util::Json cp = plan_entry(o.compartment_plan, ci);
            auto v_interior = entry_value(cp, "interior", false);
            const std::string eff_interior = v_interior.is_null() ? interior_type : text_of(v_interior);
            auto v_shelf = entry_value(cp, "shelf_count", true);
            const int eff_shelf = v_shelf.is_null() ? shelf_count : count_of(v_shelf, "shelf_count");
            auto v_dc = entry_value(cp, "drawer_count", true);
            const int eff_dc = v_dc.is_null() ? drawer_count : count_of(v_dc, "drawer_count");
            auto v_style = entry_value(cp, "drawer_style", false);
            std::string eff_style = v_style.is_null() ? drawer_style : text_of(v_style);
            auto v_gola = entry_value(cp, "gola", true);
            bool eff_gola = v_gola.is_null() ? _rect_gola : truthy(v_gola);
            auto [rect_pstyle, rect_pedge] = _door_panel_style(inputs, text_ov);
            auto v_ps = entry_value(cp, "door_panel_style", false);
            const std::string eff_pstyle = v_ps.is_null() ? rect_pstyle : text_of(v_ps);
            auto v_pe = entry_value(cp, "mdf_profile", false);
            const std::string eff_pedge = v_pe.is_null() ? rect_pedge : text_of(v_pe);
            if (_ff_style) {
                eff_style = "Plywood Box";
                eff_gola = false;
            }
            if (eff_interior == "Shelf") {
                _fill_shelves(cab_comp, sketch_plane, L, R, structure_depth, cab_height, t, eff_shelf, lbb, rbb, bodies,
                              inputs);
                continue;
            }
            if (eff_interior != "Drawers") continue;
            const double fl = front_left(ci), fr = front_right(ci);
            if (eff_style == ALU_STYLE) {
                auto grid = create_aluminum_drawers(design, sketch_plane, comp_width, cab_height, cab_depth, t, bodies,
                                                    {.door_thickness = door_thickness_val,
                                                     .slider_length = _alu_sl_len,
                                                     .config_type = _alu_conf,
                                                     .comp = cab_comp,
                                                     .x_base = x_base,
                                                     .front_x_start = fl,
                                                     .front_x_end = fr,
                                                     .panel_style = eff_pstyle,
                                                     .edge_profile = eff_pedge});
                Bodies panels;
                for (const auto& b : {lbb, rbb})
                    if (b) panels.push_back(b);
                alu_compartments.push_back({panels, grid, x_base, x_base + comp_width});
                continue;
            }
            if (eff_dc < 1) continue;  // no drawers asked for
            const auto [dh, es] = drawer_metrics(cab_height, t, drawer_spacing, user_drawer_height, eff_dc);
            if (!(dh > 0.0)) {
                add_job_warning(util::format("Warning: %s: compartment %d: %d drawer(s) leave a drawer height of "
                                             "%.2f cm. No drawers built.",
                                             cab_comp->name(), static_cast<int>(ci + 1), eff_dc, dh));
                continue;
            }
            const double drawer_width = comp_width - 2 * t - 2 * slides_thickness;
            const double max_drawer_depth = cab_depth - t;
            const double drawer_depth =
                custom_drawer_depth != 0.0 && custom_drawer_depth <= max_drawer_depth ? custom_drawer_depth
                                                                                     : max_drawer_depth;
            const bool front_flag = create_front_panels && !eff_gola && !_ff_style;
            create_drawers(design, sketch_plane, comp_width, cab_height, cab_depth, t, eff_dc, t, back_thickness,
                           groove_height, es, slides_thickness, dh, drawer_width, drawer_depth, bodies,
                           {.custom_drawer_depth = custom_drawer_depth,
                            .create_front_panels = front_flag,
                            .front_panel_spacing = front_panel_spacing,
                            .door_thickness = door_thickness_val,
                            .comp = cab_comp,
                            .x_base = x_base,
                            .front_x_start = fl,
                            .front_panel_width = fr - fl,
                            .panel_style = eff_pstyle,
                            .edge_profile = eff_pedge});
            if (eff_gola) {
                Bodies gola_bodies;
                for (const auto& b : {lbb, rbb})
                    if (b) gola_bodies.push_back(b);
                build_drawer_gola_fronts(design, sketch_plane, cab_comp, cab_width, cab_height, t, eff_dc,
                                         door_thickness_val, gola_bodies, bodies,
                                         {.x_base = x_base,
                                          .front_x_start = fl,
                                          .front_x_end = fr,
                                          .name_prefix = "Comp" + std::to_string(ci + 1) + "_Drawer",
                                          .top_body = top_body});
            }
        }

        // Each aluminium compartment's own gola rows go into its two panels
        // (a shared divider gets both); the top is recessed once, over the
        // compartments that have rows.
        std::optional<std::pair<double, double>> recess;
        for (const auto& ac : alu_compartments) {
            if (ac.grid.z_list.empty()) continue;
            if (ac.panels.empty()) {
                log::get_logger().warning(
                    "Gola diagnostic: divided SKIPPED create_gola_cutouts — no side/divider bodies");
                continue;
            }
            create_gola_cutouts(design, ac.panels, cab_width, cab_height, t, ac.grid.z_list, ac.grid.front_h_list,
                                {.comp = cab_comp, .x_range = std::pair{ac.x0, ac.x1}});
            recess = recess ? std::pair{std::min(recess->first, ac.x0), std::max(recess->second, ac.x1)}
                            : std::pair{ac.x0, ac.x1};
        }
        if (recess && top_body)
            _cut_gola_top_recess(cab_comp, top_body, cab_width, cab_height, t,
                                 standards::val_real("gola.depth", 1.5), recess->first, recess->second);

        // ---- fronts, lighting, finishes
        apply_finishes(inputs, design, bodies);
        if (_ff_style) {
            for (std::size_t ci = 0; ci <= _n_div; ++ci) {
                const util::Json cp = plan_entry(o.compartment_plan, ci);
                auto v_interior = entry_value(cp, "interior", false);
                const std::string eff_int = v_interior.is_null() ? interior_type : text_of(v_interior);
                if (eff_int == "Drawers") {
                    auto v_dc = entry_value(cp, "drawer_count", true);
                    _ff_cols.push_back({{"kind", "drawers"}, {"drawer_count", v_dc.is_null() ? util::Json(drawer_count) : v_dc}});
                } else {
                    _ff_cols.push_back({{"kind", "door"}, {"door", _ff_door_meta(inputs, o.door_plan, ci)}});
                }
            }
            auto [ffp, ffe] = _door_panel_style(inputs, text_ov);
            _build_face_frame(design, inputs, cab_comp, sketch_plane, cab_width, cab_height, cab_depth, t, unit_type,
                              bodies, *_ff_style, _ff_cols, std::vector<double>(divider_centers), door_thickness_val,
                              ffp, ffe);
        } else {
            for (std::size_t ci = 0; ci <= _n_div; ++ci) {
                util::Json force;
                if (o.door_plan && ci < o.door_plan->size()) force = (*o.door_plan)[ci];
                const util::Json cp = plan_entry(o.compartment_plan, ci);
                if (force.is_null()) {
                    auto v_interior = entry_value(cp, "interior", false);
                    if ((v_interior.is_null() ? interior_type : text_of(v_interior)) == "Drawers") continue;
                }
                // A compartment with no clear width gets no front.
                if (spans.right[ci] - spans.left[ci] <= 0.0) continue;
                const double door_left = front_left(ci), door_right = front_right(ci);
                const double span = door_right - door_left;
                if (span <= 0.0) continue;
                auto v_ps = entry_value(cp, "door_panel_style", false);
                auto v_pe = entry_value(cp, "mdf_profile", false);
                DoorStepOptions step;
                if (!force.is_null()) step.force_count = count_of(force, "a door plan entry");
                step.x_base = door_left - _SIDE_GAP;
                step.do_top_gola = false;
                step.text_ov = text_ov;
                if (!v_ps.is_null()) step.panel_style_override = text_of(v_ps);
                if (!v_pe.is_null()) step.edge_profile_override = text_of(v_pe);
                _add_cabinet_doors(design, inputs, sketch_plane, cab_comp, span + 2 * _SIDE_GAP, cab_height, cab_depth,
                                   t, unit_type, is_upper, bodies, step);
            }
        }
        if (auto ask = top_opening_ask(text_ov))
            _cut_top_opening(cab_comp, sketch_plane, top_body, cab_width, structure_depth, cab_height, t, ask->open_w,
                             ask->open_d, ask->name);
        const auto& lp = o.lighting_params;
        if (truthy(lp) && lp.is_object() && truthy(lp.value("enabled", util::Json()))) {
            const double sw = lp.at("slot_width").get<double>();
            const double sd = lp.at("slot_depth").get<double>();
            const double sdist = lp.at("slot_distance").get<double>();
            create_lighting_slots(design, sketch_plane, cab_comp, left_body, right_body, top_body, cab_width,
                                  cab_height, t, structure_depth, side_height, sw, sd, sdist);
        }
        return true;
    } catch (const std::exception& e) {
        const std::string text = std::string("Divided cabinet creation failed: ") + e.what() + "\n" + util::current_trace();
        log::get_logger().error("%s", text);
        message_box(ui, text, /*logged=*/true);
        return false;
    }
}

}  // namespace morvel::builders
