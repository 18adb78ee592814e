// `morvel-host plan-room FILE.json`: the build's own planning over a drawn
// batch with its room sketch (the file as batch_file.h reads it: "room" and
// the cabinets standing in it) and the room plan's summary: the room line,
// its walls, openings and backsplash strips. A room that cannot be planned
// prints why and exits 1.
//
// `morvel-host room-shell FILE.json OUTDIR`: plans the same file and builds
// the room shell on a fresh design (a "Room" occurrence with the floor,
// walls, openings, window and door members, ceiling and backsplash strips),
// writes OUTDIR/room.step and OUTDIR/room.glb and prints the build counts.
#include <filesystem>
#include <ostream>

#include "batch_file.h"
#include "driver.h"
#include "model_run.h"
#include "host/core/application.h"
#include "host/fusion/exchange.h"
#include "host/fusion/fusion.h"
#include "morvel/builders/builder.h"
#include "morvel/pure/plans/build_standard.h"
#include "morvel/pure/standards_store/standards.h"
#include "morvel/pure/plans/room.h"

namespace {

namespace rm = morvel::room;

// The room plan of a file; none (after a message naming the file, or the
// planning's reasons) when the file cannot be read or its room planned.
std::optional<rm::RoomPlan> room_plan(const std::string& cmd, const std::string& path, std::ostream& out,
                                      std::ostream& err) {
    const auto p = driver::plan_file(cmd, path, err);
    if (!p) return std::nullopt;
    if (!p->plan.room) {
        err << "morvel-host " << cmd << ": " << path << ": the file draws no room\n";
        return std::nullopt;
    }
    if (!p->plan.room->plan) {
        driver::print_warnings(*p, out);
        return std::nullopt;
    }
    return *p->plan.room->plan;
}

int run_plan_room(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: morvel-host plan-room FILE.json\n";
        return 2;
    }
    const auto plan = room_plan("plan-room", args[0], out, err);
    if (!plan) return 1;
    out << rm::describe(*plan) << "\n";
    return 0;
}

int run_room_shell(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 2) {
        err << "usage: morvel-host room-shell FILE.json OUTDIR\n";
        return 2;
    }
    const auto plan = room_plan("room-shell", args[0], err, err);
    if (!plan) return 1;
    const std::filesystem::path dir(args[1]);
    if (!driver::make_outdir(dir, "room-shell", err)) return 1;
    auto app = host::core::Application::get();
    app->documents()->add();
    auto design = host::fusion::Design::cast(app->activeProduct());
    morvel::builders::Builder builder;
    builder.use_standard(morvel::build_standard::read_values(morvel::standards::active()));
    const auto counts = builder._build_room_shell(design, {}, *plan);
    host::fusion::exportSTEP(design, dir / "room.step");
    host::fusion::exportGLB(design, dir / "room.glb");
    out << "walls " << counts.walls << ", windows " << counts.windows << ", doors " << counts.doors << ", splash "
        << counts.splash << ", bodies " << counts.bodies << "\n";
    out << "wrote " << (dir / "room.step").string() << ", " << (dir / "room.glb").string() << "\n";
    return 0;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("plan-room", "plan-room FILE.json", run_plan_room);
MORVEL_HOST_SUBCOMMAND("room-shell", "room-shell FILE.json OUTDIR", run_room_shell);
