/*
 * Steers model commands away from Part and Assembly designs. When a command is created,
 * require_hybrid reads the intent and either lets the dialog go ahead, puts a notice in it, or
 * hooks an execute handler onto the command. That handler later runs convert_and_explain, which
 * counts sketches, converts, counts again and reports the outcome. Between creation and execute no
 * design is carried over; the handler looks up the active one afresh. The handler list in the
 * state module is the one thing shared with other code.
 */
#include "morvel/core/mode_guard.h"


#include <cstdlib>
#include <stdexcept>
#include <map>

#include "morvel/core/log.h"
#include "morvel/core/state.h"
#include "util/error_trail.h"
#include "util/format.h"
#include "util/text.h"

namespace morvel::mode_guard {

namespace core = host::core;
namespace fusion = host::fusion;

namespace {

const std::map<int, std::string>& names() {
    static const std::map<int, std::string> m{{PART, "Part"}, {ASSEMBLY, "Assembly"}, {HYBRID, "Hybrid"}};
    return m;
}

// Members of the host's intent enumeration, by intent.
const std::map<int, std::string>& enum_attrs() {
    static const std::map<int, std::string> m{{PART, "PartDesignIntentType"},
                                              {ASSEMBLY, "AssemblyDesignIntentType"},
                                              {HYBRID, "HybridDesignIntentType"}};
    return m;
}

// The logger never throws (its calls are noexcept), so _log cannot fail.
template <class... Args>
void _log(const char* fmt, const Args&... values) noexcept {
    morvel::log::get_logger().info(fmt, values...);
}

// The error's message, or its type name (the host's error kind) when empty.
std::string reason_of(const std::exception& e) {
    std::string msg = e.what();
    if (!msg.empty()) return msg;
    if (auto* he = dynamic_cast<const host::HostError*>(&e)) return std::string(host::kind_name(he->kind()));
    return util::error_type(e);
}

// Writes one intent through the host enumeration member, or as the plain
// integer when the enumeration cannot be reached.
void write_intent(const Ptr<fusion::Design>& design, int intent) {
    std::optional<fusion::DesignIntentTypes> member;
    try {
        // Only the lookup sits inside this try. Errors from the setters below pass to the caller,
        // which convert_to_hybrid relies on to move to its next path.
        auto it = enum_attrs().find(intent);
        if (it != enum_attrs().end()) member = fusion::designIntentTypeByName(it->second);
    } catch (const std::exception&) {
        morvel::log::step_failed("Finding the host's design-intent value (writing the number instead)");
        member.reset();
    }
    if (member) {
        design->designIntent(*member);
    } else {
        design->designIntent(intent);
    }
}

}  // namespace

std::string intent_name(Intent intent) {
    if (!intent) return "unknown";
    auto it = names().find(*intent);
    return it == names().end() ? "unknown" : it->second;
}

Intent intent_of(const Ptr<fusion::Design>& design) {
    try {
        if (!design) return std::nullopt;
        int v = static_cast<int>(design->designIntent());
        // Any number outside the three known intents falls through to none, so callers never see a
        // value that names() lacks.
        if (v == PART || v == ASSEMBLY || v == HYBRID) return v;
    } catch (const std::exception&) {
        morvel::log::step_failed("Reading the design intent");
    }
    return std::nullopt;
}

// None compares unequal to every int, so an unreadable intent gives false just as HYBRID does.
// Callers that must tell those two apart compare with HYBRID themselves.
bool needs_hybrid(Intent intent) { return intent == PART || intent == ASSEMBLY; }

namespace {
// A null host object met on the way counts as an unreadable value.
template <class T>
const T& must(const T& p) {
    // Hands back a reference to its own argument, so a chained call may use it only within the
    // same full expression. A result needed longer is copied, as comps is in sketch_count.
    if (!p) throw std::runtime_error("no such object");
    return p;
}
}  // namespace

int sketch_count(const Ptr<fusion::Design>& design) {
    if (!design) return 0;
    try {
        auto comps = must(design->allComponents());
        std::size_t n = comps->count();
        int total = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // Each component has its own try, so one unreadable component adds nothing and the
            // rest still count: 2, unreadable and 3 give 5. The root fallback below is reached
            // only when the list itself fails.
            try {
                total += static_cast<int>(must(must(comps->item(i))->sketches())->count());
            } catch (const std::exception&) {
                morvel::log::step_failed("Counting the sketches of a component");
            }
        }
        return total;
    } catch (const std::exception&) {
        morvel::log::step_failed("Listing the design's components (counting the root's sketches instead)");
    }
    try {
        return static_cast<int>(must(must(design->rootComponent())->sketches())->count());
    } catch (const std::exception&) {
        morvel::log::step_failed("Counting the root component's sketches");
    }
    return 0;
}

