// The room client's link in a browser, which cannot send UDP: one WebSocket to the service's
// WebSocket listener, each binary message one protocol frame. The socket is reliable and
// ordered, so the state channel's "newest wins" holds without sequencing, and a reason the
// service closes with travels as close code 4000 + reason.
#include <emscripten/websocket.h>

#include <string>

#include "platform/net/Link.h"

namespace vz::net {
namespace {

/// Application close codes start at 4000; ours carry the protocol's reason byte.
constexpr unsigned short kReasonCodeBase = 4000;

class WebSocketLink final : public Link {
  public:
    ~WebSocketLink() override {
        if (socket_ > 0) {
            emscripten_websocket_close(socket_, 1000, "");
            emscripten_websocket_delete(socket_);
        }
    }

    bool Open(const LinkParams& p) {
        if (!emscripten_websocket_is_supported()) return false;
        maxBytes_ = p.maxMessageBytes;
        // A numeric IPv6 address needs brackets in a URL.
        const std::string host =
            p.host.find(':') != std::string::npos ? "[" + p.host + "]" : p.host;
        const std::string url = "ws://" + host + ":" + std::to_string(p.port) + "/";
        EmscriptenWebSocketCreateAttributes attrs;
        emscripten_websocket_init_create_attributes(&attrs);
        attrs.url = url.c_str();
        attrs.protocols = "vedivoz";
        attrs.createOnMainThread = EM_TRUE;
        socket_ = emscripten_websocket_new(&attrs);
        if (socket_ <= 0) return false;
        emscripten_websocket_set_onopen_callback(socket_, this, &WebSocketLink::OnOpen);
        emscripten_websocket_set_onmessage_callback(socket_, this, &WebSocketLink::OnMessage);
        emscripten_websocket_set_onclose_callback(socket_, this, &WebSocketLink::OnClose);
        return true;
    }

    bool Send(std::span<const std::uint8_t> bytes, std::uint8_t, bool) override {
        if (socket_ <= 0 || !open_) return false;
        if (emscripten_websocket_send_binary(socket_, const_cast<std::uint8_t*>(bytes.data()),
                                             static_cast<uint32_t>(bytes.size())) !=
            EMSCRIPTEN_RESULT_SUCCESS)
            return false;
        sent_ += bytes.size();
        return true;
    }

    // The browser delivers the socket's events between frames, into the queue.
    void Service() override {}
    void Flush() override {}

    void Close(std::uint32_t reason) override {
        if (socket_ <= 0) return;
        emscripten_websocket_close(socket_, static_cast<unsigned short>(kReasonCodeBase + reason),
                                   "");
    }

    void Abort(std::uint32_t reason) override {
        Close(reason);
        if (socket_ > 0) emscripten_websocket_delete(socket_);
        socket_ = 0;
        open_ = false;
    }

    bool InFlight() const override {
        unsigned long long buffered = 0;
        if (socket_ <= 0) return false;
        emscripten_websocket_get_buffered_amount(socket_, &buffered);
        return buffered > 0;
    }

    // The browser gives no silence timeout; a service that goes away closes the TCP connection,
    // which the close callback reports. The service drops a silent browser by its own timeout.
    void SetTimeout(std::uint32_t) override {}
    void KeepAllState() override {}
    // The messages' own bytes: the browser does not tell the frames' and TCP's.
    std::uint64_t BytesSent() const override { return sent_; }
    std::uint64_t BytesReceived() const override { return received_; }

  private:
    static EM_BOOL OnOpen(int, const EmscriptenWebSocketOpenEvent*, void* self) {
        auto* l = static_cast<WebSocketLink*>(self);
        l->open_ = true;
        l->queued_.push_back({LinkEvent::Kind::Connected, 0, {}});
        return EM_TRUE;
    }
    static EM_BOOL OnMessage(int, const EmscriptenWebSocketMessageEvent* e, void* self) {
        auto* l = static_cast<WebSocketLink*>(self);
        if (e->isText || (l->maxBytes_ > 0 && e->numBytes > l->maxBytes_)) return EM_TRUE;
        l->received_ += e->numBytes;
        l->queued_.push_back({LinkEvent::Kind::Received, 0,
                              std::vector<std::uint8_t>(e->data, e->data + e->numBytes)});
        return EM_TRUE;
    }
    static EM_BOOL OnClose(int, const EmscriptenWebSocketCloseEvent* e, void* self) {
        auto* l = static_cast<WebSocketLink*>(self);
        const std::uint32_t reason = e->code >= kReasonCodeBase && e->code < kReasonCodeBase + 256
                                         ? e->code - kReasonCodeBase
                                         : 0;
        l->open_ = false;
        l->queued_.push_back({LinkEvent::Kind::Closed, reason, {}});
        return EM_TRUE;
    }

    EMSCRIPTEN_WEBSOCKET_T socket_ = 0;
    bool open_ = false;
    std::uint64_t sent_ = 0, received_ = 0;
    std::uint32_t maxBytes_ = 0;
};

}  // namespace

std::unique_ptr<Link> OpenLink(const LinkParams& params) {
    auto link = std::make_unique<WebSocketLink>();
    if (!link->Open(params)) return nullptr;
    return link;
}

}  // namespace vz::net
