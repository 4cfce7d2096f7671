#include "LossyLink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <queue>
#include <random>
#include <stdexcept>
#include <vector>

namespace vz::test {

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

int BoundSocket() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("the lossy link cannot open a socket");
    const sockaddr_in any = Loopback(0);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
        close(fd);
        throw std::runtime_error("the lossy link cannot bind 127.0.0.1");
    }
    return fd;
}

std::uint64_t Key(const sockaddr_in& a) {
    return (static_cast<std::uint64_t>(a.sin_addr.s_addr) << 16) | a.sin_port;
}

}  // namespace

struct LossyLink::State {
    struct Datagram {
        Clock::time_point due;
        std::uint64_t order = 0;  // ties keep arrival order
        int fd = -1;
        sockaddr_in to{};
        std::vector<std::uint8_t> bytes;
        bool operator>(const Datagram& o) const {
            return due != o.due ? due > o.due : order > o.order;
        }
    };
    struct Device {
        sockaddr_in address{};
        int upstream = -1;  // this device's own socket towards the service
    };

    int front = -1;
    sockaddr_in service{};
    std::map<std::uint64_t, Device> devices;
    std::map<int, sockaddr_in> deviceByUpstream;
    std::priority_queue<Datagram, std::vector<Datagram>, std::greater<>> queue;
    std::uint64_t order = 0;
    std::mt19937_64 random;

    mutable std::mutex mutex;  // guards what the test changes or reads while the link runs
    LinkConditions toService;
    LinkConditions toDevice;
    Counts counts;

    ~State() {
        for (auto& [key, d] : devices) close(d.upstream);
        if (front >= 0) close(front);
    }
};

LossyLink::LossyLink(std::uint16_t servicePort, LinkConditions toService, LinkConditions toDevice,
                     std::uint64_t seed)
    : state_(std::make_unique<State>()) {
    state_->front = BoundSocket();
    state_->service = Loopback(servicePort);
    state_->random.seed(seed);
    state_->toService = toService;
    state_->toDevice = toDevice;
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    getsockname(state_->front, reinterpret_cast<sockaddr*>(&bound), &length);
    port_ = ntohs(bound.sin_port);
    thread_ = std::thread([this] { Run(); });
}

LossyLink::~LossyLink() {
    stop_ = true;
    thread_.join();
}

void LossyLink::SetConditions(LinkConditions toService, LinkConditions toDevice) {
    std::lock_guard lock(state_->mutex);
    state_->toService = toService;
    state_->toDevice = toDevice;
}

LossyLink::Counts LossyLink::counts() const {
    std::lock_guard lock(state_->mutex);
    return state_->counts;
}

void LossyLink::Run() {
    State& s = *state_;
    std::uint8_t buffer[65536];
    // Draws a datagram's fate under the conditions of its way.
    auto pass = [&](int fd, const sockaddr_in& to, const std::uint8_t* data, std::size_t size,
                    bool towardsService) {
        std::lock_guard lock(s.mutex);
        const LinkConditions& c = towardsService ? s.toService : s.toDevice;
        if (silent_ || std::uniform_real_distribution<double>(0, 1)(s.random) < c.loss) {
            ++s.counts.lost;
            return;
        }
        const double jitter = c.jitterMs > 0 ? std::uniform_real_distribution<double>(
                                                   -c.jitterMs, c.jitterMs)(s.random)
                                             : 0.0;
        const auto delay =
            std::chrono::duration<double, std::milli>(std::max(0.0, c.delayMs + jitter));
        s.queue.push({Clock::now() + std::chrono::duration_cast<Clock::duration>(delay), s.order++,
                      fd, to, std::vector<std::uint8_t>(data, data + size)});
    };

    while (!stop_) {
        // Deliver what is due; a switch to silence catches those still on their way too.
        const auto now = Clock::now();
        while (!s.queue.empty() && s.queue.top().due <= now) {
            const State::Datagram& d = s.queue.top();
            if (silent_) {
                std::lock_guard lock(s.mutex);
                ++s.counts.lost;
            } else {
                sendto(d.fd, d.bytes.data(), d.bytes.size(), 0,
                       reinterpret_cast<const sockaddr*>(&d.to), sizeof d.to);
                std::lock_guard lock(s.mutex);
                ++s.counts.kept;
            }
            s.queue.pop();
        }

        std::vector<pollfd> fds{{s.front, POLLIN, 0}};
        for (const auto& [fd, device] : s.deviceByUpstream) fds.push_back({fd, POLLIN, 0});
        int waitMs = 2;  // also how soon a stop is noticed
        if (!s.queue.empty()) {
            const auto until = std::chrono::duration_cast<std::chrono::milliseconds>(
                s.queue.top().due - Clock::now());
            waitMs = static_cast<int>(std::clamp<long long>(until.count(), 0, 2));
        }
        if (poll(fds.data(), fds.size(), waitMs) <= 0) continue;

        for (const pollfd& p : fds) {
            if ((p.revents & POLLIN) == 0) continue;
            for (;;) {
                sockaddr_in from{};
                socklen_t length = sizeof from;
                const ssize_t n = recvfrom(p.fd, buffer, sizeof buffer, 0,
                                           reinterpret_cast<sockaddr*>(&from), &length);
                if (n < 0) break;
                if (p.fd == s.front) {
                    auto [it, added] = s.devices.try_emplace(Key(from));
                    if (added) {
                        it->second.address = from;
                        it->second.upstream = BoundSocket();
                        s.deviceByUpstream[it->second.upstream] = from;
                    }
                    pass(it->second.upstream, s.service, buffer, static_cast<std::size_t>(n), true);
                } else {
                    pass(s.front, s.deviceByUpstream[p.fd], buffer, static_cast<std::size_t>(n),
                         false);
                }
            }
        }
    }
}

}  // namespace vz::test
