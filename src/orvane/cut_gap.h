// The gap between nested parts: the width of wood the saw blade or the
// cutter takes between two parts. One value from the option that sets it
// (the command line's --cut-gap, the cut list dialog's "Cut Gap (Blade
// Width)", the shop standard's saw cut gap) through the nest and its saved
// parameters to the cutter Prepare CAM proposes and the check that the
// cutters reach through the boards. Kept in centimetres, the unit of the
// dialogs and the stored files; read in the unit the reader names.
//
// The type sits with the nesting engine, the lowest of its users; everything
// above may include it.
//
// Pure: no host, no files.
#pragma once

namespace orvane {

class CutGap {
public:
    static constexpr CutGap from_cm(double cm) { return CutGap(cm); }
    static constexpr CutGap from_mm(double mm) { return CutGap(mm / 10.0); }

    constexpr double cm() const { return cm_; }
    constexpr double mm() const { return cm_ * 10.0; }

    constexpr bool operator==(const CutGap&) const = default;

private:
    constexpr explicit CutGap(double cm) : cm_(cm) {}
    double cm_ = 0.0;
};

// The gaps the system starts from, where no one set one.
namespace cut_gap {

// A table saw's blade, 3.2 mm: the gap of the guillotine (table saw)
// strategy, and the saw cut between two lumber pieces on a stick.
inline constexpr CutGap TABLE_SAW = CutGap::from_cm(0.32);
// A CNC's 3 mm cutter: the gap of the CNC strategy, the cut list dialog's
// gap before the user sets one, the nesting run's and the shop standard's.
inline constexpr CutGap CNC = CutGap::from_cm(0.3);

}  // namespace cut_gap

}  // namespace orvane
