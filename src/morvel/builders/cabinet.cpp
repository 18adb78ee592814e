#include "morvel/builders/cabinet.h"

#include <cmath>
#include <exception>
#include <set>

#include "host/core/application.h"
#include "host/core/geometry.h"
#include "host/core/user_interface.h"
#include "host/fusion/fusion.h"
#include "morvel/builders/features.h"
#include "morvel/finishes/materials.h"
#include "morvel/rules/system32.h"
#include "morvel/shell/log.h"
#include "morvel/standards/standards.h"
#include "util/error_trail.h"
#include "util/numeric.h"

namespace morvel::builders {

namespace {

using host::core::ObjectCollection;
using host::core::Point3D;
using host::core::ValueInput;
using host::fusion::FeatureOperations;
using host::fusion::Sketch;
namespace s32 = morvel::system32;

Ptr<Point3D> P(double x, double y, double z = 0.0) { return Point3D::create(x, y, z); }
Ptr<ValueInput> real(double v) { return ValueInput::createByReal(v); }
double dval(std::string_view key, double dflt) { return standards::val_real(key, dflt); }

// A stored value as the shop standard's switches read it.
bool truthy(const util::Json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0.0;
    if (v.is_string() || v.is_array() || v.is_object()) return !v.empty();
    return false;
}

void show_message(const std::string& text) {
    auto app = host::core::Application::get();
    if (!app) return;
    auto ui = app->userInterface();
    if (ui) ui->messageBox(text);
}

Ptr<ConstructionPlane> offset_plane(const Ptr<Component>& comp, const Ptr<Base>& base, double d) {
    auto planes = comp->constructionPlanes();
    auto in = planes->createInput();
    in->setByOffset(base, real(d));
    return planes->add(in);
}

Ptr<BRepBody> first_body(const Ptr<host::fusion::Feature>& f) {
    if (!f) return nullptr;
    auto b = f->bodies();
    return b && b->count() > 0 ? b->item(0) : nullptr;
}

// The value of a length input of the dialog, none when it is missing.
std::optional<double> input_value(const Ptr<CommandInputs>& inputs, std::string_view id) {
    if (!inputs) return std::nullopt;
    auto in = host::core::ValueCommandInput::cast(inputs->itemById(id));
    if (!in) return std::nullopt;
    return in->value();
}

}  // namespace

// ---------------------------------------------------------------- LED slots

void CabinetBuilderMixin::create_lighting_slots(const Ptr<Design>& design, const Ptr<Base>& sketch_plane,
                                                const Ptr<Component>& cab_comp, const Ptr<BRepBody>& left_body,
                                                const Ptr<BRepBody>& right_body, const Ptr<BRepBody>& top_body,
                                                double cab_width, double cab_height, double cab_thickness,
                                                double structure_depth, double side_height, double slot_width,
                                                double slot_depth, double slot_distance) {
    (void)design;
    (void)structure_depth;
    try {
        auto sketches = cab_comp->sketches();
        auto ex = cab_comp->features()->extrudeFeatures();
        auto groove = [&](const Ptr<ConstructionPlane>& plane, const char* sketch_name, double xa, double xb,
                          double distance, const Ptr<BRepBody>& panel) {
            if (!panel) {
                // Without its panel the cut would reach every body the groove meets.
                log::get_logger().warning("LED groove %s skipped: its panel is missing", sketch_name);
                return;
            }
            auto sk = sketches->add(plane);
            sk->name(sketch_name);
            sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(xa, slot_distance),
                                                                    P(xb, slot_distance + slot_width));
            auto in = ex->createInput(sk->profiles()->item(0), FeatureOperations::CutFeatureOperation);
            in->setDistanceExtent(false, real(distance));
            in->participantBodies({panel});
            ex->add(in);
        };
        auto ceiling = offset_plane(cab_comp, sketch_plane, cab_height - cab_thickness);
        groove(ceiling, "LED_Ceiling_Slot_Profile", 0, cab_width, slot_depth, top_body);
        auto floor = offset_plane(cab_comp, sketch_plane, cab_thickness);
        groove(floor, "LED_Left_Side_Slot_Profile", cab_thickness - slot_depth, cab_thickness, side_height, left_body);
        groove(floor, "LED_Right_Side_Slot_Profile", cab_width - cab_thickness, cab_width - cab_thickness + slot_depth,
               side_height, right_body);
    } catch (const std::exception&) {
        show_message("Lighting slot error:\n" + util::current_trace());
    }
}

// ---------------------------------------------------------------- shelves

