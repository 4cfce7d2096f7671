// The device's clock: game time (scaled, can stop) and real time, advanced once a frame.
#pragma once

#include <cstdint>

namespace vz {

struct Time {
    float deltaTime = 0;           ///< game seconds of this frame (real delta × timeScale, capped)
    float unscaledDeltaTime = 0;   ///< real seconds of this frame
    float timeScale = 1;           ///< 0 stops game time; routines waiting on Seconds then wait
    float fixedDeltaTime = 0.02f;  ///< physics step, 50 Hz
    float maximumDeltaTime = 0.25f;  ///< a longer frame is cut to this much game time
    double time = 0;                 ///< game seconds since the device started
    double unscaledTime = 0;         ///< real seconds since the device started
    int64_t frameCount = 0;          ///< frames begun so far; the first frame is 1

    void BeginFrame(float realDelta) {
        ++frameCount;
        unscaledDeltaTime = realDelta;
        unscaledTime += realDelta;
        deltaTime = (realDelta < maximumDeltaTime ? realDelta : maximumDeltaTime) * timeScale;
        time += deltaTime;
    }
};

}  // namespace vz
