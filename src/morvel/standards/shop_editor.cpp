/*
 * Builds a dialog for editing a shop standard, a JSON record addressed by dotted keys, and stores,
 * applies, imports or exports the result. Tables tie input ids to record keys, and one walk over
 * them serves both directions: seeding fills the inputs from the record, gathering writes the
 * inputs onto a copy of it. The record being edited lives in the shared _edit_base, apart from the
 * active standard. Field edits are read only when a button or the execute event asks for them.
 * Actions that change the active standard then push its pricing out through an optional hook.
 */
#include "morvel/standards/shop_editor.h"

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <system_error>

#include "morvel/core/docket.h"
#include "morvel/core/log.h"
#include "morvel/core/state.h"
#include "morvel/pure/finish_catalog/constants.h"
#include "morvel/pure/plans/code_words.h"
#include "units.h"
#include "util/error_trail.h"
#include "util/files.h"
#include "util/format.h"
#include "util/json.h"
#include "util/paths.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace morvel::shop_editor {

namespace fs = std::filesystem;
namespace core = host::core;
namespace st = morvel::standards;

// ---- field tables -------------------------------------------------------------

const std::vector<LenField> detail::LEN_FIELDS = {
    {"seCarcass", "thickness.carcass", "Carcass thickness"},
    {"seBack", "thickness.back", "Back panel thickness"},
    {"seDoorT", "thickness.door", "Door thickness"},
    {"seLegT", "thickness.fridge_leg", "Fridge leg thickness"},
    {"seToeT", "thickness.toekick", "Toekick thickness"},
    {"seSlideT", "thickness.slides", "Drawer slide thickness (each side)"},
    {"seDoorSide", "reveals.door_side_gap", "Door side reveal"},
    {"seDoorTop", "reveals.door_top_gap", "Door top reveal"},
    {"seDrwTop", "reveals.drawer_front_top_gap", "Drawer-front top reveal"},
    {"seDrwSpc", "reveals.drawer_front_spacing", "Drawer-front spacing"},
    {"seSideGap", "reveals.side_gap", "Compartment outer reveal"},
    {"sePartHalf", "reveals.part_half", "Partition half-gap"},
    {"seCornerGap", "reveals.corner_door_gap", "L-corner door gap"},
    {"seGolaH", "gola.height", "Gola profile length (height)"},
    {"seGolaD", "gola.depth", "Gola profile width (depth)"},
    {"seGolaVis", "gola.front_visible", "Gola visible band"},
    {"seDado", "joinery.dado_slot_depth", "Tower dado slot depth"},
    {"seBridge", "joinery.bridge_gap", "Countertop bridge gap"},
    {"seTk", "joinery.tk_setback", "Toekick setback"},
    {"seGroove", "joinery.drawer_bottom_recess", "Drawer bottom recess"},
    {"seS32Pitch", "system32.pitch", "Hole pitch"},
    {"seS32Dia", "system32.hole_dia", "Hole diameter"},
    {"seS32Depth", "system32.hole_depth", "Hole depth"},
    {"seS32Front", "system32.front_line", "Front row from front edge"},
    {"seS32Back", "system32.back_line", "Back row from back edge"},
    {"seS32First", "system32.first_hole", "First hole above bottom edge"},
    {"seS32Seat", "system32.pin_seat", "Shelf seat above hole centre"},
    {"seS32Single", "system32.single_seat", "Single-hole seat below shelf (column off)"},
    {"seS32Plate", "system32.plate_spacing", "Mounting-plate hole spacing"},
    {"seSmart", "door.smart_single_max_cm", "Smart single-door max width"},
    {"seShRail", "door.shaker.rail_w", "Shaker rail / stile width"},
    {"seShTenon", "door.shaker.tenon", "Shaker tenon"},
    {"seShGap", "door.shaker.panel_gap", "Shaker panel gap"},
    {"seShSet", "door.shaker.panel_setback", "Shaker panel setback"},
    {"seShThk", "door.shaker.panel_thick", "Shaker panel thickness"},
    {"seMdfMargin", "door.mdf.route_margin", "MDF route margin"},
    {"seMdfDepth", "door.mdf.route_depth", "MDF route depth"},
    {"seFfStile", "faceframe.stile_w", "Face-frame stile width"},
    {"seFfRail", "faceframe.rail_h", "Face-frame rail height"},
    {"seFfThk", "faceframe.thick", "Face-frame thickness"},
    {"seFfPO", "faceframe.partial_overlay", "FF partial overlay"},
    {"seFfFR", "faceframe.full_reveal", "FF full reveal"},
    {"seFfIG", "faceframe.inset_gap", "FF inset gap"},
    {"seShW", "sheet.width_cm", "Sheet width"},
    {"seShH", "sheet.height_cm", "Sheet height"},
    {"seCutGap", "sheet.cut_gap_cm", "Saw cut gap"},
    {"seLumber", "sheet.lumber_stock_cm", "Lumber stock length"},
    {"seCounterT", "materials.counter_thickness_cm", "Countertop thickness"},
    {"seIslH", "island.height", "Island height (0 = follow the runs)"},
    {"seIslDepth", "island.carcass_depth", "Island carcass depth (no box drawn)"},
    {"seIslWorkOv", "island.work_overhang", "Island stone past the door face"},
    {"seIslSeatMin", "island.seat_min", "Island seating: minimum overhang"},
    {"seIslSeatWarn", "island.seat_warn", "Island seating: warn below"},
    {"seIslSeatMax", "island.seat_max", "Island seating: brackets above"},
    {"seRoomWallT", "room.wall_thickness", "Room wall thickness"},
    {"seRoomH", "room.height", "Room ceiling height (0 = tallest cabinet)"},
    {"seRoomHMin", "room.height_min", "Room ceiling: tall unit at least"},
    {"seRoomHDef", "room.height_default", "Room ceiling with no tall unit"},
    {"seRoomWinH", "room.window_height", "Window height (WINDOW, no number)"},
    {"seRoomWinSill", "room.window_sill", "Window sill height"},
    {"seRoomDoorH", "room.door_height", "Door height (DOOR, no number)"},
    {"seApHoodClear", "appliances.hood_clear", "Hood underside above the hob"},
    {"seApHoodW", "appliances.hood_w", "Hood canopy width"},
    {"seApDwH", "appliances.dw_h", "Dishwasher height"},
    {"seApSinkD", "appliances.sink_depth", "Sink basin depth"},
    {"seApTapH", "appliances.tap_h", "Tap height"},
    {"seSoHobClear", "cooker_plan.hob_clear", "Oven top to top panel (hob clearance)"},
    {"seSoSetback", "cooker_plan.shelf_setback", "Oven shelf setback from the back (air path)"},
    {"seSoDrawerMin", "cooker_plan.drawer_min", "Drawer under the oven: minimum clear height"},
    {"seSoVentW", "cooker_plan.vent_w", "Base vent slot width"},
    {"seSoVentD", "cooker_plan.vent_d", "Base vent slot depth"},
    {"seSoNicheW", "cooker_plan.niche_w", "Oven niche width (between the dividers)"},
    {"seSoFasciaW", "cooker_plan.fascia_w", "Oven fascia width"},
    {"seSoFaceGap", "cooker_plan.face_gap", "Reveal between the oven and the fillers"},
};
// The first id of a group does two jobs: it forms the group's input id (seCarcass gives
// seg_seCarcass), and it tells build_dialog which extra check-boxes and drop-downs go on top, as
// for System 32, Island, Appliances and Room shell. Putting another id first in those groups drops
// the extras without an error. A group may not be empty, and each id must also stand in
// LEN_FIELDS. seCounterT is in no group because the materials group adds it.
const std::vector<LenGroup> detail::LEN_GROUPS = {
    {"Thickness", {"seCarcass", "seBack", "seDoorT", "seLegT", "seToeT", "seSlideT"}},
    {"Reveals & gaps", {"seDoorSide", "seDoorTop", "seDrwTop", "seDrwSpc", "seSideGap", "sePartHalf", "seCornerGap"}},
    {"Gola", {"seGolaH", "seGolaD", "seGolaVis"}},
    {"Joinery", {"seDado", "seBridge", "seTk", "seGroove"}},
    {"System 32 drilling", {"seS32Pitch", "seS32Dia", "seS32Depth", "seS32Front", "seS32Back", "seS32First", "seS32Seat", "seS32Single", "seS32Plate"}},
    {"Doors", {"seSmart", "seShRail", "seShTenon", "seShGap", "seShSet", "seShThk", "seMdfMargin", "seMdfDepth"}},
    {"Face frame", {"seFfStile", "seFfRail", "seFfThk", "seFfPO", "seFfFR", "seFfIG"}},
    {"Sheet stock", {"seShW", "seShH", "seCutGap", "seLumber"}},
    {"Island", {"seIslH", "seIslDepth", "seIslWorkOv", "seIslSeatMin", "seIslSeatWarn", "seIslSeatMax"}},
    {"Room shell", {"seRoomWallT", "seRoomH", "seRoomHMin", "seRoomHDef", "seRoomWinH", "seRoomWinSill", "seRoomDoorH"}},
    {"Appliances", {"seApHoodClear", "seApHoodW", "seApDwH", "seApSinkD", "seApTapH"}},
    {"Stove + built-under oven (ST + OV)", {"seSoHobClear", "seSoSetback", "seSoDrawerMin", "seSoVentW", "seSoVentD", "seSoNicheW", "seSoFasciaW", "seSoFaceGap"}},
};
// A row here lets seeding and gathering reach a box but does not create it: build_dialog adds each
// box by a call of its own, with its own label. A row without such a call is skipped, as its id
// finds no input.
const std::vector<BoolField> detail::BOOL_FIELDS = {
    {"seGolaDefault", "hardware.gola_default", "Gola handle on by default"},
    {"seBandFinish", "banding.band_to_finished_size", "Band to finished size"},
    {"seS32Line", "system32.line_bore", "Drill the full 32 mm column"},
    {"seS32PlateOn", "system32.plate_holes", "Bore hinge mounting-plate holes"},
    {"seIslWaterfall", "island.waterfall", "Island: stone waterfall ends"},
    {"seRoomSplash", "room.backsplash", "Room: backsplash strips behind the runs"},
};
// The name of the selected item is what gathering stores, so rewording an option changes what is
// written to records. A record holding a word that is not listed still opens, because _select_dd
// adds it. For seIslSeat, build_dialog writes the options by hand, so a change to that row has to
// be made there too.
const std::vector<DdField> detail::DD_FIELDS = {
    {"sePanelStyle", "door.default_panel_style", "Default door style", code_words::stored_words<code_words::PanelStyle>()},
    {"seMdfProfile", "door.mdf.default_profile", "Default MDF profile", {"Arosa", "Milano", "Geneva", "Boston", "Tokyo"}},
    {"seConstruction", "faceframe.default_construction", "Default construction", code_words::stored_words<code_words::Construction>()},
    {"seOverlay", "faceframe.default_overlay", "Default overlay", code_words::stored_words<code_words::Overlay>()},
    {"seMatCarcass", "materials.carcass_material", "Carcass material", {constants::CARCASS_MATERIALS.begin(), constants::CARCASS_MATERIALS.end()}},
    {"seFinCarcass", "materials.carcass_finish", "Carcass finish", {"Light Gray", "White", "Off-White", "Anthracite", "Black", "Natural (No Paint)"}},
    {"seMatFront", "materials.front_material", "Front material", {constants::FRONT_MATERIALS.begin(), constants::FRONT_MATERIALS.end()}},
    {"seFinFront", "materials.front_finish", "Front finish", {"Natural Wood", "White", "Off-White", "Light Gray", "Anthracite", "Black", "Navy Blue", "Sage Green", "Taupe"}},
    {"seMatGlass", "materials.glass", "Glass", {constants::GLASS_COLOURS.begin(), constants::GLASS_COLOURS.end()}},
    {"seMatAlu", "materials.aluminum", "Aluminum frames", {constants::ALU_FRAME_COLOURS.begin(), constants::ALU_FRAME_COLOURS.end()}},
    {"seMatCounter", "materials.counter_material", "Countertop material", {constants::COUNTER_MATERIALS.begin(), constants::COUNTER_MATERIALS.end()}},
    {"seFinCounter", "materials.counter_finish", "Countertop finish", {"Material Default", "White", "Off-White", "Light Gray", "Anthracite", "Black", "Navy Blue", "Sage Green", "Taupe"}},
    {"seIslSeat", "island.seat_side", "Island seating side", {"run", "room"}},
    {"seRoomWallFin", "room.wall_finish", "Room wall finish", {"Off-White", "White", "Light Gray", "Taupe", "Sage Green", "Navy Blue", "Anthracite"}},
    {"seRoomCeilFin", "room.ceiling_finish", "Room ceiling finish", {"White", "Off-White", "Light Gray"}},
    {"seRoomFloorMat", "room.floor_material", "Room floor material", {"Oak", "Walnut", "Maple", "Pine", "Concrete", "Marble", "Granite"}},
    {"seApStyle", "appliances.style", "Appliance models", {"simple", "library"}},
    {"seApFridge", "appliances.fridge_style", "Fridge stand-in", {"double", "french", "top_freezer"}},
};