void CabinetBuilderMixin::_fill_shelves(const Ptr<Component>& cab_comp, const Ptr<Base>& sketch_plane,
                                        double x_left_inner, double x_right_inner, double structure_depth,
                                        double cab_height, double cab_thickness, int shelf_count,
                                        Ptr<BRepBody> left_bound_body, Ptr<BRepBody> right_bound_body,
                                        Bodies& bodies, const Ptr<CommandInputs>& inputs,
                                        const std::string& name_prefix) {
    // Shelf heights come from the sketch plane, hole heights from the YZ origin plane.
    detail::require_floor_plane(cab_comp, sketch_plane, "_fill_shelves");
    auto sketches = cab_comp->sketches();
    auto ex = cab_comp->features()->extrudeFeatures();

    const double front_line = dval("system32.front_line", s32::FRONT_LINE_CM);
    const double back_line = dval("system32.back_line", s32::BACK_LINE_CM);
    const double std_seat = dval("system32.pin_seat", s32::PIN_SEAT_CM);
    const double pin_radius = dval("system32.hole_dia", s32::HOLE_DIA_CM) / 2.0;
    const double pin_depth = dval("system32.hole_depth", s32::HOLE_DEPTH_CM);
    std::vector<std::string> warnings;
    const double pitch = s32::usable_pitch(standards::val("system32.pitch", s32::PITCH_CM), &warnings);
    const double first = dval("system32.first_hole", s32::FIRST_HOLE_CM);
    const bool line_bore = truthy(standards::val("system32.line_bore", true));

    const double pin_offset_x = input_value(inputs, "shelfPinOffsetX").value_or(front_line);
    double pin_seat = input_value(inputs, "shelfPinOffsetY").value_or(std_seat);
    const double back_offset = std::abs(pin_offset_x - front_line) < 1e-6 ? back_line : pin_offset_x;

    std::vector<double> column;
    if (line_bore) {
        column = s32::hole_column(cab_thickness + pin_radius, cab_height - cab_thickness - pin_radius, first, pitch);
    } else if (std::abs(pin_seat - std_seat) < 1e-6) {
        pin_seat = dval("system32.single_seat", s32::SINGLE_SEAT_CM);
    }

    auto left_sk = sketches->add(offset_plane(cab_comp, cab_comp->yZConstructionPlane(), x_left_inner));
    left_sk->name(name_prefix + "_Left_Pin_Holes");
    auto right_sk = sketches->add(offset_plane(cab_comp, cab_comp->yZConstructionPlane(), x_right_inner));
    right_sk->name(name_prefix + "_Right_Pin_Holes");

    auto plan = s32::shelf_positions(shelf_count, cab_height, cab_thickness, pin_seat, column);
    if (plan.warning) warnings.push_back(*plan.warning);
    for (const auto& w : warnings) log::get_logger().warning("%s", w);
    const std::array<double, 2> rows_y = {pin_offset_x, structure_depth - back_offset};
    std::vector<std::pair<double, double>> pin_zy, bore_zy;

    for (std::size_t i = 0; i < plan.heights.size(); ++i) {
        const double z = plan.heights[i];
        const std::string k = std::to_string(i + 1);
        auto sk = sketches->add(offset_plane(cab_comp, sketch_plane, z));
        sk->name(name_prefix + "_" + k + "_Profile");
        sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(x_left_inner, 1), P(x_right_inner, structure_depth));
        auto in = ex->createInput(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
        in->setDistanceExtent(false, real(cab_thickness));
        if (auto b = first_body(ex->add(in))) {
            b->name(name_prefix + "_" + k);
            bodies.push_back(b);
        }
        for (double y : rows_y) pin_zy.emplace_back(z - pin_seat, y);
    }
    if (line_bore) {
        std::set<double> taken;
        for (auto [z, y] : pin_zy) {
            (void)y;
            taken.insert(util::round_half_even(z, 4));
        }
        for (double h : column) {
            if (taken.count(util::round_half_even(h, 4))) continue;
            for (double y : rows_y) bore_zy.emplace_back(h, y);
        }
    }
    for (const auto& sk : {left_sk, right_sk}) {
        sk->isComputeDeferred(true);
        auto circles = sk->sketchCurves()->sketchCircles();
        for (const auto* list : {&pin_zy, &bore_zy})
            for (auto [z, y] : *list) circles->addByCenterRadius(P(-z, y, 0), pin_radius);
        sk->isComputeDeferred(false);
    }
    try {
        for (auto [sk, body, dir] : {std::tuple{left_sk, left_bound_body, -1.0}, std::tuple{right_sk, right_bound_body, 1.0}}) {
            if (!body || sk->profiles()->count() == 0) continue;
            auto coll = ObjectCollection::create();
            for (std::size_t i = 0; i < sk->profiles()->count(); ++i) coll->add(sk->profiles()->item(i));
            auto in = ex->createInput(coll, FeatureOperations::CutFeatureOperation);
            in->setDistanceExtent(false, real(dir * pin_depth));
            in->participantBodies({body});
            ex->add(in);
        }
    } catch (const std::exception&) {
        show_message("Pin hole error:\n" + util::current_trace());
    }
    for (auto [body, x] : {std::pair{left_bound_body, x_left_inner}, std::pair{right_bound_body, x_right_inner}}) {
        std::vector<features::FeatureRecord> records;
        for (auto [z, y] : pin_zy) records.push_back(features::drill("shelf_pin", {x, y, z}, 2 * pin_radius, pin_depth));
        for (auto [z, y] : bore_zy) records.push_back(features::drill("line_bore", {x, y, z}, 2 * pin_radius, pin_depth));
        features::record(body, records);
    }
}

