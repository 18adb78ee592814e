// The build command's dialog: its created handler builds the whole dialog
// each time the command starts and attaches the build orchestrator's
// execute, input-changed and validate handlers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

#include "host/base.h"
#include "host/core/application.h"
#include "host/core/command.h"
#include "host/core/events.h"
#include "host/core/geometry.h"
#include "host/core/inputs.h"
#include "host/core/materials.h"
#include "host/core/user_interface.h"

namespace morvel::build_form {

using host::Ptr;

class MorvelBuildCreatedHandler : public host::core::CommandCreatedEventHandler {
public:
    MorvelBuildCreatedHandler() = default;
    // Runs under the log module's guard labelled "Build dialog".
    void notify(const Ptr<host::core::CommandCreatedEventArgs>& args) override;
};

// The sketch-code legend shown at the top of the batch tab.
extern const std::string_view LEGEND;

namespace detail {

// The dialog body, without the log guard (the guard of the whole body that
// shows "Failed:\n..." is inside).
void build_dialog(const Ptr<host::core::CommandCreatedEventArgs>& args);

// A length seed read from the active standard: a number as stored, or text
// that reads wholly as a finite number; anything else (none, a word, a
// boolean, a list) gives `fallback`.
double seed_number(const util::OrderedJson& v, double fallback);

// The active standard's value at a dotted path as a seed; the built-in
// standard's when the active one holds no number there.
double standard_seed(const std::string& path);

// The value inputs seeded from the active standard: input id and dotted path.
struct StandardSeed {
    const char* id;
    const char* path;
};
const std::vector<StandardSeed>& standard_seeds();
// The seed of one of those inputs from the active standard.
double seed_for(std::string_view id);

// The choices seeded from the active standard: input id, dotted path and
// each stored value with the list item it selects. When the active standard
// holds none of them, the built-in standard's value selects the item.
struct StandardChoice {
    const char* id;
    const char* path;
    std::vector<std::pair<std::string, std::string>> items;  // stored value, list item
};
const std::vector<StandardChoice>& standard_choices();
// The list item one of those inputs starts at under the active standard.
std::string choice_seed(std::string_view id);
// Whether the gola channel starts switched on (hardware.gola_default).
bool gola_seed();

// What the dialog shows for its construction and door style: the face frame's
// inputs with "Face Frame", the routed door style with "MDF routed".
void show_face_frame_inputs(const Ptr<host::core::CommandInputs>& inputs);
void show_routed_style(const Ptr<host::core::CommandInputs>& inputs);

// Points the dialog at the active standard again: every standard-seeded value
// and choice and the finish drop-downs of the standard's "materials" section.
void reseed_from_standard(const Ptr<host::core::CommandInputs>& inputs);

}  // namespace detail

}  // namespace morvel::build_form
