/*
 * Turns the inputs of a `ChoiceSource` into one filled `BuildChoices`, so that later code works
 * with kinds and numbers rather than display texts. `read_choices` starts from the constructor's
 * fallbacks and overwrites a field where the source yields something; drop-down texts pass through
 * the small parsers above it, and the finishes through `read_finishes`. A text that a parser does
 * not know gives a fixed kind instead of an error. The other helpers derive what follows from
 * choices already read, such as a pair of leaves or the gap between drawer boxes. Nothing is kept
 * between calls.
 */
#include "morvel/pure/plans/build_choices.h"

#include "morvel/pure/plans/covers.h"
#include "morvel/pure/plans/sketch_codes.h"
#include "morvel/pure/standards_store/standards.h"
#include "util/text.h"

namespace morvel::build_choices {

// The match is exact, case included: "double" is no match and ends as Smart, which leaves the
// decision to the width and sink rule in `hangs_pair`.
DoorType door_type_of(std::string_view text) {
    if (text == "Double") return DoorType::Double;
    if (text == "Single") return DoorType::Single;
    return DoorType::Smart;
}

// The first rule that applies decides alone: a written count of 1 gives one leaf even over a sink,
// and so does 0. The width test is strict, so a carcass exactly `single_max_cm` wide still gets a
// single leaf.
bool hangs_pair(std::optional<int> count, DoorType type, double width_cm, bool sink, double single_max_cm) {
    if (count) return *count >= 2;
    if (type != DoorType::Smart) return type == DoorType::Double;
    return sink || width_cm > single_max_cm;
}

DoorMaterial door_material_of(std::string_view text) {
    return code_words::of_item<DoorMaterial>(text).value_or(DoorMaterial::Solid);
}

PanelStyle panel_style_of(std::string_view text) {
    return code_words::of_item<PanelStyle>(text).value_or(PanelStyle::Slab);
}

// Only the exact text with its space counts as wide; "40mm" gives the narrow profile.
AluProfile alu_profile_of(std::string_view text) { return text == "40 mm" ? AluProfile::Wide : AluProfile::Narrow; }

Overlay overlay_of(std::string_view text) { return code_words::of_item<Overlay>(text).value_or(Overlay::Partial); }

DrawerStyle drawer_style_of(std::string_view text) {
    return code_words::of_item<DrawerStyle>(text).value_or(DrawerStyle::Wood);
}

ApplianceStyle appliance_style_of(std::string_view text) {
    return text == "Library models (resources/appliances)" ? ApplianceStyle::Library : ApplianceStyle::Simple;
}

const char* appliance_style_text(ApplianceStyle s) { return s == ApplianceStyle::Library ? "library" : "simple"; }


double alu_profile_cm(AluProfile p) { return p == AluProfile::Wide ? 4.0 : 2.0; }

// Both tests are strict, so the result is never negative: -0.5 with fronts at 0.2 gives 0.2, and 0
// with 0 gives 0. A positive spacing wins even when it is smaller than the fronts': 0.1 against
// 0.3 stays 0.1.
double drawer_box_spacing(const BuildChoices& c) {
    if (c.drawer_spacing > 0.0) return c.drawer_spacing;
    return c.drawer_front_spacing > 0.0 ? c.drawer_front_spacing : 0.0;
}

const char* overlay_text(Overlay o) {
    // The rows' words are literals, so each view ends in its NUL.
    const std::string_view w = code_words::word(o);
    // An empty view may hold a null pointer, so the literal stands in for it and callers get a
    // readable C string either way.
    return w.empty() ? "partial" : w.data();
}

// These three fields have no initializer in the struct, so they would be indeterminate if they
// were not set here.
BuildChoices::BuildChoices()
    : door_thickness(standards::builtin_real("thickness.door")),
      drawer_front_spacing(standards::builtin_real("reveals.drawer_front_spacing")),
      counter_thickness(covers::DEFAULT_COUNTER_T) {}

namespace {

// An input that is missing and one holding only blanks both come back empty, so callers cannot
// tell them apart.
std::string stripped_text(const ChoiceSource& src, std::string_view id) {
    const auto t = src.text(id);
    return t ? util::strip(*t) : std::string();
}

FinishChoices read_finishes(const ChoiceSource& src) {
    FinishChoices f;
    f.cab_body_material = src.choice("cabBodyMaterial");
    f.cab_body_color = src.choice("cabBodyColor");
    f.cab_body_color_custom = stripped_text(src, "cabBodyColorCustom");
    f.door_wood_species = src.choice("doorWoodSpecies");
    f.door_finish_color = src.choice("doorFinishColor");
    f.door_finish_color_custom = stripped_text(src, "doorFinishColorCustom");
    f.glass_color = src.choice("glassColor");
    f.alu_frame_color = src.choice("aluFrameColor");
    f.counter_material = src.choice("counterMaterial");
    f.counter_finish_color = src.choice("counterFinishColor");
    return f;
}

}  // namespace

BuildChoices read_choices(const ChoiceSource& src) {
    BuildChoices c;
    // Leaving here keeps `finishes` none, which is how a caller tells an absent dialog from one
    // that merely lacks inputs.
    if (!src.present()) return c;
    // This reader and the two below write only when the source has a value, so the fallback
    // already in the field survives a missing input.
    auto value = [&](std::string_view id, double& field) {
        if (auto v = src.value(id)) field = *v;
    };
    auto check = [&](std::string_view id, bool& field) {
        if (auto v = src.check(id)) field = *v;
    };
    auto count = [&](std::string_view id, int& field) {
        if (auto v = src.count(id)) field = *v;
    };
    auto choice = [&](std::string_view id) { return src.choice(id).value_or(""); };

    check("cabinetDoor", c.cabinet_door);
    check("isUpperCabinet", c.upper);
    check("cabinetGolaHandle", c.gola);
    value("doorThickness", c.door_thickness);
    c.door_type = door_type_of(choice("doorType"));
    c.door_material = door_material_of(choice("doorMaterial"));
    c.alu_profile = alu_profile_of(choice("aluProfileWidth"));
    c.panel_style = panel_style_of(choice("doorStyle"));
    c.mdf_edge_profile = src.choice("mdfEdgeProfile");

    count("shelfCount", c.shelf_count);
    // Assigned directly, unlike the fields with a fallback: a missing input must stay none for the
    // builder to see.
    c.shelf_pin_offset_x = src.value("shelfPinOffsetX");
    c.shelf_pin_offset_y = src.value("shelfPinOffsetY");

    c.drawer_style = drawer_style_of(choice("drawerStyle"));
    count("drawerCount", c.drawer_count);
    value("drawerDepth", c.drawer_depth);
    c.drawer_height = src.value("drawerHeight");
    check("drawerFrontPanels", c.drawer_front_panels);
    value("drawerSpacing", c.drawer_spacing);
    value("drawerFrontSpacing", c.drawer_front_spacing);
    c.groove_height = src.value("grooveHeight");
    c.slides_thickness = src.value("slidesThickness");
    c.alu_slider_length = src.choice("aluSliderLength");
    // Two cases are kept apart: with nothing selected the field stays none, while a selected text
    // that names no configuration becomes P-G-H.
    if (const auto config = src.choice("aluDrawerConfig"))
        c.alu_drawer_config = code_words::of_item<code_words::AluConfig>(*config).value_or(code_words::AluConfig::PGH);

    count("towerDrawerCount", c.tower_drawer_count);
    value("towerDrawerZoneHeight", c.tower_drawer_zone_height);
    value("towerOvenHeight", c.tower_oven_height);
    value("towerMicrowaveHeight", c.tower_microwave_height);
    value("towerVentChannel", c.tower_vent_channel);
    check("towerGola", c.tower_gola);

    c.overlay = overlay_of(choice("overlayStyle"));
    c.ff_stile_width = src.value("ffStileWidth");
    c.ff_rail_height = src.value("ffRailHeight");
    c.ff_thickness = src.value("ffThickness");

    value("counterThickness", c.counter_thickness);
    value("fridgeTopBoxHeight", c.fridge_top_box_height);
    check("batchAppliances", c.appliances);
    c.appliance_style = appliance_style_of(choice("applianceStyle"));
    c.finishes = read_finishes(src);
    return c;
}

}  // namespace morvel::build_choices
