// The Prepare CAM command pressed as a user presses it, on a nested kitchen
// (nested_kitchen.h): the dialog opened, every "Nest - ..." group picked
// whole, the settings left as the dialog seeds them (or changed by the
// caller) and OK pressed. What the command made stays in the document: one
// Manufacture setup "<layout> / Sheet_N" per board, with its operations and
// toolpaths, and one DXF per board under <home>/Documents/Morvel_Takeoffs.
// `prepare-cam` runs it; the G-code subcommands start from it.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "nested_kitchen.h"
#include "host/cam/cam.h"
#include "host/core/command_driver.h"

namespace driver::cam {

struct PreparedCam {
    // OK was taken and the command showed its closing summary.
    bool ok = false;
    // The closing summary as the command showed it (summary lines, then the
    // lines that need attention).
    std::string summary;
    // Part pairs nested closer than the cutter, as the setup driver found
    // them: the cutout of either part cuts into the other.
    std::size_t too_close_pairs = 0;
    // The "Nest - ..." groups picked, in design order.
    std::vector<std::string> layouts;
    // The document's CAM product; null when the run made none.
    host::Ptr<host::cam::CAM> product;
};

// Runs Prepare CAM on every nested layout of `kitchen`. `settings`, when
// given, changes the dialog's inputs after the picks and before OK. The
// reason for a failed run goes to `err` ("morvel-host SUB: ..."); `out` gets
// one line on what was picked.
PreparedCam press_prepare_cam(const NestedKitchen& kitchen, const std::string& sub, std::ostream& out,
                              std::ostream& err,
                              const std::function<void(host::test::CommandRun&)>& settings = nullptr);

}  // namespace driver::cam
