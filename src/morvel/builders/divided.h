// Divided cabinets: the size rules of the divided builder
// (CabinetBuilderMixin::_build_divided_cabinet_interior, divided.cpp), which
// splits one carcass by full-height dividers into compartments.
//
// Frame: cabinet-local cm; x from the carcass's left outer face (0) to its
// right outer face (cab_width).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "morvel/builders/builder_base.h"

namespace morvel::builders {

// The clear spans of the compartments that dividers of thickness t centred
// at `centres` (ascending) leave in a carcass cab_width wide: entry k is
// compartment k from the left, [left[k], right[k]].
struct CompartmentSpans {
    std::vector<double> left;
    std::vector<double> right;
};
CompartmentSpans compartment_spans(double cab_width, double t, const std::vector<double>& centres);

// A divided cabinet's sink or hob opening stays this far inside its
// compartment's clear span, off each bounding panel (cm): enough to keep the
// cut off the divider, and a 56 cm sink fits a 60 cm compartment's 57.6 cm.
inline constexpr double OPENING_PANEL_CLEARANCE_CM = 0.5;

// Where a divided cabinet's sink or hob opening goes: the compartment it is
// written in (`written`) when it fits there, else the widest compartment with
// doors (any compartment when none has doors; the first of equal widths),
// never one in `taken` (another opening's),
// the opening centred on its clear span across and placed as
// top_opening_rect places it in depth. No rect when the opening, open_w wide,
// does not fit that span less OPENING_PANEL_CLEARANCE_CM at each panel (a cut
// across a divider would take its support away), or top_opening_rect gives
// none.
struct CompartmentOpening {
    std::size_t compartment = 0;
    std::optional<util::Box> rect;
};
CompartmentOpening compartment_opening(const CompartmentSpans& spans, const std::vector<bool>& has_doors,
                                       double structure_depth, double open_w, double open_d,
                                       std::optional<std::size_t> written = std::nullopt,
                                       const std::vector<std::size_t>& taken = {});

// One warning line per divider centre that lies closer than t to the centre
// before it, or nearer than 1.5 t to an outer face of the carcass.
std::vector<std::string> divider_centre_warnings(const std::string& who, double cab_width, double t,
                                                 const std::vector<double>& centres);

// The drawer settings of one cabinet, read once from the build dialog under
// its texts' cabinet-wide codes; the interior builder and the divided
// builder both read them here. A missing input gives the fall-back named.
struct DrawerSettings {
    sketch_codes::DrawerStyle style;  // drawerStyle, wooden (or the caller's override; face frames: wooden)
    double door_thickness;      // doorThickness, 1.8
    double slides_thickness;    // slidesThickness, else thickness.slides, 1.25
    double custom_depth;        // drawerDepth, 50.0
    int count;                  // drawerCount, 1
    double groove_height;       // grooveHeight, else joinery.drawer_bottom_recess, 1.3
    double spacing;             // drawerSpacing; 0 or missing: drawerFrontSpacing (build_choices::drawer_box_spacing)
    std::optional<double> user_height;  // drawerHeight, none
    bool front_panels;          // drawerFrontPanels, false; the texts' front_panels (when given) over it
    double front_spacing;       // drawerFrontSpacing, 0.2
    bool gola;                  // cabinetGolaHandle, false
    std::optional<bool> text_gola;  // the texts' gola, when given (the interior builder lays it over `gola`)
    // The aluminium drawers: slider length (cm) and front configuration,
    // 45.0 and "P-G-H" unless the drop-downs or the texts' alu_slider_cm
    // (when truthy) and alu_config (when truthy) say otherwise.
    double alu_slider_cm;
    sketch_codes::AluConfig alu_config;
    // Why the drop-downs could not be read under the Required rule; the
    // interior builder raises it where its aluminium drawers begin.
    std::optional<std::string> alu_error;
};
// How the aluminium drop-downs are read when the style is aluminium. The
// interior builder needs both (a missing one, or a slider length that is no
// number, is an error, `alu_error`); the divided builder keeps 45 cm and
// "P-G-H" for a missing or unreadable one, with a warning in the log for a
// slider it cannot read.
enum class AluDropDowns { Required, Optional };
// `style_override` (when set) wins over the dialog's style;
// `face_frame` gives wooden boxes whatever was chosen. A size the dialog
// lacks is the standard's.
DrawerSettings read_drawer_settings(const BuildChoices& choices, const BuildStandard& standard, const TextOv& text_ov,
                                    std::optional<sketch_codes::DrawerStyle> style_override, bool face_frame,
                                    AluDropDowns rule);

// Aluminium drawer slides are made in ALU_SLIDE_STEP_CM steps, the shortest
// ALU_SLIDE_MIN_CM long (cm).
inline constexpr double ALU_SLIDE_STEP_CM = 5.0, ALU_SLIDE_MIN_CM = 25.0;

// The slides an aluminium drawer set takes in a carcass whose inside is
// `inside_cm` deep (from its front face to its back's inner face, less the
// standard's clearance): those asked for (`asked_cm`) where they fit, else
// the longest made that does, with the line that tells it (`who` names the
// cabinet); none when not even the shortest fits.
struct SlideFit {
    double length_cm = 0.0;
    std::optional<std::string> line;
};
std::optional<SlideFit> alu_slide_fit(const std::string& who, double asked_cm, double inside_cm);

// The aluminium slider length (cm) of a drop-down item such as "450mm":
// every "mm" removed, read as a decimal number, divided by 10; none when the
// rest is no finite number.
std::optional<double> slider_length_cm(const std::string& item);

}  // namespace morvel::builders
