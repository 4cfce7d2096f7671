// What the service accepts as a nickname or room name, shared so a client can check first.
#pragma once

#include <cstddef>
#include <string_view>

namespace vz::protocol {

/// Valid UTF-8, no control characters (they would let a name forge log lines or break a UI),
/// at most maxBytes bytes. An empty name passes; callers decide whether empty means something.
bool IsValidName(std::string_view name, std::size_t maxBytes);

}  // namespace vz::protocol
