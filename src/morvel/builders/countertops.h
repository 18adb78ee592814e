// The countertop builder's records on the host side: the piece that hands a
// finished slab to the join. The builder's methods (_build_countertops,
// _join_countertops) belong to CabinetBuilderMixin (cabinet.h) and live in
// countertops.cpp; the plain side (records, runs, outlines, report lines) is
// morvel/pure/plans/countertop_plan.h.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "host/core/user_interface.h"
#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "morvel/pure/plans/build_choices.h"
#include "morvel/pure/plans/countertop_plan.h"

namespace morvel::builders {

using countertop_plan::CountertopSlabRecord;

// One finished slab for the join: the occurrence it sits in (none when it was
// built in the root component), the body, and whether the occurrence must
// stay (only the body is removed after the copy).
struct CountertopPiece {
    std::shared_ptr<host::fusion::Occurrence> occ;
    std::shared_ptr<host::fusion::BRepBody> body;
    std::optional<bool> keep_occ;
};

// The line sink of the join.
using CountertopLog = std::function<void(const std::string&)>;

// The dialog's countertop finish (`counterMaterial`, "Same as Cabinet"
// following `cabBodyMaterial`, and `counterFinishColor`) as a function that
// gives a body that material and appearance; empty when neither is found. A
// finish that cannot be set is a warning in the log, and the body stays.
std::function<void(const std::shared_ptr<host::fusion::BRepBody>&)> countertop_finisher(
    const build_choices::BuildChoices& choices, const std::shared_ptr<host::fusion::Design>& design);

}  // namespace morvel::builders
