// The build command's execute and validate handlers. The orchestrator that
// turns sketches into cabinets joins them later; for now OK closes the
// dialog without building.
#pragma once

#include <memory>

#include "host/core/application.h"
#include "host/core/command.h"
#include "host/core/events.h"
#include "host/core/geometry.h"
#include "host/core/inputs.h"
#include "host/core/materials.h"
#include "host/core/user_interface.h"
#include "host/base.h"

namespace morvel::handlers {

using host::Ptr;

class MorvelBuildExecuteHandler : public host::core::CommandEventHandler {
public:
    MorvelBuildExecuteHandler() = default;
    void notify(const Ptr<host::core::CommandEventArgs>& args) override;
};

class MorvelBuildValidateInputsHandler : public host::core::ValidateInputsEventHandler {
public:
    MorvelBuildValidateInputsHandler() = default;
    void notify(const Ptr<host::core::ValidateInputsEventArgs>& args) override;
};

}  // namespace morvel::handlers
