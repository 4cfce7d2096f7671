/*
 * Makes tickets from the kernel's random source and turns string lists into one string and back.
 * The ticket check looks at length and digits alone, so it proves the form, not that a ticket was
 * ever issued. Unpacking follows the stored lengths and searches only for the colon that ends each
 * length, so a field may itself hold colons or digits.
 */
#include "server/directory/Ticket.h"

#include <sys/random.h>

#include <cerrno>
#include <charconv>
#include <cstdint>

namespace vz::server::directory {

namespace {
constexpr std::size_t kTicketBytes = 16;
}

std::optional<std::string> NewTicket() {
    std::uint8_t bytes[kTicketBytes];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        got += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * kTicketBytes);
    for (std::uint8_t b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

bool IsTicketShaped(std::string_view ticket) {
    if (ticket.size() != 2 * kTicketBytes) return false;
    for (char c : ticket)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string PackFields(const std::vector<std::string>& fields) {
    std::string out;
    // The fields "ab", "" and "c:d" become "2:ab0:3:c:d"; an empty list becomes an empty string.
    for (const std::string& f : fields) out += std::to_string(f.size()) + ":" + f;
    return out;
}

std::optional<std::vector<std::string>> UnpackFields(std::string_view packed) {
    std::vector<std::string> fields;
    while (!packed.empty()) {
        const auto colon = packed.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        std::size_t length = 0;
        auto [end, ec] = std::from_chars(packed.data(), packed.data() + colon, length);
        // Subtracting from the size, not adding to the length, keeps a huge length from wrapping
        // around. "3x:abc" fails because parsing stops before the colon.
        if (ec != std::errc{} || end != packed.data() + colon || length > packed.size() - colon - 1)
            return std::nullopt;
        fields.emplace_back(packed.substr(colon + 1, length));
        packed.remove_prefix(colon + 1 + length);
    }
    return fields;
}

}  // namespace vz::server::directory