// Has to stay below LEN_FIELDS, from which it is filled at program start: objects at namespace
// scope in one source file are initialised from top to bottom. Were an id listed twice, the later
// row would win here, while walk_fields would still visit both.
const std::map<std::string_view, std::pair<std::string_view, std::string_view>> detail::LEN_BY_ID = [] {
    std::map<std::string_view, std::pair<std::string_view, std::string_view>> m;
    for (const LenField& f : detail::LEN_FIELDS) m[f.id] = {f.key, f.label};
    return m;
}();

const std::vector<std::string_view> detail::DD_DOOR = {"sePanelStyle", "seMdfProfile", "seConstruction", "seOverlay"};
const std::vector<std::string_view> detail::DD_MATERIALS = {"seMatCarcass", "seFinCarcass", "seMatFront",   "seFinFront",
                                                     "seMatGlass",   "seMatAlu",     "seMatCounter", "seFinCounter"};

// ---- seeding and gathering ---------------------------------------------------

namespace {

const Record& null_record() {
    static const Record r;
    return r;
}

// The text a stored choice shows as (Python's str of the value).
std::string choice_text(const Record& v) {
    // A string is shown bare, since dumping it as JSON would add quotes. Floats go to util::repr
    // before the general number branch can take them, and a list or an object is shown as compact
    // JSON.
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
    if (v.is_number_float()) return util::repr(v.get<double>());
    if (v.is_number()) return v.dump();
    return util::compact_json(v);
}

std::string meta_name(const Record& rec) {
    const Record* n = st::find_in(rec, "meta.name");
    return n ? st::name_text(*n) : std::string();
}

// Points into the shared edit base, and is null while no record is set. Callers ask again after
// each assignment to std_record instead of keeping the pointer.
Record* edited() { return _edit_base.std_record ? &*_edit_base.std_record : nullptr; }

void message(const Ptr<core::UserInterface>& ui, const std::string& text) { ui->messageBox(text, TITLE); }

bool ask(const Ptr<core::UserInterface>& ui, const std::string& text) {
    return ui->messageBox(text, TITLE, core::MessageBoxButtonTypes::YesNoButtonType,
                          core::MessageBoxIconTypes::QuestionIconType) == core::DialogResults::DialogYes;
}

// Whether a standard may be written under `name`: refuses a name whose file
// holds another standard, and asks before replacing one of the same name.
bool may_store_as(const Ptr<core::UserInterface>& ui, const std::string& name) {
    std::optional<std::string> owner = st::stored_name_at(name);
    if (!owner) return true;
    if (*owner != name) {
        message(ui, util::format("'%s' can't be stored: its file name is taken by the standard '%s'.\n\nChoose "
                                 "another name.",
                                 name, *owner));
        return false;
    }
    return ask(ui, util::format("A standard named '%s' exists already.\n\nReplace it?", name));
}

std::string not_saved_text(const std::string& name, const std::string& reason) {
    return util::format("Could not save '%s':\n%s\n\nThe edits are applied for this session only.", name, reason);
}

// What the user is told after a standard was activated: nothing when it was
// loaded and remembered, else the reason on a paragraph of its own.
std::string activate_note(const st::ActivateResult& act) { return act ? std::string() : "\n\n" + act.reason; }

}  // namespace

