// The gap between nested parts: the width of wood the saw blade or the
// cutter takes between two parts. One value from the option that sets it
// (the command line's --cut-gap, the cut list dialog's "Cut Gap (Blade
// Width)") through the nest and its saved parameters to the cutter Prepare
// CAM proposes and the check that the cutters reach through the boards.
// Kept in centimetres, the unit of the dialogs and the stored files; read in
// the unit the reader names.
//
// Pure: no host, no files.
#pragma once

#include <optional>
#include <string>

namespace morvel {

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

namespace cut_gap {

// The gap the cut list dialog writes when its cut strategy changes: a table
// saw's blade (3.2 mm) for the guillotine strategy, a 3 mm cutter for CNC.
inline constexpr CutGap TABLE_SAW = CutGap::from_cm(0.32);
inline constexpr CutGap CNC = CutGap::from_cm(0.3);
constexpr CutGap for_strategy(bool guillotine) { return guillotine ? TABLE_SAW : CNC; }

// The line that says the strategy replaced the gap the dialog showed, when
// the shown gap is one the user set (neither strategy's gap); none when the
// dialog only replaces one of its own:
// "Cut Gap: the 2.5 mm you set is replaced by 3.2 mm, the table saw's blade;
// type your gap again if it differs."
std::optional<std::string> replaced_note(CutGap shown, bool guillotine);

}  // namespace cut_gap

}  // namespace morvel
