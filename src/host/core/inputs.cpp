/*
 * Implements the inputs of a command dialog for a host model that tests can drive. The add
 * functions check their arguments and go through add_input, which claims the id with the command
 * and links the input to its collection; groups, tabs and tables then get a child collection, so
 * the inputs form a tree. API members call enter first, and its result may refuse the call or
 * replace the answer, while the user_set, user_pick, raw and dump_fields members work on the
 * fields directly. Value inputs hold centimetres or radians and apply units when text is read or
 * shown. Deletion tears down children before their parent.
 */
#include "host/core/inputs.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "host/core/command.h"
#include "host/core/geometry.h"
#include "host/core/fault_helpers.h"
#include "host/core/controls.h"
#include "util/format.h"
#include "host/core/ui_dump.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace host::core {

using detail::nulled;
using detail::refused;
using detail::valued;

namespace {

// Centimetres per unit of a length unit text; 0 for "" and for a unit that is not a length.
double cm_per_unit(std::string_view unit) {
    // Callers test the result with > 0, so a unit added here with a positive factor is at once
    // accepted by known_unit, evaluate_expression and display_factor. Matching is exact: "MM"
    // gives 0.
    if (unit == "mm") return 0.1;
    if (unit == "cm") return 1.0;
    if (unit == "m") return 100.0;
    if (unit == "in") return 2.54;
    if (unit == "ft") return 30.48;
    return 0.0;
}

// "18 mm", "1.8", "2 in" into centimetres for a length unit (a bare number is
// taken in default_unit), or the plain number when default_unit is "".
double evaluate_expression(std::string_view expression, std::string_view default_unit) {
    // The stripped copy also supplies the terminating null that strtod needs and a string_view
    // does not promise.
    std::string text = util::strip(expression);
    // Builds the one error used for each kind of bad text; it quotes the expression as given,
    // before stripping.
    auto bad = [&]() -> HostError {
        return HostError(ErrorKind::InvalidArgument, "'" + std::string(expression) + "' is not a value");
    };
    if (text.empty()) throw bad();
    const char* begin = text.c_str();
    char* end = nullptr;
    double number = std::strtod(begin, &end);
    // No progress means there was no number. The finite check is needed because strtod itself
    // accepts "inf" and "nan" and turns "1e999" into infinity.
    if (end == begin || !std::isfinite(number)) throw bad();
    // Whatever follows the number counts as the unit, so "1..2" parses as 1 with the unit ".2" and
    // ends at the last throw.
    std::string unit = util::strip(std::string_view(end));
    double default_cm = cm_per_unit(default_unit);
    if (unit.empty()) {
        // A bare number takes the default unit: "18" in a mm input gives 18 * 0.1 = 1.8 cm. For
        // "deg", "90" becomes about 1.5708 radians, and for "rad" or "" the number is returned as
        // it is.
        if (default_cm > 0) return number * default_cm;
        if (default_unit == "deg") return number * M_PI / 180.0;
        return number;
    }
    double cm = cm_per_unit(unit);
    if (cm > 0) {
        // A length typed into an angle input is refused. With an empty default unit it is accepted
        // and yields centimetres, so "18 mm" gives 1.8.
        if (default_cm <= 0 && !default_unit.empty()) throw bad();
        return number * cm;
    }
    // The two angle units may stand in for each other: "180 deg" in a rad input gives about
    // 3.14159. In a length or unitless input an angle falls through to the throw.
    if (unit == "deg" && (default_unit == "deg" || default_unit == "rad")) return number * M_PI / 180.0;
    if (unit == "rad" && (default_unit == "deg" || default_unit == "rad")) return number;
    throw bad();
}


// Ten significant digits drop the rounding tail that a unit conversion can leave, so a displayed
// number stays short.
std::string number_text(double x) { return util::format("%.10g", x); }

std::string qtext(std::string_view s) { return util::repr(s); }

// Cuts at the last "::", so "a::b::C" gives "C"; a text without "::" comes back whole.
std::string class_suffix(const std::string& type) {
    auto pos = type.rfind("::");
    return pos == std::string::npos ? type : type.substr(pos + 2);
}

// The entity kinds each selection filter admits (by the last part of objectType()).
const std::vector<std::pair<std::string, std::vector<std::string>>>& filter_table() {
    // Built once, on first use. The names on the left are the ones addSelectionFilter accepts; the
    // kinds on the right are compared exactly with class_suffix, so a new entity class is admitted
    // under a filter only after it is listed here.
    static const std::vector<std::pair<std::string, std::vector<std::string>>> t = {
        {"Bodies", {"BRepBody", "MeshBody"}},
        {"SolidBodies", {"BRepBody"}},
        {"Occurrences", {"Occurrence"}},
        {"Profiles", {"Profile"}},
        {"PlanarFaces", {"BRepFace"}},
        {"ConstructionPlanes", {"ConstructionPlane"}},
        {"SketchPoints", {"SketchPoint"}},
        {"ConstructionPoints", {"ConstructionPoint"}},
        {"Vertices", {"BRepVertex"}},
    };
    return t;
}

// Turns stored text box markup into plain text in one pass: br tags become line breaks, other tags
// are dropped while the text between them stays, and a fixed set of entities is decoded.
// "<b>Hi</b><br>you" gives "Hi", a line break and "you".
std::string html_to_plain(std::string_view html) {
    std::string out;
    std::size_t i = 0;
    while (i < html.size()) {
        char c = html[i];
        if (c == '<') {
            // A "<" without a closing ">" is not a tag, so it and the rest of the text are kept as
            // they stand.
            auto close = html.find('>', i);
            if (close == std::string_view::npos) {
                out.append(html.substr(i));
                break;
            }
            // Stripping and lowering first lets "<BR />" and "< br >" match too.
            std::string tag = util::lower(util::strip(html.substr(i + 1, close - i - 1)));
            if (tag == "br" || tag == "br/" || tag == "br /") out += '\n';
            i = close + 1;
        } else if (c == '&') {
            static const std::vector<std::pair<std::string_view, std::string_view>> ents = {
                {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}, {"&nbsp;", " "}};
            bool done = false;
            // A decoded entity is skipped whole and its result is not scanned again, so "&amp;lt;"
            // becomes "&lt;" and not "<".
            for (auto& [e, r] : ents) {
                if (html.substr(i, e.size()) == e) {
                    out.append(r);
                    i += e.size();
                    done = true;
                    break;
                }
            }
            // An ampersand that starts no listed entity is ordinary text; stepping one character
            // keeps the loop moving.
            if (!done) {
                out += c;
                ++i;
            }
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Escapes what html_to_plain would otherwise read as markup, so plain text survives the round
// trip: "a<b" is stored as "a&lt;b" and read back as "a<b". Going character by character, the
// ampersands it adds are not escaped a second time.
std::string plain_to_html(std::string_view plain) {
    std::string out;
    for (char c : plain) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\n': out += "<br>"; break;
            default: out += c;
        }
    }
    return out;
}

// The empty unit is valid and means a plain number.
bool known_unit(std::string_view unit) {
    return unit.empty() || cm_per_unit(unit) > 0 || unit == "deg" || unit == "rad";
}

// The factor from the stored value to the displayed number.
double display_factor(std::string_view unit) {
    // The inverse of what evaluate_expression applies: 1.8 cm in mm is 1.8 * (1 / 0.1) = 18, and a
    // stored pi / 2 shows as 90 in deg. Radians and plain numbers use 1.
    double c = cm_per_unit(unit);
    if (c > 0) return 1.0 / c;
    if (unit == "deg") return 180.0 / M_PI;
    return 1.0;
}

}  // namespace

// --- CommandInputs ----------------------------------------------------------

template <class T, class... A>
Ptr<T> CommandInputs::add_input(std::string_view member, std::string_view id, std::string_view name, A&&... args) {
    // The shared path of the add functions. The extra arguments go to the constructor of T, while
    // id, name and links are set afterwards by attach. It returns null when the entry check says
    // so, and callers that go on to use the input must test for that.
    auto f = detail::enter_as(*this, member, id);
    // The command is held weakly, so it may be gone by now. This is tested before the null answer,
    // so a closed command throws in either case.
    auto cmd = command_.lock();
    if (!cmd) throw HostError(ErrorKind::InvalidObject, std::string(member) + ": the command is closed");
    if (nulled(f)) return nullptr;
    auto input = std::make_shared<T>(std::forward<A>(args)...);
    // The id is claimed before the input is linked and listed; if the claim throws, the collection
    // is left unchanged.
    cmd->claim_id(std::string(id), input);
    input->attach(cmd, std::static_pointer_cast<CommandInputs>(shared_from_this()), std::string(id), std::string(name));
    inputs_.push_back(input);
    return input;
}

// Does the entry check once and leaves the recursive search to find, which makes no entry call for
// the nested collections.
Ptr<CommandInput> CommandInputs::itemById(std::string_view id) const {
    if (nulled(detail::enter_as(*this, "CommandInputs::itemById", id))) return nullptr;
    return find(id);
}

Ptr<CommandInput> CommandInputs::find(std::string_view id) const {
    // Depth-first: an input is compared before its children, and its children before its next
    // sibling. An input inside a group or table can therefore be found from the top collection.
    for (const auto& in : inputs_) {
        if (in->test_name() == id) return in;
        if (auto kids = in->child_inputs()) {
            if (auto hit = kids->find(id)) return hit;
        }
    }
    return nullptr;
}

std::size_t CommandInputs::count() const {
    // When the entry result carries a value, it is returned in place of the real count.
    if (auto v = valued<std::size_t>(enter("CommandInputs::count"))) return *v;
    return inputs_.size();
}

Ptr<CommandInput> CommandInputs::item(std::size_t i) const {
    if (nulled(enter("CommandInputs::item"))) return nullptr;
    // Counts direct members; inputs inside groups belong to the group's own collection. An index
    // past the end gives null.
    return i < inputs_.size() ? inputs_[i] : nullptr;
}

Ptr<Command> CommandInputs::command() const {
    enter("CommandInputs::command");
    // Null once the command is gone, as the collection does not keep it alive.
    return command_.lock();
}

void CommandInputs::remove_item(const CommandInput* input) {
    // Matches by address and drops this collection's reference, which may be the last one. A
    // caller that still uses the input afterwards must hold its own, as deleteMe does.
    inputs_.erase(std::remove_if(inputs_.begin(), inputs_.end(), [&](const Ptr<CommandInput>& p) { return p.get() == input; }),
                  inputs_.end());
}

Ptr<ValueCommandInput> CommandInputs::addValueInput(std::string_view id, std::string_view name, std::string_view unitType,
                                                    const Ptr<ValueInput>& initialValue) {
    // Unit and initial value are checked before add_input, so a bad call claims no id.
    if (!known_unit(unitType))
        throw HostError(ErrorKind::InvalidArgument, "addValueInput: unknown unit '" + std::string(unitType) + "'");
    if (!initialValue) throw HostError(ErrorKind::InvalidArgument, "addValueInput: no initial value");
    // A real value is taken as already stored in centimetres or radians, while text is read in
    // unitType. For a mm input, the real 1.8 shows as 18 mm, but the string "1.8" means 1.8 mm and
    // is stored as 0.18.
    double v = initialValue->valueType() == ValueInputTypes::RealValueInputType ? initialValue->realValue() : evaluate_expression(initialValue->stringValue(), unitType);
    return add_input<ValueCommandInput>("CommandInputs::addValueInput", id, name, std::string(unitType), v);
}

Ptr<IntegerSpinnerCommandInput> CommandInputs::addIntegerSpinnerCommandInput(std::string_view id, std::string_view name,
                                                                             int min, int max, int spinStep, int initialValue) {
    // Must come before the clamp, since std::clamp is undefined when the bounds are reversed.
    if (min > max) throw HostError(ErrorKind::InvalidArgument, "addIntegerSpinnerCommandInput: minimum above maximum");
    if (initialValue < min || initialValue > max) {
        // The test profile picks the behaviour for a start value outside the range: "refuse"
        // throws, and otherwise it is pulled to the nearer bound, so 12 in 0..10 starts at 10.
        const auto& p = test::profile();
        if (p.contains("spinner_initial") && p["spinner_initial"] == "refuse")
            throw HostError(ErrorKind::Refused, "addIntegerSpinnerCommandInput: the initial value is outside the range");
        initialValue = std::clamp(initialValue, min, max);
    }
    return add_input<IntegerSpinnerCommandInput>("CommandInputs::addIntegerSpinnerCommandInput", id, name, min, max,
                                                 spinStep, initialValue);
}

Ptr<FloatSpinnerCommandInput> CommandInputs::addFloatSpinnerCommandInput(std::string_view id, std::string_view name,
                                                                         std::string_view unitType, double min, double max,
                                                                         double spinStep, double initialValue) {
    // The unit is checked and stored but not applied: the bounds, the step and the initial value
    // are kept as the caller gave them.
    if (!known_unit(unitType))
        throw HostError(ErrorKind::InvalidArgument, "addFloatSpinnerCommandInput: unknown unit '" + std::string(unitType) + "'");
    if (min > max) throw HostError(ErrorKind::InvalidArgument, "addFloatSpinnerCommandInput: minimum above maximum");
    // The same choice as for the integer spinner: refuse or clamp, by profile.
    if (initialValue < min || initialValue > max) {
        const auto& p = test::profile();
        if (p.contains("spinner_initial") && p["spinner_initial"] == "refuse")
            throw HostError(ErrorKind::Refused, "addFloatSpinnerCommandInput: the initial value is outside the range");
        initialValue = std::clamp(initialValue, min, max);
    }
    return add_input<FloatSpinnerCommandInput>("CommandInputs::addFloatSpinnerCommandInput", id, name,
                                               std::string(unitType), min, max, spinStep, initialValue);
}

Ptr<BoolValueCommandInput> CommandInputs::addBoolValueInput(std::string_view id, std::string_view name, bool isCheckBox,
                                                            std::string_view resourceFolder, bool initialValue) {
    // isCheckBox decides how the input reacts later: a check box holds either state, while a
    // button is set by a press and reset by code.
    return add_input<BoolValueCommandInput>("CommandInputs::addBoolValueInput", id, name, isCheckBox,
                                            std::string(resourceFolder), initialValue);
}

Ptr<StringValueCommandInput> CommandInputs::addStringValueInput(std::string_view id, std::string_view name,
                                                                std::string_view initialValue) {
    return add_input<StringValueCommandInput>("CommandInputs::addStringValueInput", id, name, std::string(initialValue));
}

Ptr<TextBoxCommandInput> CommandInputs::addTextBoxCommandInput(std::string_view id, std::string_view name,
                                                               std::string_view formattedText, int numRows, bool isReadOnly) {
    return add_input<TextBoxCommandInput>("CommandInputs::addTextBoxCommandInput", id, name, std::string(formattedText),
                                          numRows, isReadOnly);
}

Ptr<DropDownCommandInput> CommandInputs::addDropDownCommandInput(std::string_view id, std::string_view name,
                                                                 DropDownStyles style) {
    return add_input<DropDownCommandInput>("CommandInputs::addDropDownCommandInput", id, name, style);
}

Ptr<SelectionCommandInput> CommandInputs::addSelectionInput(std::string_view id, std::string_view name, std::string_view prompt) {
    return add_input<SelectionCommandInput>("CommandInputs::addSelectionInput", id, name, std::string(prompt));
}

Ptr<GroupCommandInput> CommandInputs::addGroupCommandInput(std::string_view id, std::string_view name) {
    auto g = add_input<GroupCommandInput>("CommandInputs::addGroupCommandInput", id, name);
    // The child collection is handed the group itself, so it can be made only once the group
    // exists. A null from add_input is passed on without children.
    if (g) g->set_children(std::make_shared<CommandInputs>(command_, g));
    return g;
}

Ptr<TabCommandInput> CommandInputs::addTabCommandInput(std::string_view id, std::string_view name,
                                                       std::string_view resourceFolder) {
    auto t = add_input<TabCommandInput>("CommandInputs::addTabCommandInput", id, name, std::string(resourceFolder));
    if (t) t->set_children(std::make_shared<CommandInputs>(command_, t));
    return t;
}

Ptr<ImageCommandInput> CommandInputs::addImageCommandInput(std::string_view id, std::string_view name,
                                                           std::string_view imageFile) {
    // With the error code overload, a path that cannot be examined counts as having no file
    // instead of raising a filesystem exception. A directory is turned down too.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::path(std::string(imageFile)), ec))
        throw HostError(ErrorKind::InvalidArgument, "addImageCommandInput: no image file at '" + std::string(imageFile) + "'");
    return add_input<ImageCommandInput>("CommandInputs::addImageCommandInput", id, name, std::string(imageFile));
}

Ptr<TableCommandInput> CommandInputs::addTableCommandInput(std::string_view id, std::string_view name, int numberOfColumns,
                                                           std::string_view columnRatio) {
    // Columns run from 0 to numberOfColumns - 1, so with none addCommandInput could place nothing.
    if (numberOfColumns < 1) throw HostError(ErrorKind::InvalidArgument, "addTableCommandInput: a table needs a column");
    auto t = add_input<TableCommandInput>("CommandInputs::addTableCommandInput", id, name, numberOfColumns,
                                          std::string(columnRatio));
    // Inputs meant for cells must be created in this collection; addCommandInput rejects those
    // from elsewhere.
    if (t) t->set_children(std::make_shared<CommandInputs>(command_, t));
    return t;
}

// --- CommandInput -----------------------------------------------------------

Ptr<CommandInput> CommandInput::cast(const Ptr<Base>& p) { return std::dynamic_pointer_cast<CommandInput>(p); }

// Called by add_input straight after construction. Both links are weak: the collection owns the
// input, so a strong link back would form a cycle that keeps both alive.
void CommandInput::attach(std::weak_ptr<Command> cmd, std::weak_ptr<CommandInputs> parent, std::string id, std::string name) {
    command_ = std::move(cmd);
    parent_ = std::move(parent);
    id_ = std::move(id);
    name_ = std::move(name);
}

std::string CommandInput::id() const {
    // The entry result is dropped here, so it cannot replace the answer. Getters that wrap it in
    // valued or nulled can have theirs replaced.
    enter("CommandInput::id");
    return id_;
}
std::string CommandInput::name() const {
    enter("CommandInput::name");
    return name_;
}
bool CommandInput::isVisible() const {
    if (auto v = valued<bool>(enter("CommandInput::isVisible"))) return *v;
    return visible_;
}
bool CommandInput::isVisible(bool visible) {
    // The setter pattern used throughout: a refused call returns false before any field is
    // touched.
    if (refused(enter("CommandInput::isVisible"))) return false;
    visible_ = visible;
    return true;
}
bool CommandInput::isEnabled() const {
    enter("CommandInput::isEnabled");
    return enabled_;
}
bool CommandInput::isEnabled(bool enabled) {
    if (refused(enter("CommandInput::isEnabled"))) return false;
    enabled_ = enabled;
    return true;
}
std::string CommandInput::tooltip() const {
    enter("CommandInput::tooltip");
    return tooltip_;
}
bool CommandInput::tooltip(std::string_view text) {
    if (refused(enter("CommandInput::tooltip"))) return false;
    tooltip_ = std::string(text);
    return true;
}
std::string CommandInput::tooltipDescription() const {
    enter("CommandInput::tooltipDescription");
    return tooltip_description_;
}
bool CommandInput::tooltipDescription(std::string_view text) {
    if (refused(enter("CommandInput::tooltipDescription"))) return false;
    tooltip_description_ = std::string(text);
    return true;
}
bool CommandInput::isFullWidth() const {
    enter("CommandInput::isFullWidth");
    return full_width_;
}
bool CommandInput::isFullWidth(bool full) {
    if (refused(enter("CommandInput::isFullWidth"))) return false;
    full_width_ = full;
    return true;
}
Ptr<Command> CommandInput::parentCommand() const {
    if (nulled(enter("CommandInput::parentCommand"))) return nullptr;
    return command_.lock();
}
Ptr<CommandInput> CommandInput::parentCommandInput() const {
    if (nulled(enter("CommandInput::parentCommandInput"))) return nullptr;
    auto p = parent_.lock();
    // The parent is found through the collection: its owner is the group, tab or table that holds
    // it. An input without such an owner gives null.
    return p ? p->owner() : nullptr;
}

bool CommandInput::effectively_visible() const {
    // An input shows only if it and all its containers are visible, so a visible field inside a
    // hidden group gives false. The walk ends at a collection without an owner.
    if (!visible_) return false;
    auto p = parent_.lock();
    auto owner = p ? p->owner() : nullptr;
    return owner ? owner->effectively_visible() : true;
}

// Tears down an input and all below it, but does not take it out of its parent's list. The callers
// do that with remove_item: deleteMe here, and clear and deleteRow in the table.
void CommandInput::destroy_tree() {
    if (auto kids = child_inputs()) {
        // Works on a copy of the list, which keeps the children alive and the loop steady while
        // they are torn down.
        auto items = kids->items();
        for (const auto& k : items) k->destroy_tree();
        kids->invalidate();
    }
    // The hook runs while the input is still valid and its id still claimed. Releasing the id
    // needs the command, so that step is skipped when the command is gone.
    on_destroy();
    if (auto cmd = command_.lock()) cmd->release_id(id_);
    invalidate();
}

bool CommandInput::deleteMe() {
    if (refused(enter("CommandInput::deleteMe"))) return false;
    // Holds the object alive: remove_item below may drop the last other reference while this
    // method is still running.
    auto self = shared_from_this();
    auto parent = parent_.lock();
    destroy_tree();
    if (parent) {
        parent->remove_item(this);
        // A table tracks its inputs a second time, by cell, so the cell entry has to be cleared as
        // well as the list entry.
        if (auto table = std::dynamic_pointer_cast<TableCommandInput>(parent->owner())) table->forget(this);
    }
    return true;
}

// Reports a change through the command; with the command gone there is nobody to tell and the call
// does nothing.
void CommandInput::user_changed() {
    auto cmd = command_.lock();
    if (!cmd) return;
    auto self = std::static_pointer_cast<CommandInput>(shared_from_this());
    cmd->fire_input_changed(self, true);
}

// --- value inputs -----------------------------------------------------------

Ptr<ValueCommandInput> ValueCommandInput::cast(const Ptr<Base>& p) { return std::dynamic_pointer_cast<ValueCommandInput>(p); }

double ValueCommandInput::value() const {
    if (auto v = valued<double>(enter("ValueCommandInput::value"))) return *v;
    return value_;
}
bool ValueCommandInput::value(double v) {
    if (refused(enter("ValueCommandInput::value"))) return false;
    // NaN and infinity are turned down with false and the old value stays.
    if (!std::isfinite(v)) return false;
    value_ = v;
    return true;
}
std::string ValueCommandInput::unitType() const {
    enter("ValueCommandInput::unitType");
    return unit_;
}
bool ValueCommandInput::unitType(std::string_view unit) {
    if (refused(enter("ValueCommandInput::unitType"))) return false;
    if (!known_unit(unit)) return false;
    // A length input stays a length input.
    if ((cm_per_unit(unit_) > 0) != (cm_per_unit(unit) > 0)) return false;
    // The stored value is not converted, since it does not depend on the display unit: 1.8 cm
    // reads "18 mm" before the change and "0.7086614173 in" after it.
    unit_ = std::string(unit);
    return true;
}
std::string ValueCommandInput::expression() const {
    enter("ValueCommandInput::expression");
    return expression_raw();
}
std::string ValueCommandInput::expression_raw() const {
    // The text is rebuilt from the value on each read, so what was typed is not kept: "1.8 cm"
    // entered in a mm input reads back as "18 mm". Being separate from expression, it also serves
    // dump_fields without an entry call.
    std::string n = number_text(value_ * display_factor(unit_));
    return unit_.empty() ? n : n + " " + unit_;
}
bool ValueCommandInput::expression(std::string_view text) {
    if (refused(enter("ValueCommandInput::expression"))) return false;
    // Bad text gives false and not an exception. The evaluation throws before the assignment, so
    // the old value survives.
    try {
        value_ = evaluate_expression(text, unit_);
    } catch (const HostError&) {
        return false;
    }
    return true;
}
bool ValueCommandInput::isValidExpression() const {
    enter("ValueCommandInput::isValidExpression");
    // Looks at the stored value, not at a text: expression and value let no non-finite number in,
    // but user_set stores whatever it is given.
    return std::isfinite(value_);
}
void ValueCommandInput::user_set(double v) { value_ = v; }
std::string ValueCommandInput::dump_fields() const {
    return "unit=" + qtext(unit_) + " value=" + util::repr(value_) + " expression=" + qtext(expression_raw());
}

Ptr<IntegerSpinnerCommandInput> IntegerSpinnerCommandInput::cast(const Ptr<Base>& p) {
    return std::dynamic_pointer_cast<IntegerSpinnerCommandInput>(p);
}
int IntegerSpinnerCommandInput::value() const {
    if (auto v = valued<int>(enter("IntegerSpinnerCommandInput::value"))) return *v;
    return value_;
}
bool IntegerSpinnerCommandInput::value(int v) {
    if (refused(enter("IntegerSpinnerCommandInput::value"))) return false;
    // Out of range is refused here, not clamped as a start value may be. Both bounds are allowed
    // values.
    if (v < min_ || v > max_) return false;
    value_ = v;
    return true;
}
int IntegerSpinnerCommandInput::minimumValue() const {
    enter("IntegerSpinnerCommandInput::minimumValue");
    return min_;
}
int IntegerSpinnerCommandInput::maximumValue() const {
    enter("IntegerSpinnerCommandInput::maximumValue");
    return max_;
}
int IntegerSpinnerCommandInput::spinStep() const {
    enter("IntegerSpinnerCommandInput::spinStep");
    return step_;
}
// The driver's way in. It throws where the API setter returns false, so a test that enters an
// impossible value stops there.
void IntegerSpinnerCommandInput::user_set(int v) {
    if (v < min_ || v > max_)
        throw HostError(ErrorKind::InvalidArgument, "the spinner '" + id_ + "' takes " + std::to_string(min_) + ".." + std::to_string(max_));
    value_ = v;
}
std::string IntegerSpinnerCommandInput::dump_fields() const {
    return "value=" + std::to_string(value_) + " range=" + std::to_string(min_) + ".." + std::to_string(max_) +
           " step=" + std::to_string(step_);
}

Ptr<FloatSpinnerCommandInput> FloatSpinnerCommandInput::cast(const Ptr<Base>& p) {
    return std::dynamic_pointer_cast<FloatSpinnerCommandInput>(p);
}
double FloatSpinnerCommandInput::value() const {
    if (auto v = valued<double>(enter("FloatSpinnerCommandInput::value"))) return *v;
    return value_;
}
bool FloatSpinnerCommandInput::value(double v) {
    if (refused(enter("FloatSpinnerCommandInput::value"))) return false;
    // Written as "not inside" on purpose: comparisons with NaN are false, so NaN is refused,
    // whereas testing v < min_ || v > max_ would let it through.
    if (!(v >= min_ && v <= max_)) return false;
    value_ = v;
    return true;
}
double FloatSpinnerCommandInput::minimumValue() const {
    enter("FloatSpinnerCommandInput::minimumValue");
    return min_;
}
double FloatSpinnerCommandInput::maximumValue() const {
    enter("FloatSpinnerCommandInput::maximumValue");
    return max_;
}
double FloatSpinnerCommandInput::spinStep() const {
    enter("FloatSpinnerCommandInput::spinStep");
    return step_;
}
std::string FloatSpinnerCommandInput::unitType() const {
    enter("FloatSpinnerCommandInput::unitType");
    return unit_;
}
void FloatSpinnerCommandInput::user_set(double v) {
    // The same NaN-proof form as in the API setter, but with a throw, as for the integer spinner.
    if (!(v >= min_ && v <= max_)) throw HostError(ErrorKind::InvalidArgument, "the spinner '" + id_ + "' is out of range");
    value_ = v;
}
std::string FloatSpinnerCommandInput::dump_fields() const {
    return "unit=" + qtext(unit_) + " value=" + util::repr(value_) + " range=" + util::repr(min_) + ".." + util::repr(max_) +
           " step=" + util::repr(step_);
}

// --- bool, string, text -----------------------------------------------------

Ptr<BoolValueCommandInput> BoolValueCommandInput::cast(const Ptr<Base>& p) {
    return std::dynamic_pointer_cast<BoolValueCommandInput>(p);
}
bool BoolValueCommandInput::value() const {
    if (auto v = valued<bool>(enter("BoolValueCommandInput::value"))) return *v;
    return value_;
}
bool BoolValueCommandInput::value(bool v) {
    if (refused(enter("BoolValueCommandInput::value"))) return false;
    value_ = v;
    // Resetting a button to false queues a change event for it with the command. Setting a check
    // box, or setting a button to true, queues nothing.
    if (!check_box_ && !v) {
        if (auto cmd = command_.lock()) cmd->queue_input_changed(std::static_pointer_cast<CommandInput>(shared_from_this()));
    }
    return true;
}
bool BoolValueCommandInput::isCheckBox() const {
    enter("BoolValueCommandInput::isCheckBox");
    return check_box_;
}
std::string BoolValueCommandInput::resourceFolder() const {
    enter("BoolValueCommandInput::resourceFolder");
    return folder_;
}
std::string BoolValueCommandInput::text() const {
    enter("BoolValueCommandInput::text");
    return text_;
}
bool BoolValueCommandInput::text(std::string_view caption) {
    if (refused(enter("BoolValueCommandInput::text"))) return false;
    // Refusal takes two forms: the entry check gives false, while this profile flag throws. The
    // caption is unchanged in both.
    if (test::profile_flag("button_text_refused"))
        throw HostError(ErrorKind::Refused, "BoolValueCommandInput::text: the host refused the caption");
    text_ = std::string(caption);
    return true;
}
// Pressing a button sets it to true whatever v says; a check box takes v.
void BoolValueCommandInput::user_set(bool v) { value_ = check_box_ ? v : true; }
std::string BoolValueCommandInput::dump_fields() const {
    std::string s = std::string("value=") + host::test::flag_text(value_);
    // Caption and folder appear only when set, which keeps the dump short for plain check boxes.
    if (!text_.empty()) s += " text=" + qtext(text_);
    if (!folder_.empty()) s += " resourceFolder=" + qtext(folder_);
    return s;
}

Ptr<StringValueCommandInput> StringValueCommandInput::cast(const Ptr<Base>& p) {
    return std::dynamic_pointer_cast<StringValueCommandInput>(p);
}
std::string StringValueCommandInput::value() const {
    enter("StringValueCommandInput::value");
    return value_;
}
bool StringValueCommandInput::value(std::string_view v) {
    if (refused(enter("StringValueCommandInput::value"))) return false;
    value_ = std::string(v);
    return true;
}
bool StringValueCommandInput::isPassword() const {
    enter("StringValueCommandInput::isPassword");
    return password_;
}
bool StringValueCommandInput::isPassword(bool on) {
    if (refused(enter("StringValueCommandInput::isPassword"))) return false;
    password_ = on;
    return true;
}
bool StringValueCommandInput::isReadOnly() const {
    enter("StringValueCommandInput::isReadOnly");
    return read_only_;
}
bool StringValueCommandInput::isReadOnly(bool on) {
    if (refused(enter("StringValueCommandInput::isReadOnly"))) return false;
    read_only_ = on;
    return true;
}
void StringValueCommandInput::user_set(std::string_view v) {
    // Read-only binds the user, not the code: the API setter value does not look at the flag.
    if (read_only_) throw HostError(ErrorKind::Refused, "the string input '" + id_ + "' is read-only");
    value_ = std::string(v);
}
std::string StringValueCommandInput::dump_fields() const {
    // A password is dumped as asterisks, counted with utf8_length and not by bytes, so a letter
    // stored in several bytes adds one.
    std::string shown = password_ ? std::string(util::utf8_length(value_), '*') : value_;
    std::string s = "value=" + qtext(shown);
    if (password_) s += " password=yes";
    if (read_only_) s += " readOnly=yes";
    return s;
}

Ptr<TextBoxCommandInput> TextBoxCommandInput::cast(const Ptr<Base>& p) { return std::dynamic_pointer_cast<TextBoxCommandInput>(p); }
std::string TextBoxCommandInput::text() const {
    enter("TextBoxCommandInput::text");
    // The markup in html_ is the single stored form; plain text is derived on each read, so bold
    // or similar tags are lost in this view but stay in formattedText.
    return html_to_plain(html_);
}
bool TextBoxCommandInput::text(std::string_view plain) {
    if (refused(enter("TextBoxCommandInput::text"))) return false;
    // The text is escaped on the way in, so "<b>" set here is shown literally. Markup has to go
    // through formattedText, which stores its argument as it is.
    html_ = plain_to_html(plain);
    return true;
}
std::string TextBoxCommandInput::formattedText() const {
    enter("TextBoxCommandInput::formattedText");
    return html_;
}
bool TextBoxCommandInput::formattedText(std::string_view html) {
    if (refused(enter("TextBoxCommandInput::formattedText"))) return false;
    html_ = std::string(html);
    return true;
}
int TextBoxCommandInput::numRows() const {
    enter("TextBoxCommandInput::numRows");
    return rows_;
}
bool TextBoxCommandInput::numRows(int rows) {
    if (refused(enter("TextBoxCommandInput::numRows"))) return false;
    // A text box has at least one row; zero or less gives false and keeps the old count.
    if (rows < 1) return false;
    rows_ = rows;
    return true;
}
bool TextBoxCommandInput::isReadOnly() const {
    enter("TextBoxCommandInput::isReadOnly");
    return read_only_;
}
void TextBoxCommandInput::user_set(std::string_view plain) {
    // As with the string input, the flag stops the user while the API setters still write.
    if (read_only_) throw HostError(ErrorKind::Refused, "the text box '" + id_ + "' is read-only");
    html_ = plain_to_html(plain);
}
std::string TextBoxCommandInput::dump_fields() const {
    // Dumps the stored markup, not the plain view, so a line break appears as <br>.
    return "rows=" + std::to_string(rows_) + " readOnly=" + host::test::flag_text(read_only_) + " text=" + qtext(html_);
}

// --- drop-downs -------------------------------------------------------------

std::string ListItem::name() const {
    enter("ListItem::name");
    return name_;
}
bool ListItem::name(std::string_view n) {
    if (refused(enter("ListItem::name"))) return false;
    name_ = std::string(n);
    return true;
}
bool ListItem::isSelected() const {
    if (auto v = valued<bool>(enter("ListItem::isSelected"))) return *v;
    return selected_;
}
bool ListItem::isSelected(bool on) {
    if (refused(enter("ListItem::isSelected"))) return false;
    auto owner = owner_.lock();
    // In a single-choice list the other items are cleared before this one is set. Switching an
    // item off touches no other, so such a list can end up with nothing selected.
    if (on && owner && owner->single_choice()) owner->select_only(this);
    selected_ = on;
    return true;
}
std::string ListItem::icon() const {
    enter("ListItem::icon");
    return icon_;
}
int ListItem::index() const {
    enter("ListItem::index");
    auto owner = owner_.lock();
    // Looked up on each call, so it shifts when an earlier item is deleted. It is -1 when the list
    // is gone or no longer holds the item.
    return owner ? owner->index_of(this) : -1;
}
bool ListItem::deleteMe() {
    if (refused(enter("ListItem::deleteMe"))) return false;
    // Keeps the item alive for invalidate, as the list may hold the last other reference.
    auto keep = shared_from_this();
    if (auto owner = owner_.lock()) owner->remove_item(this);
    invalidate();
    return true;
}

Ptr<ListItem> ListItems::add(std::string_view name, bool isSelected, std::string_view icon) {
    auto f = detail::enter_as(*this, "ListItems::add", name);
    if (nulled(f)) return nullptr;
    // An empty icon means no icon and skips the checks. Otherwise the folder must hold both sizes;
    // with the error code overload an unreadable path counts as a missing file.
    if (!icon.empty()) {
        if (test::profile_flag("icon_folders_refused"))
            throw HostError(ErrorKind::Refused, "ListItems::add: the host refused the icon folder '" + std::string(icon) + "'");
        std::error_code ec;
        std::filesystem::path dir{std::string(icon)};
        if (!std::filesystem::is_regular_file(dir / "16x16.png", ec) || !std::filesystem::is_regular_file(dir / "32x32.png", ec))
            throw HostError(ErrorKind::Refused,
                            "ListItems::add: the icon folder '" + std::string(icon) + "' lacks 16x16.png or 32x32.png");
    }
    auto item = std::make_shared<ListItem>(std::static_pointer_cast<ListItems>(shared_from_this()), std::string(name),
                                           std::string(icon));
    // Null matches no item, so this clears every earlier selection; the new item is not in the
    // list yet and gets its own state next.
    if (isSelected && single_) select_only(nullptr);
    item->set_selected_raw(isSelected);
    items_.push_back(item);
    return item;
}
std::size_t ListItems::count() const {
    if (auto v = valued<std::size_t>(enter("ListItems::count"))) return *v;
    return items_.size();
}
Ptr<ListItem> ListItems::item(std::size_t i) const {
    if (nulled(enter("ListItems::item"))) return nullptr;
    return i < items_.size() ? items_[i] : nullptr;
}
bool ListItems::clear() {
    if (refused(enter("ListItems::clear"))) return false;
    // Must come before items_.clear(): callers may still hold items, and once the list is empty
    // they can no longer be reached to be marked invalid.
    invalidate_all();
    items_.clear();
    return true;
}
// Clears the others but does not select the given item; callers set it themselves.
void ListItems::select_only(const ListItem* item) {
    for (auto& i : items_)
        if (i.get() != item) i->set_selected_raw(false);
}
void ListItems::remove_item(const ListItem* item) {
    items_.erase(std::remove_if(items_.begin(), items_.end(), [&](const Ptr<ListItem>& p) { return p.get() == item; }),
                 items_.end());
}
int ListItems::index_of(const ListItem* item) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return static_cast<int>(i);
    return -1;
}
void ListItems::invalidate_all() {
    for (auto& i : items_) i->invalidate();
}

