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
#include "morvel/core/dialogs.h"
#include "morvel/core/log.h"
#include "morvel/standards/standards.h"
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

// ---------------------------------------------------------------- drawer settings

DrawerSettings read_drawer_settings(const Ptr<CommandInputs>& inputs, const TextOv& text_ov,
                                    const std::optional<std::string>& style_override, bool face_frame,
                                    AluDropDowns rule) {
    using dialogs::check_of;
    using dialogs::choice_of;
    using dialogs::count_of;
    using dialogs::value_of;
    // A dialog value, else the shop standard's value, else the literal default.
    auto value_or_standard = [&](std::string_view id, std::string_view key, double dflt) {
        if (auto v = value_of(inputs, id)) return *v;
        return standards::val_real(key, dflt);
    };
    DrawerSettings s;
    s.style = style_override && !style_override->empty() ? *style_override
                                                         : choice_of(inputs, "drawerStyle", sketch_codes::DRAWER_STYLE_WOOD);
    if (face_frame) s.style = sketch_codes::DRAWER_STYLE_WOOD;
    s.slides_thickness = value_or_standard("slidesThickness", "thickness.slides", 1.25);
    s.custom_depth = value_of(inputs, "drawerDepth", 50.0);
    s.door_thickness = value_of(inputs, "doorThickness", 1.8);
    s.count = count_of(inputs, "drawerCount", 1);
    s.groove_height = value_or_standard("grooveHeight", "joinery.drawer_bottom_recess", 1.3);
    s.spacing = value_of(inputs, "drawerSpacing", 0.0);
    s.user_height = value_of(inputs, "drawerHeight");
    s.front_panels = check_of(inputs, "drawerFrontPanels", false);
    s.front_spacing = value_of(inputs, "drawerFrontSpacing", 0.2);
    s.gola = check_of(inputs, "cabinetGolaHandle", false);
    const bool have_ov = detail::truthy(text_ov);
    if (have_ov) {
        if (auto fp = detail::ov_get(text_ov, "front_panels"); !fp.is_null()) s.front_panels = detail::truthy(fp);
        if (auto g = detail::ov_get(text_ov, "gola"); !g.is_null()) s.text_gola = detail::truthy(g);
    }
    s.alu_slider_cm = 45.0;
    s.alu_config = "P-G-H";
    if (s.style == sketch_codes::DRAWER_STYLE_ALU) {
        const auto slider = choice_of(inputs, "aluSliderLength");
        const auto config = choice_of(inputs, "aluDrawerConfig");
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
            if (auto cm = slider_length_cm(*slider)) {
                s.alu_slider_cm = *cm;
                if (config) s.alu_config = *config;
            } else {
                log::get_logger().warning("Aluminium slider length \"%s\" is no length; 45.0 cm is used and the "
                                          "drawer configuration stays %s",
                                          *slider, s.alu_config);
            }
        } else if (config) {
            s.alu_config = *config;
        }
    }
    if (have_ov) {
        auto sl = detail::ov_get(text_ov, "alu_slider_cm");
        if (detail::truthy(sl)) {
            if (sl.is_number() && std::isfinite(sl.get<double>()))
                s.alu_slider_cm = sl.get<double>();
            else
                log::get_logger().warning("alu_slider_cm %s is no length; %.1f cm is used", sl.dump(), s.alu_slider_cm);
        }
        auto conf = detail::ov_get(text_ov, "alu_config");
        if (detail::truthy(conf)) s.alu_config = conf.is_string() ? conf.get<std::string>() : conf.dump();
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
using detail::ov_get;
using detail::truthy;


std::string text_of(const util::Json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// A count from a plan entry; a value that is no number cannot be one.
int count_of(const util::Json& v, const char* what) {
    if (!v.is_number()) throw std::invalid_argument(std::string(what) + " is not a number: " + v.dump());
    return static_cast<int>(std::lround(v.get<double>()));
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

constexpr const char* ALU_STYLE = sketch_codes::DRAWER_STYLE_ALU;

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
        const int shelf_count = dialogs::count_of(inputs, "shelfCount").value_or(1);
        const TextOv& text_ov = o.text_ov;
        const DrawerSettings ds = read_drawer_settings(inputs, text_ov, std::nullopt, false, AluDropDowns::Optional);
        const double slides_thickness = ds.slides_thickness;
        const double custom_drawer_depth = ds.custom_depth;
        const double door_thickness_val = ds.door_thickness;
        const int drawer_count = ds.count;
        const double groove_height = ds.groove_height;
        const double drawer_spacing = ds.spacing;
        const std::optional<double> user_drawer_height = ds.user_height;
        const bool create_front_panels = ds.front_panels;
        const double front_panel_spacing = ds.front_spacing;
        const bool _rect_gola = ds.gola;
        const std::string& drawer_style = ds.style;
        const double _alu_sl_len = ds.alu_slider_cm;
        const std::string& _alu_conf = ds.alu_config;
        // The fronts' side gap at the carcass's outer faces (_SIDE_GAP) and half
        // the gap between neighbouring compartments' fronts (_PART_HALF).
        const double side_gap = standards::val_real("reveals.side_gap", 0.3);
        const double part_half = standards::val_real("reveals.part_half", 0.3);
        const std::size_t _n_div = divider_centers.size();
        auto front_left = [&](std::size_t ci) { return ci == 0 ? side_gap : divider_centers[ci - 1] + part_half; };
        auto front_right = [&](std::size_t ci) {
            return ci == _n_div ? cab_width - side_gap : divider_centers[ci] - part_half;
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
                eff_style = sketch_codes::DRAWER_STYLE_WOOD;
                eff_gola = false;
            }
            const auto kind = sketch_codes::interior_of(eff_interior);
            if (kind == sketch_codes::Interior::Shelf) {
                _fill_shelves(cab_comp, sketch_plane, L, R, structure_depth, cab_height, t, eff_shelf, lbb, rbb, bodies,
                              inputs);
                continue;
            }
            if (kind != sketch_codes::Interior::Drawers) continue;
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
                if (sketch_codes::interior_of(eff_int) == sketch_codes::Interior::Drawers) {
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
                    if (sketch_codes::interior_of(v_interior.is_null() ? interior_type : text_of(v_interior)) ==
                        sketch_codes::Interior::Drawers)
                        continue;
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
                step.x_base = door_left - side_gap;
                step.do_top_gola = false;
                step.text_ov = text_ov;
                if (!v_ps.is_null()) step.panel_style_override = text_of(v_ps);
                if (!v_pe.is_null()) step.edge_profile_override = text_of(v_pe);
                _add_cabinet_doors(design, inputs, sketch_plane, cab_comp, span + 2 * side_gap, cab_height, cab_depth,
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
