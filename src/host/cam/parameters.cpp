/*
 * Builds and serves the parameter sets of CAM setups, operations, NC programs and tools, and the
 * curve selections that contour parameters hold. A static catalogue gives the definitions, and the
 * factories in detail turn them, adjusted by the test profile, into parameters. A parameter and
 * its value object share one ParamData, so text written through expression and a typed value
 * written through value() meet in the same place. Lengths are held in centimetres and angles in
 * radians, whatever unit the text used. Public methods call enter first, which checks validity and
 * collects an injected fault, and a successful parameter write then runs the owner's changed
 * callback. Curve selections are edited on copies and reach the parameter when they are applied.
 */
#include "host/cam/parameters.h"

#include <cmath>
#include <map>

#include "host/cam/expression.h"
#include "host/cam/internal.h"
#include "host/core/fault_helpers.h"
#include "host/fusion/brep.h"
#include "host/fusion/sketch.h"
#include "host/core/controls.h"
#include "util/pyvalue.h"

namespace host::cam {

using core::detail::bad_argument;
using core::detail::nulled;
using core::detail::refused;
using core::detail::valued;

namespace detail {
namespace {

// Used both to read degrees into radians and to write radians back as degrees, so the two
// conversions undo each other up to rounding.
constexpr double kPi = 3.14159265358979323846;

using Def = std::shared_ptr<const ParamDef>;
// The initial value is expression text, not a typed value: it is parsed when a parameter is made,
// so a text or choice default carries its own quotes, as in "'top 1'". Geometry and contour
// definitions leave it empty, because they are never parsed.
Def def(std::string key, Kind kind, std::string initial, std::vector<std::string> choices = {}, bool ro = false,
        bool number_as_text = false) {
    return std::make_shared<const ParamDef>(
        ParamDef{std::move(key), kind, std::move(initial), std::move(choices), ro, number_as_text});
}

// Gives two faces times nine places, 18 entries, with all of the top face first. The first entry
// is "top 1" or, with words, "top front left"; make_parameters falls back to that first entry when
// a default is not in the list.
std::vector<std::string> box_points(bool words) {
    std::vector<std::string> v;
    for (const char* face : {"top", "bottom"}) {
        if (words) {
            for (const char* w : {"front left", "front", "front right", "left", "center", "right", "back left", "back",
                                  "back right"})
                v.push_back(std::string(face) + " " + w);
        } else {
            for (int i = 1; i <= 9; ++i) v.push_back(std::string(face) + " " + std::to_string(i));
        }
    }
    return v;
}

// Heights, stock to leave and entry: what the milling strategies share.
void add_machining(std::vector<Def>& c, bool heights) {
    c.push_back(def("useStockToLeave", Kind::Boolean, "true"));
    c.push_back(def("stockToLeave", Kind::Length, "0.1 mm"));
    c.push_back(def("verticalStockToLeave", Kind::Length, "0.1 mm"));
    c.push_back(def("restMaterialStockToLeave", Kind::Length, "0 mm"));
    c.push_back(def("clearanceHeight_mode", Kind::Choice, "'from retract height'",
                    {"from retract height", "from stock top", "from origin"}));
    c.push_back(def("clearanceHeight_offset", Kind::Length, "10 mm"));
    c.push_back(def("retractHeight_mode", Kind::Choice, "'from stock top'", {"from stock top", "from origin"}));
    c.push_back(def("retractHeight_offset", Kind::Length, "15 mm"));
    // Drilling passes false and stops here, with the stock, clearance and retract entries but no
    // top or bottom height and no multiple depths.
    if (!heights) return;
    c.push_back(def("topHeight_mode", Kind::Choice, "'from stock top'", {"from stock top", "from contour", "from origin"}));
    c.push_back(def("topHeight_offset", Kind::Length, "0 mm"));
    c.push_back(def("bottomHeight_mode", Kind::Choice, "'from contour'",
                    {"from contour", "from stock top", "from stock bottom", "from origin"}));
    c.push_back(def("bottomHeight_offset", Kind::Length, "0 mm"));
    c.push_back(def("doMultipleDepths", Kind::Boolean, "false"));
    c.push_back(def("maximumStepdown", Kind::Length, "5 mm"));
}

// The map is built once, on first use, and then shared by every parameter set, so its definitions
// must not be edited in place. Anything that needs a variant copies the definition first, as
// make_parameters does.
const std::vector<Def>& catalogue(Catalogue which) {
    static const std::map<Catalogue, std::vector<Def>> all = [] {
        std::map<Catalogue, std::vector<Def>> m;
        auto& setup = m[Catalogue::Setup];
        setup = {def("job_stockMode", Kind::Choice, "'default'", {"default", "relativebox", "fixedbox"}),
                 def("job_stockOffsetMode", Kind::Choice, "'simple'", {"simple", "sides"}),
                 def("job_stockOffsetSides", Kind::Length, "0 mm"),
                 def("job_stockOffsetTop", Kind::Length, "0 mm"),
                 def("job_stockFixedX", Kind::Length, "0 mm"),
                 def("job_stockFixedY", Kind::Length, "0 mm"),
                 def("job_stockFixedZ", Kind::Length, "0 mm"),
                 def("job_stockFixedXOffset", Kind::Length, "0 mm"),
                 def("job_stockFixedYOffset", Kind::Length, "0 mm"),
                 def("job_stockFixedZOffset", Kind::Length, "0 mm"),
                 def("wcs_origin_mode", Kind::Choice, "'modelOrigin'", {"modelOrigin", "stockPoint"}),
                 def("wcs_origin_boxPoint", Kind::Choice, "'top 1'", box_points(false)),
                 def("wcs_orientation_mode", Kind::Choice, "'modelOrientation'", {"modelOrientation", "axesZY"}),
                 def("wcs_orientation_axisZ", Kind::Geometry, ""),
                 def("wcs_orientation_axisY", Kind::Geometry, ""),
                 def("wcs_orientation_flipZ", Kind::Boolean, "false"),
                 def("wcs_orientation_flipY", Kind::Boolean, "false")};
        // Read-only and empty here. make_parameters puts the real strategy name in as the initial
        // value, which the read-only check lets through because it is an initial write.
        auto strategy = [] { return def("strategy", Kind::Text, "''", {}, true); };
        auto& drill = m[Catalogue::Drill];
        drill = {strategy()};
        add_machining(drill, false);
        for (auto d : {def("holeMode", Kind::Choice, "'selection'", {"selection", "diameter"}),
                       def("holeDiameterMinimum", Kind::Length, "0 mm"),
                       def("holeDiameterMaximum", Kind::Length, "1000 mm"),
                       def("cycleType", Kind::Choice, "'drilling'", {"drilling", "circular-pocket-milling"}),
                       def("incrementalDepth", Kind::Length, "3 mm")})
            drill.push_back(d);
        auto& contour = m[Catalogue::Contour];
        contour = {strategy(), def("contours", Kind::Contours, "")};
        add_machining(contour, true);
        for (auto d : {def("orderByDepth", Kind::Boolean, "false"), def("orderByIslands", Kind::Boolean, "false"),
                       def("doMultipleFinishingPasses", Kind::Boolean, "false"),
                       def("numberOfFinishingStepovers", Kind::Integer, "1"),
                       def("onlyFinishFinal", Kind::Boolean, "false"), def("doLeadIn", Kind::Boolean, "true"),
                       def("leadIn", Kind::Length, "2 mm"), def("doLeadOut", Kind::Boolean, "true"),
                       def("sameLeadInLeadOut", Kind::Boolean, "true"), def("leadOut", Kind::Length, "2 mm"),
                       def("rampType", Kind::Choice, "'plunge'", {"plunge", "profile"}),
                       def("doRamp", Kind::Boolean, "false"), def("rampAngle", Kind::Angle, "2 deg"),
                       def("compensation", Kind::Choice, "'right'", {"left", "right"}),
                       def("compensationType", Kind::Choice, "'computer'",
                           {"computer", "control", "wear", "inverse wear", "off"}),
                       def("group_tabs", Kind::Boolean, "false"),
                       def("tabShape", Kind::Choice, "'rectangular'", {"triangular", "rectangular"}),
                       def("tabPositioning", Kind::Choice, "'distance'", {"distance", "tabCount"}),
                       def("tabDistance", Kind::Length, "100 mm"), def("tabWidth", Kind::Length, "5 mm"),
                       def("tabHeight", Kind::Length, "2 mm"), def("tabPositions", Kind::Geometry, ""),
                       def("tabsPerContour", Kind::Integer, "3")})
            contour.push_back(d);
        // An NC program's: where its file goes and what it is called.
        m[Catalogue::NCProgram] = {def("nc_program_filename", Kind::Text, "'1001'"),
                                   def("nc_program_output_folder", Kind::Text, "''"),
                                   def("nc_program_openInEditor", Kind::Boolean, "true"),
                                   def("nc_program_name", Kind::Text, "'1001'", {}, false, true),
                                   def("nc_program_comment", Kind::Text, "''")};
        // Pocket and slot get identical definitions; just the catalogue key differs.
        for (auto which : {Catalogue::Pocket, Catalogue::Slot}) {
            auto& c = m[which];
            c = {strategy(), def("pockets", Kind::Contours, "")};
            add_machining(c, true);
            c.push_back(def("rampType", Kind::Choice, "'plunge'", {"plunge", "profile"}));
            c.push_back(def("doRamp", Kind::Boolean, "false"));
            c.push_back(def("rampAngle", Kind::Angle, "2 deg"));
        }
        return m;
    }();
    // at() throws std::out_of_range for a catalogue that was not filled in above, so a new
    // Catalogue value needs an entry in the builder.
    return all.at(which);
}

// Returns a pointer into the profile itself, or null when the key is absent. Callers must check
// the JSON type before they read it, since nothing here does.
const nlohmann::json* profile_value(std::string_view key) {
    const auto& p = test::profile();
    auto it = p.find(key);
    return it == p.end() ? nullptr : &*it;
}

// The shown name of a catalogue name under the profile.
std::string shown_name(const std::string& key) {
    if (auto names = profile_value("cam_param_names"); names && names->is_object()) {
        auto it = names->find(key);
        if (it != names->end() && it->is_string()) return it->get<std::string>();
    }
    return key;
}

// A length, angle or plain number read from an expression.
double number_of(const Expression& e, Kind kind, const std::string& name, std::string_view text) {
    auto refuse = [&] { return bad_argument("'" + std::string(text) + "' is not a valid value for " + name); };
    if (e.type != Expression::Type::Number) throw refuse();
    switch (kind) {
        case Kind::Length:
            if (e.unit == "mm") return e.number / 10.0;
            if (e.unit == "cm" || e.unit.empty()) return e.number;
            throw refuse();
        case Kind::Angle:
            if (e.unit == "deg" || e.unit.empty()) return e.number * kPi / 180.0;
            throw refuse();
        default:
            if (!e.unit.empty()) throw refuse();
            return e.number;
    }
}

// Called on both write paths, the expression and the typed integer value, so neither can get below
// the minimum. Under the profile flag, writing 0 stores 1 and also changes the text to "1", which
// keeps number and text in agreement.
void clamp_count(const ParamDef& def, ParamData& d) {
    if (def.key == "tabsPerContour" && test::profile_flag("tabs_per_contour_min_one") && d.i < 1) {
        d.i = 1;
        d.expression = "1";
    }
}

// The match is exact, including case and spaces. A definition with no choices accepts nothing.
bool choice_known(const ParamDef& def, std::string_view v) {
    for (const auto& c : def.choices)
        if (c == v) return true;
    return false;
}

// Writes an expression into a parameter's data. Throws for an expression the
// parameter refuses; false when a choice outside the enumeration was kept
// silently (the profile "choices_kept_silently").
bool write_expression(const ParamDef& def, const std::string& name, ParamData& d, std::string_view text,
                      bool initial = false) {
    // Construction passes initial as true, because a read-only parameter such as the strategy
    // still has to receive its first value. The profile refusals below are skipped in that case
    // for the same reason.
    if (def.read_only && !initial) throw HostError(ErrorKind::Refused, name + " is read-only");
    // Geometry is set through the value objects instead, so make_param must not call this function
    // for these kinds, not even for the initial value.
    if (def.kind == Kind::Geometry || def.kind == Kind::Contours)
        throw bad_argument(name + " takes geometry, not an expression");
    if (!initial && def.key == "compensationType" && test::profile_flag("compensation_type_refused"))
        throw HostError(ErrorKind::Refused, name + " cannot be changed on this build");
    auto e = parse_expression(text);
    if (!e) throw bad_argument("'" + std::string(text) + "' is not an expression");
    // All changes go to a copy that replaces the data at the very end. An expression that throws
    // halfway therefore leaves the old value and its text untouched.
    ParamData next = d;
    switch (def.kind) {
        case Kind::Boolean:
            if (e->type != Expression::Type::Boolean) throw bad_argument("'" + std::string(text) + "' is not true or false");
            next.b = e->boolean;
            break;
        case Kind::Length:
        case Kind::Angle:
        case Kind::Number: next.d = number_of(*e, def.kind, name, text); break;
        case Kind::Integer: {
            const double v = number_of(*e, def.kind, name, text);
            // Fractions and NaN fail the floor comparison, and infinity fails the size check. The
            // bound is 2 to the 53rd, up to which a double holds whole numbers exactly, and it
            // also keeps the cast to a 64-bit integer in range.
            if (v != std::floor(v) || std::abs(v) > 9007199254740992.0)
                throw bad_argument("'" + std::string(text) + "' is not a whole number");
            next.i = static_cast<std::int64_t>(v);
            break;
        }
        case Kind::Choice:
            if (e->type != Expression::Type::Text) throw bad_argument("'" + std::string(text) + "' is not a quoted choice");
            if (!choice_known(def, e->text)) {
                // Nothing has been stored at this point, so the caller sees the old choice and the
                // old text. A default outside its own list still throws, since initial writes skip
                // this branch.
                if (!initial && test::profile_flag("choices_kept_silently")) return false;
                throw bad_argument("'" + e->text + "' is not a choice of " + name);
            }
            next.s = e->text;
            break;
        case Kind::Text:
            if (def.number_as_text && e->type == Expression::Type::Number && e->unit.empty()) {
                // Keeps the digits as they were typed instead of formatting the parsed number, so
                // "007" stays "007". For " 1001 " a is 1 and b is 4, which cuts out "1001". The
                // text is known to hold a non-space character because it has parsed as a number.
                const auto a = text.find_first_not_of(' '), b = text.find_last_not_of(' ');
                next.s = std::string(text.substr(a, b - a + 1));
                break;
            }
            if (e->type != Expression::Type::Text) throw bad_argument("'" + std::string(text) + "' is not a quoted text");
            next.s = e->text;
            break;
        default: break;
    }
    // The text is kept exactly as written, not normalised: a length set to "10 mm" reads back as
    // "10 mm" while its number is 1.0.
    next.expression = std::string(text);
    // Must follow the assignment of the text, because the clamp may replace it.
    clamp_count(def, next);
    // Assigns into the existing object rather than swapping the pointer. The parameter and its
    // value object both point at this object and would drift apart otherwise.
    d = std::move(next);
    return true;
}

template <class V>
Ptr<ParameterValue> make_value() {
    return std::make_shared<V>();
}

// Lengths, angles and plain numbers share the float type; its setter looks at the definition's
// kind to choose the unit it writes. A new Kind needs a case here, or make_param would dereference
// the null below.
Ptr<ParameterValue> value_for(Kind k) {
    switch (k) {
        case Kind::Boolean: return make_value<BooleanParameterValue>();
        case Kind::Length:
        case Kind::Angle:
        case Kind::Number: return make_value<FloatParameterValue>();
        case Kind::Integer: return make_value<IntegerParameterValue>();
        case Kind::Choice: return make_value<ChoiceParameterValue>();
        case Kind::Text: return make_value<StringParameterValue>();
        case Kind::Geometry: return make_value<CadObjectParameterValue>();
        case Kind::Contours: return make_value<CadContours2dParameterValue>();
    }
    return nullptr;
}

// Makes a parameter together with its value object, both pointing at the same data and definition
// and carrying the same root and owner. The initial text goes through write_expression directly,
// so building a set never runs the changed callback. A default that does not parse throws out of
// construction.
Ptr<CAMParameter> make_param(const Def& d, std::string name, const std::weak_ptr<const Base>& root,
                             const Ptr<CAMParameters>& owner) {
    auto p = std::make_shared<CAMParameter>();
    auto& f = internals(p);
    f.def_ = d;
    f.name_ = std::move(name);
    f.d_ = std::make_shared<ParamData>();
    f.owner_ = owner;
    set_root(*p, root);
    f.value_ = value_for(d->kind);
    // The parameter owns the value, while the value refers back through a weak pointer, so the
    // pair does not keep itself alive. A value held on its own keeps the data but may lose its
    // parameter, which test_name allows for.
    internals<ParameterValue>(f.value_).param_ = p;
    internals<ParameterValue>(f.value_).d_ = f.d_;
    internals<ParameterValue>(f.value_).def_ = d;
    internals<ParameterValue>(f.value_).owner_ = owner;
    set_root(*f.value_, root);
    if (d->kind == Kind::Geometry || d->kind == Kind::Contours) {
        f.d_->expression = "";
    } else {
        write_expression(*d, f.name_, *f.d_, d->initial, true);
    }
    return p;
}

// The owner learns that a value changed (its toolpath is then out of date).
void changed(const std::weak_ptr<CAMParameters>& w) {
    if (auto owner = w.lock())
        if (internals(owner).changed_) internals(owner).changed_();
}

// Text shown in place of an expression: three entities give "3 selected", and none gives an empty
// string, the same as a parameter never set.
std::string objects_text(std::size_t n) { return n == 0 ? std::string() : std::to_string(n) + " selected"; }

}  // namespace

// The root is the object whose lifetime decides whether this one is still valid; check_root tests
// it on each entry. It is held weakly, so setting it does not keep the root alive.
void set_root(CamObject& object, const std::weak_ptr<const Base>& root) { internals<CamObject>(object).root_ = root; }
// There is one callback per set, and a second call replaces the first. It runs after the new value
// is stored, so it may read the parameters.
void set_changed(CAMParameters& params, std::function<void()> fn) { internals(params).changed_ = std::move(fn); }

// Empty when the key is absent or its value is not a number, so callers can treat both as the
// profile saying nothing.
std::optional<double> profile_number(std::string_view key) {
    auto v = profile_value(key);
    if (v && v->is_number()) return v->get<double>();
    return std::nullopt;
}

// Walks the catalogue in order, drops what the profile removes, swaps in other choices, sets the
// strategy name and then makes the parameter. The item order is therefore the catalogue order.
Ptr<CAMParameters> make_parameters(Catalogue which, std::string_view strategy, const std::weak_ptr<const Base>& root,
                                   std::string owner_name) {
    auto params = std::make_shared<CAMParameters>();
    set_root(*params, root);
    internals(params).owner_name_ = std::move(owner_name);
    const nlohmann::json* removed = profile_value("cam_params_removed");
    const nlohmann::json* choices = profile_value("cam_choices");
    // The shared pointer is taken by value: pointing d at an altered copy below changes this set
    // alone and leaves the static catalogue as it was.
    for (Def d : catalogue(which)) {
        // Removal is matched on the catalogue key, not on the name the profile may show for it.
        if (removed && removed->is_array() && std::find(removed->begin(), removed->end(), d->key) != removed->end())
            continue;
        // Another vocabulary for a choice: the profile's list, or the words
        // of the box points.
        std::optional<std::vector<std::string>> other;
        if (choices && choices->is_object() && choices->contains(d->key) && (*choices)[d->key].is_array()) {
            std::vector<std::string> v;
            for (const auto& c : (*choices)[d->key])
                if (c.is_string()) v.push_back(c.get<std::string>());
            other = v;
        } else if (d->key == "wcs_origin_boxPoint" && test::profile_flag("box_point_words")) {
            other = box_points(true);
        }
        // An empty list, or one without any strings, is ignored and the catalogue's choices stay.
        // This also guarantees that front() below has an element.
        if (other && !other->empty()) {
            ParamDef copy = *d;
            copy.choices = *other;
            // The default has to be one of the new choices, or the initial write would throw. With
            // box point words, 'top 1' is not in the list, so the default becomes 'top front
            // left'. A default the new list still holds is kept.
            if (!choice_known(copy, parse_expression(copy.initial)->text)) copy.initial = detail::quoted(copy.choices.front());
            d = std::make_shared<const ParamDef>(std::move(copy));
        }
        if (d->key == "strategy") {
            ParamDef copy = *d;
            copy.initial = detail::quoted(strategy);
            d = std::make_shared<const ParamDef>(std::move(copy));
        }
        internals(params).items_.push_back(make_param(d, shown_name(d->key), root, params));
    }
    return params;
}

// Turns each usable entry of a tool's JSON into a parameter, in the order of the JSON. Each value
// is written out as expression text and parsed again by make_param, so tool parameters follow the
// same path as catalogue ones.
Ptr<CAMParameters> make_tool_parameters(const util::OrderedJson& entry, const std::weak_ptr<const Base>& root,
                                        std::string owner_name) {
    static const std::map<std::string, Kind, std::less<>> known = {
        {"tool_type", Kind::Text},          {"tool_description", Kind::Text},    {"tool_diameter", Kind::Length},
        {"tool_number", Kind::Integer},     {"tool_spindleSpeed", Kind::Number}, {"tool_feedCutting", Kind::Number},
        {"tool_feedPlunge", Kind::Number},  {"tool_fluteLength", Kind::Length}};
    auto params = std::make_shared<CAMParameters>();
    set_root(*params, root);
    internals(params).owner_name_ = std::move(owner_name);
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        const auto& v = it.value();
        // The catalogue's kind when the value fits it, else the value's own.
        Kind kind;
        auto k = known.find(it.key());
        const bool number = v.is_number();
        // A known key gets its listed kind only if the value fits. A tool_diameter of 6 becomes a
        // length although it is an integer in the JSON, while a tool_number of 2.5 does not fit
        // and becomes a plain number.
        if (k != known.end() && ((k->second == Kind::Text && v.is_string()) ||
                                 (k->second == Kind::Integer && v.is_number_integer()) ||
                                 ((k->second == Kind::Length || k->second == Kind::Number) && number)))
            kind = k->second;
        else if (v.is_boolean())
            kind = Kind::Boolean;
        else if (v.is_number_integer())
            kind = Kind::Integer;
        else if (number)
            kind = Kind::Number;
        else if (v.is_string())
            kind = Kind::Text;
        else
            continue;  // lists and objects are no tool parameters
        std::string initial;
        if (kind == Kind::Boolean)
            initial = v.get<bool>() ? "true" : "false";
        else if (kind == Kind::Text)
            initial = detail::quoted(v.get<std::string>());
        else if (kind == Kind::Integer)
            initial = std::to_string(v.get<std::int64_t>());
        else
            initial = util::repr(v.get<double>()) + (kind == Kind::Length ? " cm" : "");
        internals(params).items_.push_back(make_param(def(it.key(), kind, initial), it.key(), root, params));
    }
    return params;
}

// Looks up by catalogue key, not by the shown name. The pointer is borrowed from the parameter and
// is null for an unknown key, so it must not be kept longer than the set.
const ParamData* find(const CAMParameters& params, std::string_view key) {
    for (const auto& p : internals(params).items_)
        if (internals(p).def_->key == key) return internals(p).d_.get();
    return nullptr;
}

namespace {
const CAMParameter* find_param(const CAMParameters& params, std::string_view key) {
    for (const auto& p : internals(params).items_)
        if (internals(p).def_->key == key) return p.get();
    return nullptr;
}
}  // namespace

// The read functions go straight to the data without calling enter, so neither an injected fault
// nor an invalid object affects them. An absent parameter and one of another kind both give an
// empty result.
std::optional<bool> read_bool(const CAMParameters& params, std::string_view key) {
    auto p = find_param(params, key);
    if (!p || internals(*p).def_->kind != Kind::Boolean) return std::nullopt;
    return internals(*p).d_->b;
}
// Lengths come back in centimetres and angles in radians; integers are widened to double. Other
// kinds give an empty result.
std::optional<double> read_number(const CAMParameters& params, std::string_view key) {
    auto p = find_param(params, key);
    if (!p) return std::nullopt;
    switch (internals(*p).def_->kind) {
        case Kind::Length:
        case Kind::Angle:
        case Kind::Number: return internals(*p).d_->d;
        case Kind::Integer: return static_cast<double>(internals(*p).d_->i);
        default: return std::nullopt;
    }
}
// Builds the box per axis as offset to offset plus size, in centimetres. A size of "40 mm" at an
// offset of "-10 mm" gives -1 to 3. A missing offset counts as 0, but a missing, zero, negative or
// non-finite size fails the whole box.
bool fixed_stock_box(const CAMParameters& params, double lo[3], double hi[3]) {
    static const char* const size_keys[3] = {"job_stockFixedX", "job_stockFixedY", "job_stockFixedZ"};
    static const char* const at_keys[3] = {"job_stockFixedXOffset", "job_stockFixedYOffset", "job_stockFixedZOffset"};
    double l[3], h[3];
    for (int i = 0; i < 3; ++i) {
        const auto size = read_number(params, size_keys[i]);
        const auto at = read_number(params, at_keys[i]).value_or(0.0);
        if (!size || !std::isfinite(*size) || *size <= 0 || !std::isfinite(at)) return false;
        l[i] = at, h[i] = at + *size;
    }
    // Copied out only after all three axes have passed, so on false the caller's arrays are
    // unchanged.
    for (int i = 0; i < 3; ++i) lo[i] = l[i], hi[i] = h[i];
    return true;
}

std::optional<std::string> read_text(const CAMParameters& params, std::string_view key) {
    auto p = find_param(params, key);
    if (!p) return std::nullopt;
    auto k = internals(*p).def_->kind;
    if (k != Kind::Choice && k != Kind::Text) return std::nullopt;
    return internals(*p).d_->s;
}

// Uses the shown name and the text as last written, so a length appears in the unit it was given
// in rather than in centimetres.
std::vector<ParamLine> lines_of(const CAMParameters& params) {
    std::vector<ParamLine> out;
    for (const auto& p : internals(params).items_)
        out.push_back({internals(p).name_, internals(p).d_->expression, internals(p).def_->choices});
    return out;
}

std::string kind_name(Kind k) {
    switch (k) {
        case Kind::Boolean: return "boolean";
        case Kind::Length: return "length";
        case Kind::Angle: return "angle";
        case Kind::Number: return "number";
        case Kind::Integer: return "integer";
        case Kind::Choice: return "choice";
        case Kind::Text: return "text";
        case Kind::Geometry: return "geometry";
        case Kind::Contours: return "contours";
    }
    // Reached only by a value that is none of the enumerators above.
    return "?";
}

}  // namespace detail

