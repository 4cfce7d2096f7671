/*
 * Checks that the wire format encodes and decodes without loss, and that malformed packets are
 * turned away with a fixed reason. Sample messages go through the encoder and back, then are cut
 * short or have single bits flipped. Packets the encoder would not produce are written byte by
 * byte, and the decoder's reason text is compared with the expected one. The last test turns to
 * the encoder, which must refuse messages that break the same limits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "SampleMessages.h"
#include "protocol/ByteWriter.h"
#include "protocol/Decoder.h"
#include "protocol/Encoder.h"
#include "protocol/Version.h"

namespace vz::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the two header bytes, version and type, then whatever `body` adds. Nothing checks that
// the body suits the type, which is what lets the tests build broken packets.
Bytes Packet(MessageType type, const std::function<void(ByteWriter&)>& body = {}) {
    Bytes out;
    ByteWriter w(out);
    w.U8(kProtocolVersion);
    w.U8(static_cast<std::uint8_t>(type));
    // An empty `std::function` is false, so a call without a body gives a packet of the header
    // alone.
    if (body) body(w);
    return out;
}

/// A call on view 1 to method "M": its target, actor and argument count, then what `args`
/// writes.
Bytes Call(std::uint8_t target, std::int32_t actor, std::uint8_t count,
           const std::function<void(ByteWriter&)>& args = {}) {
    // The fields must stay in the order the decoder reads them, or a case would fail on an earlier
    // field than the one it is about. `count` is written as given and need not match what `args`
    // writes.
    return Packet(MessageType::RpcCall, [&](ByteWriter& w) {
        w.I32(1);
        w.String("M", 64);
        w.U8(target);
        w.I32(actor);
        w.U8(count);
        if (args) args(w);
    });
}

// A failed encode marks the test as failed but does not stop it, and the bytes written so far are
// returned.
Bytes Encoded(const ClientMessage& m) {
    Bytes out;
    EXPECT_TRUE(Encode(m, out));
    return out;
}

TEST(Codec, EveryMessageSurvivesARoundTrip) {
    for (const ClientMessage& m : samples::ClientMessages()) {
        Bytes bytes;
        ASSERT_TRUE(Encode(m, bytes)) << "client message " << m.index();
        auto decoded = DecodeClientMessage(bytes);
        ASSERT_TRUE(decoded.Ok()) << "client message " << m.index() << ": "
                                  << decoded.Error().reason;
        EXPECT_EQ(decoded.Value(), m) << "client message " << m.index();
    }
    for (const ServerMessage& m : samples::ServerMessages()) {
        Bytes bytes;
        ASSERT_TRUE(Encode(m, bytes)) << "server message " << m.index();
        auto decoded = DecodeServerMessage(bytes);
        ASSERT_TRUE(decoded.Ok()) << "server message " << m.index() << ": "
                                  << decoded.Error().reason;
        EXPECT_EQ(decoded.Value(), m) << "server message " << m.index();
    }
}

TEST(Codec, ArgumentTypesTravelWithTheirValues) {
    // Handlers are matched by argument types: an int must not come back as a float, nor a bool as
    // an int.
    const RpcArgs args{std::int32_t{1}, 1.0f, true, Vec3{1, 1, 1}, std::string("1")};
    auto decoded = DecodeClientMessage(Encoded(RpcCall{5, "M", RpcTarget::Others, 0, args}));
    ASSERT_TRUE(decoded.Ok());
    const auto& call = std::get<RpcCall>(decoded.Value());
    EXPECT_EQ(TypesOf(call.args),
              (std::vector<ArgType>{ArgType::Int32, ArgType::Float, ArgType::Bool, ArgType::Vec3,
                                    ArgType::String}));
}

TEST(Codec, EveryTruncationIsRejected) {
    for (const ClientMessage& m : samples::ClientMessages()) {
        const Bytes full = Encoded(m);
        // Runs from the empty packet to one byte short of the whole. No sample may have a prefix
        // that passes as a complete message, so a field that could be left off the end would break
        // this test.
        for (std::size_t n = 0; n < full.size(); ++n) {
            auto decoded = DecodeClientMessage(std::span(full).first(n));
            EXPECT_FALSE(decoded.Ok())
                << "client message " << m.index() << " cut to " << n << " bytes";
        }
    }
    for (const ServerMessage& m : samples::ServerMessages()) {
        Bytes full;
        ASSERT_TRUE(Encode(m, full));
        for (std::size_t n = 0; n < full.size(); ++n)
            EXPECT_FALSE(DecodeServerMessage(std::span(full).first(n)).Ok())
                << "server message " << m.index() << " cut to " << n << " bytes";
    }
}

TEST(Codec, FlippedBitsNeverCrashTheDecoder) {
    // Each single-bit corruption must decode to something or to an error; under the sanitizer
    // build this also proves no read goes out of bounds.
    std::size_t rejected = 0;
    for (const ClientMessage& m : samples::ClientMessages()) {
        const Bytes full = Encoded(m);
        for (std::size_t bit = 0; bit < full.size() * 8; ++bit) {
            Bytes mutated = full;
            // Bit 13, for example, is in byte 1 (13 / 8) under the mask 1 << 5 (13 % 8).
            mutated[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
            if (!DecodeClientMessage(mutated).Ok()) ++rejected;
            // The same bytes also go to the decoder for the other direction, which has to cope
            // with types it does not accept.
            if (!DecodeServerMessage(mutated).Ok()) ++rejected;
        }
    }
    // Some flips give another valid message, so no exact number is expected. This only makes sure
    // that the loop ran and that something was refused.
    EXPECT_GT(rejected, 0u);
}

TEST(Decoder, RejectsBadInputWithAReason) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
    };
    // Each packet is sound up to the one thing it breaks, since the decoder reports the first
    // fault it meets. Several stop right after the bad field: the call with 33 arguments carries
    // none of them, so the count must be refused before any argument is read. The long nickname is
    // written with a limit of 1000 so that the writer itself lets it through.
    const Case cases[] = {
        {"empty packet", {}, "truncated header"},
        {"version only", {kProtocolVersion}, "truncated header"},
        {"other protocol version",
         {static_cast<std::uint8_t>(kProtocolVersion + 1), 2},
         "unsupported protocol version"},
        {"unknown type", {kProtocolVersion, 200}, "unknown message type"},
        {"service message sent to the service",
         Packet(MessageType::Welcome,
                [](ByteWriter& w) {
                    w.String("eu", 64);
                    w.U32(1);
                }),
         "unknown message type"},
        {"string longer than the packet",
         Packet(MessageType::JoinRoom,
                [](ByteWriter& w) {
                    // The length announces ten bytes but only one follows.
                    w.U16(10);
                    w.U8('a');
                }),
         "truncated"},
        {"nickname over the wire limit",
         Packet(MessageType::SetNickName,
                [](ByteWriter& w) { w.String(std::string(kMaxNameBytes + 1, 'n'), 1000); }),
         "string over limit"},
        {"bool that is neither 0 nor 1",
         Packet(MessageType::SetRoomOpen, [](ByteWriter& w) { w.U8(2); }), "bool not 0 or 1"},
        {"call target out of range", Call(7, 0, 0), "unknown call target"},
        {"one-actor call without an actor", Call(static_cast<std::uint8_t>(RpcTarget::Actor), 0, 0),
         "target actor not positive"},
        {"too many arguments", Call(0, 0, 33), "too many arguments"},
        {"unknown argument type", Call(0, 0, 1, [](ByteWriter& w) { w.U8(9); }),
         "unknown argument type"},
        {"NaN in a vector argument",
         Call(0, 0, 1,
              [&](ByteWriter& w) {
                  w.U8(static_cast<std::uint8_t>(ArgType::Vec3));
                  w.F32(0);
                  // The bad value is in the middle component, so checking only the first would not
                  // be enough.
                  w.F32(nan);
                  w.F32(0);
              }),
         "float not finite"},
        {"infinite creation position",
         Packet(MessageType::Instantiate,
                [&](ByteWriter& w) {
                    w.I32(10001);
                    w.String("Player", 64);
                    // The packet ends here, yet the reason must name the float and not a
                    // truncation, so each float is checked as it is read.
                    w.F32(inf);
                }),
         "float not finite"},
        {"state blob over the wire limit",
         Packet(MessageType::StateUpdate,
                [](ByteWriter& w) {
                    w.I32(10001);
                    // Announces 5000 bytes and sends none. The expected reason shows that the
                    // length is held against the limit before the decoder looks for the bytes.
                    w.U16(5000);
                }),
         "byte blob over limit"},
        {"trailing byte", Packet(MessageType::JoinLobby, [](ByteWriter& w) { w.U8(0); }),
         "trailing bytes"},
        {"packet over the size limit", Bytes(9000, 1), "message too large"},
    };
    for (const Case& c : cases) {
        auto decoded = DecodeClientMessage(c.bytes);
        // Must stop the test on success, because the next line reads an error that would not
        // exist.
        ASSERT_FALSE(decoded.Ok()) << c.what;
        // Compares the characters of the reason, not the pointers.
        EXPECT_STREQ(decoded.Error().reason, c.reason) << c.what;
    }
}

TEST(Decoder, RejectsBadServiceMessagesWithAReason) {
    WireLimits fewActors;
    // Lowered to 4 so that a count of 5 is already too many, which also shows that the decoder
    // uses the limits it is passed.
    fewActors.maxActors = 4;
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"room operation out of range",
         Packet(MessageType::RoomOpFailed,
                [](ByteWriter& w) {
                    w.U8(5);
                    w.U8(10);
                }),
         "unknown room operation"},
        {"unknown reason",
         Packet(MessageType::RoomOpFailed,
                [](ByteWriter& w) {
                    // Operation 0 has to be accepted for the decoder to get as far as the bad
                    // reason.
                    w.U8(0);
                    w.U8(99);
                }),
         "unknown reason"},
        {"refusal of a service message",
         Packet(MessageType::Refused,
                [](ByteWriter& w) {
                    // Only something a client sent can be refused, and Welcome is sent by the
                    // service.
                    w.U8(static_cast<std::uint8_t>(MessageType::Welcome));
                    w.I32(0);
                    w.U8(0);
                }),
         "refused operation is not a client message"},
        {"more actors than a room can hold",
         Packet(MessageType::RoomJoined,
                [](ByteWriter& w) {
                    w.String("r", 64);
                    w.I32(1);
                    w.I32(1);
                    w.U8(2);
                    w.Bool(true);
                    w.Bool(true);
                    w.Bool(true);
                    // Five actors are announced and none follow, so the count must be refused
                    // before the first entry is read.
                    w.U8(5);
                }),
         "too many actors"},
        {"client message sent to a client", Packet(MessageType::JoinLobby), "unknown message type"},
    };
    for (const Case& c : cases) {
        auto decoded = DecodeServerMessage(c.bytes, fewActors);
        ASSERT_FALSE(decoded.Ok()) << c.what;
        EXPECT_STREQ(decoded.Error().reason, c.reason) << c.what;
    }
}

TEST(Encoder, RefusesWhatTheDecoderWouldReject) {
    Bytes out;
    EXPECT_FALSE(Encode(ClientMessage{Hello{"1", std::string(kMaxNameBytes + 1, 'n')}}, out));
    // 33 arguments, the same count the decoder turns away above.
    EXPECT_FALSE(Encode(
        ClientMessage{RpcCall{1, "M", RpcTarget::Others, 0, RpcArgs(33, std::int32_t{0})}}, out));
    EXPECT_FALSE(Encode(ClientMessage{StateUpdate{1, Bytes(4097, 0)}}, out));
    WireLimits small;
    // With 64 bytes allowed, the string of 100 is too long on its own. The one of 10 fits with its
    // header and call fields, which shows that the size is refused and not the call.
    small.maxMessageBytes = 64;
    EXPECT_FALSE(Encode(
        ClientMessage{RpcCall{1, "M", RpcTarget::Others, 0, {std::string(100, 'x')}}}, out, small));
    EXPECT_TRUE(Encode(ClientMessage{RpcCall{1, "M", RpcTarget::Others, 0, {std::string(10, 'x')}}},
                       out, small));
}

}  // namespace
}  // namespace vz::protocol
