// Themes: a theme record applied to bodies by group and zone, the design's
// bodies and their occurrences, and theme selection in a dialog's drop-downs.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/inputs.h"
#include "morvel/finishes/paints.h"
#include "util/json.h"

namespace morvel::materials {

using CommandInputs = host::core::CommandInputs;

// ------------------------------------------------------------------ themes

// A theme settings record: theme key to a material or finish name, or none.
// Absent keys count as none.
class ThemeRecord {
public:
    ThemeRecord() = default;
    ThemeRecord(std::initializer_list<std::pair<const std::string, std::optional<std::string>>> init)
        : values_(init) {}
    explicit ThemeRecord(std::map<std::string, std::optional<std::string>> values) : values_(std::move(values)) {}

    // The value under key, none when absent.
    std::optional<std::string> get(const std::string& key) const;
    // Empty means none or "".
    bool empty_at(const std::string& key) const;
    void set(const std::string& key, std::optional<std::string> value) { values_[key] = std::move(value); }
    const std::map<std::string, std::optional<std::string>>& values() const { return values_; }

    // A record read from JSON (a standard's "materials" section): string
    // values are taken, every other value counts as none. Throws
    // std::invalid_argument when `j` is not an object.
    static ThemeRecord from_json(const util::OrderedJson& j);

private:
    std::map<std::string, std::optional<std::string>> values_;
};

// Bodies repainted per group or zone, in the route order: "carcass", "front",
// "glass", "aluminum", "counter", "upper_front", "tall_front",
// "glass_interior", "open_interior", "backsplash". Every key is present.
// A body whose material or appearance could not be set counts in none of
// them but in `failed`.
class ThemeCounts {
public:
    ThemeCounts();
    int operator[](std::string_view key) const;
    int& at(std::string_view key);
    const std::vector<std::pair<std::string, int>>& items() const { return items_; }
    // The sum of the ten keys: the bodies repainted.
    int total() const;
    bool operator==(const ThemeCounts& o) const { return items_ == o.items_ && failed == o.failed; }

    // Bodies routed to a group or zone whose material or appearance could not be set.
    int failed = 0;

private:
    std::vector<std::pair<std::string, int>> items_;
};

// The keys of ThemeCounts, in order.
const std::vector<std::string>& zone_keys();

inline constexpr double UPPER_FRONT_Z = 100.0;  // an occurrence from this height up hangs
inline constexpr double TALL_FRONT_H = 150.0;   // an occurrence at least this high is tall
// A material whose lower-cased name holds one of these is a board.
const std::vector<std::string>& board_mats();

struct ThemeOptions {
    bool include_counter = true;
    // (done, total) before each body; false cancels.
    std::function<bool(int, int)> progress_cb;
};

// Repaints bodies with a theme, by group and zone.
ThemeCounts _apply_theme_to_bodies(const Ptr<Application>& app, const Ptr<Design>& design,
                                   const std::vector<Ptr<BRepBody>>& bodies, const ThemeRecord& settings,
                                   const ThemeOptions& options = {});

// Every body of the design: the root component's, then each occurrence's.
std::vector<Ptr<BRepBody>> _all_design_bodies(const Ptr<Design>& design);

// The occurrence key of a body: its assembly context's full path, or "<root>".
std::string _occ_key(const Ptr<BRepBody>& body);
// True when the body's material name holds a board word.
bool _is_board(const Ptr<BRepBody>& body);

// ------------------------------------------------------ drop-down selection

// Theme key to drop-down id, in the order the drop-downs are set.
using IdMap = std::vector<std::pair<std::string, std::string>>;

// Selects the first item named `name` in the drop-down `dd_id`.
void _select_dd_item(const Ptr<CommandInputs>& inputs, const std::string& dd_id,
                     const std::optional<std::string>& name);
void _theme_fill_dropdowns(const Ptr<CommandInputs>& inputs, const ThemeRecord& theme, const IdMap& id_map);

}  // namespace morvel::materials
