/*
 * Builds a generator by passing the unit to PartList and moving the design and services into its
 * members.
 */
#include "takeoff/takeoff.h"

namespace takeoff {

TakeoffGenerator::TakeoffGenerator(std::shared_ptr<host::fusion::Design> design_, units::Unit unit_type_,
                                   Services services_)
    : PartList(unit_type_), design(std::move(design_)), services(std::move(services_)) {}

}  // namespace takeoff
