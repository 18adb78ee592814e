// The add-in the driver loads: the entry module's run and stop.
#include "host/core/addin.h"
#include "morvel/shell/morvel_loader.h"

namespace {

const bool registered = host::register_addin({
    [](const host::AddinContext& ctx) { morvel_loader::run(ctx); },
    [](const host::AddinContext& ctx) { morvel_loader::stop(ctx); },
});

}  // namespace
