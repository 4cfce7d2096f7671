// Owns every running routine of a scene and resumes them at their points of the frame.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/Routine.h"

namespace vz {

class Component;
struct Time;

enum class WaitKind : uint8_t { None, NextFrame, EndOfFrame, Seconds, RealSeconds };

struct RoutineState {
    RoutineId id = 0;
    Component* owner = nullptr;
    RoutineScheduler* scheduler = nullptr;
    Routine top;                   ///< owns the outermost coroutine frame
    std::coroutine_handle<> leaf;  ///< the innermost frame, the one to resume
    WaitKind wait = WaitKind::None;
    int64_t frame = 0;            ///< frame in which the wait began
    uint64_t endOfFramePass = 0;  ///< end-of-frame pass in which the wait began
    double until = 0;             ///< wake time for Seconds / RealSeconds
    bool running = false;         ///< inside resume(): destroying it now would be unsafe
    bool finished = false;
    bool cancelled = false;
};

class RoutineScheduler {
  public:
    explicit RoutineScheduler(const Time& time) : time_(time) {}
    ~RoutineScheduler();

    /// Runs the routine at once until its first wait. Returns 0 if it finished right away.
    RoutineId Start(Component& owner, Routine routine);
    /// Ends one run of `owner` (a no-op if it already ended).
    void Stop(Component& owner, RoutineId id);
    /// Ends every run of `owner`; their frames are destroyed (later, if one is running now).
    void StopAll(Component& owner);

    /// Frame step 6: resume NextFrame, Seconds and RealSeconds waits that are due.
    void ResumeTimed();
    /// Frame step 9: resume EndOfFrame waits begun before this pass.
    void ResumeEndOfFrame();

    size_t live() const;

    // Used by the awaiters.
    void Wait(RoutineState& s, WaitKind kind, float seconds);
    static void Finished(RoutineState& s);

  private:
    void Resume(RoutineState& s);
    static void Release(RoutineState& s, bool& dirty);
    void Compact();

    const Time& time_;
    std::vector<std::unique_ptr<RoutineState>> states_;
    RoutineId nextId_ = 1;
    uint64_t endOfFramePass_ = 0;
    int resumeDepth_ = 0;
    bool dirty_ = false;
};

}  // namespace vz