// Asked for on each call, so a dialog takes the unit in force when it is built. Only the display
// follows it; the values that seeding and gathering exchange with the inputs stay in the host's
// own unit.
std::string _fu() { return units::fusion_unit(units::get_unit()); }

// Selects the stored choice by exact name. Null, which seeding passes for a key the standard
// lacks, keeps the present selection. A choice outside the options, say Teak as a carcass finish,
// is added and selected, so that the dialog shows what is stored and gathering writes it back
// instead of losing it.
void _select_dd(const Ptr<core::DropDownCommandInput>& dd, const Record& name) {
    if (!dd || name.is_null()) return;
    auto items = dd->listItems();
    std::size_t n = items->count();
    for (std::size_t i = 0; i < n; ++i) {
        auto item = items->item(i);
        if (name.is_string() && item->name() == name.get_ref<const std::string&>()) {
            item->isSelected(true);
            return;
        }
    }
    // A value that is no string matches nothing in the loop and also ends up here, named by
    // choice_text. The guard lets the rest of the seeding go on if the host refuses the item.
    morvel::log::best_effort("Standards editor: adding a stored choice to " + dd->id(),
                             [&] { items->add(choice_text(name), true); });
}

namespace {

// The steps seeding and gathering take per field. Each input is found by its
// id and handed on only when it is of its field's kind; any other input, or
// none, is skipped in both directions. The length, band and check-box steps
// run each in a guard of its own: a failure leaves that one input (seeding)
// or that one value (gathering) as it was, with a warning in the log.
struct FieldSteps {
    std::string_view what;  // "seeding" or "gathering", for the warning
    std::function<void(const Ptr<core::ValueCommandInput>&, std::string_view key)> length;
    std::function<void(const Ptr<core::ValueCommandInput>&)> band;
    std::function<void(const Ptr<core::BoolValueCommandInput>&, std::string_view key)> flag;
    std::function<void(const Ptr<core::DropDownCommandInput>&, std::string_view key)> choice;
};

// Visits lengths, band thickness, check-boxes and drop-downs, in that order. The band thickness
// has a step of its own because its record value needs converting, while the other lengths are
// stored as the input gives them. A drop-down is passed on even when the cast gives null, and
// without a guard here, so a choice step has to test for null itself, and an exception leaving it
// ends the walk.
void walk_fields(const Ptr<core::CommandInputs>& inputs, const FieldSteps& steps) {
    auto guarded = [&](std::string_view id, auto&& step) {
        morvel::log::best_effort(util::format("Standards editor: %s %s", std::string(steps.what), std::string(id)),
                                 step);
    };
    for (const LenField& f : detail::LEN_FIELDS) {
        if (auto vi = core::ValueCommandInput::cast(inputs->itemById(f.id)))
            guarded(f.id, [&] { steps.length(vi, f.key); });
    }
    if (auto band = core::ValueCommandInput::cast(inputs->itemById("seBandThk")))
        guarded("seBandThk", [&] { steps.band(band); });
    for (const BoolField& f : detail::BOOL_FIELDS) {
        if (auto box = core::BoolValueCommandInput::cast(inputs->itemById(f.id)))
            guarded(f.id, [&] { steps.flag(box, f.key); });
    }
    for (const DdField& f : detail::DD_FIELDS) steps.choice(core::DropDownCommandInput::cast(inputs->itemById(f.id)), f.key);
}

}  // namespace

