// `morvel-host toolpaths OUTDIR`: the bundled kitchen built and nested with
// a 6 mm cut gap (the CAM subcommands' shared step, nested_kitchen.h), then,
// with plain host calls, one milling setup per nested sheet: a drilling
// operation for its Ø5 mm holes (5 mm drill) and a cutout of every part
// (6 mm end mill, compensation right, 5 mm stepdowns to 1 mm below the part,
// four triangular 10 x 5 mm tabs per part; of the shipped 6 mm end mills the
// shortest whose flutes reach that deep). The toolpaths are generated and
// each sheet's setup and operations printed with the parameters written,
// the toolpath lengths and the machining time; OUTDIR/cam.json holds the CAM
// dump with every move, and per sheet its parts' outlines and Ø5 mm holes
// in world coordinates; OUTDIR/cam.txt the text dump; the cut list's files
// go to OUTDIR/cutlist. Exit status 1 when a step fails or an operation has
// no toolpath.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ostream>

#include "driver.h"
#include "model_run.h"
#include "nested_kitchen.h"
#include "host/cam/cam.h"
#include "host/core/application.h"
#include "host/core/user_interface.h"
#include "host/cam/cam_dump.h"
#include "morvel/pure/cam_rules/op_kinds.h"
#include "morvel/pure/cam_rules/setup_plan.h"
#include "util/clock.h"
#include "util/files.h"
#include "util/format.h"
#include "util/json.h"
#include "util/pyvalue.h"

namespace {

namespace fs = std::filesystem;
namespace cam = host::cam;
namespace fusion = host::fusion;
using host::Ptr;

// Printed with the argument error and also registered as the table's usage text.
constexpr const char* kUsage = "toolpaths OUTDIR";
// 20 m/min is 2000 cm in 60 s, about 33.3 cm/s. The dump and getMachiningTime are both given this
// value and the tool-change time, so their times rest on the same rates.
constexpr double kRapidCmPerS = 100.0 / 3.0;  // 20 m/min
constexpr double kToolChangeS = 10.0;

// A part's lowest horizontal face.
Ptr<fusion::BRepFace> bottom_face(const Ptr<fusion::BRepBody>& b) {
    Ptr<fusion::BRepFace> best;
    // Starts above the height of a real face, so the first horizontal face is taken whatever its
    // z.
    double z = 1e300;
    for (const auto& f : b->faces()->snapshot()) {
        auto p = host::core::Plane::cast(f->geometry());
        // Faces that are not planar cast to null and are passed over. The outer abs accepts
        // normals pointing up or down, since only the height decides.
        if (!p || std::abs(std::abs(p->normal()->z()) - 1) > 1e-9) continue;
        const double fz = f->boundingBox()->minPoint()->z();
        // A face must be lower by more than the tolerance to replace the best one, so of several
        // at the same height the first is kept. Faces at 1.8, 0.8 (a pocket floor) and 0 give the
        // one at 0; a part with no horizontal plane gives null.
        if (fz < z - 1e-9) z = fz, best = f;
    }
    return best;
}

Ptr<fusion::BRepLoop> outer_loop(const Ptr<fusion::BRepFace>& f) {
    // The other loops of a face bound its openings, which the cutout must not follow. Null when no
    // loop is marked as outer.
    for (const auto& l : f->loops()->snapshot())
        if (l->isOuter()) return l;
    return nullptr;
}

// The part's bottom outline (world x, y; line ends in loop order).
util::OrderedJson outline_of(const Ptr<fusion::BRepLoop>& loop) {
    auto pts = util::OrderedJson::array();
    // Each straight edge adds both its ends, so a rectangle gives eight points with its corners
    // doubled. Curved edges add nothing.
    for (const auto& e : loop->edges()->snapshot())
        if (auto l = host::core::Line3D::cast(e->geometry())) {
            pts.push_back({l->startPoint()->x(), l->startPoint()->y()});
            pts.push_back({l->endPoint()->x(), l->endPoint()->y()});
        }
    return pts;
}

// The part's vertical round holes of 5 mm (world), read from its faces.
util::OrderedJson holes_of(const Ptr<fusion::BRepBody>& b) {
    auto holes = util::OrderedJson::array();
    const double top = b->boundingBox()->maxPoint()->z();
    for (const auto& f : b->faces()->snapshot()) {
        auto c = host::core::Cylinder::cast(f->geometry());
        // Lengths are in cm, so the radius 0.25 is the 5 mm hole. The axis may point up or down.
        if (!c || std::abs(c->radius() - 0.25) > 1e-6 || std::abs(std::abs(c->axis()->z()) - 1) > 1e-9) continue;
        auto bb = f->boundingBox();
        // opens_up is true when the hole reaches the part's upper side. In a part from 0 to 1.8, a
        // hole from 0.8 to 1.8 opens up and one from 0 to 1.0 does not.
        holes.push_back({{"at", {c->origin()->x(), c->origin()->y()}},
                         {"top", bb->maxPoint()->z()},
                         {"bottom", bb->minPoint()->z()},
                         {"opens_up", std::abs(bb->maxPoint()->z() - top) < 1e-6}});
    }
    return holes;
}

// Area of the bounding box rather than of the outline, so an L-shaped part counts as its full
// rectangle. It serves only as the sort key for the cutting order.
double xy_area(const Ptr<fusion::BRepBody>& b) {
    auto bb = b->boundingBox();
    return (bb->maxPoint()->x() - bb->minPoint()->x()) * (bb->maxPoint()->y() - bb->minPoint()->y());
}

using Params = std::vector<std::pair<std::string, std::string>>;

// Writes the parameters, and says which the host refused.
bool write(const Ptr<cam::CAMParameters>& prm, const Params& params, std::ostream& err) {
    // Carries on after a failure, so one run reports as many bad parameters as it can; the result
    // is true only if all were accepted.
    bool ok = true;
    for (const auto& [name, expr] : params) {
        auto p = prm->itemByName(name);
        try {
            // Only an accepted expression moves on to the next parameter. An unknown name (null)
            // and an expression that throws both fall through to ok = false.
            if (p && p->expression(expr)) continue;
        } catch (const host::HostError& e) {
            err << "morvel-host toolpaths: " << name << " = " << expr << ": " << e.what() << "\n";
        }
        if (!p) err << "morvel-host toolpaths: this host has no parameter " << name << "\n";
        ok = false;
    }
    return ok;
}

void print_params(std::ostream& out, const Params& params, const char* indent) {
    for (const auto& [name, expr] : params) out << indent << name << " = " << expr << "\n";
}

int run_toolpaths(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "morvel-host toolpaths: needs an output folder\nusage: morvel-host " << kUsage << "\n";
        return 2;
    }
    const fs::path dir = args[0];
    if (!driver::make_outdir(dir, "toolpaths", err)) return 1;
    auto kitchen = driver::cam::NestedKitchen::make(driver::cam::NestedKitchen::example(), dir / "cutlist", "toolpaths", out, err);
    if (!kitchen) return 1;

