// The tests' access to a run's shared values (setup_driver.h): what the
// run wrote and the drill tools it chose.
#pragma once

#include <map>
#include <string>

#include "morvel/cam/setup_driver.h"

namespace morvel::machining_setup {

struct CamRunProbe {
    CamRun& run;
    std::vector<std::string>& notes() { return run.report.notes; }
    std::map<double, ToolPtr>& drill_tool_cache() { return run._drill_tool_cache; }
};

}  // namespace morvel::machining_setup
