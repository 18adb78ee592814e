/*
 * Supplies the small host-call helpers the builders share, and the way their messages reach the
 * user. The helpers check the sketch plane, make planes, pick out bodies and run the finish step,
 * keeping no state of their own. Messages go by one switch in BuilderBase: while it is on, texts
 * are gathered or logged, otherwise they appear in a box. Gathered warnings stay in the
 * diagnostics record until a call with the switch off shows them.
 */
#include "morvel/builders/builder.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>

#include "host/core/application.h"
#include "host/core/geometry.h"
#include "host/core/user_interface.h"
#include "morvel/builders/countertops.h"
#include "morvel/core/log.h"
#include "morvel/finishes/materials.h"
#include "util/error_trail.h"

namespace morvel::builders::detail {

Ptr<host::core::Point3D> P(double x, double y, double z) { return host::core::Point3D::create(x, y, z); }
Ptr<host::core::ValueInput> real(double v) { return host::core::ValueInput::createByReal(v); }

void require_floor_plane(const Ptr<Component>& comp, const Ptr<Base>& sketch_plane, const char* who) {
    // Throws in every case, so each check below may rely on the ones before it: past the cast,
    // `plane` is not null.
    auto fail = [&](const std::string& why) {
        throw std::logic_error(std::string(who) + ": the sketch plane must be the component's floor plane (z = 0): " +
                               why);
    };
    auto plane = ConstructionPlane::cast(sketch_plane);
    if (!plane) fail("it is not a construction plane");
    // Compares pointers, so another handle to the same plane goes on to the tests below.
    if (plane == comp->xYConstructionPlane()) return;
    if (plane->parentComponent() != comp) fail("it belongs to another component");
    auto g = plane->geometry();
    auto n = g->normal();
    if (std::abs(n->x()) > 1e-9 || std::abs(n->y()) > 1e-9 || n->z() <= 0) fail("its normal is not +z");
    // With a +z normal the whole plane has its origin's height, so this one z settles it: a plane
    // offset by 10 fails, one offset by 0 passes.
    if (std::abs(g->origin()->z()) > 1e-9) fail("it does not lie at z = 0");
}

Ptr<BRepBody> find_body(const Bodies& bodies, const std::string& name) {
    // Null entries are skipped; of two bodies with the same name, the earlier in the list wins.
    for (const auto& b : bodies)
        if (b && b->name() == name) return b;
    return nullptr;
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

void apply_finishes(const BuildChoices& choices, const Ptr<Design>& design, const Bodies& bodies) {
    try {
        materials::_apply_cabinet_materials(choices.finishes, host::core::Application::get(), design, bodies);
    } catch (const std::exception&) {
        // The trace is read inside the handler, while the exception is still current.
        log::get_logger().warning("Finishes not applied:\n%s", util::current_trace());
    }
}

}  // namespace morvel::builders::detail

// ---------------------------------------------------------------- warnings and message boxes

namespace morvel::builders {

void BuilderBase::message_box(const Ptr<host::core::UserInterface>& ui, const std::string& text, bool logged) {
    if (collect_messages_) {
        diagnostics().warn(text, logged);
        return;
    }
    auto box = ui;
    if (!box) {
        auto app = host::core::Application::get();
        box = app ? app->userInterface() : nullptr;
    }
    // `logged` matters here only when no box can be shown.
    if (box)
        box->messageBox(text);
    else if (!logged)
        log::get_logger().error("%s", text);
}

void BuilderBase::refusal_box(const Ptr<host::core::UserInterface>& ui, const std::string& text) {
    if (collect_messages_) {
        log::get_logger().warning("%s", text);
        return;
    }
    message_box(ui, text);
}

std::size_t BuilderBase::show_job_warnings() {
    // Counted before take_warnings empties the record.
    const std::size_t n = diagnostics().warnings().size();
    if (n == 0 || collect_messages_) return 0;
    std::string text;
    for (const auto& w : diagnostics().take_warnings()) text += (text.empty() ? "" : "\n") + w;
    if (auto app = host::core::Application::get())
        if (auto ui = app->userInterface()) ui->messageBox(text);
    return n;
}

// ---------------------------------------------------------------- the island countertop's finish

BuilderBase::BodyFinisher BuilderBase::_island_counter_finisher(const BuildChoices&, const Ptr<Design>&) {
    // An empty function: calling it throws std::bad_function_call, so test it first.
    return {};
}

BuilderBase::BodyFinisher Builder::_island_counter_finisher(const BuildChoices& choices,
                                                            const Ptr<Design>& design) {
    return countertop_finisher(choices, design);
}

}  // namespace morvel::builders