    // The Manufacture workspace makes the CAM product; one pump shows it.
    auto app = host::core::Application::get();
    app->userInterface()->workspaces()->itemById("CAMEnvironment")->activate();
    host::core::doEvents();
    auto product = cam::CAM::cast(app->activeDocument()->products()->itemByProductType("CAMProductType"));
    if (!product) {
        err << "morvel-host toolpaths: the document has no CAM product\n";
        return 1;
    }
    // A check before setups are made that both tools exist. The drill is used for each sheet,
    // while the end mill is looked up again per sheet with the flute length that sheet needs.
    auto bit = driver::cam::shipped_tool("flat end mill", morvel::toolpath_rules::DEFAULT_CUTOUT_BIT_CM);
    auto drill = driver::cam::shipped_tool("drill", 0.5);
    if (!bit || !drill) {
        err << "morvel-host toolpaths: the shipped tool library lacks the 6 mm end mill or the 5 mm drill\n";
        return 1;
    }
    // The values are host expressions: text choices carry their own single quotes and lengths
    // their unit. The stock reaches 10 mm past the parts at the sides and is flush with their top.
    const Params setup_params = {{"job_stockMode", "'default'"},          {"job_stockOffsetMode", "'simple'"},
                                 {"job_stockOffsetSides", "10 mm"},        {"job_stockOffsetTop", "0 mm"},
                                 {"wcs_origin_mode", "'stockPoint'"},      {"wcs_origin_boxPoint", "'top 1'"},
                                 {"wcs_orientation_mode", "'modelOrientation'"}};
    // Holes are found by diameter, not by selected faces: the range is 5 mm give or take 0.11, so
    // 4.8 and 5.2 mm holes stay out. holes_of looks for the same 5 mm size, and its count decides
    // whether a sheet gets this operation, so change the two together.
    const Params drill_params = {{"useStockToLeave", "false"}, {"holeMode", "'diameter'"},
                                 {"holeDiameterMinimum", "4.89 mm"}, {"holeDiameterMaximum", "5.11 mm"},
                                 {"cycleType", "'drilling'"}};
    // The contour is the part's bottom edge, so the offset of -1 mm ends the cut 1 mm below the
    // part. An 18 mm part is thus cut 19 mm deep, which takes at least four stepdowns of 5 mm. The
    // flute length asked for further down adds the same 1 mm and must follow a change here.
    const Params cut_params = {{"useStockToLeave", "false"},      {"doMultipleDepths", "true"},
                               {"maximumStepdown", "5 mm"},       {"bottomHeight_mode", "'from contour'"},
                               {"bottomHeight_offset", "-1 mm"},  {"compensation", "'right'"},
                               {"compensationType", "'computer'"}, {"doRamp", "false"},
                               {"rampType", "'plunge'"},          {"group_tabs", "true"},
                               {"tabShape", "'triangular'"},      {"tabPositioning", "'tabCount'"},
                               {"tabsPerContour", "4"},           {"tabWidth", "10 mm"},
                               {"tabHeight", "5 mm"}};

