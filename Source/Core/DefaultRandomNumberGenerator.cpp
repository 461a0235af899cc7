#include "RandomNumberGenerator.h"

#include <algorithm>
#include <cstdlib>

namespace Zelmar {

double DefaultRandomNumberGenerator::GetRandomDouble(double a, double b) const {
    const double lo = std::min(a, b), hi = std::max(a, b);
    return lo + (std::rand() / 2147483647.0) * (hi - lo);
}

int DefaultRandomNumberGenerator::GetRandomInt(int a, int b) const {
    if (b < a) std::swap(a, b);
    // The width is computed in 64 bits: INT_MIN..INT_MAX does not fit an int.
    const long long range = static_cast<long long>(b) - a;
    if (range <= 0) return a;
    return static_cast<int>(a + std::rand() % range);
}

void DefaultRandomNumberGenerator::SetRandomSeed(unsigned int seed) { std::srand(seed); }

} // namespace Zelmar