using detail::Kind;

// ---- CamObject ----------------------------------------------------------------------

void CamObject::check_root(std::string_view member) const {
    if (!isValid()) return;  // Base::enter says so
    auto r = root_.lock();
    if (!r || !r->isValid())
        throw HostError(ErrorKind::InvalidObject, std::string(member) + ": the object is no longer valid");
}
// The root is checked before any fault is collected, so a dead object throws even where a test has
// a fault waiting for this member.
std::optional<test::Fault> CamObject::enter(std::string_view member) const {
    check_root(member);
    return Base::enter(member);
}
// Works like enter but also passes an identifier along, as itemByName does with the name being
// looked up.
std::optional<test::Fault> CamObject::enter_named(std::string_view member, std::string_view id) const {
    check_root(member);
    return core::detail::enter_as(*this, member, id);
}

// ---- CAMParameter(s) --------------------------------------------------------------------

std::string CAMParameter::name() const {
    // The returned fault is dropped here, as in other plain getters below, but the call still
    // matters: it throws when the object or its root is invalid.
    enter("CAMParameter::name");
    return name_;
}
std::string CAMParameter::expression() const {
    // A fault that carries a string is answered in place of the stored text; the stored text
    // itself is not changed.
    if (auto v = valued<std::string>(enter("CAMParameter::expression"))) return *v;
    return d_->expression;
}
// Unacceptable text throws instead of returning false; false comes from an injected refusal. When
// the profile keeps an unknown choice silently, the result is still true but the old value stays
// and the owner is not told, so read the expression back to learn what was taken.
bool CAMParameter::expression(std::string_view text) {
    if (refused(enter("CAMParameter::expression"))) return false;
    const bool taken = detail::write_expression(*def_, name_, *d_, text);
    if (taken) detail::changed(owner_);
    return true;
}
Ptr<ParameterValue> CAMParameter::value() const {
    if (nulled(enter("CAMParameter::value"))) return nullptr;
    return value_;
}