std::vector<std::vector<int>> conversion_paths(Intent intent) {
    if (intent == PART) return {{HYBRID}};
    // For an Assembly design the direct change is tried first. If the host refuses it, the second
    // path goes 1 to 0, then 0 to 2.
    if (intent == ASSEMBLY) return {{HYBRID}, {PART, HYBRID}};
    return {};
}

Conversion convert_to_hybrid(const Ptr<fusion::Design>& design) {
    Intent start = intent_of(design);
    // Tested before needs_hybrid, which is false for Hybrid too and would report a finished design
    // as unreadable.
    if (start == HYBRID) return {true, ""};
    if (!needs_hybrid(start)) return {false, "the design type could not be read"};
    std::string reason;
    for (const auto& path : conversion_paths(start)) {
        try {
            for (int step : path) {
                write_intent(design, step);
                Intent now = intent_of(design);
                // A setter that returns normally is not taken as proof; the intent is read back
                // after every step. With an Assembly design still reading 1 after 2 was written,
                // this throws and the path counts as failed. An unreadable intent fails it as
                // well.
                if (now != step)
                    throw std::runtime_error(util::format("The CAD host kept it as a %s design", intent_name(now)));
            }
            return {true, ""};
        } catch (const std::exception& e) {
            // Overwritten by each failed path, so the caller gets the reason of the last one
            // tried.
            reason = reason_of(e);
            morvel::log::best_effort("Restoring the design intent after a failed change", [&] {
                // Writes only if the path really moved the design, for example when it got to Part
                // but not on to Hybrid. Dereferencing start is valid because needs_hybrid has
                // ruled out none.
                if (intent_of(design) != start) write_intent(design, *start);
            });
        }
    }
    return {false, reason};
}

Ptr<fusion::Design> active_design(const Ptr<core::Application>& app_in) {
    try {
        auto app = app_in ? app_in : core::Application::get();
        if (!app) return nullptr;
        auto design = fusion::Design::cast(app->activeProduct());
        // The active product need not be a design; the document's own design product is then used
        // instead. A null met on the way gives null without a log entry, while an exception is
        // logged.
        if (!design) {
            auto doc = app->activeDocument();
            if (!doc) return nullptr;
            auto products = doc->products();
            if (!products) return nullptr;
            design = fusion::Design::cast(products->itemByProductType("DesignProductType"));
        }
        return design;
    } catch (const std::exception&) {
        morvel::log::step_failed("Finding the active design");
        return nullptr;
    }
}

// ---- texts ------------------------------------------------------------------

std::string warning_text(Intent intent) {
    return util::format(
        "<b>Morvel works only in Hybrid designs.</b>\n\nThis is a <b>%s</b> design. %s\n\nOpen a Hybrid design or "
        "create a new one to use Morvel. If you draw your sketches in this design first, Morvel changes it to "
        "Hybrid for you the next time you run a Morvel command.",
        intent_name(intent), detail::WHY);
}

std::string _sketches_line(int before, int after) {
    // Checked first, so going from 3 sketches to 1 asks the user to check instead of saying that
    // the sketch is still there.
    if (after < before)
        return util::format("Check your sketches: the design had %d before the change and has %d now.", before, after);
    if (after == 1) return "Your sketch is still in the design.";
    return util::format("All %d sketches are still in the design.", after);
}

std::string moved_text(Intent intent, int sketches_before, int sketches_after) {
    return util::format(
        "Morvel works only in Hybrid designs, and this was a %s design.\n\nMorvel found sketches in it, so it "
        "changed the design to Hybrid. %s\n\n%s\n\nRun the Morvel command again to continue.",
        intent_name(intent), detail::WHY, _sketches_line(sketches_before, sketches_after));
}

std::string failed_text(Intent intent, const std::string& reason, Intent intent_now) {
    // A failed conversion can leave the design elsewhere: starting from Assembly and stuck at
    // Part, the text says "was" an Assembly design and "is now" a Part design.
    bool changed = intent_now.has_value() && intent_now != intent;
    std::string reason_part = reason.empty() ? "" : util::format(" (%s)", reason);
    std::string state = changed ? util::format("The design is now a %s design.", intent_name(intent_now))
                                : std::string("Nothing in the design was changed.");
    return util::format(
        "Morvel works only in Hybrid designs, and this %s a %s design. The CAD host couldn't change it to Hybrid "
        "automatically%s. %s\n\nTo continue, create a new Hybrid design and copy your sketches into it: open each "
        "sketch, select its lines and text, Copy, then Paste them into a sketch in the new design.",
        changed ? "was" : "is", intent_name(intent), reason_part, state);
}