// The list is told whether it is single-choice: in the check box style several items may be
// selected, in the other styles selecting one clears the rest.
DropDownCommandInput::DropDownCommandInput(DropDownStyles style)
    : style_(style), items_(std::make_shared<ListItems>(style != DropDownStyles::CheckBoxDropDownStyle)) {}

Ptr<DropDownCommandInput> DropDownCommandInput::cast(const Ptr<Base>& p) {
    return std::dynamic_pointer_cast<DropDownCommandInput>(p);
}
Ptr<ListItems> DropDownCommandInput::listItems() const {
    if (nulled(enter("DropDownCommandInput::listItems"))) return nullptr;
    return items_;
}
Ptr<ListItem> DropDownCommandInput::selectedItem() const {
    if (nulled(enter("DropDownCommandInput::selectedItem"))) return nullptr;
    // Returns the first selected item in list order, so in the check box style it may be one of
    // several. Null means nothing is selected.
    for (const auto& i : items_->items())
        if (i->isValid() && i->selected_raw()) return i;
    return nullptr;
}
DropDownStyles DropDownCommandInput::dropDownStyle() const {
    enter("DropDownCommandInput::dropDownStyle");
    return style_;
}
int DropDownCommandInput::maxVisibleItems() const {
    enter("DropDownCommandInput::maxVisibleItems");
    return max_visible_;
}
bool DropDownCommandInput::maxVisibleItems(int n) {
    if (refused(enter("DropDownCommandInput::maxVisibleItems"))) return false;
    max_visible_ = n;
    return true;
}
void DropDownCommandInput::user_pick(std::string_view itemName) {
    for (const auto& i : items_->items()) {
        // Matches by name, and the first hit wins if two items share one. A pick toggles a check
        // box item, while in the other styles it becomes the sole selection.
        if (i->test_name() == itemName) {
            if (style_ == DropDownStyles::CheckBoxDropDownStyle) {
                i->set_selected_raw(!i->selected_raw());
            } else {
                items_->select_only(i.get());
                i->set_selected_raw(true);
            }
            return;
        }
    }
    throw HostError(ErrorKind::InvalidArgument, "the drop-down '" + id_ + "' has no item '" + std::string(itemName) + "'");
}
std::string DropDownCommandInput::dump_fields() const {
    // Indexed by the numeric value of style_, so the order here must follow the DropDownStyles
    // enumerators.
    static const char* styles[] = {"TextListDropDownStyle", "LabeledIconDropDownStyle", "CheckBoxDropDownStyle"};
    std::string s = std::string("style=") + styles[static_cast<int>(style_)] + " items=[";
    bool first = true;
    for (const auto& i : items_->items()) {
        if (!first) s += ", ";
        first = false;
        s += qtext(i->test_name());
        // A star marks a selected item; several may carry one in the check box style.
        if (i->selected_raw()) s += "*";
        if (!i->icon_raw().empty()) s += "{icon=" + qtext(i->icon_raw()) + "}";
    }
    return s + "]";
}

