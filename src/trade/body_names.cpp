#include "trade/body_names.h"

#include <string>
#include <utility>
#include <vector>

#include "util/text.h"

namespace morvel::body_names {

namespace {

using F = FinishGroup;
using C = CutClass;

constexpr Pattern has(std::string_view text) { return {.contains = text}; }
constexpr Pattern begins(std::string_view text) { return {.starts = text}; }
// As written, letter case counting.
constexpr Pattern has_exact(std::string_view text) { return {.exact_case = true, .contains = text}; }
constexpr Pattern begins_exact(std::string_view text) { return {.exact_case = true, .starts = text}; }

}  // namespace

const std::array<Row, ROW_COUNT> ROWS = {{
    // The finish group, by the name as written.
    {.name = has_exact("Countertop"), .finish = F::Counter},
    {.name = has_exact("Glass"), .finish = F::Glass},
    {.name = begins_exact("Alu_Bottom"), .finish = F::Carcass},
    {.name = begins_exact("Alu_Back"), .finish = F::Carcass},
    // A filler's front is cut from the carcass board.
    {.name = has_exact("Spacer_Front_Panel"), .finish = F::Carcass},
    {.name = has_exact("Alu_Frame"), .finish = F::Aluminum},
    {.name = begins_exact("Alu_Front"), .finish = F::Front},
    {.name = begins_exact("Alu_"), .finish = F::Aluminum},
    {.name = has_exact("Door"), .finish = F::Front},
    {.name = has_exact("Front_Panel"), .finish = F::Front},
    {.name = has_exact("MDF_Cover"), .finish = F::Front},
    {.name = has_exact("_Leg"), .finish = F::Front},

    // Not listed by the cut list; an appliance's own door or front comes
    // with the appliance and takes no handle.
    {.name = begins("room_"), .cut = C::Scene},
    {.name = begins("backsplash"), .cut = C::Scene},
    {.name = begins("appliance_"), .cut = C::Scene, .handle = false},

    // Banding, first match wins; the cut list's classes and the panels a
    // door hangs on where they share the word.
    {.name = has("island_mdf_cover"), .band = Band{"front", "S"}},
    {.name = has("island_countertop"), .band = Band{"other", ""}},
    {.name = has("island_"), .band = Band{"island", ""}},
    {.name = has("back"), .band = Band{"back", ""}},
    {.name = has("spacer"), .band = Band{"front", ""}},
    {.name = has("counter"), .band = Band{"other", ""}, .cut = C::Countertop},
    {.name = has("glass"), .cut = C::Glass},
    {.name = has("_stile"), .band = Band{"lumber", ""}, .lumber = true},
    {.name = has("_rail"), .band = Band{"lumber", ""}, .lumber = true},
    {.name = has("_field"), .band = Band{"front", ""}},
    {.name = has("door"), .band = Band{"front", "NESW"}, .hinge_panel = false},
    {.name = has("front"), .band = Band{"front", "NESW"}, .cut = C::Board},
    {.name = has("_alu_frame"), .cut = C::Aluminum},
    {.name = begins("alu_"), .cut = C::AluPart},
    // A drawer's bottom sits in grooves on three sides and butts against the
    // box's back: none of its edges shows, and no tape can go on them.
    {.name = {.starts = "drawer", .ends = "_base"}, .band = Band{"bottom", ""}},
    {.name = {.starts = "drawer", .contains = "bottom"}, .band = Band{"bottom", ""}},
    {.name = has("drawer"), .band = Band{"front", "NESW"}},
    {.name = has("shelf"), .band = Band{"shelf", "S"}},
    {.name = has("divider"), .band = Band{"divider", "E"}, .hinge_panel = true},
    {.name = has("mid_panel"), .band = Band{"divider", "E"}},
    {.name = has("mid panel"), .band = Band{"divider", "E"}},
    {.name = has("side"), .band = Band{"side", "E"}, .hinge_panel = true},
    {.name = has("leg"), .band = Band{"side", "E"}, .hinge_panel = true},
    {.name = has("gable"), .band = Band{"side", "E"}},
    {.name = has("top"), .band = Band{"top", "S"}},
    {.name = has("bottom"), .band = Band{"bottom", "S"}},
    {.name = has("base"), .band = Band{"bottom", "S"}},

    // A front takes a handle: a door (not its glass, nor a frame's stile,
    // rail or field; a glass door's aluminium frame is its leaf and takes
    // one) or a front panel (not a spacer, not an oven front).
    {.name = {.contains = "door", .none_of = {"glass", "_stile", "_rail", "_field"}}, .handle = true},
    {.name = {.contains = "front_panel", .none_of = {"spacer", "oven_front"}}, .handle = true},
    {.name = {.starts = "alu_front_", .none_of = {"spacer", "oven_front"}}, .handle = true},

    // A drawer's back, or an aluminium drawer's back, carries one slide set.
    {.name = {.starts = "drawer", .ends = "_back"}, .drawer_slide = true},
    {.name = begins("alu_back_"), .drawer_slide = true, .alu_drawer_box = true},

    // The quote's readings of a cabinet's bodies: its cover pieces and
    // fridge parts, the plinth strips its height leaves out, and what the
    // per-metre model measures (a pane of a glass door, not a window's nor
    // an appliance's; a countertop only when it is no glass).
    {.name = has("mdf_cover"), .cover_piece = true},
    {.name = begins("fridge_"), .fridge_part = true},
    {.name = begins("toekick_"), .plinth = true},
    {.name = {.starts = "appliance_", .contains = "glass"}, .measure = Measure::None},
    {.name = {.starts = "room_", .contains = "glass"}, .measure = Measure::None},
    {.name = {.contains = "glass", .contains_too = "door"}, .measure = Measure::GlassLength},
    {.name = has("glass"), .measure = Measure::None},
    {.name = has("countertop"), .measure = Measure::CounterArea},

    // The build's slabs, and what the theme paints whatever its material.
    {.name = begins_exact("Countertop"), .countertop_slab = true},
    {.name = has("backsplash"), .backsplash = true, .theme_any_material = true},
    {.name = begins_exact("Alu_"), .theme_any_material = true},

    // Names of a cabinet's sketch and component.
    {.name = has("gola"), .gola_sketch = true},
    {.name = has("fridge"), .fridge_cabinet = true},
    {.name = begins_exact("Cabinet "), .built_cabinet = true},
    {.name = begins("countertop"), .not_a_cabinet = true},
    {.name = begins("nest"), .not_a_cabinet = true},
    {.name = begins("cover_panel"), .not_a_cabinet = true, .cover_component = true},
    {.name = begins("appliance"), .not_a_cabinet = true},
    {.name = begins("room"), .not_a_cabinet = true},
    {.name = begins("mdf_bottom_cover"), .not_a_cabinet = true, .cover_component = true},

    // Drawer fronts, as their builders name them; a face frame's before the
    // cabinet's own, whose pattern it would match too.
    {.name = {.exact_case = true, .starts = "Tower_Drawer_", .contains = "_Front_Panel"},
     .drawer_front = DrawerFront::Tower},
    {.name = {.exact_case = true, .starts = "Comp", .contains = "_Drawer_", .contains_too = "_Front_Panel"},
     .drawer_front = DrawerFront::Divided},
    {.name = begins_exact("Drawer_Front_Panel"), .drawer_front = DrawerFront::FaceFrame},
    {.name = {.exact_case = true, .starts = "Drawer_", .contains = "_Front_Panel"}, .drawer_front = DrawerFront::Plain},
    {.name = begins_exact("Alu_Front_"), .drawer_front = DrawerFront::Aluminium},
}};

bool matches(const Pattern& p, std::string_view name, std::string_view lowered) {
    const std::string_view n = p.exact_case ? name : lowered;
    if (!p.starts.empty() && !util::startswith(n, p.starts)) return false;
    if (!p.contains.empty() && !util::contains(n, p.contains)) return false;
    if (!p.contains_too.empty() && !util::contains(n, p.contains_too)) return false;
    if (!p.ends.empty() && !util::endswith(n, p.ends)) return false;
    for (std::string_view w : p.none_of)
        if (!w.empty() && util::contains(n, w)) return false;
    return true;
}

namespace {

// The answer of the first row that matches the name and answers.
template <class T>
std::optional<T> first(std::string_view name, std::optional<T> Row::*answer) {
    const std::string lowered = util::lower(name);
    for (const Row& r : ROWS)
        if (r.*answer && matches(r.name, name, lowered)) return r.*answer;
    return std::nullopt;
}

}  // namespace

std::string_view finish_group_text(FinishGroup group) {
    switch (group) {
        case F::Counter: return "counter";
        case F::Glass: return "glass";
        case F::Aluminum: return "aluminum";
        case F::Front: return "front";
        case F::Carcass: return "carcass";
    }
    return "carcass";
}

FinishGroup finish_group(std::string_view name) { return first(name, &Row::finish).value_or(F::Carcass); }
std::optional<Band> band(std::string_view name) { return first(name, &Row::band); }
std::optional<CutClass> cut_class(std::string_view name) { return first(name, &Row::cut); }
bool lumber(std::string_view name) { return first(name, &Row::lumber).value_or(false); }
bool hinge_panel(std::string_view name) { return first(name, &Row::hinge_panel).value_or(false); }
bool handle(std::string_view name) { return first(name, &Row::handle).value_or(false); }
bool drawer_slide(std::string_view name) { return first(name, &Row::drawer_slide).value_or(false); }
bool cover_piece(std::string_view name) { return first(name, &Row::cover_piece).value_or(false); }
bool fridge_part(std::string_view name) { return first(name, &Row::fridge_part).value_or(false); }
bool plinth(std::string_view name) { return first(name, &Row::plinth).value_or(false); }
Measure measure(std::string_view name) { return first(name, &Row::measure).value_or(Measure::None); }
bool alu_drawer_box(std::string_view name) { return first(name, &Row::alu_drawer_box).value_or(false); }
bool countertop_slab(std::string_view name) { return first(name, &Row::countertop_slab).value_or(false); }
bool backsplash(std::string_view name) { return first(name, &Row::backsplash).value_or(false); }
bool theme_any_material(std::string_view name) { return first(name, &Row::theme_any_material).value_or(false); }
bool gola_sketch(std::string_view sketch_name) { return first(sketch_name, &Row::gola_sketch).value_or(false); }
bool fridge_cabinet(std::string_view component_name) {
    return first(component_name, &Row::fridge_cabinet).value_or(false);
}
bool built_cabinet(std::string_view component_name) {
    return first(component_name, &Row::built_cabinet).value_or(false);
}
bool not_a_cabinet(std::string_view component_name) {
    return first(component_name, &Row::not_a_cabinet).value_or(false);
}
bool cover_component(std::string_view component_name) {
    return first(component_name, &Row::cover_component).value_or(false);
}

std::optional<DrawerFront> drawer_front(std::string_view name) { return first(name, &Row::drawer_front); }

std::optional<std::string> drawer_front_of(std::string_view name) {
    const auto kind = drawer_front(name);
    if (!kind) return std::nullopt;
    if (*kind == DrawerFront::Aluminium) {
        const std::string_view band = name.substr(std::string_view("Alu_Front_").size());
        return std::string(band.substr(0, band.find('_')));
    }
    if (*kind == DrawerFront::FaceFrame) {
        // The digits after the marker, up to a styled face's piece.
        constexpr std::string_view marker = "Drawer_Front_Panel_";
        if (!util::startswith(name, marker)) return std::nullopt;
        const std::string_view rest = name.substr(marker.size());
        const std::string_view number = rest.substr(0, rest.find('_'));
        if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
        return std::string(number);
    }
    // The digits between the last "Drawer_" before the front's marker and it.
    const std::size_t marker = name.find("_Front_Panel");
    const std::size_t at = name.rfind("Drawer_", marker) + std::string_view("Drawer_").size();
    const std::string_view number = name.substr(at, marker - at);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    return std::string(number);
}

std::string spoken(std::string_view name) {
    // Words apart at underscores and where a capital follows a small letter
    // ("TopBox").
    std::vector<std::string> words;
    for (const std::string& part : util::split(name, "_")) {
        std::string word;
        for (std::size_t i = 0; i < part.size(); ++i) {
            const bool lower_before = i > 0 && part[i - 1] >= 'a' && part[i - 1] <= 'z';
            if (lower_before && part[i] >= 'A' && part[i] <= 'Z') words.push_back(std::exchange(word, {}));
            word += part[i];
        }
        if (!word.empty()) words.push_back(word);
    }
    if (words.size() > 1 && words.front() == "Cabinet") words.erase(words.begin());
    if (words.empty()) return std::string(name);
    std::string out;
    for (const std::string& w : words) {
        // An abbreviation or a side's letter ("MDF", "L") stays in capitals.
        const bool capitals = w.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
        if (!out.empty()) out += ' ';
        out += capitals ? w : util::lower(w);
    }
    if (out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

}  // namespace morvel::body_names
