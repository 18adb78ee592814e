// What a stage tells the user, gathered as it runs: notes for the command's
// closing summary and diagnostic lines for the log or a diagnostic file, each
// list in the order said. A stage is handed its caller's report and adds to
// it; texts are kept byte for byte, so the caller shows or logs exactly what
// was said. It lives here, in the lowest layer, so that pure planners and
// host-bound commands alike can take one.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace util {

struct Report {
    std::vector<std::string> notes;  // for the closing summary
    std::vector<std::string> lines;  // for the log or a diagnostic file

    void note(std::string text) { notes.push_back(std::move(text)); }
    void line(std::string text) { lines.push_back(std::move(text)); }
    // Appends `other`'s notes and lines after this report's own.
    void add(const Report& other) {
        notes.insert(notes.end(), other.notes.begin(), other.notes.end());
        lines.insert(lines.end(), other.lines.begin(), other.lines.end());
    }
    bool empty() const { return notes.empty() && lines.empty(); }
    void clear() {
        notes.clear();
        lines.clear();
    }
    bool operator==(const Report&) const = default;
};

}  // namespace util
