// The one byte writer: numbers little-endian on any host, text and blobs with a u16 length that
// fail the writer past their limit, plain values as they lie in memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/ByteWriter.h"

namespace vz {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ByteWriter, EachFieldHasTheWiresLayout) {
    // Each case pairs one writer call with the exact bytes it must leave in an empty buffer; the
    // name only labels a failure.
    struct Case {
        const char* name;
        std::function<void(ByteWriter&)> write;
        Bytes want;
    };
    const std::uint8_t blob[] = {9, 8, 7};
    // Multi-byte numbers go low byte first: 0x1234 becomes 34 12, -2 is 0xFFFFFFFE in two's
    // complement and so FE FF FF FF, and 1.0f has the bits 0x3F800000. The number passed to String
    // and Bytes is the limit, not the length, so "hi" with 2 and the three-byte blob with 3 sit
    // exactly on it and must still pass. Append puts no length in front.
    const std::vector<Case> cases = {
        {"u8", [](ByteWriter& w) { w.U8(0xAB); }, {0xAB}},
        {"bools", [](ByteWriter& w) { w.Bool(true), w.Bool(false); }, {1, 0}},
        {"u16", [](ByteWriter& w) { w.U16(0x1234); }, {0x34, 0x12}},
        {"u32", [](ByteWriter& w) { w.U32(0x01020304); }, {4, 3, 2, 1}},
        {"negative i32", [](ByteWriter& w) { w.I32(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"f32 by its bits", [](ByteWriter& w) { w.F32(1.0f); }, {0, 0, 0x80, 0x3F}},
        {"text", [](ByteWriter& w) { w.String("hi", 2); }, {2, 0, 'h', 'i'}},
        {"blob", [&](ByteWriter& w) { w.Bytes(blob, 3); }, {3, 0, 9, 8, 7}},
        {"raw bytes", [&](ByteWriter& w) { w.Append(blob); }, {9, 8, 7}},
    };
    for (const Case& c : cases) {
        // A fresh buffer and writer for each case, so Size() counts that case's bytes alone.
        Bytes out;
        ByteWriter w(out);
        c.write(w);
        EXPECT_EQ(out, c.want) << c.name;
        EXPECT_TRUE(w.Ok()) << c.name;
        EXPECT_EQ(w.Size(), c.want.size()) << c.name;
    }
}

TEST(ByteWriter, TextOrBlobPastItsLimitFailsTheWriterAndWritesNothing) {
    // 0x10000 is 65536, one more than a u16 length can hold. Its case passes the text's own size
    // as the limit, so only the length field's range can refuse it.
    const std::string big(0x10000, 'x');
    const std::vector<std::function<void(ByteWriter&)>> over = {
        [](ByteWriter& w) { w.String("abc", 2); },
        [&](ByteWriter& w) { w.String(big, big.size()); },
        [](ByteWriter& w) {
            const std::uint8_t b[] = {1, 2};
            w.Bytes(b, 1);
        },
    };
    for (size_t i = 0; i < over.size(); ++i) {
        Bytes out;
        ByteWriter w(out);
        // A byte written beforehand shows that a refused field leaves earlier output intact and
        // adds not even its length prefix.
        w.U8(7);
        over[i](w);
        EXPECT_FALSE(w.Ok()) << "case " << i;
        EXPECT_EQ(out, Bytes{7}) << "case " << i;
    }
}

TEST(ByteWriter, NativeCopiesAPlainValueWithItsLayout) {
    struct Plain {
        std::uint8_t a;
        std::uint32_t b;
    } v{};
    std::memset(&v, 0x5A, sizeof v);  // padding too: the copy is the memory, byte for byte
    // The fields are set after the fill, which would otherwise overwrite them.
    v.a = 1;
    v.b = 0x01020304;
    Bytes out;
    ByteWriter(out).Native(v);
    ASSERT_EQ(out.size(), sizeof v);
    // The expected bytes come from v itself, so the check holds for any host byte order and
    // includes any padding between a and b.
    EXPECT_EQ(std::memcmp(out.data(), &v, sizeof v), 0);
}

}  // namespace
}  // namespace vz
