// What a stage tells the user, gathered as it runs: notes for the command's
// closing summary and diagnostic lines for the log or a diagnostic file, each
// list in the order said. A note that needs the user's attention (a warning,
// a failure, a cancellation) is said with warn(): the writer decides it, not
// the words of the text. A stage is handed its caller's report and adds to
// it; texts are kept byte for byte, so the caller shows or logs exactly what
// was said. It lives here, in the lowest layer, so that pure planners and
// host-bound commands alike can take one.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace util {

struct Report {
    std::vector<std::string> notes;  // for the closing summary
    std::vector<std::string> lines;  // for the log or a diagnostic file
    // The positions in `notes` of the notes said with warn(), ascending.
    std::vector<std::size_t> attention;

    void note(std::string text) { notes.push_back(std::move(text)); }
    // A note that needs the user's attention.
    void warn(std::string text) {
        attention.push_back(notes.size());
        notes.push_back(std::move(text));
    }
    // A note, said with warn() when `needs_attention`.
    void note(std::string text, bool needs_attention) {
        if (needs_attention)
            warn(std::move(text));
        else
            note(std::move(text));
    }
    void line(std::string text) { lines.push_back(std::move(text)); }
    // The notes said with warn(), in order.
    std::vector<std::string> attention_notes() const {
        std::vector<std::string> out;
        for (std::size_t a : attention)
            if (a < notes.size()) out.push_back(notes[a]);
        return out;
    }
    // Appends `other`'s notes (their attention kept) and lines after this
    // report's own.
    void add(const Report& other) {
        for (std::size_t a : other.attention) attention.push_back(notes.size() + a);
        notes.insert(notes.end(), other.notes.begin(), other.notes.end());
        lines.insert(lines.end(), other.lines.begin(), other.lines.end());
    }
    bool empty() const { return notes.empty() && lines.empty(); }
    void clear() {
        notes.clear();
        lines.clear();
        attention.clear();
    }
    bool operator==(const Report&) const = default;
};

}  // namespace util
