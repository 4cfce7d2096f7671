// Agents and obstacles in a scene: arriving, staying on the ground, holding, leaving the crowd
// when disabled, following a moved object, and going around enabled obstacles only.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "NavTestTerrain.h"
#include "TempDir.h"
#include "platform/engine/Device.h"
#include "platform/navigation/ForestNavGeometry.h"
#include "platform/navigation/NavAgent.h"
#include "platform/navigation/NavObstacle.h"
#include "platform/navigation/NavWorld.h"
#include "platform/terrain/ForestGenerator.h"

namespace vz::nav {
namespace {

// Every frame in these tests is 20 ms, so 50 frames make a second and a run of 25 is half a
// second.
constexpr float kDt = 0.02f;

// Distance in plan: y is left out, so the slope of the hilly ground does not add to how far apart
// two points are.
float Flat(const Vector3& a, const Vector3& b) {
    return glm::distance(Vector2(a.x, a.z), Vector2(b.x, b.z));
}

/// A device whose scene stands on a hilly 64 m ground with a nav world.
class NavScene : public ::testing::Test {
  protected:
    // The scene has to be loaded before the nav world can be added to it as a system. crowdDesc_
    // is read here, so a derived fixture changes it before calling this. If the mesh does not
    // build, the fatal assertion keeps the test body from running with a null world_.
    void SetUp() override {
        content_.AddScene("Nav", [](Scene&) {});
        device_ = std::make_unique<Device>(
            content_, DeviceConfig{.name = "T", .seed = 1, .preferenceFolder = prefs_.path()});
        EXPECT_TRUE(device_->LoadSceneNow("Nav"));
        auto mesh = NavMesh::Build(test::Geometry(ground_), test::TestDesc());
        ASSERT_TRUE(mesh);
        // The height function reads ground_, the same field the tests later measure the agents' y
        // against.
        mesh->SetSurfaceHeight([this](float x, float z) { return ground_.Height(x, z); });
        world_ = &scene().AddSystem<NavWorld>(scene(), std::move(mesh), crowdDesc_);
    }
    Scene& scene() { return *device_->scene(); }
    // Matches level and prefix only, so a message may end in details that vary without upsetting
    // the count.
    int LinesStartingWith(LogLevel level, std::string_view start) const {
        return static_cast<int>(std::count_if(
            device_->log().lines().begin(), device_->log().lines().end(),
            [&](const LogLine& l) { return l.level == level && l.text.starts_with(start); }));
    }
    Vector3 OnGround(float x, float z) const { return {x, ground_.Height(x, z), z}; }
    // The object is put in place before the component is added. Callers then step the device once
    // before giving a destination, so that the agent is on the mesh by then.
    NavAgent& Agent(const Vector3& at) {
        GameObject& o = scene().CreateObject("agent");
        o.transform().SetPosition(at);
        return o.AddComponent<NavAgent>();
    }
    // The cylinder's middle sits 1 m above the object's position. Nothing is carved by this call
    // as far as the tests rely on it: they step the device before asking about the ground.
    NavObstacle& Obstacle(const Vector3& at, float radius) {
        GameObject& o = scene().CreateObject("obstacle");
        o.transform().SetPosition(at);
        NavObstacle& ob = o.AddComponent<NavObstacle>();
        ob.radius = radius;
        ob.center = {0, 1, 0};
        return ob;
    }
    /// Steps until the agent has arrived; false after `seconds`. `each` sees every frame.
    template <class Each>
    bool WalkUntilArrived(NavAgent& a, float seconds, Each each) {
        // The time limit becomes a number of frames: 20 s gives 1000. The step comes first, so a
        // destination set just before the call is acted on before arrival is judged.
        for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) {
            device_->Step(kDt);
            each();
            // Arrival is read from the path being gone, so an agent that never got a destination
            // would count as arrived after one step. The callback has already seen this last
            // frame.
            if (!a.hasPath()) return true;
        }
        return false;
    }
    bool WalkUntilArrived(NavAgent& a, float seconds) {
        return WalkUntilArrived(a, seconds, [] {});
    }

