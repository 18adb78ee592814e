#include "host/fusion/test_support_model.h"

#include "host/core/controls.h"

namespace host::testing_model {

void reset() { host::test::reset(); }

}  // namespace host::testing_model
