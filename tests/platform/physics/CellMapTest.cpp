// The broadphase grid's cell table and the trigger pairs' set against node maps: inserts,
// lookups, erases and filters in random order, with keys that crowd into the same probe runs.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "platform/physics/CellMap.h"

namespace vz::physics::detail {
namespace {

TEST(CellMapTest, KeepsEveryListItIsGivenThroughGrowthAndErases) {
    CellMap<int> cells;
    std::map<int64_t, std::vector<int>> expected;
    std::mt19937 rng(3);
    // Cell keys as the grid makes them: x in the upper half, z in the lower, both signed.
    std::uniform_int_distribution<int> coord(-40, 40);
    auto key = [&] {
        return (static_cast<int64_t>(coord(rng)) << 32) | static_cast<uint32_t>(coord(rng));
    };
    for (int op = 0; op < 200000; ++op) {
        const int64_t k = key();
        switch (rng() % 3) {
            case 0:
                cells.Get(k).push_back(op);
                expected[k].push_back(op);
                break;
            case 1:
                cells.Erase(k);
                expected.erase(k);
                break;
            default: {
                const std::vector<int>* got = cells.Find(k);
                const auto want = expected.find(k);
                ASSERT_EQ(got != nullptr, want != expected.end()) << "op " << op;
                if (got) {
                    ASSERT_EQ(*got, want->second) << "op " << op;
                }
            }
        }
        ASSERT_EQ(cells.size(), expected.size());
    }
    for (const auto& [k, list] : expected) {
        const std::vector<int>* got = cells.Find(k);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, list);
    }
}

TEST(CellMapTest, PairSetKeepsItsKeysAndValuesThroughGrowthClearsAndFilters) {
    PairSet pairs;
    std::map<uint64_t, uint32_t> expected;
    std::mt19937 rng(5);
    std::uniform_int_distribution<uint32_t> serial(1, 300);
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < 600; ++i) {
            const uint64_t key = (static_cast<uint64_t>(serial(rng)) << 32) | serial(rng);
            const auto [value, added] = pairs.Insert(key);
            ASSERT_EQ(added, !expected.contains(key));
            if (added) *value = static_cast<uint32_t>(i);
            expected.emplace(key, *value);
            ASSERT_EQ(*value, expected[key]);
        }
        // A collider gone: every pair it is in goes.
        const uint32_t gone = serial(rng);
        pairs.Filter([gone](uint64_t k) {
            return static_cast<uint32_t>(k >> 32) != gone && static_cast<uint32_t>(k) != gone;
        });
        std::erase_if(expected, [gone](const auto& e) {
            return static_cast<uint32_t>(e.first >> 32) == gone ||
                   static_cast<uint32_t>(e.first) == gone;
        });
        ASSERT_EQ(pairs.size(), expected.size());
        for (const auto& [k, v] : expected) {
            ASSERT_TRUE(pairs.Contains(k));
            ASSERT_EQ(*pairs.Insert(k).first, v);
        }
        if (round % 3 == 2) {
            pairs.Clear();
            expected.clear();
            EXPECT_FALSE(pairs.Contains((uint64_t{1} << 32) | 2));
        }
    }
}

}  // namespace
}  // namespace vz::physics::detail
