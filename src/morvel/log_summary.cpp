// The message box of a closing summary.
#include <memory>
#include <string_view>

#include "host/core/user_interface.h"

namespace morvel::log {

void show_summary(const std::shared_ptr<host::core::UserInterface>& ui, std::string_view title,
                  std::string_view body) noexcept {
    try {
        ui->messageBox(body, title);
    } catch (...) {
        // The summary is in the log already; a box that fails to show is dropped.
    }
}

}  // namespace morvel::log
