// What the driver's model subcommands share: the output folder made (or the
// reason it cannot be), and a cabinet's own component placed along world X.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>

#include "host/core/geometry.h"
#include "host/fusion/design.h"

namespace driver {

// Makes `dir` (and its parents); false, with "morvel-host <sub>: cannot
// create <dir>" on `err`, when it is not a folder afterwards.
inline bool make_outdir(const std::filesystem::path& dir, const std::string& sub, std::ostream& err) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (std::filesystem::is_directory(dir)) return true;
    err << "morvel-host " << sub << ": cannot create " << dir.string() << (ec ? " (" + ec.message() + ")" : "")
        << "\n";
    return false;
}

// A new component of the root, named `name`, its occurrence moved by x along
// world X.
inline host::Ptr<host::fusion::Component> placed(const host::Ptr<host::fusion::Design>& design,
                                                 const std::string& name, double x) {
    auto m = host::core::Matrix3D::create();
    m->translation(host::core::Vector3D::create(x, 0, 0));
    auto occ = design->rootComponent()->occurrences()->addNewComponent(m);
    occ->component()->name(name);
    return occ->component();
}

}  // namespace driver
