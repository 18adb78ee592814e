// The closed sets of values a cabinet's codes and the build dialog's choices
// take, one row per value: its kind, the word the override record, the
// builders and the stored files spell it with, and the item text of the
// dialog's drop-down that offers it ("" where none does). A value is read into
// its kind once, where its text comes in (the sketch texts, the dialog, a
// stored file), and compared as its kind from there on; where it is written
// out again it is written as its word, so a stored spelling stays as it was.
// The shop standard stores a default of some kinds (the construction, the
// overlay, the panel style); it spells a value as its word, unless the row
// gives the standard's own spelling, which is kept as the files hold it.
// A new value is one row here (and its kind in the enum above the rows).
//
// Pure: plain words and kinds; no host, no state.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvel::code_words {

// One value of a closed set.
template <class E>
struct Word {
    E id;
    std::string_view word;  // the record's, the builders' and the files' spelling
    std::string_view item;  // the dialog's drop-down item, "" where none offers it
    std::string_view stored = {};  // the shop standard's spelling, "" where it is the word
};

// The item texts the interior and drawer drop-downs use, which are also the
// record's words.
inline constexpr const char* INTERIOR_SHELF = "Shelf";
inline constexpr const char* INTERIOR_DRAWERS = "Drawers";
inline constexpr const char* INTERIOR_COMBO = "Combo";
inline constexpr const char* INTERIOR_COOKER = "CookerPlan";
inline constexpr const char* INTERIOR_NONE = "None (Structure Only)";
inline constexpr const char* INTERIOR_LIFTUP = "LiftUp";
inline constexpr const char* DRAWER_STYLE_WOOD = "Plywood Box";
inline constexpr const char* DRAWER_STYLE_ALU = "Aluminum sides (3 drawer gola)";
inline constexpr const char* DOOR_STYLE_GLASS = "Aluminum & Glass";

// The interiors a cabinet can be built with; a text that names none of them
// is Unknown (which builds no interior). Read exactly, letter case counting.
enum class Interior { Shelf, StructureOnly, Drawers, Combo, CookerPlan, LiftUp, Unknown };
inline constexpr std::array<Word<Interior>, 6> INTERIORS = {{
    {Interior::Shelf, INTERIOR_SHELF, INTERIOR_SHELF},
    {Interior::StructureOnly, INTERIOR_NONE, INTERIOR_NONE},
    {Interior::Drawers, INTERIOR_DRAWERS, INTERIOR_DRAWERS},
    {Interior::Combo, INTERIOR_COMBO, INTERIOR_COMBO},
    {Interior::CookerPlan, INTERIOR_COOKER, INTERIOR_COOKER},
    {Interior::LiftUp, INTERIOR_LIFTUP, INTERIOR_LIFTUP},
}};

// The drawer boxes: the wooden box or the aluminium set.
enum class DrawerStyle { Wood, Alu };
inline constexpr std::array<Word<DrawerStyle>, 2> DRAWER_STYLES = {{
    {DrawerStyle::Wood, DRAWER_STYLE_WOOD, DRAWER_STYLE_WOOD},
    {DrawerStyle::Alu, DRAWER_STYLE_ALU, DRAWER_STYLE_ALU},
}};

// The aluminium drawer set's configuration, top to bottom, in the order the
// dialog offers them; the sketch code is the word without its hyphens (PGH).
enum class AluConfig { PGG, PGH, PHH };
inline constexpr std::array<Word<AluConfig>, 3> ALU_CONFIGS = {{
    {AluConfig::PGG, "P-G-G", "P-G-G"},
    {AluConfig::PGH, "P-G-H", "P-G-H"},
    {AluConfig::PHH, "P-H-H", "P-H-H"},
}};

// How a carcass carries its doors.
enum class Construction { Frameless, FaceFrame };
inline constexpr std::array<Word<Construction>, 2> CONSTRUCTIONS = {{
    {Construction::Frameless, "frameless", "Frameless"},
    {Construction::FaceFrame, "faceframe", "Face Frame"},
}};

// How a face frame's fronts sit on it.
enum class Overlay { Partial, Full, Inset };
inline constexpr std::array<Word<Overlay>, 3> OVERLAYS = {{
    {Overlay::Partial, "partial", "Partial overlay"},
    {Overlay::Full, "full", "Full overlay"},
    {Overlay::Inset, "inset", "Inset"},
}};

// A door leaf's material.
enum class DoorMaterial { Solid, AluGlass };
inline constexpr std::array<Word<DoorMaterial>, 2> DOOR_MATERIALS = {{
    {DoorMaterial::Solid, "Solid Panel", "Solid Panel"},
    {DoorMaterial::AluGlass, DOOR_STYLE_GLASS, DOOR_STYLE_GLASS},
}};

// A solid leaf's panel style.
enum class PanelStyle { Slab, Shaker, MdfRouted };
inline constexpr std::array<Word<PanelStyle>, 3> PANEL_STYLES = {{
    {PanelStyle::Slab, "slab", "Slab"},
    {PanelStyle::Shaker, "shaker", "Shaker 5-piece"},
    {PanelStyle::MdfRouted, "mdf_routed", "MDF routed", "mdf"},
}};

// The wood a cabinet's texts paint it in; the sketch code is the word, in
// any case (OAK).
enum class Wood { Oak, White };
inline constexpr std::array<Word<Wood>, 2> WOODS = {{
    {Wood::Oak, "Oak", ""},
    {Wood::White, "White", ""},
}};

// A corner cabinet's type: a blind corner opening on its left (at x = 0) or
// its right, or the L-shaped corner.
enum class CornerType { Left, Right, LShape };
inline constexpr std::array<Word<CornerType>, 3> CORNER_TYPES = {{
    {CornerType::Left, "Left Corner", "Left Corner"},
    {CornerType::Right, "Right Corner", "Right Corner"},
    {CornerType::LShape, "L-Shape", "L-Shape"},
}};

