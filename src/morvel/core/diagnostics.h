// What one run met on its way: the warnings it collects for its closing
// summary, each kept once however often it is met, and the failures, each
// with the name of what failed (a cabinet, a stage) and why. A run makes one
// and hands it to every part that reports (the builders, the build stages);
// the summary is made from it at the end.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace morvel::diagnostics {

class Diagnostics {
public:
    // A warning: kept once, in the order first met, and written to the log
    // at warning level each time it is met, so the log tells how often
    // (`logged`: the caller already wrote it).
    void warn(const std::string& text, bool logged = false);
    // Something that failed, by name, with its reason (the caller writes the
    // error trail to the log where it caught the failure).
    void fail(const std::string& name, const std::string& reason);

    const std::vector<std::string>& warnings() const { return warnings_; }
    const std::vector<std::pair<std::string, std::string>>& failures() const { return failures_; }
    // The warnings so far; the list is emptied (the failures stay).
    std::vector<std::string> take_warnings();
    void clear();

private:
    std::vector<std::string> warnings_;
    std::vector<std::pair<std::string, std::string>> failures_;
};

}  // namespace morvel::diagnostics
