// The designer values behind the match's scenes and templates: built-in defaults, overridden by
// data/game.json where it says otherwise. Template names, kinds and item ids are the game's
// contracts and stay in code; speeds, sizes, counts, names shown and places are data.
#pragma once

#include <string>
#include <vector>

#include "match/Item.h"
#include "platform/engine/Math.h"
#include "platform/terrain/TerrainDesc.h"

namespace vz {
class DataFile;
}

namespace vz::scenes {

struct AnimalKind {
    std::string templateName;
    std::string tag;  ///< "Animal", or "Vedivoz" for the creature
    bool predator = false;
    bool bigfoot = false;
    float speed = 3;                 ///< metres per second, walking
    Vector3 size{0.5f, 1.2f, 1.4f};  ///< metres: width, height, length
    Color color{0.5f, 0.4f, 0.3f, 1};
    float runSpeed = 6;       ///< metres per second when chasing, fleeing or hiding
    float hp = 40;            ///< health at start; a rifle hit takes 3.4
    float attackDamage = 10;  ///< health one bite takes from a player
    float echoRadius = 15;    ///< metres within which a standing player is heard
};

struct PickupKind {
    std::string templateName;
    int32_t itemId = 0;
    ItemType type = ItemType::Weapon;
    std::string itemName;  ///< the prompt shown while looking at it
    int32_t value = 0;     ///< cartridges granted (Amo, Flare); armed when above 0 (Trap)
    Vector3 size{0.3f, 0.2f, 0.3f};
    Color color{1, 1, 1, 1};
};

struct GameData {
    terrain::TerrainDesc forest;
    int needToStart = 2;
    /// Ordinary animals a match holds at once (the spawner keeps six; more come only from
    /// outside, as in the benches). The crowd has room for them and the creature.
    int maxAnimals = 192;
    /// Metres from the spawn point of the rings the scene's pickups lie on, one of each kind per
    /// ring.
    std::vector<float> pickupRings{12, 60, 140};
    std::vector<AnimalKind> animals;  ///< ordinary animals first; the creature among them
    std::vector<PickupKind> pickups;
    /// The "Player" template's inventory: 0 the rifle, 1 the flare gun, then placeable items.
    std::vector<Item> inventory;

    /// Everything built in.
    static GameData Defaults();
    /// The defaults with `file`'s values on top; its problems go to `file.errors()`.
    static GameData Read(const DataFile& file);
    /// data/game.json on top of the defaults; `errors` gets one line per problem.
    static GameData Load(std::vector<std::string>& errors);

    const AnimalKind* Animal(const std::string& templateName) const;

    /// 16 hexadecimal digits that change with any value here: two devices play the same forest
    /// and rules exactly when theirs are equal. Floats count by their bits, so only equal values
    /// agree.
    std::string Fingerprint() const;
};

}  // namespace vz::scenes
