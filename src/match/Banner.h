// The store banner: opens the game's page in the store (in the browser on a desktop).
#pragma once

#include "platform/engine/Component.h"

namespace vz {

class Banner final : public Component {
  public:
    void OnBanner();
};

}  // namespace vz
