// The libFuzzer entry of one target, named when compiled
// (-DMORVEL_FUZZ_TARGET=design_file); see fuzz/CMakeLists.txt.
#include "imagery_targets.h"
#include "shop_targets.h"
#include "targets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    morvel::fuzz::set_up_fuzzing_run();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return morvel::fuzz::MORVEL_FUZZ_TARGET(data, size);
}
