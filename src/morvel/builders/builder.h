// The combined builder: one class that derives from every builder mixin, so
// that one instance offers every mixin's operations and each mixin reaches
// the others through the shared virtual base (builder_base.h). The build
// orchestrator makes one Builder per build.
//
// A later mixin joins by deriving `public virtual BuilderBase` and being
// added to the base list below; operations another mixin calls are declared
// in BuilderBase and overridden by their owner.
#pragma once

#include "morvel/builders/appliances.h"
#include "morvel/builders/builder_base.h"
#include "morvel/builders/cabinet.h"
#include "morvel/builders/corner.h"
#include "morvel/builders/fridge.h"
#include "morvel/builders/parts.h"
#include "morvel/builders/room.h"
#include "morvel/builders/stove.h"
#include "morvel/builders/tower.h"

namespace morvel::builders {

class Builder : public CabinetBuilderMixin, public PartsBuilderMixin, public RoomBuilderMixin,
                      public CornerBuilderMixin, public ApplianceBuilderMixin,
                      public TowerBuilderMixin, public FridgeBuilderMixin,
                      public CookerPlanBuilderMixin {
public:
    Builder() = default;

    // The countertop material of the dialog (counterMaterial, "Same as
    // Cabinet" following cabBodyMaterial) and its colour (counterFinishColor,
    // none for "Material Default"), looked up once; the operation sets the
    // material, then the appearance. Empty when neither is found. A body the
    // operation cannot finish keeps its look, with a warning in the log.
    BodyFinisher _island_counter_finisher(const BuildChoices& choices, const Ptr<Design>& design) override;
};

}  // namespace morvel::builders
