// Finishes on the host. This header gathers the whole of morvel::materials:
// name lookup (material_lookup.h), paints (paints.h) and theme application (theme_paint.h);
// it declares the body finish groups and cabinet painting itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/command.h"
#include "host/core/events.h"
#include "host/core/user_interface.h"
#include "morvel/pure/finish_catalog/constants.h"
#include "morvel/finishes/material_lookup.h"
#include "morvel/finishes/paints.h"
#include "morvel/pure/finish_catalog/swatches.h"
#include "morvel/finishes/theme_paint.h"
#include "morvel/pure/plans/build_choices.h"
#include "trade/body_names.h"

namespace morvel::materials {

// ---------------------------------------------------- groups and cabinets

// The finish group of a body, by its name alone (none: the carcass).
body_names::FinishGroup _classify_body_group(std::optional<std::string_view> name);

// Gives each body of a freshly built cabinet the material and appearance of
// its group, from the build dialog's finish inputs. Never throws.
void _apply_cabinet_materials(const Ptr<CommandInputs>& inputs, const Ptr<Application>& app,
                              const Ptr<Design>& design, const std::vector<Ptr<BRepBody>>& bodies,
                              const std::optional<std::string>& body_wood = std::nullopt,
                              const std::optional<std::string>& door_color_override = std::nullopt);
// The same from the finish choices read from the dialog; none (there was no
// dialog) leaves the bodies as built, with a line in the log.
void _apply_cabinet_materials(const std::optional<build_choices::FinishChoices>& finishes,
                              const Ptr<Application>& app, const Ptr<Design>& design,
                              const std::vector<Ptr<BRepBody>>& bodies,
                              const std::optional<std::string>& body_wood = std::nullopt,
                              const std::optional<std::string>& door_color_override = std::nullopt);

}  // namespace morvel::materials
