// Feeds arbitrary bytes to both decoders. Besides surviving (the sanitizers watch every read),
// whatever decodes must encode back to exactly the same bytes: the decoder accepts nothing the
// encoder would not write, and loses nothing on the way.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "protocol/Decoder.h"
#include "protocol/Encoder.h"
#include "protocol/NameRules.h"

namespace {

using namespace vz::protocol;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "decoder fuzz: %s\n", what);
    std::abort();
}

template <class Result>
void CheckRoundTrip(const Result& decoded, std::span<const std::uint8_t> bytes,
                    const WireLimits& limits) {
    if (!decoded.Ok()) {
        if (decoded.Error().reason == nullptr || decoded.Error().offset > bytes.size())
            Fail("error without a reason or past the end");
        return;
    }
    std::vector<std::uint8_t> again;
    if (!Encode(decoded.Value(), again, limits))
        Fail("a decoded message does not encode under the same limits");
    if (again.size() != bytes.size() || !std::equal(again.begin(), again.end(), bytes.begin()))
        Fail("a decoded message encodes to other bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const WireLimits wire;
    CheckRoundTrip(DecodeClientMessage(bytes, wire), bytes, wire);
    CheckRoundTrip(DecodeServerMessage(bytes, wire), bytes, wire);

    // The service decodes with a tighter packet limit; tighter limits may only reject more.
    WireLimits service;
    service.maxMessageBytes = 4096;
    const auto tight = DecodeClientMessage(bytes, service);
    if (tight.Ok() && !DecodeClientMessage(bytes, wire).Ok())
        Fail("a tighter limit accepted what the wire limit refused");

    // Names arrive as raw bytes too. Their limit counts characters (up to four bytes each).
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (IsValidName(text, 64) && (CharCount(text) > 64 || size > Utf8BytesFor(64)))
        Fail("a name over its length passed");
    return 0;
}
