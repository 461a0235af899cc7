#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Core/Configuration.h"
#include "Core/ZelmarCommon.h"
#include "CoreTestSupport.h"

using namespace Zelmar;
using ZelmarTest::MessageCapture;

namespace {
class DiagnosticsTest : public ZelmarTest::SettingsTest {};
} // namespace

TEST_F(DiagnosticsTest, ConsoleLineWithPrefixAndBlankLine) {
    Utils::SetDebugMsgCB(nullptr);
    testing::internal::CaptureStdout();
    Utils::DebugMsg("abc");
    // A message is never a format string.
    Utils::DebugMsg("100% %s %n %d");
    Utils::DebugMsg(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ZELMAR: abc\n\nZELMAR: 100% %s %n %d\n\n");
}

TEST_F(DiagnosticsTest, CallbackGetsTheBareMessage) {
    MessageCapture messages;
    testing::internal::CaptureStdout();
    Utils::DebugMsg("abc");
    Utils::DebugMsg("50% %s");
    Utils::DebugMsg(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(messages.Get().size(), 2u);
    EXPECT_EQ(messages.Get()[0], "abc");
    EXPECT_EQ(messages.Get()[1], "50% %s");
}

TEST_F(DiagnosticsTest, SettingsGateDelivery) {
    struct Case {
        const char* enabled;  // null: key absent
        const char* console;
        const char* alerts;
        bool delivered;
    } cases[] = {
        {nullptr, nullptr, nullptr, true},
        {"no", nullptr, nullptr, false},
        {"no", "yes", nullptr, true},
        {"yes", "no", nullptr, true},
        {"no", "no", "yes", false},  // alerts alone show nothing on this platform
        {"Yes", nullptr, nullptr, false},
        {nullptr, "true", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.enabled ? c.enabled : "-") << " / "
                                          << (c.console ? c.console : "-") << " / "
                                          << (c.alerts ? c.alerts : "-"));
        Configuration::Clear();
        Configuration::Set("enable-debug-messages", c.enabled);
        Configuration::Set("enable-debug-messages-to-console", c.console);
        Configuration::Set("enable-debug-alert-messages", c.alerts);
        {
            MessageCapture messages;
            Utils::DebugMsg("gated");
            EXPECT_EQ(messages.Get().size(), c.delivered ? 1u : 0u);
        }
        testing::internal::CaptureStdout();
        Utils::DebugMsg("gated");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.delivered ? "ZELMAR: gated\n\n" : "");
    }
}

TEST(SprintfTest, OneValueWithinTheBuffer) {
    char buf[16];
    std::memset(buf, 'z', sizeof(buf));
    EXPECT_EQ(Utils::Sprintf(buf, 8, "%d", 123456789), 9);
    EXPECT_STREQ(buf, "1234567");
    EXPECT_EQ(buf[8], 'z');

    Utils::Sprintf(buf, sizeof(buf), "#define D %.2f", 2.5f);
    EXPECT_STREQ(buf, "#define D 2.50");
    Utils::Sprintf(buf, sizeof(buf), "%g", 0.125);
    EXPECT_STREQ(buf, "0.125");
    EXPECT_TRUE(Utils::PrintGLErrors(__FILE__, __LINE__, nullptr));
    Utils::ClearGLErrors(nullptr);
}
