/*
 * Plays the burning sound, raises `lit` and, after the burning time, has the owner remove the
 * flare from the match, or from the scene when there is no network client.
 */
#include "environment/flarebullet.h"

#include "platform/audio/AudioSource.h"
#include "platform/engine/Device.h"
#include "platform/engine/GameObject.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Rigidbody.h"

namespace vz {

void flarebullet::Start() {
    const auto* view = gameObject().GetComponent<net::NetworkView>();
    // The partner's copy follows the owner's synced position: its own gravity would fight it.
    if (view && !view->isMine())
        if (auto* body = gameObject().GetComponent<physics::Rigidbody>()) body->SetEnabled(false);
    StartRoutine(Burn());
}

Routine flarebullet::Burn() {
    if (auto* source = gameObject().GetComponent<audio::AudioSource>(); source && flareBurningSound)
        source->PlayOneShot(flareBurningSound);
    lit.Raise();
    co_await Seconds{flareTimer + 1};
    const auto* view = gameObject().GetComponent<net::NetworkView>();
    // The partner's copy stops here and leaves the removal to the owner; two devices destroying
    // one object would clash. A flare without a network view is not removed here either.
    if (!view || !view->isMine()) co_return;
    if (auto* net = net::NetClient::Of(device()))
        net->Destroy(gameObject());
    else
        scene().Destroy(gameObject());
}

}  // namespace vz