std::size_t CAMParameters::count() const {
    if (auto v = valued<std::size_t>(enter("CAMParameters::count"))) return *v;
    return items_.size();
}
Ptr<CAMParameter> CAMParameters::item(std::size_t i) const {
    if (nulled(enter("CAMParameters::item"))) return nullptr;
    // An index past the end gives null rather than an exception.
    return i < items_.size() ? items_[i] : nullptr;
}
// Compares with the shown name, so a parameter renamed by the profile is not found under its
// catalogue key. An unknown name gives null.
Ptr<CAMParameter> CAMParameters::itemByName(std::string_view name) const {
    if (nulled(enter_named("CAMParameters::itemByName", name))) return nullptr;
    for (const auto& p : items_)
        if (internals(p).name_ == name) return p;
    return nullptr;
}

// ---- values ---------------------------------------------------------------------------

namespace {

template <class V>
Ptr<V> cast_value(const Ptr<Base>& b) {
    return std::dynamic_pointer_cast<V>(b);
}

// A value object's data.
struct Behind {
    detail::ParamData& d;
    const detail::ParamDef& def;
    const std::weak_ptr<CAMParameters>& owner;
    void changed() const { detail::changed(owner); }
};
template <class V>
Behind behind(const V& v) {
    const auto& f = internals<ParameterValue>(v);
    return {*f.d_, *f.def_, f.owner_};
}

}  // namespace