// ---- message box, handlers, the guard ----------------------------------------

void _show(const std::string& text, bool ok) {
    // Exceptions end here, so a message that cannot be shown does not alter the result
    // convert_and_explain returns.
    try {
        auto app = core::Application::get();
        if (!app) return;
        auto ui = app->userInterface();
        if (!ui) return;
        ui->messageBox(text, TITLE, core::MessageBoxButtonTypes::OKButtonType,
                       ok ? core::MessageBoxIconTypes::InformationIconType
                          : core::MessageBoxIconTypes::WarningIconType);
    } catch (const std::exception&) {
        morvel::log::step_failed("Showing the design-type message");
    }
}

void HybridConvertExecuteHandler::notify(const Ptr<core::CommandEventArgs>&) {
    morvel::log::guard("Move design to Hybrid", [] { convert_and_explain(); });
}

Ptr<core::CommandEventHandler> _make_convert_handler() {
    return std::make_shared<HybridConvertExecuteHandler>();
}

// Adds one entry per call, and entries stay until reset_slots clears the list.
void _keep_alive(const Ptr<core::EventHandler>& handler) { morvel::state::_handlers.push_back(handler); }

void _dialog_notice(const Ptr<core::CommandCreatedEventArgs>& args, const std::string& text) {
    // The texts separate paragraphs with newlines but use markup for bold, so newlines become
    // break tags for this box.
    args->command()->commandInputs()->addTextBoxCommandInput("morvelHybridNotice", "",
                                                             util::replace(text, "\n", "<br>"), 8, true);
}

bool require_hybrid(const Ptr<core::CommandCreatedEventArgs>& args, const GuardOptions& opts) {
    Intent intent;
    int sketches = 0;
    try {
        auto design = opts.design ? opts.design : active_design();
        intent = intent_of(design);
        // With no active design the intent is none, so the command goes on; only a design known to
        // be Part or Assembly is stopped.
        if (!needs_hybrid(intent)) return true;
        sketches = sketch_count(design);
    } catch (const std::exception&) {
        morvel::log::step_failed("Checking the design type (the command goes on)");
        return true;
    }
    _log("Morvel command in a %s design (%d sketches): Hybrid required", intent_name(intent), sketches);
    // Sketches mean there is work worth moving, so the command gets no inputs and converts on
    // execute. A design without sketches gets only the notice.
    if (sketches > 0) {
        try {
            auto handler = opts.convert_handler ? opts.convert_handler : _make_convert_handler();
            args->command()->execute().add(handler);
            // The local pointer ends with this call, so the shared list holds the handler until
            // the host fires execute.
            morvel::log::best_effort("Keeping the Move-to-Hybrid handler", [&] { _keep_alive(handler); });
            return false;
        } catch (const std::exception& e) {
            // Control falls through to the notice, so a failed hook-up still tells the user why no
            // dialog appears.
            _log("Move-to-Hybrid handler unavailable, showing the warning instead: %s", std::string(e.what()));
        }
    }
    _dialog_notice(args, warning_text(intent));
    return false;
}

bool convert_and_explain(const ConvertOptions& opts) {
    auto design = opts.design ? opts.design : active_design();
    Intent start = intent_of(design);
    // Nothing is shown on this exit: Hybrid gives true, an unreadable intent or missing design
    // gives false.
    if (!needs_hybrid(start)) return start == HYBRID;
    // Counted before the conversion, since the success text compares this number with a fresh
    // count taken afterwards.
    int before = sketch_count(design);
    Conversion c = convert_to_hybrid(design);
    std::string text = c.ok ? moved_text(start, before, sketch_count(design))
                            : failed_text(start, c.reason, intent_of(design));
    _log("Move to Hybrid: %s design -> %s%s", intent_name(start), c.ok ? "Hybrid" : "FAILED",
         c.ok ? std::string() : util::format(" (%s)", c.reason));
    if (opts.show) {
        opts.show(text, c.ok);
    } else {
        _show(text, c.ok);
    }
    return c.ok;
}

}  // namespace morvel::mode_guard
