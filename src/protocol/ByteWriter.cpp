/*
 * Writes a call's argument list as a count byte, then a type tag and a value for each argument in
 * order.
 */
#include "protocol/ByteWriter.h"

#include <variant>

namespace vz::protocol {

void WriteArgs(ByteWriter& w, const RpcArgs& args, std::size_t maxArgs, std::size_t maxTextBytes) {
    // The count travels in one byte, so 256 arguments would be cast to 0; the test comes before
    // anything is written.
    if (args.size() > maxArgs || args.size() > 0xFF) {
        w.Fail();
        return;
    }
    w.U8(static_cast<std::uint8_t>(args.size()));
    for (const RpcArg& arg : args) {
        w.U8(static_cast<std::uint8_t>(TypeOf(arg)));
        if (const auto* i = std::get_if<std::int32_t>(&arg))
            w.I32(*i);
        else if (const auto* f = std::get_if<float>(&arg))
            w.F32(*f);
        else if (const auto* b = std::get_if<bool>(&arg))
            w.Bool(*b);
        else if (const auto* v = std::get_if<Vec3>(&arg)) {
            w.F32(v->x);
            w.F32(v->y);
            w.F32(v->z);
        } else
            w.String(std::get<std::string>(arg), maxTextBytes);
    }
}

}  // namespace vz::protocol
