// Process-wide values that several commands share. Everything runs on the
// host's user-interface thread; nothing is locked. Every entry reads as none
// before anything has written it.
#pragma once

#include <any>
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/base.h"
#include "orvane/cut_gap.h"
#include "util/json.h"

namespace host::core {
class UserInterface;
class EventHandler;
class CommandDefinition;
class CommandControl;
class ToolbarPanel;
}  // namespace host::core

namespace morvel::state {

using host::Ptr;

// A value that a command of a higher folder keeps here between host events,
// held without this module knowing its type: the owner stores a
// `std::shared_ptr<const T>` and reads it back with `get<T>()`. A read with
// another type than the one stored gives none, as an empty slot does.
class Kept {
public:
    Kept() = default;
    Kept(std::nullptr_t) {}
    template <class T>
    Kept& operator=(std::shared_ptr<const T> value) {
        if (value)
            value_ = std::move(value);
        else
            value_.reset();
        return *this;
    }
    Kept& operator=(std::nullptr_t) {
        value_.reset();
        return *this;
    }
    template <class T>
    std::shared_ptr<const T> get() const {
        const auto* held = std::any_cast<std::shared_ptr<const T>>(&value_);
        return held ? *held : nullptr;
    }
    explicit operator bool() const { return value_.has_value(); }
    void reset() { value_.reset(); }

private:
    std::any value_;
};

inline Ptr<host::core::UserInterface> _ui;
// Keeps every handler object alive until stop, which empties it in place.
inline std::vector<Ptr<host::core::EventHandler>> _handlers;

// The slots written by start-up, in the order start-up fills them.
inline Ptr<host::core::CommandDefinition> _cmd_def;
inline Ptr<host::core::CommandControl> _btn_control;
inline Ptr<host::core::ToolbarPanel> _panel;
inline Ptr<host::core::CommandDefinition> _takeoff_tool_def;
inline Ptr<host::core::CommandControl> _takeoff_btn_control;
inline Ptr<host::core::CommandDefinition> _photoshoot_cmd_def;
inline Ptr<host::core::CommandControl> _photoshoot_btn_control;
inline Ptr<host::core::CommandDefinition> _imagery_tool_def;
inline Ptr<host::core::CommandControl> _render_btn_control;
inline Ptr<host::core::CommandDefinition> _palette_tool_def;
inline Ptr<host::core::CommandControl> _theme_btn_control;
inline Ptr<host::core::CommandDefinition> _cam_cmd_def;
inline Ptr<host::core::CommandControl> _cam_btn_control;
inline Ptr<host::core::CommandDefinition> _turnover_tool_def;
inline Ptr<host::core::CommandControl> _flip_btn_control;
inline Ptr<host::core::CommandDefinition> _flip_now_cmd_def;
inline Ptr<host::core::EventHandler> _marking_menu_handler;
inline Ptr<host::core::CommandDefinition> _quote_tool_def;
inline Ptr<host::core::CommandControl> _pricing_btn_control;
inline Ptr<host::core::CommandDefinition> _shop_editor_def;
inline Ptr<host::core::CommandControl> _standards_btn_control;
inline Ptr<host::core::CommandDefinition> _nc_post_tool_def;
inline Ptr<host::core::CommandControl> _gcode_btn_control;

// Context-menu flip targets (entity tokens).
inline std::vector<std::string> _flip_now_tokens;
// Material-combination key of each row of the cut-list dialog's table.
inline std::vector<std::string> _takeoff_combo_keys;
// Edge margin of the last nesting run (wins over the saved file's); the cut
// gap is recorded with the nest itself.
inline std::optional<double> _last_nest_margin_cm;
// Stable key of each row of the pricing dialog's price table.
inline std::vector<std::string> _pricing_labels;
// The photo shoot's picked points and aims, world cm.
inline std::vector<std::array<double, 3>> _photoshoot_points;
inline std::vector<std::array<double, 3>> _photoshoot_aims;
// The layout the photo shoot's dialog saw when it opened (none: no design, or
// the scene could not be read), and the user's view before the first live
// preview (none: no view kept); the photo shoot alone knows their types.
inline Kept _photoshoot_layout;
inline Kept _photoshoot_home_cam;
// The render dialog's picked frames and reference photos.
inline std::vector<std::string> _render_rows;
inline std::vector<std::string> _render_refs;

// The build orchestrator's room plan and the reference centroid of a batch
// build; the build dialog clears both at every opening.
inline std::optional<util::OrderedJson> _room_data;
inline std::optional<std::array<double, 3>> _batch_ref_centroid;

// The one reset list, which stop calls (and tests between cases): sets every
// slot above to none, in this order: the slots of start-up in the order
// start-up fills them, then the slots the commands keep, in the order they are
// declared; last it empties the handler list in place. `_ui` stays: start-up
// writes it and stop still reads it. A slot added here is added to the list.
void reset_slots();

}  // namespace morvel::state
