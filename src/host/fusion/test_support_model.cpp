#include "host/fusion/test_support_model.h"

namespace host::testing_model {

void reset() {
    host::test::reset_all();
    host::test::reset_model();
}

}  // namespace host::testing_model
