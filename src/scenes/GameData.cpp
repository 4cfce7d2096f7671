#include "scenes/GameData.h"

#include <algorithm>

#include "platform/engine/DataFile.h"

namespace vz::scenes {

namespace {

Item Entry(ItemType type, const char* name, int32_t number, int32_t value, int32_t currValue, int32_t maxValue) {
    Item item;
    item.type = type;
    item.itemName = name;
    item.number = number;
    item.value = value;
    item.currValue = currValue;
    item.maxValue = maxValue;
    return item;
}

void ReadSize(const DataFile& d, Vector3& size) {
    Vector3 s = size;
    d.Read("size", s);
    if (s.x > 0 && s.y > 0 && s.z > 0) size = s;
}

}  // namespace

GameData GameData::Defaults() {
    GameData g;
    g.animals = {
        {"deer", "Animal", false, false, 3.0f, {0.5f, 1.3f, 1.5f}, {0.55f, 0.4f, 0.25f, 1}},
        {"boar", "Animal", false, false, 2.5f, {0.6f, 0.8f, 1.2f}, {0.3f, 0.25f, 0.2f, 1}},
        {"wolf", "Animal", true, false, 3.5f, {0.4f, 0.8f, 1.2f}, {0.45f, 0.45f, 0.45f, 1}},
        {"Vedivoz", "Vedivoz", true, true, 3.0f, {1.4f, 3.2f, 1.4f}, {0.15f, 0.12f, 0.1f, 1}},
    };
    // How fast they run, how much they take and deal, how far they hear.
    const struct {
        float runSpeed, hp, attackDamage, echoRadius;
    } hunt[] = {{7.5f, 30, 5, 18}, {6.0f, 50, 12, 12}, {7.0f, 40, 10, 20}, {8.0f, 100, 25, 25}};
    for (size_t i = 0; i < g.animals.size(); ++i) {
        g.animals[i].runSpeed = hunt[i].runSpeed;
        g.animals[i].hp = hunt[i].hp;
        g.animals[i].attackDamage = hunt[i].attackDamage;
        g.animals[i].echoRadius = hunt[i].echoRadius;
    }
    g.pickups = {
        {"pickupRifle", 1, ItemType::Weapon, "rifle", 0, {1.1f, 0.15f, 0.2f}, {0.35f, 0.25f, 0.15f, 1}},
        {"pickupAmo", 2, ItemType::Amo, "rifle cartridges", 10, {0.3f, 0.2f, 0.2f}, {0.8f, 0.7f, 0.2f, 1}},
        {"pickupMedic", 3, ItemType::Medic, "medkit", 0, {0.4f, 0.25f, 0.3f}, {0.9f, 0.9f, 0.9f, 1}},
        {"pickupCamera", 4, ItemType::Camera, "security camera", 0, {0.3f, 0.3f, 0.4f}, {0.2f, 0.2f, 0.25f, 1}},
        {"pickupTrap", 5, ItemType::Trap, "trap", 1, {0.9f, 0.15f, 0.9f}, {0.5f, 0.5f, 0.55f, 1}},
        {"pickupMeat", 6, ItemType::Meat, "meat", 0, {0.4f, 0.2f, 0.3f}, {0.6f, 0.1f, 0.1f, 1}},
        {"pickupSignalRocket", 7, ItemType::SignalRocket, "signal rocket", 0, {0.15f, 0.6f, 0.15f}, {0.9f, 0.3f, 0.1f, 1}},
        {"pickupFlare", 8, ItemType::Flare, "flare cartridges", 3, {0.25f, 0.2f, 0.2f}, {0.9f, 0.2f, 0.3f, 1}},
        {"pickupFlashlight", 9, ItemType::Flashlight, "flashlight", 0, {0.1f, 0.1f, 0.35f}, {0.1f, 0.1f, 0.1f, 1}},
    };
    // The rifle lies in the forest to be found; the flare gun is carried from the start (a
    // Weapon pickup only ever fills the first Weapon entry, the rifle).
    g.inventory = {
        Entry(ItemType::Weapon, "rifle", 0, 10, 2, 30),
        Entry(ItemType::Weapon, "flare gun", 1, 2, 1, 5),
        Entry(ItemType::Camera, "security camera", 1, 0, 0, 3),
        Entry(ItemType::Trap, "trap", 1, 0, 0, 3),
        Entry(ItemType::Meat, "meat", 1, 0, 0, 3),
        Entry(ItemType::SignalRocket, "signal rocket", 0, 0, 0, 1),
    };
    return g;
}

GameData GameData::Read(const DataFile& file) {
    GameData g = Defaults();
    if (!file.ok()) return g;

    const DataFile forest = file.Child("forest");
    int seed = static_cast<int>(g.forest.seed);
    forest.Read("seed", seed);
    g.forest.seed = static_cast<uint64_t>(seed);
    forest.Read("treeCount", g.forest.treeCount);
    forest.Read("rockCount", g.forest.rockCount);
    forest.Read("bushCount", g.forest.bushCount);
    forest.Read("grassCount", g.forest.grassCount);
    forest.Read("hillHeight", g.forest.hillHeight);

    file.Child("menu").Read("needToStart", g.needToStart);
    std::vector<float> rings = g.pickupRings;
    file.Read("pickupRings", rings);
    std::erase_if(rings, [](float r) { return !(r > 0); });
    g.pickupRings = rings;

    for (const DataFile& a : file.Children("animals")) {
        std::string name;
        a.Read("template", name);
        auto it = std::find_if(g.animals.begin(), g.animals.end(), [&](const AnimalKind& k) { return k.templateName == name; });
        if (it == g.animals.end()) {
            a.Fail("template", "no animal template \"" + name + "\"");
            continue;
        }
        float speed = it->speed;
        a.Read("speed", speed);
        if (speed >= 0) it->speed = speed;
        ReadSize(a, it->size);
        a.Read("color", it->color);
    }
    for (const DataFile& p : file.Children("pickups")) {
        std::string name;
        p.Read("template", name);
        auto it = std::find_if(g.pickups.begin(), g.pickups.end(), [&](const PickupKind& k) { return k.templateName == name; });
        if (it == g.pickups.end()) {
            p.Fail("template", "no pickup template \"" + name + "\"");
            continue;
        }
        p.Read("itemName", it->itemName);
        p.Read("value", it->value);
        ReadSize(p, it->size);
        p.Read("color", it->color);
    }
    const auto entries = file.Children("inventory");
    for (size_t i = 0; i < entries.size() && i < g.inventory.size(); ++i) {
        Item& item = g.inventory[i];
        const DataFile& e = entries[i];
        e.Read("itemName", item.itemName);
        e.Read("number", item.number);
        e.Read("value", item.value);
        e.Read("currValue", item.currValue);
        e.Read("maxValue", item.maxValue);
    }
    return g;
}

GameData GameData::Load(std::vector<std::string>& errors) {
    const DataFile file = DataFile::Open("game.json");
    GameData g = Read(file);
    errors.insert(errors.end(), file.errors().begin(), file.errors().end());
    return g;
}

const AnimalKind* GameData::Animal(const std::string& templateName) const {
    for (const auto& a : animals)
        if (a.templateName == templateName) return &a;
    return nullptr;
}

}  // namespace vz::scenes