// ---------------------------------------------------------------- spacer extensions

void CabinetBuilderMixin::_build_spacer_extensions(const Ptr<Design>& design, const Ptr<CommandInputs>& inputs,
                                                   const Ptr<Component>& cab_comp, const Ptr<Base>& sketch_plane,
                                                   double cab_width, double cab_height, double cab_thickness,
                                                   double structure_depth, double spacer_left, double spacer_right,
                                                   Bodies& bodies) {
    try {
        auto sketches = cab_comp->sketches();
        auto ex = cab_comp->features()->extrudeFeatures();
        Ptr<BRepBody> base, top;
        for (const auto& b : bodies) {
            std::string n;
            try {
                n = b->name();
            } catch (const std::exception&) {
                continue;  // a body whose name cannot be read is no panel
            }
            if (n == "Cabinet_Base" && !base) base = b;
            else if (n == "Cabinet_Top" && !top) top = b;
        }
        auto _plane_at = [&](double z) { return offset_plane(cab_comp, sketch_plane, z); };
        auto top_plane = _plane_at(cab_height - cab_thickness);
        auto front_plane = _plane_at(cab_thickness);
        const double filler_h = cab_height - 2 * cab_thickness;
        Bodies new_bodies;
        for (auto [side, sp_w] : {std::pair{std::string("L"), spacer_left}, std::pair{std::string("R"), spacer_right}}) {
            if (!(sp_w > 0.01)) continue;
            const double x0 = side == "L" ? -spacer_left : cab_width;
            const double x1 = side == "L" ? 0.0 : cab_width + spacer_right;
            for (auto [plane, panel, part] : {std::tuple{Ptr<Base>(sketch_plane), base, std::string("Base")},
                                              std::tuple{Ptr<Base>(top_plane), top, std::string("Top")}}) {
                auto sk = sketches->add(plane);
                sk->name("Cabinet_Spacer_" + part + "_Ext_" + side + "_Profile");
                sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(x0, 0), P(x1, structure_depth));
                auto in = ex->createInput(sk->profiles()->item(0), panel ? FeatureOperations::JoinFeatureOperation
                                                                         : FeatureOperations::NewBodyFeatureOperation);
                in->setDistanceExtent(false, real(cab_thickness));
                if (panel) in->participantBodies({panel});
                auto f = ex->add(in);
                if (!panel) {
                    if (auto b = first_body(f)) {
                        b->name("Cabinet_Spacer_" + part + "_" + side);
                        bodies.push_back(b);
                        new_bodies.push_back(b);
                    }
                }
            }
            if (filler_h > 0.1) {
                auto sk = sketches->add(front_plane);
                sk->name("Cabinet_Spacer_Front_Panel_" + side + "_Profile");
                sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(x0, 0), P(x1, cab_thickness));
                auto in = ex->createInput(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
                in->setDistanceExtent(false, real(filler_h));
                if (auto b = first_body(ex->add(in))) {
                    b->name("Cabinet_Spacer_Front_Panel_" + side);
                    bodies.push_back(b);
                    new_bodies.push_back(b);
                }
            }
        }
        if (!new_bodies.empty())
            materials::_apply_cabinet_materials(inputs, host::core::Application::get(), design, new_bodies);
    } catch (const std::exception&) {
        log::get_logger().warning("Spacer extensions failed:\n%s", util::current_trace());
    }
}

}  // namespace morvel::builders
