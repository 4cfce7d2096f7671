// Two devices on a bad mobile link (10 % of datagrams lost each way, 200 ± 50 ms each way) in
// front of the real service: the match holds, every remote call arrives once and in order, and a
// link that goes silent is still noticed at both ends within 5 s.
//
// The hold test plays 75 s by default. The longer run players expect to survive is
//   VEDIVOZ_LOSSY_LINK_SECONDS=300 build/tests/match/vz_test_match --gtest_filter='LossyLink.*'
// (outside CTest, whose limit is 300 s a test).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "LossyLink.h"
#include "MatchRig.h"
#include "hud/CanvasController.h"
#include "match/GameController.h"
#include "platform/engine/Scene.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetworkView.h"
#include "platform/net/RpcTable.h"
#include "platform/ui/Text.h"

namespace vz {
namespace {

using Clock = std::chrono::steady_clock;

constexpr test::LinkConditions kPhoneLink{0.10, 200, 50};
constexpr uint32_t kMatchTimeoutMs = 4000;

double SecondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

double HoldSeconds() {
    const char* s = std::getenv("VEDIVOZ_LOSSY_LINK_SECONDS");
    return s && *s ? std::atof(s) : 75.0;
}

/// Devices 0 and 1, each on its own bad link, frames at the wall clock's pace throughout (the
/// links delay in real time).
struct LossyMatch {
    test::MatchRig rig{test::SmallMatchOptions(), test::ServiceAt::Process};
    std::unique_ptr<test::LossyLink> links[2];

    explicit LossyMatch(test::LinkConditions link) {
        rig.rig().realTime = true;
        // A call may need several resends across this link, each waiting twice the last up to
        // 1.5 s: one lost four times in a row comes about 5 s late, and the calls behind it with
        // it. The two devices must agree again within 15 s (at the rig's 50 frames a second).
        rig.messageSettleFrames = rig.stateSettleFrames = 750;
        for (size_t i = 0; i < 2; ++i) {
            links[i] =
                std::make_unique<test::LossyLink>(rig.rig().servicePort(), link, link, 11 + i);
            rig.rig().devicePort = links[i]->port();
            rig.AddDevice(i == 0 ? "A" : "B");
        }
    }

    /// Met in the match, with the match's own short timeout granted on both devices.
    bool Meet() {
        return rig.MeetInMatch() && rig.StepUntil(
                                        [&] {
                                            return rig.Net(0).timeout() == kMatchTimeoutMs &&
                                                   rig.Net(1).timeout() == kMatchTimeoutMs;
                                        },
                                        1500);
    }

