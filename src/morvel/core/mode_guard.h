// Design intent: the add-in builds every cabinet as a component of its own,
// which only a Hybrid design allows. This module reads a design's intent,
// counts its sketches, converts Part and Assembly designs to Hybrid, and holds
// the guard that the model commands run before they build their dialogs.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/core/application.h"
#include "host/core/command.h"
#include "host/core/events.h"
#include "host/core/inputs.h"
#include "host/core/toolbar.h"
#include "host/core/user_interface.h"
#include "host/fusion/design.h"
#include "host/fusion/sketch.h"
#include "host/base.h"

namespace morvel::mode_guard {

using host::Ptr;

// Intent values; none (std::nullopt) stands for no readable intent.
using Intent = std::optional<int>;
inline constexpr int PART = 0;
inline constexpr int ASSEMBLY = 1;
inline constexpr int HYBRID = 2;

inline constexpr const char* TITLE = "Morvel \u2014 Hybrid design";
namespace detail {
inline constexpr const char* WHY =
    "Part and Assembly designs aren't supported: Morvel builds each cabinet as its own component, and only a "
    "Hybrid design allows that.";
}  // namespace detail

// "Part", "Assembly", "Hybrid"; "unknown" for anything else.
std::string intent_name(Intent intent);
// PART, ASSEMBLY, HYBRID or none; never throws.
Intent intent_of(const Ptr<host::fusion::Design>& design);
// True for PART and ASSEMBLY.
bool needs_hybrid(Intent intent);
// Sketches across every component (the root's count when the list is
// unreadable, 0 when that fails too); never throws.
int sketch_count(const Ptr<host::fusion::Design>& design);
// The intent paths to try, in order, to reach Hybrid.
std::vector<std::vector<int>> conversion_paths(Intent intent);

struct Conversion {
    bool ok = false;
    std::string reason;  // empty when ok
};
// Moves a Part or Assembly design to Hybrid, restoring the start intent after
// a failed path; never throws.
Conversion convert_to_hybrid(const Ptr<host::fusion::Design>& design);
// The active design of the application (the running one when null), or null.
Ptr<host::fusion::Design> active_design(const Ptr<host::core::Application>& app = nullptr);

// ---- the guard --------------------------------------------------------------

std::string warning_text(Intent intent);
std::string moved_text(Intent intent, int sketches_before, int sketches_after);
std::string failed_text(Intent intent, const std::string& reason, Intent intent_now = std::nullopt);
std::string _sketches_line(int before, int after);

// Converts the active design when the host executes the input-less command.
class HybridConvertExecuteHandler : public host::core::CommandEventHandler {
public:
    HybridConvertExecuteHandler() = default;
    void notify(const Ptr<host::core::CommandEventArgs>& args) override;
};

struct GuardOptions {
    Ptr<host::fusion::Design> design;                            // instead of the active one
    Ptr<host::core::CommandEventHandler> convert_handler;        // instead of a new one
};
// True: build the dialog as usual. False: the caller returns at once (the
// dialog holds the notice, or the command has no inputs and converts on
// execute).
bool require_hybrid(const Ptr<host::core::CommandCreatedEventArgs>& args, const GuardOptions& opts = {});

using ShowFn = std::function<void(const std::string& text, bool ok)>;
struct ConvertOptions {
    Ptr<host::fusion::Design> design;  // default: the active design
    ShowFn show;                                   // default: a message box
};
// Converts the design and explains the outcome; the conversion's ok, or, when
// none was needed, whether the design is Hybrid.
bool convert_and_explain(const ConvertOptions& opts = {});

void _show(const std::string& text, bool ok);
Ptr<host::core::CommandEventHandler> _make_convert_handler();
void _keep_alive(const Ptr<host::core::EventHandler>& handler);
void _dialog_notice(const Ptr<host::core::CommandCreatedEventArgs>& args, const std::string& text);

}  // namespace morvel::mode_guard