std::string ParameterValue::test_name() const {
    // The parameter may already be gone while its value is still held, in which case the name is
    // empty.
    auto p = param_.lock();
    return p ? internals(p).name_ : std::string();
}

Ptr<BooleanParameterValue> BooleanParameterValue::cast(const Ptr<Base>& b) { return cast_value<BooleanParameterValue>(b); }
bool BooleanParameterValue::value() const {
    auto f = enter("BooleanParameterValue::value");
    if (auto v = valued<bool>(f)) return *v;
    return behind(*this).d.b;
}
// Like the other typed setters, it writes the value and its text together, so that expression() on
// the parameter agrees with value(). A refusal from a fault or the profile returns false before
// anything changes.
bool BooleanParameterValue::value(bool v) {
    if (refused(enter("BooleanParameterValue::value"))) return false;
    if (test::profile_flag("cam_booleans_refused")) return false;
    auto x = behind(*this);
    x.d.b = v;
    x.d.expression = v ? "true" : "false";
    x.changed();
    return true;
}

Ptr<FloatParameterValue> FloatParameterValue::cast(const Ptr<Base>& b) { return cast_value<FloatParameterValue>(b); }
double FloatParameterValue::value() const {
    auto f = enter("FloatParameterValue::value");
    if (auto v = valued<double>(f)) return *v;
    return behind(*this).d.d;
}
// Takes centimetres for a length and radians for an angle. The text gets a matching unit so that
// parsing it gives the same value: 0.5 on a length that read "5 mm" is stored as 0.5 with the unit
// cm. NaN and infinity return false here, whereas bad text given to expression throws.
bool FloatParameterValue::value(double v) {
    if (refused(enter("FloatParameterValue::value"))) return false;
    if (!std::isfinite(v)) return false;
    auto x = behind(*this);
    if (x.def.read_only) return false;
    x.d.d = v;
    if (x.def.kind == Kind::Length)
        x.d.expression = util::repr(v) + " cm";
    else if (x.def.kind == Kind::Angle)
        x.d.expression = util::repr(v * 180.0 / detail::kPi) + " deg";
    else
        x.d.expression = util::repr(v);
    x.changed();
    return true;
}

