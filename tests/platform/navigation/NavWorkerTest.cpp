// The crowd's steps on a worker thread: agents move exactly as they do with the steps taken in
// the Navigation phase, through destinations, holds, teleports, carving, agents coming and going
// and questions asked of an agent while a step is in flight.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "NavTestTerrain.h"
#include "TempDir.h"
#include "platform/engine/Device.h"
#include "platform/navigation/NavAgent.h"
#include "platform/navigation/NavMesh.h"
#include "platform/navigation/NavObstacle.h"
#include "platform/navigation/NavWorld.h"

namespace vz::nav {
namespace {

// Plays one scripted scene twice, once asking for steps on the worker and once for steps in the
// phase, and demands identical bits from both. Play builds the device, ground, crowd and obstacle
// afresh, applies the script by frame number and records into a Story. The time step, seed and
// script are fixed, so the stepping mode is the only input that differs between the runs.
constexpr float kDt = 0.02f;

/// Every agent's position, frame after frame, as bits; plus what the questions answered.
struct Story {
    // Kept as integers so that comparison is exact: a NaN equals the same NaN, and 0.0 differs
    // from -0.0.
    std::vector<uint32_t> bits;
    void Add(float f) {
        uint32_t b;
        std::memcpy(&b, &f, sizeof b);
        bits.push_back(b);
    }
    void Add(const Vector3& v) {
        Add(v.x);
        Add(v.y);
        Add(v.z);
    }
};

Story Play(bool worker, bool* usedWorker) {
    vz::test::TempDir prefs;
    Content content;
    content.AddScene("Nav", [](Scene&) {});
    Device device(content, DeviceConfig{.name = "W", .seed = 1, .preferenceFolder = prefs.path()});
    EXPECT_TRUE(device.LoadSceneNow("Nav"));
    Scene& scene = *device.scene();
    const terrain::HeightField ground = test::Ground(64, 1.5f);
    auto on = [&](float x, float z) { return Vector3(x, ground.Height(x, z), z); };
    auto mesh = NavMesh::Build(test::Geometry(ground), test::TestDesc());
    // The callback holds the ground by reference, so the ground has to live through the last step.
    mesh->SetSurfaceHeight([&](float x, float z) { return ground.Height(x, z); });
    NavCrowdDesc desc;
    desc.stepOnWorker = worker;
    NavWorld& world = scene.AddSystem<NavWorld>(scene, std::move(mesh), desc);
    *usedWorker = world.stepsOnWorker();

    std::vector<NavAgent*> agents;
    auto add = [&](float x, float z) {
        GameObject& o = scene.CreateObject("agent");
        o.transform().SetPosition(on(x, z));
        agents.push_back(&o.AddComponent<NavAgent>());
        return agents.back();
    };
    // Enough agents for the steps to go to the worker.
    for (int i = 0; i < 20; ++i) add(-24.0f + 2.5f * static_cast<float>(i), i % 2 ? -15.0f : 15.0f);
    device.Step(kDt);
    // Each goal is the start mirrored through the origin: agent 0 goes from (-24, 15) to (24,
    // -15). The straight lines all cross at the centre, where the rock stands, so agents meet both
    // each other and the obstacle.
    for (size_t i = 0; i < agents.size(); ++i)
        agents[i]->SetDestination(on(24.0f - 2.5f * static_cast<float>(i), i % 2 ? 15.0f : -15.0f));

    GameObject& rock = scene.CreateObject("rock");
    rock.transform().SetPosition(on(0, 0));
    NavObstacle& obstacle = rock.AddComponent<NavObstacle>();
    obstacle.radius = 2;
    obstacle.SetEnabled(false);

    Story story;
    for (int frame = 0; frame < 240; ++frame) {
        // Changes are made before the frame's step, so both runs see them at the same point.
        switch (frame) {
            case 20:
                agents[1]->isStopped = true;
                break;
            case 45:
                agents[1]->isStopped = false;
                break;
            case 30:
                obstacle.SetEnabled(true);
                break;
            case 40:
                for (size_t i = 0; i < agents.size(); i += 2) agents[i]->SetDestination(on(0, 25));
                break;
            case 50:
                agents[3]->transform().SetPosition(on(-25, 0));
                break;
            case 60:
                rock.transform().SetPosition(on(5, 5));
                break;
            case 70:
                // The newcomer gets its destination before it has lived through a single step,
                // unlike the first twenty.
                add(25, 25)->SetDestination(on(-25, -25));
                break;
            case 80:
                scene.Destroy(agents[5]->gameObject());
                // The pointer has to leave the list along with its object, because the recording
                // loop below dereferences each entry. Later agents move down one place, but the
                // indices used afterwards, 2 and 4, lie before the gap.
                agents.erase(agents.begin() + 5);
                break;
            case 90:
                obstacle.SetEnabled(false);
                break;
            case 100:
                agents[2]->ResetPath();
                break;
            case 110:
                agents[4]->speed = 6;
                break;
            default:
                break;
        }
        // Questions in the middle of a frame, before the next step is due.
        if (frame % 7 == 0) {
            story.Add(agents[0]->velocity());
            story.Add(agents[0]->remainingDistance());
            story.Add(agents[0]->pathPending() ? 1.0f : 0.0f);
        }
        device.Step(kDt);
        // With 20 agents a frame adds 60 values, and 63 in frames 70 to 79 while there are 21.
        // With 5 more in each of the 35 question frames, a run records 14605.
        for (NavAgent* a : agents) story.Add(a->transform().position());
    }
    return story;
}

TEST(NavWorkerTest, AgentsMoveTheSameWhetherStepsRunOnTheWorkerOrInThePhase) {
    // Both flags start at the opposite of what the run should report, so a value that was never
    // written cannot pass for a result.
    bool onWorker = false, inPhase = true;
    const Story a = Play(true, &onWorker);
    const Story b = Play(false, &inPhase);
    EXPECT_FALSE(inPhase);
    if (!onWorker) GTEST_SKIP() << "this process may use one core only: no worker to compare";
    // Equal lengths are required first, since the loop reads both stories with one index.
    ASSERT_EQ(a.bits.size(), b.bits.size());
    size_t differ = 0;
    // Differences are counted instead of reported singly, as one early deviation could otherwise
    // print thousands of failures.
    for (size_t i = 0; i < a.bits.size(); ++i) differ += a.bits[i] != b.bits[i];
    EXPECT_EQ(differ, 0u) << "of " << a.bits.size() << " values";
    // And the agents did walk.
    EXPECT_NE(a.bits.front(), a.bits.back());
}

}  // namespace
}  // namespace vz::nav