// What a missing key does depends on the kind of field: a length keeps the input's present value,
// the band thickness becomes 1.5 mm, a check-box is unticked whatever state it was created with,
// and a drop-down keeps its selection. A null std treats each field in that way. A length that is
// no number makes to_real throw, and the guard then leaves that input alone.
void _seed_fields(const Ptr<core::CommandInputs>& inputs, const Record* std) {
    const Record& src = std ? *std : null_record();
    // The record keeps the band thickness in millimetres and the input holds centimetres: 1.5
    // becomes 0.15 here, and gathering multiplies by 10 to get 1.5 back. The two factors must stay
    // a pair.
    walk_fields(inputs, {
        .what = "seeding",
        .length = [&](const auto& vi, std::string_view key) { vi->value(st::to_real(st::get_in(src, key, vi->value()))); },
        .band = [&](const auto& vi) { vi->value(st::to_real(st::get_in(src, "banding.thickness_mm", 1.5)) / 10.0); },
        .flag = [&](const auto& box, std::string_view key) { box->value(st::truthy(st::get_in(src, key, false))); },
        .choice = [&](const auto& dd, std::string_view key) { _select_dd(dd, st::get_in(src, key, nullptr)); },
    });
}

// Works on a copy, so the base stays as it was, and whatever has no field in the dialog, such as
// pricing or the meta block, is carried over from it. Without an object as base, the built-in
// default supplies those parts. A key whose input is missing, or whose guarded step fails,
// likewise keeps the value it had.
Record _gather_fields(const Ptr<core::CommandInputs>& inputs, const Record* base) {
    Record rec = (base && base->is_object()) ? *base : st::MORVEL_DEFAULT();
    walk_fields(inputs, {
        .what = "gathering",
        .length = [&](const auto& vi, std::string_view key) { st::set_in(rec, key, static_cast<double>(vi->value())); },
        .band = [&](const auto& vi) { st::set_in(rec, "banding.thickness_mm", static_cast<double>(vi->value()) * 10.0); },
        .flag = [&](const auto& box, std::string_view key) { st::set_in(rec, key, static_cast<bool>(box->value())); },
        .choice =
            [&](const auto& dd, std::string_view key) {
                // With nothing selected the record is left alone, so a key that the standard lacks
                // stays absent instead of becoming an empty string.
                auto sel = dd ? dd->selectedItem() : nullptr;
                if (sel) st::set_in(rec, key, sel->name());
            },
    });
    return rec;
}

