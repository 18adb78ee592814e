/*
 * Turns the finish choices of a cabinet into one material and one appearance each for carcass,
 * fronts, glass and aluminum, then gives every body the pair of the group its name falls in. The
 * overload taking command inputs reads the choices from the dialog and hands them to the overload
 * that does the work. All names are resolved before the first body is touched, so a lookup that
 * throws leaves the cabinet unchanged. Failures end in the log and do not reach the caller.
 */
#include "morvel/finishes/materials.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>

#include "morvel/pure/finish_catalog/constants.h"
#include "morvel/core/dialogs.h"
#include "morvel/core/log.h"
#include "util/files.h"
#include "trade/body_names.h"
#include "util/paths.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace morvel::materials {

namespace core = host::core;

using namespace detail;  // the helpers the finish modules share

// =================================================== groups and cabinets

body_names::FinishGroup _classify_body_group(std::optional<std::string_view> name_opt) {
    // A missing name is sorted as an empty one, the same text body_name_or_empty gives for a null
    // body.
    return body_names::finish_group(name_opt.value_or(std::string_view()));
}


void _apply_cabinet_materials(const Ptr<CommandInputs>& inputs, const Ptr<Application>& app,
                              const Ptr<Design>& design, const std::vector<Ptr<BRepBody>>& bodies,
                              const std::optional<std::string>& body_wood,
                              const std::optional<std::string>& door_color_override) {
    std::optional<build_choices::FinishChoices> finishes;
    try {
        // The read has its own guard, so a dialog that cannot be read ends the call before any
        // body changes.
        finishes = dialogs::read_build_choices(inputs).finishes;
    } catch (...) {
        morvel::log::step_failed("Cabinet finishes");
        return;
    }
    // The optional holding the choices selects the other overload, so this is not a recursion.
    _apply_cabinet_materials(finishes, app, design, bodies, body_wood, door_color_override);
}

void _apply_cabinet_materials(const std::optional<build_choices::FinishChoices>& finishes,
                              const Ptr<Application>& app, const Ptr<Design>& design,
                              const std::vector<Ptr<BRepBody>>& bodies,
                              const std::optional<std::string>& body_wood,
                              const std::optional<std::string>& door_color_override) {
    try {
        // Thrown inside the guard on purpose: the catch at the end turns missing choices into a
        // log line.
        if (!finishes) throw std::invalid_argument("no command inputs given");
        const build_choices::FinishChoices& f = *finishes;
        const bool wood = !is_empty(body_wood);
        // A wood code lays its wood over a cabinet already painted: where it
        // gives no appearance the body shows the wood, so the paint of the
        // first pass comes off (else the sides stay grey and are ordered as
        // painted oak).
        auto apply = [wood](const Ptr<BRepBody>& body, const Ptr<Material>& mat, const Ptr<Appearance>& appr) {
            if (!body) return;
            if (mat) morvel::log::best_effort("Giving a cabinet body its material", [&] { body->material(mat); });
            if (appr || (wood && body->appearance()))
                morvel::log::best_effort("Giving a cabinet body its appearance", [&] { body->appearance(appr); });
        };

        const std::string& body_custom = f.cab_body_color_custom;
        const std::string& door_custom = f.door_finish_color_custom;
        // value_or steps in only for an absent choice; an empty custom text or override is passed
        // over by its own test. With override "", custom "Red" and list choice "White", the door
        // colour is "Red".
        std::string cab_name = wood ? *body_wood : f.cab_body_material.value_or("Laminated Plywood");
        std::string body_color = !body_custom.empty() ? body_custom : f.cab_body_color.value_or("Light Gray");
        std::string door_name = f.door_wood_species.value_or("Laminated MDF");
        std::string door_color = !is_empty(door_color_override) ? *door_color_override
                                 : !door_custom.empty()         ? door_custom
                                                                : f.door_finish_color.value_or("Natural Wood");
        const std::string glass_color = f.glass_color.value_or("Clear");
        const std::string alu_color = f.alu_frame_color.value_or("Natural Aluminum");
        // The wood code replaces the door's species but not its colour. With wood "Oak" and door
        // colour "White", carcass and fronts both get the Oak material, the carcass loses its
        // paint and the fronts are painted White.
        if (wood) {
            door_name = "Same as Cabinet";
            body_color = "Natural (No Paint)";
        }
        // Must come before the door lookup, which compares the two names to reuse the cabinet's
        // material.
        if (door_name == "Same as Cabinet") door_name = cab_name;

        auto cab_mat = _find_material(app, cab_name);
        // The natural choices are markers, not appearance names, so they give null without a
        // search.
        auto body_appr =
            body_color == "Natural (No Paint)" ? nullptr : _find_appearance(app, design, body_color);
        auto door_mat = door_name == cab_name ? cab_mat : _find_material(app, door_name);
        auto door_appr = door_color == "Natural Wood" ? nullptr : _find_appearance(app, design, door_color);
        auto glass_mat = _find_material(app, "Glass");
        auto glass_appr = glass_color == "Clear" ? nullptr : _find_appearance(app, design, glass_color);
        auto alu_mat = _find_material(app, "Aluminum");
        auto alu_appr =
            alu_color == "Natural Aluminum" ? nullptr : _find_appearance(app, design, alu_color);

        for (const auto& body : bodies) {
            using body_names::FinishGroup;
            // A null body is classified by its empty name and then dropped by the first check in
            // apply.
            switch (_classify_body_group(body_name_or_empty(body))) {
                case FinishGroup::Glass: apply(body, glass_mat, glass_appr); break;
                case FinishGroup::Aluminum: apply(body, alu_mat, alu_appr); break;
                case FinishGroup::Front: apply(body, door_mat, door_appr); break;
                case FinishGroup::Carcass: apply(body, cab_mat, body_appr); break;
                case FinishGroup::Counter: break;  // the countertop step finishes the stone
            }
        }
    } catch (...) {
        // The cabinet stays as built; the finishes it did not get are in the log.
        morvel::log::step_failed("Cabinet finishes");
    }
}

}  // namespace morvel::materials
