#include "morvel/builders/fridge.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "host/core/application.h"
#include "host/core/user_interface.h"
#include "morvel/finishes/materials.h"
#include "morvel/core/log.h"
#include "util/error_trail.h"
#include "util/format.h"

namespace morvel::builders {

namespace {


constexpr double TOL = 2.0;
constexpr double LOG_NEAR = 15.0;

util::PyValue opt_num(const std::optional<double>& v) {
    if (!v || *v == 0.0) return nullptr;
    return util::fixed(*v, 1);
}


}  // namespace

std::string _fmt_vec(const std::optional<std::array<double, 3>>& u) {
    if (!u) return "None";
    return "(" + util::fixed((*u)[0], 2) + "," + util::fixed((*u)[1], 2) + "," + util::fixed((*u)[2], 2) + ")";
}

std::pair<bool, bool> FridgeBuilderMixin::_fridge_tall_neighbors(const std::vector<BatchRect>& rect_iterations,
                                                                 std::size_t idx, const Vec3& pos,
                                                                 const std::optional<Vec3>& wdir,
                                                                 const std::optional<Vec3>& ddir, double W, double D,
                                                                 std::optional<double> ui_height_cm,
                                                                 double fridge_h) {
    const Vec3 w = wdir.value_or(Vec3{1.0, 0.0, 0.0});
    const Vec3 d = ddir.value_or(Vec3{0.0, 1.0, 0.0});
    const double tall_thresh = 0.8 * fridge_h;
    bool skip_left = false, skip_right = false;
    auto& lg = log::get_logger();
    lg.info("Fridge #%d smart-sides scan: W=%.1f D=%.1f origin=(%.1f,%.1f,%.1f) wdir=%s ddir=%s fridge_h=%.1f "
            "ui_h=%s tall_thresh=%.1f (of %d rects)",
            idx, W, D, pos[0], pos[1], pos[2], _fmt_vec(wdir), _fmt_vec(ddir), fridge_h, opt_num(ui_height_cm),
            tall_thresh, rect_iterations.size());
    for (std::size_t j = 0; j < rect_iterations.size(); ++j) {
        if (j == idx) continue;
        const BatchRect& rt = rect_iterations[j];
        if (!rt.d) continue;
        const double nw = rt.w, nd = *rt.d;
        std::array<Vec3, 4> corners;
        if (rt.wdir && rt.ddir) {
            const auto& a = *rt.wdir;
            const auto& b = *rt.ddir;
            const int ab[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
            for (int k = 0; k < 4; ++k)
                for (int c = 0; c < 3; ++c)
                    corners[k][c] = std::array{rt.ox, rt.oy, rt.oz}[c] + ab[k][0] * nw * a[c] + ab[k][1] * nd * b[c];
        } else {
            corners = {Vec3{rt.ox, rt.oy, rt.oz}, Vec3{rt.ox + nw, rt.oy, rt.oz}, Vec3{rt.ox + nw, rt.oy + nd, rt.oz},
                       Vec3{rt.ox, rt.oy + nd, rt.oz}};
        }
        double nx0 = 1e300, nx1 = -1e300, ny0 = 1e300, ny1 = -1e300;
        for (const auto& c : corners) {
            const Vec3 r{c[0] - pos[0], c[1] - pos[1], c[2] - pos[2]};
            const double lx = r[0] * w[0] + r[1] * w[1] + r[2] * w[2];
            const double ly = r[0] * d[0] + r[1] * d[1] + r[2] * d[2];
            nx0 = std::min(nx0, lx);
            nx1 = std::max(nx1, lx);
            ny0 = std::min(ny0, ly);
            ny1 = std::max(ny1, ly);
        }
        const double depth_ov = std::min(ny1, D) - std::max(ny0, 0.0);
        const bool on_left = std::fabs(nx1) < TOL && nx0 < -TOL;
        const bool on_right = std::fabs(nx0 - W) < TOL && nx1 > W + TOL;
        const char* side = on_left ? "left" : on_right ? "right" : nullptr;
        std::optional<std::string> n_kind;
        std::optional<double> eff_h;
        std::optional<bool> is_tall;
        bool near = false;
        if (side) {
            const auto nraws = _rect_own_texts(rt, rt.d);
            util::OrderedJson nov;
            if (!nraws.empty()) nov = _parse_symbol_overrides(nraws);
            std::optional<double> n_h;
            if (!nov.is_null() && !nov.empty()) {
                const auto& k = nov.at("kind");
                if (k.is_string()) n_kind = k.get<std::string>();
                const auto& h = nov.at("height_cm");
                if (h.is_number() && h.get<double>() != 0.0) n_h = h.get<double>();
            }
            eff_h = n_h ? n_h : ui_height_cm;
            is_tall = (n_kind && (*n_kind == "fridge" || *n_kind == "tower")) || (eff_h && *eff_h >= tall_thresh);
            near = true;
        } else {
            near = std::min(std::fabs(nx0 - W), std::fabs(nx1)) < LOG_NEAR;
        }
        if (near) {
            // Each value named first: GCC 12 reads the temporaries of a
            // conditional of PyValues as possibly uninitialised.
            util::PyValue tall(nullptr);
            if (is_tall) tall = util::PyValue(*is_tall);
            lg.info("  nb#%d: lx=[%.1f,%.1f] ly=[%.1f,%.1f] depth_ov=%.1f (need>%.1f) side=%s kind=%s eff_h=%s tall=%s",
                    j, nx0, nx1, ny0, ny1, depth_ov, 0.3 * D, side ? util::PyValue(side) : util::PyValue(nullptr),
                    n_kind ? util::PyValue(*n_kind) : util::PyValue(nullptr),
                    eff_h ? util::PyValue(util::fixed(*eff_h, 1)) : util::PyValue(nullptr), tall);
        }
        if (depth_ov < 0.3 * D) continue;
        if (!side) continue;
        if (!is_tall.value_or(false)) continue;
        if (on_left) skip_left = true;
        if (on_right) skip_right = true;
    }
    lg.info("Fridge #%d smart-sides result: skip_left=%s skip_right=%s -> build_left=%s build_right=%s", idx,
            skip_left, skip_right, !skip_left, !skip_right);
    return {skip_left, skip_right};
}

BuildStatus FridgeBuilderMixin::_build_fridge_cabinet(const Ptr<host::core::UserInterface>& ui,
                                                      const Ptr<Design>& design, const Ptr<CommandInputs>& inputs,
                                                      const Ptr<Component>& cab_comp, const Ptr<Base>& sketch_plane,
                                                      double cab_width, double cab_height, double cab_depth,
                                                      double cab_thickness, double top_box_height,
                                                      double door_thickness, const std::string& unit_type,
                                                      Bodies& bodies, std::optional<double> back_thickness,
                                                      bool build_left, bool build_right) {
    static constexpr const char* PREFIX = "Fridge cabinet creation failed: ";
    const double W = cab_width, H = cab_height, D = cab_depth, t = cab_thickness;
    constexpr double leg_t = 5.0;
    const double bt = back_thickness && *back_thickness > 0 ? *back_thickness : t;
    const double sd = D - bt;
    const double tb = std::max(std::min(top_box_height, H - 20.0), t + 5.0);
    const double z_box_floor = H - tb;
    const double box_x0 = build_left ? leg_t : 0.0;
    const double box_x1 = build_right ? W - leg_t : W;
    const double Wb = box_x1 - box_x0;
    // Refused before anything is built: a box with no room between its sides.
    if (!(t > 0 && Wb > 2 * t && sd > 0 && z_box_floor >= 0)) {
        const std::string why = "the top box (" + util::fixed(Wb, 2) + " wide between the legs, " +
                                util::fixed(tb, 2) + " tall, " + util::fixed(sd, 2) +
                                " deep) has no room for its two sides of " + util::fixed(t, 2);
        message_box(ui, PREFIX + why);
        return {false, why};
    }
    try {
        if (!cab_comp || !sketch_plane) throw std::invalid_argument("no component or sketch plane given");
        auto panel = [&](const Ptr<Base>& plane, double x0, double y0, double x1, double y1, double dist,
                         const std::string& name) {
            auto b = _rect_body(cab_comp, plane, name + "_Profile", {x0, y0, x1, y1}, dist, name);
            if (b) bodies.push_back(b);
            return b;
        };
        if (build_left) panel(sketch_plane, 0, 0, leg_t, D, H, "Fridge_Left_Leg");
        if (build_right) panel(sketch_plane, W - leg_t, 0, W, D, H, "Fridge_Right_Leg");
        auto box_plane = _plane_z(cab_comp, sketch_plane, z_box_floor);
        auto side_plane = _plane_z(cab_comp, sketch_plane, z_box_floor + t);
        panel(box_plane, box_x0, 0, box_x1, sd, t, "Fridge_TopBox_Bottom");
        panel(_plane_z(cab_comp, sketch_plane, H - t), box_x0, 0, box_x1, sd, t, "Fridge_TopBox_Top");
        panel(side_plane, box_x0, 0, box_x0 + t, sd, tb - 2 * t, "Fridge_TopBox_Left_Side");
        panel(side_plane, box_x1 - t, 0, box_x1, sd, tb - 2 * t, "Fridge_TopBox_Right_Side");
        panel(box_plane, box_x0, sd, box_x1, D, tb, "Fridge_TopBox_Back");
        // The door builder works from the floor plane; its base is raised by z_base.
        create_cabinet_door(design, sketch_plane, Wb, tb, D, t, unit_type, bodies,
                            {.is_double = false,
                             .door_thickness = door_thickness,
                             .is_upper = false,
                             .comp = cab_comp,
                             .x_base = box_x0,
                             .z_base = z_box_floor});
    } catch (const std::exception& e) {
        message_box(ui, std::string(PREFIX) + e.what() + "\n" + util::current_trace());
        return {false, e.what()};
    }
    try {
        materials::_apply_cabinet_materials(inputs, host::core::Application::get(), design, bodies);
    } catch (const std::exception&) {
        log::get_logger().warning("Finishes not applied:\n%s", util::current_trace());
    }
    return {};
}

}  // namespace morvel::builders
