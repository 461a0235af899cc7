#pragma once
// Replaceable random source for wakes, spray and particles.

#include "MemAlloc.h"

namespace Zelmar {

class RandomNumberGenerator : public MemObject {
public:
    ~RandomNumberGenerator() override = default;
    /// A value between min and max (either order).
    virtual double GetRandomDouble(double min, double max) const = 0;
    /// A value in [min, max) (either order); min when the range is empty.
    virtual int GetRandomInt(int min, int max) const = 0;
    virtual void SetRandomSeed(unsigned int seed) = 0;
};

/// The generator on the process-wide rand()/srand() state: seeding it affects every user
/// of rand().
class DefaultRandomNumberGenerator : public RandomNumberGenerator {
public:
    double GetRandomDouble(double min, double max) const override;
    int GetRandomInt(int min, int max) const override;
    void SetRandomSeed(unsigned int seed) override;
};

} // namespace Zelmar
