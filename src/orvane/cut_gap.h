// The gap between nested parts: the width of wood the saw blade or the
// cutter takes between two parts. One value from the option that sets it
// (the command line's --cut-gap, the cut list dialog's "Cut Gap (Blade
// Width)", the shop standard's saw cut gap) through the nest, which records
// it with its layout, to the rule that chooses the cutter that fits it and
// the check that the cutters reach through the boards. The gap is never a
// cutter's diameter: the cutter is chosen for it. Kept in centimetres, the
// unit of the dialogs and the stored files; read in the unit the reader
// names.
//
// The type sits with the nesting engine, the lowest of its users; everything
// above may include it.
//
// Pure: no host, no files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

namespace cut_gap {

// The gaps the system starts from, where no one set one.
//
// A table saw's blade, 3.2 mm: the gap of the guillotine (table saw)
// strategy, and the saw cut between two lumber pieces on a stick.
inline constexpr CutGap TABLE_SAW = CutGap::from_cm(0.32);
// A CNC's 3 mm cutter: the gap of the CNC strategy, the cut list dialog's
// gap before the user sets one, the nesting run's and the shop standard's.
inline constexpr CutGap CNC = CutGap::from_cm(0.3);

// The narrowest and the widest gap there is a use for: below the finest a
// cutter takes, or above the widest, no nest is of use (a gap of 5000 mm
// puts every part on a board of its own).
inline constexpr CutGap NARROWEST = CutGap::from_mm(0.1);
inline constexpr CutGap WIDEST = CutGap::from_mm(50.0);

// The text a nest records its gap in: centimetres as a plain decimal
// number, as short as reads back the same ("0.6").
std::string record_text(CutGap gap);
// The gap of a recorded text, or none when the text is not a plain decimal
// number of centimetres from NARROWEST to WIDEST (a text of more than 32
// characters is refused unread).
std::optional<CutGap> from_record(std::string_view text);

}  // namespace cut_gap

}  // namespace orvane
