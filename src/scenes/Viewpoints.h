// Where this device's pictures of a match can be taken from: the local player's eyes, the
// partner (for good measure), the loading screen's camera and every placed camera. Model
// animation asks it whether a model could show this frame at all, so that the parts of one
// nobody can see are left where they are until someone could.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneSystem.h"

namespace vz {
class GameController;
}

namespace vz::scenes {

class Viewpoints : public SceneSystem {
  public:
    explicit Viewpoints(Scene& scene) : scene_(scene) {}
    /// The scene's viewpoints, made on first use.
    static Viewpoints& Of(Scene& scene);

    /// Metres beyond a viewpoint's own position that its camera may sit (eye height, a placed
    /// camera's lens on its stand).
    static constexpr float kEyeMargin = 5;

    /// Something within `radius` metres of `point` may be drawn this frame: it is short of the
    /// fog end (plus kEyeMargin) from some viewpoint. Always true when that cannot be ruled out:
    /// fog off, or no match with a local player in this scene. Past the fog end the renderer
    /// draws nothing of a model (a picture there is the fog's colour whatever the pose).
    bool MaySee(const Vector3& point, float radius);

  private:
    void Refresh();

    Scene& scene_;
    int64_t frame_ = -1;  // the frame the points were gathered in
    Ref<GameController> game_;
    bool anywhere_ = true;  // nothing can be ruled out this frame
    float reach_ = 0;       // the fog end plus kEyeMargin, metres
    std::vector<Vector3> points_;
};

}  // namespace vz::scenes