// Items are added only after both queries have succeeded. If either fails, names already read are
// discarded and the built-in standard is offered alone and selected, so the dialog still opens
// with a usable list. An active name that is not among the listed ones leaves the picker without a
// selection from here.
void _fill_standards_picker(const Ptr<core::DropDownCommandInput>& picker, std::string_view dialog) {
    std::vector<std::string> names;
    std::string active;
    try {
        names = st::list_standards();
        active = st::active_name();
    } catch (const std::exception&) {
        morvel::log::step_failed(util::format("%s: listing the standards", std::string(dialog)));
        names = {std::string(st::BUILTIN_NAME)};
        active = std::string(st::BUILTIN_NAME);
    }
    for (const std::string& n : names) picker->listItems()->add(n, n == active);
}

// Selects an entry that is already there, since saving over a standard would otherwise list its
// name twice. The standard should be stored before this is called: choosing the entry later loads
// it by name.
void _add_profile_item(const Ptr<core::CommandInputs>& inputs, std::string_view name) {
    auto dd = core::DropDownCommandInput::cast(inputs->itemById("seProfile"));
    if (!dd) return;
    auto items = dd->listItems();
    std::size_t n = items->count();
    for (std::size_t i = 0; i < n; ++i) {
        auto item = items->item(i);
        if (item->name() == name) {
            item->isSelected(true);
            return;
        }
    }
    items->add(name, true);
}

// Reads the pricing of the active standard, so it has to follow set_active or activate; called
// earlier, it would push the former standard's prices. Null is handed on when the standard has no
// pricing. A hook that is not set is only logged, and a std::exception from the hook does not
// become a failure of the action that called.
void _sync_pricing() {
    if (!save_pricing_hook) {
        morvel::log::get_logger().info("Price book not updated: the pricing module is not loaded");
        return;
    }
    morvel::log::best_effort("Price book update", [] { save_pricing_hook(st::get_in(st::active(), "pricing", nullptr)); });
}

// ---- the dialog -----------------------------------------------------------------

