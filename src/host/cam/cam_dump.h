// The CAM data of a document for tests and the driver: setups (name, models,
// work coordinates and stock, parameters with their expressions), operations
// in tree order (name, strategy, id, tool, parameters, curve selections, and
// the toolpath's lengths or the reason it has none), NC programs (name,
// operations, post, parameters) and the post calls in order (route, program,
// file, units, operations, files written, outcome), as deterministic text
// and as JSON. The dumps read the host's state directly: they count no call
// and meet no fault rule.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/json.h"
#include "host/cam/cam.h"
#include "host/cam/motion.h"

namespace host::cam::detail {
struct ToolpathData;
}

namespace host::test {

std::string cam_dump(const Ptr<cam::CAM>& cam);

struct CamDumpOptions {
    // Every move, and the chains, tabs and holes each toolpath was made from.
    bool moves = false;
    // The machining time of each setup at these rates (feed scale 100 %).
    double rapid_cm_per_s = 100.0 / 3.0;
    double tool_change_s = 0;
    // Each setup's laid bodies as "bodies" (host/cam/laid_bodies.h).
    bool bodies = false;
};
util::OrderedJson cam_dump_json(const Ptr<cam::CAM>& cam, const CamDumpOptions& opt = {});
// cam_dump_json(cam, opt).dump(1), made one setup at a time: a kitchen's
// every move is never held as one tree. The second form hands the text to
// `put` a setup at a time (util::atomic_write_pieces writes it so).
std::string cam_dump_text(const Ptr<cam::CAM>& cam, const CamDumpOptions& opt = {});
void cam_dump_text(const Ptr<cam::CAM>& cam, const CamDumpOptions& opt, const std::function<void(std::string_view)>& put);

// Why the operation's last generation gave it no toolpath; "" when it has
// one or was never generated.
std::string toolpath_reason(const Ptr<cam::Operation>& op);
// The operation's last toolpath (nullptr without one): its moves, feeds and
// the chains, tabs and holes it was made from, in work coordinates.
std::shared_ptr<const cam::detail::ToolpathData> toolpath_data(const Ptr<cam::Operation>& op);
// The lengths of the operation's last toolpath; nullopt without one.
struct ToolpathLengths {
    std::size_t moves = 0;
    double cutting = 0, plunging = 0, rapid = 0;
};
std::optional<ToolpathLengths> toolpath_lengths(const Ptr<cam::Operation>& op);
// The setup's work coordinates as text: origin and axes in the world, the
// stock box in work coordinates; or why there are none.
std::string work_frame(const Ptr<cam::Setup>& setup);

}  // namespace host::test
