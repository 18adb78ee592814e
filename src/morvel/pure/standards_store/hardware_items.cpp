/*
 * Tallies hardware by walking the ITEMS table: count_feature and count_body add through each row's
 * pointer to a Counts field, and the readers go through the same pointer. Neither loop stops at a
 * match, so one record or body may count for several rows.
 */
#include "morvel/pure/standards_store/hardware_items.h"

#include "trade/body_names.h"

namespace morvel::hardware_items {

bool drawer_slide_body(std::string_view name) { return body_names::drawer_slide(name); }

bool handle_body(std::string_view name) { return body_names::handle(name); }

bool Item::counts_kind(std::string_view kind) const {
    for (const auto& k : feature_kinds)
        if (k && orvane::feature_kinds::name(*k) == kind) return true;
    return false;
}

const Item* find(std::string_view key) {
    for (const auto& item : ITEMS)
        if (item.key == key) return &item;
    return nullptr;
}

int Counts::of(std::string_view key) const {
    const Item* item = find(key);
    return item ? this->*(item->count) : 0;
}

std::map<std::string, int> Counts::as_map() const {
    std::map<std::string, int> out;
    for (const auto& item : ITEMS) out[std::string(item.key)] = this->*(item.count);
    return out;
}

void count_feature(Counts& counts, std::string_view kind, int n) {
    for (const auto& item : ITEMS)
        if (item.counts_kind(kind)) counts.*(item.count) += n;
}

// A row counted by feature records has a null by_name, so the pointer is tested before the call.
void count_body(Counts& counts, std::string_view lower_name, const BodyPlace& place) {
    for (const auto& item : ITEMS)
        if (item.by_name && !(place.gola && item.none_on_gola) && item.by_name(lower_name)) ++(counts.*(item.count));
}

}  // namespace morvel::hardware_items
