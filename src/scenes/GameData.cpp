#include "scenes/GameData.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "match/NetMessages.h"
#include "platform/engine/DataFile.h"

namespace vz::scenes {

namespace {

Item Entry(ItemType type, const char* name, int32_t number, int32_t value, int32_t currValue,
           int32_t maxValue) {
    Item item;
    item.type = type;
    item.itemName = name;
    item.number = number;
    item.value = value;
    item.currValue = currValue;
    item.maxValue = maxValue;
    return item;
}

// What the match can run with. A value outside its range is refused with its "file: key: what"
// line and the built-in value stays, so a slip in the file never reaches the match.
constexpr int kMaxSeed = 2147483647;
constexpr int kMaxTrees = 20000;  // trunk colliders and nav obstacles; the load stays short
constexpr int kMaxRocks = 2000;
constexpr int kMaxBushes = 20000;  // instanced, no colliders
constexpr int kMaxGrass = 50000;
constexpr float kMaxHillHeight = 80;  // metres; higher hills are too steep to walk or to tree
constexpr size_t kMaxRings = 16;
constexpr int kMaxAnimals = 1000;  // each holds a crowd slot of a few kB on every device
constexpr float kMinSpeed = 0.1f, kMaxSpeed = 15;  // metres per second; agents must keep up
constexpr float kMinAnimalSize = 0.1f, kMaxAnimalSize = 8;
constexpr float kMinPickupSize = 0.05f, kMaxPickupSize = 3;
constexpr int kMaxPickupValue = 100;
constexpr size_t kMaxItemName = 40;  // characters of the prompt shown on the HUD
constexpr int kMaxCarried = 999;     // the HUD's "n/cap" count text stays short
// Cartridges a firearm's magazine holds: the rifle 2, the flare gun 1.
constexpr int kMagazine[2] = {2, 1};

std::string Metres(float m) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g m", m);
    return buf;
}

}  // namespace

