// The names the state graphs (scenes/Templates.cpp) and the components that drive them share:
// parameters, states and animation events of the player's body and hands, the animals and the
// trap. The one home of each; the compiler checks every use against its kind.
#pragma once

#include "platform/animation/Parameter.h"

namespace vz::animator {

// ---- the player's body and hands --------------------------------------------------------------
/// Down from a knocking bite; false again once stood up.
inline constexpr anim::BoolParameter kKnock{"Knock"};
inline constexpr anim::BoolParameter kDie{"Die"};
/// A shot or a reload under way: the hands (and the partner's body) play it.
inline constexpr anim::BoolParameter kShot{"Shot"};
inline constexpr anim::BoolParameter kReload{"Reload"};
/// The item in hand: the slot's animationId, 0 empty hands.
inline constexpr anim::IntParameter kType{"Type"};

inline constexpr anim::StateName kShotState{"Shot"};
inline constexpr anim::StateName kReloadState{"Reload"};
inline constexpr anim::StateName kKnockState{"Knock"};
inline constexpr anim::StateName kDieState{"Die"};

/// The hands' firing moment, and the end of their reload.
inline constexpr anim::EventName kShotEvent{"Shot"};
inline constexpr anim::EventName kReloadEvent{"Reload"};
/// The body's firing moment: the partner's copy shows the muzzle flash.
inline constexpr anim::EventName kShotForFriend{"ShotForFriend"};

// ---- the animals ------------------------------------------------------------------------------
inline constexpr anim::BoolParameter kWalk{"walk"};
inline constexpr anim::BoolParameter kRun{"run"};
inline constexpr anim::BoolParameter kAttack{"attack"};
/// Which bite: 0 or 1.
inline constexpr anim::IntParameter kAttackType{"attackType"};
inline constexpr anim::BoolParameter kDead{"dead"};
inline constexpr anim::StateName kRunState{"Run"};
inline constexpr anim::StateName kBiteState{"Bite"};
inline constexpr anim::StateName kSwipeState{"Swipe"};
inline constexpr anim::StateName kDeadState{"Dead"};
/// A bite's moment of contact.
inline constexpr anim::EventName kOnAttack{"OnAttack"};

// ---- the trap ---------------------------------------------------------------------------------
/// Set once the jaws spring.
inline constexpr anim::TriggerParameter kLock{"Lock"};

}  // namespace vz::animator