namespace {

constexpr const char* INFO_TEXT =
    "<b>Shop Standard editor</b> \u2014 every construction default in one place. Pick a standard, edit the fields, "
    "then use the buttons at the bottom: <b>Save</b> applies the edits and saves the standard, <b>Save As\u2026</b> "
    "keeps them as a new <i>.morvelstd</i>, <b>Import\u2026</b> / <b>Export\u2026</b> share files, <b>Cancel</b> "
    "closes. Pricing is edited in the Morvel Pricing command.";

const DdField& dd_row(std::string_view id) {
    for (const DdField& f : detail::DD_FIELDS)
        if (f.id == id) return f;
    throw std::out_of_range("no drop-down " + std::string(id));
}

Ptr<core::DropDownCommandInput> add_dd(const Ptr<core::CommandInputs>& into, const DdField& f) {
    auto dd = into->addDropDownCommandInput(f.id, f.label, core::DropDownStyles::TextListDropDownStyle);
    for (std::string_view opt : f.options) dd->listItems()->add(opt, false);
    return dd;
}

// The fixed true asks for a check-box; _row_btn passes false in the same place to get a push
// button. The state given as on lasts only until _seed_fields sets the box from the record.
Ptr<core::BoolValueCommandInput> add_check(const Ptr<core::CommandInputs>& into, std::string_view id,
                                                       std::string_view label, bool on, std::string_view tip = {}) {
    auto b = into->addBoolValueInput(id, label, true, "", on);
    if (!tip.empty()) b->tooltip(tip);
    return b;
}

// The first value of a length input: the active standard's value, or the
// literal default when that value is no number, so that a damaged standard
// still opens and can be repaired.
double first_value(std::string_view key, double literal) {
    try {
        return st::to_real(st::get_in(st::active(), key, literal));
    } catch (const std::exception&) {
        morvel::log::step_failed(util::format("Standards editor: reading %s", std::string(key)));
        return literal;
    }
}

// Adds the inputs in the order they appear, then seeds them, then attaches the handlers. Seeding
// needs all the inputs in place, since walk_fields skips ids it cannot find. The handlers come
// last so that changes made by seeding do not reach them.
void build_dialog(const Ptr<core::CommandCreatedEventArgs>& args) {
    auto cmd = args->command();
    morvel::docket::attach(cmd);
    // In Fusion a command pre-empted by another one is executed by default. Here that would apply
    // and save half-made edits, so it is turned off.
    cmd->isExecutedWhenPreEmpted(false);
    cmd->setDialogInitialSize(460, 720);
    cmd->isOKButtonVisible(false);
    Ptr<core::CommandInputs> inputs = cmd->commandInputs();
    std::string fu = _fu();

    fs::path banner = util::addin_root() / "resources" / "banner.png";
    try {
        std::error_code ec;
        if (fs::is_regular_file(banner, ec)) {
            auto img = inputs->addImageCommandInput("seBanner", "", banner.string());
            morvel::log::best_effort("Standards editor: banner width", [&] { img->isFullWidth(true); });
        }
    } catch (const std::exception&) {
        morvel::log::step_failed("Standards editor: banner");
    }

    inputs->addTextBoxCommandInput("seInfo", "", INFO_TEXT, 7, true);

    auto picker = inputs->addDropDownCommandInput("seProfile", "Standard", core::DropDownStyles::TextListDropDownStyle);
    _fill_standards_picker(picker, "Standards editor");

    // The id must be in LEN_BY_ID, or at() throws and the dialog is not built. createByReal takes
    // centimetres whatever unit is displayed: 1.8 shows as 18 when the unit is mm.
    auto len_input = [&](const Ptr<core::CommandInputs>& into, std::string_view id, double literal) {
        const auto& [key, label] = detail::LEN_BY_ID.at(id);
        into->addValueInput(id, label, fu, core::ValueInput::createByReal(first_value(key, literal)));
    };

    auto _len_group = [&](std::string_view title, const std::vector<std::string_view>& ids, bool expanded) {
        auto group = inputs->addGroupCommandInput("seg_" + std::string(ids.front()), title);
        group->isExpanded(expanded);
        Ptr<core::CommandInputs> kids = group->children();
        std::string_view first = ids.front();
        if (first == "seS32Pitch") {
            add_check(kids, "seS32Line", "Full System 32 column", true,
                      "On: drill the whole 32 mm hole column and snap shelves onto it.  Off: one hole per shelf "
                      "only, at the single-hole seat below the shelf.");
            add_check(kids, "seS32PlateOn", "Bore hinge mounting-plate holes", true,
                      "Two \u00d85 holes 32 mm apart on the 37 mm row, centred on each hinge cup.");
        } else if (first == "seIslH") {
            // Selecting run from the start means that a standard without island.seat_side shows
            // run and has it stored on the next save. Lists made by add_dd have no such preset.
            auto seat = kids->addDropDownCommandInput("seIslSeat", "Island seating side",
                                                      core::DropDownStyles::TextListDropDownStyle);
            seat->listItems()->add("run", true);
            seat->listItems()->add("room", false);
            seat->tooltip("run: the stool overhang faces the cooking run (people sit facing the kitchen); room: it "
                          "faces away from the run.");
            add_check(kids, "seIslWaterfall", "Stone waterfall ends", true,
                      "On: a free island end gets a floor-to-top stone panel in the countertop material; off: an "
                      "MDF cover in the door finish.");
        } else if (first == "seApHoodClear") {
            add_dd(kids, dd_row("seApStyle"));
            auto fridge = add_dd(kids, dd_row("seApFridge"));
            fridge->tooltip("double: side-by-side (two full-height doors, dispenser); french: two doors over a "
                            "freezer drawer; top_freezer: one door over one.");
        } else if (first == "seRoomWallT") {
            for (std::string_view id : {"seRoomWallFin", "seRoomCeilFin", "seRoomFloorMat"}) add_dd(kids, dd_row(id));
            add_check(kids, "seRoomSplash", "Backsplash strips behind the runs", false,
                      "On: a strip in the countertop material from the counter to the underside of the uppers "
                      "behind every base run (cut around windows and doors).  Off: no strips are built.");
        }
        // A length that the standard lacks, or holds as something other than a number, therefore
        // shows 0.
        for (std::string_view id : ids) len_input(kids, id, 0.0);
    };

    for (std::size_t i = 0; i < detail::LEN_GROUPS.size(); ++i)
        _len_group(detail::LEN_GROUPS[i].title, detail::LEN_GROUPS[i].ids, i == 0);

    auto door = inputs->addGroupCommandInput("seg_doordd", "Door & construction defaults");
    door->isExpanded(false);
    for (const DdField& f : detail::DD_FIELDS)
        if (std::find(detail::DD_DOOR.begin(), detail::DD_DOOR.end(), f.id) != detail::DD_DOOR.end()) add_dd(door->children(), f);

    auto hw = inputs->addGroupCommandInput("seg_hwband", "Hardware & banding");
    hw->isExpanded(false);
    add_check(hw->children(), "seGolaDefault", "Gola handle on by default", false);
    add_check(hw->children(), "seBandFinish", "Band to finished size", false);
    // The 0.15 is in centimetres and shows as 1.5 mm, the same figure that _seed_fields falls back
    // to.
    hw->children()->addValueInput("seBandThk", "Edge-band thickness", "mm", core::ValueInput::createByReal(0.15));

    auto mats = inputs->addGroupCommandInput("seg_materials", "Default materials & finishes");
    mats->isExpanded(false);
    for (const DdField& f : detail::DD_FIELDS)
        if (std::find(detail::DD_MATERIALS.begin(), detail::DD_MATERIALS.end(), f.id) != detail::DD_MATERIALS.end())
            add_dd(mats->children(), f);
    // This is the one length outside LEN_GROUPS, and its fallback is 4.0 cm instead of 0.
    len_input(mats->children(), "seCounterT", 4.0);

    auto btn_tbl = inputs->addTableCommandInput("seBtnRow", "", 4, "1:1:1:1");
    btn_tbl->minimumVisibleRows(1);
    btn_tbl->maximumVisibleRows(1);
    btn_tbl->columnSpacing(1);
    btn_tbl->rowSpacing(0);
    morvel::log::best_effort("Standards editor: button row style", [&] {
        btn_tbl->tablePresentationStyle(core::TablePresentationStyles::transparentBackgroundTablePresentationStyle);
    });
    // A button made through the table's own collection has no cell yet; _row_btn puts it into row
    // 0 with addCommandInput.
    Ptr<core::CommandInputs> _bt_in = btn_tbl->commandInputs();
    auto _row_btn = [&](int col, std::string_view idc, std::string_view caption) {
        auto b = _bt_in->addBoolValueInput(idc, "", false, "", false);
        morvel::log::best_effort("Standards editor: button text", [&] { b->text(caption); });
        b->tooltip(caption);
        btn_tbl->addCommandInput(b, 0, col);
        return b;
    };
    _row_btn(0, "seSave", "Save");
    _row_btn(1, "seSaveAs", "Save As\u2026");
    _row_btn(2, "seImport", "Import\u2026");
    _row_btn(3, "seExport", "Export\u2026");

    // The dialog edits a copy, so the active standard stays as it is until an action calls
    // set_active or activate. The copy is shared state and is replaced each time the dialog opens,
    // which drops whatever an earlier dialog left there.
    _edit_base.std_record = st::active();
    _seed_fields(inputs, edited());

    // The events fire after this function has returned, so _handlers holds a shared pointer to
    // each handler to keep it alive.
    auto changed = std::make_shared<StandardsEditInputChangedHandler>();
    cmd->inputChanged().add(changed);
    morvel::state::_handlers.push_back(changed);
    auto exec = std::make_shared<StandardsEditExecuteHandler>();
    cmd->execute().add(exec);
    morvel::state::_handlers.push_back(exec);
}

}  // namespace

