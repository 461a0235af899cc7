// The per-frame update must not allocate once it has run: counts every operator new of
// this test program and every raw buffer of the library allocator while enabled.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "MemAlloc.h"
#include "Support/TestSupport.h"
#include "WaterModelFixture.h"
#include "WindFetch.h"

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

void* CountedAllocation(size_t n) {
    if (gCounting.load(std::memory_order_relaxed)) ++gAllocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(size_t n) { return CountedAllocation(n); }
void* operator new[](size_t n) { return CountedAllocation(n); }
// The nothrow forms too: a form left to the library would pair its allocation with the
// frees below.
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    if (gCounting.load(std::memory_order_relaxed)) ++gAllocations;
    return std::malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t& tag) noexcept { return operator new(n, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

using namespace Zelmar;

namespace {

class AllocationTest : public testing_support::WaterModelFixture {};

TEST_F(AllocationTest, UpdatesAllocateNothingAfterTheFirst) {
    // Installed for the whole test and removed even when an assertion ends it early.
    ZelmarTest::CountingAllocator counting;
    {
        struct Case {
            const char* choppy;
            const char* exact;
        };
        const Case cases[] = {{"yes", "yes"}, {"yes", "no"}, {"no", "no"}};
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "choppy " << c.choppy << " exact " << c.exact);
            Configuration::Set("fft-enable-choppiness", c.choppy);
            Configuration::Set("fft-exact-normals", c.exact);
            SetWind(9, 0.2);
            env.ClearSwells();
            env.AddSwell(256.0f / 3, 1.0f, 0.3f, 0.0f, false);
            auto model = Make(JONSWAP);
            ASSERT_TRUE(model->UpdateSimulation(1.0, nullptr));

            gAllocations = 0;
            const int rawBefore = counting.allocations;
            gCounting = true;
            for (int frame = 0; frame < 20; ++frame) {
                // Sea-state and depth changes along the way rebuild in place.
                if (frame == 5) model->SetWaveHeading(0.7f);
                if (frame == 9) model->SetDepth(25.0f);
                if (frame == 13) model->NotifySwellsChanged();
                ASSERT_TRUE(model->UpdateSimulation(1.0 + frame / 60.0, nullptr));
            }
            gCounting = false;
            EXPECT_EQ(gAllocations.load(), 0);
            EXPECT_EQ(counting.allocations, rawBefore);
        }
    }
}

} // namespace
