// The hardware items a job buys and prices: per item its key (the key of the
// counts, of the price book's "hardware" section and of the supplier
// catalogue), the pricing dialog's label, the supplier order's label, the
// built-in standard's rate and how the model counts it. Pricing (the
// dialog, the quote and the counts), the supplier order and the built-in
// standard read this one table, so a new item is one row here and one field
// of Counts.
//
// Pure: no host calls.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "morvel/pure/standards_store/hinge_kinds.h"
#include "orvane/feature_kinds.h"

namespace morvel::hardware_items {

// The model's hardware counts, one field per item of the table.
struct Counts {
    int hinge = 0;
    int drawer_slide = 0;
    int handle = 0;
    int shelf_pin = 0;
    // The count of an item's key; 0 for any other key.
    int of(std::string_view key) const;
    // Every item's key with its count.
    std::map<std::string, int> as_map() const;
};

// How the model counts an item: per feature record of its kinds (each record
// of such a `type` on a priced body is one item), or per priced body whose
// lower-cased name the rule takes.
using NameRule = bool (*)(std::string_view lower_name);

// What a body's cabinet tells of it beyond its name: the cabinet grips its
// fronts by a gola channel (its fronts take no handle).
struct BodyPlace {
    bool gola = false;
};

// The most feature kinds one item is counted by.
inline constexpr std::size_t ITEM_KINDS = 2;

struct Item {
    std::string_view key;
    std::string_view dialog_label;  // the pricing dialog's rate and the quote's line
    std::string_view order_label;   // the supplier order's line
    double default_rate;            // per piece, in the book's currency
    int Counts::*count;             // its field of Counts
    // Counted per record of these kinds (the first is the item's own), or
    // none.
    std::array<std::optional<orvane::feature_kinds::Kind>, ITEM_KINDS> feature_kinds;
    NameRule by_name;               // else counted per body this rule takes
    bool none_on_gola = false;      // a body of a gola cabinet takes none

    // Whether a record of `kind` is one of this item.
    bool counts_kind(std::string_view kind) const;
};

// A drawer's back or an aluminium drawer's back carries one slide set.
bool drawer_slide_body(std::string_view lower_name);
// A cabinet's front takes a handle: a door (not its glass, nor a frame's
// stile, rail or field; a glass door's aluminium frame is its leaf and takes
// one) or a front panel (not a spacer, not an oven front). An appliance's own
// door or front (`appliance_…`: the oven, microwave and fridge stand-ins)
// comes with the appliance and takes none.
bool handle_body(std::string_view lower_name);

// In dialog, quoting and ordering order.
inline constexpr std::array<Item, 4> ITEMS = {{
    // The record each hinge of every hinge kind leaves (a bored cup, a glass
    // door's frame hinge): one hinge each.
    {"hinge", "Hinges", "Concealed hinge", 2.5, &Counts::hinge, hinge_kinds::hinge_records<ITEM_KINDS>(), nullptr},
    {"drawer_slide", "Drawer slides", "Drawer slide set", 12.0, &Counts::drawer_slide, {}, &drawer_slide_body},
    {"handle", "Handles", "Pull / handle", 4.0, &Counts::handle, {}, &handle_body, true},
    {"shelf_pin", "Shelf pins", "Shelf pin", 0.1, &Counts::shelf_pin, {orvane::feature_kinds::Kind::ShelfPin}, nullptr},
}};
// Every field of Counts has its row.
static_assert(sizeof(Counts) == ITEMS.size() * sizeof(int));

// The row of a key; nullptr for any other key.
const Item* find(std::string_view key);

// Adds `n` records of a feature kind to the items counted by that kind.
void count_feature(Counts& counts, std::string_view kind, int n);
// Adds one to the items whose name rule takes the body's lower-cased name
// (and that its place does not rule out).
void count_body(Counts& counts, std::string_view lower_name, const BodyPlace& place = {});

}  // namespace morvel::hardware_items
