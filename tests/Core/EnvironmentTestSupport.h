#pragma once
// Helpers for the environment tests: a diagnostic capture and a throw-away resources folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/Configuration.h"
#include "Utils.h"

namespace EnvTest {

inline std::vector<std::string>& Messages() {
    static std::vector<std::string> messages;
    return messages;
}

inline void Capture(const char* message) { Messages().push_back(message); }

/// Collects every library message while it lives.
class MessageCapture {
public:
    MessageCapture() {
        Messages().clear();
        Zelmar::Utils::SetDebugMsgCB(&Capture);
    }
    ~MessageCapture() { Zelmar::Utils::SetDebugMsgCB(nullptr); }
    const std::vector<std::string>& Get() const { return Messages(); }
    void Clear() { Messages().clear(); }
    size_t Count(const std::string& text) const {
        size_t n = 0;
        for (const std::string& m : Messages()) n += m == text;
        return n;
    }
};

/// A temporary resources folder holding a "Zelmar.config" with the given text.
class TempResources {
public:
    explicit TempResources(const std::string& config) {
        char pattern[] = "/tmp/zelmar-env-XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        dir = made ? made : "/tmp";
        std::ofstream(dir + "/Zelmar.config") << config;
    }
    ~TempResources() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    const char* Path() const { return dir.c_str(); }

private:
    std::string dir;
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