GameData GameData::Defaults() {
    GameData g;
    g.animals = {
        {std::string(msg::kDeerTemplate),
         std::string(msg::tag::kAnimal),
         false,
         false,
         3.0f,
         {0.5f, 1.3f, 1.5f},
         {0.55f, 0.4f, 0.25f, 1}},
        {std::string(msg::kBoarTemplate),
         std::string(msg::tag::kAnimal),
         false,
         false,
         2.5f,
         {0.6f, 0.8f, 1.2f},
         {0.3f, 0.25f, 0.2f, 1}},
        {std::string(msg::kWolfTemplate),
         std::string(msg::tag::kAnimal),
         true,
         false,
         3.5f,
         {0.4f, 0.8f, 1.2f},
         {0.45f, 0.45f, 0.45f, 1}},
        {std::string(msg::kCreatureTemplate),
         std::string(msg::tag::kCreature),
         true,
         true,
         3.0f,
         {1.4f, 3.2f, 1.4f},
         {0.15f, 0.12f, 0.1f, 1}},
    };
    // How fast they run, how much they take and deal, how far they hear.
    const struct {
        float runSpeed, hp, attackDamage, echoRadius;
    } hunt[] = {{7.5f, 30, 5, 18}, {6.0f, 50, 8, 12}, {7.0f, 40, 6, 20}, {8.0f, 100, 25, 25}};
    for (size_t i = 0; i < g.animals.size(); ++i) {
        g.animals[i].runSpeed = hunt[i].runSpeed;
        g.animals[i].hp = hunt[i].hp;
        g.animals[i].attackDamage = hunt[i].attackDamage;
        g.animals[i].echoRadius = hunt[i].echoRadius;
    }
    g.pickups = {
        {"pickupRifle",
         1,
         ItemType::Weapon,
         "rifle",
         0,
         {1.1f, 0.15f, 0.2f},
         {0.35f, 0.25f, 0.15f, 1}},
        {"pickupAmo",
         2,
         ItemType::Amo,
         "rifle cartridges",
         10,
         {0.3f, 0.2f, 0.2f},
         {0.8f, 0.7f, 0.2f, 1}},
        {"pickupMedic",
         3,
         ItemType::Medic,
         "medkit",
         0,
         {0.4f, 0.25f, 0.3f},
         {0.9f, 0.9f, 0.9f, 1}},
        {std::string(msg::kCameraPickupTemplate),
         4,
         ItemType::Camera,
         "security camera",
         0,
         {0.3f, 0.3f, 0.4f},
         {0.2f, 0.2f, 0.25f, 1}},
        {"pickupTrap", 5, ItemType::Trap, "trap", 1, {0.9f, 0.15f, 0.9f}, {0.5f, 0.5f, 0.55f, 1}},
        {"pickupMeat", 6, ItemType::Meat, "meat", 0, {0.4f, 0.2f, 0.3f}, {0.6f, 0.1f, 0.1f, 1}},
        {"pickupSignalRocket",
         7,
         ItemType::SignalRocket,
         "signal rocket",
         0,
         {0.15f, 0.6f, 0.15f},
         {0.9f, 0.3f, 0.1f, 1}},
        {"pickupFlare",
         8,
         ItemType::Flare,
         "flare cartridges",
         3,
         {0.25f, 0.2f, 0.2f},
         {0.9f, 0.2f, 0.3f, 1}},
        {"pickupFlashlight",
         9,
         ItemType::Flashlight,
         "flashlight",
         0,
         {0.1f, 0.1f, 0.35f},
         {0.1f, 0.1f, 0.1f, 1}},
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
    forest.Read("seed", seed, 0, kMaxSeed);
    g.forest.seed = static_cast<uint64_t>(seed);
    forest.Read("treeCount", g.forest.treeCount, 0, kMaxTrees);
    forest.Read("rockCount", g.forest.rockCount, 0, kMaxRocks);
    forest.Read("bushCount", g.forest.bushCount, 0, kMaxBushes);
    forest.Read("grassCount", g.forest.grassCount, 0, kMaxGrass);
    forest.Read("hillHeight", g.forest.hillHeight, 0, kMaxHillHeight);

    // A match is the two players of a room; the room takes no more and the match needs both.
    file.Child("menu").Read("needToStart", g.needToStart, 2, 2);
    // At least the six the spawner keeps.
    file.Read("maxAnimals", g.maxAnimals, 6, kMaxAnimals);

    // Every ring must lie inside the forest, with the room the placement keeps from its edge.
    const float farthest =
        g.forest.size * 0.5f - 5 -
        std::max(std::fabs(g.forest.clearingCentre.x), std::fabs(g.forest.clearingCentre.y));
    std::vector<float> rings = g.pickupRings;
    const size_t before = file.errors().size();
    file.Read("pickupRings", rings);
    if (file.errors().size() == before && file.Has("pickupRings")) {
        const auto bad = std::find_if(rings.begin(), rings.end(),
                                      [&](float r) { return !(r > 0 && r <= farthest); });
        if (rings.empty() || rings.size() > kMaxRings)
            file.Fail("pickupRings", std::to_string(rings.size()) + " rings, expected 1 to " +
                                         std::to_string(kMaxRings));
        else if (bad != rings.end())
            file.Fail("pickupRings", "a ring of " + Metres(*bad) +
                                         " is not inside the forest (above 0 up to " +
                                         Metres(farthest) + ")");
        else
            g.pickupRings = rings;
    }

    for (const DataFile& a : file.Children("animals")) {
        std::string name;
        a.Read("template", name);
        auto it = std::find_if(g.animals.begin(), g.animals.end(),
                               [&](const AnimalKind& k) { return k.templateName == name; });
        if (it == g.animals.end()) {
            a.Fail("template", "no animal template \"" + name + "\"");
            continue;
        }
        a.Read("speed", it->speed, kMinSpeed, kMaxSpeed);
        a.Read("runSpeed", it->runSpeed, kMinSpeed, kMaxSpeed);
        a.Read("hp", it->hp, 0.1f, 10000.0f);
        a.Read("attackDamage", it->attackDamage, 0.0f, 100.0f);
        a.Read("echoRadius", it->echoRadius, 0.0f, 500.0f);
        a.Read("size", it->size, kMinAnimalSize, kMaxAnimalSize);
        a.Read("color", it->color, 0, 1);
    }
    for (const DataFile& p : file.Children("pickups")) {
        std::string name;
        p.Read("template", name);
        auto it = std::find_if(g.pickups.begin(), g.pickups.end(),
                               [&](const PickupKind& k) { return k.templateName == name; });
        if (it == g.pickups.end()) {
            p.Fail("template", "no pickup template \"" + name + "\"");
            continue;
        }
        p.Read("itemName", it->itemName, 1, kMaxItemName);
        p.Read("value", it->value, 0, kMaxPickupValue);
        p.Read("size", it->size, kMinPickupSize, kMaxPickupSize);
        p.Read("color", it->color, 0, 1);
    }
    const auto entries = file.Children("inventory");
    if (entries.size() > g.inventory.size())
        file.Fail("inventory", std::to_string(entries.size()) + " entries, the inventory has " +
                                   std::to_string(g.inventory.size()) + " slots");
    for (size_t i = 0; i < entries.size() && i < g.inventory.size(); ++i) {
        Item item = g.inventory[i];
        const DataFile& e = entries[i];
        const bool firearm = i < 2;
        e.Read("itemName", item.itemName, 1, kMaxItemName);
        e.Read("maxValue", item.maxValue, firearm ? 0 : 1, kMaxCarried);
        // A firearm is carried or not; other entries count up to their cap.
        e.Read("number", item.number, 0, firearm ? 1 : kMaxCarried);
        e.Read("value", item.value, 0, kMaxCarried);
        e.Read("currValue", item.currValue, 0, firearm ? kMagazine[i] : kMaxCarried);
        // Counts above their cap would show "5/3" and never go back under it.
        const int32_t capped = firearm ? item.value : item.number;
        if (capped > item.maxValue) {
            e.Fail(firearm ? "value" : "number", std::to_string(capped) + " is above maxValue " +
                                                     std::to_string(item.maxValue) +
                                                     "; the entry keeps its built-in values");
            continue;
        }
        g.inventory[i] = item;
    }
    return g;
}

GameData GameData::Load(std::vector<std::string>& errors) {
    const DataFile file = DataFile::Open("game.json");
    GameData g = Read(file);
    errors.insert(errors.end(), file.errors().begin(), file.errors().end());
    return g;
}

namespace {

/// 64-bit FNV-1a over the values in a fixed order; every value is tagged with its size (strings
/// and lists with their length) so that neighbours cannot trade bytes and still agree.
class Digest {
  public:
    void Bytes(const void* data, size_t size) {
        const auto* b = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) hash_ = (hash_ ^ b[i]) * 0x100000001b3ull;
    }
    void Int(int64_t v) {
        for (int i = 0; i < 8; ++i)
            Byte(static_cast<unsigned char>(static_cast<uint64_t>(v) >> (8 * i)));
    }
    void Float(float v) { Int(std::bit_cast<uint32_t>(v)); }
    void Vec(const Vector2& v) {
        Float(v.x);
        Float(v.y);
    }
    void Vec(const Vector3& v) {
        Float(v.x);
        Float(v.y);
        Float(v.z);
    }
    void Col(const Color& c) {
        Float(c.r);
        Float(c.g);
        Float(c.b);
        Float(c.a);
    }
    void Text(const std::string& s) {
        Int(static_cast<int64_t>(s.size()));
        Bytes(s.data(), s.size());
    }
    std::string Hex() const {
        char buf[17];
        std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(hash_));
        return buf;
    }

  private:
    void Byte(unsigned char b) { hash_ = (hash_ ^ b) * 0x100000001b3ull; }
    uint64_t hash_ = 0xcbf29ce484222325ull;
};

}  // namespace

