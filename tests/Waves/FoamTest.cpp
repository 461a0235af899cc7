// Foam where crests fold, whichever way the normals are made: with exact normals (the
// delivered setting) the slopes come from their own transforms, but the foam term, which the
// surface foams with and the spray starts from, is the same as with differenced normals.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Waves/WaterModelFixture.h"

namespace Zelmar {
namespace testing_support {
namespace {

class FoamTest : public WaterModelFixture {
protected:
    // The foam channel of a rough, choppy sea, and the spray points it gives.
    std::vector<float> Foam(const char* exactNormals, size_t& sprays) {
        Configuration::Set("fft-exact-normals", exactNormals);
        Configuration::Set("fft-enable-choppiness", "yes");
        Configuration::Set("fft-choppiness", "1.5");
        Configuration::Set("fft-spray-threshold", "0.2");
        SetWind(20.0, 0.3);
        auto model = Make(PHILLIPS);
        model->EnableSpray(true);
        EXPECT_TRUE(model->UpdateSimulation(4.0, nullptr));
        std::vector<float> foam(32 * 32);
        const float* sf = model->GetSlopeFoamBuffer();
        for (size_t v = 0; v < foam.size(); ++v) foam[v] = sf[4 * v + 3];
        std::vector<Vector3> points;
        model->GetSprays(points);
        sprays = points.size();
        return foam;
    }
};

TEST_F(FoamTest, ExactNormalsKeepTheFoamOfFoldingCrests) {
    size_t differencedSprays = 0, exactSprays = 0;
    const std::vector<float> differenced = Foam("no", differencedSprays);
    const std::vector<float> exact = Foam("yes", exactSprays);
    ASSERT_GT(*std::max_element(differenced.begin(), differenced.end()), 0.2f)
        << "the sea should fold somewhere";
    for (size_t v = 0; v < exact.size(); ++v) ASSERT_FLOAT_EQ(exact[v], differenced[v]) << v;
    EXPECT_GT(exactSprays, 0u);
    EXPECT_EQ(exactSprays, differencedSprays);
}

} // namespace
} // namespace testing_support
} // namespace Zelmar