Ptr<IntegerParameterValue> IntegerParameterValue::cast(const Ptr<Base>& b) { return cast_value<IntegerParameterValue>(b); }
std::int64_t IntegerParameterValue::value() const {
    auto f = enter("IntegerParameterValue::value");
    if (auto v = valued<std::int64_t>(f)) return *v;
    return behind(*this).d.i;
}
bool IntegerParameterValue::value(std::int64_t v) {
    if (refused(enter("IntegerParameterValue::value"))) return false;
    auto x = behind(*this);
    if (x.def.read_only) return false;
    x.d.i = v;
    x.d.expression = std::to_string(v);
    // Runs after both fields are set, since it may overwrite both: under the profile flag a tab
    // count of 0 is stored as 1, and the call still returns true.
    detail::clamp_count(x.def, x.d);
    x.changed();
    return true;
}

Ptr<StringParameterValue> StringParameterValue::cast(const Ptr<Base>& b) { return cast_value<StringParameterValue>(b); }
std::string StringParameterValue::value() const {
    auto f = enter("StringParameterValue::value");
    if (auto v = valued<std::string>(f)) return *v;
    return behind(*this).d.s;
}
bool StringParameterValue::value(std::string_view v) {
    if (refused(enter("StringParameterValue::value"))) return false;
    auto x = behind(*this);
    if (x.def.read_only) return false;
    x.d.s = std::string(v);
    // Quoted even where the definition would accept a bare number, so text that looks like a
    // number remains text when the expression is read.
    x.d.expression = detail::quoted(v);
    x.changed();
    return true;
}

