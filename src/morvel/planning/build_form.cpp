/*
 * Fills the build dialog when the host creates its command: the created handler runs
 * `build_dialog`, which clears the shared room state, connects the command's handlers and then
 * adds the batch tab, the cabinet groups, the special units and the finishes, in that order.
 * Opening values come from the active standard through two tables that pair an input's id with a
 * setting's path, from a default-constructed `BuildChoices`, or from plain numbers in centimetres.
 * `reseed_from_standard` walks the same tables to write a standard's values into a dialog already
 * filled. The ids tie it all together: seeding, visibility and finish filling look inputs up by
 * them, so an id is changed in its table and its lookups at once.
 */
#include "morvel/planning/build_form.h"

#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "morvel/planning/batch.h"
#include "morvel/pure/finish_catalog/constants.h"
#include "morvel/core/dialogs.h"
#include "morvel/core/docket.h"
#include "morvel/pure/finish_catalog/finish_catalog.h"
#include "morvel/planning/handlers.h"
#include "morvel/core/log.h"
#include "morvel/finishes/materials.h"
#include "morvel/core/mode_guard.h"
#include "morvel/standards/shop_editor.h"
#include "morvel/pure/standards_store/standards.h"
#include "morvel/core/state.h"
#include "units.h"
#include "util/error_trail.h"
#include "util/format.h"
#include "util/paths.h"
#include "util/text.h"
#include "morvel/pure/plans/batch_plan.h"
#include "morvel/pure/plans/build_choices.h"
#include "morvel/pure/plans/sketch_codes.h"

namespace morvel::build_form {

namespace core = host::core;
namespace fs = std::filesystem;

// Shown as formatted text in the legend's text box, hence the bold tags. The raw string ends at
// its own `LEG` delimiter, so quotes and parentheses in the text need no escape.
const std::string_view LEGEND =
R"LEG(<b>Draw it, build it.</b> Each sketch profile becomes one cabinet. Annotate a profile to change what's built: tilt to rotate, draw an L-polygon for a corner unit, a construction line to split it, a triangle (base longer than its legs) as an orientation arrow: the apex points where the front faces and overrides the automatic orientation for that cabinet. Or write text inside: <b>720mm</b> (height), <b>3 shelf</b>, <b>3D</b> (wooden drawers, fronts on; <b>NFP</b> to disable) / <b>3AD</b>+<b>PGH450</b> (alu drawers), <b>1D+2DR</b> (drawer over door), <b>DR/2DR/OPEN</b> (doors), <b>HL/HR</b> (hinge), <b>G/NG</b> (gola), <b>GL40</b> (glass), <b>UP Z1450</b> (upper), <b>TK100</b> (toekick), <b>T18/B6</b> (stock), <b>LED</b>, <b>OAK</b>/<b>WHITE</b> (finish), <b>F400</b> (fridge), <b>MO OV600 MW400</b> (tower), <b>SINK740</b> (sink + bowl cutout), <b>ST750</b> (stove: alu drawers + hob cutout; add <b>OV600</b> for a built-under oven niche with a drawer below), <b>DW</b> (gap), <b>HOOD</b>/<b>HOOD90</b> (in the upper over the stove: hood cut-out through its bottom + skin, hood inside), <b>ISLAND</b> (kitchen island: the rectangle is the stone top; a construction box inside it is the carcass — codes/partitions inside the box apply, an empty box is a hollow MDF-skinned box, no box = the standard's default carcass; a height text is the island height; free ends get stone waterfalls), <b>CVR</b> (solid MDF panel — bare CVR auto-detects its height: countertop-or-floor up to the touching tower/run top, any sketch plane, duplicates on other planes merge; <b>CVR1200</b> = manual height mm), <b>CS4</b> (corner shelves), <b>SP</b> (corner filler: write it between a partition line and the edge — top/base extend across, plywood front, no back; height follows the adjacent cabinet unless written, and no MDF covers), <b>MC/NMC</b> (MDF cover panels on/off for this cabinet). With a partition, interior/door text on each side sets that compartment; other codes apply to the whole cabinet. Glue numbers to codes (GL40, not GL 40) — a lone number means height in mm. Full words work too: GOLA, GLASS, DOOR, FRIDGE, OM (= MO). Full list: CHEATSHEET.md.)LEG";

namespace {

// ------------------------------------------------------------- input makers

// What a build takes for an input its dialog lacks; the dialog opens on the
// same values.
const build_choices::BuildChoices& unread() {
    // Made on the first call and constant afterwards, so the returned reference stays valid for
    // the rest of the run.
    static const build_choices::BuildChoices choices;
    return choices;
}

// Every value input of one dialog shares the one host unit string.
struct Maker {
    // The unit the fields display and in which a bare typed number is read. It does not scale the
    // numbers handed to `value`.
    std::string unit;

