// The per-frame update must not allocate once it has run: counts every operator new of
// this test program and every raw buffer of the library allocator.

#include <gtest/gtest.h>

#include "MemAlloc.h"
#include "Support/CountingNew.h"
#include "Support/TestSupport.h"
#include "WaterModelFixture.h"
#include "WindFetch.h"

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
            const char* precision;
            const char* threads;
        };
        const Case cases[] = {{"yes", "yes", "single", "1"}, {"yes", "no", "single", "1"},
                              {"no", "no", "single", "1"},   {"yes", "yes", "single", "4"},
                              {"yes", "no", "single", "3"},  {"yes", "yes", "double", "1"},
                              {"yes", "no", "double", "4"}};
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "choppy " << c.choppy << " exact " << c.exact
                                            << " " << c.precision << " threads " << c.threads);
            Configuration::Set("fft-enable-choppiness", c.choppy);
            Configuration::Set("fft-exact-normals", c.exact);
            Configuration::Set("fft-cpu-precision", c.precision);
            Configuration::Set("fft-cpu-threads", c.threads);
            SetWind(9, 0.2);
            env.ClearSwells();
            env.AddSwell(256.0f / 3, 1.0f, 0.3f, 0.0f, false);
            auto model = Make(JONSWAP);
            ASSERT_TRUE(model->UpdateSimulation(1.0, nullptr));

            const long newsBefore = ZelmarTest::GlobalNewCount();
            const int rawBefore = counting.allocations;
            for (int frame = 0; frame < 20; ++frame) {
                // Sea-state and depth changes along the way rebuild in place.
                if (frame == 5) model->SetWaveHeading(0.7f);
                if (frame == 9) model->SetDepth(25.0f);
                if (frame == 13) model->NotifySwellsChanged();
                ASSERT_TRUE(model->UpdateSimulation(1.0 + frame / 60.0, nullptr));
            }
            EXPECT_EQ(ZelmarTest::GlobalNewCount() - newsBefore, 0);
            EXPECT_EQ(counting.allocations, rawBefore);
        }
    }
}

} // namespace
