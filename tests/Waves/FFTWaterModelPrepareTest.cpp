// The update's work done ahead (PrepareSimulation) while queries run: it must leave what
// queries read alone, and the update that follows must give what it gives without it.

#include <gtest/gtest.h>

#include <vector>

#include "WaterModelFixture.h"

namespace Zelmar {
namespace {

using testing_support::InspectableModel;

class PrepareTest : public testing_support::WaterModelFixture {
protected:
    // The buffers queries read (and draws upload).
    static std::vector<float> Published(const InspectableModel& m) {
        const size_t cells = m.GetDimensionX() * m.GetDimensionY();
        std::vector<float> out(m.GetDisplacementBuffer(), m.GetDisplacementBuffer() + 3 * cells);
        out.insert(out.end(), m.GetSlopeFoamBuffer(), m.GetSlopeFoamBuffer() + 4 * cells);
        return out;
    }
};

TEST_F(PrepareTest, WorkDoneAheadIsInvisibleUntilTheUpdateAndChangesNothing) {
    // 32 × 32 transforms its fields in pairs; 256 × 128 in strips, the x slope made from the
    // height, shared among threads whole and strip by strip.
    struct Case {
        const char* threads;
        const char* choppiness;
        const char* x;
        const char* y;
    };
    const Case cases[] = {{"1", "yes", "32", "32"},  {"2", "yes", "32", "32"},
                          {"1", "no", "32", "32"},   {"3", "no", "32", "32"},
                          {"1", "yes", "256", "128"}, {"3", "yes", "256", "128"},
                          {"4", "no", "256", "128"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "threads " << c.threads << ", choppy " << c.choppiness
                                        << ", grid " << c.x << " x " << c.y);
        Configuration::Set("fft-cpu-threads", c.threads);
        Configuration::Set("fft-enable-choppiness", c.choppiness);
        Configuration::Set("fft-grid-dimension-x", c.x);
        Configuration::Set("fft-grid-dimension-y", c.y);
        SetWind(9, 0.4);
        auto ahead = Make(), plain = Make();
        ASSERT_TRUE(ahead->UpdateSimulation(1.0, nullptr));
        ASSERT_TRUE(plain->UpdateSimulation(1.0, nullptr));

        struct Step {
            const char* what;
            double prepareAt, updateAt;
            double wind;  // set between the two; the same wind keeps the spectrum
        };
        const Step steps[] = {{"steady sea", 2.0, 2.0, 9},
                              {"another time", 3.0, 3.5, 9},
                              {"wind changed in between", 4.0, 4.0, 12},
                              {"steady again", 5.0, 5.0, 12}};
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            const std::vector<float> before = Published(*ahead);
            const std::vector<float> backEnd = ahead->HeightField();
            ahead->PrepareSimulation(s.prepareAt, nullptr);
            EXPECT_EQ(Published(*ahead), before) << "queries saw work done ahead";
            EXPECT_NE(ahead->HeightField(), backEnd) << "nothing was done ahead";
            SetWind(s.wind, 0.4);
            ASSERT_TRUE(ahead->UpdateSimulation(s.updateAt, nullptr));
            ASSERT_TRUE(plain->UpdateSimulation(s.updateAt, nullptr));
            EXPECT_NE(Published(*ahead), before);
            EXPECT_EQ(Published(*ahead), Published(*plain));
        }
    }
}

} // namespace
} // namespace Zelmar