std::string GameData::Fingerprint() const {
    Digest d;
    // The forest: every number the generator is asked for (a new one belongs here too).
    const terrain::TerrainDesc& f = forest;
    d.Int(static_cast<int64_t>(f.seed));
    d.Float(f.size);
    d.Int(f.resolution);
    d.Float(f.hillHeight);
    d.Float(f.hillWavelength);
    d.Int(f.octaves);
    d.Vec(f.clearingCentre);
    d.Float(f.clearingRadius);
    d.Float(f.clearingBlend);
    d.Int(f.treeCount);
    d.Float(f.treeSpacing);
    d.Float(f.maxTreeSlope);
    d.Float(f.bigTreeFraction);
    d.Int(f.rockCount);
    d.Int(f.bushCount);
    d.Int(f.grassCount);
    d.Float(f.edgeMargin);
    d.Int(needToStart);
    d.Int(maxAnimals);
    d.Int(static_cast<int64_t>(pickupRings.size()));
    for (float r : pickupRings) d.Float(r);
    d.Int(static_cast<int64_t>(animals.size()));
    for (const AnimalKind& a : animals) {
        d.Text(a.templateName);
        d.Text(a.tag);
        d.Int(a.predator);
        d.Int(a.bigfoot);
        d.Float(a.speed);
        d.Vec(a.size);
        d.Col(a.color);
        d.Float(a.runSpeed);
        d.Float(a.hp);
        d.Float(a.attackDamage);
        d.Float(a.echoRadius);
    }
    d.Int(static_cast<int64_t>(pickups.size()));
    for (const PickupKind& p : pickups) {
        d.Text(p.templateName);
        d.Int(p.itemId);
        d.Int(static_cast<int64_t>(p.type));
        d.Text(p.itemName);
        d.Int(p.value);
        d.Vec(p.size);
        d.Col(p.color);
    }
    d.Int(static_cast<int64_t>(inventory.size()));
    for (const Item& i : inventory) {
        d.Int(i.itemId);
        d.Int(static_cast<int64_t>(i.type));
        d.Text(i.itemName);
        d.Int(i.number);
        d.Int(i.value);
        d.Int(i.currValue);
        d.Int(i.maxValue);
        d.Int(i.damage);
    }
    return d.Hex();
}

const AnimalKind* GameData::Animal(const std::string& templateName) const {
    for (const auto& a : animals)
        if (a.templateName == templateName) return &a;
    return nullptr;
}

}  // namespace vz::scenes
