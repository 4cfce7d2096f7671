/*
 * Collects input events in a queue and turns them once per frame into the touches, keys, buttons
 * and mouse motion that the getters report. In the Input phase OnPhase takes the queue, BeginFrame
 * clears what belonged to the last frame, Apply replays the events in order, and the touch deltas
 * come last. Along the way fingers and the left mouse button are passed to the current scene's UI
 * as pointers. Screen size and cursor lock skip the queue and act at once. touches_ and
 * frameStart_ run in parallel, so an entry added to one needs its partner in the other.
 */
#include "platform/input/InputService.h"

#include <algorithm>

#include "platform/engine/Device.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/PointerHandler.h"

namespace vz::input {

namespace {

// Shortens v to length max and keeps its direction; shorter vectors come back unchanged. With max
// 1, (1, 1) has length 1.414 and becomes about (0.707, 0.707).
Vector2 ClampLength(const Vector2& v, float max) {
    const float l = glm::length(v);
    return l > max && l > 0 ? v * (max / l) : v;
}

// Looked up afresh at each use, since the scene can change between calls. Without a scene the
// result is nullptr, and input state is still tracked while the UI calls are skipped.
ui::EventSystem* SceneUi(const Device& d) {
    Scene* s = d.scene();
    return s ? &ui::EventSystem::Of(*s) : nullptr;
}

}  // namespace

InputService* InputService::Of(const Device& device) { return device.GetService<InputService>(); }

void InputService::FingerDown(int id, const Vector2& p) {
    queue_.push_back({.kind = Event::FingerDown, .id = id, .position = p});
}
void InputService::FingerMove(int id, const Vector2& p) {
    queue_.push_back({.kind = Event::FingerMove, .id = id, .position = p});
}
void InputService::FingerUp(int id) { queue_.push_back({.kind = Event::FingerUp, .id = id}); }
void InputService::CancelFingers() { queue_.push_back({.kind = Event::CancelFingers}); }
void InputService::MouseMove(const Vector2& p, const Vector2& motion) {
    queue_.push_back({.kind = Event::MouseMove, .position = p, .motion = motion});
}
void InputService::MouseButtonDown(MouseButton b) {
    queue_.push_back({.kind = Event::Button, .button = b, .down = true});
}
void InputService::MouseButtonUp(MouseButton b) {
    queue_.push_back({.kind = Event::Button, .button = b, .down = false});
}
void InputService::KeyDown(Key k) {
    queue_.push_back({.kind = Event::KeyChange, .key = k, .down = true});
}
void InputService::KeyUp(Key k) {
    queue_.push_back({.kind = Event::KeyChange, .key = k, .down = false});
}
void InputService::TypeText(std::string utf8) {
    queue_.push_back({.kind = Event::Text, .text = std::move(utf8)});
}

void InputService::SetScreenSize(const Vector2& pixels) {
    // Written as a negated test so that NaN is refused along with sizes below one pixel. The last
    // good size stays in screen_ for scenes loaded later.
    if (!(pixels.x >= 1 && pixels.y >= 1)) return;
    screen_ = pixels;
    if (ui::EventSystem* ui = SceneUi(device_)) ui->SetScreenSize(pixels);
}

void InputService::SetCursorLocked(bool locked) {
    if (locked == cursorLocked_) return;
    // Once locked, the mouse no longer starts UI presses, so one still held is ended here at the
    // last known position. The flag is cleared first, so the later button release does not send a
    // second PointerUp.
    if (locked && mousePointerDown_) {
        mousePointerDown_ = false;
        if (ui::EventSystem* ui = SceneUi(device_))
            ui->PointerUp(ui::kMousePointerId, mousePosition_);
    }
    cursorLocked_ = locked;
}

void InputService::OnSceneLoaded(Scene& scene) {
    ui::EventSystem::Of(scene).SetScreenSize(screen_);
    mousePointerDown_ = false;  // the old scene's UI went with it
}

// The pointer is into touches_, which BeginFrame rebuilds, so it must not be kept past the frame.
// Touches that ended or were cancelled this frame are still found.
const Touch* InputService::touch(int fingerId) const {
    for (const Touch& t : touches_)
        if (t.fingerId == fingerId) return &t;
    return nullptr;
}

Touch* InputService::FindTouch(int fingerId) {
    for (Touch& t : touches_)
        if (t.fingerId == fingerId) return &t;
    return nullptr;
}

void InputService::OnPhase(Phase phase) {
    if (phase != Phase::Input) return;
    BeginFrame();
    // Handlers may feed more input (a bot reacting to a click); that waits for the next frame.
    std::vector<Event> events = std::move(queue_);
    // A moved-from vector has no guaranteed contents; clearing it makes sure no event is applied
    // twice.
    queue_.clear();
    for (const Event& e : events) Apply(e);
    // The delta is the net movement since the frame began, however many moves were applied: from
    // (100, 50) through (130, 50) to (120, 50) gives (20, 0).
    for (size_t i = 0; i < touches_.size(); ++i)
        touches_[i].deltaPosition = touches_[i].position - frameStart_[i];
}

void InputService::BeginFrame() {
    std::vector<Touch> kept;
    // Finished touches are dropped here rather than when they end, so that readers see the Ended
    // or Canceled phase for one frame.
    for (const Touch& t : touches_)
        if (t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) kept.push_back(t);
    touches_ = std::move(kept);
    frameStart_.clear();
    for (Touch& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {0, 0};
        frameStart_.push_back(t.position);
    }
    // Only the pressed and released marks are cleared; keys_ and buttons_ carry over, so a held
    // key stays held without new events.
    keysDown_.fill(false);
    keysUp_.fill(false);
    buttonsDown_.fill(false);
    mouseMotion_ = {0, 0};
    // Look input that bots add during a frame gathers in pendingBotLook_ and is handed over whole
    // at the next frame, then reset so that it counts once.
    botLook_ = pendingBotLook_;
    pendingBotLook_ = {0, 0};
}

void InputService::ApplyFinger(const Event& e) {
    ui::EventSystem* ui = SceneUi(device_);
    Touch* t = FindTouch(e.id);
    const bool live = t && t->phase != TouchPhase::Ended && t->phase != TouchPhase::Canceled;
    switch (e.kind) {
        case Event::FingerDown:
            // A press of a finger already down is replayed as a move, so the UI does not get a
            // second PointerDown without a PointerUp between.
            if (live)
                return ApplyFinger({.kind = Event::FingerMove, .id = e.id, .position = e.position});
            if (t) {
                // Lifted and put down again within one frame: a fresh touch.
                t->phase = TouchPhase::Began;
                t->position = e.position;
            } else {
                // A new touch starts from where it landed, so its first delta covers only movement
                // after the press.
                touches_.push_back({e.id, e.position, {0, 0}, TouchPhase::Began});
                frameStart_.push_back(e.position);
            }
            if (ui) ui->PointerDown(e.id, e.position);
            return;
        case Event::FingerMove:
            if (!live) return;
            // A touch that began this frame keeps Began even if it also moved, so readers do not
            // miss its start.
            if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
            t->position = e.position;
            if (ui) ui->PointerMove(e.id, e.position);
            return;
        case Event::FingerUp:
            if (!live) return;
            t->phase = TouchPhase::Ended;
            // A lift event carries no position, so the last known one is used.
            if (ui) ui->PointerUp(e.id, t->position);
            return;
        default:
            return;
    }
}

void InputService::Apply(const Event& e) {
    ui::EventSystem* ui = SceneUi(device_);
    switch (e.kind) {
        case Event::FingerDown:
        case Event::FingerMove:
        case Event::FingerUp:
            ApplyFinger(e);
            return;
        case Event::CancelFingers:
            for (Touch& touch : touches_)
                if (touch.phase != TouchPhase::Ended) touch.phase = TouchPhase::Canceled;
            if (ui) ui->CancelPointers();  // nothing held is clicked
            mousePointerDown_ = false;
            return;
        case Event::MouseMove:
            mousePosition_ = e.position;
            // Several moves in one frame add up their motion, while the position simply takes the
            // latest.
            mouseMotion_ += e.motion;
            if (ui && mousePointerDown_) ui->PointerMove(ui::kMousePointerId, e.position);
            return;
        case Event::Button:
            if (e.button >= MouseButton::Count) return;
            // Only the first press in a frame is recorded. In a quick press, release and press
            // again, downAt_ keeps the place of the first one.
            if (e.down && !buttons_[Index(e.button)] && !buttonsDown_[Index(e.button)]) {
                buttonsDown_[Index(e.button)] = true;
                downAt_[Index(e.button)] = mousePosition_;
            }
            buttons_[Index(e.button)] = e.down;
            if (e.button != MouseButton::Left || !ui) return;
            if (e.down && MouseIsPointer() && !mousePointerDown_) {
                mousePointerDown_ = true;
                ui->PointerDown(ui::kMousePointerId, mousePosition_);
            } else if (!e.down && mousePointerDown_) {
                // The release follows mousePointerDown_, not the lock state, so PointerUp is sent
                // only for a press the UI was given.
                mousePointerDown_ = false;
                ui->PointerUp(ui::kMousePointerId, mousePosition_);
            }
            return;
        case Event::KeyChange: {
            if (e.key >= Key::Count) return;
            const size_t i = Index(e.key);
            // A repeated KeyDown for a held key sets no new pressed mark, but it does reach
            // Backspace and Submit below each time.
            if (e.down && !keys_[i]) keysDown_[i] = true;
            if (!e.down && keys_[i]) keysUp_[i] = true;
            keys_[i] = e.down;
            if (e.down && ui) {
                if (e.key == Key::Backspace) ui->Backspace();
                if (e.key == Key::Enter) ui->Submit();
            }
            return;
        }
        case Event::Text:
            if (ui) ui->TypeText(e.text);
            return;
    }
}

// Opposite keys cancel out, and W together with Up still counts once. W and D give (1, 1), clamped
// to about (0.707, 0.707) so that diagonals are no faster.
Vector2 InputService::keyboardMove() const {
    Vector2 v{0, 0};
    if (GetKey(Key::W) || GetKey(Key::Up)) v.y += 1;
    if (GetKey(Key::S) || GetKey(Key::Down)) v.y -= 1;
    if (GetKey(Key::D) || GetKey(Key::Right)) v.x += 1;
    if (GetKey(Key::A) || GetKey(Key::Left)) v.x -= 1;
    return ClampLength(v, 1);
}

// The button is tested as it stands after all events, so motion in the frame that ends with the
// right button up is not counted.
Vector2 InputService::mouseLook() const {
    return cursorLocked_ || GetMouseButton(MouseButton::Right) ? mouseMotion_ : Vector2(0, 0);
}

}  // namespace vz::input
