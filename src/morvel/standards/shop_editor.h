// The Edit Shop Standard command: its field tables, seeding and gathering,
// the dialog and its actions (pick, Save, Save As, Import, Export, Apply).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/application.h"
#include "host/core/command.h"
#include "host/core/events.h"
#include "host/core/inputs.h"
#include "host/core/toolbar.h"
#include "host/core/user_interface.h"
#include "morvel/standards/standards.h"

namespace morvel::shop_editor {

using Record = morvel::standards::Record;
using InputsPtr = std::shared_ptr<host::core::CommandInputs>;

inline constexpr std::string_view _EXT = morvel::standards::FILE_EXT;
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

extern const std::vector<LenField> _LEN_FIELDS;
extern const std::vector<LenGroup> _LEN_GROUPS;
extern const std::map<std::string_view, std::pair<std::string_view, std::string_view>> _LEN_BY_ID;
extern const std::vector<BoolField> _BOOL_FIELDS;
extern const std::vector<DdField> _DD_FIELDS;
extern const std::vector<std::string_view> _DD_DOOR;
extern const std::vector<std::string_view> _DD_MATERIALS;

// The standard being edited (none until the dialog first opens).
struct EditBase {
    std::optional<Record> std_record;
};
inline EditBase _edit_base;

// The display unit of the editor's length inputs.
std::string _fu();
// Selects the first item named `name` (a text), appending it when missing.
void _select_dd(const std::shared_ptr<host::core::DropDownCommandInput>& dd, const Record& name);
// Writes a standard's values into the dialog's inputs (std may be null).
void _seed_fields(const InputsPtr& inputs, const Record* std);
// A new record: a copy of `base` (the built-in one when null or not a map)
// with the dialog's values written over it.
Record _gather_fields(const InputsPtr& inputs, const Record* base);
// Puts a name into the standards picker, selected.
void _add_profile_item(const InputsPtr& inputs, std::string_view name);
// Hands the active standard's pricing section to the pricing module, when
// that module is part of the build; failures are silent.
void _sync_pricing();

class StandardsEditCreatedHandler : public host::core::CommandCreatedEventHandler {
public:
    StandardsEditCreatedHandler() = default;
    void notify(const std::shared_ptr<host::core::CommandCreatedEventArgs>& args) override;
};

class StandardsEditInputChangedHandler : public host::core::InputChangedEventHandler {
public:
    StandardsEditInputChangedHandler() = default;
    void notify(const std::shared_ptr<host::core::InputChangedEventArgs>& args) override;
    void _action(const InputsPtr& inputs, std::string_view action,
                 const std::shared_ptr<host::core::UserInterface>& ui);
};

class StandardsEditExecuteHandler : public host::core::CommandEventHandler {
public:
    StandardsEditExecuteHandler() = default;
    void notify(const std::shared_ptr<host::core::CommandEventArgs>& args) override;
};

// Name given to an imported record that carries the built-in standard's name.
inline constexpr std::string_view IMPORTED_BUILTIN_NAME = "Morvel Default (imported)";

}  // namespace morvel::shop_editor
