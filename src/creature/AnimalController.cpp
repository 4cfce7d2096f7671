#include "creature/AnimalController.h"

#include "match/GameController.h"
#include "platform/engine/Scene.h"

namespace vz {

void AnimalController::Start() {
    gController = FindGameController(scene());
    if (!bigfoot && gController) {
        ++gController->countOfAnimals;
        counted_ = true;
    }
}

void AnimalController::OnDestroy() {
    // Only a copy that was counted is taken off again: one destroyed before its start never was.
    if (counted_ && gController) --gController->countOfAnimals;
    counted_ = false;
}

}  // namespace vz
