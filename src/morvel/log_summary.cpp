// The message box of a closing summary.
#include <memory>
#include <string_view>

namespace host::core {
class UserInterface;
}

namespace morvel::log {

void show_summary(const std::shared_ptr<host::core::UserInterface>&, std::string_view, std::string_view) noexcept {
    // The host's message box joins when the user interface lands.
}

}  // namespace morvel::log
