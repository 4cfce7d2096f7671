// The day–night sky. The match starts its cycle once the partner is here and pushes its fog
// back around a burning flare; the creature reads `night` and `time`.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace vz {

class MobileSkySystem : public Component {
public:
    /// The cycle advances only while set; set when the partner is first seen, never cleared.
    bool started = false;
    /// Position in the cycle: 0 midnight, 0.5 noon.
    float time = 0.4f;
    bool night = false;
    /// Extra fog distance (and moon boost) from a flare, written by the match.
    float fogAdder = 0;
    /// The moon's directional light; it is on while the moon is above the horizon.
    Ref<GameObject> moonDirectLight;

    bool MoonLightOn() const;
};

}  // namespace vz
