// Saved colour themes: named sets of finish choices, one small JSON file per
// theme in the "themes" folder of the per-user settings folder.
//
// Plain functions over the environment, the file system and JSON text; the
// host is never called. Nothing is kept in memory between calls: every call
// resolves the folders afresh, so a change of MORVEL_SETTINGS_DIR takes effect
// at the next call.
//
// A theme file holds one object, written in this order and form:
//   {
//     "schema": 1,
//     "name": "<display name>",
//     "settings": {
//       "<theme key>": "<item name>",
//       ...
//     }
//   }
// two spaces per level, ASCII only (\uXXXX escapes, surrogate pairs beyond
// the Basic Multilingual Plane), no line break after the final brace. It is
// written whole or not at all: a save that breaks off leaves the theme it
// would have replaced untouched.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvel::themes {

inline constexpr int SCHEMA = 1;
inline constexpr std::string_view FILE_EXT = ".json";

// A theme settings record as the store keeps it: theme key to item name, in
// the caller's order. Keys and values are opaque text here.
using Settings = std::vector<std::pair<std::string, std::string>>;
// Display name to settings, in code-point order of the names (std::string
// compares bytes as unsigned, which is code-point order for UTF-8).
using Themes = std::map<std::string, Settings>;

// A theme file that could not be written (folder missing, permission, a name
// the file system refuses, a full disk); what() is the reason.
class SaveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// $MORVEL_SETTINGS_DIR when set and not empty (unchanged), else
// ~/Documents/Morvel_Settings; created with its parents, a failure ignored.
std::filesystem::path settings_dir();
// settings_dir()/themes, created the same way.
std::filesystem::path theme_dir();

// The file stem of a display name: Unicode letters and characters with a
// numeric value, the space, "-" and "_" stay, every other character becomes
// "_"; spaces at both ends go, inner ones become "_"; none, empty or an
// all-space result gives "theme". Letter case is kept. The stem is cut at a
// character boundary so that the file name fits the file system
// (util::fit_stem): a name of any length can be saved, and names that differ
// only past the cut share one file (asked about before it is replaced).
std::string _slug(std::optional<std::string_view> name);

// The display name save_theme stores for `name`: trimmed of Unicode white
// space, "My Theme" when nothing is left.
std::string _clean_name(std::optional<std::string_view> name);
// Throws std::invalid_argument("'<cleaned>' is a built-in theme name") when
// the cleaned name equals an entry of `reserved` (entries trimmed; both
// compared lower-cased).
void _check_reserved(const std::string& cleaned, const std::vector<std::string>& reserved);

// Stores a theme and returns the cleaned display name it is stored under.
// Settings whose value is empty or blank are dropped; the others are kept
// unchanged, in order. A file of the same stem is replaced.
// Throws std::invalid_argument for a reserved name (before anything touches
// the disk) and SaveError when the file cannot be written.
std::string save_theme(std::optional<std::string_view> name, const std::optional<Settings>& settings,
                       const std::vector<std::string>& reserved = {});

// The display name held by the file that save_theme would write for `name`,
// when that file exists, parses and holds a non-empty "name"; none otherwise. Used to ask before one theme's save replaces another's file.
std::optional<std::string> stored_name_at(std::optional<std::string_view> name);

// Every readable theme: files of the themes folder whose name ends in ".json"
// in any letter case, in sorted file-name order (a later file wins a repeated
// display name). Unreadable, invalid, BOM-prefixed, non-object, nameless or
// settings-less files are skipped. Never fails. A file that cannot be read
// or is no JSON object, and a folder that cannot be listed, are told to
// `warn` (one line naming the file and why); the store itself logs nothing.
using Warn = std::function<void(const std::string& line)>;
Themes load_themes(const Warn& warn = {});

// Removes themes/<_slug(name)>.json; true when a file was removed. Never fails.
bool delete_theme(std::optional<std::string_view> name);

}  // namespace morvel::themes
