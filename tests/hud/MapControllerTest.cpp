// The minimap: the scroll and marker formulas, and markers dropped with their objects.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "hud/MapController.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiBuild.h"

namespace vz {
namespace {

using test::TestDevice;

// Markers turn by the negated yaw, so a yaw of 90 is expected as 270 rather than -90. Wrapping the
// angle read back keeps the comparison independent of which of the two forms comes out.
float Angle360(float degrees) { return math::WrapAngle(degrees); }

// A minimap with round numbers: 1000 units of ground on 500 units of map, so one unit of ground
// moves things by 0.5 on both axes. The pointers refer to objects in the scene of `t`, so they
// must not be used after the fixture is gone.
struct Minimap {
    TestDevice t;
    MapController* map = nullptr;
    GameObject* me = nullptr;
    GameObject* pickups = nullptr;

    Minimap() {
        t.content.AddTemplate("marker",
                              [](GameObject& root) { root.AddComponent<ui::RectTransform>(); });
        GameObject& canvas = ui::CreateCanvas(t.scene(), "MapCanvas");
        map = &canvas.AddComponent<MapController>();
        map->maxXOnTerra = map->maxZOnTerra = 1000;
        map->maxXOnMap = map->maxZOnMap = 500;
        // The start offset is neither zero nor the same on both axes, so a lost or swapped offset
        // shows up in the expected positions.
        map->mapIcon = &ui::CreateRect(canvas, "MapIcon", {30, 40}, {800, 800});
        map->myPlayerIcon = &ui::CreateRect(canvas, "MyPlayerIcon", {0, 0}, {16, 16});
        // Being a child of the map, this marker scrolls with it, while the local player's own icon
        // hangs on the canvas and stays put.
        map->friendPlayerIcon =
            &ui::CreateRect(map->mapIcon->gameObject(), "FriendPlayerIcon", {0, 0}, {16, 16});
        map->trapIcon = map->camIcon = Template{"marker"};
        map->playerDot = &t.scene().CreateObject("PlayerDot");
        map->friendDot = &t.scene().CreateObject("FriendDot");
        me = &t.scene().CreateObject("Me");
        pickups = &t.scene().CreateObject("Pickups");
        // The fields above are set before this frame runs; the tests then find the map's start
        // position already recorded.
        t.Frames(1);
    }
    // The parent stays at the origin, so the local position given here is also the world position.
    GameObject& Placed(const Vector3& local, float yaw = 0) {
        GameObject& o = t.scene().CreateObject("placed", &pickups->transform());
        o.transform().SetLocalPosition(local);
        o.transform().SetLocalEulerAngles({0, yaw, 0});
        return o;
    }
};

void ExpectAt(const ui::RectTransform& r, const Vector2& at) {
    EXPECT_NEAR(r.anchoredPosition().x, at.x, 1e-3f);
    EXPECT_NEAR(r.anchoredPosition().y, at.y, 1e-3f);
}

TEST(MapController, StandsStillUntilTheLocalPlayerIsKnownAndStartsFromItsOwnStartPosition) {
    Minimap m;
    EXPECT_EQ(m.map->startMapAnchored, Vector2(30, 40));
    // The object moves, but `myPlayer` is still unset, so the map must not scroll.
    m.me->transform().SetPosition({300, 5, 300});
    m.t.Frames(1);
    ExpectAt(*m.map->mapIcon, {30, 40});

    m.map->myPlayer = m.me;
    m.me->transform().SetPosition({0, 7, 0});
    m.t.Frames(1);
    ExpectAt(*m.map->mapIcon, {30, 40});
    // The dot takes the player's ground position with the height dropped: 7 becomes 0.
    EXPECT_EQ(m.map->playerDot->transform().position(), Vector3(0, 0, 0));
}

TEST(MapController, ScrollAndMarkersFollowTheirFormulas) {
    Minimap m;
    m.map->myPlayer = m.me;
    m.me->transform().SetPosition({100, 12, 200});
    m.me->transform().SetEulerAngles({0, 90, 0});
    m.map->AddTrap(m.Placed({100, 0, 200}, 30).transform());
    m.map->AddCam(m.Placed({-200, 0, 50}).transform());
    m.t.Frames(1);
    // The scroll adds to the start offset: 100 * 500 / 1000 = 50 across and 200 * 500 / 1000 = 100
    // up.
    ExpectAt(*m.map->mapIcon, {30 + 50, 40 + 100});
    EXPECT_NEAR(Angle360(m.map->myPlayerIcon->localEulerAngles().z), 270, 1e-3f);
    ASSERT_EQ(m.map->trapIcons.size(), 1u);
    // Markers run against the scroll and sit a further 25 to the left: -50 - 25 = -75, and -100
    // with no shift in height.
    ExpectAt(*m.map->trapIcons[0], {-75, -100});
    EXPECT_NEAR(Angle360(m.map->trapIcons[0]->localEulerAngles().z), 330, 1e-3f);
    EXPECT_EQ(m.map->trapIcons[0]->parentRect(), m.map->mapIcon.get());
    ExpectAt(*m.map->camIcons[0], {100 - 25, -25});

    // The two scales pair the other way round in the scroll and in the markers.
    m.map->maxXOnMap = 400;
    // While both scales were equal, a swapped pair gave the same result. Now the scroll ends at
    // (50, 140) and the trap's marker at (-50, -80), so each pairing has its own answer.
    m.map->maxZOnTerra = 2000;
    m.t.Frames(1);
    ExpectAt(*m.map->mapIcon, {30 + 400 * 100 / 2000.f, 40 + 500 * 200 / 1000.f});
    ExpectAt(*m.map->trapIcons[0], {-500 * 100 / 2000.f - 25, -400 * 200 / 1000.f});
}

TEST(MapController, VanishedObjectsLoseTheirMarkersInOnePassAndTheRestKeepTheirs) {
    Minimap m;
    m.map->myPlayer = m.me;
    GameObject& a = m.Placed({10, 0, 0});
    GameObject& b = m.Placed({20, 0, 0});
    GameObject& c = m.Placed({30, 0, 0});
    // The first two of three neighbours will vanish together, which catches a removal that skips
    // the entry sliding into a freed place, or that lets objects and icons fall out of step.
    for (GameObject* o : {&a, &b, &c}) m.map->AddTrap(o->transform());
    m.t.Frames(1);
    Ref<ui::RectTransform> keptIcon = m.map->trapIcons[2];
    Ref<ui::RectTransform> goneIcon = m.map->trapIcons[0];
    m.t.scene().Destroy(a);
    m.t.scene().Destroy(b);
    m.t.Frames(2);
    ASSERT_EQ(m.map->traps.size(), 1u);
    ASSERT_EQ(m.map->trapIcons.size(), 1u);
    EXPECT_EQ(m.map->traps[0].get(), &c);
    EXPECT_EQ(m.map->trapIcons[0].get(), keptIcon.get());
    ExpectAt(*keptIcon, {-500 * 30 / 1000.f - 25, 0});
    EXPECT_FALSE(goneIcon);  // the marker's object went with it
}

TEST(MapController, PartnerMarkerShowsWhilePartnerExistsAndHidesWhenItLeaves) {
    Minimap m;
    m.map->myPlayer = m.me;
    GameObject& partner = m.t.scene().CreateObject("Partner");
    m.t.Frames(1);
    EXPECT_FALSE(m.map->friendPlayerIcon->gameObject().activeSelf());

    m.map->friendPlayer = &partner;
    partner.transform().SetPosition({-100, 3, 400});
    partner.transform().SetEulerAngles({0, 45, 0});
    // A camera marker is present so that the last check can show that the partner's leaving
    // removes nothing else.
    m.map->AddCam(m.Placed({1, 0, 1}).transform());
    m.t.Frames(1);
    EXPECT_TRUE(m.map->friendPlayerIcon->gameObject().activeSelf());
    // The partner's marker follows the same formula as the traps: -100 gives +50 - 25 = 25, and
    // 400 gives -200.
    ExpectAt(*m.map->friendPlayerIcon, {-25 + 50, -200});
    EXPECT_NEAR(Angle360(m.map->friendPlayerIcon->localEulerAngles().z), 315, 1e-3f);

    m.t.scene().Destroy(partner);
    m.t.Frames(2);
    EXPECT_FALSE(m.map->friendPlayerIcon->gameObject().activeSelf());
    EXPECT_EQ(m.map->camIcons.size(), 1u);
}

}  // namespace
}  // namespace vz