Ptr<ChoiceParameterValue> ChoiceParameterValue::cast(const Ptr<Base>& b) { return cast_value<ChoiceParameterValue>(b); }
std::string ChoiceParameterValue::value() const {
    auto f = enter("ChoiceParameterValue::value");
    if (auto v = valued<std::string>(f)) return *v;
    return behind(*this).d.s;
}
// An unknown choice never throws here, unlike the same choice written as an expression. It returns
// false or, under the profile flag, true; in both cases the old choice stays and the owner is not
// told.
bool ChoiceParameterValue::value(std::string_view v) {
    if (refused(enter("ChoiceParameterValue::value"))) return false;
    auto x = behind(*this);
    if (x.def.key == "compensationType" && test::profile_flag("compensation_type_refused")) return false;
    if (!detail::choice_known(x.def, v)) return test::profile_flag("choices_kept_silently");
    x.d.s = std::string(v);
    x.d.expression = detail::quoted(v);
    x.changed();
    return true;
}
// Normally returns two parallel lists, where names[i] labels values[i]: the value "from stock top"
// gets the name "From stock top". Pass the value, not the name, back to value(), since the match
// there is exact.
ChoiceList ChoiceParameterValue::getChoices() const {
    auto f = enter("ChoiceParameterValue::getChoices");
    ChoiceList out;
    // A fault's value {"ok": ..., "names": [...], "values": [...]} stands for
    // a host build whose lists disagree or that reports a failure.
    if (f && f->effect == test::Effect::Value && f->value.is_object()) {
        // A fault object without "ok" counts as a failure. The two lists are filled independently
        // and entries that are not strings are skipped, so they may differ in length.
        out.ok = f->value.value("ok", false);
        for (const char* key : {"names", "values"})
            if (auto it = f->value.find(key); it != f->value.end() && it->is_array())
                for (const auto& v : *it)
                    if (v.is_string()) (key[0] == 'n' ? out.names : out.values).push_back(v.get<std::string>());
        return out;
    }
    auto x = behind(*this);
    out.ok = true;
    for (const auto& c : x.def.choices) {
        std::string name = c;
        // Raises a leading lower-case ASCII letter; a digit, a capital or any other first
        // character is left alone.
        if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
        out.names.push_back(name);
        out.values.push_back(c);
    }
    return out;
}

