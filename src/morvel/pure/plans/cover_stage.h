// Planned before anything is built, from the drawn frames and the parsed
// texts: the side covers of every exposed cabinet end (none where a
// neighbour, a wall or a tall unit's cover hides the face, none twice across
// a narrow gap), the step of an upper beside a tall unit's partial cover, the
// bottom skins of the hung uppers, the band of every drawn cover strip, the
// height and the zones of a filler (SP). A full-height cover and a spacer
// zone stand inside the drawn footprint: the carcass is built narrower by
// their width.
//
// Pure: plain records and the pure planners; no host.
#pragma once

#include "morvel/pure/plans/plan_state.h"

namespace morvel::batch_plan {

// Plans every cabinet's covers, skin, strip band and filler zones.
void plan_covers(Planning& p);

}  // namespace morvel::batch_plan
