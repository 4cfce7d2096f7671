#include "platform/net/NetworkView.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/animation/Animator.h"
#include "platform/engine/Device.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/net/NetClient.h"

namespace vz::net {

NetClient* NetworkView::client() const {
    if (!client_) client_ = NetClient::Of(device());
    return client_;
}

bool NetworkView::isMine() const {
    const NetClient* c = client();
    return c == nullptr || c->IsMine(ownerId);
}

void NetworkView::OnEnable() {
    if (registered_ || viewId == 0) return;
    if (NetClient* c = client()) {
        c->Register(*this);
        registered_ = true;
    }
}

void NetworkView::OnDestroy() {
    if (!registered_) return;
    if (NetClient* c = client()) c->Unregister(*this);
    registered_ = false;
}

void NetworkView::BindHandlers() {
    handlers_.clear();
    for (const auto& comp : gameObject().components()) {
        // The one cast of the remote-call path: once per component whenever the object's
        // components change, never per call.
        auto* receiver = dynamic_cast<RpcReceiver*>(comp.get());
        if (!receiver) continue;
        if (!receiver->registered_) {
            receiver->RegisterRpcs(receiver->table_);
            receiver->registered_ = true;
        }
        for (const RpcTable::Entry& e : receiver->table_.entries()) handlers_[e.name].push_back(&e);
    }
    boundVersion_ = gameObject().componentsVersion();
    bound_ = true;
}

bool NetworkView::Dispatch(std::string_view method, const protocol::RpcArgs& args) {
    if (!bound_ || boundVersion_ != gameObject().componentsVersion()) BindHandlers();
    const std::function<void(const protocol::RpcArgs&)>* call = nullptr;
    if (const auto it = handlers_.find(method); it != handlers_.end())
        for (const RpcTable::Entry* e : it->second)
            if (e->Takes(args)) {
                call = &e->call;  // one handler per call, the first that takes these arguments
                break;
            }
    if (!call) {
        log().Error("remote call '" + std::string(method) + "' has no handler on view " +
                    std::to_string(viewId));
        return false;
    }
    // The handler may add components, or send a call that runs here at once and binds again:
    // nothing of handlers_ is touched after it.
    (*call)(args);
    return true;
}

void NetworkView::SendRpc(std::string_view method, Target target, int32_t actor,
                          protocol::RpcArgs args) {
    NetClient* c = client();
    if (c && viewId != 0 && c->inRoom()) c->SendRpc(*this, method, args, actor);
    if (target == Target::All && actor == 0) Dispatch(method, args);
}

void NetworkView::ObserveAnimator(anim::Animator& animator, std::vector<std::string> parameters) {
    struct Binding {
        Ref<anim::Animator> animator;
        std::vector<std::string> names;
        // Each name's parameter index in the graph `resolvedFor`, -1 where it has none. Worked
        // out again when the animator has another graph (it may get one, or another, later);
        // holding the graph keeps a new one from taking the old one's address.
        anim::ControllerPtr resolvedFor;
        std::vector<int> indices;
        std::vector<int32_t> values;  // a read's values, kept to spare an allocation per state
        const std::vector<int>& IndicesFor(const anim::Animator& a) {
            if (a.controller() != resolvedFor || indices.size() != names.size()) {
                resolvedFor = a.controller();
                indices.clear();
                for (const std::string& n : names)
                    indices.push_back(resolvedFor ? resolvedFor->FindParameter(n) : -1);
            }
            return indices;
        }
    };
    auto b = std::make_shared<Binding>();
    b->animator = Ref<anim::Animator>(animator);
    b->names = std::move(parameters);
    Observe(
        [b](StateWriter& w) {
            const anim::Animator* a = b->animator.get();
            if (!a) {
                for (size_t i = 0; i < b->names.size(); ++i) w.Int(0);
                return;
            }
            for (const int index : b->IndicesFor(*a))
                w.Int(index >= 0 ? a->ParameterValue(static_cast<size_t>(index)) : 0);
        },
        [b](StateReader& r) {
            // All or nothing: a short blob sets none of them.
            std::vector<int32_t>& values = b->values;
            values.resize(b->names.size());
            for (auto& v : values) v = r.Int();
            anim::Animator* a = b->animator.get();
            if (!r.ok() || !a || !a->controller()) return;
            const auto& params = a->controller()->parameters();
            const std::vector<int>& indices = b->IndicesFor(*a);
            for (size_t i = 0; i < values.size(); ++i) {
                const int found = indices[i];
                if (found < 0) continue;
                const auto index = static_cast<size_t>(found);
                // A trigger is consumed on the owner in the frame it is set, before any send;
                // it only ever travels as unset and is left alone here.
                switch (params[index].type) {
                    case anim::ParameterType::Integer:
                        a->SetParameterValue(index, values[i]);
                        break;
                    case anim::ParameterType::Bool:
                        a->SetParameterValue(index, values[i] != 0 ? 1 : 0);
                        break;
                    case anim::ParameterType::Trigger:
                        break;
                }
            }
        });
}

void NetworkView::WriteState(std::vector<uint8_t>& out) {
    StateWriter w(out);
    if (syncTransform) {
        // Milliseconds of this device's real clock; wraps after 49 days, which reads as a
        // clock jump and starts the copy over.
        w.Int(static_cast<int32_t>(
            static_cast<uint32_t>(std::llround(device().time().unscaledTime * 1000.0))));
        w.Vec3(transform().position());
        w.Quat(transform().rotation());
    }
    for (auto& o : observers_)
        if (o.write) o.write(w);
}

void NetworkView::ReadState(std::span<const uint8_t> bytes, double now, bool snap, int32_t sender) {
    StateReader r(bytes);
    if (syncTransform) {
        const double stamp = static_cast<uint32_t>(r.Int()) / 1000.0;
        const Vector3 p = r.Vec3();
        Quaternion q = r.Quat();
        if (!r.ok()) return;
        const float len = glm::length(q);
        if (!(len > 0.5f && len < 1.5f) || !std::isfinite(p.x + p.y + p.z)) return;  // garbage
        q = q / len;
        const double sample = now - stamp;
        // Another sender (a new master sends a room object's state) has another clock, and
        // so has one whose clock jumped past this (it wrapped): what was learned is useless.
        constexpr double kClockJump = 1.0;
        const bool newSender = sender != 0 && sender != stateSender_;
        if (sender != 0) stateSender_ = sender;
        const bool fresh =
            snap || newSender || snapshots_.empty() || std::abs(sample - clockOffset_) > kClockJump;
        // The first state snaps: an object that arrives late must not slide from where it
        // was created.
        if (fresh) {
            snapshots_.clear();
            clockOffset_ = sample;
            jitter_ = 0;
            transform().SetPosition(p);
            transform().SetRotation(q);
            snapshots_.push_back({stamp, p, q});
        } else if (stamp > snapshots_.back().time) {
            // Rates per second of the owner's clock: the offset creeps up 0.5 %, the jitter
            // allowance shrinks by 20 ms.
            const double elapsed = stamp - snapshots_.back().time;
            clockOffset_ =
                sample < clockOffset_ ? sample : std::min(sample, clockOffset_ + 0.005 * elapsed);
            jitter_ = std::max(sample - clockOffset_, jitter_ - 0.02 * elapsed);
            snapshots_.push_back({stamp, p, q});
            while (snapshots_.size() > 16) snapshots_.pop_front();
        }
        // An older pose than one already kept came by a slower road: it is left out.
    }
    for (auto& o : observers_) {
        if (!r.ok()) return;
        if (o.read) o.read(r);
    }
}

void NetworkView::Interpolate(double now, double delay) {
    if (!syncTransform || snapshots_.empty()) return;
    const double t = now - clockOffset_ - delay - jitter_;
    shownTime_ = t;
    // Drop snapshots we are past, keeping the newest one older than t to lerp from, and the one
    // before the newest to carry the motion on from when the states run dry.
    while (snapshots_.size() >= 3 && snapshots_[1].time <= t) snapshots_.pop_front();
    const Snapshot& a = snapshots_.front();
    if (snapshots_.size() == 1 || t <= a.time) {
        if (t >= a.time || snapshots_.size() == 1) {
            transform().SetPosition(a.position);
            transform().SetRotation(a.rotation);
        }
        return;
    }
    const Snapshot& b = snapshots_[1];
    const double span = std::max(1e-6, b.time - a.time);
    if (t <= b.time) {
        const float k = static_cast<float>((t - a.time) / span);
        transform().SetPosition(glm::mix(a.position, b.position, k));
        transform().SetRotation(glm::slerp(a.rotation, b.rotation, k));
        return;
    }
    // Past the newest state: a few lost in a row (a lossy link drops one state in five across
    // two hops). The copy goes on as it last moved for a short while, rather than standing
    // still and then jumping; two states far apart say nothing of the motion, and the pose holds.
    constexpr double kMaxCarryOn = 0.25;  // seconds past the newest state
    constexpr double kMotionSpan = 0.5;   // seconds between the two states, at most
    const double over = span <= kMotionSpan ? std::min(t - b.time, kMaxCarryOn) : 0.0;
    const float k = static_cast<float>((span + over) / span);
    transform().SetPosition(glm::mix(a.position, b.position, k));
    transform().SetRotation(b.rotation);
}

}  // namespace vz::net
