// The add-in's offline help page and the F1 help of every command.
#pragma once

#include <filesystem>
#include <memory>
#include "host/base.h"

namespace host::core {
class Command;
}

namespace morvel::docket {

using host::Ptr;

// docs/Help.html below the add-in root, whether or not the file exists.
std::filesystem::path help_path();
// Sets the command's help file to the page when the page is a regular file.
// Never throws; false when the page is missing or the command refused it.
bool attach(const Ptr<host::core::Command>& cmd);

}  // namespace morvel::docket
