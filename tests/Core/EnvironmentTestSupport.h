#pragma once
// Helpers for the environment tests: a diagnostic capture and a throw-away resources folder.

#include <gtest/gtest.h>

#include <string>

#include "Core/Configuration.h"
#include "Support/TestSupport.h"

namespace EnvTest {

using ZelmarTest::MessageCapture;

/// A temporary resources folder holding a "Zelmar.config" with the given text.
class TempResources {
public:
    explicit TempResources(const std::string& config) {
        EXPECT_FALSE(dir.Path().empty());
        dir.Write("Zelmar.config", config);
    }
    const char* Path() const { return dir.Path().c_str(); }

private:
    ZelmarTest::TempDir dir;
};

/// Every test leaves the process-wide store as it found it: empty and uncounted.
class StoreIsolation : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Zelmar::Configuration::GetRefCount(), 0); }
    void TearDown() override {
        EXPECT_EQ(Zelmar::Configuration::GetRefCount(), 0);
        Zelmar::Configuration::Clear();
    }
};

} // namespace EnvTest
