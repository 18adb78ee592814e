// The build dialog's choices as the builders use them, read once per build:
// each input by its id, with its fallback where the dialog lacks it (or holds
// one of another kind, or a drop-down with nothing selected), and each
// drop-down's display text parsed into its kind at the read. An unknown text
// falls back to the kind that reader has always given it.
//
// Each fallback is written once, here: the build dialog opens on these
// values where it does not seed an input from the shop standard. The door
// thickness and the drawer fronts' spacing fall back on the built-in
// standard's values; any other fallback that comes from the shop standard
// (slide thickness, groove height, face-frame sizes, the pin seat) stays
// none here: the builder asks the standard when it builds. Where two readers give an absent input
// different fallbacks (the carcass material of the countertop and of the
// finishes), the field stays none and each reader keeps its own.
//
// Pure: the dialog is reached through `ChoiceSource`; no host, no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "morvel/pure/plans/code_words.h"

namespace morvel::build_choices {

// doorType: "Smart (by width)", "Single", "Double". Unknown: Smart.
enum class DoorType { Smart, Single, Double };
// doorMaterial: "Solid Panel", "Aluminum & Glass". Unknown: Solid.
using code_words::DoorMaterial;
// doorStyle: "Slab", "Shaker 5-piece", "MDF routed". Unknown: Slab.
using code_words::PanelStyle;
// aluProfileWidth: "20 mm", "40 mm". Unknown: the narrow one.
enum class AluProfile { Narrow, Wide };
// overlayStyle: "Partial overlay", "Full overlay", "Inset". Unknown: Partial.
using code_words::Overlay;
// drawerStyle: the wooden box or the aluminium set (sketch_codes' words).
// Unknown: Wood.
using code_words::DrawerStyle;
// applianceStyle: "Simple (Morvel stand-ins)", "Library models
// (resources/appliances)". Unknown: Simple.
enum class ApplianceStyle { Simple, Library };

DoorType door_type_of(std::string_view text);
// Whether a cabinet's door step hangs a pair of leaves rather than one: the
// door count written (two or more), else the dialog's door type, else the
// smart rule: over a sink, or wider (its carcass, cm) than the standard's
// widest single leaf (door.smart_single_max_cm).
bool hangs_pair(std::optional<int> count, DoorType type, double width_cm, bool sink, double single_max_cm);
DoorMaterial door_material_of(std::string_view text);
PanelStyle panel_style_of(std::string_view text);
AluProfile alu_profile_of(std::string_view text);
Overlay overlay_of(std::string_view text);
DrawerStyle drawer_style_of(std::string_view text);
ApplianceStyle appliance_style_of(std::string_view text);

// What the builders are handed: the aluminium profile's width (2 or 4 cm)
// and the face frame's overlay ("partial", "full", "inset"). The leaf's
// material, the panel style and the drawer style go on as their kinds.
double alu_profile_cm(AluProfile p);
const char* overlay_text(Overlay o);
// The appliance builder's style word: "simple" or "library".
const char* appliance_style_text(ApplianceStyle s);

// The finish drop-downs and custom colour texts (the custom texts stripped;
// empty when not typed).
struct FinishChoices {
    std::optional<std::string> cab_body_material;    // cabBodyMaterial
    std::optional<std::string> cab_body_color;       // cabBodyColor
    std::string cab_body_color_custom;               // cabBodyColorCustom
    std::optional<std::string> door_wood_species;    // doorWoodSpecies
    std::optional<std::string> door_finish_color;    // doorFinishColor
    std::string door_finish_color_custom;            // doorFinishColorCustom
    std::optional<std::string> glass_color;          // glassColor
    std::optional<std::string> alu_frame_color;      // aluFrameColor
    std::optional<std::string> counter_material;     // counterMaterial
    std::optional<std::string> counter_finish_color; // counterFinishColor
};

struct BuildChoices {
    // Doors.
    bool cabinet_door = false;                        // cabinetDoor
    bool upper = false;                               // isUpperCabinet
    bool gola = false;                                // cabinetGolaHandle
    double door_thickness;                            // doorThickness (thickness.door)
    DoorType door_type = DoorType::Smart;             // doorType
    DoorMaterial door_material = DoorMaterial::Solid; // doorMaterial
    AluProfile alu_profile = AluProfile::Narrow;      // aluProfileWidth
    PanelStyle panel_style = PanelStyle::Slab;        // doorStyle
    std::optional<std::string> mdf_edge_profile;      // mdfEdgeProfile (none: the catalogue's default)
    // Shelves.
    int shelf_count = 1;                              // shelfCount
    std::optional<double> shelf_pin_offset_x;         // shelfPinOffsetX (none: the front pin line)
    std::optional<double> shelf_pin_offset_y;         // shelfPinOffsetY (none: the standard's seat)
    // Drawers.
    DrawerStyle drawer_style = DrawerStyle::Wood;     // drawerStyle
    int drawer_count = 1;                             // drawerCount
    double drawer_depth = 50.0;                       // drawerDepth
    std::optional<double> drawer_height;              // drawerHeight
    bool drawer_front_panels = false;                 // drawerFrontPanels
    double drawer_spacing = 0.0;                      // drawerSpacing
    double drawer_front_spacing;                      // drawerFrontSpacing (reveals.drawer_front_spacing)
    std::optional<double> groove_height;              // grooveHeight (none: the standard's)
    std::optional<double> slides_thickness;           // slidesThickness (none: the standard's)
    std::optional<std::string> alu_slider_length;     // aluSliderLength, as offered ("450mm")
    // aluDrawerConfig ("P-G-H"); an item that names no configuration: P-G-H.
    std::optional<code_words::AluConfig> alu_drawer_config;
    // The appliance tower.
    int tower_drawer_count = 2;                       // towerDrawerCount
    double tower_drawer_zone_height = 56.0;           // towerDrawerZoneHeight
    double tower_oven_height = 60.0;                  // towerOvenHeight
    double tower_microwave_height = 40.0;             // towerMicrowaveHeight
    double tower_vent_channel = 10.0;                 // towerVentChannel
    bool tower_gola = false;                          // towerGola
    // Face frames (sizes none: the standard's).
    Overlay overlay = Overlay::Partial;               // overlayStyle
    std::optional<double> ff_stile_width;             // ffStileWidth
    std::optional<double> ff_rail_height;             // ffRailHeight
    std::optional<double> ff_thickness;               // ffThickness
    // The countertop and the fridge surround.
    double counter_thickness;                         // counterThickness
    double fridge_top_box_height = 40.0;              // fridgeTopBoxHeight
    // The appliances placed in the built cabinets.
    bool appliances = true;                           // batchAppliances
    ApplianceStyle appliance_style = ApplianceStyle::Simple;  // applianceStyle
    // The finishes; none when there was no dialog to read (the finish step
    // then leaves the bodies as built, with a line in the log).
    std::optional<FinishChoices> finishes;

    BuildChoices();
};

// Where the choices are read from: by input id, none when the dialog holds no
// input of that id or one of another kind (a drop-down: nothing selected).
class ChoiceSource {
public:
    virtual ~ChoiceSource() = default;
    virtual bool present() const = 0;  // false: there is no dialog at all
    virtual std::optional<double> value(std::string_view id) const = 0;
    virtual std::optional<bool> check(std::string_view id) const = 0;
    virtual std::optional<int> count(std::string_view id) const = 0;
    virtual std::optional<std::string> choice(std::string_view id) const = 0;
    virtual std::optional<std::string> text(std::string_view id) const = 0;
};

BuildChoices read_choices(const ChoiceSource& source);

// The gap under, between and over a stack of wooden drawer boxes: the
// dialog's drawer spacing, else (0 or less, as when the input is missing)
// the drawer fronts' spacing, so that no box stands on the one below it and
// rubs it as it is pulled out.
double drawer_box_spacing(const BuildChoices& c);

}  // namespace morvel::build_choices
