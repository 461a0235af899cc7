#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale>
#include <string>

#include "Core/Configuration.h"
#include "CoreTestSupport.h"
#include "ResourceLoader.h"

using namespace Zelmar;
using ZelmarTest::MessageCapture;
using ZelmarTest::TempDir;

namespace {

class ConfigurationTest : public ZelmarTest::SettingsTest {};

struct LineCase {
    const char* line;
    const char* key;    // null: the line stores nothing
    const char* value;
    int intValue;
    double doubleValue;
    bool boolValue;
};

const LineCase kLines[] = {
    {"max-wake-waves-opengl = 32 # comment", "max-wake-waves-opengl", "32#comment", 32, 32, false},
    {"flag = yes", "flag", "yes", 0, 0, true},
    {"flag = Yes", "flag", "Yes", 0, 0, false},
    {"flag = true", "flag", "true", 0, 0, true},
    {"flag = TRUE", "flag", "TRUE", 0, 0, false},
    {"flag = 1", "flag", "1", 1, 1, false},
    {"flag = on", "flag", "on", 0, 0, false},
    {"x = 1,5", "x", "1,5", 1, 1, false},
    {"x = 12.7", "x", "12.7", 12, 12.7, false},
    {"x = 0x10", "x", "0x10", 0, 0, false},
    {"x = 1e3", "x", "1e3", 1, 1000, false},
    {"x = -3.25", "x", "-3.25", -3, -3.25, false},
    {"x = .5", "x", ".5", 0, 0.5, false},
    {"x = abc", "x", "abc", 0, 0, false},
    {"x = 99999999999", "x", "99999999999", INT_MAX, 99999999999.0, false},
    {"x = -99999999999", "x", "-99999999999", INT_MIN, -99999999999.0, false},
    {"wind speed = 1 0", "windspeed", "10", 10, 10, false},
    {"a=1#x", "a", "1#x", 1, 1, false},
    {"==a==b=c", "a", "b", 0, 0, false},
    {"\tkey\t=\tv\r", "key", "v", 0, 0, false},
    {"caf\xc3\xa9~=\x7f" "2\x01", "caf", "2", 2, 2, false},
    {"key=", nullptr, nullptr, 0, 0, false},
    {"=value", nullptr, nullptr, 0, 0, false},
    {"key", nullptr, nullptr, 0, 0, false},
    {"# key = 1", nullptr, nullptr, 0, 0, false},
    {"   # key = 1", nullptr, nullptr, 0, 0, false},
    {" \t\r", nullptr, nullptr, 0, 0, false},
    {"", nullptr, nullptr, 0, 0, false},
};

} // namespace

TEST_F(ConfigurationTest, LineSyntaxAndTypedViews) {
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(c.line);
        Configuration::Clear();
        Parse(c.line);
        if (!c.key) {
            EXPECT_EQ(Configuration::Size(), 0u);
            continue;
        }
        ASSERT_EQ(Configuration::Size(), 1u);
        const char* text = nullptr;
        int i = -99;
        double d = -99;
        float f = -99;
        bool b = !c.boolValue;
        ASSERT_TRUE(Configuration::GetStringValue(c.key, text));
        EXPECT_STREQ(text, c.value);
        ASSERT_TRUE(Configuration::GetIntValue(c.key, i));
        ASSERT_TRUE(Configuration::GetDoubleValue(c.key, d));
        ASSERT_TRUE(Configuration::GetFloatValue(c.key, f));
        ASSERT_TRUE(Configuration::GetBoolValue(c.key, b));
        EXPECT_EQ(i, c.intValue);
        EXPECT_DOUBLE_EQ(d, c.doubleValue);
        EXPECT_FLOAT_EQ(f, static_cast<float>(c.doubleValue));
        EXPECT_EQ(b, c.boolValue);
    }
}

namespace {
// Switches the whole process (C and C++ locales) to a comma-decimal locale.
class CommaLocale {
public:
    CommaLocale() {
        ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        if (ok) std::locale::global(std::locale("de_DE.UTF-8"));
    }
    ~CommaLocale() {
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, "C");
    }
    bool ok = false;
};
} // namespace

