/*
 * Drives coroutines by recording what each run waits for and resuming its innermost frame when
 * that is due. An awaiter stores the leaf frame and calls Wait; ResumeTimed and ResumeEndOfFrame
 * later pick the due states and pass them to Resume. Ending a run has two stages: Release destroys
 * the frames and clears the owner, and Compact frees the state itself once no resume is on the
 * stack.
 */
#include "platform/engine/RoutineScheduler.h"

#include <algorithm>

#include "platform/engine/Component.h"
#include "platform/engine/Time.h"

namespace vz {

// ---- awaiters -------------------------------------------------------------------------------

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
    auto& p = h.promise();
    // A nested routine hands control straight back to its awaiting parent, which becomes the leaf
    // again. Only the outermost one marks the run as finished, and the no-op handle then returns
    // control to Resume.
    if (p.continuation) {
        p.state->leaf = p.continuation;
        return p.continuation;
    }
    if (p.state) RoutineScheduler::Finished(*p.state);
    return std::noop_coroutine();
}

std::coroutine_handle<> Routine::await_suspend(Handle parent) noexcept {
    auto& child = h_.promise();
    // The child shares its parent's run, so a wait at any depth is recorded in the same state and
    // one Stop ends the whole chain.
    child.state = parent.promise().state;
    child.continuation = parent;
    child.state->leaf = h_;
    return h_;
}

void NextFrame::await_suspend(Routine::Handle h) const noexcept {
    auto* s = h.promise().state;
    s->leaf = h;
    s->scheduler->Wait(*s, WaitKind::NextFrame, 0);
}

void EndOfFrame::await_suspend(Routine::Handle h) const noexcept {
    auto* s = h.promise().state;
    s->leaf = h;
    s->scheduler->Wait(*s, WaitKind::EndOfFrame, 0);
}

void Seconds::await_suspend(Routine::Handle h) const noexcept {
    auto* s = h.promise().state;
    s->leaf = h;
    s->scheduler->Wait(*s, WaitKind::Seconds, seconds);
}

void RealSeconds::await_suspend(Routine::Handle h) const noexcept {
    auto* s = h.promise().state;
    s->leaf = h;
    s->scheduler->Wait(*s, WaitKind::RealSeconds, seconds);
}

// ---- scheduler ------------------------------------------------------------------------------

namespace {
// Accumulated float frame times land a hair short of a whole wait; this keeps a 1 s wait at
// 50 steps of 0.02 s from slipping to the 51st.
constexpr double kWaitEpsilon = 1e-6;
}  // namespace

RoutineScheduler::~RoutineScheduler() {
    for (auto& s : states_) {
        if (s->owner) {
            // Components keep raw pointers to these states, so they are unlinked before the states
            // are freed.
            auto& list = s->owner->routines_;
            list.erase(std::remove(list.begin(), list.end(), s.get()), list.end());
        }
    }
    states_.clear();
}

RoutineId RoutineScheduler::Start(Component& owner, Routine routine) {
    if (!routine.valid()) return 0;
    auto state = std::make_unique<RoutineState>();
    RoutineState& s = *state;
    s.id = nextId_++;
    s.owner = &owner;
    s.scheduler = this;
    s.leaf = routine.handle();
    // Must be set before the first resume, because the awaiters reach the scheduler through the
    // promise.
    routine.handle().promise().state = &s;
    s.top = std::move(routine);
    states_.push_back(std::move(state));
    owner.routines_.push_back(&s);
    const RoutineId id = s.id;
    Resume(s);
    // A routine may start another from its own body; the outer Resume still holds a reference to
    // its state then, so freeing waits until the depth is back to zero.
    if (resumeDepth_ == 0 && dirty_) Compact();
    // `s` may be gone after compaction; only the id is returned.
    for (RoutineState* live : owner.routines_)
        if (live->id == id) return id;
    return 0;
}

