#include "server/WebSocketListener.h"

#include <enet/enet.h>
#include <libwebsockets.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "protocol/Messages.h"
#include "protocol/Reason.h"
#include "protocol/Version.h"

namespace vz::server {

using protocol::Reason;

namespace {

/// Application close codes start at 4000; ours carry the protocol's reason byte (as the
/// browser's link reads them).
constexpr int kReasonCodeBase = 4000;
constexpr int kCloseTooBig = 1009;
constexpr int kClosePolicy = 1008;
constexpr int kCloseInternal = 1011;
/// How often the browsers' ENet peers are serviced, in microseconds: the most a frame waits here.
constexpr lws_usec_t kPumpEvery = 1000;
/// A closed browser's ENet peer is given this long to say goodbye to the service.
constexpr auto kGoodbyeTime = std::chrono::seconds(1);

std::uint64_t Fnv1a(std::string_view s) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

}  // namespace

std::uint32_t LoopbackFor(std::string_view address) {
    std::uint32_t low = static_cast<std::uint32_t>(Fnv1a(address) & 0xFFFFFF);
    if ((low >> 8) == 0) low |= 0x100;  // 127.0.0.x holds the service itself and local clients
    return (127u << 24) | low;
}

// One browser: its WebSocket and the ENet peer that carries it to the service.
struct Connection {
    lws* wsi = nullptr;  // null once the browser's side has closed
    std::string address;
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    bool serviceConnected = false;
    std::deque<std::vector<std::uint8_t>> early;  // sent before the service took the connect
    std::deque<std::vector<std::uint8_t>> out;    // to the browser, each with LWS_PRE in front
    std::size_t outBytes = 0;
    std::vector<std::uint8_t> rx;  // the message being assembled from fragments
    int closeCode = 0;             // set: close the WebSocket once `out` is written
    std::chrono::steady_clock::time_point goodbyeUntil{};
};

// lws hands its timer callback the timer alone: the timer sits first in a plain struct that
// also knows its listener.
struct PumpTimer {
    lws_sorted_usec_list_t sul{};
    WebSocketListener::Impl* owner = nullptr;
};

struct WebSocketListener::Impl {
    WebSocketConfig config;
    lws_context* context = nullptr;
    PumpTimer pump;
    lws_retry_bo_t retry{};
    lws_http_mount mount{};
    lws_protocol_vhost_options wasmMime{}, dataMime{};
    std::vector<lws_protocols> protocols;
    std::uint16_t port = 0;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> live{0};
    std::map<Connection*, std::unique_ptr<Connection>> connections;
    std::map<std::string, std::size_t> perAddress;

    ~Impl() {
        stop = true;
        if (context) lws_cancel_service(context);
        if (thread.joinable()) thread.join();
        if (context) lws_context_destroy(context);
        for (auto& [key, c] : connections)
            if (c->host) enet_host_destroy(c->host);
        enet_deinitialize();
    }

    void Run() {
        while (!stop) lws_service(context, 0);
    }

    // ---- the browser's side ------------------------------------------------------------------

    void Close(Connection& c, int code) {
        if (c.closeCode == 0) c.closeCode = code;
        if (c.wsi) lws_callback_on_writable(c.wsi);
    }

    bool Open(Connection& c) {
        auto& n = perAddress[c.address];
        ++n;
        ++live;
        if (live > config.maxConnections) {
            Close(c, kReasonCodeBase + static_cast<int>(Reason::ServerFull));
            return true;
        }
        if (n > config.maxConnectionsPerAddress) {
            Close(c, kReasonCodeBase + static_cast<int>(Reason::TooManyFromAddress));
            return true;
        }
        ENetAddress from{};
        from.host = ENET_HOST_TO_NET_32(LoopbackFor(c.address));
        from.port = 0;
        c.host = enet_host_create(&from, 1, protocol::kChannelCount, 0, 0);
        ENetAddress to{};
        if (c.host == nullptr || enet_address_set_host_ip(&to, config.serviceHost.c_str()) != 0) {
            spdlog::error("websocket: no loopback peer for {}", c.address);
            Close(c, kCloseInternal);
            return true;
        }
        to.port = config.servicePort;
        c.host->maximumPacketSize = config.maxMessageBytes * 4;  // the service applies its own
        c.peer =
            enet_host_connect(c.host, &to, protocol::kChannelCount, protocol::kProtocolVersion);
        if (c.peer == nullptr) {
            Close(c, kCloseInternal);
            return true;
        }
        enet_host_flush(c.host);
        spdlog::info("websocket: connection from {}", c.address);
        return true;
    }