TEST_F(ConfigurationTest, FloatViewOfAHugeNumberIsInfinite) {
    Parse("big = 1e300\nsmall = -1e300\n");
    float f = 0;
    double d = 0;
    ASSERT_TRUE(Configuration::GetFloatValue("big", f));
    EXPECT_TRUE(std::isinf(f) && f > 0);
    ASSERT_TRUE(Configuration::GetFloatValue("small", f));
    EXPECT_TRUE(std::isinf(f) && f < 0);
    ASSERT_TRUE(Configuration::GetDoubleValue("big", d));
    EXPECT_EQ(d, 1e300);

    // Beyond the double range too: saturated, not read as 0.
    Parse("beyond = 1e999\nbelow = -1e999\n");
    ASSERT_TRUE(Configuration::GetDoubleValue("beyond", d));
    EXPECT_EQ(d, std::numeric_limits<double>::max());
    ASSERT_TRUE(Configuration::GetDoubleValue("below", d));
    EXPECT_EQ(d, -std::numeric_limits<double>::max());
    ASSERT_TRUE(Configuration::GetFloatValue("beyond", f));
    EXPECT_TRUE(std::isinf(f) && f > 0);
}

TEST_F(ConfigurationTest, NumbersIgnoreTheProcessLocale) {
    CommaLocale locale;
    ASSERT_TRUE(locale.ok) << "the de_DE.UTF-8 locale is missing (scripts/install-deps.sh makes it)";
    // The locale is really in force: the C library now reads "1,5" as one and a half.
    ASSERT_DOUBLE_EQ(std::strtod("1,5", nullptr), 1.5);

    Parse("dot = 1.5\ncomma = 1,5\n");
    double d = 0;
    float f = 0;
    ASSERT_TRUE(Configuration::GetDoubleValue("dot", d));
    EXPECT_DOUBLE_EQ(d, 1.5);
    ASSERT_TRUE(Configuration::GetFloatValue("dot", f));
    EXPECT_FLOAT_EQ(f, 1.5f);
    ASSERT_TRUE(Configuration::GetDoubleValue("comma", d));
    EXPECT_DOUBLE_EQ(d, 1.0);
    EXPECT_DOUBLE_EQ(LocaleSafeAtoF("2.25"), 2.25);
}

TEST_F(ConfigurationTest, LaterLinesAndRuntimeSetsOverride) {
    Parse("a = 1\nb = 2\na = 3\n");
    int v = 0;
    ASSERT_TRUE(Configuration::GetIntValue("a", v));
    EXPECT_EQ(v, 3);
    Configuration::Set("b", "20");
    ASSERT_TRUE(Configuration::GetIntValue("b", v));
    EXPECT_EQ(v, 20);
    EXPECT_EQ(Configuration::Size(), 2u);

    // Keys are case-sensitive, and a missing key leaves the caller's default.
    int fallback = 42;
    EXPECT_FALSE(Configuration::GetIntValue("A", fallback));
    EXPECT_EQ(fallback, 42);
    const char* s = "default";
    EXPECT_FALSE(Configuration::GetStringValue("missing", s));
    EXPECT_STREQ(s, "default");

    // Null keys or values on Set are ignored silently.
    MessageCapture messages;
    Configuration::Set(nullptr, "1");
    Configuration::Set("c", nullptr);
    EXPECT_EQ(Configuration::Size(), 2u);
    EXPECT_TRUE(messages.Get().empty());
}

TEST_F(ConfigurationTest, NullKeyLookupIsReportedOnlyWhenTheStoreHoldsSomething) {
    MessageCapture messages;
    bool b = true;
    EXPECT_EQ(Configuration::GetConfigEntry(nullptr), nullptr);
    EXPECT_TRUE(messages.Get().empty());
    Configuration::Set("k", "yes");
    EXPECT_FALSE(Configuration::GetBoolValue(nullptr, b));
    EXPECT_TRUE(b);
    ASSERT_EQ(messages.Get().size(), 1u);
    EXPECT_EQ(messages.Get()[0], "Null configuration key received in Configuration::GetConfigEntry");
}

TEST_F(ConfigurationTest, OverlongLineIsCutAndReadingGoesOn) {
    // 2,000 characters: the first 1,023 form the line, the rest is dropped, and the lines
    // after it are still read.
    const std::string longLine = "long=" + std::string(1995, 'x');
    Parse("first = 1\n" + longLine + "\nafter = 2\n");
    const char* text = nullptr;
    ASSERT_TRUE(Configuration::GetStringValue("long", text));
    EXPECT_EQ(std::string(text), std::string(1023 - 5, 'x'));
    int v = 0;
    EXPECT_TRUE(Configuration::GetIntValue("first", v));
    ASSERT_TRUE(Configuration::GetIntValue("after", v));
    EXPECT_EQ(v, 2);

    // The cut counts raw characters, before blanks are removed.
    Configuration::Clear();
    Parse(std::string(1023, ' ') + "hidden = 1\nseen = 1");
    EXPECT_FALSE(Configuration::GetIntValue("hidden", v));
    EXPECT_TRUE(Configuration::GetIntValue("seen", v));

    // Exactly at the limit nothing is lost.
    Configuration::Clear();
    Parse("k=" + std::string(1021, 'v'));
    ASSERT_TRUE(Configuration::GetStringValue("k", text));
    EXPECT_EQ(std::strlen(text), 1021u);
}