// What the build dialog's single build makes: a cabinet, a corner cabinet,
// an oven and microwave tower, a fridge housing or a lone toekick. The item is
// also the built component's name.
enum class ProjectType { Cabinet, Corner, OvenTower, Fridge, Toekick };
inline constexpr std::array<Word<ProjectType>, 5> PROJECT_TYPES = {{
    {ProjectType::Cabinet, "Cabinet", "Cabinet"},
    {ProjectType::Corner, "Corner Cabinet", "Corner Cabinet"},
    {ProjectType::OvenTower, "Oven & Microwave Cabinet", "Oven & Microwave Cabinet"},
    {ProjectType::Fridge, "Fridge Cabinet", "Fridge Cabinet"},
    {ProjectType::Toekick, "Toekick", "Toekick"},
}};

// The rows of a kind.
template <class E>
struct Rows;
template <> struct Rows<Interior> { static constexpr const auto& rows = INTERIORS; };
template <> struct Rows<DrawerStyle> { static constexpr const auto& rows = DRAWER_STYLES; };
template <> struct Rows<AluConfig> { static constexpr const auto& rows = ALU_CONFIGS; };
template <> struct Rows<Construction> { static constexpr const auto& rows = CONSTRUCTIONS; };
template <> struct Rows<Overlay> { static constexpr const auto& rows = OVERLAYS; };
template <> struct Rows<DoorMaterial> { static constexpr const auto& rows = DOOR_MATERIALS; };
template <> struct Rows<PanelStyle> { static constexpr const auto& rows = PANEL_STYLES; };
template <> struct Rows<Wood> { static constexpr const auto& rows = WOODS; };
template <> struct Rows<CornerType> { static constexpr const auto& rows = CORNER_TYPES; };
template <> struct Rows<ProjectType> { static constexpr const auto& rows = PROJECT_TYPES; };

// The rows lie in the order of their kind, from its first value on.
template <class E>
constexpr bool rows_in_order() {
    const auto& rows = Rows<E>::rows;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (static_cast<std::size_t>(rows[i].id) != i) return false;
    return true;
}
static_assert(rows_in_order<Interior>() && rows_in_order<DrawerStyle>() && rows_in_order<AluConfig>() &&
              rows_in_order<Construction>() && rows_in_order<Overlay>() && rows_in_order<DoorMaterial>() && rows_in_order<PanelStyle>() &&
              rows_in_order<Wood>() && rows_in_order<CornerType>() && rows_in_order<ProjectType>());

// The word of a value; "" for one without a row (Interior::Unknown).
template <class E>
constexpr std::string_view word(E id) {
    for (const auto& r : Rows<E>::rows)
        if (r.id == id) return r.word;
    return {};
}
// The dialog's item of a value; "" for one no drop-down offers.
template <class E>
constexpr std::string_view item(E id) {
    for (const auto& r : Rows<E>::rows)
        if (r.id == id) return r.item;
    return {};
}
// The shop standard's spelling of a value: its stored word, or its word.
template <class E>
constexpr std::string_view stored_word(E id) {
    for (const auto& r : Rows<E>::rows)
        if (r.id == id) return r.stored.empty() ? r.word : r.stored;
    return {};
}
// The value a word names, exactly; none for any other text.
template <class E>
constexpr std::optional<E> of_word(std::string_view text) {
    for (const auto& r : Rows<E>::rows)
        if (r.word == text) return r.id;
    return std::nullopt;
}
// The value a dialog's item text names, exactly; none for any other text.
template <class E>
constexpr std::optional<E> of_item(std::string_view text) {
    for (const auto& r : Rows<E>::rows)
        if (!r.item.empty() && r.item == text) return r.id;
    return std::nullopt;
}

// Every dialog item of a kind, in the rows' order.
template <class E>
std::vector<std::string> items() {
    std::vector<std::string> out;
    for (const auto& r : Rows<E>::rows)
        if (!r.item.empty()) out.emplace_back(r.item);
    return out;
}

// Every value of a kind as the shop standard spells it, in the rows' order.
template <class E>
std::vector<std::string_view> stored_words() {
    std::vector<std::string_view> out;
    for (const auto& r : Rows<E>::rows) out.push_back(stored_word(r.id));
    return out;
}

// Every value of a kind the dialog offers: the standard's spelling and the
// item, in the rows' order.
template <class E>
std::vector<std::pair<std::string, std::string>> stored_items() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& r : Rows<E>::rows)
        if (!r.item.empty()) out.emplace_back(stored_word(r.id), r.item);
    return out;
}

// The interior a text names; Unknown for any other.
constexpr Interior interior_of(std::string_view text) { return of_word<Interior>(text).value_or(Interior::Unknown); }

// A record holds each value as its word.
template <class J> void to_json(J& j, Interior v) { j = std::string(word(v)); }
template <class J> void to_json(J& j, DrawerStyle v) { j = std::string(word(v)); }
template <class J> void to_json(J& j, AluConfig v) { j = std::string(word(v)); }
template <class J> void to_json(J& j, Construction v) { j = std::string(word(v)); }
template <class J> void to_json(J& j, Overlay v) { j = std::string(word(v)); }
template <class J> void to_json(J& j, DoorMaterial v) { j = std::string(word(v)); }
template <class J> void to_json(J& j, PanelStyle v) { j = std::string(word(v)); }
template <class J> void to_json(J& j, Wood v) { j = std::string(word(v)); }
template <class J> void to_json(J& j, CornerType v) { j = std::string(word(v)); }
template <class J> void to_json(J& j, ProjectType v) { j = std::string(word(v)); }

}  // namespace morvel::code_words
