// The render command (MorvelRender, registered only when the shell's
// SHOW_RENDER is true): a dialog that gathers the service key, the Photo
// Shoot frames, the reference photos, the user's additions to the brief and
// the engine settings; an execute step that saves them as the render
// settings, asks, and runs the render job under a cancellable progress
// dialog. Every decision about the request and all HTTP work belong to
// morvel::render; this module never touches the design.
//
// Frames and reference photos are never typed: each is a pair of buttons
// (pick, clear) above a read-only list, and the pickers fill
// state::_render_rows and state::_render_refs, which last from one dialog
// event to the next. The key field is a password field; the saved key lives
// in the desktop's Secret Service (secret_store.h), and where none answers a
// key is kept nowhere and the status line says so.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/base.h"
#include "host/core/command.h"
#include "host/core/events.h"
#include "host/core/inputs.h"
#include "morvel/pure/render/render.h"

namespace host::core {
class UserInterface;
}

namespace morvel::imagery_tool {

using host::Ptr;
using Inputs = Ptr<host::core::CommandInputs>;

inline constexpr std::string_view TITLE = "Morvel Render";

namespace detail {
inline constexpr std::string_view IMAGE_FILTER = "Images (*.png;*.jpg;*.jpeg;*.webp);;All files (*.*)";
// Drop-down label to model id and to size mode, made from the client's tables.
const std::map<std::string, std::string, std::less<>>& MODEL_BY_LABEL();
const std::map<std::string, std::string, std::less<>>& SIZE_BY_LABEL();
// The inputs whose change is a button click.
inline constexpr std::array<std::string_view, 5> BUTTONS = {"rdPickFrames", "rdClearFrames", "rdPickRefs",
                                                            "rdClearRefs", "rdSaveKey"};
}  // namespace detail

// ~/Documents/Morvel_PhotoShoots (neither checked nor made).
std::string _default_shoot_dir();

// Input accessors: a missing input or one of another kind reads as absent.
void _press(const Inputs& inputs, std::string_view cid);  // releases a button
std::string _str(const Inputs& inputs, std::string_view cid);
void _set_str(const Inputs& inputs, std::string_view cid, std::string_view value);
void _set_text(const Inputs& inputs, std::string_view cid, std::string_view text);
std::string _dd_selected(const Inputs& inputs, std::string_view cid);
int _max_shots(const Inputs& inputs);

// A copy of the picked reference photos.
std::vector<std::string> _references();
// Rewrites the frame list, the reference list and the hint.
void _refresh_summary(const Inputs& inputs);

// The key status line. After a save (`save` given) whose key the store did
// not take, it says that the key is kept nowhere.
void _key_status(const Inputs& inputs, const render::SaveReport* save = nullptr);

// The multi-select image picker: the usable images chosen (not renders, not
// ray-traced copies), or none when the user cancelled or the dialog failed.
std::optional<std::vector<std::string>> _pick_images(const Ptr<host::core::UserInterface>& ui, std::string_view title,
                                                     std::string_view start_dir);
void _pick_frames(const Ptr<host::core::UserInterface>& ui);
void _pick_references(const Ptr<host::core::UserInterface>& ui);

class RenderInputChangedHandler : public host::core::InputChangedEventHandler {
public:
    RenderInputChangedHandler() = default;
    void notify(const Ptr<host::core::InputChangedEventArgs>& args) override;
};

class RenderExecuteHandler : public host::core::CommandEventHandler {
public:
    RenderExecuteHandler() = default;
    void notify(const Ptr<host::core::CommandEventArgs>& args) override;
};

class RenderCreatedHandler : public host::core::CommandCreatedEventHandler {
public:
    RenderCreatedHandler() = default;
    void notify(const Ptr<host::core::CommandCreatedEventArgs>& args) override;
};

}  // namespace morvel::imagery_tool