    /// Both devices in the match, each with its partner there.
    bool Together() {
        for (size_t i = 0; i < 2; ++i) {
            GameController* g = rig.Game(i);
            if (!g || !rig.Net(i).inRoom() || rig.Net(i).roomPlayerCount() != 2 ||
                g->cController->friendName->text == "disconnected")
                return false;
        }
        return true;
    }
};

/// A numbered call on the match view, sent on the reliable ordered channel like every call of
/// the match.
constexpr net::Rpc<int32_t> kNumbered{"Numbered"};

/// Keeps the numbered calls this device hears, in the order they run.
class CallLog : public Component, public net::RpcReceiver {
  public:
    std::vector<int32_t> heard;
    void RegisterRpcs(net::RpcTable& table) override {
        table.Add(kNumbered, this, &CallLog::Numbered);
    }
    void Numbered(int32_t n) { heard.push_back(n); }
};

int32_t PartnerOf(net::NetClient& net) {
    for (const auto& [actor, nick] : net.session().Actors())
        if (actor != net.localActor()) return actor;
    return 0;
}

TEST(LossyLink, TwoDevicesStayInTheMatchAt10PercentLossAnd200msEachWayAndHearEveryCallOnce) {
    LossyMatch m(kPhoneLink);
    ASSERT_TRUE(m.Meet());
    CallLog* logs[2];
    net::NetworkView* views[2];
    int32_t partners[2];
    for (size_t i = 0; i < 2; ++i) {
        GameController& g = *m.rig.Game(i);
        logs[i] = &g.gameObject().AddComponent<CallLog>();
        views[i] = g.gameObject().GetComponent<net::NetworkView>();
        partners[i] = PartnerOf(m.rig.Net(i));
        ASSERT_NE(partners[i], 0);
    }

    // Each device calls its partner five times a second, amid everything else the match sends.
    const double hold = HoldSeconds();
    const auto start = Clock::now();
    int32_t sent[2] = {0, 0};
    while (SecondsSince(start) < hold) {
        if (!m.Together()) FAIL() << "the match broke after " << SecondsSince(start) << " s";
        const auto due = static_cast<int32_t>(SecondsSince(start) * 5) + 1;
        for (size_t i = 0; i < 2; ++i)
            for (; sent[i] < due; ++sent[i]) views[i]->RpcTo(partners[i], kNumbered, sent[i] + 1);
        m.rig.Step();
    }

    // The last calls may still be on their way, or in resends.
    auto heard = [&] {
        return logs[1]->heard.size() >= static_cast<size_t>(sent[0]) &&
               logs[0]->heard.size() >= static_cast<size_t>(sent[1]);
    };
    ASSERT_TRUE(m.rig.StepUntil(heard, 1000))
        << "B heard " << logs[1]->heard.size() << " of " << sent[0] << ", A heard "
        << logs[0]->heard.size() << " of " << sent[1];
    m.rig.Step(50);  // and nothing more comes
    EXPECT_TRUE(m.Together());
    for (size_t i = 0; i < 2; ++i) {
        std::vector<int32_t> expected(static_cast<size_t>(sent[1 - i]));
        std::iota(expected.begin(), expected.end(), 1);
        EXPECT_EQ(logs[i]->heard, expected) << "device " << i << ": every call once, in order";
    }

    // The link did what it says: about one datagram in ten lost.
    for (const auto& link : m.links) {
        const auto c = link->counts();
        const double lost = static_cast<double>(c.lost) / static_cast<double>(c.lost + c.kept);
        EXPECT_NEAR(lost, 0.10, 0.03);
    }
}

TEST(LossyLink, CallsCaughtInACutReachThePartnerSoonAfterTheLinkComesBack) {
    // A clean link, cut towards B alone for 7 s, while A calls B 25 times a second; both devices
    // ask for a 15 s timeout first, so that B stays in the match and the service resends what it
    // could not deliver. Its resends may not wait ever longer: every call arrives within the
    // resend cap (1.5 s) and a margin after the cut ends. Doubled waits leave one of the calls
    // waiting for about half the cut at least (a resend due just after one that was lost).
    constexpr test::LinkConditions kClean{0, 0, 0};
    constexpr test::LinkConditions kCut{1, 0, 0};
    constexpr uint32_t kLongTimeoutMs = 15000;
    LossyMatch m(kClean);
    ASSERT_TRUE(m.Meet());
    m.rig.Step(100);
    ASSERT_TRUE(m.Together());
    for (size_t i = 0; i < 2; ++i) m.rig.Net(i).SetTimeout(kLongTimeoutMs);
    ASSERT_TRUE(m.rig.StepUntil([&] {
        return m.rig.Net(0).timeout() == kLongTimeoutMs && m.rig.Net(1).timeout() == kLongTimeoutMs;
    }));
    GameController& a = *m.rig.Game(0);
    CallLog& heard = m.rig.Game(1)->gameObject().AddComponent<CallLog>();
    auto* view = a.gameObject().GetComponent<net::NetworkView>();
    const int32_t b = PartnerOf(m.rig.Net(0));
    ASSERT_NE(b, 0);
    int32_t sent = 0;
    for (int cut = 0; cut < 3; ++cut) {
        m.links[1]->SetConditions(kClean, kCut);
        for (int frame = 0; frame < 350; ++frame) {  // 7 s
            if (frame % 2 == 0) view->RpcTo(b, kNumbered, ++sent);
            m.rig.Step();
        }
        m.links[1]->SetConditions(kClean, kClean);
        const auto back = Clock::now();
        ASSERT_TRUE(
            m.rig.StepUntil([&] { return heard.heard.size() >= static_cast<size_t>(sent); }, 500))
            << "cut " << cut << ": " << heard.heard.size() << " of " << sent << " calls arrived";
        EXPECT_LT(SecondsSince(back), 3.0) << "cut " << cut;
        ASSERT_TRUE(m.Together());
        m.rig.Step(50);
    }
}

TEST(LossyLink, ALinkThatGoesSilentIsNoticedAtBothEndsWithin5s) {
    LossyMatch m(kPhoneLink);
    ASSERT_TRUE(m.Meet());
    m.rig.Step(100);  // two seconds of play first
    ASSERT_TRUE(m.Together());

    m.links[1]->SetSilent(true);
    const auto cut = Clock::now();
    double menuAfter = -1;     // device 1 notices the service is gone and goes back to the menu
    double partnerAfter = -1;  // the service notices device 1 is gone and tells device 0
    ASSERT_TRUE(m.rig.StepUntil(
        [&] {
            if (menuAfter < 0 && m.rig.InScene(1, "Menu")) menuAfter = SecondsSince(cut);
            GameController* a = m.rig.Game(0);
            if (partnerAfter < 0 && a && a->cController->friendName->text == "disconnected")
                partnerAfter = SecondsSince(cut);
            return menuAfter >= 0 && partnerAfter >= 0;
        },
        500));
    EXPECT_LT(menuAfter, 5.0);
    EXPECT_LT(partnerAfter, 5.0);
    EXPECT_TRUE(m.rig.InScene(0, "Game")) << "the partner stays in the match";
}

}  // namespace
}  // namespace vz
