/*
 * Resets the test host for the modelling tests and encodes bytes as Base64, three at a time.
 */
#include "host/fusion/test_support_model.h"

#include <algorithm>
#include <cstdint>

#include "host/core/controls.h"

namespace host::testing_model {

void reset() { host::test::reset(); }

std::string base64(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t v = 0;
        // A short last group is filled with zero bits, and digits stop at k <= n: the one byte "M"
        // gives "TQ==".
        for (std::size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? digits[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

}  // namespace host::testing_model