// --- selections -------------------------------------------------------------

Ptr<Base> Selection::entity() const {
    if (nulled(enter("Selection::entity"))) return nullptr;
    return entity_;
}

Ptr<SelectionCommandInput> SelectionCommandInput::cast(const Ptr<Base>& p) {
    return std::dynamic_pointer_cast<SelectionCommandInput>(p);
}
bool SelectionCommandInput::addSelectionFilter(std::string_view filter) {
    if (refused(enter("SelectionCommandInput::addSelectionFilter"))) return false;
    bool known = false;
    for (const auto& [name, kinds] : filter_table())
        if (name == filter) known = true;
    // An unknown name is a caller's mistake and reported as InvalidArgument; a known one that the
    // profile lists as rejected gives Refused. Neither is added.
    if (!known) throw HostError(ErrorKind::InvalidArgument, "addSelectionFilter: unknown filter '" + std::string(filter) + "'");
    if (test::profile_lists("rejected_selection_filters", filter))
        throw HostError(ErrorKind::Refused, "addSelectionFilter: the host rejected the filter '" + std::string(filter) + "'");
    // Filters add up: admits lets an entity through if any one of them fits.
    filters_.emplace_back(filter);
    return true;
}
bool SelectionCommandInput::clearSelectionFilter() {
    if (refused(enter("SelectionCommandInput::clearSelectionFilter"))) return false;
    filters_.clear();
    return true;
}
bool SelectionCommandInput::setSelectionLimits(int min, int max) {
    if (refused(enter("SelectionCommandInput::setSelectionLimits"))) return false;
    // A maximum of 0 means no upper limit, so (1, 0) is accepted while (2, 1) is refused.
    // user_pick relies on the same meaning.
    if (min < 0 || max < 0 || (max > 0 && max < min)) return false;
    min_ = min;
    max_ = max;
    return true;
}
int SelectionCommandInput::selectionCount() const {
    if (auto v = valued<int>(enter("SelectionCommandInput::selectionCount"))) return *v;
    return static_cast<int>(picks_.size());
}
Ptr<Selection> SelectionCommandInput::selection(int i) const {
    if (nulled(enter("SelectionCommandInput::selection"))) return nullptr;
    // The index is signed, so negative values must be ruled out before the subscript.
    return i >= 0 && i < static_cast<int>(picks_.size()) ? picks_[i] : nullptr;
}
bool SelectionCommandInput::admits(const Ptr<Base>& entity) const {
    // A null or deleted entity is not admitted, even when no filter is set. With an empty filter
    // list every valid entity passes.
    if (!entity || !entity->isValid()) return false;
    if (filters_.empty()) return true;
    std::string kind = class_suffix(entity->objectType());
    for (const auto& f : filters_)
        for (const auto& [name, kinds] : filter_table())
            if (name == f && std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) return true;
    return false;
}
// The test driver's picks: each change fires inputChanged, then validateInputs.
bool SelectionCommandInput::addSelection(const Ptr<Base>& entity) {
    if (refused(enter("SelectionCommandInput::addSelection"))) return false;
    // The event goes out after the pick is stored, so a handler already sees it in the list; a
    // pick that is turned down raises none.
    if (!user_pick(entity)) return false;
    user_changed();
    return true;
}
bool SelectionCommandInput::user_pick(const Ptr<Base>& entity) {
    if (!admits(entity)) return false;
    // A full selection turns the new pick down and keeps the old ones: with a maximum of 2, the
    // third gives false. user_pick raises no event itself, so that is left to its caller.
    if (max_ > 0 && static_cast<int>(picks_.size()) >= max_) return false;
    picks_.push_back(std::make_shared<Selection>(entity));
    return true;
}
bool SelectionCommandInput::clearSelection() {
    if (refused(enter("SelectionCommandInput::clearSelection"))) return false;
    // Noted before clearing, so that clearing an empty selection raises no event.
    bool changed = !picks_.empty();
    picks_.clear();
    if (changed) user_changed();
    return true;
}
std::string SelectionCommandInput::prompt() const {
    enter("SelectionCommandInput::prompt");
    return prompt_;
}
std::vector<std::string> SelectionCommandInput::selectionFilters() const {
    enter("SelectionCommandInput::selectionFilters");
    return filters_;
}
std::string SelectionCommandInput::dump_fields() const {
    std::string s = "prompt=" + qtext(prompt_) + " filters=[";
    for (std::size_t i = 0; i < filters_.size(); ++i) s += (i ? ", " : "") + qtext(filters_[i]);
    s += "] limits=" + std::to_string(min_) + ".." + std::to_string(max_) + " picks=[";
    for (std::size_t i = 0; i < picks_.size(); ++i) {
        const auto& e = picks_[i]->entity_raw();
        // Shows the class name, followed by the entity's name when it has one; a pick without an
        // entity prints the fixed none text.
        s += (i ? ", " : "") + (e ? class_suffix(e->objectType()) + (e->test_name().empty() ? "" : " " + qtext(e->test_name())) : std::string(host::test::none_text));
    }
    return s + "]";
}

