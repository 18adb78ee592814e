// The Flip Nested Piece command: nested part bodies of a laid-out nest turned
// over in place on their sheet (the machined side swaps top and bottom, the
// footprint stays), from its own dialog or from the canvas context menu.
//
// Targets: a picked part body, a board (every part on it), a per-part
// occurrence of a layout or a whole layout resolve to native part bodies,
// each listed once per run: every target is keyed by its native body's
// entity token, in both routes.
//
// The turn: a half turn about the part's u (the long side of its box frame,
// orvane/nest_frame.h) through its box's centre, so the footprint stays.
//
// Records: a turn leaves "features" as it was (its coordinates describe the
// part before any turn) and toggles `flipped` in the nest record, writing
// `flip_axis` ("x" or "y", the board frame's axis of the half turn, which
// lies along u); readers place the records by nest_frame::from_nest_record,
// which takes `flipped` as the layout wrote it and every turn since.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/base.h"
#include "host/core/application.h"
#include "host/core/command.h"
#include "host/core/events.h"
#include "host/core/inputs.h"
#include "host/core/toolbar.h"
#include "host/core/user_interface.h"
#include "host/fusion/brep.h"
#include "host/fusion/design.h"

namespace morvel::turnover_tool {

using host::Ptr;

// Identifier of the context-menu flip command.
inline constexpr std::string_view FLIP_NOW_ID = "MorvelFlipPieceNow";
inline constexpr std::string_view TITLE = "Morvel \u2014 Flip Nested Piece";

// One body to turn over: a native body and the component that owns it.
struct FlipTarget {
    Ptr<host::fusion::Component> comp;
    Ptr<host::fusion::BRepBody> body;
};

// Whether the body, or its native body, carries a nest record.
bool _has_nest_attr(const Ptr<host::fusion::BRepBody>& body);
// Appends the flip targets of one picked entity; `seen` holds the native
// bodies' entity tokens already listed in this run. Never throws.
void _collect_part_occs(const Ptr<host::core::Base>& entity, std::vector<FlipTarget>& out, std::set<std::string>& seen);
// Turns one native body over about its u through the box's centre: the
// sheet axis along u by the nest record's `turns` (x for an even count, y
// for an odd one), else the box's long horizontal axis (x when the x extent
// is at least the y extent). A Move feature, else a turned copy that takes
// over the body's identity. True when turned; never throws.
bool _flip_body(const Ptr<host::fusion::Component>& comp, const Ptr<host::fusion::BRepBody>& body);
// The nest record's whole `turns`, when it has one.
std::optional<long long> _nest_turns(const Ptr<host::fusion::BRepBody>& body);
// The active document's design, or none.
Ptr<host::fusion::Design> _design(const Ptr<host::core::Application>& app);

// The summary of a dialog run and its warning (empty when nothing failed).
std::string summary_text(int flipped, int failed);

class FlipPieceExecuteHandler : public host::core::CommandEventHandler {
public:
    void notify(const Ptr<host::core::CommandEventArgs>& args) override;
};

class FlipPieceCreatedHandler : public host::core::CommandCreatedEventHandler {
public:
    void notify(const Ptr<host::core::CommandCreatedEventArgs>& args) override;
};

class FlipNowExecuteHandler : public host::core::CommandEventHandler {
public:
    void notify(const Ptr<host::core::CommandEventArgs>& args) override;
};

class FlipNowCreatedHandler : public host::core::CommandCreatedEventHandler {
public:
    void notify(const Ptr<host::core::CommandCreatedEventArgs>& args) override;
};

class MorvelMarkingMenuHandler : public host::core::MarkingMenuEventHandler {
public:
    MorvelMarkingMenuHandler() = default;
    void notify(const Ptr<host::core::MarkingMenuEventArgs>& args) override;
};

}  // namespace morvel::turnover_tool
