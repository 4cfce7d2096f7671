// The same seeds give the same match: two runs of a two-device match, each against its own
// room service, tell the same story frame by frame on both devices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "MatchRig.h"
#include "lobby/MenuController.h"
#include "match/GameController.h"
#include "platform/engine/Scene.h"
#include "platform/input/InputService.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetworkView.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectTransform.h"

namespace vz {
namespace {

std::string Where(const Vector3& p) {
    char b[96];
    std::snprintf(b, sizeof b, "(%.3f %.3f %.3f)", p.x, p.y, p.z);
    return b;
}

/// What happened on one device: network objects appearing and going, where they stand every
/// half second, and every log line, each stamped with its frame.
struct Story {
    std::vector<std::string> lines;
    std::set<int32_t> present;
    size_t logged = 0;
    size_t animalsSeen = 0;

    void Record(int frame, Device& device) {
        const std::string at = std::to_string(frame) + ": ";
        Scene* scene = device.scene();
        std::set<int32_t> now;
        if (scene && !device.loadingScene()) {
            for (const auto& o : scene->objects()) {
                const auto* view = o->GetComponent<net::NetworkView>();
                if (!view || view->templateName.empty()) continue;
                now.insert(view->viewId);
                if (!present.contains(view->viewId)) {
                    lines.push_back(at + "+ " + view->templateName + " " +
                                    std::to_string(view->viewId) + " owner " +
                                    std::to_string(view->ownerId) + " at " +
                                    Where(o->transform().position()));
                    animalsSeen += o->tag == "Animal";
                }
                if (frame % 25 == 0)
                    lines.push_back(at + std::to_string(view->viewId) + " at " +
                                    Where(o->transform().position()));
            }
        }
        for (int32_t id : present)
            if (!now.contains(id)) lines.push_back(at + "- " + std::to_string(id));
        present = std::move(now);
        const auto& log = device.log().lines();
        for (; logged < log.size(); ++logged) {
            // The lobby counts follow the service's own clock and the nav mesh line says how long
            // the build took: neither is part of the match.
            const std::string& text = log[logged].text;
            if (text.rfind("Connected to master", 0) == 0 || text.rfind("nav mesh:", 0) == 0)
                continue;
            lines.push_back(at + "log " + text);
        }
    }
};

/// A fresh service and two fresh devices meet and play: player A walks for a while.
std::vector<Story> PlayOnce() {
    test::MatchRig rig;
    rig.AddDevice("A");
    rig.AddDevice("B");
    std::vector<Story> stories(2);
    int frame = 0;
    auto step = [&] {
        rig.Step();
        ++frame;
        for (size_t i = 0; i < 2; ++i) stories[i].Record(frame, rig[i]);
    };
    while (!(rig.InLobby(0) && rig.InLobby(1)) && frame < 500) step();
    rig.Menu(0)->OnChangeLayer(0);
    while (!rig.Net(0).inRoom() && frame < 1000) step();
    rig.Menu(1)->OnChangeLayer(0);
    while (!rig.BothPlayersPresent() && frame < 2000) step();
    if (!rig.BothPlayersPresent()) return {};
    while (rig.Game(0)->loader->gameObject().activeSelf() && frame < 2500) step();

    auto* stick = rig[0].scene()->Find("MoveJoystick");
    const auto corners = stick->GetComponent<ui::RectTransform>()->ScreenCorners();
    const Vector2 centre = (corners[0] + corners[2]) * 0.5f;
    auto& input = *input::InputService::Of(rig[0]);
    input.FingerDown(1, centre);
    input.FingerMove(1, centre + Vector2(60, 120));
    for (int f = 0; f < 150; ++f) step();
    input.FingerUp(1);
    for (int f = 0; f < 600; ++f) step();
    return stories;
}

TEST(Determinism, TheSameSeedsTellTheSameMatchOnBothRuns) {
    const std::vector<Story> first = PlayOnce();
    const std::vector<Story> second = PlayOnce();
    ASSERT_EQ(first.size(), 2u) << "the devices did not meet";
    ASSERT_EQ(second.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_GE(first[i].animalsSeen, 3u) << "the story should hold a few animals";
        const auto& a = first[i].lines;
        const auto& b = second[i].lines;
        size_t k = 0;
        while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
        EXPECT_EQ(a.size(), b.size()) << "device " << i;
        if (k < a.size() || k < b.size())
            ADD_FAILURE() << "device " << i << " differs at line " << k
                          << ":\n  first:  " << (k < a.size() ? a[k] : "(end)")
                          << "\n  second: " << (k < b.size() ? b[k] : "(end)");
    }
}

}  // namespace
}  // namespace vz
