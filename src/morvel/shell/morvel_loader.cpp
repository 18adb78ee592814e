// The entry module holds nothing but run and stop, re-exported from the shell.
#include "morvel/shell/morvel_loader.h"
