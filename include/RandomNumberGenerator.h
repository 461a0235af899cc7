#pragma once
// Replaceable random source for wakes, spray and particles. The library calls it from the
// thread that updates and draws its oceans.

#include "MemAlloc.h"
#include "ZelmarExport.h"

namespace Zelmar {

/// The interface of every random choice the library makes (wakes, spray, particles). Give
/// an environment your own with Environment::SetRandomNumberGenerator.
class ZELMAR_API RandomNumberGenerator : public MemObject {
public:
    ~RandomNumberGenerator() override = default;
    /// A value between min and max (either order).
    virtual double GetRandomDouble(double min, double max) const = 0;
    /// A value in [min, max) (either order); min when the range is empty.
    virtual int GetRandomInt(int min, int max) const = 0;
    /// Restarts the sequence; the same seed gives the same sequence.
    virtual void SetRandomSeed(unsigned int seed) = 0;
};

/// The generator on the process-wide rand()/srand() state: seeding it affects every user
/// of rand(), and like rand() it is not thread-safe.
class ZELMAR_API DefaultRandomNumberGenerator : public RandomNumberGenerator {
public:
    double GetRandomDouble(double min, double max) const override;
    int GetRandomInt(int min, int max) const override;
    void SetRandomSeed(unsigned int seed) override;
};

} // namespace Zelmar
