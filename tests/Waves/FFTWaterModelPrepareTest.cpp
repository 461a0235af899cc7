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
        const size_t cells = 32 * 32;
        std::vector<float> out(m.GetDisplacementBuffer(), m.GetDisplacementBuffer() + 3 * cells);
        out.insert(out.end(), m.GetSlopeFoamBuffer(), m.GetSlopeFoamBuffer() + 4 * cells);
        return out;
    }
};

TEST_F(PrepareTest, WorkDoneAheadIsInvisibleUntilTheUpdateAndChangesNothing) {
    struct Case {
        const char* threads;
        const char* choppiness;
    };
    const Case cases[] = {{"1", "yes"}, {"2", "yes"}, {"1", "no"}, {"3", "no"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "threads " << c.threads << ", choppy " << c.choppiness);
        Configuration::Set("fft-cpu-threads", c.threads);
        Configuration::Set("fft-enable-choppiness", c.choppiness);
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