// A std::exception while building is shown with its trace when the shared UI pointer is set, and
// goes to the log otherwise. Anything else that is thrown is left to the outer guard.
void StandardsEditCreatedHandler::notify(const Ptr<core::CommandCreatedEventArgs>& args) {
    morvel::log::guard("Standards editor dialog", [&] {
        try {
            build_dialog(args);
        } catch (const std::exception&) {
            if (morvel::state::_ui)
                morvel::state::_ui->messageBox("Failed:\n" + util::current_trace());
            else
                morvel::log::step_failed("Standards editor dialog");
        }
    });
}

// ---- actions ------------------------------------------------------------------------

void StandardsEditInputChangedHandler::notify(const Ptr<core::InputChangedEventArgs>& args) {
    morvel::log::guard("Standards editor input", [&] {
        try {
            auto input = args->input();
            if (!input) return;
            // Taken from the command itself, because the fields sit in several groups and the
            // buttons in a table, while walk_fields needs one collection in which it can find them
            // all.
            Ptr<core::CommandInputs> inputs = input->parentCommand()->commandInputs();
            auto ui = core::Application::get()->userInterface();
            std::string id = input->id();
            if (id == "seProfile") {
                auto dd = core::DropDownCommandInput::cast(input);
                auto sel = dd ? dd->selectedItem() : nullptr;
                std::string name = sel ? sel->name() : std::string();
                // Picking a standard replaces the edit base and refills the fields, so edits not
                // yet saved are dropped. If loading throws, both stay as they were. The choice is
                // not made active here; that waits for a button or the execute event.
                if (!name.empty()) {
                    _edit_base.std_record = st::load_standard(name);
                    _seed_fields(inputs, edited());
                }
                return;
            }
            if (id != "seSave" && id != "seSaveAs" && id != "seImport" && id != "seExport") return;
            auto button = core::BoolValueCommandInput::cast(input);
            // A press arrives as true. Setting the button back below may raise a change event of
            // its own, now with false, and this test keeps that one from running the action again.
            if (!button || !button->value()) return;
            // The button is released after success and failure alike, since it would otherwise
            // stay pressed. The release is guarded so that a failure in it does not replace the
            // action's own exception, which is thrown on to be logged.
            auto reset = [&] { morvel::log::best_effort("Standards editor: releasing " + id, [&] { button->value(false); }); };
            try {
                _action(inputs, id, ui);
            } catch (...) {
                reset();
                throw;
            }
            reset();
        } catch (...) {
            // The dialog stays open and shows nothing; the log keeps the failure.
            morvel::log::step_failed("Standards editor input");
        }
    });
}

