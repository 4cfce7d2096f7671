#include "platform/net/NetClient.h"

#include <algorithm>

#include "platform/net/NetListener.h"
#include "platform/net/NetworkView.h"
#include "platform/net/ServiceChecks.h"

namespace vz::net {

namespace {
// Seconds between two sends of a state that has not changed: a copy that lost the last one, or
// a device that just arrived, has it again within this.
constexpr double kRestResend = 0.5;
}  // namespace

NetClient::NetClient(Device& device, NetConfig config)
    : device_(device),
      config_(std::move(config)),
      client_(RoomClientConfig{.connectTimeoutMs = config_.connectTimeoutMs,
                               .nickName = config_.nickName,
                               .throttleState = config_.throttleState}) {}

NetClient::~NetClient() {
    client_.Disconnect();
    client_.Flush();
    views_.clear();
}

bool NetClient::Connect(const std::string& appVersion, const std::string& fingerprint) {
    if (config_.host.empty()) {
        device_.log().Error("no room service address");
        return false;
    }
    return client_.Connect(config_.host, config_.port, appVersion, fingerprint);
}

bool NetClient::ConnectTo(const std::string& address, const std::string& appVersion,
                          const std::string& fingerprint) {
    const auto target = ParseServiceAddress(address);
    if (!target) return false;
    return client_.Connect(target->host, target->port, appVersion, fingerprint);
}

void NetClient::AddListener(Component& component, NetListener& listener) {
    for (const Listener& l : listeners_)
        if (l.listener == &listener && l.component.get() == &component) return;
    listeners_.push_back({Ref<Component>(&component), &listener});
}

void Listen(Component& component, NetListener& listener) {
    if (NetClient* net = NetClient::Of(component.device())) net->AddListener(component, listener);
}

std::string NetClient::NickOf(int32_t actor) const {
    const auto& actors = client_.Actors();
    const auto it = actors.find(actor);
    return it == actors.end() ? std::string() : it->second;
}

// ---- views ---------------------------------------------------------------------------------

void NetClient::Register(NetworkView& view) {
    auto& slot = views_[view.viewId];
    if (slot && slot.get() != &view)
        device_.log().Error("view id " + std::to_string(view.viewId) + " is used twice");
    slot = Ref<NetworkView>(view);
}

void NetClient::Unregister(NetworkView& view) {
    const auto it = views_.find(view.viewId);
    if (it != views_.end() && (it->second.get() == &view || !it->second)) {
        views_.erase(it);
        sent_.erase(view.viewId);
    }
}

NetworkView* NetClient::FindView(int32_t viewId) const {
    const auto it = views_.find(viewId);
    return it == views_.end() ? nullptr : it->second.get();
}

bool NetClient::SceneTakesObjects() const {
    Scene* s = device_.scene();
    return s && s->GetSystem<NetworkScene>() != nullptr;
}

GameObject* NetClient::Instantiate(const std::string& templateName, const Vector3& position,
                                   const Quaternion& rotation, uint8_t group, bool roomOwned) {
    Scene* scene = device_.scene();
    if (!scene || !client_.InRoom()) {
        device_.log().Error("cannot create '" + templateName + "' over the network: not in a room");
        return nullptr;
    }
    if (roomOwned && !client_.IsMasterClient()) {
        device_.log().Error("only the master client creates room objects ('" + templateName + "')");
        return nullptr;
    }
    if (!device_.content().FindTemplate(templateName)) {
        device_.log().Error("template '" + templateName + "' does not exist");
        return nullptr;
    }
    InstantiateParams p;
    p.templateName = templateName;
    p.position = {position.x, position.y, position.z};
    p.rotation = {rotation.x, rotation.y, rotation.z, rotation.w};
    p.group = group;
    p.roomOwned = roomOwned;
    const int32_t id = client_.Instantiate(p);
    if (id == 0) {
        device_.log().Error("cannot create '" + templateName + "' over the network");
        return nullptr;
    }
    GameObject* o = nullptr;
    {
        // Hold OnEnable until the view has its id, so it registers under it.
        Scene::BuildScope build(*scene);
        o = scene->Instantiate(templateName, position, rotation);
        if (!o) return nullptr;
        auto* view = o->GetComponent<NetworkView>();
        if (!view) view = &o->AddComponent<NetworkView>();
        view->viewId = id;
        view->ownerId = roomOwned ? 0 : client_.LocalActor();
        view->templateName = templateName;
        view->group = group;
    }
    return o;
}

GameObject* NetClient::Build(const Instantiated& ev) {
    Scene* scene = device_.scene();
    if (!scene) return nullptr;
    const Vector3 pos(ev.position[0], ev.position[1], ev.position[2]);
    const Quaternion rot =
        glm::normalize(Quaternion(ev.rotation[3], ev.rotation[0], ev.rotation[1], ev.rotation[2]));
    GameObject* o = nullptr;
    {
        Scene::BuildScope build(*scene);
        o = scene->Instantiate(ev.templateName, pos, rot);
        if (!o) return nullptr;
        auto* view = o->GetComponent<NetworkView>();
        if (!view) view = &o->AddComponent<NetworkView>();
        view->viewId = ev.viewId;
        view->ownerId = ev.owner;
        view->templateName = ev.templateName;
        view->group = ev.group;
    }
    return o;
}

bool NetClient::Destroy(GameObject& object) {
    auto* view = object.GetComponent<NetworkView>();
    // Scene views (no template) belong to the scene on every device; the service refuses to
    // destroy them, so removing one here alone would leave the devices disagreeing.
    if (!view || view->viewId == 0 || view->templateName.empty()) {
        device_.log().Error("'" + object.name + "' was not created over the network");
        return false;
    }
    if (!view->isMine()) {
        device_.log().Error("'" + object.name + "' is not controlled by this device");
        return false;
    }
    if (client_.InRoom()) client_.Destroy(view->viewId);
    ForgetRoomObject(view->viewId);
    object.scene().Destroy(object);
    return true;
}

bool NetClient::SendRpc(NetworkView& view, std::string_view method, const protocol::RpcArgs& args,
                        int32_t toActor) {
    if (toActor != 0) return client_.SendRpcTo(toActor, view.viewId, method, args);
    return client_.SendRpc(view.viewId, method, args);
}

// ---- events ----------------------------------------------------------------------------------

template <class F>
void NetClient::Notify(F&& f) {
    // Destroyed listeners drop out; the walk runs over a copy so a handler that creates or
    // destroys objects (or signs new listeners up) does not disturb it.
    std::erase_if(listeners_, [](const Listener& l) { return !l.component; });
    const std::vector<Listener> listeners = listeners_;
    for (const Listener& l : listeners) {
        Component* c = l.component.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        f(*l.listener);
    }
}

void NetClient::ForgetRoom() {
    roomObjects_.clear();
    roomState_.clear();
}

void NetClient::ForgetRoomObject(int32_t viewId) {
    roomObjects_.erase(std::remove_if(roomObjects_.begin(), roomObjects_.end(),
                                      [viewId](const Cached& c) { return c.ev.viewId == viewId; }),
                       roomObjects_.end());
    roomState_.erase(viewId);
}

void NetClient::Handle(RoomEvent& event) {
    std::visit(
        [&](auto& ev) {
            using T = std::decay_t<decltype(ev)>;
            if constexpr (std::is_same_v<T, ConnectedToMaster>) {
                Notify([](NetListener& l) { l.OnConnectedToMaster(); });
            } else if constexpr (std::is_same_v<T, Disconnected>) {
                lastDisconnect_ = ev.cause;
                ForgetRoom();
                Notify([&](NetListener& l) { l.OnDisconnected(ev.cause); });
            } else if constexpr (std::is_same_v<T, ConnectFailed>) {
                Notify([&](NetListener& l) { l.OnConnectFailed(ev.cause, ev.detail); });
            } else if constexpr (std::is_same_v<T, JoinedLobby>) {
                Notify([](NetListener& l) { l.OnJoinedLobby(); });
            } else if constexpr (std::is_same_v<T, LobbyStats>) {
                Notify([](NetListener& l) { l.OnLobbyStats(); });
            } else if constexpr (std::is_same_v<T, JoinedRoom>) {
                ForgetRoom();
                if (ev.created) Notify([](NetListener& l) { l.OnCreatedRoom(); });
                Notify([](NetListener& l) { l.OnJoinedRoom(); });
            } else if constexpr (std::is_same_v<T, LeftRoom>) {
                ForgetRoom();
            } else if constexpr (std::is_same_v<T, CreateRoomFailed>) {
                Notify([&](NetListener& l) { l.OnCreateRoomFailed(ev.reason); });
            } else if constexpr (std::is_same_v<T, JoinRoomFailed>) {
                Notify([&](NetListener& l) { l.OnJoinRoomFailed(ev.reason); });
            } else if constexpr (std::is_same_v<T, JoinRandomFailed>) {
                Notify([&](NetListener& l) { l.OnJoinRandomFailed(ev.reason); });
            } else if constexpr (std::is_same_v<T, RejoinFailed>) {
                Notify([&](NetListener& l) { l.OnRejoinFailed(ev.reason); });
            } else if constexpr (std::is_same_v<T, SeatStatus>) {
                Notify([&](NetListener& l) { l.OnSeatStatus(ev.reason, ev.secondsLeft); });
            } else if constexpr (std::is_same_v<T, PlayerEntered>) {
                Notify([&](NetListener& l) { l.OnPlayerEntered(ev.actor); });
            } else if constexpr (std::is_same_v<T, PlayerLeft>) {
                // The service destroys a leaver's objects; do it here too in case its notices
                // were lost with the leaver.
                for (auto& [id, ref] : views_) {
                    NetworkView* v = ref.get();
                    if (v && v->ownerId == ev.actor && !v->templateName.empty())
                        v->scene().Destroy(v->gameObject());
                }
                std::erase_if(roomObjects_, [&](const Cached& c) {
                    if (c.ev.owner != ev.actor) return false;
                    roomState_.erase(c.ev.viewId);
                    return true;
                });
                Notify([&](NetListener& l) { l.OnPlayerLeft(ev.actor); });
            } else if constexpr (std::is_same_v<T, MasterClientChanged>) {
                Notify([&](NetListener& l) { l.OnMasterClientChanged(ev.actor); });
            } else if constexpr (std::is_same_v<T, Instantiated>) {
                const auto dup =
                    std::find_if(roomObjects_.begin(), roomObjects_.end(),
                                 [&](const Cached& c) { return c.ev.viewId == ev.viewId; });
                if (dup == roomObjects_.end()) {
                    roomObjects_.push_back({ev});
                    roomState_[ev.viewId].clear();
                }
                // Start it before the next event: a call sent right after the creation often
                // arrives in the same batch, and its handler must find the copy started.
                if (SceneTakesObjects() && !FindView(ev.viewId) && Build(ev))
                    device_.scene()->RunStarts();
            } else if constexpr (std::is_same_v<T, Destroyed>) {
                ForgetRoomObject(ev.viewId);
                if (NetworkView* v = FindView(ev.viewId); v && !v->templateName.empty())
                    v->scene().Destroy(v->gameObject());
            } else if constexpr (std::is_same_v<T, RpcReceived>) {
                // A call for a view this device does not have (already removed, or not built
                // yet) is dropped without effect.
                if (NetworkView* v = FindView(ev.viewId)) v->Dispatch(ev.method, ev.args);
            } else if constexpr (std::is_same_v<T, State>) {
                if (const auto kept = roomState_.find(ev.viewId); kept != roomState_.end())
                    kept->second.assign(ev.bytes.begin(), ev.bytes.end());
                if (NetworkView* v = FindView(ev.viewId); v && !IsMine(v->ownerId))
                    v->ReadState(ev.bytes, device_.time().unscaledTime, false, ev.sender);
            } else if constexpr (std::is_same_v<T, Refused>) {
                device_.log().Warning(
                    std::string("the room service refused an operation on view ") +
                    std::to_string(ev.viewId) + ": " + protocol::ReasonText(ev.reason));
                // The copy was built here before the service answered; the others never got it.
                // It goes the way any destroyed object goes, so both devices agree it is gone.
                if (ev.op == protocol::MessageType::Instantiate)
                    if (NetworkView* v = FindView(ev.viewId); v && !v->templateName.empty())
                        v->scene().Destroy(v->gameObject());
            } else if constexpr (std::is_same_v<T, PlayerNickChanged> ||
                                 std::is_same_v<T, RoomOpenChanged>) {
                // Nick and room-open changes need nothing beyond what the session keeps.
            } else {
                // Every room event is named above: a new one fails to compile until handled.
                static_assert(sizeof(T) == 0, "a room event the client does not handle");
            }
        },
        event);
}

void NetClient::PollService() { client_.Service(); }

void NetClient::OnPhase(Phase phase) {
    if (phase == Phase::Network) {
        PollService();
        // While a scene loads, events wait in the session's queue; a handler that starts a
        // load (connection lost → "Menu") holds back the rest the same way.
        while (!device_.loadingScene()) {
            auto ev = client_.PollEvent();
            if (!ev) break;
            Handle(*ev);
        }
        const double now = device_.time().unscaledTime;
        for (auto& [id, ref] : views_)
            if (NetworkView* v = ref.get(); v && !IsMine(v->ownerId))
                v->Interpolate(now, config_.interpolationDelay);
    } else if (phase == Phase::Send) {
        if (client_.InRoom() && config_.sendRate > 0) {
            sendAccumulator_ += device_.time().unscaledDeltaTime;
            if (sendAccumulator_ >= 1.0 / config_.sendRate) {
                sendAccumulator_ = std::fmod(sendAccumulator_, 1.0 / config_.sendRate);
                std::vector<uint8_t> bytes;
                const double now = device_.time().unscaledTime;
                for (auto& [id, ref] : views_) {
                    NetworkView* v = ref.get();
                    if (!v || !IsMine(v->ownerId) || !v->observes() ||
                        !v->gameObject().activeInHierarchy())
                        continue;
                    bytes.clear();
                    v->WriteState(bytes);
                    SentState& last = sent_[id];
                    // The owner's clock stamp leads a moving view's state; the rest is the pose
                    // and what the observers wrote.
                    const size_t stamp = v->syncTransform ? NetworkView::kStateStampBytes : 0;
                    const bool same =
                        bytes.size() == last.bytes.size() &&
                        std::equal(bytes.begin() + static_cast<ptrdiff_t>(stamp), bytes.end(),
                                   last.bytes.begin() + static_cast<ptrdiff_t>(stamp));
                    // The first repeat goes out: two equal states tell the copy the object
                    // stopped, where one would have it carry on as it last moved.
                    if (same && last.stopped && now - last.at < kRestResend) {
                        last.held = bytes;
                        continue;
                    }
                    last.stopped = same;
                    if (!same && !last.held.empty()) client_.SendState(id, last.held);
                    last.held.clear();
                    client_.SendState(id, bytes);
                    last.bytes = bytes;
                    last.at = now;
                }
            }
        }
        client_.Flush();
    }
}

void NetClient::OnSceneUnloading(Scene&) {
    views_.clear();
    sent_.clear();
    listeners_.clear();
}

void NetClient::OnSceneStarted(Scene& scene) {
    if (!scene.GetSystem<NetworkScene>()) return;
    // Creations that arrived while another scene was up, in the order they were made.
    for (const Cached& c : std::vector<Cached>(roomObjects_)) {
        if (FindView(c.ev.viewId)) continue;
        GameObject* o = Build(c.ev);
        if (!o) continue;
        // Copied: reading it may run handlers that change the room's objects.
        const auto kept = roomState_.find(c.ev.viewId);
        if (kept == roomState_.end() || kept->second.empty()) continue;
        const std::vector<uint8_t> state = kept->second;
        if (auto* v = o->GetComponent<NetworkView>())
            v->ReadState(state, device_.time().unscaledTime, true);
    }
    // They belong to the scene that just started: start them now, so the calls that waited
    // for the load find them started.
    scene.RunStarts();
}

}  // namespace vz::net
