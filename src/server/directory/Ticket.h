// Hand-over tickets: 128 bits from the operating system, written as 32 lowercase hex digits.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vz::server::directory {

/// A fresh ticket, or nullopt when the system's random source fails (then nothing is handed over).
std::optional<std::string> NewTicket();
/// Exactly what NewTicket makes: anything else is refused before it reaches Redis.
bool IsTicketShaped(std::string_view ticket);

/// Length-prefixed fields, so a name may hold any character the name rules allow.
std::string PackFields(const std::vector<std::string>& fields);
std::optional<std::vector<std::string>> UnpackFields(std::string_view packed);

}  // namespace vz::server::directory
