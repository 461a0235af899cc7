// The merge sort behind the wake manager's orderings: stable, any length, scratch reused,
// and well defined even for a predicate with a tolerance (not a strict weak order).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "Wakes/StableMergeSort.h"

namespace {

using Item = std::pair<int, int>;  // key, position in the input

TEST(StableMergeSort, SortsStablyAtEveryLength) {
    std::mt19937 rng(11);
    std::vector<Item> scratch;  // shared by every call, as the manager does
    for (size_t n : {0, 1, 2, 3, 5, 7, 8, 9, 16, 17, 31, 33, 100, 257}) {
        SCOPED_TRACE(n);
        std::vector<Item> items(n);
        for (size_t i = 0; i < n; ++i) items[i] = Item(int(rng() % 5), int(i));
        std::vector<Item> expected = items;
        auto byKey = [](const Item& a, const Item& b) { return a.first < b.first; };
        std::stable_sort(expected.begin(), expected.end(), byKey);
        Zelmar::StableMergeSort(items, scratch, byKey);
        EXPECT_EQ(items, expected);
    }
}

TEST(StableMergeSort, ToleranceOrderKeepsEveryElementAndNeighboursInOrder) {
    // "a before b when clearly smaller": near values are incomparable, but not transitively
    // so. The result must still be a permutation, and no element may come right after a
    // clearly larger one.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> value(0, 1);
    std::vector<std::pair<double, int>> items(200), scratch;
    for (size_t i = 0; i < items.size(); ++i) items[i] = {value(rng), int(i)};
    const auto input = items;
    const double tolerance = 0.05;
    Zelmar::StableMergeSort(items, scratch, [&](const auto& a, const auto& b) {
        return a.first < b.first - tolerance;
    });
    auto sorted = items, original = input;
    std::sort(sorted.begin(), sorted.end());
    std::sort(original.begin(), original.end());
    EXPECT_EQ(sorted, original);
    for (size_t i = 1; i < items.size(); ++i) {
        EXPECT_LE(items[i - 1].first, items[i].first + tolerance) << i;
    }
}

} // namespace
