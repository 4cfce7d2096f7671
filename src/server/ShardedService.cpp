#include "server/ShardedService.h"

#include <linux/filter.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>

#include <thread>

namespace vz::server {

namespace {

/// Throws away whatever is queued on a shard's socket.
void DropQueuedDatagrams(int fd) {
    char buffer[2048];
    while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) >= 0) {
    }
}

}  // namespace

bool SteerBySourcePort(int fd, std::size_t shards) {
    // The program sees the datagram from its UDP payload on; the source port sits at the start
    // of the UDP header, right after a 20-byte IPv4 header.
    sock_filter code[] = {
        {BPF_LD | BPF_H | BPF_ABS, 0, 0, static_cast<std::uint32_t>(SKF_NET_OFF + 20)},
        {BPF_ALU | BPF_MOD | BPF_K, 0, 0, static_cast<std::uint32_t>(shards)},
        {BPF_RET | BPF_A, 0, 0, 0},
    };
    sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    return setsockopt(fd, SOL_SOCKET, SO_ATTACH_REUSEPORT_CBPF, &program, sizeof program) == 0;
}

std::unique_ptr<ShardedService> ShardedService::Create(const ServerConfig& config,
                                                       std::size_t shards, std::string* error) {
    std::unique_ptr<ShardedService> service(new ShardedService());
    if (shards <= 1) {
        auto only = RoomServer::Create(config, error);
        if (!only) return nullptr;
        service->shards_.push_back(std::move(only));
        return service;
    }
    if (std::string why = MemoryBudgetProblem(config, shards); !why.empty()) {
        if (error != nullptr) *error = std::move(why);
        return nullptr;
    }
    service->hub_ = ShardHub::Create(shards, error);
    if (!service->hub_) return nullptr;
    ServerConfig shardConfig = config;
    for (std::size_t i = 0; i < shards; ++i) {
        auto shard = RoomServer::CreateShard(shardConfig, *service->hub_, i, error);
        if (!shard) return nullptr;
        shardConfig.port = shard->Port();  // the siblings join the port the first one got
        service->shards_.push_back(std::move(shard));
    }
    if (!config.directory.empty()) {
        // One directory per process, whatever the number of shards.
        auto directory = RoomServer::OpenDirectory(config, service->Port(), error);
        if (!directory) return nullptr;
        for (auto& shard : service->shards_)
            if (!shard->AttachDirectory(directory, error)) return nullptr;
    }
    service->steered_ = SteerBySourcePort(service->shards_.front()->SocketFd(), shards);
    if (!service->steered_)
        spdlog::warn("shards are chosen by the kernel's hash (no socket steering here)");
    // While the shards were still joining the port, datagrams were spread by another rule than
    // the one in force now: a connect taken then would be answered by one shard while the rest of
    // that client's packets go to another, and the player would hang until the handshake limit.
    // Nothing has been served yet, so drop them all; the clients resend their connects.
    for (auto& shard : service->shards_) DropQueuedDatagrams(shard->SocketFd());
    RoomServer::LogListening(config, service->Port(), shards);
    return service;
}

ShardedService::~ShardedService() {
    // Shards first: their last words may post to the hub.
    shards_.clear();
}

ServerStats ShardedService::Stats() const {
    ServerStats total;
    for (const auto& shard : shards_) total += shard->Stats();
    return total;
}

ServiceReport ShardedService::Report() const {
    ServiceReport r;
    for (const auto& shard : shards_) r.shards.push_back(shard->Report());
    r.draining = Draining();
    if (const auto& directory = shards_.front()->Directory()) {
        r.hasDirectory = true;
        r.directoryReachable = directory->Reachable();
        r.directoryErrors = directory->Errors();
    }
    r.ready = NotReady().empty();
    return r;
}

std::string ShardedService::NotAlive() const {
    // A shard reports every housekeeping pass, about every 100 ms; one silent this long is stuck.
    static constexpr auto kStalled = std::chrono::seconds(5);
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < shards_.size(); ++i)
        if (now - shards_[i]->Report().at > kStalled)
            return "shard " + std::to_string(i) + " has not turned for over " +
                   std::to_string(kStalled.count()) + " s";
    return {};
}

std::string ShardedService::NotReady() const {
    if (Draining()) return "draining: no new players or rooms";
    if (std::string why = NotAlive(); !why.empty()) return why;
    if (const auto& directory = shards_.front()->Directory(); directory && !directory->Reachable())
        return "room directory unreachable";
    return {};
}

void ShardedService::BeginDrain() {
    draining_.store(true, std::memory_order_relaxed);
    for (auto& shard : shards_) shard->BeginDrain();
}

void ShardedService::Poll(std::uint32_t waitMs) {
    for (auto& shard : shards_) shard->Poll(waitMs);
}

void ShardedService::Run(const std::atomic<bool>& stop, std::uint32_t waitMs) {
    if (shards_.size() == 1) return shards_.front()->Run(stop, waitMs);
    std::vector<std::thread> threads;
    for (auto& shard : shards_)
        threads.emplace_back([&stop, waitMs, s = shard.get()] { s->Run(stop, waitMs); });
    for (std::thread& t : threads) t.join();
}

}  // namespace vz::server