TEST_F(ConfigurationTest, StringViewStaysValidUntilTheKeyChanges) {
    Configuration::Set("name", "first");
    const char* text = nullptr;
    ASSERT_TRUE(Configuration::GetStringValue("name", text));
    Configuration::Set("other", "x");  // inserting elsewhere must not move the text
    EXPECT_STREQ(text, "first");
    Configuration::Set("name", "second");
    ASSERT_TRUE(Configuration::GetStringValue("name", text));
    EXPECT_STREQ(text, "second");
}

TEST_F(ConfigurationTest, LoadClearsThenReadsTheFile) {
    TempDir dir;
    dir.Write("settings.cfg", "# settings\r\nalpha = 1\r\nbeta = yes\r\n");
    ResourceLoader loader(dir.Path().c_str());
    Configuration::Set("stale", "1");
    ASSERT_TRUE(Configuration::Load("settings.cfg", &loader));
    int v = 0;
    bool b = false;
    EXPECT_FALSE(Configuration::GetIntValue("stale", v));
    ASSERT_TRUE(Configuration::GetIntValue("alpha", v));
    EXPECT_EQ(v, 1);
    ASSERT_TRUE(Configuration::GetBoolValue("beta", b));
    EXPECT_TRUE(b);

    MessageCapture messages;
    EXPECT_FALSE(Configuration::Load("absent.cfg", &loader));
    EXPECT_EQ(Configuration::Size(), 0u);
    EXPECT_FALSE(Configuration::Load("settings.cfg", nullptr));
}

TEST_F(ConfigurationTest, ReferenceCountLoadsOncePerLifetimeOfTheStore) {
    TempDir dir, empty;
    dir.Write("Zelmar.config", "from-file = 1\n");
    ResourceLoader loader(dir.Path().c_str());
    ResourceLoader noFile(empty.Path().c_str());
    int v = 0;

    EXPECT_FALSE(Configuration::Initialize(nullptr));
    EXPECT_EQ(Configuration::GetRefCount(), 0);

    // First environment: the file is loaded.
    ASSERT_TRUE(Configuration::Initialize(&loader));
    EXPECT_EQ(Configuration::GetRefCount(), 1);
    EXPECT_TRUE(Configuration::GetIntValue("from-file", v));
    Configuration::Set("runtime", "1");

    // Second environment: no reload, so the run-time option survives.
    ASSERT_TRUE(Configuration::Initialize(&noFile));
    EXPECT_EQ(Configuration::GetRefCount(), 2);
    EXPECT_TRUE(Configuration::GetIntValue("runtime", v));

    Configuration::Destroy();
    EXPECT_EQ(Configuration::GetRefCount(), 1);
    EXPECT_TRUE(Configuration::GetIntValue("runtime", v));
    Configuration::Destroy();
    EXPECT_EQ(Configuration::GetRefCount(), 0);
    EXPECT_EQ(Configuration::Size(), 0u);

    // Once the last one is gone, the next environment loads again.
    ASSERT_TRUE(Configuration::Initialize(&loader));
    EXPECT_TRUE(Configuration::GetIntValue("from-file", v));
    EXPECT_FALSE(Configuration::GetIntValue("runtime", v));
    Configuration::Destroy();
}

TEST_F(ConfigurationTest, FailedFirstLoadKeepsTheCountRaised) {
    TempDir dir, empty;
    dir.Write("Zelmar.config", "from-file = 1\n");
    ResourceLoader loader(dir.Path().c_str());
    ResourceLoader noFile(empty.Path().c_str());

    MessageCapture messages;
    EXPECT_FALSE(Configuration::Initialize(&noFile));
    ASSERT_EQ(messages.Get().size(), 3u);
    EXPECT_EQ(messages.Get()[0], "Failed to load the following resource:");
    EXPECT_EQ(messages.Get()[1], empty.Path() + "/Zelmar.config");
    EXPECT_EQ(messages.Get()[2], "Could not load Zelmar.config from the given resources directory.");
    EXPECT_EQ(Configuration::GetRefCount(), 1);

    // A second environment while the first exists does not load the file.
    EXPECT_TRUE(Configuration::Initialize(&loader));
    EXPECT_EQ(Configuration::GetRefCount(), 2);
    int v = 0;
    EXPECT_FALSE(Configuration::GetIntValue("from-file", v));
}
