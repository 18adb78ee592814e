/*
 * Turns nested part bodies over on their sheet, reached either from a dialog or from the context
 * menu. Both routes resolve picks through collect into native bodies listed once by entity token,
 * then hand each one to _flip_body, which tries a Move feature first and a turned copy second and
 * toggles the nest record. The dialog resolves and flips in a single execute event. The menu route
 * is split: opening the menu stores tokens in morvel::state::_flip_now_tokens, and the command
 * started later takes and clears them.
 */
#include "morvel/cutlist/turnover_tool.h"

#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "host/core/geometry.h"
#include "host/fusion/features.h"
#include "morvel/core/docket.h"
#include "morvel/core/log.h"
#include "morvel/core/mode_guard.h"
#include "morvel/core/state.h"
#include "orvane/feature_kinds.h"
#include "orvane/nest_frame.h"
#include "util/format.h"
#include "util/json.h"

namespace morvel::turnover_tool {

using host::core::Matrix3D;
using host::core::Point3D;
using host::core::Vector3D;
using host::fusion::BRepBody;
using host::fusion::Component;
using host::fusion::Occurrence;

namespace {

constexpr std::string_view GROUP = orvane::feature_kinds::RECORDS_GROUP;

const char* const INFO_TEXT =
    "Turns a nested part over in place \u2014 the machined side swaps top/bottom while the part keeps its position "
    "on the sheet.\n\nClick nested parts in the canvas or browser (any number). Clicking a BOARD flips every part on "
    "that sheet.";
const char* const NOTHING_TEXT =
    "Nothing to flip.\n\nSelect one or more nested parts (or whole \"Nest - ...\" groups) created by Generate Cut "
    "List.";

// A body picked through an occurrence is a proxy whose native object lives in the component. A
// null nativeObject means the body is native already and is returned as it is, so the result is
// non-null for a non-null input.
Ptr<BRepBody> native_of(const Ptr<BRepBody>& body) {
    auto nat = body->nativeObject();
    return nat ? nat : body;
}

// Appends (comp, native body) unless that body is already listed.
void add_target(const Ptr<Component>& comp, const Ptr<BRepBody>& body, std::vector<FlipTarget>& out,
                std::set<std::string>& seen) {
    auto nat = native_of(body);
    // A part picked directly and again through its board gives the same native token, so the
    // second insert fails. Listed twice it would get two half turns and end up as it began.
    if (seen.insert(nat->entityToken()).second) out.push_back({comp, nat});
}

// An occurrence whose component is missing or cannot be read gives an empty name, which fails the
// "Sheet_" prefix test in the callers, so it counts as no board.
std::string component_name(const Ptr<Occurrence>& occ) {
    try {
        auto c = occ->component();
        return c ? c->name() : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

// A layout: an occurrence without bodies of its own holding a board.
bool is_layout(const Ptr<Occurrence>& occ) {
    // The null test matters because is_part_occurrence passes an assemblyContext, which is null
    // for an occurrence at the top level.
    if (!occ || occ->bRepBodies()->count() > 0) return false;
    const auto children = occ->childOccurrences();  // made afresh: held for the loop
    for (const auto& child : *children)
        if (component_name(child).rfind("Sheet_", 0) == 0) return true;
    return false;
}

// A part's own occurrence: inside a layout, or holding a nested part body.
bool is_part_occurrence(const Ptr<Occurrence>& occ) {
    // Position is tested first, so a part directly inside a layout qualifies even when none of its
    // bodies carries a nest record. The loop below then accepts a part standing elsewhere as long
    // as one body has a record.
    if (is_layout(occ->assemblyContext())) return true;
    for (const auto& b : *occ->component()->bRepBodies())
        if (_has_nest_attr(b)) return true;
    return false;
}

// Resolves one entity from narrow to wide. A body with a nest record is its own target; a body
// without one is replaced by the occurrence it sits in. A "Sheet_" occurrence then yields its
// recorded bodies, another occurrence with bodies yields all of them if it is a part, and one
// without bodies is searched child by child.
void collect(const Ptr<host::core::Base>& entity, std::vector<FlipTarget>& out, std::set<std::string>& seen) {
    if (!entity) return;
    Ptr<host::core::Base> e = entity;
    if (e->objectType() == BRepBody::classType()) {
        auto body = std::static_pointer_cast<BRepBody>(e);
        auto ctx = body->assemblyContext();
        if (_has_nest_attr(body)) {
            auto nat = native_of(body);
            // A body picked without an occurrence context has no context component to ask, so the
            // owner comes from the native body.
            auto comp = ctx ? ctx->component() : nat->parentComponent();
            add_target(comp, nat, out, seen);
            return;
        }
        // Without a record and without an occurrence there is nothing wider to try, so the pick
        // adds no target.
        if (!ctx) return;
        e = ctx;
    }
    if (e->objectType() != Occurrence::classType()) return;
    auto occ = std::static_pointer_cast<Occurrence>(e);
    // Boards are tested before the general case with bodies. That branch takes each body whether
    // recorded or not, so a board passing through it would have its unrecorded bodies turned along
    // with the parts.
    if (component_name(occ).rfind("Sheet_", 0) == 0) {
        // Bodies listed before a failure stay in `out`, so a board read only in part still has
        // those parts flipped.
        try {
            auto comp = occ->component();
            for (const auto& b : *comp->bRepBodies())
                if (_has_nest_attr(b)) add_target(comp, b, out, seen);
        } catch (const std::exception& ex) {
            morvel::log::get_logger().info("Flip: a board could not be read to the end: %s", std::string(ex.what()));
        }
        return;
    }
    bool has_bodies = false;
    // If the count cannot be read, the occurrence is treated as a group and its children are
    // searched.
    try {
        has_bodies = occ->bRepBodies()->count() > 0;
    } catch (const std::exception&) {
        has_bodies = false;
    }
    if (has_bodies) {
        // A cabinet in the model is no part of a nest.
        if (!is_part_occurrence(occ)) return;
        auto comp = occ->component();
        // No record is asked for here: the bodies of a part turn together, and one without a nest
        // record gets a new one when its turn is recorded.
        for (const auto& b : *comp->bRepBodies()) add_target(comp, b, out, seen);
        return;
    }
    const auto children = occ->childOccurrences();  // made afresh: held for the loop
    // The recursion shares `out` and `seen`, so a whole layout, or a group of layouts, still lists
    // each body once.
    for (const auto& child : *children) collect(child, out, seen);
}

// Toggles `flipped` and writes `flip_axis` in a nest record's text; none for
// a text that is not JSON. An empty text starts a new record.
std::optional<std::string> flipped_record(const std::string& text, const char* axis) {
    util::OrderedJson rec = util::OrderedJson::object();
    if (!text.empty()) {
        try {
            rec = util::parse_json(text);
        } catch (const std::exception&) {
            return std::nullopt;
        }
        // Valid JSON that is no object, such as a list, is dropped for an empty record, since keys
        // could not be set on it. In an object, keys other than the two written below are kept.
        if (!rec.is_object()) rec = util::OrderedJson::object();
    }
    const auto it = rec.find("flipped");
    // The old value is read before the key is written. True, a non-zero number and a non-empty
    // string count as turned; a missing key, null, 0 and "" do not. For example, flipped true with
    // axis "y" becomes flipped false and flip_axis "y": two turns cancel in the flag, while the
    // axis names the latest turn.
    const bool was = it != rec.end() && ((it->is_boolean() && it->get<bool>()) ||
                                         (it->is_number() && it->get<double>() != 0.0) ||
                                         (it->is_string() && !it->get<std::string>().empty()));
    rec["flipped"] = !was;
    rec["flip_axis"] = axis;
    return util::compact_json(rec);
}

// A missing attribute and an empty one both read as "", which the callers take as having no
// record. A failing read is passed on as an exception.
std::string attr_value(const Ptr<BRepBody>& body, std::string_view name) {
    auto a = body->attributes()->itemByName(GROUP, name);
    return a ? a->value() : std::string();
}

// Records the turn in the nest record of `body`, from the record text `nest`.
void record_turn(const Ptr<BRepBody>& body, const std::string& nest, const char* axis) {
    // When the text is not JSON the attribute is left untouched, so the turn goes to the log and
    // the stored text is not overwritten.
    if (auto text = flipped_record(nest, axis))
        body->attributes()->add(GROUP, orvane::feature_kinds::NEST_ATTRIBUTE, *text);
    else
        morvel::log::get_logger().info("Flip: %s has an unreadable nest record; the turn is not recorded",
                                       body->name());
}

}  // namespace

// Each way of lacking a whole number ends in nullopt: a failed read, no record, no object, no
// `turns`, or a value such as 1.5 or "1". _flip_body then chooses the axis from the box.
std::optional<long long> _nest_turns(const Ptr<BRepBody>& body) {
    std::string text;
    try {
        text = attr_value(body, orvane::feature_kinds::NEST_ATTRIBUTE);
    } catch (const std::exception&) {
        morvel::log::step_failed("Flip: reading a nest record");  // turned about its long side then
        return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    try {
        const auto rec = util::parse_json(text);
        if (!rec.is_object()) return std::nullopt;
        const auto it = rec.find("turns");
        if (it == rec.end() || !it->is_number_integer()) return std::nullopt;
        return it->get<long long>();
    } catch (const std::exception&) {
        return std::nullopt;  // an unreadable record: the turn says so when it is recorded
    }
}

bool _has_nest_attr(const Ptr<BRepBody>& body) {
    if (!body) return false;
    // The record may be found on the proxy or on the native body, so both are asked. For a body
    // that is native already the list holds just that one.
    std::vector<Ptr<BRepBody>> candidates{body};
    if (auto nat = body->nativeObject()) candidates.push_back(nat);
    for (const auto& c : candidates) {
        try {
            if (c->attributes()->itemByName(GROUP, orvane::feature_kinds::NEST_ATTRIBUTE)) return true;
        } catch (const std::exception&) {
            morvel::log::step_failed("Flip: reading a nest record");  // the other candidate still counts
        }
    }
    return false;
}

void _collect_part_occs(const Ptr<host::core::Base>& entity, std::vector<FlipTarget>& out, std::set<std::string>& seen) {
    try {
        // Targets found before an exception stay listed, and the caller can go on with its next
        // entity.
        collect(entity, out, seen);
    } catch (const std::exception& e) {
        morvel::log::get_logger().info("Flip: a picked entity could not be resolved: %s", std::string(e.what()));
    }
}

// Expects a native body and its owning component. The axis and matrix are worked out once, before
// anything changes, and serve both routes. False means that neither route completed.
bool _flip_body(const Ptr<Component>& comp, const Ptr<BRepBody>& body) {
    Ptr<Matrix3D> turn;
    const char* axis_name = "x";
    try {
        auto box = body->boundingBox();
        auto mn = box->minPoint(), mx = box->maxPoint();
        // This is the fallback for a part without `turns`: a box of 60 by 40 turns about x, one of
        // 40 by 60 about y, and a square about x because of the >=.
        bool about_x = mx->x() - mn->x() >= mx->y() - mn->y();
        // A recorded `turns` overrides the box. With turns 1 the axis is y, even for a part whose
        // box is longer in x.
        if (auto turns = _nest_turns(body)) about_x = std::string_view(orvane::nest_frame::u_axis_on_sheet(*turns)) == "x";
        axis_name = about_x ? "x" : "y";
        // A half turn through the box centre maps the box onto itself. About x, with y from 10 to
        // 50 the centre is 30, so y 10 goes to 50 and 50 to 10, and z swaps top and bottom
        // likewise. Any other point would shift the part off its place.
        auto centre = Point3D::create((mn->x() + mx->x()) / 2.0, (mn->y() + mx->y()) / 2.0, (mn->z() + mx->z()) / 2.0);
        turn = Matrix3D::create();
        turn->setToRotation(std::numbers::pi, Vector3D::create(about_x ? 1 : 0, about_x ? 0 : 1, 0), centre);
    } catch (const std::exception&) {
        morvel::log::step_failed("Flip: reading the box of a part");  // it is not turned
        return false;
    }
    auto& log = morvel::log::get_logger();

    // Move route: the body stays the same entity with all its records.
    try {
        auto coll = host::core::ObjectCollection::create();
        coll->add(body);
        auto moves = comp->features()->moveFeatures();
        auto input = moves->createInput2(coll);
        // A null input, a refused free move or a null feature ends the chain without an exception,
        // and control falls through to the copy route.
        if (input && input->defineAsFreeMove(turn) && moves->add(input)) {
            // The body is already turned here, so a failure to record has its own catch and still
            // returns true. Reaching the outer catch would start the copy route and turn the part
            // a second time, back to where it was.
            try {
                record_turn(body, attr_value(body, orvane::feature_kinds::NEST_ATTRIBUTE), axis_name);
            } catch (const std::exception& e) {
                log.info("Flip: %s was turned but the turn could not be recorded: %s", body->name(),
                         std::string(e.what()));
            }
            return true;
        }
    } catch (const std::exception&) {
        morvel::log::step_failed("Flip: turning a part in place");  // the copy route below
    }

    // Copy route: a turned copy in a base feature of its own takes over.
    std::string name;
    try {
        name = body->name();
    } catch (const std::exception&) {
        morvel::log::step_failed("Flip: reading the name of a part to copy");  // it is not turned
        return false;
    }
    Ptr<host::core::Material> material;
    Ptr<host::core::Appearance> appearance;
    try {
        material = body->material();
    } catch (const std::exception&) {
        log::step_failed("Flip: reading the material of " + name);  // not carried over
    }
    try {
        appearance = body->appearance();
    } catch (const std::exception&) {
        log::step_failed("Flip: reading the appearance of " + name);  // not carried over
    }
    std::string features, nest;
    try {
        features = attr_value(body, orvane::feature_kinds::FEATURES_ATTRIBUTE);
        nest = attr_value(body, orvane::feature_kinds::NEST_ATTRIBUTE);
    } catch (const std::exception&) {
        morvel::log::step_failed("Flip: reading the records of " + name);  // whatever was read is carried over
    }
    Ptr<BRepBody> copy;
    try {
        // The copy is a temporary body outside the design, so turning it leaves the original alone
        // until the swap below.
        auto tbm = host::fusion::TemporaryBRepManager::get();
        copy = tbm ? tbm->copy(body) : nullptr;
        if (!copy) {
            log.warning("Flip: %s could not be turned over: the host made no copy of it", name);
            return false;
        }
        tbm->transform(copy, turn);
    } catch (const std::exception&) {
        morvel::log::step_failed("Flip: turning a copy of " + name);  // it is not turned
        return false;
    }
    Ptr<host::fusion::BaseFeature> base;
    try {
        base = comp->features()->baseFeatures()->add();
        bool added = false;
        // The body is added between startEdit and finishEdit. The inner catch closes the edit
        // before passing the exception on, so the base feature is not left open on a failing add.
        base->startEdit();
        try {
            added = comp->bRepBodies()->add(copy, base) != nullptr;
        } catch (...) {
            base->finishEdit();
            throw;
        }
        base->finishEdit();
        if (!added) throw std::runtime_error("the turned copy could not be added");
        auto bodies = comp->bRepBodies();
        // `copy` is still the temporary body, so the one now in the design is fetched as the last
        // item. This relies on a new body being appended at the end.
        auto fresh = bodies->item(bodies->count() - 1);
        // Name, material, appearance and records are each set on their own, so one that fails
        // neither stops the others nor undoes the turn.
        morvel::log::best_effort("Flip: name", [&] { fresh->name(name); });
        if (material) morvel::log::best_effort("Flip: material", [&] { fresh->material(material); });
        if (appearance) morvel::log::best_effort("Flip: appearance", [&] { fresh->appearance(appearance); });
        if (!features.empty())
            morvel::log::best_effort("Flip: feature records", [&] { fresh->attributes()->add(GROUP, orvane::feature_kinds::FEATURES_ATTRIBUTE, features); });
        morvel::log::best_effort("Flip: nest record", [&] { record_turn(fresh, nest, axis_name); });
        // The old body is removed last. If anything fails before or at this step, the catch
        // deletes the copy and the part remains once, unturned, instead of twice or not at all.
        if (!comp->features()->removeFeatures()->add(body))
            throw std::runtime_error("the old body could not be removed");
        return true;
    } catch (const std::exception& e) {
        // The old body stands as it was; the copy goes with its own feature.
        log.info("Flip: %s could not be turned over: %s", name, std::string(e.what()));
        // `base` is null when creating the feature itself failed, and then there is nothing to
        // take back.
        if (base) morvel::log::best_effort("Flip: remove the unused copy", [&] { base->deleteMe(); });
        return false;
    }
}

// No open document, a product that is no design and a failing read all give null. The context-menu
// run then counts each stored token as failed.
Ptr<host::fusion::Design> _design(const Ptr<host::core::Application>& app) {
    try {
        auto doc = app->activeDocument();
        if (!doc) return nullptr;
        return host::fusion::Design::cast(doc->products()->itemByProductType("DesignProductType"));
    } catch (const std::exception&) {
        return nullptr;
    }
}

// With 3 and 1 the text is "Flipped 3 part(s)." and a second line for the one that failed; with no
// failures the second line is left out.
std::string summary_text(int flipped, int failed) {
    std::string s = util::format("Flipped %d part(s).", flipped);
    if (failed) s += util::format("\n%d part(s) could not be flipped.", failed);
    return s;
}

// ---------------------------------------------------------------------------
// Dialog

void FlipPieceCreatedHandler::notify(const Ptr<host::core::CommandCreatedEventArgs>& args) {
    morvel::log::guard("Flip nested piece dialog", [&] {
        auto cmd = args->command();
        morvel::docket::attach(cmd);
        // Starting another command while the dialog is open must not run this one, or parts would
        // be flipped without the user confirming.
        cmd->isExecutedWhenPreEmpted(false);
        // Leaving here means no inputs are built and no execute handler is connected, so the
        // command cannot flip anything.
        if (!morvel::mode_guard::require_hybrid(args)) return;
        morvel::log::best_effort("Flip dialog: size", [&] {
            cmd->setDialogMinimumSize(400, 280);
            cmd->setDialogInitialSize(430, 340);
        });
        auto inputs = cmd->commandInputs();
        inputs->addTextBoxCommandInput("flipInfo", "", INFO_TEXT, 4, true);
        morvel::log::best_effort("Flip dialog: full width", [&] {
            if (auto box = inputs->itemById("flipInfo")) box->isFullWidth(true);
        });
        auto sel = inputs->addSelectionInput("flipSel", "Nested Parts", "Select nested part bodies to flip");
        sel->addSelectionFilter("Bodies");
        // At least one selection is needed before the command can run; a maximum of 0 means no
        // upper limit.
        sel->setSelectionLimits(1, 0);
        auto exec = std::make_shared<FlipPieceExecuteHandler>();
        cmd->execute().add(exec);
        // The shared list holds a reference beyond this call, so the handler outlives the local
        // pointer and is there when the execute event fires.
        morvel::state::_handlers.push_back(exec);
    });
}

void FlipPieceExecuteHandler::notify(const Ptr<host::core::CommandEventArgs>& args) {
    morvel::log::guard("Flip nested piece", [&] {
        auto ui = host::core::Application::get()->userInterface();
        auto sel = host::core::SelectionCommandInput::cast(args->command()->commandInputs()->itemById("flipSel"));
        // All selections are resolved before the first body is turned, so `seen` spans the whole
        // run and no pick is read from a model that is already changing.
        std::vector<FlipTarget> targets;
        std::set<std::string> seen;
        if (sel) {
            for (int i = 0; i < sel->selectionCount(); ++i) {
                try {
                    _collect_part_occs(sel->selection(i)->entity(), targets, seen);
                } catch (const std::exception& e) {
                    morvel::log::get_logger().info("Flip: selection %d skipped: %s", i, std::string(e.what()));
                }
            }
        }
        if (targets.empty()) {
            ui->messageBox(NOTHING_TEXT, TITLE);
            return;
        }
        int flipped = 0, failed = 0;
        // The conditional picks which counter to raise, so the two always add up to the number of
        // targets.
        for (const auto& t : targets) (_flip_body(t.comp, t.body) ? flipped : failed) += 1;
        std::vector<std::string> warning;
        if (failed) warning.push_back(util::format("%d part(s) could not be flipped.", failed));
        morvel::log::finish(ui, TITLE, summary_text(flipped, failed), warning);
    });
}

// ---------------------------------------------------------------------------
// Context menu

void MorvelMarkingMenuHandler::notify(const Ptr<host::core::MarkingMenuEventArgs>& args) {
    morvel::log::guard("Morvel Flip context menu", [&] {
        try {
            auto ui = host::core::Application::get()->userInterface();
            // The entity under the cursor and the active selection often overlap; `seen` removes
            // the doubles when the candidates are resolved.
            std::vector<Ptr<host::core::Base>> candidates = args->selectedEntities();
            try {
                auto active = ui->activeSelections();
                for (std::size_t i = 0; i < active->count(); ++i) candidates.push_back(active->item(i)->entity());
            } catch (const std::exception&) {
                morvel::log::step_failed("Morvel Flip: reading the active selection");  // the event's own entities still count
            }
            std::vector<FlipTarget> targets;
            std::set<std::string> seen;
            for (const auto& c : candidates) _collect_part_occs(c, targets, seen);
            // Tokens are kept rather than body pointers, because the command runs in a later event
            // and looks the bodies up again.
            std::vector<std::string> tokens;
            for (const auto& t : targets) {
                try {
                    tokens.push_back(t.body->entityToken());
                } catch (const std::exception&) {
                    morvel::log::step_failed("Morvel Flip: a target's token");  // that target is not offered
                }
            }
            // Cleared when nothing qualifies, so that a later run never flips stale targets.
            morvel::state::_flip_now_tokens = tokens;
            if (tokens.empty()) return;
            auto def = ui->commandDefinitions()->itemById(FLIP_NOW_ID);
            if (!def) return;
            auto controls = args->linearMarkingMenu()->controls();
            // The tokens are stored by now, so a menu that already has the entry needs no second
            // one and still acts on the new targets.
            if (controls->itemById(FLIP_NOW_ID)) return;
            std::string first;
            try {
                if (controls->count() > 0) first = controls->item(0)->id();
            } catch (const std::exception&) {
                first.clear();
            }
            // The entry goes in front of the first control. With an empty menu, or a first id that
            // cannot be read, there is no anchor and it is simply added.
            if (!first.empty())
                controls->addCommand(def, first, true);
            else
                controls->addCommand(def);
        } catch (const std::exception& e) {
            morvel::log::get_logger().info("Morvel Flip menu handler error: %s", std::string(e.what()));
        }
    });
}

void FlipNowCreatedHandler::notify(const Ptr<host::core::CommandCreatedEventArgs>& args) {
    morvel::log::guard("Morvel Flip (context menu)", [&] {
        auto cmd = args->command();
        morvel::docket::attach(cmd);
        cmd->isExecutedWhenPreEmpted(false);
        auto exec = std::make_shared<FlipNowExecuteHandler>();
        cmd->execute().add(exec);
        morvel::state::_handlers.push_back(exec);
    });
}

void FlipNowExecuteHandler::notify(const Ptr<host::core::CommandEventArgs>&) {
    morvel::log::guard("Morvel Flip (context menu)", [&] {
        auto app = host::core::Application::get();
        auto ui = app->userInterface();
        const std::vector<std::string> tokens = morvel::state::_flip_now_tokens;
        // The list is copied, then cleared before any flip, so running the command again without
        // opening the menu finds no targets and cannot turn the same parts back.
        morvel::state::_flip_now_tokens = {};
        auto design = _design(app);
        int flipped = 0, failed = 0;
        std::set<std::string> handled;
        for (const auto& token : tokens) {
            try {
                Ptr<BRepBody> body;
                // One token can yield several entities; the first that is a body is used.
                if (design)
                    for (const auto& e : design->findEntityByToken(token))
                        if ((body = BRepBody::cast(e))) break;
                // A body that has gone since the menu opened, or a missing design, counts as a
                // failure so that the user is told.
                if (!body) {
                    ++failed;
                    continue;
                }
                body = native_of(body);
                // Two tokens may lead to one native body. The second is skipped and counted
                // neither as flipped nor as failed.
                if (!handled.insert(body->entityToken()).second) continue;
                (_flip_body(body->parentComponent(), body) ? flipped : failed) += 1;
            } catch (const std::exception&) {
                ++failed;
            }
        }
        // A full success is only logged. With 2 flipped and 1 failed the box shows both counts;
        // with nothing flipped and nothing failed it shows 0 and the hint on what to select.
        if (failed || !flipped) {
            std::string tail = failed ? util::format("\n%d could not be flipped.", failed)
                                      : std::string("\n\nSelect nested parts created by Generate Cut List, then right-click.");
            ui->messageBox(util::format("Flipped %d part(s).", flipped) + tail, TITLE);
        }
        morvel::log::get_logger().info("Morvel Flip (context menu): %d flipped, %d failed", flipped, failed);
    });
}

}  // namespace morvel::turnover_tool
