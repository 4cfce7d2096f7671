// The wire's writer: the shared byte writer, and remote-call arguments as the wire lays them out.
#pragma once

#include <cstddef>

#include "common/ByteWriter.h"
#include "protocol/RpcArg.h"

namespace vz::protocol {

using ByteWriter = vz::ByteWriter;

/// u8 count then (tag, value) pairs; fails the writer past maxArgs, or with a text longer than
/// maxTextBytes.
void WriteArgs(ByteWriter& w, const RpcArgs& args, std::size_t maxArgs, std::size_t maxTextBytes);

}  // namespace vz::protocol