Ptr<CadObjectParameterValue> CadObjectParameterValue::cast(const Ptr<Base>& b) {
    return cast_value<CadObjectParameterValue>(b);
}
std::vector<Ptr<Base>> CadObjectParameterValue::value() const {
    enter("CadObjectParameterValue::value");
    return behind(*this).d.objects;
}
// Replaces the whole selection. Every entity is checked before anything is stored, so one missing
// or deleted entity throws and the old selection stays. An empty list clears it.
bool CadObjectParameterValue::value(const std::vector<Ptr<Base>>& v) {
    if (refused(enter("CadObjectParameterValue::value"))) return false;
    auto x = behind(*this);
    for (const auto& o : v)
        if (!o || !o->isValid()) throw bad_argument("a geometry selection holds a missing or deleted entity");
    std::vector<Ptr<Base>> kept = v;
    // A host build that keeps fewer entities than it was given.
    if (auto n = detail::profile_number("cad_objects_kept"); n && *n >= 0 && kept.size() > static_cast<std::size_t>(*n))
        kept.resize(static_cast<std::size_t>(*n));
    x.d.objects = std::move(kept);
    x.d.expression = detail::objects_text(x.d.objects.size());
    x.changed();
    return true;
}

Ptr<CadContours2dParameterValue> CadContours2dParameterValue::cast(const Ptr<Base>& b) {
    return cast_value<CadContours2dParameterValue>(b);
}

// ---- curve selections ------------------------------------------------------------------

namespace {
// The record is created here and not by the class itself, so a selection made any other way would
// have a null record and fail on first use.
template <class S>
Ptr<S> new_selection(const std::weak_ptr<const Base>& root, detail::SelectionRecord::Type type) {
    auto s = std::make_shared<S>();
    detail::set_root(*s, root);
    internals<CurveSelection>(s).r_ = std::make_shared<detail::SelectionRecord>();
    internals<CurveSelection>(s).r_->type = type;
    return s;
}

// Picks the class that matches the record's type, then copies the whole record into it. The copy
// is what separates the selection from the parameter; the geometry entities inside are shared
// pointers to the same objects.
Ptr<CurveSelection> from_record(const std::weak_ptr<const Base>& root, const detail::SelectionRecord& r) {
    Ptr<CurveSelection> s;
    switch (r.type) {
        case detail::SelectionRecord::Type::Chain: s = new_selection<ChainSelection>(root, r.type); break;
        case detail::SelectionRecord::Type::Pocket: s = new_selection<PocketSelection>(root, r.type); break;
        case detail::SelectionRecord::Type::FaceContour: s = new_selection<FaceContourSelection>(root, r.type); break;
    }
    *internals<CurveSelection>(s).r_ = r;
    return s;
}
}  // namespace

// Each call builds a fresh collection from the stored records. Changes to it, including new or
// cleared selections, do not show in the parameter until applyCurveSelections is called with it,
// and two collections fetched separately do not see each other's edits.
Ptr<CurveSelections> CadContours2dParameterValue::getCurveSelections() const {
    if (nulled(enter("CadContours2dParameterValue::getCurveSelections"))) return nullptr;
    auto x = behind(*this);
    auto out = std::make_shared<CurveSelections>();
    detail::set_root(*out, root_);
    for (const auto& r : x.d.selections) internals(out).items_.push_back(from_record(root_, r));
    return out;
}
// Replaces the stored selections with copies of the ones given; it does not append. An empty
// collection clears the parameter, and a null one throws. Edits made to a selection afterwards
// need another apply.
bool CadContours2dParameterValue::applyCurveSelections(const Ptr<CurveSelections>& s) {
    if (refused(enter("CadContours2dParameterValue::applyCurveSelections"))) return false;
    if (!s) throw bad_argument("no curve selections to apply");
    auto x = behind(*this);
    std::vector<detail::SelectionRecord> records;
    for (const auto& c : internals(s).items_) records.push_back(*internals<CurveSelection>(c).r_);
    x.d.selections = std::move(records);
    std::size_t n = x.d.selections.size();
    // One selection gives "1 curve selection", two give "2 curve selections", and none leaves the
    // text empty.
    x.d.expression = n == 0 ? std::string() : std::to_string(n) + (n == 1 ? " curve selection" : " curve selections");
    x.changed();
    return true;
}

