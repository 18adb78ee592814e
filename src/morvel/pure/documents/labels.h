// Printable part labels of a cut-list run: one label per physical part on
// sheets of sticky labels, each with a QR code of "job|cabinet|part", the
// part's finished size, its stock and finish, its board and place on that
// board (when the run nested) and a tick on every edge-banded side. Pure:
// works on the label records the cut-list command gathers.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "morvel/pure/documents/pdf.h"
#include "units.h"

namespace morvel::labels {

// One physical part, as the cut-list command hands it over. Lengths are in
// `unit`, as the run holds them.
struct LabelRecord {
    std::string job;
    std::string cabinet;  // empty when the part has no cabinet
    std::string part;
    double width = 0.0;
    double height = 0.0;
    double thickness = 0.0;
    units::Unit unit = units::Unit::Mm;
    std::string material;
    std::string finish;
    std::optional<int> sheet;           // number within its stock; none without nesting
    std::optional<std::string> stock;   // stock tag ("Plywood-16mm-Grey"); none without nesting
    std::optional<int> position;        // 1-based place on its board; none without nesting
    std::string edges;                  // banded edges in the part's own frame (N, E, S, W)
    bool not_nested = false;            // left out of the nesting (too big): cut apart, on no board
    // An L-shaped part: its two arms, each (long side, short side) in `unit`;
    // the label says "L-shaped" with both. The size line keeps the blank's.
    std::vector<std::pair<double, double>> arms;
};

// What the label of a part that was not nested says in place of its board.
inline constexpr std::string_view NOT_NESTED = "too big for their sheet: cut apart";

// The label grid of a size: columns and rows on one page, and the labels
// per page (columns x rows, at least 1).
struct GridDims {
    int columns = 1;
    int rows = 1;
    int per_page = 1;
};

// The label sheets the labels print on, one row a size: the cut-list
// dialog's item for it and the unit whose dialog opens on it.
//   Mm70x36: A4 sheets of 3 x 8 labels of 70 x 36 mm;
//   In4x2: US Letter sheets of 2 x 5 labels of 4 x 2 in.
enum class LabelSize { Mm70x36, In4x2 };

struct LabelSizeRow {
    LabelSize id;
    std::string_view item;  // the cut-list dialog's drop-down item
    units::Unit unit;       // the dialog of this unit opens on it
};

inline constexpr std::array<LabelSizeRow, 2> LABEL_SIZES = {{
    {LabelSize::Mm70x36, "70 x 36 mm", units::Unit::Mm},
    {LabelSize::In4x2, "4 x 2 in", units::Unit::In},
}};

static_assert([] {
    for (std::size_t i = 0; i < LABEL_SIZES.size(); ++i)
        if (static_cast<std::size_t>(LABEL_SIZES[i].id) != i) return false;
    return true;
}(), "the rows lie in the order of LabelSize");

// The size a drop-down item names, exactly; none for any other text.
constexpr std::optional<LabelSize> size_of_item(std::string_view item) {
    for (const auto& r : LABEL_SIZES)
        if (r.item == item) return r.id;
    return std::nullopt;
}

GridDims grid_dims(LabelSize size);

// Where the label of record `index` (0-based, in the order written) lies:
// its page (0-based), that page's size, and the label's box on it in points
// (lower-left corner, y up).
struct LabelBox {
    std::size_t page = 0;
    double page_width = 0.0, page_height = 0.0;
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
};
LabelBox label_box(LabelSize size, std::size_t index);

// What a label's QR code holds: job, cabinet and part joined by "|".
std::string qr_payload(const LabelRecord& rec);

// The most bytes a QR code holds (version 40, error correction level M, byte
// mode).
inline constexpr std::size_t MAX_QR_BYTES = 2331;

// The module grid of a QR code (error correction level M, byte mode), the
// first row on top, without the quiet zone. Throws std::runtime_error when
// the text is too long for a QR code.
std::vector<std::vector<bool>> qr_matrix(std::string_view text);
// The same, none when the text is too long for a QR code.
std::optional<std::vector<std::vector<bool>>> try_qr_matrix(std::string_view text);
// False for a record whose payload is too long for a QR code: its label
// prints its text and, in the code's place, NO_CODE_NOTE.
bool has_qr_code(const LabelRecord& rec);
inline constexpr const char* NO_CODE_NOTE[] = {"No QR code:", "name too long"};

// The whole label sheet set in memory, `grid_dims(size).per_page` labels a
// page in reading order. Each label prints its part, cabinet, size, stock
// and finish, board code and place on the board, and job; a text too long for
// its line is shrunk, then wrapped or shortened, except the sheet number and
// the position, which always print whole. A label whose payload is too long
// for a QR code gets a note in the code's place (has_qr_code); the others
// print as ever. Throws std::invalid_argument for a size that is not a
// finite number (naming the label).
pdf::PdfDocument build_labels_pdf(const std::vector<LabelRecord>& records, LabelSize size = LabelSize::Mm70x36);

// Builds the labels, then writes them whole (temporary file and rename);
// nothing is touched when building fails. Returns `path`.
std::filesystem::path write_labels_pdf(const std::filesystem::path& path, const std::vector<LabelRecord>& records,
                                       LabelSize size = LabelSize::Mm70x36);

}  // namespace morvel::labels
