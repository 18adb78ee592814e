#include "morvel/builders/builder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "host/core/application.h"
#include "host/core/geometry.h"
#include "host/core/inputs.h"
#include "host/core/user_interface.h"
#include "morvel/builders/countertops.h"
#include "morvel/core/dialogs.h"
#include "morvel/core/log.h"
#include "morvel/standards/standards.h"

namespace morvel::builders::detail {

Ptr<host::core::Point3D> P(double x, double y, double z) { return host::core::Point3D::create(x, y, z); }
Ptr<host::core::ValueInput> real(double v) { return host::core::ValueInput::createByReal(v); }
double dval(std::string_view key, double dflt) { return standards::val_real(key, dflt); }

void require_floor_plane(const Ptr<Component>& comp, const Ptr<Base>& sketch_plane, const char* who) {
    auto fail = [&](const std::string& why) {
        throw std::logic_error(std::string(who) + ": the sketch plane must be the component's floor plane (z = 0): " +
                               why);
    };
    auto plane = ConstructionPlane::cast(sketch_plane);
    if (!plane) fail("it is not a construction plane");
    if (plane == comp->xYConstructionPlane()) return;
    if (plane->parentComponent() != comp) fail("it belongs to another component");
    auto g = plane->geometry();
    auto n = g->normal();
    if (std::abs(n->x()) > 1e-9 || std::abs(n->y()) > 1e-9 || n->z() <= 0) fail("its normal is not +z");
    if (std::abs(g->origin()->z()) > 1e-9) fail("it does not lie at z = 0");
}

Ptr<BRepBody> find_body(const Bodies& bodies, const std::string& name) {
    for (const auto& b : bodies)
        if (b && b->name() == name) return b;
    return nullptr;
}

}  // namespace morvel::builders::detail

// ---------------------------------------------------------------- stand-ins and job warnings

