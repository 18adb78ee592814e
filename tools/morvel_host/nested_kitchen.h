// The step the CAM subcommands start from: the bundled kitchen
// (examples/kitchen.morvel.json) built by the build command as `morvel-host
// build` builds it, then its cut list run through the cut-list dialog as
// `morvel-host cutlist` runs it, with "Cut Gap (Blade Width)" at 0.6 cm so
// that the nest suits a 6 mm bit. The add-in stays loaded, the nested design
// active, until the NestedKitchen goes.
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/cam/cam.h"
#include "host/core/addin.h"
#include "host/fusion/brep.h"
#include "host/fusion/design.h"

namespace driver::cam {

// The cut gap the CAM subcommands nest with: a 6 mm bit's width.
inline constexpr double CUT_GAP_CM = 0.6;

// One laid-out sheet: its layout, its board occurrence, the board body and
// the parts on it (proxies seen through the board occurrence, in body order).
struct NestedSheet {
    host::Ptr<host::fusion::Occurrence> layout, board;
    host::Ptr<host::fusion::BRepBody> board_body;
    std::vector<host::Ptr<host::fusion::BRepBody>> parts;
};

class NestedKitchen {
public:
    // Builds and nests the kitchen of `design_file`; the cut list's files go
    // into `cutlist_dir`. What each step did is printed on `out`. Null, with
    // the reason on `err`, when the design cannot be read, a cabinet failed
    // to build, or the cut list made no nested layout.
    static std::unique_ptr<NestedKitchen> make(const std::filesystem::path& design_file,
                                               const std::filesystem::path& cutlist_dir, std::ostream& out,
                                               std::ostream& err);
    // The bundled kitchen of the add-in's root.
    static std::filesystem::path example();
    ~NestedKitchen();
    NestedKitchen(const NestedKitchen&) = delete;
    NestedKitchen& operator=(const NestedKitchen&) = delete;

    const host::Ptr<host::fusion::Design>& design() const { return design_; }
    // Every sheet of every nested layout, layouts and boards in design order.
    std::vector<NestedSheet> sheets() const;
    // The cut-list job's closing summary.
    const std::string& summary() const { return summary_; }

private:
    NestedKitchen(std::ostream& err);
    host::AddinEntry addin_;
    host::AddinContext ctx_;
    std::ostream& err_;
    bool running_ = false;
    host::Ptr<host::fusion::Design> design_;
    std::string summary_;
};

// The tool of this type ("flat end mill", "drill") and diameter (cm) in the
// host's shipped library; null when there is none.
host::Ptr<host::cam::Tool> shipped_tool(const std::string& type, double dia_cm);

// Generates the toolpaths of the setups and waits for them on the host's
// clock (pumping events), at most 15 minutes. The number of operations
// generated, or -1 with the reason on `err` (as "morvel-host SUB: ...").
int generate_and_wait(const host::Ptr<host::cam::CAM>& product,
                      const std::vector<host::Ptr<host::cam::Setup>>& setups, const std::string& sub,
                      std::ostream& err);

}  // namespace driver::cam