// --- containers -------------------------------------------------------------

Ptr<GroupCommandInput> GroupCommandInput::cast(const Ptr<Base>& p) { return std::dynamic_pointer_cast<GroupCommandInput>(p); }
Ptr<CommandInputs> GroupCommandInput::children() const {
    if (nulled(enter("GroupCommandInput::children"))) return nullptr;
    return children_;
}
bool GroupCommandInput::isExpanded() const {
    enter("GroupCommandInput::isExpanded");
    return expanded_;
}
bool GroupCommandInput::isExpanded(bool on) {
    if (refused(enter("GroupCommandInput::isExpanded"))) return false;
    expanded_ = on;
    return true;
}
bool GroupCommandInput::isEnabledCheckBoxDisplayed() const {
    enter("GroupCommandInput::isEnabledCheckBoxDisplayed");
    return check_box_;
}
bool GroupCommandInput::isEnabledCheckBoxDisplayed(bool on) {
    if (refused(enter("GroupCommandInput::isEnabledCheckBoxDisplayed"))) return false;
    check_box_ = on;
    return true;
}
std::string GroupCommandInput::dump_fields() const {
    // The collection is set after construction, so a group without one yet is dumped with 0
    // children.
    return "expanded=" + std::string(host::test::flag_text(expanded_)) + " children=" + std::to_string(children_ ? children_->items().size() : 0);
}