    void Forward(Connection& c, std::vector<std::uint8_t> bytes) {
        if (c.closeCode != 0) return;
        if (!c.serviceConnected) {
            if (c.early.size() >= config.maxEarlyMessages) {
                Close(c, kClosePolicy);
                return;
            }
            c.early.push_back(std::move(bytes));
            return;
        }
        // Observed state goes unreliable on its own channel, as the native client sends it;
        // everything else reliable. The service checks what the bytes say either way.
        const bool state = !bytes.empty() && bytes[0] == static_cast<std::uint8_t>(
                                                             protocol::MessageType::StateUpdate);
        ENetPacket* packet =
            enet_packet_create(bytes.data(), bytes.size(), state ? 0 : ENET_PACKET_FLAG_RELIABLE);
        if (packet == nullptr) return;
        if (enet_peer_send(c.peer, state ? protocol::kStateChannel : protocol::kReliableChannel,
                           packet) != 0)
            enet_packet_destroy(packet);
    }

    void Received(Connection& c, const void* in, std::size_t len, bool final) {
        if (c.rx.size() + len > config.maxMessageBytes) {
            c.rx.clear();
            Close(c, kCloseTooBig);
            return;
        }
        const auto* b = static_cast<const std::uint8_t*>(in);
        c.rx.insert(c.rx.end(), b, b + len);
        if (!final) return;
        Forward(c, std::move(c.rx));
        c.rx.clear();
    }

    // True: keep the connection; false: lws closes it.
    bool Writable(Connection& c) {
        if (!c.out.empty()) {
            std::vector<std::uint8_t>& m = c.out.front();
            const std::size_t len = m.size() - LWS_PRE;
            if (lws_write(c.wsi, m.data() + LWS_PRE, len, LWS_WRITE_BINARY) < static_cast<int>(len))
                return false;
            c.outBytes -= len;
            c.out.pop_front();
            if (!c.out.empty() || c.closeCode != 0) lws_callback_on_writable(c.wsi);
            return true;
        }
        if (c.closeCode != 0) {
            lws_close_reason(c.wsi, static_cast<lws_close_status>(c.closeCode), nullptr, 0);
            return false;
        }
        return true;
    }

    void Closed(Connection& c) {
        c.wsi = nullptr;
        --live;
        if (auto it = perAddress.find(c.address); it != perAddress.end() && --it->second == 0)
            perAddress.erase(it);
        if (c.peer != nullptr) {
            enet_peer_disconnect(c.peer, static_cast<enet_uint32>(Reason::ClientLeaving));
            enet_host_flush(c.host);
        }
        c.goodbyeUntil = std::chrono::steady_clock::now() + kGoodbyeTime;
    }

    // ---- the service's side ------------------------------------------------------------------

    void ToBrowser(Connection& c, const std::uint8_t* data, std::size_t len) {
        if (c.wsi == nullptr || c.closeCode != 0) return;
        if (c.outBytes + len > config.maxQueuedBytes) {
            Close(c, kClosePolicy);  // a browser that does not read is dropped, as ENet would
            return;
        }
        std::vector<std::uint8_t> m(LWS_PRE + len);
        std::memcpy(m.data() + LWS_PRE, data, len);
        c.out.push_back(std::move(m));
        c.outBytes += len;
        lws_callback_on_writable(c.wsi);
    }

