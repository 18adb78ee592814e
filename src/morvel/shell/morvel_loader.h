// The add-in's entry module: the host loads it and calls run and stop.
#pragma once

#include "morvel/shell/hostlink.h"

namespace morvel_loader {

using morvel::hostlink::run;
using morvel::hostlink::stop;

}  // namespace morvel_loader
