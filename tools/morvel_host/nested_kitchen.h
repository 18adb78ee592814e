// The step the CAM subcommands start from: a design file taken to a nested
// kitchen by the shop road's loading step (morvel/shell/shop_road.h): built
// when it holds only sketches, taken as it stands when built, its cut list
// run as `morvel-host cutlist` runs it with "Cut Gap (Blade Width)" at
// ROAD_CUT_GAP so that the nest suits a 6 mm bit; a nested design is taken
// nest and all, at the gap it records. The add-in stays loaded, the nested design active, until the
// NestedKitchen goes.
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
#include "morvel/shell/shop_road.h"
#include "orvane/cut_gap.h"

namespace driver::cam {

// The cut gap the CAM subcommands nest a design at: 6 mm, which the fit
// rule answers with the 6 mm end mill the host's library ships, a cutter
// that runs between the parts and pairs on their common lines.
inline constexpr orvane::CutGap ROAD_CUT_GAP = orvane::CutGap::from_mm(6.0);
// The command that nests a built design again, before its `--cut-gap`.
inline constexpr const char* NEST_AGAIN = "morvel-host cutlist BUILT_DESIGN OUTDIR";

using morvel::shop_road::NestedSheet;

class NestedKitchen {
public:
    // Takes `design_file` to a nested kitchen; the cut list's files go into
    // `cutlist_dir`. What each step did is printed on `out`. Null, with one
    // line "morvel-host SUB: ..." on `err`, when the design cannot be read,
    // holds nothing to build, its build fails, it nests nothing or no sheet
    // holds a part to machine.
    static std::unique_ptr<NestedKitchen> make(const std::filesystem::path& design_file,
                                               const std::filesystem::path& cutlist_dir, const std::string& sub,
                                               std::ostream& out, std::ostream& err);
    // The bundled kitchen of the add-in's root.
    static std::filesystem::path example();
    ~NestedKitchen();
    NestedKitchen(const NestedKitchen&) = delete;
    NestedKitchen& operator=(const NestedKitchen&) = delete;

    const host::Ptr<host::fusion::Design>& design() const { return design_; }
    // Every sheet of every nested layout, layouts and boards in design order.
    std::vector<NestedSheet> sheets() const;
    // The full path of every nested layout once, in design order: each
    // layout picked whole, as the Prepare CAM selection hands one over.
    std::vector<std::string> layout_paths() const;
    // The cut-list job's closing summary ("" for a nested design taken).
    const std::string& summary() const { return summary_; }
    // Where the loading step started from.
    morvel::shop_road::Start start() const { return start_; }

private:
    NestedKitchen(std::ostream& err);
    host::AddinEntry addin_;
    host::AddinContext ctx_;
    std::ostream& err_;
    bool running_ = false;
    host::Ptr<host::fusion::Design> design_;
    std::string summary_;
    morvel::shop_road::Start start_ = morvel::shop_road::Start::build;
};

// The tool of this type ("flat end mill", "drill") and diameter (cm) in the
// host's shipped library: of those whose flutes reach `reach_cm`, the one
// with the shortest; where none reaches, the first listed; null when there
// is none of that type and diameter.
host::Ptr<host::cam::Tool> shipped_tool(const std::string& type, double dia_cm, double reach_cm = 0);

// Generates the toolpaths of the setups and waits for them on the host's
// clock (pumping events), at most 15 minutes. The number of operations
// generated, or -1 with the reason on `err` (as "morvel-host SUB: ...").
int generate_and_wait(const host::Ptr<host::cam::CAM>& product,
                      const std::vector<host::Ptr<host::cam::Setup>>& setups, const std::string& sub,
                      std::ostream& err);

}  // namespace driver::cam
