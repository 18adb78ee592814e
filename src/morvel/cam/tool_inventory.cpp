/*
 * Reads the cutting tools out of the host's libraries and picks one for an operation by diameter,
 * cut gap or hinge cup. One read walks the library locations into a flat list of type, diameter in
 * centimetres and tool, which ReadCaches keeps for the later picks. The finders narrow that list
 * by type, leave the choice to a rule function and, when nothing fits, add a note to the report
 * and return null. The file also finds the document's CAM product, entering the Manufacture
 * workspace if needed.
 */
#include "morvel/cam/tool_inventory.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "host/cam/parameters.h"
#include "host/core/toolbar.h"
#include "host/core/user_interface.h"
#include "morvel/cam/machining_setup.h"
#include "morvel/cam/run_context.h"
#include "morvel/pure/cam_rules/setup_plan.h"
#include "morvel/core/log.h"
#include "util/format.h"

namespace morvel::machining_setup {

namespace cam = host::cam;
namespace core = host::core;

namespace {

constexpr std::string_view CAM_PRODUCT = "CAMProductType";

// Walked in this order, so tools of the local libraries stand before the host's own in the
// inventory.
cam::LibraryLocations LOCATIONS[] = {cam::LibraryLocations::LocalLibraryLocation,
                                     cam::LibraryLocations::HostLibraryLocation};

// Throws at the first missing link instead of returning null; read_tools relies on that to drop a
// single tool and go on.
Ptr<cam::ParameterValue> param_value(const ToolPtr& t, std::string_view name) {
    auto params = detail::need(t->parameters(), "the tool's parameters");
    auto p = params->itemByName(name);
    if (!p) throw std::runtime_error("the tool has no parameter " + std::string(name));
    return detail::need(p->value(), "a parameter value");
}

// The tool's diameter (cm); throws when it cannot be read as a number.
double diameter_of(const ToolPtr& t) {
    auto v = param_value(t, "tool_diameter");
    if (auto f = cam::FloatParameterValue::cast(v)) return f->value();
    if (auto i = cam::IntegerParameterValue::cast(v)) return static_cast<double>(i->value());
    throw std::runtime_error("the tool's diameter is no number");
}

// The tool's type text; none when it is no text.
std::optional<std::string> type_of(const ToolPtr& t) {
    // None means the value is there but isn't text, while a missing parameter throws from
    // param_value. Either way read_tools leaves the tool out.
    if (auto s = cam::StringParameterValue::cast(param_value(t, "tool_type"))) return s->value();
    return std::nullopt;
}

// A type outside TOOL_TYPES never enters the inventory, so asking a finder for one yields no
// candidates.
bool is_kept_type(const std::string& type) {
    return std::find(detail::TOOL_TYPES.begin(), detail::TOOL_TYPES.end(), type) != detail::TOOL_TYPES.end();
}

}  // namespace

// Looks the product up twice, because a document may have none until the Manufacture workspace has
// been entered. The second try therefore switches the user's workspace. A missing application or
// document throws to the caller, as that check stands outside the try blocks; failures after it
// are logged, and the result is null when the second try brings nothing.
Ptr<core::Product> _get_cam_product(const Ptr<core::Application>& app) {
    auto doc = detail::need(detail::need(app, "the application")->activeDocument(), "an active document");
    try {
        if (auto p = detail::need(doc->products(), "the document's products")->itemByProductType(CAM_PRODUCT)) return p;
    } catch (const std::exception&) {
        log::step_failed("CAM: looking up the CAM product");  // the Manufacture workspace is tried next
    }
    try {
        auto ui = detail::need(app->userInterface(), "the user interface");
        auto ws = detail::need(ui->workspaces(), "the workspaces")->itemById("CAMEnvironment");
        if (!ws) return nullptr;
        ws->activate();
        // Lets the host work through the events of the activation before the product is looked up
        // again.
        core::doEvents();
        return detail::need(doc->products(), "the document's products")->itemByProductType(CAM_PRODUCT);
    } catch (const std::exception&) {
        log::step_failed("CAM: entering the Manufacture workspace");
        return nullptr;
    }
}

// No tool and an unreadable diameter both give none, but only the second is logged.
std::optional<double> _tool_dia_cm(const ToolPtr& t) {
    if (!t) return std::nullopt;
    try {
        return diameter_of(t);
    } catch (const std::exception&) {
        log::step_failed("CAM: reading a tool's diameter");
        return std::nullopt;
    }
}

std::optional<double> _tool_flute_cm(const ToolPtr& t) {
    std::optional<double> out;
    if (!t) return out;
    log::best_effort("CAM: reading a tool's flute length", [&] {
        auto p = detail::need(detail::need(t->parameters(), "tool parameters")->itemByName("tool_fluteLength"), "flute length");
        // Zero, negative, infinite and NaN lengths count as unknown, so a caller that gets a
        // number can rely on it being positive and finite.
        if (auto f = cam::FloatParameterValue::cast(p->value()); f && std::isfinite(f->value()) && f->value() > 0)
            out = f->value();
    });
    return out;
}

namespace {

// One read of the tool libraries, from the host.
detail::ToolRead read_tools() {
    // Set only when the libraries as a whole can't be reached. A location or library that fails
    // alone is just logged, so an empty inventory with this flag false means that no usable tool
    // was found.
    bool unreachable = false;

    auto inventory = std::make_shared<ToolInventory>();
    try {
        auto manager = detail::need(cam::CAMManager::get(), "the CAM manager");
        auto libraries = detail::need(detail::need(manager->libraryManager(), "the library manager")->toolLibraries(),
                                      "the tool libraries");
        for (const auto location : LOCATIONS) {
            std::vector<Ptr<cam::URL>> urls;
            try {
                urls = libraries->childAssetURLs(detail::need(libraries->urlByLocation(location), "a location's address"));
            } catch (const std::exception&) {
                log::step_failed("CAM: listing a tool library location");  // it contributes nothing
                continue;
            }
            for (const auto& url : urls) {
                // One library at a time: a library that fails to open or to be
                // walked contributes nothing, the others still count.
                try {
                    auto library = libraries->toolLibraryAtURL(url);
                    if (!library) continue;
                    ToolInventory found;
                    const std::size_t n = library->count();
                    for (std::size_t i = 0; i < n; ++i) {
                        try {
                            auto tool = detail::need(library->item(i), "a tool");
                            const auto type = type_of(tool);
                            // The type is checked before the diameter is read, so a tool of an
                            // unwanted type with no readable diameter is passed over without a log
                            // entry.
                            if (!type || !is_kept_type(*type)) continue;
                            found.push_back({*type, diameter_of(tool), tool});
                        } catch (const std::exception&) {
                            log::step_failed("CAM: reading a library tool");  // that tool is left out
                        }
                    }
                    // Appended in one go after the walk: if the walk throws, found is dropped and
                    // no half-read library reaches the inventory.
                    inventory->insert(inventory->end(), found.begin(), found.end());
                } catch (const std::exception&) {
                    log::step_failed("CAM: reading the tool library " + (url ? url->toString() : std::string("?")));
                }
            }
        }
    } catch (const std::exception&) {
        log::step_failed("CAM: reaching the tool libraries");
        // A new list replaces whatever was gathered before the failure, so unreachable always
        // comes with an empty inventory.
        inventory = std::make_shared<ToolInventory>();
        unreachable = true;
    }
    return {inventory, unreachable};
}

// The read of the caches, made now when they hold none; a fresh read with no caches.
detail::ToolRead tool_read(ReadCaches* caches) {
    if (!caches) return read_tools();
    // A failed read is stored like a good one, so an unreachable library isn't tried again for
    // each operation, only once the caches have been emptied.
    if (!caches->tools) caches->tools = read_tools();
    return *caches->tools;
}

toolpath_rules::Candidates<ToolPtr> candidates_in(const ToolInventory& inventory,
                                                  const std::vector<std::string>& tool_types) {
    toolpath_rules::Candidates<ToolPtr> out;
    // Keeps the inventory's order and compares types by exact text; an empty tool_types gives no
    // candidates.
    for (const auto& e : inventory)
        if (std::find(tool_types.begin(), tool_types.end(), e.tool_type) != tool_types.end())
            out.emplace_back(e.dia_cm, e.tool);
    return out;
}

}  // namespace

// Reports on the read already made and never starts one, so it is false before the first read and
// without caches.
bool _tools_unreachable(const ReadCaches* caches) { return caches && caches->tools && caches->tools->unreachable; }

ToolInventoryPtr _tool_inventory(ReadCaches* caches) { return tool_read(caches).inventory; }

toolpath_rules::Candidates<ToolPtr> _library_tool_candidates(ReadCaches* caches,
                                                             const std::vector<std::string>& tool_types) {
    return candidates_in(*_tool_inventory(caches), tool_types);
}

namespace {

// The pick of `choose` over the candidates of tool_types, with the notes of
// a miss (see _find_library_tool).
ToolPtr found_tool(ReadCaches* caches, const std::vector<std::string>& tool_types, util::Report& report,
                   std::string_view what,
                   const std::function<std::optional<ToolPtr>(const toolpath_rules::Candidates<ToolPtr>&)>& choose) {
    // A pick of none is a miss, and read.unreachable decides which note explains it. Exceptions
    // from the read or from choose are logged and noted here too, so the caller gets null and can
    // still create its operation.
    try {
        const detail::ToolRead read = tool_read(caches);
        auto pick = choose(candidates_in(*read.inventory, tool_types));
        if (!pick && read.unreachable) {
            report.note(
                util::format("Tool library not reachable \xE2\x80\x94 %s op created without a tool.", std::string(what)));
            return nullptr;
        }
        if (!pick) {
            report.note(util::format(
                "No %s found in the tool libraries \xE2\x80\x94 op created without a tool (assign one in the op dialog).",
                std::string(what)));
            return nullptr;
        }
        return *pick;
    } catch (const std::exception&) {
        log::step_failed("CAM: choosing a " + std::string(what));
        report.note(util::format("Tool library not reachable \xE2\x80\x94 %s op created without a tool.", std::string(what)));
        return nullptr;
    }
}

}  // namespace

ToolPtr _find_library_tool(ReadCaches* caches, double dia_cm, const std::vector<std::string>& tool_types,
                           util::Report& report, std::string_view what, std::optional<double> fit_ceiling_cm) {
    // The lambda may hold its arguments by reference because found_tool calls it before returning.
    return found_tool(caches, tool_types, report, what, [&](const toolpath_rules::Candidates<ToolPtr>& c) {
        return toolpath_rules::pick_fit_tool(c, dia_cm, fit_ceiling_cm);
    });
}

ToolPtr _find_flat_endmill(ReadCaches* caches, double dia_cm, util::Report& report,
                           std::optional<double> fit_ceiling_cm) {
    return _find_library_tool(caches, dia_cm, {"flat end mill"}, report, "flat end mill", fit_ceiling_cm);
}

ToolPtr _find_cutout_endmill(ReadCaches* caches, std::optional<orvane::CutGap> cut_gap, std::optional<double> cutter_cm,
                             bool common_line, util::Report& report) {
    // With neither a cutter nor a gap there is nothing to choose by: null comes back without a
    // note and without reading the libraries.
    if (!cutter_cm && !cut_gap) return nullptr;
    return found_tool(caches, {"flat end mill"}, report, "flat end mill", [&](const toolpath_rules::Candidates<ToolPtr>& c) {
        // An asked cutter goes before the gap. Reading *cut_gap is sound here, as the return above
        // leaves a gap present whenever cutter_cm is empty.
        return cutter_cm ? pick_asked_cutter(c, *cutter_cm) : pick_cutout_tool(c, *cut_gap, common_line);
    });
}

std::optional<double> cutter_for_gap(ReadCaches* caches, std::optional<orvane::CutGap> cut_gap) noexcept {
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // gaps.
    if (!cut_gap || !(cut_gap->cm() > 0.0)) return std::nullopt;
    // The function is noexcept, so an exception that got past this block would end the program. A
    // miss gives none and no report note, unlike the finders above.
    try {
        // The last argument asks for the common-line choice, which _find_cutout_endmill leaves to
        // its caller.
        if (const auto tool = pick_cutout_tool(_library_tool_candidates(caches, {"flat end mill"}), *cut_gap, true))
            return _tool_dia_cm(*tool);
    } catch (const std::exception&) {
        log::step_failed("CAM: choosing the cutter for the nest's cut gap");
    }
    return std::nullopt;
}

ToolPtr _find_cup_tool(ReadCaches* caches, const ToolPtr& fallback_tool, util::Report& report,
                       std::string_view label) {
    // Stays none when there is no cutout bit or its diameter can't be read; choose_cup_tool gets
    // it in either case.
    std::optional<double> d;
    try {
        d = _tool_dia_cm(fallback_tool);
    } catch (const std::exception&) {
        log::step_failed("CAM: measuring the cutout bit for the hinge cups");  // the libraries next
    }
    // Passed as a function, so the libraries are read only if choose_cup_tool calls it. A failure
    // there gives an empty list, which leaves the rule to decide with the cutout bit alone.
    const auto mills = [caches]() -> toolpath_rules::Candidates<ToolPtr> {
        try {
            return _library_tool_candidates(caches, {"flat end mill"});
        } catch (const std::exception&) {
            log::step_failed("CAM: choosing the hinge-cup end mill");
            return {};
        }
    };
    return choose_cup_tool(fallback_tool, d, mills, report, label);
}

}  // namespace morvel::machining_setup
