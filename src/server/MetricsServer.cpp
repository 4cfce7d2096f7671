/*
 * Serves three read-only pages over HTTP through libmicrohttpd. Create binds and listens on the
 * socket itself, fills an Impl and hands both to an MHD daemon, whose own thread then calls
 * Answer. Answer picks the page by its exact path, asks one of the handlers for the text and sends
 * it through Reply. The daemon's thread reads the Impl, so the handlers are set before the daemon
 * starts and destroyed only after it has stopped.
 */
#include "server/MetricsServer.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace vz::server {

struct MetricsServer::Impl {
    MetricsHandlers handlers;
    MHD_Daemon* daemon = nullptr;

    // Runs before the members are destroyed, and MHD_stop_daemon waits for the daemon's thread, so
    // no request can still be inside a handler when the handlers go.
    ~Impl() {
        // Also closes the listening socket handed to it.
        if (daemon != nullptr) MHD_stop_daemon(daemon);
    }

    static MHD_Result Reply(MHD_Connection* connection, unsigned status, const std::string& body,
                            const char* contentType, bool allowHeader = false) {
        // Answer passes temporaries as the body while MHD sends it after the callback has
        // returned, so MHD must take its own copy.
        MHD_Response* response = MHD_create_response_from_buffer(
            body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
        if (response == nullptr) return MHD_NO;
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, contentType);
        MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
        if (allowHeader) MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
        const MHD_Result queued = MHD_queue_response(connection, status, response);
        // Drops only the reference held here; a queued response stays alive until MHD is done with
        // it.
        MHD_destroy_response(response);
        return queued;
    }

    static MHD_Result Answer(void* self, MHD_Connection* connection, const char* url,
                             const char* method, const char*, const char*, std::size_t*, void**) {
        const Impl& impl = *static_cast<const Impl*>(self);
        static constexpr const char* kText = "text/plain; charset=utf-8";
        const std::string_view m = method;
        // Answered at the first call, before any body: a request with one is not read further
        // and its connection is closed after the answer.
        if (m != MHD_HTTP_METHOD_GET && m != MHD_HTTP_METHOD_HEAD)
            return Reply(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "only GET and HEAD\n", kText,
                         true);
        // MHD passes the path without its query string, so /metrics?x=1 matches too, while
        // /metrics/ ends in the 404.
        const std::string_view path = url;
        if (path == "/metrics")
            return Reply(connection, MHD_HTTP_OK, impl.handlers.metrics(),
                         "text/plain; version=0.0.4; charset=utf-8");
        if (path == "/healthz" || path == "/readyz") {
            // Only the handler asked for runs. An empty text means yes; any other text becomes the
            // body of the 503.
            const std::string why =
                path == "/healthz" ? impl.handlers.health() : impl.handlers.ready();
            if (why.empty()) return Reply(connection, MHD_HTTP_OK, "ok\n", kText);
            return Reply(connection, MHD_HTTP_SERVICE_UNAVAILABLE, why + "\n", kText);
        }
        return Reply(connection, MHD_HTTP_NOT_FOUND, "not found: /metrics, /healthz, /readyz\n",
                     kText);
    }
};

MetricsServer::MetricsServer(std::unique_ptr<Impl> impl, std::uint16_t port)
    : impl_(std::move(impl)), port_(port) {}

// Defined here because the header only declares Impl, and the unique_ptr needs the whole type to
// destroy it.
MetricsServer::~MetricsServer() = default;

std::unique_ptr<MetricsServer> MetricsServer::Create(const MetricsServerConfig& config,
                                                     MetricsHandlers handlers, std::string* error) {
    const std::string where = config.bindAddress + ":" + std::to_string(config.port);
    auto fail = [&](std::string why) -> std::unique_ptr<MetricsServer> {
        if (error != nullptr) *error = std::move(why);
        return nullptr;
    };
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(config.port);
    // inet_pton takes a dotted IPv4 address only, so a name such as localhost is refused here,
    // before there is a socket to close.
    if (inet_pton(AF_INET, config.bindAddress.c_str(), &address.sin_addr) != 1)
        return fail("bad metrics address '" + config.bindAddress + "' (IPv4 expected)");
    // Bound here rather than by the library, so that a taken port is said in plain words.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail("no socket for metrics: " + std::string(std::strerror(errno)));
    const int one = 1;
    // Lets a restarted service bind its port again while old connections linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 64) != 0) {
        // Copied before close, which may change errno.
        const std::string why = std::strerror(errno);
        close(fd);
        return fail("cannot listen on " + where + " for metrics: " + why);
    }
    socklen_t length = sizeof address;
    // Overwrites the address with the one really bound, so a configured port 0 becomes the port
    // the system chose.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);

    auto impl = std::make_unique<Impl>();
    impl->handlers = std::move(handlers);
    // Answer gets impl.get() as self; moving the unique_ptr below leaves the Impl where it is, so
    // that pointer stays good.
    impl->daemon = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL, 0, nullptr, nullptr, &Impl::Answer,
        impl.get(), MHD_OPTION_LISTEN_SOCKET, static_cast<MHD_socket>(fd),
        MHD_OPTION_CONNECTION_LIMIT, config.maxConnections, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
        config.maxConnectionsPerAddress, MHD_OPTION_CONNECTION_TIMEOUT, config.idleTimeoutSeconds,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, config.maxRequestBytes, MHD_OPTION_END);
    if (impl->daemon == nullptr) {
        close(fd);
        return fail("cannot serve metrics on " + where);
    }
    return std::unique_ptr<MetricsServer>(
        new MetricsServer(std::move(impl), ntohs(address.sin_port)));
}

}  // namespace vz::server
