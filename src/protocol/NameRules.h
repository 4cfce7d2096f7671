// What the service accepts as a nickname or room name, shared so a client can check first.
#pragma once

#include <cstddef>
#include <string_view>

#include "protocol/TextLimits.h"

namespace vz::protocol {

/// Valid UTF-8, no control characters (they would let a name forge log lines or break a UI),
/// at most maxChars characters. An empty name passes; callers decide whether empty means something.
bool IsValidName(std::string_view name, std::size_t maxChars = kMaxNameChars);

}  // namespace vz::protocol
