// `morvel-host appliances OUTDIR [--style library]`: one slot of every kind
// filled by the appliance builder (simplified parts, or with --style library
// the models of resources/appliances where a set has one), written as
// OUTDIR/appliances.step and OUTDIR/appliances.glb; prints the build's result
// and the appliance summary.
#include <filesystem>
#include <ostream>

#include "driver.h"
#include "model_run.h"
#include "host/core/application.h"
#include "host/fusion/fusion.h"
#include "morvel/pure/plans/appliances.h"
#include "morvel/builders/builder.h"
#include "morvel/pure/plans/build_standard.h"
#include "morvel/pure/standards_store/standards.h"
#include "util/json.h"
#include "util/paths.h"

namespace {

namespace ap = morvel::appliances;

ap::ApplianceSlot slot(const char* kind, double w, double h, double d, ap::Vec3 pos) {
    ap::ApplianceSlot s;
    s.kind = kind;
    s.w = w;
    s.h = h;
    s.d = d;
    s.pos = pos;
    return s;
}

int run_appliances(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string style = "simple";
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--style" && i + 1 < args.size()) style = args[++i];
        else rest.push_back(args[i]);
    }
    if (rest.size() != 1 || (style != "simple" && style != "library")) {
        err << "usage: morvel-host appliances OUTDIR [--style simple|library]\n";
        return 2;
    }
    const std::filesystem::path dir(rest[0]);
    if (!driver::make_outdir(dir, "appliances", err)) return 1;
    auto app = host::core::Application::get();
    app->documents()->add();
    auto design = host::fusion::Design::cast(app->activeProduct());
    ap::ApplianceSlot oven = slot("oven", 56, 59.5, 55, {0, 0, 20});
    oven.face = ap::SlotFace{.x0 = -1.8, .z0 = 0, .w = 59.6, .h = 59.5, .t = 1.8};
    ap::ApplianceSlot hob = slot("hob", 58, 4, 51, {0, 0, 90});
    hob.cut = ap::Pair{56.0, 49.0};
    ap::ApplianceSlot dw = slot("dishwasher", 59.8, 82, 57, {0, 0, 0});
    dw.wdir = ap::Vec3{0, -1, 0};  // against the side wall, turned a quarter
    dw.ddir = ap::Vec3{1, 0, 0};
    dw.pos = ap::Vec3{-70, 130, 0};
    const std::vector<ap::ApplianceSlot> slots = {oven,
                                                  hob,
                                                  slot("sink", 80, 20, 60, {80, 0, 90}),
                                                  dw,
                                                  slot("fridge", 60, 200, 60, {180, 0, 0}),
                                                  slot("microwave", 57, 40, 50, {250, 0, 120}),
                                                  slot("hood", 90, 60, 50, {-16, 0, 155})};
    morvel::builders::Builder b;
    b.use_standard(morvel::build_standard::read_values(morvel::standards::active()));
    ap::Settings settings;  // the built-in values, in the style asked for
    settings.style = style;
    auto r = b._build_appliances(design, {}, slots, settings, util::resources_dir() / "appliances");
    host::fusion::exportSTEP(design, dir / "appliances.step");
    host::fusion::exportGLB(design, dir / "appliances.glb");
    // The result as JSON (the log keeps the build's own text of it).
    util::OrderedJson result = util::OrderedJson::object();
    result["placed"] = r.placed;
    result["models"] = r.models;
    result["bodies"] = r.bodies;
    result["skipped"] = r.skipped;
    out << "result: " << util::compact_json(result) << "\n";
    // The summary with the models placed is in the log ("Appliance diagnostic").
    if (style == "simple") out << ap::describe(slots, style) << "\n";
    out << "wrote " << (dir / "appliances.step").string() << ", " << (dir / "appliances.glb").string() << "\n";
    return 0;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("appliances", "appliances OUTDIR [--style simple|library]", run_appliances);