std::vector<Ptr<Base>> CurveSelection::inputGeometry() const {
    enter("CurveSelection::inputGeometry");
    return r_->geometry;
}
// Shared by all three selection classes, which pass their own member name so that enter sees the
// public method. The whole list is checked first, so a bad entity throws and leaves the earlier
// geometry in place.
bool CurveSelection::set_geometry(std::string_view member, const std::vector<Ptr<Base>>& g) {
    if (refused(enter(member))) return false;
    const bool chain = r_->type == detail::SelectionRecord::Type::Chain;
    std::size_t lines = 0;
    for (const auto& e : g) {
        if (!e || !e->isValid()) throw bad_argument("the geometry holds a missing or deleted entity");
        // A chain accepts B-rep edges, sketch lines and sketch arcs; pocket and face contour
        // selections accept faces only.
        const bool ok = chain ? (fusion::BRepEdge::cast(e) || fusion::SketchLine::cast(e) || fusion::SketchArc::cast(e))
                              : static_cast<bool>(fusion::BRepFace::cast(e));
        if (!ok)
            throw bad_argument(std::string(chain ? "a chain takes edges and sketch curves" : "this selection takes faces") +
                              ", not " + e->objectType());
        // Sketch lines alone are counted; arcs and edges do not add to the total that the profile
        // check below looks at.
        if (fusion::SketchLine::cast(e)) ++lines;
    }
    r_->geometry = g;
    // A host build on which a chain of several sketch lines selects nothing.
    if (chain && lines > 1 && test::profile_flag("chain_drops_multiple_lines")) r_->geometry.clear();
    return true;
}

Ptr<ChainSelection> ChainSelection::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<ChainSelection>(b); }
bool ChainSelection::inputGeometry(const std::vector<Ptr<Base>>& g) { return set_geometry("ChainSelection::inputGeometry", g); }
bool ChainSelection::isOpen() const {
    enter("ChainSelection::isOpen");
    return r_->is_open;
}
// This setter and the extension setters below change the selection's own record only. No changed
// callback runs until the selection is applied to its parameter.
bool ChainSelection::isOpen(bool v) {
    if (refused(enter("ChainSelection::isOpen"))) return false;
    r_->is_open = v;
    return true;
}
ExtensionTypes ChainSelection::extensionType() const {
    enter("ChainSelection::extensionType");
    return r_->ext_type;
}
bool ChainSelection::extensionType(ExtensionTypes t) {
    if (refused(enter("ChainSelection::extensionType"))) return false;
    r_->ext_type = t;
    return true;
}
ExtensionMethods ChainSelection::extensionMethod() const {
    enter("ChainSelection::extensionMethod");
    return r_->ext_method;
}
bool ChainSelection::extensionMethod(ExtensionMethods m) {
    if (refused(enter("ChainSelection::extensionMethod"))) return false;
    r_->ext_method = m;
    return true;
}
double ChainSelection::startExtensionLength() const {
    enter("ChainSelection::startExtensionLength");
    return r_->start_ext;
}
// In centimetres, with no unit conversion. Zero is accepted, while a negative, NaN or infinite
// length returns false and keeps the previous one.
bool ChainSelection::startExtensionLength(double cm) {
    if (refused(enter("ChainSelection::startExtensionLength"))) return false;
    if (!std::isfinite(cm) || cm < 0) return false;
    r_->start_ext = cm;
    return true;
}
double ChainSelection::endExtensionLength() const {
    enter("ChainSelection::endExtensionLength");
    return r_->end_ext;
}
// Same limits as the start length; the two ends are stored separately and need not match.
bool ChainSelection::endExtensionLength(double cm) {
    if (refused(enter("ChainSelection::endExtensionLength"))) return false;
    if (!std::isfinite(cm) || cm < 0) return false;
    r_->end_ext = cm;
    return true;
}

Ptr<PocketSelection> PocketSelection::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<PocketSelection>(b); }
bool PocketSelection::inputGeometry(const std::vector<Ptr<Base>>& g) {
    return set_geometry("PocketSelection::inputGeometry", g);
}
Ptr<FaceContourSelection> FaceContourSelection::cast(const Ptr<Base>& b) {
    return std::dynamic_pointer_cast<FaceContourSelection>(b);
}
bool FaceContourSelection::inputGeometry(const std::vector<Ptr<Base>>& g) {
    return set_geometry("FaceContourSelection::inputGeometry", g);
}

std::size_t CurveSelections::count() const {
    if (auto v = valued<std::size_t>(enter("CurveSelections::count"))) return *v;
    return items_.size();
}
Ptr<CurveSelection> CurveSelections::item(std::size_t i) const {
    if (nulled(enter("CurveSelections::item"))) return nullptr;
    return i < items_.size() ? items_[i] : nullptr;
}
// Empties this collection only. The parameter keeps its stored selections until the emptied
// collection is applied.
bool CurveSelections::clear() {
    if (refused(enter("CurveSelections::clear"))) return false;
    items_.clear();
    return true;
}
// The new chain goes at the end of the collection and the same object is returned, so geometry and
// extensions set on it afterwards are included when the collection is applied.
Ptr<ChainSelection> CurveSelections::createNewChainSelection() {
    if (nulled(enter("CurveSelections::createNewChainSelection"))) return nullptr;
    auto s = new_selection<ChainSelection>(root_, detail::SelectionRecord::Type::Chain);
    items_.push_back(s);
    return s;
}
// Starts without geometry, and is counted and applied as a selection even if none is ever set.
Ptr<PocketSelection> CurveSelections::createNewPocketSelection() {
    if (nulled(enter("CurveSelections::createNewPocketSelection"))) return nullptr;
    auto s = new_selection<PocketSelection>(root_, detail::SelectionRecord::Type::Pocket);
    items_.push_back(s);
    return s;
}
Ptr<FaceContourSelection> CurveSelections::createNewFaceContourSelection() {
    if (nulled(enter("CurveSelections::createNewFaceContourSelection"))) return nullptr;
    auto s = new_selection<FaceContourSelection>(root_, detail::SelectionRecord::Type::FaceContour);
    items_.push_back(s);
    return s;
}

}  // namespace host::cam
