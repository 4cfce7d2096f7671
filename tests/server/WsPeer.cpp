/*
 * Plays a browser's end of a WebSocket over a plain loopback socket, so that tests can also send
 * frames a real browser would not. Connect sends the upgrade request, and repeated calls to
 * Service then take in the reply and the frames after it. Arriving bytes gather in in_ until a
 * whole frame is there; binary ones are decoded into received. Once disconnected is set, by a
 * close frame or a broken socket, sending and servicing do nothing.
 */
#include "WsPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "protocol/Decoder.h"
#include "protocol/Encoder.h"

namespace vz::testing {

WsPeer::~WsPeer() {
    // No close frame is sent here; the other end just sees the TCP connection finish.
    if (fd_ >= 0) close(fd_);
}

// True means only that the request went out; connected is set later, when Service has read the 101
// reply.
bool WsPeer::Connect(std::uint16_t port, const std::string& subprotocol) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return false;
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Protocol: " +
                                subprotocol + "\r\n\r\n";
    if (send(fd_, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size()))
        return false;
    // Only now, so that connect and the request could simply block. The read loop in Service
    // relies on it: a blocking recv would hang once the data ran out.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    return true;
}

// Pieces of one message are the caller's to number: the first with its opcode, the rest with 0,
// and fin only on the last.
void WsPeer::SendFrame(std::uint8_t opcode, std::span<const std::uint8_t> bytes, bool fin) {
    if (fd_ < 0 || disconnected) return;
    std::vector<std::uint8_t> f;
    f.push_back(static_cast<std::uint8_t>((fin ? 0x80 : 0) | opcode));
    const std::size_t n = bytes.size();
    if (n < 126) {
        f.push_back(static_cast<std::uint8_t>(0x80 | n));
    } else if (n < 65536) {
        // 126 announces a 16-bit length, high byte first: 2048 bytes give 0x08, 0x00.
        f.push_back(0x80 | 126);
        f.push_back(static_cast<std::uint8_t>(n >> 8));
        f.push_back(static_cast<std::uint8_t>(n));
    } else {
        f.push_back(0x80 | 127);
        for (int i = 7; i >= 0; --i) f.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    }
    const std::uint8_t mask[4] = {0x12, 0x34, 0x56, 0x78};  // clients must mask; any key will do
    f.insert(f.end(), mask, mask + 4);
    for (std::size_t i = 0; i < n; ++i) f.push_back(bytes[i] ^ mask[i % 4]);
    // The socket may take only part of a frame, so the rest is retried until all of it is handed
    // over or the socket fails.
    std::size_t sent = 0;
    while (sent < f.size()) {
        const ssize_t r = send(fd_, f.data() + sent, f.size() - sent, MSG_NOSIGNAL);
        if (r > 0) {
            sent += static_cast<std::size_t>(r);
        } else if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            usleep(100);
        } else {
            Broken();
            return;
        }
    }
}

void WsPeer::Send(const protocol::ClientMessage& m) {
    std::vector<std::uint8_t> bytes;
    protocol::Encode(m, bytes);
    SendBytes(bytes);
}

void WsPeer::Broken() {
    // 1006 marks an end without a close frame; a code already set is kept.
    if (!disconnected && closeCode == 0) closeCode = 1006;
    disconnected = true;
}

void WsPeer::Service() {
    if (fd_ < 0 || disconnected) return;
    std::uint8_t buf[65536];
    for (;;) {
        const ssize_t r = recv(fd_, buf, sizeof buf, 0);
        if (r > 0) {
            in_.insert(in_.end(), buf, buf + r);
            continue;
        }
        // What was read before the end is still parsed below, so a close frame just ahead of it
        // replaces 1006 with its own code.
        if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) Broken();
        break;
    }
    if (!connected) {
        const std::string_view text(reinterpret_cast<const char*>(in_.data()), in_.size());
        const std::size_t end = text.find("\r\n\r\n");
        if (end == std::string_view::npos) return;
        if (text.substr(0, 12) != "HTTP/1.1 101") {
            Broken();
            return;
        }
        connected = true;
        // Frames that came in with the reply stay in the buffer.
        in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(end + 4));
    }
    // Frames from the service: never masked, never fragmented by lws at these sizes.
    while (in_.size() >= 2) {
        const std::uint8_t opcode = in_[0] & 0x0F;
        std::size_t len = in_[1] & 0x7F, at = 2;
        if (len == 126) {
            if (in_.size() < 4) return;
            len = (std::size_t{in_[2]} << 8) | in_[3];
            at = 4;
        } else if (len == 127) {
            if (in_.size() < 10) return;
            len = 0;
            for (int i = 0; i < 8; ++i) len = (len << 8) | in_[2 + i];
            at = 10;
        }
        // An incomplete frame waits for the next call.
        if (in_.size() < at + len) return;
        const std::vector<std::uint8_t> payload(
            in_.begin() + static_cast<std::ptrdiff_t>(at),
            in_.begin() + static_cast<std::ptrdiff_t>(at + len));
        in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(at + len));
        if (opcode == 2) {
            auto decoded = protocol::DecodeServerMessage(payload);
            if (decoded.Ok())
                received.push_back(std::move(decoded.Value()));
            else
                ++undecoded;
        } else if (opcode == 8) {
            // 0x03, 0xF1 gives 1009; an empty close counts as 1005, no status.
            closeCode = payload.size() >= 2 ? (payload[0] << 8) | payload[1] : 1005;
            disconnected = true;
            return;
        } else if (opcode == 9) {
            SendFrame(10, payload);  // pong
        }
    }
}

}  // namespace vz::testing
