#include <gtest/gtest.h>

#include "Zelmar.h"

TEST(Smoke, Links) { EXPECT_EQ(Zelmar::Matrix4::Identity.elem[3][3], 1.0); }
