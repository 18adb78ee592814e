// Fuzz targets of the shop road's readers: what CAM preparation, Post G-code
// and Pricing read from files and from the design (targets.h has the rules:
// each returns 0 whatever the bytes are; a reader's own refusal is the
// expected answer, anything else a fault). Each runs with the settings and
// log folders in a private temporary folder.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morvel::fuzz {

// `morvel-host cam-plan`'s sheet file, run in this process: it plans (exit
// 0) or is refused in one line on standard error with nothing on standard
// output (exit 1).
int cam_sheet(const std::uint8_t* data, std::size_t size);
// The price book as pricing.json in the settings folder: read, then priced
// by both models and written as both documents.
int pricing_book(const std::uint8_t* data, std::size_t size);
// The Post G-code dialog's saved choices (gcode_prefs.json): what is read
// is saved and read back unchanged.
int gcode_prefs(const std::uint8_t* data, std::size_t size);
// The last nesting run's parameters (nest_params.json): each value read is
// none or a finite number of at least 0, and the file reads as its text
// parses.
int nest_params(const std::uint8_t* data, std::size_t size);
// A nested part's feature and nest records (the first line the "features"
// attribute, the rest the "nest" attribute of its body): read as every CAM
// reader reads them, typed as part_records.h promises.
int part_records(const std::uint8_t* data, std::size_t size);
// A post file (*.cps) as the host's post library and Post G-code's folder
// scan read it.
int post_file(const std::uint8_t* data, std::size_t size);

}  // namespace morvel::fuzz
