// The whole modelling surface of the host in one include.
#pragma once

#include "host/core/geometry.h"
#include "host/core/import_manager.h"
#include "host/core/materials.h"
#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "host/fusion/exchange.h"
#include "host/fusion/features.h"
#include "host/fusion/sketch.h"