void RoutineScheduler::Wait(RoutineState& s, WaitKind kind, float seconds) {
    s.wait = kind;
    // Frame and pass are noted so that a wait cannot end in the same frame, or the same
    // end-of-frame pass, in which it began.
    s.frame = time_.frameCount;
    s.endOfFramePass = endOfFramePass_;
    s.until = (kind == WaitKind::RealSeconds ? time_.unscaledTime : time_.time) + seconds;
}

void RoutineScheduler::Finished(RoutineState& s) { s.finished = true; }

void RoutineScheduler::Release(RoutineState& s, bool& dirty) {
    if (!s.owner) return;
    auto& list = s.owner->routines_;
    list.erase(std::remove(list.begin(), list.end(), &s), list.end());
    // A null owner marks the state as dead for the resume loops and for Compact. It is cleared
    // before the frames go, so the state already counts as dead while their locals are destroyed.
    s.owner = nullptr;
    s.top = Routine();  // destroys the outer frame and, through it, every nested one
    dirty = true;
}

void RoutineScheduler::Resume(RoutineState& s) {
    s.wait = WaitKind::None;
    s.running = true;
    ++resumeDepth_;
    s.leaf.resume();
    --resumeDepth_;
    s.running = false;
    // A stop requested from inside the routine takes effect here, once it has suspended or ended.
    if (s.finished || s.cancelled) Release(s, dirty_);
}

void RoutineScheduler::Stop(Component& owner, RoutineId id) {
    // Iterates over a copy, since Release erases from the owner's list.
    for (RoutineState* s : std::vector<RoutineState*>(owner.routines_)) {
        if (s->id != id) continue;
        if (s->running) {
            s->cancelled = true;
        } else {
            Release(*s, dirty_);
        }
    }
}

void RoutineScheduler::StopAll(Component& owner) {
    for (RoutineState* s : std::vector<RoutineState*>(owner.routines_)) {
        if (s->running) {
            s->cancelled = true;
        } else {
            Release(*s, dirty_);
        }
    }
}

void RoutineScheduler::ResumeTimed() {
    // Runs started during the loop lie past n and are left for a later pass. States are held by
    // pointer, so s stays valid when the vector grows.
    const size_t n = states_.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineState& s = *states_[i];
        if (!s.owner || s.running || s.finished || s.cancelled) continue;
        if (time_.frameCount <= s.frame) continue;  // never resume in the frame the wait began
        bool due = false;
        switch (s.wait) {
            case WaitKind::NextFrame:
                due = true;
                break;
            case WaitKind::Seconds:
                due = time_.time + kWaitEpsilon >= s.until;
                break;
            case WaitKind::RealSeconds:
                due = time_.unscaledTime + kWaitEpsilon >= s.until;
                break;
            default:
                break;
        }
        if (due) Resume(s);
    }
    if (resumeDepth_ == 0 && dirty_) Compact();
}

void RoutineScheduler::ResumeEndOfFrame() {
    // The counter rises before the loop: in pass 7, a wait begun earlier carries 6 or less and
    // resumes, while one begun during the pass carries 7 and waits for pass 8.
    const uint64_t pass = ++endOfFramePass_;
    const size_t n = states_.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineState& s = *states_[i];
        if (!s.owner || s.running || s.finished || s.cancelled) continue;
        if (s.wait == WaitKind::EndOfFrame && s.endOfFramePass < pass) Resume(s);
    }
    if (resumeDepth_ == 0 && dirty_) Compact();
}

void RoutineScheduler::Compact() {
    states_.erase(std::remove_if(states_.begin(), states_.end(),
                                 [](const auto& s) { return s->owner == nullptr; }),
                  states_.end());
    dirty_ = false;
}

size_t RoutineScheduler::live() const {
    return static_cast<size_t>(std::count_if(states_.begin(), states_.end(),
                                             [](const auto& s) { return s->owner != nullptr; }));
}

}  // namespace vz
