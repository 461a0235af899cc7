#pragma once
// A bottom-up stable merge sort over a vector, with caller-kept scratch storage so that
// sorting every frame allocates nothing once the scratch has grown. It takes an element
// from the right run only when less(right, left) holds, so any predicate (even one that is
// not a strict weak order) gives a well-defined stable permutation.

#include <cstddef>
#include <utility>
#include <vector>

namespace Zelmar {

template <class T, class Less>
void StableMergeSort(std::vector<T>& items, std::vector<T>& scratch, Less less) {
    const size_t n = items.size();
    if (n < 2) return;
    if (scratch.size() < n) scratch.resize(n);
    T* src = items.data();
    T* dst = scratch.data();
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = lo + width < n ? lo + width : n;
            const size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                if (less(src[j], src[i])) {
                    dst[k++] = src[j++];
                } else {
                    dst[k++] = src[i++];
                }
            }
            while (i < mid) dst[k++] = src[i++];
            while (j < hi) dst[k++] = src[j++];
        }
        std::swap(src, dst);
    }
    if (src != items.data()) {
        for (size_t i = 0; i < n; ++i) items[i] = src[i];
    }
}

} // namespace Zelmar