    // Ties a setup to the part data that is added to its entry in cam.json once the toolpaths
    // exist.
    struct Sheet {
        Ptr<cam::Setup> setup;
        util::OrderedJson parts = util::OrderedJson::array();
        std::string name;
    };
    std::vector<Sheet> sheets;
    // Gathers failures that do not stop the run; it becomes the exit status at the very end.
    bool ok = true;
    const auto nested = kitchen->sheets();
    for (const auto& ns : nested) {
        Sheet sh;
        sh.name = ns.layout->component()->name() + " / " + ns.board->component()->name();
        // An empty sheet gets no setup and no entry in sheets, which can therefore be shorter than
        // nested.
        if (ns.parts.empty()) {
            out << sh.name << ": no parts\n";
            continue;
        }
        auto in = product->setups()->createInput(cam::OperationTypes::MillingOperation);
        in->models(std::vector<Ptr<host::core::Base>>(ns.parts.begin(), ns.parts.end()));
        sh.setup = product->setups()->add(in);
        sh.setup->name(sh.name);
        // write stands left of && so that it still runs after an earlier failure; the other way
        // round, its parameters would be skipped once ok was false. The same holds for the two
        // calls below.
        ok = write(sh.setup->parameters(), setup_params, err) && ok;
        // Small parts first: they lose the vacuum's hold first.
        auto parts = ns.parts;
        // The sort is stable, so parts of equal area keep their nested order. The sorted order
        // carries through to the contour selections and to the parts in cam.json.
        std::stable_sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return xy_area(a) < xy_area(b); });
        std::vector<Ptr<host::core::Base>> seeds;
        std::size_t holes = 0;
        for (const auto& p : parts) {
            auto f = bottom_face(p);
            auto loop = f ? outer_loop(f) : nullptr;
            // Such a part gets no cutout and no entry in cam.json and makes the exit status 1,
            // while the rest of the sheet goes on. It still belongs to the setup's models and
            // counts for the thickest part.
            if (!loop || loop->edges()->count() == 0) {
                err << "morvel-host toolpaths: " << sh.name << ": " << p->name() << " has no bottom outline\n";
                ok = false;
                continue;
            }
            // One edge is enough: the chain selection made from it below follows the connected
            // edges around the loop.
            seeds.push_back(loop->edges()->item(0));
            auto h = holes_of(p);
            // Only holes open at the top can be drilled from above. The others are still recorded
            // in cam.json but do not call for a drilling operation.
            for (const auto& x : h) holes += x["opens_up"].get<bool>() ? 1 : 0;
            sh.parts.push_back({{"name", p->name()}, {"outline", outline_of(loop)}, {"holes", h}});
        }
        // Without holes to drill, the operation would have no toolpath, and that counts as a
        // failure further down. It is added ahead of the cutout so that the holes come while the
        // parts are still joined to the sheet.
        if (holes > 0) {
            auto di = sh.setup->operations()->createInput("drill");
            di->tool(drill);
            di->displayName(morvel::machining_setup::drill_op_name(5, false, sh.name));
            ok = write(di->parameters(), drill_params, err) && ok;
            sh.setup->operations()->add(di);
        }
        // The cutout goes 1 mm below the thickest part: the 6 mm end mill
        // whose flutes reach that deep.
        double thickest = 0;
        for (const auto& p : parts) {
            auto bb = p->boundingBox();
            thickest = std::max(thickest, bb->maxPoint()->z() - bb->minPoint()->z());
        }
        auto ci = sh.setup->operations()->createInput("contour2d");
        // In cm: for a thickest part of 1.8 the flutes must reach 1.9.
        ci->tool(driver::cam::shipped_tool("flat end mill", morvel::toolpath_rules::DEFAULT_CUTOUT_BIT_CM, thickest + 0.1));
        ci->displayName(morvel::op_kinds::display(morvel::op_kinds::Cut::Cutout) + " - " + sh.name);
        ok = write(ci->parameters(), cut_params, err) && ok;
        // The selections are fetched, filled and then applied back to the parameter; without
        // applyCurveSelections the chains would not reach it. All this precedes add, which makes
        // the operation from the input.
        auto contours = cam::CadContours2dParameterValue::cast(ci->parameters()->itemByName("contours")->value());
        auto sel = contours->getCurveSelections();
        for (const auto& e : seeds) sel->createNewChainSelection()->inputGeometry({e});
        contours->applyCurveSelections(sel);
        sh.setup->operations()->add(ci);
        // One entry per setup added, in the same order: the entry's index is used below to find
        // its setup in the dump.
        sheets.push_back(std::move(sh));
    }

    // Generate everything, waiting on the host's clock.
    std::vector<Ptr<cam::Setup>> setups;
    for (const auto& sh : sheets) setups.push_back(sh.setup);
    const int generated = driver::cam::generate_and_wait(product, setups, "toolpaths", err);
    // A negative count means that generating failed; the run ends before cam.json or cam.txt is
    // written.
    if (generated < 0) return 1;
    out << generated << " operations in " << sheets.size() << " setups generated\n";

    auto doc = host::test::cam_dump_json(product, {.moves = true, .rapid_cm_per_s = kRapidCmPerS, .tool_change_s = kToolChangeS});
    // Counts the empty sheets too, so it can be larger than the number of setups.
    doc["sheets"] = nested.size();
    doc["rapid_cm_per_s"] = kRapidCmPerS;
    doc["tool_change_s"] = kToolChangeS;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const auto& sh = sheets[i];
        out << "setup " << util::repr(sh.name) << "\n";
        print_params(out, setup_params, "  ");
        // Turns false when an operation of this setup has no toolpath, because a machining time
        // without that operation would be too short.
        bool timed = true;
        for (const auto& op : *sh.setup->operations()) {
            // What is not a drilling is printed with the cutout's parameters, so a third kind of
            // operation would need its own list here.
            const bool is_drill = op->strategy() == "drill";
            out << "  operation " << util::repr(op->name()) << " (" << op->strategy() << ")\n";
            print_params(out, is_drill ? drill_params : cut_params, "    ");
            auto data = host::test::toolpath_lengths(op);
            // Both are tested before data is dereferenced. A missing toolpath is reported with the
            // host's reason, and the remaining operations are still printed.
            if (!op->hasToolpath() || !data) {
                out << "    no toolpath: " << host::test::toolpath_reason(op) << "\n";
                ok = timed = false;
                continue;
            }
            out << util::format("    toolpath: %d moves, cutting %.3f cm, plunging %.3f cm, rapid %.3f cm\n",
                                static_cast<int>(data->moves), data->cutting, data->plunging, data->rapid);
        }
        // The parts are stored even for a setup that cannot be timed; printed_seconds is then
        // absent.
        auto& js = doc["setups"][i];
        js["parts"] = sh.parts;
        if (!timed) continue;
        // 100.0 is the feed scale in percent, so the programmed feeds are used unchanged.
        auto t = product->getMachiningTime(sh.setup, 100.0, kRapidCmPerS, kToolChangeS);
        js["printed_seconds"] = t->machiningTime();
        out << "  machining time: " << util::repr(t->machiningTime()) << " s ("
            << util::format("%.1f min; fed %.1f cm, rapid %.1f cm, %d tool change(s))\n", t->machiningTime() / 60,
                            t->feedDistance(), t->rapidDistance(), t->toolChangeCount());
    }
    // Written even when ok is already false, so the dump is there to look into after a run that
    // ends with status 1.
    auto wrote = util::atomic_write(dir / "cam.json", util::indented_json(doc) + "\n");
    if (!wrote) {
        err << "morvel-host toolpaths: cannot write " << (dir / "cam.json").string() << ": " << wrote.error << "\n";
        return 1;
    }
    wrote = util::atomic_write(dir / "cam.txt", host::test::cam_dump(product));
    // cam.json is already in place at this point and stays there if the text dump cannot be
    // written.
    if (!wrote) {
        err << "morvel-host toolpaths: cannot write " << (dir / "cam.txt").string() << ": " << wrote.error << "\n";
        return 1;
    }
    out << "wrote " << (dir / "cam.json").string() << " and " << (dir / "cam.txt").string() << "\n";
    return ok ? 0 : 1;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("toolpaths", kUsage, run_toolpaths);
