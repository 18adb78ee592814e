// CAM preparation: the holes of a sheet. Their diameters come from the
// feature records the build wrote on every part (copied onto the nested
// parts), sorted into hinge cups, hinge pilots and other bores; the drilling
// operations then find the holes by diameter in the setup's own geometry,
// because the nested parts carry the real bores. Hinge cups are drilled, or
// milled helically with an end mill (the "circular-pocket-milling" cycle of
// the same drilling operation).
//
// Diameters are centimetres, each rounded to 0.1 mm (toolpath_rules::round_mm)
// once it leaves the records, so two holes whose records differ by less than
// that are one diameter. Names and notes show millimetres.
//
// Nothing here throws on bad records or a failing host: a record or body
// that cannot be read is passed over (with a warning in the log), and a
// parameter or operation that does not take becomes a note headed by the
// sheet label.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/cam/cam.h"
#include "host/fusion/brep.h"
#include "morvel/cam/cutout_ops.h"
#include "morvel/cam/op_params.h"
#include "morvel/cam/part_records.h"
#include "morvel/cam/sheet_picks.h"
#include "morvel/pure/cam_rules/toolpath_rules.h"
#include "morvel/cam/tool_inventory.h"

namespace morvel::machining_setup {

class ReadCaches;

// A picked sheet's parts: (part, its world box).
using SheetParts = std::vector<std::pair<Part, util::WorldBox>>;
// The tool for each diameter to drill (cm, exactly as passed); a diameter
// without an entry, or with a null tool, gets its operation without a tool.
using DrillTools = std::map<double, ToolPtr>;

// ---- diameters from the records -----------------------------------------------------

// The parts' records, in part order, classed as toolpath_rules::
// classify_tagged_features classes them: cups, pilots and other bores.
toolpath_rules::BoreClasses _split_drill_dias(ReadCaches* caches, const SheetParts& parts);
// The deepest hole of each diameter on the sheet, cm.
std::map<double, double> _deepest_holes(ReadCaches* caches, const SheetParts& parts);

// (parts that carry a nest record, parts whose feature list is not empty).
std::pair<int, int> _count_tagged_parts(ReadCaches* caches, const SheetParts& parts);

// The full-circle edges on the loops of the bodies' flat faces (top, bottom
// and every floor alike) whose rounded diameter is one of dias_cm, in body,
// face and loop order: a hole's mouth, and the rim of its flat floor. A body
// whose read fails keeps what it gave and the next body is read. Throws
// std::invalid_argument, before any body is read, for a wanted diameter that
// is no finite number.
std::vector<Ptr<fusion::BRepEdge>> _circular_edges_for_dias(ReadCaches* caches, const Bodies& bodies, const std::vector<double>& dias_cm);

// ---- operations -----------------------------------------------------------------------

// One drilling operation per diameter, in the order given, named "Drill
// Ø5mm - <label>" (or "Cup mill Ø35mm - <label>" for the cycle
// "circular-pocket-milling"), with the diameter's tool, holes selected by
// diameter within a window of ±0.11 mm about it (holeMode 'diameter', else
// 'sameDiameter', else 'diameters'; holeDiameterMinimum/-Maximum, else
// holeDiameterMin/-Max), the cycle when one is given (set by name and read
// back), for the cup cycle the lap depth (toolpath_rules::cup_incremental_cm
// of the tool, "incrementalDepth") and no stock to leave. `sheet_dias_cm`
// are all the hole diameters of the sheet, drilled or not: toward one closer
// than 0.22 mm the window stops at the midpoint (setup_plan.h,
// hole_window_mm), so no hole is taken by a second operation or by the
// operation of a diameter the user excluded. What does not take becomes a
// note; an operation the host refuses is noted and the next diameter goes
// on. The number of operations added.
int _add_drill_ops(const Ptr<cam::Setup>& setup, const std::vector<double>& dias_cm, const DrillTools& drill_tools,
                   const std::string& label, util::Report& report, ParamMisses& misses,
                   const std::string& cycle_type = "",
                   const std::vector<double>& sheet_dias_cm = {});

// One 2D pocket "Hinge pockets - <label>" over the mouths of the cups
// (_circular_edges_for_dias), one chain selection per circle; the stepdown
// stepdown_cm when it is above 0, else the bit less 1 mm but at least 0.5 mm.
// 1 when added, else 0 (with a note). No stage of CAM preparation calls it:
// the setup driver mills cups with the cup cycle of _add_drill_ops.
int _add_hinge_pockets(ReadCaches* caches, const Ptr<cam::Setup>& setup, const Bodies& bodies, const std::vector<double>& dias_cm,
                       const ToolPtr& tool, double bit_dia_cm, const std::string& label, util::Report& report,
                       std::optional<double> stepdown_cm = std::nullopt);

}  // namespace morvel::machining_setup
