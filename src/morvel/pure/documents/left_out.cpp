/*
 * Turns a flat list of items into grouped kinds and words them as text for an order or a quote.
 * Both order_line and not_priced_lines get their groups from kinds, so merging, counting and
 * sorting are decided there alone, and the two differ just in wording and in whether scene items
 * appear. The category strings steer everything: they pick the wording, the sort rank and which
 * measure is given. Nothing is kept between calls.
 */
#include "morvel/pure/documents/left_out.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "util/format.h"
#include "util/text.h"

namespace morvel::left_out {

namespace {

// The order here is the order kinds are listed in; category_rank's loop bound and its fallback of
// 4 must follow this array's length.
constexpr std::string_view CATEGORIES[] = {"countertop", "glass", "aluminum", "scene"};

int category_rank(std::string_view c) {
    for (int i = 0; i < 4; ++i)
        if (CATEGORIES[i] == c) return i;
    return 4;
}

bool door_frame(const Item& it) { return it.category == "aluminum" && util::contains(util::lower(it.name), "_alu_frame"); }

// "693.5 x 566 mm": the two largest extents in millimetres.
std::string face_mm(const Item& it) {
    // Rounds to a tenth of a millimetre: 69.35 cm gives 6935, then 693.5. The extents are not
    // sorted here, so dims_cm must already run from largest to smallest.
    return util::format("%g x %g mm", std::round(it.dims_cm[0] * 100.0) / 10.0,
                        std::round(it.dims_cm[1] * 100.0) / 10.0);
}

std::string area_text(double cm2) { return util::fixed(cm2 / 10000.0, 3) + " m\xC2\xB2 by its outline, cut-outs not deducted"; }

}  // namespace

std::string_view filter_name(std::string_view category) {
    if (category == "countertop") return "Countertop / Stone";
    if (category == "glass") return "Glass";
    if (category == "aluminum") return "Aluminum";
    if (category == "scene") return "Room / appliances (scene)";
    // An unknown category comes back as the caller's own view, valid only as long as the caller's
    // text.
    return category;
}

std::vector<Kind> kinds(const std::vector<Item>& items) {
    // The frames of each cabinet: as many of its panes are their glass.
    std::map<std::string, int> frames;
    // Counted in a pass of its own because a pane may come before its frame in the list.
    for (const auto& it : items)
        if (door_frame(it)) ++frames[it.cabinet];
    // (rank, door first, what, measure) -> kind; the slabs of one material
    // are one kind, told by their outlines' sum.
    std::map<std::tuple<int, int, std::string, std::string>, Kind> grouped;
    std::map<std::string, double> slab_cm2;
    for (const auto& it : items) {
        Kind k;
        k.category = it.category;
        int order = 1;
        if (it.category == "countertop") {
            // Lower case makes "Quartz" and "quartz" one kind.
            const std::string material = util::lower(it.material.empty() ? std::string("stone") : it.material);
            k.what = "countertop, " + material;
            k.plural = "countertops, " + material;
            slab_cm2[k.what] += it.area_cm2;
        } else if (door_frame(it)) {
            // Sorts doors ahead of the other aluminium parts, which share their rank.
            order = 0;
            k.what = "aluminium-and-glass door";
            k.plural = "aluminium-and-glass doors";
            k.measure = face_mm(it);
        } else if (it.category == "glass") {
            // With two frames and three panes in one cabinet, two panes are taken up by the doors
            // and the third is listed as a glass panel.
            if (auto f = frames.find(it.cabinet); f != frames.end() && f->second > 0) {
                --f->second;  // the pane of one of the cabinet's glass doors
                continue;
            }
            k.what = "glass panel";
            k.plural = "glass panels";
            k.measure = face_mm(it);
        } else if (it.category == "aluminum") {
            k.what = "aluminium part";
            k.plural = "aluminium parts";
        } else {
            k.what = "room or appliance body";
            k.plural = "room and appliance bodies";
        }
        // The measure is part of the key, so doors of different sizes stay apart, while slabs,
        // whose measure is still empty here, merge.
        auto& g = grouped.try_emplace({category_rank(it.category), order, k.what, k.measure}, k).first->second;
        ++g.count;
        if (it.category == "countertop") g.cutouts += std::max(0, it.cutouts);
    }
    std::vector<Kind> out;
    for (auto& [key, k] : grouped) {
        // Only now is the area sum complete; it must be read before the move below empties k.
        if (k.category == "countertop") k.measure = area_text(slab_cm2[k.what]);
        out.push_back(std::move(k));
    }
    return out;
}

std::string order_line(const std::vector<Item>& items, std::string_view lead) {
    std::vector<std::string> parts;
    for (const auto& k : kinds(items)) {
        // A list of nothing but scene items therefore gives an empty string, without the lead.
        if (k.category == "scene") continue;
        std::string text = std::to_string(k.count) + " " + (k.count == 1 ? k.what : k.plural);
        // A countertop's measure is the total of its slabs, so it never takes "each".
        if (!k.measure.empty()) text += (k.count == 1 || k.category == "countertop" ? ", " : ", each ") + k.measure;
        if (k.cutouts > 0) text += ", " + std::to_string(k.cutouts) + (k.cutouts == 1 ? " cut-out" : " cut-outs");
        parts.push_back(std::move(text));
    }
    return parts.empty() ? std::string() : std::string(lead) + ": " + util::join(parts, "; ");
}

std::string gap_line(const std::vector<std::string>& gaps, std::string_view paper) {
    if (gaps.empty()) return "";
    return std::string(gaps.size() == 1 ? "Dishwasher gap: " : "Dishwasher gaps: ") + util::join(gaps, ", ") +
           " (no carcass, so no part of " + std::string(paper) + ")";
}

std::vector<std::string> not_priced_lines(const std::vector<Item>& items) {
    std::vector<std::string> out;
    for (const auto& k : kinds(items)) {
        // A single item goes without its number: "Not priced: glass panel", but "Not priced: 2
        // glass panels".
        std::string text = "Not priced: " + (k.count == 1 ? k.what : std::to_string(k.count) + " " + k.plural);
        if (!k.measure.empty()) text += (k.count == 1 || k.category == "countertop" ? " " : ", each ") + k.measure;
        if (k.cutouts > 0) text += ", " + std::to_string(k.cutouts) + (k.cutouts == 1 ? " cut-out" : " cut-outs");
        out.push_back(text + " (left out of this quote)");
    }
    return out;
}

}  // namespace morvel::left_out
