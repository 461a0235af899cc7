// Zoom: the surface takes its inverse, so values without one are refused when set.

#include <gtest/gtest.h>

#include <limits>

#include "Environment.h"
#include "Support/TestSupport.h"

using namespace Zelmar;
using namespace ZelmarTest;

TEST(EnvironmentZoom, NonPositiveOrNonFiniteZoomIsRefused) {
    Environment env;
    env.SetZoomFactor(2);
    const float bad[] = {0, -1, std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
    for (float v : bad) {
        SCOPED_TRACE(v);
        MessageCapture messages;
        env.SetZoomFactor(v);
        EXPECT_EQ(env.GetZoomFactor(), 2.0f);
        EXPECT_EQ(messages.Get().size(), 1u);
    }
    env.SetZoomFactor(0.5f);
    EXPECT_EQ(env.GetZoomFactor(), 0.5f);
}
