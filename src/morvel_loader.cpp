// The entry module holds nothing but run and stop, re-exported from the shell.
#if __has_include("host/core.h") && __has_include("morvel/log.h")
#include "morvel_loader.h"
#endif