Ptr<TabCommandInput> TabCommandInput::cast(const Ptr<Base>& p) { return std::dynamic_pointer_cast<TabCommandInput>(p); }
Ptr<CommandInputs> TabCommandInput::children() const {
    if (nulled(enter("TabCommandInput::children"))) return nullptr;
    return children_;
}
std::string TabCommandInput::resourceFolder() const {
    enter("TabCommandInput::resourceFolder");
    return folder_;
}
bool TabCommandInput::activate() {
    if (refused(enter("TabCommandInput::activate"))) return false;
    if (auto parent = parent_.lock()) {
        // Clears the active mark on all tabs of the same collection, this one included, so active_
        // must be set after the loop. Tabs in other collections are not touched.
        for (const auto& in : parent->items())
            if (auto t = std::dynamic_pointer_cast<TabCommandInput>(in)) t->active_ = false;
    }
    active_ = true;
    return true;
}
bool TabCommandInput::isActive() const {
    enter("TabCommandInput::isActive");
    return active_;
}
std::string TabCommandInput::dump_fields() const {
    std::string s = "children=" + std::to_string(children_ ? children_->items().size() : 0);
    if (!folder_.empty()) s += " resourceFolder=" + qtext(folder_);
    return s;
}

Ptr<ImageCommandInput> ImageCommandInput::cast(const Ptr<Base>& p) { return std::dynamic_pointer_cast<ImageCommandInput>(p); }
std::string ImageCommandInput::imageFile() const {
    enter("ImageCommandInput::imageFile");
    return file_;
}
std::string ImageCommandInput::dump_fields() const {
    // Prints the file name without its directory, so the dump does not vary with where the files
    // lie.
    return "file=" + qtext(std::filesystem::path(file_).filename().string());
}

