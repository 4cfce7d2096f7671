// The resend cap on a real ENet link over loopback whose far end hears nothing for a while.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "protocol/EnetResend.h"

namespace vz::protocol {
namespace {

using Clock = std::chrono::steady_clock;

/// When each datagram carrying a reliable send reached the deaf host, which throws all away.
std::vector<Clock::time_point> g_reliableArrivals;

int DeafIntercept(ENetHost* host, ENetEvent*) {
    const std::uint8_t* data = host->receivedData;
    const std::size_t length = host->receivedDataLength;
    if (length < sizeof(enet_uint16)) return 1;
    enet_uint16 word = 0;
    std::memcpy(&word, data, sizeof word);
    std::size_t pos = (ENET_NET_TO_HOST_16(word) & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0
                          ? sizeof(ENetProtocolHeader)
                          : sizeof(enet_uint16);
    while (pos + sizeof(ENetProtocolCommandHeader) <= length) {
        const std::uint8_t command = data[pos] & ENET_PROTOCOL_COMMAND_MASK;
        const std::size_t size = enet_protocol_command_size(command);
        if (size == 0 || pos + size > length) break;
        ENetProtocol c;
        std::memcpy(&c, data + pos, size);
        pos += size;
        if (command == ENET_PROTOCOL_COMMAND_SEND_RELIABLE) {
            g_reliableArrivals.push_back(Clock::now());
            pos += ENET_NET_TO_HOST_16(c.sendReliable.dataLength);
        }
    }
    return 1;  // dropped: nothing is ever acknowledged
}

TEST(EnetResend, ALonePacketIsResentWithinTheCapOnceItsWaitHasDoubledPastIt) {
    ASSERT_EQ(enet_initialize(), 0);
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = 0;
    ENetHost* deaf = enet_host_create(&address, 1, 1, 0, 0);
    ENetHost* sender = enet_host_create(nullptr, 1, 1, 0, 0);
    ASSERT_NE(deaf, nullptr);
    ASSERT_NE(sender, nullptr);
    enet_socket_get_address(deaf->socket, &address);
    ENetPeer* peer = enet_host_connect(sender, &address, 1, 0);
    ENetEvent event;
    for (int i = 0; i < 2000 && peer->state != ENET_PEER_STATE_CONNECTED; ++i) {
        enet_host_service(sender, &event, 1);
        enet_host_service(deaf, &event, 0);
    }
    ASSERT_EQ(peer->state, ENET_PEER_STATE_CONNECTED);
    enet_peer_timeout(peer, 0, 120000, 120000);
    // Past the hosts' first bandwidth pass, whose reliable notice would otherwise be in flight
    // beside the packet.
    for (const auto settled = Clock::now() + std::chrono::milliseconds(1200);
         Clock::now() < settled;) {
        enet_host_service(sender, &event, 1);
        enet_host_service(deaf, &event, 0);
    }
    ASSERT_TRUE(enet_list_empty(&peer->sentReliableCommands));

    // From here the far end throws away all it gets: the one reliable packet is never
    // acknowledged, and with it in flight ENet sends no ping. A 1 s first wait: ENet doubles it to
    // 2 s at the first resend, past the cap.
    peer->roundTripTime = 1000;
    peer->roundTripTimeVariance = 0;
    deaf->intercept = &DeafIntercept;
    g_reliableArrivals.clear();
    const char byte = 1;
    enet_peer_send(peer, 0, enet_packet_create(&byte, 1, ENET_PACKET_FLAG_RELIABLE));
    const auto end = Clock::now() + std::chrono::milliseconds(1000 + 2 * kResendWaitCapMs + 300);
    while (Clock::now() < end) {
        CapResendWaits(*peer);
        enet_host_service(sender, nullptr, 0);
        enet_host_service(deaf, nullptr, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // The first send, the resend after 1 s, then one every cap.
    ASSERT_GE(g_reliableArrivals.size(), 4u);
    for (std::size_t i = 1; i < g_reliableArrivals.size(); ++i) {
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(
            g_reliableArrivals[i] - g_reliableArrivals[i - 1]);
        EXPECT_LE(gap.count(), kResendWaitCapMs + 100) << "resend " << i;
    }
    enet_host_destroy(sender);
    enet_host_destroy(deaf);
    enet_deinitialize();
}

}  // namespace
}  // namespace vz::protocol
