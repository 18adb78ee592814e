// The Edit Shop Standard command: its field tables, seeding and gathering,
// the dialog and its actions (pick, Save, Save As, Import, Export, Apply).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/base.h"
#include "host/core/application.h"
#include "host/core/command.h"
#include "host/core/events.h"
#include "host/core/inputs.h"
#include "host/core/toolbar.h"
#include "host/core/user_interface.h"
#include "morvel/pure/standards_store/standards.h"

namespace morvel::shop_editor {

using Record = morvel::standards::Record;
using host::Ptr;

inline constexpr std::string_view TITLE = "Morvel Standards";

struct LenField {
    std::string_view id, key, label;
};
struct BoolField {
    std::string_view id, key, label;
};
struct DdField {
    std::string_view id, key, label;
    std::vector<std::string_view> options;
};
struct LenGroup {
    std::string_view title;
    std::vector<std::string_view> ids;
};

namespace detail {
inline constexpr std::string_view EXT = morvel::standards::FILE_EXT;
extern const std::vector<LenField> LEN_FIELDS;
extern const std::vector<LenGroup> LEN_GROUPS;
extern const std::map<std::string_view, std::pair<std::string_view, std::string_view>> LEN_BY_ID;
extern const std::vector<BoolField> BOOL_FIELDS;
extern const std::vector<DdField> DD_FIELDS;
extern const std::vector<std::string_view> DD_DOOR;
extern const std::vector<std::string_view> DD_MATERIALS;
}  // namespace detail

// The standard being edited (none until the dialog first opens).
struct EditBase {
    std::optional<Record> std_record;
};
inline EditBase _edit_base;

// The display unit of the editor's length inputs.
std::string _fu();
// Selects the first item named `name` (a text), appending it when missing.
void _select_dd(const Ptr<host::core::DropDownCommandInput>& dd, const Record& name);
// Writes a standard's values into the dialog's inputs (std may be null).
void _seed_fields(const Ptr<host::core::CommandInputs>& inputs, const Record* std);
// A new record: a copy of `base` (the built-in one when null or not a map)
// with the dialog's values written over it.
Record _gather_fields(const Ptr<host::core::CommandInputs>& inputs, const Record* base);
// Fills a standards picker with the stored standards, the active one
// selected; when they cannot be listed, with the built-in standard alone (and
// a warning naming `dialog`).
void _fill_standards_picker(const Ptr<host::core::DropDownCommandInput>& picker, std::string_view dialog);
// Puts a name into the standards picker, selected.
void _add_profile_item(const Ptr<host::core::CommandInputs>& inputs, std::string_view name);
// Where the active standard's pricing section goes after every change of the
// active standard: the pricing module's save_pricing. Start-up fills it once
// the pricing module is loaded; while it is empty the price book is left
// alone and the log says so.
inline std::function<bool(const Record& pricing)> save_pricing_hook;
// Hands the active standard's pricing section to save_pricing_hook; a failure
// there is logged as a warning and goes no further.
void _sync_pricing();

class StandardsEditCreatedHandler : public host::core::CommandCreatedEventHandler {
public:
    StandardsEditCreatedHandler() = default;
    void notify(const Ptr<host::core::CommandCreatedEventArgs>& args) override;
};

class StandardsEditInputChangedHandler : public host::core::InputChangedEventHandler {
public:
    StandardsEditInputChangedHandler() = default;
    void notify(const Ptr<host::core::InputChangedEventArgs>& args) override;
    void _action(const Ptr<host::core::CommandInputs>& inputs, std::string_view action,
                 const Ptr<host::core::UserInterface>& ui);
};

class StandardsEditExecuteHandler : public host::core::CommandEventHandler {
public:
    StandardsEditExecuteHandler() = default;
    void notify(const Ptr<host::core::CommandEventArgs>& args) override;
};

// Name given to an imported record that carries the built-in standard's name.
inline constexpr std::string_view IMPORTED_BUILTIN_NAME = "Morvel Default (imported)";

}  // namespace morvel::shop_editor
