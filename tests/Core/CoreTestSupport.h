#pragma once
// Shared fixtures of the core tests: a clean settings store, and the scaffolding every
// test folder uses (message capture, temporary folders, a counting allocator).

#include <gtest/gtest.h>

#include <string>

#include "Core/Configuration.h"
#include "Support/TestSupport.h"

namespace ZelmarTest {

/// Starts and ends every test with an empty settings store and a zero reference count.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        while (Zelmar::Configuration::GetRefCount() > 0) Zelmar::Configuration::Destroy();
        Zelmar::Configuration::Clear();
    }
    static void Parse(const std::string& text) { Zelmar::Configuration::Parse(text.data(), text.size()); }
};

} // namespace ZelmarTest