    Ptr<core::ValueCommandInput> value(const Ptr<core::CommandInputs>& parent, const std::string& id,
                                       const std::string& label, double cm) const {
        // The host takes a real as its internal length unit, the centimetre, whatever `unit` says:
        // the cabinet height's 77.5 appears as 775 in a dialog of millimetres. A caller that
        // passed millimetres would open the field ten times too large.
        return parent->addValueInput(id, label, unit, core::ValueInput::createByReal(cm));
    }
};

// The predicate is asked once for each item, as the item is added. Where it accepts none, no item
// is created selected; that is what an empty seed from `choice_seed` leads to.
Ptr<core::DropDownCommandInput> text_list(const Ptr<core::CommandInputs>& parent, const std::string& id,
                                          const std::string& label, const std::vector<std::string>& items,
                                          const std::function<bool(const std::string&)>& selected) {
    auto dd = parent->addDropDownCommandInput(id, label, core::DropDownStyles::TextListDropDownStyle);
    for (const auto& it : items) dd->listItems()->add(it, selected(it));
    return dd;
}

// A list of the catalogue's material names.
template <std::size_t N>
std::vector<std::string> materials_of(const std::array<std::string_view, N>& names) {
    // The catalogue holds views; the list makers take strings of their own, so each name is copied
    // here.
    return {names.begin(), names.end()};
}

// A text list whose item `first` is created selected.
Ptr<core::DropDownCommandInput> text_list(const Ptr<core::CommandInputs>& parent, const std::string& id,
                                          const std::string& label, const std::vector<std::string>& items,
                                          const std::string& first) {
    // The comparison is exact, case included, so `first` must be spelled as it is in `items`.
    // Holding `first` by reference is enough because the predicate is called within this call and
    // not kept.
    return text_list(parent, id, label, items, [&](const std::string& s) { return s == first; });
}

Ptr<core::BoolValueCommandInput> check_box(const Ptr<core::CommandInputs>& parent, const std::string& id,
                                           const std::string& label, bool initial) {
    // The `true` asks for a check box; with `false` the same host call makes a push button, as for
    // "stdEdit". The empty text is the icon folder, so the box has no icon.
    return parent->addBoolValueInput(id, label, true, "", initial);
}

// Both bounds can be chosen: a range of 1 to 10 offers ten counts, and the corner's shelf count,
// starting at 0, can be none.
Ptr<core::IntegerSpinnerCommandInput> spinner(const Ptr<core::CommandInputs>& parent, const std::string& id,
                                              const std::string& label, int lo, int hi, int step, int initial) {
    return parent->addIntegerSpinnerCommandInput(id, label, lo, hi, step, initial);
}

// Inputs of a group are added through its `children()`, yet they are looked up later from the
// command's own inputs. An id therefore has to be unique in the whole dialog, not just in its
// group.
Ptr<core::GroupCommandInput> group(const Ptr<core::CommandInputs>& parent, const std::string& id,
                                   const std::string& label) {
    return parent->addGroupCommandInput(id, label);
}

// A hidden input still exists and keeps its value, so it can be found by its id and shown later.
// The result refers to the argument itself: for `hide(group(...))` that is a temporary which ends
// with the statement. Callers go on to `children()` at once or copy the pointer into an `auto`
// variable; binding the result to a reference would leave it dangling.
template <class T>
const Ptr<T>& hide(const Ptr<T>& input) {
    input->isVisible(false);
    return input;
}

// Hands back its argument on the same terms as `hide`, so it can wrap an input in the expression
// that creates it.
template <class T>
const Ptr<T>& tip(const Ptr<T>& input, std::string_view text) {
    input->tooltip(text);
    return input;
}

// Selects the active standard's finish and material choices in the drop-downs
// that offer them.
void fill_from_standard(const Ptr<core::CommandInputs>& inputs) {
    // Works on the lists as they stand, so it has to run after they are filled: `finish_inputs`
    // calls it last, and `reseed_from_standard` calls it again when the values are to follow the
    // standard.
    const auto section = standards::val("materials", util::OrderedJson::object());
    materials::IdMap ids;
    // Pairs of a theme record's key and the id of the input it sets; a finish input that is to
    // follow the standard needs its pair in the table.
    for (const auto& [key, id] : constants::detail::THEME_BUILD_IDS) ids.emplace_back(key, id);
    materials::_theme_fill_dropdowns(inputs, materials::ThemeRecord::from_json(section), ids);
}

// ------------------------------------------------------------ finish items

// An icon-list item with the chip of its colour; without an icon when the
// chip cannot be made or the host refuses it.
void add_finish_item(const Ptr<core::DropDownCommandInput>& dd, const std::string& name, bool selected,
                     const std::optional<materials::Rgb>& rgb) {
    // Made before the try, so the second `add` below answers a refusal by the host and not a
    // failure in making the folder.
    const std::string folder = materials::_swatch_folder(rgb);
    try {
        dd->listItems()->add(name, selected, folder);
    } catch (const std::exception&) {
        // A host that refuses a chip refuses it for each of the hundreds of
        // items of these lists: the item goes in without one, unlogged.
        dd->listItems()->add(name, selected, "");
    }
}

// The colour of a built-in finish by its exact name. A name the table lacks gives none, and its
// item goes into the list without a colour for its chip; finishes of the catalogue and the library
// bring their own colours and do not come through here.
std::optional<materials::Rgb> chip_colour(const std::string& name) {
    const auto& table = constants::detail::FINISH_SWATCH_RGB;
    auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    return materials::Rgb{it->second[0], it->second[1], it->second[2]};
}

// Fills a list in three stretches: the built-in names, the finish catalogue, the library's
// finishes. Just the built-in stretch can hold the selected item, so `first` has to be one of
// `builtins` or nothing is created selected. Names are not compared across the stretches: one that
// occurs in two of them appears twice.
void fill_finish_list(const Ptr<core::DropDownCommandInput>& dd, const std::vector<std::string>& builtins,
                      const std::string& first, const std::vector<materials::LibraryFinish>& lib_finishes) {
    for (const auto& n : builtins) add_finish_item(dd, n, n == first, chip_colour(n));
    for (const auto& [n, rgb] : finish_catalog::finish_items())
        add_finish_item(dd, n, false, materials::Rgb{rgb[0], rgb[1], rgb[2]});
    for (const auto& f : lib_finishes) add_finish_item(dd, f.name, false, f.rgb);
}

// ------------------------------------------------------------- the stretches

void batch_tab(const Maker& mk, const Ptr<core::CommandInputs>& tab, const fs::path& cmd_dir) {
    // Items appear in the order they are added, so the legend stands above the selections whose
    // text codes it explains.
    auto legend = group(tab, "grpLegend", "How Sketches Map");
    legend->isExpanded(true);
    // The 12 is the height of the box in text rows and the `true` makes it read-only.
    legend->children()->addTextBoxCommandInput("txtLegend", "", std::string(LEGEND), 12, true);
    // The width and the picture below are extras, each in a step of its own, so that trouble with
    // the first does not keep the second from being tried.
    log::best_effort("Build dialog: legend width", [&] {
        auto t = legend->children()->itemById("txtLegend");
        if (t) t->isFullWidth(true);
    });
    log::best_effort("Build dialog: cheat sheet", [&] {
        const fs::path sheet = cmd_dir / "resources" / "cheatsheet" / "cheatsheet.png";
        // Without the picture file no input is created at all, so "imgCheatsheet" is an id a
        // lookup may not find.
        if (fs::exists(sheet)) legend->children()->addImageCommandInput("imgCheatsheet", "", sheet.string());
    });

    auto rect = tab->addSelectionInput("rectSel", "Select Profiles",
                                       "One cabinet per profile · floor-plan footprint = Width × Depth");
    rect->addSelectionFilter("Profiles");
    // At least one profile has to be picked before the host enables OK. A maximum of 0 means no
    // upper limit, so the input itself does not hold the pick to `batch_read::MAX_PROFILES`.
    rect->setSelectionLimits(1, 0);
    tip(rect,
        "One cabinet per drawn profile — the floor-plan footprint gives Width × Depth. Sketch text codes (720MM, "
        "3D, SINK, F, MO…) override the dialog per rectangle; see the legend above.");

    auto room = tab->addSelectionInput("roomSel", "Build Room Shell",
                                       "Optional: pick the room profile (in its own sketch)");
    room->addSelectionFilter("Profiles");
    // A minimum of 0 makes the room optional; with 1, the dialog could not be confirmed without
    // one. The maximum of 1 keeps it to a single room.
    room->setSelectionLimits(0, 1);
    tip(room,
        "Optional. Pick the room's closed profile to build walls, floor, ceiling, aluminium-framed windows and "
        "doors; leave it empty for no room. Draw the room in its OWN sketch, not the cabinet sketch: the line is "
        "the inside face of the wall, and each opening is a box touching that boundary with a WINDOW1800x1000 "
        "(height x sill, mm) or DOOR / DOOR1900 text. CEILING2500 sets the ceiling; otherwise it sits on the "
        "tallest cabinet (fridge surround / oven tower).");

    auto room_group = group(tab, "roomGroup", "Room Shell");
    room_group->isExpanded(true);
    // The group is hidden as a whole while its inputs below are created visible, so showing the
    // group is enough to bring them up.
    hide(room_group);
    auto rg = room_group->children();
    // The id is written twice, for the input and for `seed_for`, which throws for an id its table
    // lacks. Renaming the input here without its row in `standard_seeds` therefore stops the
    // dialog from being filled at this point.
    mk.value(rg, "roomWallThickness", "Wall Thickness", detail::seed_for("roomWallThickness"));
    tip(mk.value(rg, "roomHeight", "Ceiling Height (0 = tallest cabinet)", detail::seed_for("roomHeight")),
        "Leave 0 to put the ceiling on the tallest cabinet (fridge surround, else the oven tower, never below the "
        "standard minimum); a CEILING2500 text in the room sketch overrides both.");

    tip(check_box(tab, "batchAutoCorner", "Auto-detect Corner Cabinets", true),
        "When two rectangles meet at 90° and touch along an edge, the one whose long side is abutted becomes a "
        "corner cabinet. Its shoulder (blocked front) goes on the side the neighbour sits, sized to the neighbour "
        "depth + 5 cm.");
    tip(check_box(tab, "batchCountertop", "Generate Countertop", true),
        "One continuous countertop slab per run of abutting lower cabinets, bridging DW gaps, with cutouts over "
        "SINK / ST cabinets. Thickness, material and color are set in Materials & Finish.");
    tip(check_box(tab, "batchMdfCovers", "Add MDF Cover Panels", true),
        "Skin every eye-visible plywood surface with an MDF finish panel: end panels on exposed run ends, tower "
        "flanks from the countertop up (uppers then hang against the cover), and the underside of upper cabinets "
        "(keeping the handle-grip and lighting-slot clearances). Carcasses shrink by the cover thickness so the "
        "drawn footprint is kept. Appliance cavities (fridge / DW / oven) are never covered. Per-rectangle "
        "override: MC / NMC text codes.");
    // Taken from a default `PlanSettings`, not from the standard: the dialog opens on the
    // planner's own default, and a change of standard through `reseed_from_standard` leaves this
    // field as it is.
    tip(mk.value(tab, "mdfCoverThickness", "MDF Cover Thickness", batch_plan::PlanSettings{}.cover_t),
        "Thickness of the MDF cover / end panels (default 18 mm).");
    tip(check_box(tab, "batchAppliances", "Place Appliances", true),
        "Drop an appliance into every slot the sketch defines: the fridge in its F surround, a hob over the ST "
        "cutout and a hood above it, a sink and tap in the SINK cutout, a dishwasher in the DW gap, the oven and "
        "microwave in the MO tower. Morvel-built stand-ins by default; library models from resources/appliances "
        "when chosen below.");

    // The word library, in any case and untrimmed, picks the library models.
    std::string ast;
    {
        // The setting may hold something other than text. A null, false or 0 counts as not set,
        // and any other value is turned into its JSON text: `true` becomes "true", which is not
        // the word sought and so leaves the simple models selected.
        const auto v = standards::val("appliances.style", "simple");
        if (v.is_string())
            ast = v.get<std::string>();
        else if (v.is_null() || v == false || v == 0)
            ast.clear();
        else
            ast = v.dump();
        // Empty text falls back to the default before the case is folded: "Library" ends as
        // "library" and matches, while the same word with a space before it does not.
        if (ast.empty()) ast = "simple";
        ast = util::lower(ast);
    }
    const bool library = ast == "library";
    // Each of the two texts stands both in the item list and in the choice of the selected one.
    // They are matched by equality, so an edit has to change both places alike.
    tip(text_list(tab, "applianceStyle", "Appliance Models",
                  {"Simple (Morvel stand-ins)", "Library models (resources/appliances)"},
                  library ? "Library models (resources/appliances)" : "Simple (Morvel stand-ins)"),
        "Simple: real-size stainless / black-glass models built by Morvel itself. Library: models from "
        "resources/appliances (the sample set shipped with the add-in is CC0; add your own STEP / OBJ sets with "
        "a manifest.json), rescaled to the slot.");
    // Hidden and ticked: whatever looks up "batchFromRects" finds it true, though the dialog shows
    // no box for it.
    hide(check_box(tab, "batchFromRects", "Enable Batch Mode", true));
}

// `single` receives just the project type and the sketch plane. The groups go into `inputs`,
// outside both tabs, so they serve the batch and the single cabinet alike.
void cabinet_inputs(const Maker& mk, const Ptr<core::CommandInputs>& inputs, const Ptr<core::CommandInputs>& single) {
    text_list(single, "projectType", "Project Type", code_words::items<code_words::ProjectType>(),
              std::string(code_words::word(code_words::ProjectType::Cabinet)));
    auto plane = single->addSelectionInput("planeSel", "Sketch Plane",
                                           "Select a planar face or construction plane (or leave empty for XY plane)");
    // Filters add up: a pick that passes either one is accepted, so both a flat face and a
    // construction plane will do.
    plane->addSelectionFilter("PlanarFaces");
    plane->addSelectionFilter("ConstructionPlanes");
    // The plane may be left out; `batch_read::picked_frame` then gives the frame of the world XY
    // plane.
    plane->setSelectionLimits(0, 1);

    auto std_group = group(inputs, "standardsGroup", "Shop Standard");
    std_group->isExpanded(true);
    {
        auto sg = std_group->children();
        auto picker = sg->addDropDownCommandInput("stdProfile", "Standard", core::DropDownStyles::TextListDropDownStyle);
        shop_editor::_fill_standards_picker(picker, "Build dialog");
        // The first `false` makes this a push button. It has no lasting state; a click reaches the
        // dialog as a change of the input "stdEdit".
        tip(sg->addBoolValueInput("stdEdit", "Edit Standard…", false, "", false),
            "Open the Shop Standard editor to change thicknesses, reveals, gola, door/face-frame sizes, banding, "
            "sheet stock and default materials — then Save / Save As / Import / Export a .morvelstd file.");
    }

    auto cab = group(inputs, "cabinetGroup", "Default Cabinet Dimensions")->children();
    // Width and depth are created hidden, since in a batch each profile's footprint gives them;
    // the height, which a floor plan cannot show, stays visible. The numbers are centimetres: 60
    // is 600 mm and 35 is 350 mm.
    hide(mk.value(cab, "cabinetWidth", "Width", 60.0));
    mk.value(cab, "cabinetHeight", "Height", 77.5);
    hide(mk.value(cab, "cabinetDepth", "Depth", 35.0));
    mk.value(cab, "cabinetThickness", "Body Material Thickness", detail::seed_for("cabinetThickness"));
    mk.value(cab, "cabinetBackThickness", "Back Panel Thickness", detail::seed_for("cabinetBackThickness"));
    mk.value(cab, "doorThickness", "Door Thickness", detail::seed_for("doorThickness"));
    text_list(cab, "constructionStyle", "Construction", code_words::items<code_words::Construction>(),
              detail::choice_seed("constructionStyle"));
    // The overlay and the three face-frame sizes start hidden. The call of
    // `show_face_frame_inputs` at the end of this function shows them again when the standard
    // opens the dialog on face frames.
    hide(text_list(cab, "overlayStyle", "Front Overlay", code_words::items<code_words::Overlay>(),
                   detail::choice_seed("overlayStyle")));
    hide(mk.value(cab, "ffStileWidth", "Face Frame Stile Width", detail::seed_for("ffStileWidth")));
    hide(mk.value(cab, "ffRailHeight", "Face Frame Rail Height", detail::seed_for("ffRailHeight")));
    hide(mk.value(cab, "ffThickness", "Face Frame Thickness", detail::seed_for("ffThickness")));

    // Opens on no interior whatever the standard says, which is why the shelf and drawer groups
    // that follow are created hidden.
    text_list(inputs, "cabinetInterior", "Default Interior",
              {sketch_codes::INTERIOR_NONE, sketch_codes::INTERIOR_DRAWERS, sketch_codes::INTERIOR_SHELF},
              sketch_codes::INTERIOR_NONE);

    auto shelf_group = hide(group(inputs, "shelfGroup", "Shelf Options"));
    auto shelf = shelf_group->children();
    // Default counts and sizes taken from `unread()` keep the dialog in step with a build that
    // lacks the input: changing the default in `BuildChoices` changes both.
    spinner(shelf, "shelfCount", "Number of Shelves", 1, 10, 1, unread().shelf_count);
    tip(mk.value(shelf, "shelfPinOffsetX", "Pin Row from Front/Back Edge",
                 detail::seed_for("shelfPinOffsetX")),
        "System 32 hole row distance from the side panel edge (Blum: 37 mm).");
    tip(mk.value(shelf, "shelfPinOffsetY", "Pin Seat below Shelf", detail::seed_for("shelfPinOffsetY")),
        "Hole centre below the shelf underside (pin radius: 2.5 mm for a Ø5 pin).");

    auto drawer_group = hide(group(inputs, "drawerGroup", "Drawer Options"));
    auto dr = drawer_group->children();
    text_list(dr, "drawerStyle", "Style", {sketch_codes::DRAWER_STYLE_WOOD, sketch_codes::DRAWER_STYLE_ALU},
              sketch_codes::DRAWER_STYLE_WOOD);
    // The style above opens on wooden drawers, so the two lists that concern aluminium drawers
    // start out of sight, with their values set.
    hide(text_list(dr, "aluSliderLength", "Slider Length", {"400mm", "450mm", "500mm", "550mm"}, "450mm"));
    hide(text_list(dr, "aluDrawerConfig", "Drawer Config", code_words::items<code_words::AluConfig>(),
                   std::string(code_words::word(code_words::AluConfig::PGH))));
    spinner(dr, "drawerCount", "Number of Drawers", 1, 10, 1, unread().drawer_count);
    tip(mk.value(dr, "grooveHeight", "Groove Height from Bottom",
                 detail::seed_for("grooveHeight")),
        "Drawer bottom recess from the side bottom edge (Blum TANDEM: 12.7 mm).");
    mk.value(dr, "drawerSpacing", "Drawer Spacing", unread().drawer_spacing);
    tip(mk.value(dr, "slidesThickness", "Slides Thickness", detail::seed_for("slidesThickness")),
        "Slide clearance per side (Blum TANDEM / LEGRABOX: 12.5 mm).");
    mk.value(dr, "drawerDepth", "Drawer Depth", unread().drawer_depth);
    mk.value(dr, "drawerHeight", "Drawer Height", 10.0);
    check_box(dr, "drawerFrontPanels", "Add Drawer Front Panels", unread().drawer_front_panels);
    hide(mk.value(dr, "drawerFrontSpacing", "Front Panel Spacing", detail::seed_for("drawerFrontSpacing")));

    // Hidden but ticked, so it reads as a door wanted; the visible choice of one or two doors is
    // the "doorType" list below.
    hide(check_box(inputs, "cabinetDoor", "Add Door", true));

    auto door_group = group(inputs, "doorGroup", "Door Options");
    door_group->isVisible(true);
    auto door = door_group->children();
    door->addTextBoxCommandInput("doorNote", "",
                                 "Smart (by width): 1 door up to 60 cm, 2 above; sink bases always 2. A DR / 2DR / "
                                 "OPEN text in a profile overrides this per cabinet (a triangle is an orientation "
                                 "arrow, not a door).",
                                 3, true);
    text_list(door, "doorType", "Configuration", {"Smart (by width)", "Single", "Double"}, "Smart (by width)");
    text_list(door, "doorMaterial", "Panel Material", {"Solid Panel", "Aluminum & Glass"}, "Solid Panel");
    text_list(door, "doorStyle", "Door Style", code_words::items<code_words::PanelStyle>(),
              detail::choice_seed("doorStyle"));
    {
        auto dd = door->addDropDownCommandInput("mdfEdgeProfile", "Routed Door Style",
                                                core::DropDownStyles::TextListDropDownStyle);
        // The profiles' stored words are also their item texts, so the seed can be compared with
        // the table's keys directly. An empty seed matches none of them and leaves the list
        // without a selection.
        const std::string def = detail::choice_seed("mdfEdgeProfile");
        for (const auto& [style, _] : constants::MDF_MOULDLINES) dd->listItems()->add(style, style == def);
        hide(dd);
    }
    hide(text_list(door, "aluProfileWidth", "Alu Profile Width", {"20 mm", "40 mm"}, "20 mm"));
    check_box(door, "isUpperCabinet", "Upper Cabinet", unread().upper);
    check_box(door, "cabinetGolaHandle", "Gola Handle at Top", detail::gola_seed());
    // Both calls read the selected items of "constructionStyle" and "doorStyle" and then set the
    // visibility of inputs that depend on them. They have to follow the creation of all of these,
    // as an input not yet there would be passed over and stay hidden.
    detail::show_face_frame_inputs(inputs);
    detail::show_routed_style(inputs);
}

// Adds the groups for corner, tower, fridge, toekick and lighting slot, all hidden. Their inputs
// carry opening values from the start, so they can be found and read before a group is ever shown.
void special_units(const Maker& mk, const Ptr<core::CommandInputs>& inputs) {
    auto corner = hide(group(inputs, "cornerGroup", "Corner Cabinet Options"))->children();
    text_list(corner, "cornerType", "Corner Type", code_words::items<code_words::CornerType>(),
              std::string(code_words::word(code_words::CornerType::Left)));
    mk.value(corner, "sholder_width", "Shoulder Width", 65.0);
    hide(spinner(corner, "cornerShelfCount", "Shelf Count (L-Shape)", 0, 10, 1, 3));

    auto tower = hide(group(inputs, "applianceGroup", "Oven & Microwave Cabinet"))->children();
    // The tower's values are shared with `BuildChoices` in the same way as the shelf count; the
    // bounds of 1 and 6 hold for this spinner alone.
    spinner(tower, "towerDrawerCount", "Number of Drawers (bottom)", 1, 6, 1, unread().tower_drawer_count);
    mk.value(tower, "towerDrawerZoneHeight", "Drawer Block Height", unread().tower_drawer_zone_height);
    mk.value(tower, "towerOvenHeight", "Oven Opening Height", unread().tower_oven_height);
    mk.value(tower, "towerMicrowaveHeight", "Microwave Opening Height", unread().tower_microwave_height);
    mk.value(tower, "towerVentChannel", "Back Vent Channel", unread().tower_vent_channel);
    check_box(tower, "towerGola", "Gola Handle Drawers", unread().tower_gola);

    auto fridge = hide(group(inputs, "fridgeGroup", "Fridge Cabinet Options"))->children();
    mk.value(fridge, "fridgeTopBoxHeight", "Top Box Height", unread().fridge_top_box_height);

    auto toekick = hide(group(inputs, "toekickGroup", "Toekick Parameters"))->children();
    mk.value(toekick, "toekickWidth", "Width", 60.0);
    mk.value(toekick, "toekickHeight", "Height", 10.0);
    mk.value(toekick, "toekickDepth", "Depth", 35.0);
    // Of the four toekick sizes this one follows the standard; the three above are plain numbers
    // that a reseed leaves alone.
    mk.value(toekick, "toekickThickness", "Plywood Thickness", detail::seed_for("toekickThickness"));

    auto lighting_group = group(inputs, "lightingGroup", "Lighting Profile Slot");
    lighting_group->isExpanded(false);
    hide(lighting_group);
    auto light = lighting_group->children();
    check_box(light, "lightingSlotEnable", "Add Lighting Slot", false);
    auto w = mk.value(light, "lightingSlotWidth", "Slot Width", 1.8);
    auto d = mk.value(light, "lightingSlotDepth", "Slot Depth", 0.9);
    auto x = mk.value(light, "lightingSlotDistance", "Distance from Front Edge", 5.0);
    // Hidden one by one as well as through their group. Showing the group brings up the check box,
    // which opens unticked, and these three fields have to be shown separately.
    hide(w);
    hide(d);
    hide(x);
}

// Creates the material and finish lists and only then applies the standard's choices. Until that
// last step each list stands on its own first item, which remains selected where the standard
// makes no choice the list offers.
void finish_inputs(const Maker& mk, const Ptr<core::CommandInputs>& inputs) {
    auto mg = group(inputs, "materialsGroup", "Materials & Finish");
    mg->isExpanded(false);
    auto m = mg->children();

    auto theme = m->addDropDownCommandInput("cabTheme", "Theme", core::DropDownStyles::LabeledIconDropDownStyle);
    // The custom item comes first and selected, so the dialog opens on the separate finishes below
    // and not on a theme.
    theme->listItems()->add("Custom (use finishes below)", true, "");
    for (const auto& [display, settings] : constants::detail::MORVEL_THEMES) {
        // A palette that cannot be made, or that the host refuses, costs the theme its icon and
        // not its place: the failure is logged and the theme is added plain. The try stands inside
        // the loop so that the remaining themes are still added.
        try {
            const std::string folder = materials::_palette_folder(materials::_theme_palette_rgbs(settings));
            theme->listItems()->add(display, false, folder);
        } catch (const std::exception&) {
            log::step_failed(util::format("Build dialog: palette of the theme %s", display));
            theme->listItems()->add(display, false, "");
        }
    }

    text_list(m, "cabBodyMaterial", "Body Material", materials_of(constants::CARCASS_MATERIALS),
              std::string(constants::CARCASS_MATERIALS.front()));

    // Read once and passed to both the body and the door list, so the two offer the same library
    // finishes.
    const auto lib_finishes = materials::_library_finishes(core::Application::get());

    auto body = m->addDropDownCommandInput("cabBodyColor", "Body / Shelf Finish",
                                           core::DropDownStyles::LabeledIconDropDownStyle);
    fill_finish_list(body, materials_of(constants::CARCASS_FINISHES), std::string(constants::CARCASS_FINISHES.front()),
                     lib_finishes);
    m->addStringValueInput("cabBodyColorCustom", "Body Finish (custom name)", "");

    text_list(m, "doorWoodSpecies", "Door Material", materials_of(constants::FRONT_MATERIALS),
              std::string(constants::FRONT_MATERIALS.front()));

    auto door = m->addDropDownCommandInput("doorFinishColor", "Door / Drawer Face Finish",
                                           core::DropDownStyles::LabeledIconDropDownStyle);
    // These names are also the keys by which `chip_colour` finds a chip, so a name changed here
    // loses its colour unless the swatch table follows. The selected "Natural Wood" has to remain
    // among them.
    fill_finish_list(door,
                     {"Natural Wood", "White", "Off-White", "Cream", "Almond", "Teak", "Ash", "Mushroom",
                      "Warm Greige", "Light Gray", "Slate Gray", "Graphite", "Anthracite", "Black", "Navy Blue",
                      "Sage Green", "Olive Sage", "Taupe", "Smoked Bronze"},
                     "Natural Wood", lib_finishes);
    m->addStringValueInput("doorFinishColorCustom", "Door Finish (custom name)", "");

    text_list(m, "glassColor", "Glass", materials_of(constants::GLASS_COLOURS),
              std::string(constants::GLASS_COLOURS.front()));
    text_list(m, "aluFrameColor", "Aluminum Frames", materials_of(constants::ALU_FRAME_COLOURS),
              std::string(constants::ALU_FRAME_COLOURS.front()));
    text_list(m, "counterMaterial", "Countertop Material", materials_of(constants::COUNTER_MATERIALS),
              std::string(constants::COUNTER_MATERIALS.front()));

    auto counter = m->addDropDownCommandInput("counterFinishColor", "Countertop Color",
                                              core::DropDownStyles::TextListDropDownStyle);
    // A plain text list without chips, hence not filled by `fill_finish_list`: the countertop
    // finishes come first with the foremost selected, then the stones, then the general finishes.
    // The library's finishes are not offered here.
    for (const auto n : constants::COUNTER_FINISHES)
        counter->listItems()->add(std::string(n), n == constants::COUNTER_FINISHES.front());
    for (const auto& [n, _] : finish_catalog::stone_items()) counter->listItems()->add(n, false);
    for (const auto& [n, _] : finish_catalog::finish_items()) counter->listItems()->add(n, false);

    mk.value(m, "counterThickness", "Countertop Thickness",
             detail::seed_for("counterThickness"));

    // The standard's own finish choices, where the drop-downs offer them.
    log::best_effort("Build dialog: finishes of the standard", [&] { fill_from_standard(inputs); });
}

}  // namespace

// ------------------------------------------------------------------- seeds

double detail::seed_number(const util::OrderedJson& v, double fallback) {
    // A number is used as it stands, 0 included, which the room height needs as a value of its
    // own. Null, booleans, lists and objects drop through to the fallback at the end.
    if (v.is_number()) {
        const double x = v.get<double>();
        return std::isfinite(x) ? x : fallback;
    }
    if (v.is_string()) {
        const std::string s = util::strip(v.get<std::string>());
        if (s.empty()) return fallback;
        char* end = nullptr;
        // `strtod` sets `errno` on a range error but does not clear it on success, so a value left
        // by an earlier call would make a good number look out of range.
        errno = 0;
        const double x = std::strtod(s.c_str(), &end);
        // The whole text has to be the number: "1.8" gives 1.8, while "18 mm" stops at the blank
        // and gives the fallback. "1e999" is caught by `errno`, and "inf" or "nan", which `strtod`
        // accepts, by the finiteness check.
        if (end == s.c_str() + s.size() && errno == 0 && std::isfinite(x)) return x;
    }
    return fallback;
}

// The built-in value serves twice: as the default of the lookup and as the fallback for a stored
// value that is no number. A field thus opens on a usable size even when the standard holds, say,
// a word in its place.
double detail::standard_seed(const std::string& path) {
    const double built_in = standards::builtin_real(path);
    return seed_number(standards::val(path, built_in), built_in);
}

// Pairs of a value input's id and the path of the setting that seeds it. `seed_for` searches them
// while the dialog is filled and `reseed_from_standard` walks them all, so one row covers both.
// The input has to be a value input, as the reseed casts to that kind and passes over others.
const std::vector<detail::StandardSeed>& detail::standard_seeds() {
    static const std::vector<StandardSeed> seeds = {
        {"roomWallThickness", "room.wall_thickness"},
        {"roomHeight", "room.height"},
        {"cabinetThickness", "thickness.carcass"},
        {"cabinetBackThickness", "thickness.back"},
        {"doorThickness", "thickness.door"},
        {"ffStileWidth", "faceframe.stile_w"},
        {"ffRailHeight", "faceframe.rail_h"},
        {"ffThickness", "faceframe.thick"},
        {"shelfPinOffsetX", "system32.front_line"},
        {"shelfPinOffsetY", "system32.pin_seat"},
        {"grooveHeight", "joinery.drawer_bottom_recess"},
        {"slidesThickness", "thickness.slides"},
        {"toekickThickness", "thickness.toekick"},
        {"counterThickness", "materials.counter_thickness_cm"},
        {"drawerFrontSpacing", "reveals.drawer_front_spacing"},
    };
    return seeds;
}

// Like the seeds, but for drop-downs: each row also maps the words a standard stores to the item
// texts the list shows. The two may differ, so a stored word is never compared with a list item
// directly.
const std::vector<detail::StandardChoice>& detail::standard_choices() {
    static const std::vector<StandardChoice> choices = [] {
        std::vector<StandardChoice> c = {
            {"constructionStyle", "faceframe.default_construction", code_words::stored_items<code_words::Construction>()},
            {"overlayStyle", "faceframe.default_overlay", code_words::stored_items<code_words::Overlay>()},
            {"doorStyle", "door.default_panel_style", code_words::stored_items<code_words::PanelStyle>()},
            {"mdfEdgeProfile", "door.mdf.default_profile", {}},
        };
        // Fills the last row through `c.back()`, so "mdfEdgeProfile" has to remain last in the
        // table above; a row added after it would receive the routed styles in its place.
        for (const auto& [style, _] : constants::MDF_MOULDLINES) c.back().items.emplace_back(style, style);
        return c;
    }();
    return choices;
}

namespace {

// The item a stored value selects; none for a value no item stands for.
std::optional<std::string> item_of(const detail::StandardChoice& c, const util::OrderedJson& v) {
    // The stored word has to match exactly, case included, and the first match is taken. The type
    // is checked first because `get_ref` to a string throws on any other kind of value.
    if (v.is_string())
        for (const auto& [stored, item] : c.items)
            if (v.get_ref<const std::string&>() == stored) return item;
    return std::nullopt;
}

}  // namespace

// Finds the item a drop-down should open on, in three steps: the active standard's value, then the
// built-in standard's where the first is missing or stands for no item, then an empty text. A
// standard that stores an unknown construction word thus opens the list on the default
// construction.
std::string detail::choice_seed(std::string_view id) {
    for (const auto& c : standard_choices()) {
        if (id != c.id) continue;
        if (auto item = item_of(c, standards::val(c.path, nullptr))) return *item;
        return item_of(c, standards::get_in(standards::MORVEL_DEFAULT(), c.path)).value_or("");
    }
    // Reached by an id without a row in the table, which is a slip in the code and not in a
    // standard's data; bad data ends in the fallbacks above.
    throw std::invalid_argument("no standard choice for input " + std::string(id));
}

// Judged by `truthy`, so the setting need not be stored as a boolean; a standard without it opens
// the box unticked.
bool detail::gola_seed() { return standards::truthy(standards::val("hardware.gola_default", false)); }

// Shows the four face-frame inputs exactly when the selected construction is the face frame. With
// nothing selected the choice reads as empty text and they are hidden. Their values are not
// touched, so switching the construction back and forth loses none.
void detail::show_face_frame_inputs(const Ptr<core::CommandInputs>& inputs) {
    const bool ff = dialogs::choice_of(inputs, "constructionStyle", "") ==
                    code_words::item(code_words::Construction::FaceFrame);
    for (const char* id : {"overlayStyle", "ffStileWidth", "ffRailHeight", "ffThickness"})
        if (auto in = inputs->itemById(id)) in->isVisible(ff);
}

// The same rule for one list: the routed profile is visible while the door style is the routed
// one. The comparison uses the item text the list shows, not the word a standard stores.
void detail::show_routed_style(const Ptr<core::CommandInputs>& inputs) {
    if (auto in = inputs->itemById("mdfEdgeProfile"))
        in->isVisible(dialogs::choice_of(inputs, "doorStyle", "") == code_words::item(code_words::PanelStyle::MdfRouted));
}

double detail::seed_for(std::string_view id) {
    for (const auto& s : standard_seeds())
        if (id == s.id) return standard_seed(s.path);
    // An id with no row cannot be given a sensible size, so it throws; while the dialog is being
    // filled, the exception ends in the catch of `build_dialog`.
    throw std::invalid_argument("no standard seed for input " + std::string(id));
}

// Overwrites the seeded fields with the active standard's values, also those changed by hand since
// the dialog opened. Inputs outside the tables, such as the cabinet's height, keep theirs. An id
// whose cast gives nothing is passed over, so a dialog with fewer inputs can be passed in as well.
void detail::reseed_from_standard(const Ptr<core::CommandInputs>& inputs) {
    for (const auto& s : standard_seeds()) {
        if (auto v = core::ValueCommandInput::cast(inputs->itemById(s.id))) v->value(standard_seed(s.path));
    }
    for (const auto& c : standard_choices()) {
        auto dd = core::DropDownCommandInput::cast(inputs->itemById(c.id));
        if (!dd) continue;
        const std::string want = choice_seed(c.id);
        // Selecting an item of a text list deselects the one before it. When no item bears the
        // wanted name, nothing is selected anew and the old choice stays.
        for (const auto& item : dd->listItems()->items())
            if (item->name() == want) item->isSelected(true);
    }
    // A check box fits neither table, so it is set on its own.
    if (auto gola = core::BoolValueCommandInput::cast(inputs->itemById("cabinetGolaHandle"))) gola->value(gola_seed());
    // The visibility follows the selected items, so these two calls have to come after the loop
    // that selects them; before it, they would go by the old standard's construction and door
    // style.
    show_face_frame_inputs(inputs);
    show_routed_style(inputs);
    fill_from_standard(inputs);
}

// ------------------------------------------------------------------ notify

void detail::build_dialog(const Ptr<core::CommandCreatedEventArgs>& args) {
    try {
        auto cmd = args->command();
        docket::attach(cmd);
        cmd->commandCategoryName("Morvel");
        // Keeps the host from running the build when the user starts another command while this
        // dialog is open; the dialog is then cancelled.
        cmd->isExecutedWhenPreEmpted(false);
        // The room data and the batch's reference point are shared state that outlives a dialog,
        // so they are cleared before a new one can read them.
        state::_room_data.reset();
        state::_batch_ref_centroid.reset();
        // Leaves before any handler is connected or input added; by then the shared room state has
        // already been cleared.
        if (!mode_guard::require_hybrid(args)) return;
        log::best_effort("Build dialog: dialog size", [&] {
            cmd->setDialogMinimumSize(440, 520);
            cmd->setDialogInitialSize(470, 780);
        });
        cmd->isOKButtonVisible(true);

        // Each handler is kept in `state::_handlers` as well as added to its event, so it lives on
        // after the local pointers of this function are gone.
        auto on_execute = std::make_shared<handlers::MorvelBuildExecuteHandler>();
        auto on_change = std::make_shared<batch::MorvelBuildInputChangedHandler>();
        auto on_validate = std::make_shared<handlers::MorvelBuildValidateInputsHandler>();
        cmd->execute().add(on_execute);
        state::_handlers.push_back(on_execute);
        cmd->inputChanged().add(on_change);
        state::_handlers.push_back(on_change);
        cmd->validateInputs().add(on_validate);
        state::_handlers.push_back(on_validate);

        auto inputs = cmd->commandInputs();
        // The unit is read once, so the value fields and the item selected in the units list
        // agree.
        const units::Unit u = units::get_unit();
        const Maker mk{units::fusion_unit(u)};
        dialogs::_add_banner(inputs);
        const fs::path cmd_dir = util::addin_root();

        auto unit = inputs->addDropDownCommandInput("unitPref", "Units", core::DropDownStyles::TextListDropDownStyle);
        // Offers just the rows marked as remembered and selects the one of the current unit; a
        // current unit whose row is not marked would leave the list without a selection.
        for (const auto& row : units::ROWS)
            if (row.remembered) unit->listItems()->add(std::string(row.item), row.id == u);

        // The tabs are created before their contents, and the groups that follow stand below them.
        // `batch_tab` and `cabinet_inputs` receive a tab's children, while the other groups are
        // added to the command itself.
        auto tab_batch = inputs->addTabCommandInput("tabBatch", "Batch from Sketch");
        auto tab_single = inputs->addTabCommandInput("tabSingle", "Single");
        batch_tab(mk, tab_batch->children(), cmd_dir);
        cabinet_inputs(mk, inputs, tab_single->children());
        special_units(mk, inputs);
        finish_inputs(mk, inputs);
    } catch (...) {
        // The trace belongs to the exception being handled, so it is taken inside the catch.
        // Inputs added before the failure stay in the dialog. Without a user interface there is no
        // message box, and the failure goes to the log.
        const std::string text = "Failed:\n" + util::current_trace();
        if (state::_ui)
            state::_ui->messageBox(text);
        else
            log::step_failed("Build dialog");
    }
}

// `build_dialog` reports its own failures, so the guard is there for what its catch block may
// itself throw, such as a message box that fails.
void MorvelBuildCreatedHandler::notify(const Ptr<core::CommandCreatedEventArgs>& args) {
    log::guard("Build dialog", [&] { detail::build_dialog(args); });
}

}  // namespace morvel::build_form
