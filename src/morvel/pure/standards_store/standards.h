// The shop standard: the built-in default record, named standards stored as
// files in the settings folder, the active standard and dotted-path access.
//
// A standard is an open JSON record (sections of keys). Every standard the
// module hands out is the built-in record with the stored data overlaid, so
// every built-in key is present unless a standard stored a non-map or a null
// in its place.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/json.h"
#include "util/files.h"

namespace morvel::standards {

using Record = util::OrderedJson;

inline constexpr int SCHEMA_VERSION = 1;
inline constexpr std::string_view BUILTIN_NAME = "Morvel Default";
inline constexpr std::string_view FILE_EXT = ".morvelstd";

// The built-in standard, built once and never changed.
const Record& MORVEL_DEFAULT();

// Python-style truth of a stored value: false for null, false, zero and empty
// texts, lists and maps.
bool truthy(const Record& v);
// A stored value as a real, as the editor converts it: numbers as they are,
// booleans as 1 and 0, a text holding a decimal number as that number.
// Throws std::invalid_argument for anything else.
double to_real(const Record& v);

// ---- merging, migration, the active standard --------------------------------

// Overlays `over` on `base` in place (maps merge key by key, everything else
// is replaced by a copy) and returns `base`. A non-map `over` changes nothing.
Record& _deep_merge(Record& base, const Record& over);
// A copy of the built-in record with `user` overlaid (when it is a map).
Record _merged(const Record& user);
// An upgraded copy of `data` with a complete meta section.
Record migrate(const Record& data);

// The live active record. The reference stays valid until the next
// set_active; take active_snapshot() to keep a record across replacements.
const Record& active();
std::shared_ptr<const Record> active_snapshot();
// meta.name of the active record, BUILTIN_NAME when absent; a non-text name
// gives its text form.
std::string active_name();
// Replaces the active standard by the merge of `data`; returns it.
const Record& set_active(const Record& data);

// Dotted read: the value at `path`, or `dflt` when a key is missing or a
// non-map stands on the way. A stored null is returned as null.
Record get_in(const Record& data, std::string_view path, const Record& dflt = nullptr);
// The same without copying: the stored value, or nullptr when missing.
const Record* find_in(const Record& data, std::string_view path);
// Dotted write: stores `value`, replacing non-maps on the way by new maps.
Record& set_in(Record& data, std::string_view path, Record value);
// get_in on the active standard.
Record val(std::string_view path, const Record& dflt = nullptr);
// val as a real: `dflt` when the path is missing or the value is no number.
double val_real(std::string_view path, double dflt);
// The built-in standard's number at `path`: the fallback of a reader that
// finds none in the active standard. Throws std::logic_error for a path the
// built-in standard holds no number at (a reader naming a key it lacks).
double builtin_real(std::string_view path);
// A copy of the built-in pricing section.
Record pricing_defaults();

// ---- files ------------------------------------------------------------------

// $MORVEL_SETTINGS_DIR when set and not empty (unchanged), else
// ~/Documents/Morvel_Settings; created on demand, failures ignored.
std::filesystem::path settings_dir();
std::filesystem::path standards_dir();
// Whether a file stem made from a name keeps the character as it is (a
// letter, a character with a numeric value, space, "-" or "_"); others
// become "_".
bool slug_keeps(char32_t c);
// File stem of a name: bidirectional controls are dropped; letters,
// characters with a numeric value, space, '-' and '_' stay, everything else
// becomes '_'; outer spaces are dropped, inner ones become '_'; cut to
// MAX_SLUG_BYTES at a character boundary; never empty ("standard").
std::string _slug(std::string_view name);
// The longest slug: with FILE_EXT it makes the longest legal file name.
inline constexpr std::size_t MAX_SLUG_BYTES = util::MAX_FILE_NAME_BYTES - FILE_EXT.size();
// The text a stored name slugs and shows as (texts unchanged, numbers in
// their shortest form, falsy values empty).
std::string name_text(const Record& name);
std::filesystem::path _path(std::string_view name);
std::filesystem::path _active_pointer_path();

// Display names of the stored standards, BUILTIN_NAME first (only it when
// nothing is stored yet). Throws when the standards folder cannot be listed.
std::vector<std::string> list_standards();
// The merged standard stored under `name`, or a copy of the built-in one. A
// listed name is read from the file it is listed from (a file renamed by hand
// keeps its standard), any other from the file of its slug.
Record load_standard(std::string_view name);

struct LoadResult {
    Record record;         // the merged standard, or a copy of the built-in one
    bool from_file = false;  // read from the file of `name`
    bool missing = false;    // no file of that name (also for the built-in name)
    std::string error;       // why a file that exists did not load; empty otherwise
};
// load_standard, telling where the record came from and why a file that
// exists gave the built-in standard (unreadable, not JSON, no object).
LoadResult read_standard(std::string_view name);

struct SaveResult {
    Record record;        // the merged record, written or not
    bool written = false;
    bool builtin = false; // refused because the record is built-in
    std::string reason;   // why nothing was written; empty when written
    explicit operator bool() const { return written; }
};
// Writes the merged record to the file of its name's slug, atomically. A
// built-in record is never written.
SaveResult save_standard(const Record& data);
// meta.name of the standard file that `name` would be written to, when that
// file exists (its text form, or its stem when it holds no name); nullopt when
// there is no such file.
std::optional<std::string> stored_name_at(std::string_view name);
void delete_standard(std::string_view name);
// The canonical text of the merged record; throws for a value with no JSON
// form (not a number, an infinity).
std::string export_standard(const Record& data);
// The merged record of a JSON text (nesting-limited; text that does not parse
// gives a copy of the built-in record), or of a record.
Record import_standard(std::string_view text);
Record import_standard(const Record& data);

struct ActivateResult {
    std::shared_ptr<const Record> record;  // the standard now active
    bool loaded = true;       // false: the file of the name did not load (the built-in standard is active)
    bool remembered = false;  // the pointer file now names the active standard
    std::string reason;       // why the file did not load or the choice is not remembered; empty when all went well
    explicit operator bool() const { return reason.empty(); }
};
// Makes the standard of `name` active and remembers it in the pointer file.
// A name without a file (or the built-in name) activates the built-in
// standard and remembers that. A file that exists but does not load also
// leaves the built-in standard active for now, but the remembered choice is
// kept (a later start reads the file again) and the reason says why; so does
// a pointer file that could not be written.
ActivateResult activate(std::string_view name);
// The remembered choice; the built-in name when none is remembered or the
// pointer file cannot be read (then `why`, when given, says so).
std::string persisted_active_name(std::string* why = nullptr);
// Why the active standard is not the remembered one, when the remembered
// one's file is gone or does not load; nullopt when it is active, or when the
// active one was chosen since (the pointer then names it).
std::optional<std::string> remembered_note();
// Activates the remembered choice; a pointer file that could not be read is
// in the reason. A remembered standard whose file is gone leaves the built-in
// standard active for now, says so and keeps the choice.
ActivateResult restore_active();

// The nesting limit for standard files and imports; a deeper file does not
// parse. NaN, Infinity and -Infinity are read (saving such a record writes
// nothing and says which value is not a finite number).
inline constexpr std::size_t MAX_JSON_DEPTH = 32;

}  // namespace morvel::standards
