// A device with an empty scene for physics tests, and shorthands for placing colliders.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TempDir.h"
#include "platform/engine/Device.h"
#include "platform/physics/PhysicsWorld.h"

namespace vz::physics::test {

struct PhysicsScene {
    vz::test::TempDir prefs;
    Content content;
    std::unique_ptr<Device> device;

    PhysicsScene() {
        content.AddScene("Test", [](Scene&) {});
        device = std::make_unique<Device>(
            content, DeviceConfig{.name = "P", .seed = 1, .preferenceFolder = prefs.path()});
        EXPECT_TRUE(device->LoadSceneNow("Test"));
    }
    Scene& scene() { return *device->scene(); }
    PhysicsWorld& world() { return PhysicsWorld::Of(scene()); }

    /// An active object at `position` on `layer`.
    GameObject& Object(const std::string& name, const Vector3& position, int layer = 0) {
        GameObject& o = scene().CreateObject(name);
        o.transform().SetPosition(position);
        o.SetLayer(layer);
        return o;
    }
    /// Frames of 20 ms: one fixed step each.
    void Frames(int n) { device->Run(n, 0.02f); }
};

}  // namespace vz::physics::test