    void Pump() {
        const auto now = std::chrono::steady_clock::now();
        for (auto it = connections.begin(); it != connections.end();) {
            Connection& c = *it->second;
            // One socket pass (which also acknowledges what came), then the events: sent from
            // inside the event, the hello would share a datagram with the acknowledgement of the
            // connect, and the service drops what comes in that one (a retransmission later).
            ENetEvent e;
            if (c.host != nullptr) enet_host_service(c.host, nullptr, 0);
            while (c.host != nullptr && enet_host_check_events(c.host, &e) > 0) {
                switch (e.type) {
                    case ENET_EVENT_TYPE_CONNECT:
                        c.serviceConnected = true;
                        while (!c.early.empty()) {
                            std::vector<std::uint8_t> m = std::move(c.early.front());
                            c.early.pop_front();
                            Forward(c, std::move(m));
                        }
                        break;
                    case ENET_EVENT_TYPE_RECEIVE:
                        ToBrowser(c, e.packet->data, e.packet->dataLength);
                        enet_packet_destroy(e.packet);
                        break;
                    case ENET_EVENT_TYPE_DISCONNECT: {
                        // The service ended it: the browser hears why, after what was sent.
                        c.peer = nullptr;
                        const bool known =
                            e.data != 0 && e.data < 256 &&
                            protocol::IsKnownReason(static_cast<std::uint8_t>(e.data));
                        Close(c, known ? kReasonCodeBase + static_cast<int>(e.data)
                                       : (c.serviceConnected ? 1000 : kCloseInternal));
                        break;
                    }
                    case ENET_EVENT_TYPE_NONE:
                        break;
                }
            }
            if (c.host != nullptr) enet_host_flush(c.host);
            const bool gone = c.wsi == nullptr && (c.peer == nullptr || now >= c.goodbyeUntil);
            if (gone) {
                if (c.host) enet_host_destroy(c.host);
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
    }

    static void OnPump(lws_sorted_usec_list_t* sul) {
        Impl* self = reinterpret_cast<PumpTimer*>(sul)->owner;
        self->Pump();
        lws_sul_schedule(self->context, 0, &self->pump.sul, &Impl::OnPump, kPumpEvery);
    }

    static int Callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
        auto* self = static_cast<Impl*>(lws_context_user(lws_get_context(wsi)));
        auto** slot = static_cast<Connection**>(user);
        switch (reason) {
            case LWS_CALLBACK_ESTABLISHED: {
                auto c = std::make_unique<Connection>();
                c->wsi = wsi;
                char ip[64] = {0};
                lws_get_peer_simple(wsi, ip, sizeof ip);
                c->address = ip;
                *slot = c.get();
                Connection& ref = *c;
                self->connections.emplace(c.get(), std::move(c));
                return self->Open(ref) ? 0 : -1;
            }
            case LWS_CALLBACK_RECEIVE:
                if (*slot) self->Received(**slot, in, len, lws_is_final_fragment(wsi));
                return 0;
            case LWS_CALLBACK_SERVER_WRITEABLE:
                return *slot && !self->Writable(**slot) ? -1 : 0;
            case LWS_CALLBACK_CLOSED:
                if (*slot) self->Closed(**slot);
                *slot = nullptr;
                return 0;
            default:
                return 0;
        }
    }
};

WebSocketListener::WebSocketListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WebSocketListener::~WebSocketListener() = default;

std::uint16_t WebSocketListener::Port() const { return impl_->port; }
std::size_t WebSocketListener::Connections() const { return impl_->live; }

std::unique_ptr<WebSocketListener> WebSocketListener::Create(const WebSocketConfig& config,
                                                             std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return nullptr;
    };
    if (config.servicePort == 0) return fail("no room-service port to carry browsers to");
    auto impl = std::make_unique<Impl>();
    enet_initialize();
    impl->config = config;
    Impl& m = *impl;
    // Through the service's own log, so that its lines keep the log's format (JSON included).
    lws_set_log_level(LLL_ERR, [](int, const char* line) {
        std::string_view text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
        spdlog::error("websockets: {}", text);
    });

    m.protocols.push_back({"http", lws_callback_http_dummy, 0, 0, 0, nullptr, 0});
    m.protocols.push_back(
        {"vedivoz", &Impl::Callback, sizeof(Connection*), config.maxMessageBytes, 0, nullptr, 0});
    m.protocols.push_back({nullptr, nullptr, 0, 0, 0, nullptr, 0});

    lws_context_creation_info info;
    std::memset(&info, 0, sizeof info);
    info.port = config.port;
    info.iface = m.config.bindAddress.c_str();
    info.protocols = m.protocols.data();
    info.user = &m;
    info.options = LWS_SERVER_OPTION_DISABLE_IPV6;
    // Browsers answer pings by themselves, even while the page is busy: a browser that stops
    // answering is gone (its phone left the network), as a silent ENet peer would be.
    const std::uint32_t hangup = std::max<std::uint32_t>(config.timeoutMs / 1000, 2);
    m.retry.secs_since_valid_hangup = static_cast<uint16_t>(std::min<std::uint32_t>(hangup, 3600));
    m.retry.secs_since_valid_ping = static_cast<uint16_t>(std::max<std::uint32_t>(hangup / 2, 1));
    info.retry_and_idle_policy = &m.retry;
    if (!config.webRoot.empty()) {
        m.wasmMime = {nullptr, nullptr, ".wasm", "application/wasm"};
        m.dataMime = {&m.wasmMime, nullptr, ".data", "application/octet-stream"};
        m.mount.mountpoint = "/";
        m.mount.mountpoint_len = 1;
        m.mount.origin = m.config.webRoot.c_str();  // lws keeps the pointer: ours, not the caller's
        m.mount.def = "index.html";
        m.mount.origin_protocol = LWSMPRO_FILE;
        m.mount.extra_mimetypes = &m.dataMime;
        info.mounts = &m.mount;
    }
    m.context = lws_create_context(&info);
    if (m.context == nullptr)
        return fail("cannot listen for WebSockets on " + config.bindAddress + ":" +
                    std::to_string(config.port));
    lws_vhost* vhost = lws_get_vhost_by_name(m.context, "default");
    const int port = vhost ? lws_get_vhost_listen_port(vhost) : -1;
    if (port <= 0) return fail("the WebSocket listener has no port");
    m.port = static_cast<std::uint16_t>(port);
    m.pump.owner = &m;
    lws_sul_schedule(m.context, 0, &m.pump.sul, &Impl::OnPump, kPumpEvery);
    m.thread = std::thread([&m] { m.Run(); });
    return std::unique_ptr<WebSocketListener>(new WebSocketListener(std::move(impl)));
}

}  // namespace vz::server