namespace morvel::builders {

namespace {

util::Json number_list(const std::vector<double>& v) {
    util::Json out = util::Json::array();
    for (double x : v) out.push_back(x);
    return out;
}

std::string body_name(const Ptr<BRepBody>& b) {
    if (!b) return "";
    try {
        return b->name();
    } catch (const std::exception&) {
        return "<stale>";
    }
}

}  // namespace

bool BuilderBase::_build_divided_cabinet_interior(const Ptr<host::core::UserInterface>&, const Ptr<Design>&, const Ptr<CommandInputs>&,
                                                  const Ptr<Component>& cab_comp, const Ptr<Base>&,
                                                  const std::string& interior_type, double cab_width,
                                                  double cab_height, double cab_depth, double cab_thickness,
                                                  double back_thickness, double structure_depth,
                                                  const std::string& unit_type, bool is_upper, Bodies& bodies,
                                                  const std::vector<double>& divider_centers,
                                                  const InteriorOptions& options) {
    util::Json a = {{"component", cab_comp ? cab_comp->name() : ""},
                    {"interior_type", interior_type},
                    {"cab_width", cab_width},
                    {"cab_height", cab_height},
                    {"cab_depth", cab_depth},
                    {"cab_thickness", cab_thickness},
                    {"back_thickness", back_thickness},
                    {"structure_depth", structure_depth},
                    {"unit_type", unit_type},
                    {"is_upper", is_upper},
                    {"bodies", bodies.size()},
                    {"divider_centers", number_list(divider_centers)},
                    {"lighting_params", options.lighting_params},
                    {"door_plan", options.door_plan ? util::Json(*options.door_plan) : util::Json()},
                    {"compartment_plan", options.compartment_plan},
                    {"text_ov", options.text_ov},
                    {"construction_style", options.construction_style}};
    stand_in_calls.push_back({"_build_divided_cabinet_interior", std::move(a)});
    return true;
}

std::optional<std::string> BuilderBase::_ff_resolve_style(const Ptr<CommandInputs>& inputs,
                                                          const std::string& construction_style,
                                                          const std::string& interior_type) {
    stand_in_calls.push_back({"_ff_resolve_style",
                              {{"construction_style", construction_style}, {"interior_type", interior_type}}});
    if (construction_style != "faceframe") return std::nullopt;
    if (interior_type != "Shelf" && interior_type != "None (Structure Only)" && interior_type != "Drawers")
        return std::nullopt;
    const std::string name = dialogs::choice_of(inputs, "overlayStyle", "");
    if (name == "Full overlay") return "full";
    if (name == "Inset") return "inset";
    return "partial";
}

util::Json BuilderBase::_ff_door_meta(const Ptr<CommandInputs>& inputs,
                                      const std::optional<std::vector<util::Json>>& door_plan, std::size_t idx) {
    stand_in_calls.push_back({"_ff_door_meta", {{"idx", idx}}});
    if (door_plan && idx < door_plan->size()) return (*door_plan)[idx];
    return dialogs::check_of(inputs, "cabinetDoor", false) ? "ui" : "none";
}

void BuilderBase::_build_face_frame(const Ptr<Design>&, const Ptr<CommandInputs>&, const Ptr<Component>& cab_comp,
                                    const Ptr<Base>&, double cab_width, double cab_height, double cab_depth,
                                    double cab_thickness, const std::string& unit_type, Bodies& bodies,
                                    const std::string& overlay, const util::Json& column_plans,
                                    const std::vector<double>& divider_centers, double door_thickness,
                                    const std::string& panel_style, const std::string& edge_profile) {
    stand_in_calls.push_back({"_build_face_frame",
                              {{"component", cab_comp ? cab_comp->name() : ""},
                               {"cab_width", cab_width},
                               {"cab_height", cab_height},
                               {"cab_depth", cab_depth},
                               {"cab_thickness", cab_thickness},
                               {"unit_type", unit_type},
                               {"bodies", bodies.size()},
                               {"overlay", overlay},
                               {"column_plans", column_plans},
                               {"divider_centers", number_list(divider_centers)},
                               {"door_thickness", door_thickness},
                               {"panel_style", panel_style},
                               {"edge_profile", edge_profile}}});
}

void BuilderBase::_cut_top_opening(const Ptr<Component>& cab_comp, const Ptr<Base>&, const Ptr<BRepBody>& top_body,
                                   double cab_width, double structure_depth, double cab_height, double cab_thickness,
                                   double open_w, double open_d, const std::string& name) {
    stand_in_calls.push_back({"_cut_top_opening",
                              {{"component", cab_comp ? cab_comp->name() : ""},
                               {"top_body", body_name(top_body)},
                               {"cab_width", cab_width},
                               {"structure_depth", structure_depth},
                               {"cab_height", cab_height},
                               {"cab_thickness", cab_thickness},
                               {"open_w", open_w},
                               {"open_d", open_d},
                               {"name", name}}});
}

void BuilderBase::add_job_warning(const std::string& text) {
    log::get_logger().warning("%s", text);
    job_warnings.push_back(text);
}

void BuilderBase::message_box(const Ptr<host::core::UserInterface>& ui, const std::string& text, bool logged) {
    if (collect_messages_) {
        if (!logged) log::get_logger().warning("%s", text);
        if (std::find(job_warnings.begin(), job_warnings.end(), text) == job_warnings.end())
            job_warnings.push_back(text);
        return;
    }
    auto box = ui;
    if (!box) {
        auto app = host::core::Application::get();
        box = app ? app->userInterface() : nullptr;
    }
    if (box)
        box->messageBox(text);
    else if (!logged)
        log::get_logger().error("%s", text);
}

std::size_t BuilderBase::show_job_warnings() {
    const std::size_t n = job_warnings.size();
    if (n == 0 || collect_messages_) return 0;
    std::string text;
    for (const auto& w : job_warnings) text += (text.empty() ? "" : "\n") + w;
    job_warnings.clear();
    if (auto app = host::core::Application::get())
        if (auto ui = app->userInterface()) ui->messageBox(text);
    return n;
}

// ---------------------------------------------------------------- sketch texts

util::OrderedJson BuilderBase::_parse_symbol_overrides(const std::vector<std::string>& texts) {
    if (symbol_overrides_stand_in) return symbol_overrides_stand_in(texts);
    const sketch_codes::ProfileRef* where = &text_profile;
    for (const auto& [own, ref] : text_profiles)
        if (own == texts) {
            where = &ref;
            break;
        }
    auto reading = sketch_codes::parse(texts, *where);
    // The same texts are read by several planners; each warning is told once.
    for (const auto& w : reading.warnings)
        if (std::find(job_warnings.begin(), job_warnings.end(), w) == job_warnings.end()) add_job_warning(w);
    return util::OrderedJson(reading.codes.to_json());
}

std::vector<std::string> BuilderBase::_rect_own_texts(const orient::BatchRect& rect, double depth) {
    sketch_codes::Footprint fp;
    fp.origin = {rect.x, rect.y, rect.z};
    fp.width = rect.width;
    fp.depth = rect.depth.value_or(depth);
    if (rect.wdir && rect.ddir) {
        fp.wdir = *rect.wdir;
        fp.ddir = *rect.ddir;
    }
    return sketch_codes::own_texts(fp, sketch_texts);
}

std::vector<std::string> BuilderBase::_rect_own_texts(const BatchRect& rect, std::optional<double> depth) {
    if (rect_own_texts_stand_in) return rect_own_texts_stand_in(rect, depth);
    orient::BatchRect r;
    r.width = rect.w;
    r.depth = rect.d;
    r.x = rect.ox;
    r.y = rect.oy;
    r.z = rect.oz;
    r.wdir = rect.wdir;
    r.ddir = rect.ddir;
    return _rect_own_texts(r, depth.value_or(60.0));
}

// ---------------------------------------------------------------- the island countertop's finish

BuilderBase::BodyFinisher BuilderBase::_island_counter_finisher(const Ptr<CommandInputs>&, const Ptr<Design>&) {
    return {};
}

BuilderBase::BodyFinisher Builder::_island_counter_finisher(const Ptr<CommandInputs>& inputs,
                                                            const Ptr<Design>& design) {
    return countertop_finisher(inputs, design);
}

}  // namespace morvel::builders
