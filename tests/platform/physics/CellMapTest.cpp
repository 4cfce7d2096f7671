// The broadphase grid's cell table against a node map: inserts, lookups and erases in random
// order, with keys that crowd into the same probe runs and negative cell coordinates.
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

}  // namespace
}  // namespace vz::physics::detail