    // Members are destroyed in reverse order, so device_ goes before the content and the
    // preference folder it was made with.
    vz::test::TempDir prefs_;
    Content content_;
    std::unique_ptr<Device> device_;
    const terrain::HeightField ground_ = test::Ground(64, 1.5f);
    // Points at the system held by the scene; the fixture does not own it.
    NavWorld* world_ = nullptr;
    NavCrowdDesc crowdDesc_;
};

TEST_F(NavScene, AgentArrivesOnOpenGroundStandingOnItAndFacingItsWay) {
    NavAgent& a = Agent(OnGround(-20, -20));
    a.speed = 4;
    device_->Step(kDt);
    ASSERT_TRUE(a.isOnNavMesh());
    ASSERT_TRUE(a.SetDestination(OnGround(20, 15)));
    // About 53 m: 40 m along x and 35 m along z. At 4 m/s that is 13.3 s, so the walk below may
    // take up to 28.6 s before it is given up.
    const float straight = Flat(a.transform().position(), a.destination());
    // Each start value gives way to the first real sample: 1 is the largest dot product of two
    // unit vectors, and -1 fails the lower bound below if frame 20 is never reached.
    float maxOffGround = 0, minFacing = 1, firstRemaining = -1;
    int frames = 0;
    const bool arrived = WalkUntilArrived(a, 2 * straight / a.speed + 2, [&] {
        const Vector3 p = a.transform().position();
        maxOffGround = std::max(maxOffGround, std::abs(p.y - ground_.Height(p.x, p.z)));
        if (++frames == 20) firstRemaining = a.remainingDistance();
        const Vector3 v = a.velocity();
        // The first half second is left for turning and speeding up. Below 1 m/s the direction
        // says little, and normalising a zero velocity would give NaN.
        if (frames > 25 && glm::length(Vector2(v.x, v.z)) > 1)
            minFacing = std::min(
                minFacing, glm::dot(a.transform().forward(), glm::normalize(Vector3(v.x, 0, v.z))));
    });
    ASSERT_TRUE(arrived) << "still " << a.remainingDistance() << " m to go";
    EXPECT_LE(Flat(a.transform().position(), a.destination()), a.stoppingDistance + 0.01f);
    // The tighter limit on time: 13.3 s with 30 % on top and one second for starting and stopping,
    // about 18.3 s.
    EXPECT_LT(frames * kDt, straight / a.speed * 1.3f + 1);  // no detours on open ground
    EXPECT_LT(maxOffGround, 1e-3f);
    // A dot product of 0.95 lets the body point at most about 18 degrees away from where it is
    // going.
    EXPECT_GT(minFacing, 0.95f);
    // Twenty frames at full speed cover 1.6 m, so with 1 m of slack the distance left must lie
    // between about 50.5 m and the full 53 m.
    EXPECT_GT(firstRemaining, straight - 20 * kDt * a.speed - 1);
    EXPECT_LT(firstRemaining, straight);
    EXPECT_LE(a.remainingDistance(), a.stoppingDistance + 0.01f);
}

TEST_F(NavScene, ZeroSpeedAndStoppedHoldTheAgentUntilReleased) {
    // Both ways of holding go through the same steps, each with an agent of its own.
    for (const bool bySpeed : {true, false}) {
        SCOPED_TRACE(bySpeed ? "speed 0" : "stopped");
        NavAgent& a = Agent(OnGround(-20, 0));
        device_->Step(kDt);
        ASSERT_TRUE(a.SetDestination(OnGround(20, 0)));
        device_->Run(25, kDt);
        const float walkSpeed = a.speed;
        if (bySpeed) {
            a.speed = 0;
        } else {
            a.isStopped = true;
        }
        // The hold gets one step to take effect before the position is noted; from then on it must
        // stay exactly equal, not just near.
        device_->Step(kDt);
        const Vector3 held = a.transform().position();
        // At least half a metre from the start at x = -20, which shows that the hold stopped a
        // moving agent and not one that had yet to set off.
        ASSERT_GT(held.x, -19.5f) << "it was walking";
        device_->Run(50, kDt);
        EXPECT_EQ(a.transform().position(), held);
        // Being held is not arriving: the path stays, which is what lets the agent go on without a
        // new SetDestination.
        EXPECT_TRUE(a.hasPath());
        // Both switches are put back whichever was used; the one that was not touched keeps its
        // value.
        a.speed = walkSpeed;
        a.isStopped = false;
        EXPECT_TRUE(WalkUntilArrived(a, 20));
        scene().Destroy(a.gameObject());
        // The step lets the destruction take effect, so the next round has the crowd to itself.
        device_->Step(kDt);
    }
}

TEST_F(NavScene, DisabledAgentLeavesTheCrowdAndStandsStillThenCarriesOn) {
    NavAgent& a = Agent(OnGround(-20, 5));
    device_->Step(kDt);
    ASSERT_TRUE(a.SetDestination(OnGround(20, 5)));
    device_->Run(25, kDt);
    EXPECT_EQ(world_->agentCount(), 1);
    a.SetEnabled(false);
    // Noted without a step after disabling, so any drift in the following second shows up,
    // including one in the first frame.
    const Vector3 left = a.transform().position();
    device_->Run(50, kDt);
    EXPECT_EQ(world_->agentCount(), 0);
    EXPECT_EQ(a.transform().position(), left);
    EXPECT_EQ(a.velocity(), Vector3(0));
    a.SetEnabled(true);
    // Enabling brings the agent back into the crowd at once; no step is run between the two lines.
    EXPECT_EQ(world_->agentCount(), 1);
    EXPECT_TRUE(WalkUntilArrived(a, 20)) << "the destination was kept";
}

TEST_F(NavScene, AgentFollowsItsObjectWhenSomethingElseMovesIt) {
    NavAgent& a = Agent(OnGround(-20, -10));
    device_->Step(kDt);
    ASSERT_TRUE(a.SetDestination(OnGround(20, -10)));
    device_->Run(10, kDt);
    // Some 40 m from where ten frames of walking can have taken the agent, so a jump back could
    // not be mistaken for a step.
    const Vector3 teleport = OnGround(10, 20);
    a.transform().SetPosition(teleport);
    device_->Step(kDt);
    // The allowance covers one frame of walking on: even at 4 m/s that is only 0.08 m.
    EXPECT_LT(Flat(a.transform().position(), teleport), 0.2f)
        << "no jump back to where the crowd had it";
    // The move changes where the agent stands, not where it is going, so it still arrives without
    // being told again.
    EXPECT_TRUE(WalkUntilArrived(a, 20));
}

TEST_F(NavScene, DestinationOffTheMeshIsRefusedAndTheOldOneKept) {
    NavAgent& a = Agent(OnGround(0, 0));
    device_->Step(kDt);
    ASSERT_TRUE(a.SetDestination(OnGround(10, 0)));
    // Read back from the agent rather than taken from the argument, so the comparison holds even
    // if the accepted point was shifted onto the mesh.
    const Vector3 kept = a.destination();
    EXPECT_FALSE(a.SetDestination({500, 0, 500}));
    // NaN needs its own case because every ordered comparison with it is false, so a range check
    // can let it by depending on how it is written.
    EXPECT_FALSE(a.SetDestination({NAN, 0, 0}));
    EXPECT_EQ(a.destination(), kept);
}

TEST_F(NavScene, AgentFarFromTheMeshIsNotPlacedAndSaysSo) {
    NavAgent& a = Agent({0, 50, 0});
    device_->Step(kDt);
    EXPECT_FALSE(a.isOnNavMesh());
    EXPECT_EQ(world_->agentCount(), 0);
    EXPECT_EQ(device_->log().Count(LogLevel::Warning,
                                   "NavAgent on 'agent' is not close enough to the nav mesh"),
              1);
    // Moving the object is enough: the agent tries again in a later step, with no need to add or
    // enable it anew.
    a.transform().SetPosition(OnGround(0, 0));
    device_->Step(kDt);
    EXPECT_TRUE(a.isOnNavMesh());
}

TEST_F(NavScene, AgentsOutOfSightOfEveryViewpointStillWalkToWhereTheyGo) {
    NavAgent& near = Agent(OnGround(-20, -20));
    NavAgent& far = Agent(OnGround(20, 20));
    device_->Step(kDt);
    EXPECT_TRUE(world_->IsSeen(near) && world_->IsSeen(far)) << "no viewpoints: all are seen";
    // Two viewpoints of different reach: the far agent is out of both.
    const NavViewpoint eyes[] = {{OnGround(-25, -25) + Vector3(0, 1.6f, 0), 20},
                                 {OnGround(-25, 25), 40}};
    // In plan, the near agent is 7 m from the first viewpoint, within its 20. The far one is 64 m
    // from it and 45 m from the second, which reaches 40; its walk to z = 8 takes it to 48 m from
    // the second, so it stays unseen throughout.
    world_->SetViewpoints(eyes);
    ASSERT_TRUE(near.SetDestination(OnGround(-10, -20)));
    ASSERT_TRUE(far.SetDestination(OnGround(20, 8)));
    device_->Step(kDt);
    EXPECT_TRUE(world_->IsSeen(near));
    EXPECT_FALSE(world_->IsSeen(far));
    EXPECT_TRUE(WalkUntilArrived(far, 10));
    EXPECT_LT(Flat(far.transform().position(), OnGround(20, 8)), 0.5f);
    // A viewpoint coming near (a player walking up) sees it at the next step.
    const NavViewpoint closer[] = {{OnGround(15, 0), 30}};
    // The far agent is now about 9 m away and inside the reach of 30. The near one is at least 32
    // m away even at its destination, so the two swap roles.
    world_->SetViewpoints(closer);
    device_->Step(kDt);
    EXPECT_TRUE(world_->IsSeen(far));
    EXPECT_FALSE(world_->IsSeen(near));
}

/// A crowd with room for three.
class SmallCrowd : public NavScene {
  protected:
    // The limit is set first because the base SetUp hands crowdDesc_ to the nav world.
    void SetUp() override {
        crowdDesc_.maxAgents = 3;
        NavScene::SetUp();
    }
};

TEST_F(SmallCrowd, AgentsPastTheCrowdsRoomWaitWithOneLineAndGetInWhenOneLeaves) {
    std::vector<NavAgent*> agents;
    // Five agents 4 m apart, from x = -8 to x = 8: three fill the crowd and two are left waiting.
    for (int i = 0; i < 5; ++i) agents.push_back(&Agent(OnGround(-8.0f + 4.0f * i, 0)));
    for (int f = 0; f < 50; ++f) device_->Step(kDt);
    EXPECT_EQ(world_->agentCount(), 3);
    EXPECT_EQ(std::count_if(agents.begin(), agents.end(),
                            [](const NavAgent* a) { return a->isOnNavMesh(); }),
              3);
    EXPECT_EQ(LinesStartingWith(LogLevel::Error, "nav crowd is full"), 1) << "not one a frame";
    // One leaves: a waiting agent takes its place, and the other still waits, unannounced.
    const auto in = std::find_if(agents.begin(), agents.end(),
                                 [](const NavAgent* a) { return a->isOnNavMesh(); });
    // The pointer is taken out of the list as well, so later searches do not touch the destroyed
    // agent. Four remain for three places.
    scene().Destroy((*in)->gameObject());
    agents.erase(in);
    for (int f = 0; f < 50; ++f) device_->Step(kDt);
    EXPECT_EQ(world_->agentCount(), 3);
    EXPECT_EQ(LinesStartingWith(LogLevel::Error, "nav crowd is full"), 1);
    // Two leave: everyone is in, and a crowd that fills up later says so again.
    for (int k = 0; k < 2; ++k) {
        // No step runs between the two removals, so it is the erase that makes the second search
        // find a different agent.
        const auto it = std::find_if(agents.begin(), agents.end(),
                                     [](const NavAgent* a) { return a->isOnNavMesh(); });
        scene().Destroy((*it)->gameObject());
        agents.erase(it);
    }
    device_->Run(2, kDt);  // gone at the end of the first frame, the waiting one in the next
    EXPECT_EQ(world_->agentCount(), 2);
    // The crowd has one free place: one of these two takes it and the other finds it full. Having
    // had room in between, the crowd reports it a second time.
    Agent(OnGround(8, 8));
    Agent(OnGround(-8, 8));
    device_->Step(kDt);
    EXPECT_EQ(world_->agentCount(), 3);
    EXPECT_EQ(LinesStartingWith(LogLevel::Error, "nav crowd is full"), 2);
}

/// A crowd asked to hold no agent at all.
class NoRoomCrowd : public NavScene {
  protected:
    void SetUp() override {
        // Zero is below the least the crowd accepts; the world raises it to one while it is being
        // set up, so the warning is already logged when the test starts.
        crowdDesc_.maxAgents = 0;
        NavScene::SetUp();
    }
};

TEST_F(NoRoomCrowd, ACrowdOfFewerThanOneIsRaisedToOneWithAWarning) {
    EXPECT_EQ(LinesStartingWith(LogLevel::Warning, "nav crowd: 0 agents at most raised to 1"), 1);
    Agent(OnGround(-8, 0));
    Agent(OnGround(8, 0));
    device_->Run(5, kDt);
    // Two agents ask and one gets in, so the raised limit is the one in force.
    EXPECT_EQ(world_->agentCount(), 1);
}

// The agent's centre never comes nearer an enabled obstacle than the two radii; with the
// obstacle switched off it walks straight through where it stood.
TEST_F(NavScene, AgentsGoAroundEnabledObstaclesOnly) {
    struct Case {
        const char* what;
        bool enabled;
        int placedAfterFrames;  // 0: before the agent sets off
    };
    const Case cases[] = {{"enabled from the start", true, 0},
                          {"placed in front of a walking agent", true, 60},
                          {"disabled", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Vector3 centre = OnGround(0, 0);
        NavObstacle& ob = Obstacle(centre, 1.5f);
        // For the late case the obstacle exists from the start but its object is inactive, so the
        // agent sets off with the ground still open.
        ob.gameObject().SetActive(c.placedAfterFrames == 0);
        ob.SetEnabled(c.enabled);
        // From z = 0.3 to z = -0.3 the straight line runs exactly through the obstacle's centre:
        // an enabled one forces a detour, and a disabled one is walked over.
        NavAgent& a = Agent(OnGround(-20, 0.3f));
        device_->Step(kDt);
        ASSERT_TRUE(a.SetDestination(OnGround(20, -0.3f)));
        float nearest = INFINITY;
        int frame = 0;
        const bool arrived = WalkUntilArrived(a, 30, [&] {
            // Frame 60 is 1.2 s into the walk, so the agent already has a path when the ground
            // under it is taken away.
            if (++frame == c.placedAfterFrames) ob.gameObject().SetActive(true);
            if (ob.isActiveAndEnabled() || !c.enabled)
                nearest = std::min(nearest, Flat(a.transform().position(), centre));
        });
        EXPECT_TRUE(arrived);
        if (c.enabled) {
            EXPECT_TRUE(ob.carved());
            EXPECT_GE(nearest, ob.radius + a.radius);
        } else {
            EXPECT_FALSE(ob.carved());
            // Nearer than 1 m to the centre is well inside the 1.5 m radius, so the agent did
            // cross where the cylinder would have been.
            EXPECT_LT(nearest, 1.0f);
        }
        scene().Destroy(a.gameObject());
        scene().Destroy(ob.gameObject());
        // Lets both removals take effect, so the next case starts on whole ground.
        device_->Step(kDt);
    }
}

TEST_F(NavScene, ObstacleIsCarvedAgainWhereItWasMovedAndGivesTheGroundBackWhenDisabled) {
    const Vector3 first = OnGround(-8, 8), second = OnGround(8, -8);
    NavObstacle& ob = Obstacle(first, 1.0f);
    device_->Step(kDt);
    // The search reaches 0.3 m and the hole is at least 1 m in radius, so nothing walkable is
    // found from its middle.
    EXPECT_FALSE(world_->SamplePosition(first, 0.3f));
    ob.transform().SetPosition(second);
    device_->Step(kDt);
    // Both ends are checked: a move has to give back the old ground as well as take the new.
    EXPECT_TRUE(world_->SamplePosition(first, 0.3f));
    EXPECT_FALSE(world_->SamplePosition(second, 0.3f));
    ob.SetEnabled(false);
    device_->Step(kDt);
    EXPECT_TRUE(world_->SamplePosition(second, 0.3f));
    EXPECT_EQ(world_->mesh().obstacleCount(), 0);
}

TEST_F(NavScene, ACylinderTurnedAboutItsObjectIsCarvedWhereItsMiddleWentAndNowhereElse) {
    // Its middle 4 m off the object's origin (a box tumbling carries it about): a quarter turn
    // of the object takes the cylinder from the east of the origin to its south.
    const Vector3 origin = OnGround(0, 0);
    NavObstacle& ob = Obstacle(origin, 1.0f);
    ob.center = {4, 1, 0};
    ob.transform().SetPosition(origin);
    device_->Run(2, kDt);
    const Vector3 east = OnGround(4, 0), south = OnGround(0, -4);
    ASSERT_FALSE(world_->SamplePosition(east, 0.3f));
    // A yaw of 90 turns the object's +x towards -z, which takes the middle from (4, 0) to (0, -4)
    // while the object itself stays put.
    ob.transform().SetEulerAngles({0, 90, 0});
    device_->Step(kDt);
    EXPECT_TRUE(world_->SamplePosition(east, 0.3f));
    EXPECT_FALSE(world_->SamplePosition(south, 0.3f));
    // Turned about its own middle (no offset), it keeps the ground it took.
    ob.center = {0, 1, 0};
    ob.transform().SetPosition(south);
    device_->Step(kDt);
    EXPECT_FALSE(world_->SamplePosition(south, 0.3f));
    for (const float yaw : {120.0f, 200.0f, 330.0f}) {
        // Pitch and roll change along with the yaw, while the object's position stays at south.
        ob.transform().SetEulerAngles({35, yaw, 60});
        device_->Step(kDt);
        EXPECT_FALSE(world_->SamplePosition(south, 0.3f)) << yaw;
        EXPECT_TRUE(world_->SamplePosition(east, 0.3f)) << yaw;
    }
}

// Four agents crossing at a carved obstacle, two pairs head-on and one of them past a held
// agent: at every level of avoidance they get by without touching one another or the obstacle
// and arrive. Without avoidance they only come apart once they touch.
TEST_F(NavScene, AgentsAvoidEachOtherAndObstaclesAtEveryLevelOfAvoidance) {
    struct Case {
        const char* what;
        NavAvoidance level;
    };
    const Case cases[] = {{"high", NavAvoidance::High},
                          {"good", NavAvoidance::Good},
                          {"medium", NavAvoidance::Medium},
                          {"low", NavAvoidance::Low},
                          {"none", NavAvoidance::None}};
    std::vector<float> nearestByLevel;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NavObstacle& ob = Obstacle(OnGround(0, 0), 1.5f);
        NavAgent& held = Agent(OnGround(-6, 0));
        held.isStopped = true;
        // Each walker heads for the point opposite, its start negated, so all four lines cross at
        // the obstacle. The second component is z.
        const Vector2 from[] = {{-15, 0}, {15, 0}, {0, -15}, {0, 15}};
        std::vector<NavAgent*> walkers;
        for (const Vector2& f : from) walkers.push_back(&Agent(OnGround(f.x, f.y)));
        // Everyone joins the crowd with the default avoidance first, so the change below has to
        // reach agents already in it.
        device_->Step(kDt);
        for (size_t i = 0; i < walkers.size(); ++i) {
            walkers[i]->avoidance = c.level;  // changed once in the crowd
            ASSERT_TRUE(walkers[i]->SetDestination(OnGround(-from[i].x, -from[i].y)));
        }
        auto walking = [&] {
            return std::any_of(walkers.begin(), walkers.end(),
                               [](const NavAgent* w) { return w->hasPath(); });
        };
        float nearestAgent = INFINITY, nearestObstacle = INFINITY;
        // Stops as soon as all four have arrived, or after 2000 frames.
        for (int frame = 0; walking() && frame < static_cast<int>(40 / kDt); ++frame) {
            device_->Step(kDt);
            for (size_t i = 0; i < walkers.size(); ++i) {
                const Vector3 p = walkers[i]->transform().position();
                nearestObstacle = std::min(nearestObstacle, Flat(p, ob.transform().position()));
                nearestAgent = std::min(nearestAgent, Flat(p, held.transform().position()));
                // Starting at i + 1 measures each pair of walkers once and never one against
                // itself; the held agent was compared just above.
                for (size_t j = i + 1; j < walkers.size(); ++j)
                    nearestAgent =
                        std::min(nearestAgent, Flat(p, walkers[j]->transform().position()));
            }
        }
        EXPECT_FALSE(walking()) << "still walking after 40 s";
        // None of the agents has its radius changed, so the held one's stands for the walkers' as
        // well.
        EXPECT_GE(nearestObstacle, ob.radius + held.radius);
        // The crowd lets touching agents overlap a few centimetres before it pushes them apart.
        const float touching = 0.98f * 2 * held.radius;
        if (c.level == NavAvoidance::None) {
            // Without avoidance somebody must touch, which shows that the crossing is tight enough
            // for the other levels to mean something.
            EXPECT_LT(nearestAgent, touching);
        } else {
            EXPECT_GE(nearestAgent, touching);
        }
        nearestByLevel.push_back(nearestAgent);
        for (NavAgent* w : walkers) scene().Destroy(w->gameObject());
        scene().Destroy(held.gameObject());
        scene().Destroy(ob.gameObject());
        device_->Step(kDt);
    }
    // Each level steers its own way: the setting reaches the crowd.
    std::sort(nearestByLevel.begin(), nearestByLevel.end());
    EXPECT_EQ(std::unique(nearestByLevel.begin(), nearestByLevel.end()), nearestByLevel.end());
}

// The match forest itself: built the way the "Game" scene builds it, then one agent walks from
// the spawn clearing into the trees without touching a trunk.
TEST(ForestNavTest, AgentWalksFromTheClearingThroughTheTrees) {
    vz::test::TempDir prefs;
    Content content;
    content.AddScene("Nav", [](Scene&) {});
    Device device(content, DeviceConfig{.name = "F", .seed = 1, .preferenceFolder = prefs.path()});
    EXPECT_TRUE(device.LoadSceneNow("Nav"));
    const terrain::Forest forest = terrain::Generate(terrain::TerrainDesc{});
    NavWorld* world = AddForestNavWorld(*device.scene(), forest);
    ASSERT_NE(world, nullptr);
    // The wished-for point is about 108 m from the spawn in plan and may fall on a trunk or off
    // the ground's height, so the nearest walkable place within 20 is taken.
    const std::optional<Vector3> goal =
        world->SamplePosition(forest.spawnPoint + Vector3(90, 0, 60), 20);
    ASSERT_TRUE(goal);
    GameObject& o = device.scene()->CreateObject("walker");
    o.transform().SetPosition(forest.spawnPoint);
    NavAgent& a = o.AddComponent<NavAgent>();
    device.Step(kDt);
    ASSERT_TRUE(a.SetDestination(*goal));
    float nearestBark = INFINITY, maxOffGround = 0;
    bool arrived = false;
    // At most 60 s of walking, ended early once the path is gone.
    for (int i = 0; i < 3000 && !arrived; ++i) {
        device.Step(kDt);
        const Vector3 p = o.transform().position();
        maxOffGround = std::max(maxOffGround, std::abs(p.y - forest.ground.Height(p.x, p.z)));
        // Only trees within 3 m along both axes are measured. Taking off the trunk's radius gives
        // the distance from the agent's centre to the bark, not to the tree's middle.
        for (const terrain::Tree& t : forest.trees)
            if (std::abs(t.position.x - p.x) < 3 && std::abs(t.position.z - p.z) < 3)
                nearestBark = std::min(nearestBark, Flat(p, t.position) - t.trunkRadius);
        arrived = !a.hasPath();
    }
    EXPECT_TRUE(arrived) << a.remainingDistance() << " m left";
    EXPECT_LT(Flat(o.transform().position(), *goal), 0.2f);
    EXPECT_LT(maxOffGround, 1e-3f);
    EXPECT_GT(nearestBark, 0.3f) << "walked into a trunk";
    // The size is tested first, since && then skips the index into an empty log. The line expected
    // is the very first of the device's log.
    EXPECT_TRUE(device.log().lines().size() > 0 &&
                device.log().lines()[0].text.starts_with("nav mesh: "));
}

}  // namespace
}  // namespace vz::nav
