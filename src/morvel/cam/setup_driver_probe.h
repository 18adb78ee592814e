// The tests' access to a run's working values (setup_driver.h): the
// values the inner functions read of a sheet, set by a test to run one of
// them on its own, and what the run wrote.
#pragma once

#include <map>
#include <string>

#include "morvel/cam/setup_driver.h"

namespace morvel::machining_setup {

struct CamRunProbe {
    CamRun& run;
    std::vector<std::string>& notes() { return run.report.notes; }
    std::map<double, ToolPtr>& drill_tool_cache() { return run._drill_tool_cache; }
    Bodies& bodies() { return run.bodies; }
    SheetPlan& plan() { return run.plan; }
    ChainLines& open_perim_lines() { return run.open_perim_lines; }
    Ptr<cam::Setup>& setup() { return run.setup; }
    ToolPtr& tool() { return run.tool; }
    std::string& label() { return run.label; }
    util::OrderedJson& tab_status_open() { return run._tab_status_open; }
};

}  // namespace morvel::machining_setup