// Save and Save As gather onto the edit base, save, take the saved record as the new base,
// activate it, sync the pricing and report; Import joins in after parsing. When the write fails,
// set_active takes the place of activate: activate goes by the stored name, behind which there is
// no file with these edits, while set_active takes the record itself. An action other than the
// four handled here does nothing.
void StandardsEditInputChangedHandler::_action(const Ptr<core::CommandInputs>& inputs, std::string_view action,
                                               const Ptr<core::UserInterface>& ui) {
    const std::string filter = util::format("Morvel Standard (*%s)", std::string(detail::EXT));
    if (action == "seExport") {
        // Exports what the fields show, unsaved edits included. Nothing is saved or activated, and
        // the edit base stays as it was.
        Record cur = _gather_fields(inputs, edited());
        auto dlg = ui->createFileDialog();
        dlg->title("Export Shop Standard");
        dlg->filter(filter);
        dlg->initialFilename(st::_slug(meta_name(cur)) + std::string(detail::EXT));
        if (dlg->showSave() != core::DialogResults::DialogOK) return;
        // The file writer answers with its result; forming the text (a value
        // with no JSON form) and the dialog's file name may throw.
        std::string path, text;
        try {
            path = dlg->filename();
            text = st::export_standard(cur);
        } catch (const std::exception& e) {
            message(ui, std::string("Export failed:\n") + e.what());
            return;
        }
        const util::WriteResult w = util::atomic_write(path, text);
        message(ui, w ? "Exported to:\n" + path : "Export failed:\n" + w.error);
        return;
    }
    if (action == "seImport") {
        auto dlg = ui->createFileDialog();
        dlg->title("Import Shop Standard");
        dlg->filter(filter);
        dlg->isMultiSelectEnabled(false);
        if (dlg->showOpen() != core::DialogResults::DialogOK) return;
        try {
            // The checks go from text to JSON to object, and a failure in any of them throws to
            // the catch below before save_standard is reached or the edit base is replaced.
            std::string text = util::read_file(dlg->filename());
            if (!util::utf8_valid(text)) throw std::runtime_error("the file is not UTF-8 text");
            // A file that does not hold a standard is refused, rather than
            // imported as a copy of the built-in one.
            Record parsed =
                util::parse_json(text, {.reject_bom = true, .max_depth = st::MAX_JSON_DEPTH, .allow_nonfinite = true});
            if (!parsed.is_object()) throw std::runtime_error("the file does not hold a shop standard");
            Record std_rec = st::import_standard(parsed);
            // A file exported while the built-in standard was edited carries
            // its mark and name: it becomes a named standard of its own.
            st::set_in(std_rec, "meta.builtin", false);
            // A file without a name gets this name too, because standards are stored, listed and
            // activated by name.
            if (meta_name(std_rec) == st::BUILTIN_NAME || meta_name(std_rec).empty())
                st::set_in(std_rec, "meta.name", std::string(IMPORTED_BUILTIN_NAME));
            std::string n = meta_name(std_rec);
            // Declining here ends the import with the edit base, the fields and the active
            // standard unchanged, so the question has to come before the save.
            if (!may_store_as(ui, n)) return;
            st::SaveResult saved = st::save_standard(std_rec);
            // The returned record becomes the base even when the write failed, so a later Save
            // starts from the imported standard and not from the one edited before.
            _edit_base.std_record = saved.record;
            if (!saved.written) {
                st::set_active(saved.record);
                _seed_fields(inputs, edited());
                _sync_pricing();
                message(ui, util::format("Imported '%s', but it could not be saved:\n%s\n\nIt is applied for this "
                                         "session only.",
                                         n, saved.reason));
                return;
            }
            const st::ActivateResult act = st::activate(n);
            _add_profile_item(inputs, n);
            // Seeding is needed here, unlike after Save As: the values came from a file, and the
            // fields still show the former standard.
            _seed_fields(inputs, edited());
            _sync_pricing();
            message(ui, util::format("Imported '%s'.", n) + activate_note(act));
        } catch (const std::exception& e) {
            message(ui, std::string("Import failed:\n") + e.what());
        }
        return;
    }
    if (action == "seSaveAs") {
        std::string dflt = edited() ? meta_name(*edited()) : std::string();
        if (dflt.empty()) dflt = "Shop Standard";
        core::InputBoxResult answer = ui->inputBox("Name for this standard:", "Save Standard As", dflt);
        std::string name = util::strip(answer.text);
        if (answer.cancelled || name.empty()) return;
        // The built-in name is refused because picker entries and activation go by name, so a
        // stored standard called the same could not be told apart from it.
        if (name == st::BUILTIN_NAME) {
            message(ui, util::format("'%s' is the name of the built-in standard.\n\nChoose another name.", name));
            return;
        }
        if (!may_store_as(ui, name)) return;
        Record cur = _gather_fields(inputs, edited());
        // Other entries in meta are kept. A meta that is missing or is no object is replaced by an
        // empty object, so that it can take the two string keys. The builtin mark has to be false,
        // or the next Save would take the session-only path.
        Record meta = cur.contains("meta") && cur["meta"].is_object() ? cur["meta"] : Record::object();
        meta["name"] = name;
        meta["builtin"] = false;
        cur["meta"] = meta;
        st::SaveResult saved = st::save_standard(cur);
        _edit_base.std_record = saved.record;
        if (!saved.written) {
            st::set_active(saved.record);
            _sync_pricing();
            message(ui, not_saved_text(name, saved.reason));
            return;
        }
        const st::ActivateResult act = st::activate(name);
        _add_profile_item(inputs, name);
        _sync_pricing();
        message(ui, util::format("Saved '%s'.", name) + activate_note(act));
        return;
    }
    if (action == "seSave") {
        // There is no question about replacing, since Save writes back the standard being edited
        // under the name it already carries.
        Record cur = _gather_fields(inputs, edited());
        // A record marked as built-in becomes active but is not written. The edit base is left
        // alone; the fields still hold the edits, and the next action gathers them again.
        if (st::truthy(st::get_in(cur, "meta.builtin", false))) {
            st::set_active(cur);
            _sync_pricing();
            message(ui, util::format("Applied for this session.\n\n'%s' is built-in and isn't persisted \u2014 use "
                                     "Save As\u2026 to keep the edits as a named standard.",
                                     std::string(st::BUILTIN_NAME)));
            return;
        }
        st::SaveResult saved = st::save_standard(cur);
        _edit_base.std_record = saved.record;
        std::string n = meta_name(saved.record);
        if (!saved.written) {
            st::set_active(saved.record);
            _sync_pricing();
            message(ui, not_saved_text(n, saved.reason));
            return;
        }
        const st::ActivateResult act = st::activate(n);
        _sync_pricing();
        message(ui, util::format("Saved and applied '%s'.", n) + activate_note(act));
    }
}

// Applies the edits as Save does, but in another order: the gathered record becomes active first,
// so the edits hold for the session whatever becomes of the save. A built-in record stops there;
// any other is saved and, once written, activated by name as well. The outcome is collected in
// note and shown in a single message at the end.
void StandardsEditExecuteHandler::notify(const Ptr<core::CommandEventArgs>& args) {
    morvel::log::guard("Standards editor apply", [&] {
        try {
            Record cur = _gather_fields(args->command()->commandInputs(), edited());
            st::set_active(cur);
            std::string note;
            if (!st::truthy(st::get_in(cur, "meta.builtin", false))) {
                st::SaveResult saved = st::save_standard(cur);
                if (saved.written) {
                    note = activate_note(st::activate(meta_name(cur)));
                } else {
                    // The edits stay active for this session; the remembered
                    // standard is not switched to a file that was not written.
                    note = util::format("\n\n(Not saved: %s \u2014 the edits are applied for this session only.)",
                                        saved.reason);
                }
            } else {
                note = "\n\n(Built-in \"Morvel Default\" is not persisted \u2014 use Save As\u2026 to keep edits.)";
            }
            _sync_pricing();
            if (morvel::state::_ui) {
                std::string name = meta_name(cur);
                // Only an absent name is replaced in the message; one that is present is shown as
                // name_text gives it.
                if (!st::find_in(cur, "meta.name")) name = std::string(st::BUILTIN_NAME);
                morvel::log::finish(morvel::state::_ui, TITLE, util::format("Standard '%s' applied.%s", name, note));
            }
        } catch (const std::exception&) {
            if (morvel::state::_ui)
                morvel::state::_ui->messageBox("Morvel Standards failed:\n" + util::current_trace());
            else
                morvel::log::step_failed("Standards editor apply");
        }
    });
}

}  // namespace morvel::shop_editor