Ptr<TableCommandInput> TableCommandInput::cast(const Ptr<Base>& p) { return std::dynamic_pointer_cast<TableCommandInput>(p); }
Ptr<CommandInputs> TableCommandInput::commandInputs() const {
    if (nulled(enter("TableCommandInput::commandInputs"))) return nullptr;
    return inputs_;
}
bool TableCommandInput::addCommandInput(const Ptr<CommandInput>& input, int row, int column, int rowSpan, int columnSpan) {
    if (refused(enter("TableCommandInput::addCommandInput"))) return false;
    (void)rowSpan;
    (void)columnSpan;
    if (!input || !input->isValid()) throw HostError(ErrorKind::InvalidArgument, "addCommandInput: no input");
    // clear and deleteRow remove inputs through inputs_, so an input owned by another collection
    // must not get into a cell.
    if (input->parent_collection() != inputs_)
        throw HostError(ErrorKind::InvalidArgument, "addCommandInput: '" + input->test_name() + "' was not made in the table's collection");
    // Columns are fixed at creation, but rows have no upper bound: placing an input below the last
    // row makes the table longer.
    if (row < 0 || column < 0 || column >= columns_)
        throw HostError(ErrorKind::InvalidArgument, "addCommandInput: no cell (" + std::to_string(row) + ", " + std::to_string(column) + ")");
    // An input sits in one cell at most, so placing it again moves it. Whatever held the target
    // cell loses its place but stays in the collection.
    forget(input.get());
    cells_[{row, column}] = input;
    return true;
}
void TableCommandInput::forget(const CommandInput* input) {
    // Also sweeps out cells whose input no longer exists. erase returns the next position, so the
    // iterator advances by hand only when nothing was erased.
    for (auto it = cells_.begin(); it != cells_.end();) {
        auto p = it->second.lock();
        if (!p || p.get() == input) {
            it = cells_.erase(it);
        } else {
            ++it;
        }
    }
}
bool TableCommandInput::clear() {
    if (refused(enter("TableCommandInput::clear"))) return false;
    // A copy, because remove_item changes the collection's list inside the loop.
    auto items = inputs_->items();
    for (const auto& in : items) {
        in->destroy_tree();
        inputs_->remove_item(in.get());
    }
    cells_.clear();
    return true;
}
bool TableCommandInput::deleteRow(int row) {
    if (refused(enter("TableCommandInput::deleteRow"))) return false;
    if (row < 0 || row >= rows_raw()) return false;
    // The cells go into a fresh map because the keys of a std::map cannot be edited in place.
    // Deleting row 1 moves row 2 to row 1 and leaves row 0 alone; cells with a dead input are
    // dropped on the way.
    std::map<std::pair<int, int>, std::weak_ptr<CommandInput>> kept;
    for (auto& [pos, w] : cells_) {
        auto p = w.lock();
        if (!p) continue;
        if (pos.first == row) {
            // The inputs of the row are really deleted, together with their children, not just
            // taken out of the grid.
            p->destroy_tree();
            inputs_->remove_item(p.get());
        } else {
            kept[{pos.first > row ? pos.first - 1 : pos.first, pos.second}] = w;
        }
    }
    cells_ = std::move(kept);
    return true;
}
int TableCommandInput::rowCount() const {
    if (auto v = valued<int>(enter("TableCommandInput::rowCount"))) return *v;
    return rows_raw();
}
int TableCommandInput::rows_raw() const {
    // The count comes from the lowest occupied row, not from the number of filled ones: a single
    // input at (4, 0) gives 5 rows. Dead or invalid inputs do not count.
    int rows = 0;
    for (const auto& [pos, w] : cells_) {
        auto p = w.lock();
        if (p && p->isValid()) rows = std::max(rows, pos.first + 1);
    }
    return rows;
}
int TableCommandInput::numberOfColumns() const {
    enter("TableCommandInput::numberOfColumns");
    return columns_;
}
std::string TableCommandInput::columnRatio() const {
    enter("TableCommandInput::columnRatio");
    return ratio_;
}
Ptr<CommandInput> TableCommandInput::getInputAtPosition(int row, int column) const {
    if (nulled(enter("TableCommandInput::getInputAtPosition"))) return nullptr;
    auto it = cells_.find({row, column});
    if (it == cells_.end()) return nullptr;
    auto p = it->second.lock();
    // Uses the same validity test as rows_raw, so a deleted input reads as an empty cell.
    return p && p->isValid() ? p : nullptr;
}
// Searches all cells by address, as the map is keyed by position; an input that was created but
// not placed gives no value.
std::optional<std::pair<int, int>> TableCommandInput::position_of(const CommandInput* input) const {
    for (const auto& [pos, w] : cells_) {
        auto p = w.lock();
        if (p.get() == input) return pos;
    }
    return std::nullopt;
}
// Makes a getter and a setter for an integer layout field. #NAME puts the member's name into the
// text passed to enter, and the setter refuses negative numbers with false. The maximum is not
// compared with the minimum, as each field is set alone.
#define HOST_TABLE_INT(NAME, FIELD)                                        \
    int TableCommandInput::NAME() const {                                  \
        enter("TableCommandInput::" #NAME);                                \
        return FIELD;                                                      \
    }                                                                      \
    bool TableCommandInput::NAME(int n) {                                  \
        if (refused(enter("TableCommandInput::" #NAME))) return false;     \
        if (n < 0) return false;                                           \
        FIELD = n;                                                         \
        return true;                                                       \
    }
HOST_TABLE_INT(minimumVisibleRows, min_rows_)
HOST_TABLE_INT(maximumVisibleRows, max_rows_)
HOST_TABLE_INT(columnSpacing, col_spacing_)
HOST_TABLE_INT(rowSpacing, row_spacing_)
#undef HOST_TABLE_INT
TablePresentationStyles TableCommandInput::tablePresentationStyle() const {
    enter("TableCommandInput::tablePresentationStyle");
    return style_;
}
bool TableCommandInput::tablePresentationStyle(TablePresentationStyles style) {
    if (refused(enter("TableCommandInput::tablePresentationStyle"))) return false;
    // As with button captions, the profile can make the host throw here, before the style changes.
    if (test::profile_flag("table_style_refused"))
        throw HostError(ErrorKind::Refused, "tablePresentationStyle: the host refused the style");
    style_ = style;
    return true;
}
std::string TableCommandInput::dump_fields() const {
    // Indexed by the numeric value of style_, so the order must match TablePresentationStyles.
    static const char* styles[] = {"transparentBackground", "nameValue", "itemBorder"};
    return "columns=" + std::to_string(columns_) + " ratio=" + qtext(ratio_) + " rows=" + std::to_string(rows_raw()) +
           " visibleRows=" + std::to_string(min_rows_) + ".." + std::to_string(max_rows_) +
           " spacing=" + std::to_string(col_spacing_) + "," + std::to_string(row_spacing_) +
           " style=" + styles[static_cast<int>(style_)];
}

}  // namespace host::core
