// Everything the two devices of a match must agree on by name: the remote calls with their
// argument types, the templates created over the network, and the tags colliders carry.
// Senders and handlers both take these constants, so a mismatch fails the build. See
// docs/architecture.md for where a new call or template goes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/engine/Math.h"
#include "platform/net/Rpc.h"

namespace vz::msg {

// ---- remote calls -----------------------------------------------------------------------------
// On the match view: (pickup id, item id, world position, world Euler angles), to the partner.
inline constexpr net::Rpc<int32_t, int32_t, Vector3, Vector3> kCreatePickup{"CreatePickup"};
// On the match view: (pickup id), to all.
inline constexpr net::Rpc<int32_t> kDestroyPickup{"DestroyPickup"};
// On a creature's view: (damage, shooter's player number or -1 for a trap), to all.
inline constexpr net::Rpc<float, int32_t> kGetDamage{"GetDamage"};
// On a creature's view: (0 hide the body, 1 show it), to all.
inline constexpr net::Rpc<int32_t> kSleepBody{"SleepBody"};
// On the bitten player's view: (damage, knock down, the creature's position), to all.
inline constexpr net::Rpc<float, bool, Vector3> kOnGetDamage{"OnGetDamage"};
// On the healing player's view, to all.
inline constexpr net::Rpc<> kOnHeal{"OnHeal"};
// On the sender's player view: (inventory index put away, index taken in hand; -1 none), to the
// partner.
inline constexpr net::Rpc<int32_t, int32_t> kShowItems{"ShowItems"};
// On the match view: (chat text, sender's nickname), to all.
inline constexpr net::Rpc<std::string, std::string> kOnGetMessage{"OnGetMessage"};
// On a player's view: its owner's inventory entry (index, number, value, currValue), so that the
// partner's device holds it should the owner's connection be lost; to the partner. The master
// sends the kept entries back, to all, when that player returns.
inline constexpr net::Rpc<int32_t, int32_t, int32_t, int32_t> kSetSlot{"SetSlot"};
// On a player's view: (medical kits carried, flashlight carried); as "SetSlot".
inline constexpr net::Rpc<int32_t, bool> kSetKit{"SetKit"};
// On a returning player's view: (the health it had when its connection was lost), to all, sent
// by the master, which kept it: leaving and coming back heals nothing.
inline constexpr net::Rpc<float> kRestoreHealth{"RestoreHealth"};

// ---- templates created over the network (the animals' names come from data/game.json) ---------
inline constexpr std::string_view kPlayerTemplate = "Player";
inline constexpr std::string_view kFlareTemplate = "flarebullet";
// The animals' built-in templates; each model is shaped after its own.
inline constexpr std::string_view kDeerTemplate = "deer";
inline constexpr std::string_view kBoarTemplate = "boar";
inline constexpr std::string_view kWolfTemplate = "wolf";
inline constexpr std::string_view kCreatureTemplate = "Vedivoz";
// The security camera's pickup (the built-in name; the players place it from their inventory).
inline constexpr std::string_view kCameraPickupTemplate = "pickupCamera";

// ---- tags -------------------------------------------------------------------------------------
namespace tag {
inline constexpr std::string_view kGameController = "GameController";
inline constexpr std::string_view kPlayer = "Player";
inline constexpr std::string_view kAnimal = "Animal";
inline constexpr std::string_view kCreature = "Vedivoz";
inline constexpr std::string_view kPickup = "Pickup";
inline constexpr std::string_view kTerrain = "Terrain";
inline constexpr std::string_view kUntagged = "Untagged";
}  // namespace tag

}  // namespace vz::msg
